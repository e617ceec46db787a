/*
 * Turns a frame into a pressable card: left click, Enter, Space and assistive technology all reach
 * press(), which runs the one callback given at construction. Without a callback the card takes no
 * focus and ignores presses.
 */
#include "views/assessments/clickable_card.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "widgets/kit_accessibility.h"

ClickableCard::ClickableCard(std::function<void()> onPress, QWidget *parent) : QFrame(parent), m_onPress(std::move(onPress)) {
    setAttribute(Qt::WA_StyledBackground, true);
    setFocusPolicy(m_onPress ? Qt::StrongFocus : Qt::NoFocus);
    if (m_onPress) {
        setCursor(Qt::PointingHandCursor);
        // A button to assistive technology, with its press action (Enter and Space run it too).
        KitAccessibility::setPressable(this, [this] { press(); });
    }
}

void ClickableCard::press() {
    if (!m_onPress)
        return;
    const std::function<void()> f = m_onPress; // the action may rebuild the page
    f();
}

// Indexes follow findChildren order: with three matches, 0 to 2 press, while -1, 3 or a null root
// return false. True means a card was found, even one without an action.
bool ClickableCard::pressAmong(const QObject *root, const QString &objectName, int index) {
    const auto cards = root ? root->findChildren<ClickableCard *>(objectName) : QList<ClickableCard *>{};
    if (index < 0 || index >= cards.size())
        return false;
    cards[index]->press();
    return true;
}

void ClickableCard::mouseReleaseEvent(QMouseEvent *e) {
    // Releasing outside the card cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        press();
    QFrame::mouseReleaseEvent(e);
}

void ClickableCard::keyPressEvent(QKeyEvent *e) {
    if (m_onPress && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        press();
        // Returning here keeps the handled key from reaching the parent.
        return;
    }
    QFrame::keyPressEvent(e);
}

void ClickableCard::focusInEvent(QFocusEvent *e) {
    setProperty("focused", true);
    // Deletes any installed effect; losing focus does not restore it.
    setGraphicsEffect(nullptr);
    QFrame::focusInEvent(e);
    update();
}

void ClickableCard::focusOutEvent(QFocusEvent *e) {
    setProperty("focused", false);
    QFrame::focusOutEvent(e);
    update();
}
