#include "widgets/utils/keyboard_keeper.h"

#include <QWidget>
#include <algorithm>
#include <utility>

#include "widgets/kit_nav.h"

void KeyboardKeeper::note() {
    if (!m_body)
        return;
    // The window's own focus: the application has none while the window is not the active one.
    QWidget *focus = m_body->window()->focusWidget();
    if (focus == m_body)
        return; // parked below while its control is away: the name stands
    if (focus && m_body->isAncestorOf(focus)) {
        m_name = focus->objectName();
        m_key = focus->property(kKey);
        // Parked on the page while the control goes: hidden, it would hand the keyboard on to
        // whatever control Qt finds next.
        if (!m_name.isEmpty())
            m_body->setFocus(Qt::OtherFocusReason);
    } else if (focus) {
        m_name.clear(); // the keyboard went elsewhere: it stays there
    }
}

QWidget *KeyboardKeeper::findAgain(const QString &name, const QVariant &key) const {
    const QList<QWidget *> named = m_body->findChildren<QWidget *>(name);
    if (named.isEmpty())
        return nullptr;
    if (!key.isValid())
        return named.first();
    for (QWidget *w : named)
        if (w->property(kKey) == key)
            return w;
    // The row is still listed without that control (an invoice paid has no Pay Now): the same
    // control of another row would take the next Space for a row the user did not choose, so none
    // takes the keyboard. A row gone altogether hands it on to the first row's.
    const QList<QWidget *> all = m_body->findChildren<QWidget *>();
    const bool rowStillListed = std::any_of(all.cbegin(), all.cend(), [&](QWidget *w) { return w->property(kKey) == key; });
    return rowStillListed ? nullptr : named.first();
}

void KeyboardKeeper::restore(const QHash<QString, QString> &standIns, const QHash<QString, QString> &whenOff) {
    if (!m_body)
        return;
    const bool openerGone = !m_opener || !m_body->isAncestorOf(m_opener); // taken out now, deleted later
    if (!m_openerName.isEmpty() && openerGone && !m_waitingForTop && !KitNav::pageOnTop(m_body)) {
        // The control that opened the page on top went in this rebuild: its new self is looked
        // for once this page is on top again.
        m_waitingForTop = true;
        // The act runs only while the body is there, and the keeper lives as long as its body.
        KitNav::whenOnTop(m_body, [this] { backFromCover(); });
    }
    if (m_name.isEmpty())
        return;
    QWidget *again = findAgain(m_name, m_key);
    if (!again && standIns.contains(m_name))
        again = findAgain(standIns.value(m_name), {});
    if (again && !again->isEnabled() && whenOff.contains(m_name))
        again = findAgain(whenOff.value(m_name), {});
    // Just built, it is shown with its card in a moment; one hidden on purpose takes nothing.
    const bool hiddenOnPurpose = again && again->isHidden() && again->testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (!again || !again->isEnabled() || hiddenOnPurpose)
        return; // not (yet) there to take it
    m_name.clear();
    again->setFocus(Qt::OtherFocusReason);
    if (again->isVisible())
        return;
    // Not shown yet (a layout shows its new controls from the event loop): a hidden control takes
    // the keyboard only while its window is the active one (a reply landing while the user is in
    // another window left it parked on the page), so it is given again once shown, unless the
    // keyboard has gone elsewhere meanwhile.
    QMetaObject::invokeMethod(
        again,
        [again, body = m_body] {
            if (body && body->window()->focusWidget() == body && again->isEnabled())
                again->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void KeyboardKeeper::opening(QWidget *control, const QString &standIn) {
    if (!m_body || !control || !m_body->isAncestorOf(control))
        control = nullptr;
    m_opener = control;
    m_openerName = control ? control->objectName() : QString();
    m_openerStandIn = control ? standIn : QString();
    m_openerKey = control ? control->property(kKey) : QVariant();
    m_waitingForTop = false;
}

void KeyboardKeeper::backFromCover() {
    m_waitingForTop = false;
    const QString name = std::exchange(m_openerName, QString());
    if (!m_body || name.isEmpty())
        return;
    // The navigator could not give the keyboard back to a control that went: it is on no control,
    // or on the one Qt took next as the cover closed (the user has not acted since). Left alone only
    // outside this page, or on the opener's new self already.
    QWidget *focus = m_body->window()->focusWidget();
    if (focus && focus->isVisible() && !m_body->isAncestorOf(focus) && focus != m_body)
        return;
    if (focus && focus->objectName() == name && focus->property(kKey) == m_openerKey)
        return;
    QWidget *again = findAgain(name, m_openerKey);
    if (!again && !m_openerStandIn.isEmpty())
        again = findAgain(m_openerStandIn, {});
    if (again && again->isEnabled())
        again->setFocus(Qt::OtherFocusReason);
}

void KeyboardKeeper::toNeighbour(QWidget *rows, const QList<QVariant> &keys, const QVariant &gone, const QString &name,
                                 QWidget *none) {
    QWidget *focus = rows->window()->focusWidget();
    if (!focus || !rows->isAncestorOf(focus) || focus->property(kKey) != gone)
        return;
    const qsizetype at = keys.indexOf(gone);
    const qsizetype next = at + 1 < keys.size() ? at + 1 : at - 1;
    if (at >= 0 && next >= 0)
        for (QWidget *w : rows->findChildren<QWidget *>(name))
            if (w->property(kKey) == keys.at(next)) {
                w->setFocus(Qt::OtherFocusReason);
                return;
            }
    if (none)
        none->setFocus(Qt::OtherFocusReason);
}
