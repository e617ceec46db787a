#pragma once
// Small building blocks of the upload, scanning and cloud screens: a rounded card, a filled button
// with an icon (accessible name = its text), a busy spinner, a scrolling page body, a wrapping
// label, the question asked before Google Drive is disconnected, and the keyboard kept on a
// control the page builds again.
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>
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
// A scroll area whose body is a column with `margin` around and `spacing` between items.
QScrollArea *scrollBody(QVBoxLayout **column, int margin, int spacing, QWidget *parent = nullptr);
// A plain-text label that wraps.
QLabel *label(const QString &text, const QString &style = {});
// A 16-pixel spinner at the left inside a button whose action is running.
void addBusySpinner(QPushButton *button, const QColor &color);
// "Disconnect Google Drive?" with `message`, Cancel and a Disconnect button filled with `confirmFill`
// (a style-sheet colour); the dialog and its buttons are named `<namePrefix>DisconnectDialog`,
// `...Cancel` and `...Confirm`. True only when Disconnect was pressed.
QCoro::Task<bool> askToDisconnect(QString namePrefix, QString message, QString confirmFill);

// These pages build their controls again at each step, and the control that had the keyboard went
// with them (the keyboard was left nowhere; Tab began again at the page's top). note() before the
// controls go remembers it by object name and parks the keyboard on `body`; restore() once they
// are built again gives the keyboard to the control of that name when it can take it. Meanwhile
// (a spinner in its place, the control off while busy) the name is kept, unless the keyboard has
// gone to another control. Controls of one name (a grid's cards) tell which they are by the
// kKey property (a learner's id): the new one with the same key takes the keyboard, else the
// first of that name. A control whose step has no new self names a stand-in in restore()'s
// `standIns` (a file chosen: "Start Upload" in place of "Choose File").
class KeyboardKeeper {
public:
    static constexpr const char *kKey = "keyboardKey";
    explicit KeyboardKeeper(QWidget *body) : m_body(body) {}
    void note();
    void restore(const QHash<QString, QString> &standIns = {});
    // `control` opens a page over this one: when this page is uncovered and `control` was built
    // again meanwhile (the navigator gives the keyboard back only to the control itself), its new
    // self takes the keyboard.
    void opening(QWidget *control);

private:
    QWidget *findAgain(const QString &name, const QVariant &key) const;
    void backFromCover();

    QPointer<QWidget> m_body;
    QString m_name;
    QVariant m_key;
    QPointer<QWidget> m_opener; // the control that opened the page over this one
    QString m_openerName;
    QVariant m_openerKey;
    bool m_waitingForTop = false;
};
} // namespace StationKit
