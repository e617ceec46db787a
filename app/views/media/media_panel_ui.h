#pragma once
// Drawing helpers shared by the media panels: round icon buttons, the panels' bottom messages and
// the two-answer terms dialogs.
#include <QColor>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QWidget;

namespace MediaPanelUi {
inline const QColor kGreen600 = QColor(0x43, 0xA0, 0x47);
inline const QColor kRed = QColor(0xE5, 0x39, 0x35);
inline const QColor kGrey = QColor(0x75, 0x75, 0x75);

// A round button of the given diameter filled with `fill`, holding a white icon; reachable by Tab.
QPushButton *roundButton(char16_t icon, int diameter, const QColor &fill, const QString &objectName, const QString &accessible);
void setRoundButton(QPushButton *button, char16_t icon, int diameter, const QColor &fill, const QColor &iconColor = Qt::white);
// A message at the bottom of the window with white text.
void snack(const QString &title, const QString &message, const QColor &background, int durationMs);
// A row with an icon glyph in front of a text.
QWidget *iconRow(char16_t icon, const QColor &iconColor, QLabel *text);

struct TermsSection {
    QString heading;
    QStringList lines;
};
// A modal dialog that a click outside does not close: title with an icon, headed sections, a
// tinted closing box and the answers `noText`/`yesText`. True only for the yes answer.
QCoro::Task<bool> termsDialog(QString objectName, char16_t titleIcon, QString title, QList<TermsSection> sections,
                              QString boxText, QColor boxColor, QString noText, QString yesText);
} // namespace MediaPanelUi
