#pragma once
// Small drawing helpers the accounting pages share: texts, icons, cards, snack bars and the
// page's busy and error states.
#include <QColor>
#include <QDate>
#include <QList>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "controllers/accounting/accounting_replies.h"

class AccountingSharedController;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace AccountingUi {
inline constexpr quint32 kPrimary = 0xFF3279B6;
inline constexpr quint32 kRed = 0xFFF44336;
inline constexpr quint32 kGreen = 0xFF4CAF50;
inline constexpr quint32 kOrange = 0xFFFF9800;
inline constexpr quint32 kBlue = 0xFF2196F3;
inline constexpr quint32 kGrey = 0xFF9E9E9E;
// Secondary text (hints, captions, empty states): reads at 4.5:1 or better on the page's grey-blue
// background as on a white card; the lighter greys read at under 3:1 on the page.
inline constexpr quint32 kMuted = 0xFF555555;
// Said when a report is asked for a period whose end comes before its start.
inline constexpr const char *kReversedPeriod = "The From Date must be on or before the To Date.";

QLabel *text(const QString &s, qreal size = 14, int weight = 400, const QColor &color = QColor(0xFF212121));
// An icon glyph (decorative: never read out).
QLabel *icon(char16_t codepoint, int size, const QColor &color);
// A white rounded card around `content`.
QWidget *card(QWidget *content, const QString &objectName = {});
// Styles `chip` as a filter chip: a white pill with a grey border, tinted with `tint` while chosen.
// Its height is fixed so its corners stay round: a radius over half the height draws square ones.
void styleChip(QPushButton *chip, bool on, const QColor &tint);
// The kit's outlined button look for a QPushButton: textButton wears it.
QString outlinedButtonCss();
// A text button in the kit's outlined look, reached with Tab and pressed with Enter or Space.
QPushButton *textButton(const QString &label, char16_t iconCode, std::function<void()> onPress,
                        const QString &objectName = {});
// A one-line snack bar at the bottom of the window.
void snack(const QString &message, quint32 argb, int durationMs = 3000);
// A centred spinner filling its area.
QWidget *busy();
// A text in a box's accent colour on the box's light tint (a verdict, a warning): the accent
// deepened as far as it takes to read there; the plain greens and oranges read at 2:1 on theirs.
QColor readableOn(quint32 accent, const QString &tint);
// The choices of a form or filter that could not be read, said on one line with Retry: objects
// named stem + "Failed" and stem + "Retry", the button read out as retryName.
QWidget *choicesFailed(const QString &message, const QString &stem, const QString &retryName, std::function<void()> retry);
// A dialog's content: the title (a text or a widget), the body and the action buttons at the
// bottom right. Shown with KitModal::show.
QWidget *dialog(QWidget *title, QWidget *body, QList<QWidget *> actions, int width);
// A dialog's form in a scroll area that asks for `preferred` (the form's own size when empty) and
// gives way in a small window: the form scrolls above the dialog's buttons instead of being
// squeezed under them.
QWidget *formScroll(QWidget *form, QSize preferred = {});
// A form dialog's column: a white background (for the dialog's own class), at least `minWidth`
// wide, margins 24, 20, 24, 16 and `spacing` between its rows, which scroll (formScroll) above
// the action row addFormActions puts below them.
QVBoxLayout *formColumn(QWidget *dialog, const QString &objectName, int minWidth = 500, int spacing = 12);
// Cancel and the submit button at the bottom right of the form.
void addFormActions(QVBoxLayout *form, QWidget *cancel, QWidget *submit);
// Sends a form dialog's write while Escape and clicks outside wait for its end. Confirmed: the
// dialog closes with true and `doneText` shows in green. No reply came: the write may have been
// done, so the dialog closes (it is not there to be sent twice) and `unknownText` shows in red.
// Else `failedText` shows in red and the dialog stays.
QCoro::Task<> sendFormWrite(QWidget *dialog, QCoro::Task<AccountingReplies::WriteAnswer> write, QString doneText,
                            QString failedText, QString unknownText);
// Shows a form dialog, at most 560 wide, that Escape closes.
QCoro::Task<> showForm(QWidget *dialog);
// A calendar dialog offering first..last, starting at initial; none when cancelled.
QCoro::Task<std::optional<QDate>> pickDate(QDate first, QDate initial, QDate last);
// A date field: the date as "yyyy-MM-dd" (or `none`) with a calendar icon, pressed like a button.
QPushButton *dateButton(const QString &accessibleName, const QString &objectName);
void showDate(QPushButton *button, const std::optional<QDate> &date, const QString &none = QStringLiteral("Select"));
// A filter's field under its name in small grey type (as the ledger's and the reports' fields
// stand): a date or a choice alone did not say which of the filters it was. With an empty name the
// room above stays, so a button stands level with the named fields beside it.
QWidget *labelled(const QString &name, QWidget *field);
// A pager's buttons on or off by where the page shown stands: First and Previous while there is a
// page before it, Next and Last while there is one after it. A button turned off with the keyboard
// on it (the first or last page reached from it) hands the keyboard across the page text, to Next
// or Previous: left to Qt it went on to another control ("Rows per page" on the ledger, "Import
// Statement" on the reconciliation), where the next Space opened that instead.
void setPagerButtons(QPushButton *first, QPushButton *previous, QPushButton *next, QPushButton *last, bool before, bool after);
// When `controller` forgets its school (another school selected, or a sign-out) while `page` is
// open: `forgotten` at once (the page drops what it showed of the last school), then after the
// next frame, while a session is held, `reload` (the page reads the new school's data).
void onSchoolForgotten(QWidget *page, AccountingSharedController *controller, std::function<void()> forgotten,
                       std::function<void()> reload);
// The same for a page that shows what its loads read: at once its `loading` goes up and `failed`
// down, and `redraw` drops what the page itself held of the last school and draws the spinner;
// after the next frame `reload` reads the new school's data. Both run only while the page exists.
void reloadAtSchoolSwitch(QWidget *page, AccountingSharedController *controller, bool &loading, bool &failed,
                          std::function<void()> redraw, std::function<void()> reload);
// Closes `dialog` when another school is selected while it is open: what it holds (an account, the
// chart's accounts on its lines) is the last school's, and its save would go to the school chosen
// since. While `saving` answers true its write is out (for the school it was opened for) and the
// dialog stays to tell how it ended; refused then, it closes too (schoolLeftSince), so its input
// is not sent again for the new school.
void closeAtSchoolSwitch(QWidget *dialog, std::function<bool()> saving);
// Whether another school was selected, or the session changed, since the call (watched while
// `owner` lives): a dialog whose write was out then holds the last school's input.
std::function<bool()> schoolLeftSince(QObject *owner);
} // namespace AccountingUi
