#pragma once
// The keyboard conventions of the kit, for every screen at once:
// - Enter (and Space, Qt's own) presses the focused button;
// - the control reached with the keyboard wears a focus ring (a control reached with the mouse
//   does not), drawn around the widget a control names through the "kitFocusFrame" property
//   (a text field's whole box), else around the control itself;
// - a form's main button: Enter in the last field of a form presses it, Enter in an earlier field
//   moves on to the next field (in the kit's text fields, and in a dialog's or sheet's plain line
//   edits that take no Enter of their own).
// Kit widgets call ensureInstalled() when they are built; it installs one application event filter.
#include <QList>
#include <QString>
#include <initializer_list>

class QWidget;
class QAbstractButton;
class QStackedWidget;

namespace KitKeyboard {
void ensureInstalled();

// The widget the focus ring is drawn around for `focused`, and whether a ring is on screen now.
QWidget *focusFrameOf(QWidget *focused);
bool focusRingShown();
// Tests: forgets that the last input was a key (a key pressed in one test put the ring on the
// controls the next one focuses).
void resetForTests();

// A Retry (or any button standing in for content still to come) pressed from the keyboard: when it
// goes with the part of the page it stood in and leaves the keyboard nowhere, the keyboard goes to
// the first control of the nearest part of the page that stays, or is parked on that part while
// its content loads, so Tab goes on inside the page rather than from the window's top. Nothing is
// done when the control did not have the keyboard, or another control has taken it meanwhile. The
// window is asked, active or not.
void keepOnPageWhenGone(QWidget *pressed);
// Whether the keyboard was parked so: a control that appears in its place (a Retry shown again
// when the read fails once more) may take it, as it would take a keyboard that is nowhere.
bool parkedAfterPress(const QWidget *focused);
void clearParked(QWidget *focused);
// Parks the keyboard on `part` (a page's body whose controls are about to go), marked as above.
void parkOn(QWidget *part);
// A button turned off while its work is out (a save): pressed from the keyboard, turning off would
// hand the keyboard on to the next control, which the next Space or Enter would press. Off, the
// keyboard waits on `part` (the button's card or page); on again, it is back on the button unless
// it was taken elsewhere meanwhile. The window is asked, active or not.
void setOffKeepingKeyboard(QAbstractButton *button, bool off, QWidget *part);
// Buttons turned on or off together at an end (a pager at its first or last page, a stepper at its
// limit, a zoom at its largest scale): one pressed from the keyboard up to its end would hand the
// keyboard on to the next control, which the next Space would press. It goes to the button's
// `instead` (the one going back the other way) when that stays on, else to `fallback` if given.
struct Switch {
    QAbstractButton *button;
    bool on;
    QWidget *instead = nullptr;
};
void setSwitches(std::initializer_list<Switch> switches, QWidget *fallback = nullptr);

// A dialog opened from `control` (a list holding the keyboard as it opened) has closed, and its
// write had the list read again meanwhile: a dialog gives the keyboard back only to a control
// shown, so the list off behind its page's loading spinner left the keyboard where Qt put it as
// the dialog went (the bar's Back, which the next Enter pressed). It goes back to `control`, or
// while that is off waits on what `stack` (the page's list, spinner and failure) shows in its place,
// and the stack hands it on to `control` once the list is back (to Retry when the read fails).
void backAfterDialog(QWidget *control, QStackedWidget *stack);

// Marks a button as its form's main button (what Enter in the form's last field presses).
void setMainButton(QAbstractButton *button, bool main = true);
bool isMainButton(const QWidget *button);

// Enter in a text field: moves to the next text field of its form, or presses the form's main
// button when the field is the form's last one (read-only line edits after it, a date picked
// rather than typed, do not count). The form is the nearest ancestor that holds a
// visible main button, looked for no further out than the dialog or sheet the field is in (which
// is a form of its own, with or without one). False when Enter is left to the field: it is in no
// such form, or it is the last field of a dialog without a main button.
bool submitFrom(QWidget *field);

// A form's check refused `field` (the first refused one, in the form's order): the keyboard goes to
// it (to a kit field's editor), so the fix can be typed at once, and a screen reader there hears
// `reason` with its name until the field is changed (a kit text field whose own check said it goes
// on saying it until its next check). Left on Save, the keyboard said nothing of what was refused.
// A refusal about a selection goes to the control that makes it (a list, a chooser, a picker
// button), which says it until it is pressed or another entry is chosen.
void toRefusedField(QWidget *field, const QString &reason);

// A control the mouse wheel changes (a drop-down): the wheel changes it only once it has the
// focus; over it unfocused, the wheel scrolls the page as it would anywhere else. A click or Tab
// gives it the focus, the wheel never does.
void wheelOnlyWhenFocused(QWidget *control);

// The text for a Qt button, tab or group title that shows `text` as it is: Qt takes a lone '&' for
// a shortcut mark, hides it and underlines the next character ("Save & Return" would read
// "Save _Return" and grab Alt+Space).
QString shownAsWritten(const QString &text);
} // namespace KitKeyboard
