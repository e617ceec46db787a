#pragma once
// Small drawing helpers shared by the note pages, the attachment panel and the news editor:
// section titles, white cards, coloured labels, keyboard-reachable buttons and the yes/no
// question dialog.
#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

class CustomAppBar;
struct CustomAppBarOptions;
class KTextField;
class KeyboardKeeper;
struct LearnerNotesModel;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

#include "widgets/style/app_style.h"

namespace NoteUi {
// Titles, labels and icons on the editors' grey pages.
inline const QColor &kBrand = KitColors::primaryText;
inline const QColor kGrey = QColor(0x75, 0x75, 0x75);
inline const QColor kRed = QColor(0xE5, 0x39, 0x35);
// The brand's deep blue: titles and small texts on the page grey of the shared page frame, where
// the brand blue reads too faintly.
inline const QColor kDeepBlue = QColor(0x0D, 0x47, 0xA1);

// A plain-text label: names and messages from records are shown as written, never read as markup.
QLabel *label(const QString &text, int pt = 13, const QColor &color = QColor(0x21, 0x21, 0x21), int weight = 400);
QLabel *sectionTitle(const QString &text, const QColor &color = kBrand);
// A card's title: plain text broken at words, and inside a run too long for the line (an
// underscored file name), at most `lines` lines, so a long title never widens its card past the
// window. No wider than the title on one line, so what follows a short title stays beside it.
QLabel *cardTitle(const QString &text, int pt, int lines, int weight = 600);
// A white rounded card; its column layout is returned through `column`.
QWidget *card(QVBoxLayout **column, const QString &objectName = {});
// A flat button with an accessible name (the text unless given), reachable by Tab.
QPushButton *button(const QString &text, const QString &objectName, const QString &accessible = {});
// Shows `date` on a due-date button ("Select due date" when empty) and names the button with it
// ("Due Date, 2026-03-09"), so a screen reader tells the date and not only the field.
void showDueDate(QPushButton *b, const QString &date);
// The same on the kit's date field: the date as its text, said with the field's name.
void showDueDate(KTextField *f, const QString &date);
// The same as a flat icon (back, refresh, edit): `accessible` is its name and its tooltip.
QPushButton *iconButton(char16_t icon, const QString &objectName, const QString &accessible, const QColor &color = kBrand);
// A menu button (filter, sort) as that flat icon, its menu (empty) opening at a press or Space.
QToolButton *menuButton(char16_t icon, const QString &objectName, const QString &accessible);
// One choice of such a menu (a category, a sort order): the choice in force is shown checked, and
// said so, the others not; picking one checks it and calls `pick`.
void addChoice(QToolButton *menuButton, const QString &text, bool chosen, std::function<void()> pick);
// A question with two answers; true only for the "yes" button. Closing it otherwise is no.
// Without a yes text it is a notice with one button.
QCoro::Task<bool> confirm(QString title, QString text, QString noText, QString yesText);
// The editors' leave question: true when the user discards what they changed.
QCoro::Task<bool> confirmDiscardChanges();
// The page a viewer lives on: an app bar with a back arrow and the title above `body`.
QWidget *titledPage(const QString &title, QWidget *body, const QString &objectName, bool dark = false);
// A news editor page opened without the News Editor right: the app bar titled `pageTitle` (its
// back arrow named backButton, doing what `o` says) over the red notice of the right that is
// needed (permissionNotice), centred in its body.
CustomAppBar *newsEditorRefused(const QString &pageTitle, CustomAppBarOptions o);
// The note lists' failed read: a column with an error icon when nothing is shown, one line above
// the notes kept from before otherwise; Retry is named `retryName` and calls `onRetry`.
QWidget *loadFailedView(bool aboveNotes, const QString &message, const QString &retryName, std::function<void()> onRetry);
// Where in `shown` the note whose control is to take the keyboard back stands (-1: none): the one
// whose card had it (`keyboard`), or, when the keyboard is nowhere on `page`, the note `openedId`
// whose control opened the page or dialog on top. A long list builds that card among the first.
int keyboardRow(const KeyboardKeeper &keyboard, const QString &openedId, const QWidget *page,
                const QList<LearnerNotesModel> &shown);
} // namespace NoteUi
