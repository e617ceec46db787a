#pragma once
// Small drawing helpers of the classroom screens: labels, coloured buttons reachable by Tab and
// pressed with Enter or Space, option lines, collapsible sections, attendance badges and dividers.
#include <QColor>
#include <QString>
#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace ClassroomUi {
inline const QColor kBrand = QColor::fromRgb(0x32, 0x79, 0xB6);

// A plain-text label: names and messages from records are shown as written, never read as markup.
QLabel *label(const QString &text, int pt = 13, const QColor &color = QColor(0x21, 0x21, 0x21), int weight = 400);
// A filled button (white text) with its accessible name and object name; under light text the
// fill is darkened as far as the label needs to read at 4.5:1.
QPushButton *button(const QString &text, const QString &objectName, const QColor &fill = kBrand,
                    std::function<void()> onTap = {}, const QColor &textColor = Qt::white);
// An outlined option line (the learner dialog's and class menu's entries); disabled: white,
// thin border, presses do nothing.
QPushButton *option(const QString &text, const QString &objectName, std::function<void()> onTap, bool disabled = false,
                    const QColor &fill = QColor());
// A collapsible section: a header button that opens and closes the body; the body's column is
// returned through `column`.
QWidget *section(const QString &title, const QString &objectName, bool open, QVBoxLayout **column);
// A round badge of the attendance colour.
QWidget *badge(quint32 argb, int size = 18);
// The light grey rule between the parts of a permission slip form.
QFrame *divider();
} // namespace ClassroomUi
