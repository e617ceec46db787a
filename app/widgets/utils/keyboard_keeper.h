#pragma once
// The keyboard kept on a control a page builds again: a page that empties a layout and builds its
// controls anew loses the control that had the keyboard with them, and the keyboard is left
// nowhere (Tab begins again at the page's top).
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

class QWidget;

// note() before the controls go remembers the one with the keyboard by object name and parks the
// keyboard on `body`; restore() once they are built again gives the keyboard to the control of
// that name when it can take it. Meanwhile (a spinner in its place, the control off while busy)
// the name is kept, unless the keyboard has gone to another control. Controls of one name (a
// grid's cards) tell which they are by the kKey property (a learner's id): the new one with the
// same key takes the keyboard; while that row is listed without it, no other row's does (the
// keyboard stays parked on `body`), and a row gone leaves it to the first of that name. A control whose
// step has no new self names a stand-in in restore()'s `standIns` (a file chosen: "Start Upload"
// in place of "Choose File"). One built again turned off for good (a pager's "Next" on the last page) names the control
// to take the keyboard instead in `whenOff` ("Previous"); without one the name waits for it.
class KeyboardKeeper {
public:
    static constexpr const char *kKey = "keyboardKey";
    explicit KeyboardKeeper(QWidget *body) : m_body(body) {}
    void note();
    void restore(const QHash<QString, QString> &standIns = {}, const QHash<QString, QString> &whenOff = {});
    // The object name of the control the keyboard waits for; empty when none.
    QString noted() const { return m_name; }
    // Its kKey (which row's control it is); invalid when none is noted or it has none.
    QVariant notedKey() const { return m_name.isEmpty() ? QVariant() : m_key; }
    // `control` opens a page over this one: when this page is uncovered and `control` was built
    // again meanwhile (the navigator gives the keyboard back only to the control itself), its new
    // self takes the keyboard; without one, the control named `standIn` (a list's "New" button in
    // place of its empty state's).
    void opening(QWidget *control, const QString &standIn = {});
    // A row is deleted while the keyboard is on one of its controls (kKey `gone`; `keys` are the
    // rows' keys in order, the deleted one among them): the control named `name` of the row taking
    // its place (the one before it when it was the last) takes the keyboard, `none` when no row is
    // left. Left to the rows built again, it would land on another row's same control (its Delete).
    static void toNeighbour(QWidget *rows, const QList<QVariant> &keys, const QVariant &gone, const QString &name, QWidget *none);

private:
    QWidget *findAgain(const QString &name, const QVariant &key) const;
    void backFromCover();

    QPointer<QWidget> m_body;
    QString m_name;
    QVariant m_key;
    QPointer<QWidget> m_opener; // the control that opened the page over this one
    QString m_openerName;
    QString m_openerStandIn;
    QVariant m_openerKey;
    bool m_waitingForTop = false;
};
