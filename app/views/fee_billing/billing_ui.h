#pragma once
// Pieces the billing pages share: labels, white cards, tick rows with a second line, the
// confirmation dialog and a text field of one line with its label.
#include <QColor>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace BillingUi {
inline const QColor kBlue = QColor::fromRgba(0xFF3279B6);
inline const QColor kDark = QColor(0x21, 0x21, 0x21);
inline const QColor kGrey = QColor(0x61, 0x61, 0x61);
inline const QColor kGreen = QColor(0x2E, 0x7D, 0x32);
inline const QColor kRed = QColor(0xC6, 0x28, 0x28);
inline const QColor kOrange = QColor(0xEF, 0x6C, 0x00);

QLabel *text(const QString &s, int px, const QColor &color = kDark, int weight = 400);
// An italic line (a note beside the content, a count of rows left out).
QLabel *note(const QString &s, int px, const QColor &color = kGrey);
// A white rounded card around a widget.
QWidget *card(QWidget *content);
// A tinted rounded box (light colour, thin border of the colour).
QWidget *tinted(QWidget *content, const QColor &color);
// A tick box with its title (the accessible name) and, when given, a grey line under it.
QWidget *tickRow(QCheckBox *box, const QString &title, const QString &line = {});
// A flat button with a coloured label (and an icon when given).
QPushButton *flatButton(const QString &label, const QColor &color, const QString &objectName, char16_t icon = 0);
// A horizontal thin line.
QWidget *divider();
// A labelled one-line text field ("Parent Name *").
QLineEdit *lineField(const QString &label, const QString &objectName);

// A confirmation with two buttons ("billingConfirmCancel", "billingConfirmOk"); true only for
// the second. Dismissing it is no.
QCoro::Task<bool> confirm(QString title, QString message, QString cancelLabel, QString okLabel, QColor okColor);
} // namespace BillingUi
