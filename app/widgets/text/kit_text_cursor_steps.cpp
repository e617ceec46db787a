#include "widgets/text/kit_text_cursor_steps.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>

namespace kit_text_cursor_steps_detail {
constexpr QChar kBreak(0x200B); // the break opportunity KitText::breakable puts in a long word
constexpr const char *kName = "kitTextCursorSteps";
} // namespace kit_text_cursor_steps_detail

KitTextCursorSteps::KitTextCursorSteps(QLabel *label) : QObject(label), m_label(label) {
    setObjectName(QString::fromLatin1(kit_text_cursor_steps_detail::kName));
}

void KitTextCursorSteps::install(QLabel *label) {
    if (!label || label->findChild<QObject *>(QString::fromLatin1(kit_text_cursor_steps_detail::kName), Qt::FindDirectChildrenOnly))
        return;
    label->installEventFilter(new KitTextCursorSteps(label));
}

bool KitTextCursorSteps::eventFilter(QObject *watched, QEvent *e) {
    if (watched != m_label)
        return false;
    switch (e->type()) {
    case QEvent::KeyPress:
        return step(static_cast<QKeyEvent *>(e));
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
        m_cursorKnown = false; // the cursor may have been put anywhere, unseen here
        return false;
    default:
        return false;
    }
}

// An arrow step that leaves the cursor where it was shown crossed a hidden break: the step is made
// once more. Where the cursor stood is what the label last asked to keep in sight, which it asks
// after every move from the keyboard; after a click or a new focus that is not known, and the one
// step is left as the label made it.
bool KitTextCursorSteps::step(QKeyEvent *k) {
    if (m_stepping || !(m_label->textInteractionFlags() & Qt::TextSelectableByKeyboard) ||
        !m_label->text().contains(kit_text_cursor_steps_detail::kBreak))
        return false;
    if (!k->matches(QKeySequence::MoveToNextChar) && !k->matches(QKeySequence::MoveToPreviousChar) &&
        !k->matches(QKeySequence::SelectNextChar) && !k->matches(QKeySequence::SelectPreviousChar))
        return false;
    if (!watchCursor())
        return false;
    const bool known = m_cursorKnown;
    const QRectF before = m_cursor;
    QKeyEvent again(k->type(), k->key(), k->modifiers(), k->text(), k->isAutoRepeat(), k->count());
    m_stepping = true;
    m_cursorKnown = false;
    QCoreApplication::sendEvent(m_label, k);
    if (known && m_cursorKnown && m_cursor == before)
        QCoreApplication::sendEvent(m_label, &again);
    m_stepping = false;
    return true;
}

bool KitTextCursorSteps::watchCursor() {
    if (m_control)
        return true;
    for (QObject *o : m_label->children())
        if (o->inherits("QWidgetTextControl"))
            m_control = o;
    if (!m_control)
        return false;
    connect(m_control, SIGNAL(visibilityRequest(QRectF)), this, SLOT(cursorShown(QRectF)));
    return true;
}

void KitTextCursorSteps::cursorShown(const QRectF &r) {
    m_cursor = r;
    m_cursorKnown = true;
}
