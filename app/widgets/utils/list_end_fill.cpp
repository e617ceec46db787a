#include "widgets/utils/list_end_fill.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QWidget>
#include <utility>

#include "widgets/utils/card_blocks.h"

ListEndFill::ListEndFill(QAbstractScrollArea *area, End end, Hooks hooks, QObject *owner)
    : QObject(owner ? owner : area), m_area(area), m_watched(area), m_end(end), m_hooks(std::move(hooks)) {
    area->installEventFilter(this);
}

void ListEndFill::measure(QWidget *content, int margin) {
    m_content = content;
    m_margin = margin;
}

bool ListEndFill::eventFilter(QObject *watched, QEvent *event) {
    // Shown or made taller, the view may show the list's end.
    if (watched == m_watched && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
        queue();
    return QObject::eventFilter(watched, event);
}

void ListEndFill::queue() {
    if (std::exchange(m_queued, true))
        return;
    QMetaObject::invokeMethod(this, &ListEndFill::check, Qt::QueuedConnection);
}

int ListEndFill::beyond() {
    QWidget *viewport = m_area->viewport();
    // The layouts brought up to date, so the list is measured where it is.
    if (m_hooks.settle)
        m_hooks.settle();
    else
        for (QWidget *w = m_content; w && w != viewport; w = w->parentWidget())
            if (QLayout *l = w->layout())
                l->activate();
    if (m_content) {
        if (m_end == End::Bottom)
            return CardBlocks::endInView(m_content, m_area) - viewport->height();
        return -m_content->mapTo(viewport, QPoint()).y();
    }
    const QScrollBar *bar = m_area->verticalScrollBar();
    return m_end == End::Bottom ? bar->maximum() - bar->value() : bar->value() - bar->minimum();
}

void ListEndFill::check() {
    m_queued = false;
    if (!m_area || !(m_content ? static_cast<QWidget *>(m_content) : m_area.data())->isVisible())
        return;
    const auto asking = [this] { return m_hooks.asking && m_hooks.asking(); };
    if (asking() || !m_hooks.canAskMore())
        return;
    const std::function<void()> ask = m_hooks.ask;
    if (m_hooks.inSight) {
        if (m_hooks.inSight())
            ask();
        return;
    }
    const int before = beyond();
    if (before > m_margin)
        return;
    QPointer<ListEndFill> alive(this);
    ask();
    // Built at once: again in the next turn while the end moves on (cards that take no room, or
    // a page that added nothing, never fill the view).
    if (alive && !asking() && beyond() > before)
        queue();
}
