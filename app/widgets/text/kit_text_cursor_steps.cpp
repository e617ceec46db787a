#include "widgets/text/kit_text_cursor_steps.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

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

// An arrow step that crossed nothing but a hidden break is made once more: one that left the cursor
// where it was shown, or one from the end of a line to the start of the next over the break the
// line ends at. Where the cursor stood is what the label last asked to keep in sight, which it asks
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
    if (known && m_cursorKnown && (m_cursor == before || onlyBreaksBetween(before, m_cursor)))
        QCoreApplication::sendEvent(m_label, &again);
    m_stepping = false;
    return true;
}

// Whether the text between the cursors drawn at `from` and `to` on different lines is one hidden
// break. The positions either side of a break inside a line are drawn alike; at a line's end the
// one before the break is drawn there and the one after it at the next line's start.
bool KitTextCursorSteps::onlyBreaksBetween(const QRectF &from, const QRectF &to) const {
    if (!m_document || qFuzzyCompare(from.center().y(), to.center().y()))
        return false;
    const int a = positionAt(from), b = positionAt(to);
    if (a < 0 || b < 0 || a == b)
        return false;
    const QString crossed = m_document->toPlainText().mid(std::min(a, b), std::abs(b - a));
    return crossed.count(kit_text_cursor_steps_detail::kBreak) == crossed.size();
}

// The first position whose cursor is drawn at `cursor`, else -1.
int KitTextCursorSteps::positionAt(const QRectF &cursor) const {
    const QPointF centre = cursor.center();
    const int near = m_document->documentLayout()->hitTest(centre, Qt::FuzzyHit);
    if (near < 0)
        return -1;
    int best = -1;
    qreal bestDistance = 0;
    for (int p = std::max(0, near - 2); p <= near + 2; ++p) {
        const QTextBlock block = m_document->findBlock(p);
        if (!block.isValid() || !block.layout() || p - block.position() >= block.length())
            continue;
        const int inBlock = p - block.position();
        const QTextLine line = block.layout()->lineForTextPosition(inBlock);
        if (!line.isValid())
            continue;
        const QPointF origin = block.layout()->position();
        if (centre.y() < origin.y() + line.y() || centre.y() > origin.y() + line.y() + line.height())
            continue;
        const qreal distance = std::abs(origin.x() + line.cursorToX(inBlock) - centre.x());
        if (best < 0 || distance < bestDistance - 0.5) {
            best = p;
            bestDistance = distance;
        }
    }
    return best;
}

bool KitTextCursorSteps::watchCursor() {
    if (m_control)
        return true;
    for (QObject *o : m_label->children())
        if (o->inherits("QWidgetTextControl"))
            m_control = o;
    if (!m_control)
        return false;
    m_document = m_control->findChild<QTextDocument *>(QString(), Qt::FindDirectChildrenOnly);
    connect(m_control, SIGNAL(visibilityRequest(QRectF)), this, SLOT(cursorShown(QRectF)));
    return true;
}

void KitTextCursorSteps::cursorShown(const QRectF &r) {
    m_cursor = r;
    m_cursorKnown = true;
}
