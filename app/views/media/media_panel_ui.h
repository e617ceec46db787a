#pragma once
// Drawing helpers shared by the media panels: round icon buttons, the panels' bottom messages and
// the two-answer terms dialogs.
#include <QColor>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace MediaPanelUi {
inline const QColor kGreen600 = QColor(0x43, 0xA0, 0x47);
inline const QColor kRed = QColor(0xE5, 0x39, 0x35);
// The panels' secondary texts (the kit's muted text: it reads on the panels' light grey too).
inline const QColor kGrey = QColor(0x55, 0x55, 0x55);
// A green text on white (the green of the marks reads at 3.3:1 there).
inline const QColor kGreenText = QColor(0x2E, 0x7D, 0x32);

// A round button of the given diameter filled with `fill`, holding a white icon; reachable by Tab.
QPushButton *roundButton(char16_t icon, int diameter, const QColor &fill, const QString &objectName, const QString &accessible);
void setRoundButton(QPushButton *button, char16_t icon, int diameter, const QColor &fill, const QColor &iconColor = Qt::white);
// A soft shadow of `color` at 30 % round `button` (set again when its colour changes).
void softShadow(QWidget *button, const QColor &color);
// A message at the bottom of the window with white text.
void snack(const QString &title, const QString &message, const QColor &background, int durationMs);
// A row with an icon glyph in front of a text.
QWidget *iconRow(char16_t icon, const QColor &iconColor, QLabel *text);
// Whether the window's keyboard is on `panel` or one of its controls (the window's own focus: the
// application has none while another window, a toast, is active).
bool keyboardOn(const QWidget *panel);
// A keyboard that was on `panel` stays on it as its buttons turn off, hide or go with what they
// act on: `target` takes it (the panel itself while busy), unless it is still on a shown, enabled
// control of the panel; never on whatever follows the panel.
void keepKeyboard(QWidget *panel, QWidget *target);

// The rounded box a panel draws in: `owner` gets a margin-free layout holding a frame of `boxName`,
// whose own column (margins 16, the spacing given) the panel fills.
QFrame *panelBox(QWidget *owner, const QString &boxName, int spacing);
// Paints such a box: its background, and a 1px border in `border` at opacity `alpha`.
void paintBox(QFrame *box, const QColor &background, QColor border, double alpha);
// The panel's head: the icon glyph in the accent, the title in it too where it reads on the
// box's background (else darkened until it does).
void tintHead(QLabel *icon, char16_t glyph, QLabel *title, const QColor &accent, const QColor &background);
// The "Remove" text button with the red cross at the end of a panel's head.
QPushButton *removeButton(const QString &objectName, const QString &accessible);
// The light-red message box of a panel: an error icon before the message (plain text, `text`,
// named objectName + "Text"). The caller shows the box while there is a message.
QFrame *errorBox(const QString &objectName, QLabel **text);
// The light-blue notice box of a panel: `icon` (objectName + "Icon") before the text (plain text,
// objectName + "Text"), both in a deep blue that reads on the box.
QFrame *noticeBox(const QString &objectName, char16_t icon, const QString &text);
// The white card a panel previews its video in; its column is the card's layout.
QFrame *previewCard(const QString &objectName);
// A video's preview area holding `content`: as wide as its place, 9/16 of that high.
QWidget *wideArea(const QString &objectName, QWidget *content);
// A video's title: plain text in bold, two lines at most, the second cut with an ellipsis.
QLabel *previewTitle(const QString &text, const QString &objectName);

struct TermsSection {
    QString heading;
    QStringList lines;
};
// A modal dialog that a click outside does not close: title with an icon, headed sections, a
// tinted closing box (after `boxIcon` in the box's colour, when given) and the answers
// `noText`/`yesText`. True only for the yes answer.
QCoro::Task<bool> termsDialog(QString objectName, char16_t titleIcon, QString title, QList<TermsSection> sections,
                              QString boxText, QColor boxColor, QString noText, QString yesText, char16_t boxIcon = 0);
} // namespace MediaPanelUi
