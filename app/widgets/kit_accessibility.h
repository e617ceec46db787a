#pragma once
// How the kit reads to assistive technology (a screen reader through the desktop's accessibility
// interface), for every screen at once:
// - a widget the kit makes tappable (a text, a card, a tile) is a control: reached with Tab, pressed
//   with Enter or Space, exposed as a link or button with a press action and a name (its accessible
//   name, else the texts it shows);
// - icon-font glyphs are never read out: a label showing only glyphs is decorative (no name, hidden),
//   and glyphs are left out of every other name;
// - a control that shows which one of a set is current (a painted tab, a tile marked current) is
//   said as selectable, and selected while it is;
// - the navigator's dialogs and bottom sheets are dialogs named after their title;
// - snack bars and toasts are alerts, announced when they appear;
// - a plain top-level window is a frame named after its title; a page of the navigator is named by
//   its first heading (its app bar's title), so the page the focus enters is said;
// - when first shown: scroll areas leave the Tab order (the "kitScrollFocus" property keeps one in),
//   an unnamed icon button is named by its tool tip or its icon, an unnamed text field by its buddy
//   label or its placeholder, a text field's clear button "Clear"; an icon a text field shows for an
//   action without a text only decorates (give an action that does something a text); a drop-down
//   named with setAccessibleName is given an unseen label of that name when it has none (Linux
//   reads a combo box by its label), and changes with the wheel only once it has the focus.
// One accessibility factory serves the plain widgets, frames and labels of the whole program (KButton
// has its own, for its busy state, in k_button.cpp); ensureInstalled() installs it once (kit widgets call it through KitKeyboard::ensureInstalled(), the
// application entry before it builds anything). It must run after the QApplication is created.
#include <QAccessible>
#include <QString>
#include <functional>

class QAbstractButton;
class QAbstractItemView;
class QModelIndex;
class QWidget;

namespace KitAccessibility {
void ensureInstalled();

// Makes `w` a control that `press` runs: Tab focus, Enter and Space, the role given (Link for a
// text, Button for a card or tile) and a press action for assistive technology.
void setPressable(QWidget *w, std::function<void()> press, QAccessible::Role role = QAccessible::Button);
bool isPressable(const QWidget *w);
// Runs the press action of a pressable widget, as assistive technology does; false when it has none.
bool press(QWidget *w);
// Also presses a pressable widget on a left click inside it, for widgets (plain frames, labels) that
// have no mouse handling of their own.
void pressOnClick(QWidget *w);

// A pressable widget that shows a choice (a radio row, a check tile): its checked state. A reader
// is told when it changes.
void setChecked(QWidget *w, bool checked);

// A control that shows which one of a set is current (a tab, the tile of the page last opened):
// said as selectable, and as selected while it is; a reader is told when it changes. Also for a
// button that paints itself (a QAbstractButton), which the kit then reads: its accessible name or
// text, the role set with setRole (a tab), its checked state, press (Space) by its click. Call it
// (or setRole) on such a button first thing in its constructor, before anything asks for its
// interface.
void setSelected(QWidget *w, bool selected);

// A control whose work is out (a button turning its ring while its request runs, a busy KButton):
// described "Busy" (and said as busy where the kit reads the control: a plain button's own interface
// has no busy state), and a reader is told when it starts and ends. A description of the caller's
// own is kept.
void setBusy(QWidget *w, bool busy);
bool isBusy(const QWidget *w);
// Tells a reader that the busy (and so the unavailable) state of `w` may have changed.
void busyChanged(QWidget *w);

// The role a painted widget has (StaticText for a painted text, Heading for a painted title, PageTab
// for a painted tab button...).
void setRole(QWidget *w, QAccessible::Role role);

// A widget that only decorates: no name, hidden from assistive technology. Plain widgets, frames
// and labels may be marked at any time; other kinds (a button that only decorates) right after
// they are created, before anything else is set on them.
void setDecorative(QWidget *w, bool decorative = true);
bool isDecorative(const QWidget *w);

// A message shown for a while (a snack bar, a toast): an alert named by the texts it shows, announced
// now. Call it once the widget is shown.
void announce(QWidget *w);
// Also told of every announcement, with the text said (tests; an empty function for none). The
// desktop's accessibility bridge hears them through QAccessible.
using AnnouncementObserver = std::function<void(QWidget *w, const QString &text)>;
void setAnnouncementObserver(AnnouncementObserver observer);

// Says the row or cell `index` of `view` as the one now current, as the view does itself while it
// has the focus: for a list driven from elsewhere (a search box steering its rows). The
// announcement observer hears the row's name.
void sayCurrentRow(QAbstractItemView *view, const QModelIndex &index);

// The title a dialog or bottom sheet content is announced with (KitModal and the pop-ups set it).
void setDialogTitle(QWidget *content, const QString &title);
QString dialogTitle(const QWidget *content);

// Names a button of a row or card after what it acts on: "Edit" in Mrs Mokoena's row is said
// "Edit Mrs Mokoena". Moving by Tab a reader says only the name, so the alike buttons of a list
// ("Edit", "Pay Now", "Open") would not say which row each is for. The subject follows the name the
// button has (its accessible name, else its text), which it shows as before; an empty subject
// changes nothing. Call it once per button.
void nameAfter(QAbstractButton *button, const QString &subject);

// The text without icon-font glyphs (the private use area), simplified.
QString withoutIcons(const QString &text);
// Whether the text shows glyphs only (and is not empty).
bool isIconText(const QString &text);
// The name the texts a widget shows give it: the names of its texts, buttons and images, in order,
// joined by ", ".
QString nameFromContent(const QWidget *w);
} // namespace KitAccessibility
