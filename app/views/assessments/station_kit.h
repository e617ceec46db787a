#pragma once
// Small building blocks of the upload, scanning and cloud screens: a rounded card, a filled button
// with an icon (accessible name = its text), a busy spinner, a scrolling page body (the other
// assessment pages' too), a wrapping label and the question asked before Google Drive is
// disconnected.
#include <QColor>
#include <QString>
#include <qcoro/qcorotask.h>

class QFrame;
class QLabel;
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
// The centred turning indicator a page shows while its list loads, named `objectName` and read
// out as "Loading…".
QWidget *loadingIndicator(const QString &objectName, QWidget *parent = nullptr);
// What a page's loading indicator or state label under `within` says ("" when neither is there).
QString stateText(const QWidget *within, const QString &objectName);
// A scroll area whose body is a column with `margin` around and `spacing` between items.
QScrollArea *scrollBody(QVBoxLayout **column, int margin, int spacing, QWidget *parent = nullptr);
// A plain-text label that wraps.
QLabel *label(const QString &text, const QString &style = {});
// A small ring turning in the icon's place of a button whose action is running (the button is
// built afresh once it is done).
void addBusySpinner(QPushButton *button, const QColor &color);
// "Disconnect Google Drive?" with `message`, Cancel and a Disconnect button filled with `confirmFill`
// (a style-sheet colour); the dialog and its buttons are named `<namePrefix>DisconnectDialog`,
// `...Cancel` and `...Confirm`. True only when Disconnect was pressed.
QCoro::Task<bool> askToDisconnect(QString namePrefix, QString message, QString confirmFill);
} // namespace StationKit
