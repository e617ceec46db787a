#pragma once
// Small building blocks of the upload, scanning and cloud screens: a rounded card, a filled button
// with an icon (accessible name = its text), a busy spinner and a scrolling page body.
#include <QColor>
#include <QString>

class QFrame;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace StationKit {
// A card with a white (or tinted) ground and its column layout.
QFrame *card(QVBoxLayout **column, const QColor &background = Qt::white, QWidget *parent = nullptr);
// A full-width filled button; `icon` 0 for none.
QPushButton *button(const QString &text, char16_t icon, const QColor &fill, const QString &objectName, QWidget *parent = nullptr);
// A small turning indicator of `size` pixels.
QWidget *spinner(int size, const QColor &color, QWidget *parent = nullptr);
// A scroll area whose body is a column with `margin` around and `spacing` between items.
QScrollArea *scrollBody(QVBoxLayout **column, int margin, int spacing, QWidget *parent = nullptr);
// Removes every item of a layout, deleting its widgets.
void clear(QVBoxLayout *layout);
} // namespace StationKit
