#include "widgets/utils/card_blocks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QScrollArea>
#include <QScrollBar>
#include <QFocusEvent>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "widgets/utils/batch_scroll.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/list_end_fill.h"

namespace card_blocks_detail {
class BlockColumn : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;
    int heightForWidth(int width) const override {
        return remembered(m_heights, width, [&] { return QVBoxLayout::heightForWidth(width); });
    }
    int minimumHeightForWidth(int width) const override {
        return remembered(m_minimumHeights, width, [&] { return QVBoxLayout::minimumHeightForWidth(width); });
    }
    void invalidate() override {
        m_heights.clear();
        m_minimumHeights.clear();
        QVBoxLayout::invalidate();
    }

private:
    template <class F>
    static int remembered(QHash<int, int> &cache, int width, F measure) {
        const auto at = cache.constFind(width);
        if (at != cache.constEnd())
            return *at;
        const int h = measure();
        if (cache.size() > 32)
            cache.clear();
        cache.insert(width, h);
        return h;
    }
    mutable QHash<int, int> m_heights, m_minimumHeights;
};

// The controls Tab stops at in `root`, the outermost ones, in their order: a block's descendants
// follow it in the Tab chain.
QList<QWidget *> tabStops(QWidget *root) {
    QList<QWidget *> out;
    for (QWidget *w = root->nextInFocusChain(); w != root && root->isAncestorOf(w); w = w->nextInFocusChain()) {
        if (w->focusPolicy() == Qt::NoFocus || (!out.isEmpty() && out.last()->isAncestorOf(w)))
            continue;
        out.append(w);
    }
    return out;
}

QList<QPointer<QWidget>> guarded(const QList<QWidget *> &widgets) {
    QList<QPointer<QWidget>> out;
    out.reserve(widgets.size());
    for (QWidget *w : widgets)
        out << QPointer<QWidget>(w);
    return out;
}

// A batch not built yet, as tall as it was (or is expected to be). Reached with Tab or Shift+Tab,
// it has its cards built and hands the keyboard on to them.
class Holder : public QWidget {
public:
    explicit Holder(std::function<void(Qt::FocusReason)> reached) : m_reached(std::move(reached)) {
        setObjectName(QStringLiteral("cardBlockWaiting"));
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(QStringLiteral("Loading"));
    }

protected:
    void focusInEvent(QFocusEvent *e) override {
        QWidget::focusInEvent(e);
        m_reason = e->reason();
        // From the event loop: the holder gives way to the cards while the focus is still arriving.
        QMetaObject::invokeMethod(
            this,
            [this, reason = e->reason()] {
                if (isVisible()) // not emptied out of the list meanwhile
                    m_reached(reason);
            },
            Qt::QueuedConnection);
    }

public:
    Qt::FocusReason reason() const { return m_reason; } // how the keyboard came last

private:
    std::function<void(Qt::FocusReason)> m_reached;
    Qt::FocusReason m_reason = Qt::OtherFocusReason;
};
} // namespace card_blocks_detail

namespace CardBlocks {
QWidget *newBlock(int spacing) {
    auto *block = new QWidget();
    block->setObjectName(QStringLiteral("cardBlock"));
    auto *column = new card_blocks_detail::BlockColumn(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return block;
}

int endInView(const QWidget *content, const QAbstractScrollArea *scroll) {
    const QLayout *l = content->layout();
    const int h = !l ? content->height() : l->hasHeightForWidth() ? l->heightForWidth(content->width()) : l->sizeHint().height();
    return content->mapTo(scroll->viewport(), QPoint()).y() + h;
}
} // namespace CardBlocks

BatchedCards::BatchedCards(QVBoxLayout *list, int batch) : QObject(list->parentWidget()), m_list(list), m_batch(std::max(1, batch)) {
    list->parentWidget()->installEventFilter(this);
}

bool BatchedCards::eventFilter(QObject *watched, QEvent *event) {
    // A list filled while it was hidden (its page covered) has the batches in sight built once shown,
    // and more while its end is in sight.
    if (event->type() == QEvent::Show && watched == m_list->parentWidget()) {
        QMetaObject::invokeMethod(this, &BatchedCards::buildInSight, Qt::QueuedConnection);
        queueFill();
    }
    return QObject::eventFilter(watched, event);
}

QVBoxLayout *BatchedCards::column() {
    if (!m_sheet) {
        m_sheet = new QWidget;
        m_sheet->setObjectName(QStringLiteral("cardSheet"));
        auto *l = new QVBoxLayout(m_sheet);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(m_list->spacing());
        m_list->addWidget(m_sheet);
        m_sheet->show(); // now, as the blocks: the list's layout counts only what is shown
        if (m_fill)
            m_fill->measure(m_sheet);
    }
    return static_cast<QVBoxLayout *>(m_sheet->layout());
}

QScrollArea *BatchedCards::scrollArea() {
    if (!m_scroll) {
        for (QWidget *w = m_list->parentWidget(); w && !m_scroll; w = w->parentWidget())
            m_scroll = qobject_cast<QScrollArea *>(w);
        if (m_scroll) {
            connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &BatchedCards::scrolled);
            m_fill = new ListEndFill(m_scroll, ListEndFill::End::Bottom,
                                     {.asking = {},
                                      .canAskMore = [this] { return m_listed < m_count && m_make && m_sheet && m_scroll->widget(); },
                                      .ask =
                                          [this] {
                                              buildTo(m_listed + m_batch);
                                              settle();
                                          },
                                      .settle = [this] { settle(); }},
                                     this);
            if (m_sheet)
                m_fill->measure(m_sheet);
            // The view made taller (the window enlarged) may bring the list's end into sight.
            connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &BatchedCards::queueFill);
        }
    }
    return m_scroll;
}

bool BatchedCards::waiting() const {
    return std::any_of(m_slots.cbegin(), m_slots.cend(), [](const Slot &s) { return !s.built; });
}

int BatchedCards::width() const {
    const int w = m_list->contentsRect().width();
    return w > 0 ? w : m_list->parentWidget()->width();
}

int BatchedCards::blockHeight(int block) const {
    QWidget *w = m_slots.at(block).widget;
    if (!m_slots.at(block).built)
        return w->minimumHeight();
    if (w->isVisible() && w->width() == width())
        return w->height(); // as laid out
    return w->hasHeightForWidth() ? w->heightForWidth(width()) : w->sizeHint().height();
}

void BatchedCards::clear() {
    if (m_listed > 0 && m_sheet && scrollArea() && m_scroll->widget()) {
        m_kept = Kept{.valid = true,
                      .value = m_scroll->verticalScrollBar()->value(),
                      .listTop = m_sheet->mapTo(m_scroll->widget(), QPoint()).y(),
                      .heights = {},
                      .cardTops = {}};
        for (int b = 0; b < m_slots.size(); ++b) {
            m_kept.heights.append(blockHeight(b));
            const Slot &slot = m_slots.at(b);
            const int rows = std::min(m_count, (b + 1) * m_batch) - b * m_batch;
            for (int i = 0; i < rows; ++i)
                m_kept.cardTops.append(slot.built ? slot.widget->y() + slot.widget->layout()->itemAt(i)->geometry().y() : -1);
        }
    }
    // The cards leave with their sheet, in one move: each block leaving on its own was hidden,
    // moved and taken out of the repaint's lists one by one, which held the window for a long list
    // (2,000 cards built, a quarter of a second and more).
    if (m_sheet) {
        m_list->removeWidget(m_sheet);
        LayoutReset::discard(m_sheet);
        m_sheet = nullptr;
    }
    LayoutReset::clear(m_list);
    m_slots.clear();
    m_make = nullptr;
    m_count = 0;
    m_listed = 0;
}

void BatchedCards::show(int count, std::function<QWidget *(int)> make, int atLeast, int keyboardRow) {
    clear();
    // The place of the cards shown before is kept only for a list that asks to keep one (a card
    // far down is to take the keyboard back); another list begins at its top.
    const Kept kept = atLeast > m_batch ? m_kept : Kept{};
    m_kept = Kept{};
    m_make = std::move(make);
    m_count = count;
    QScrollArea *scroll = scrollArea();
    if (scroll && scroll->widget() && atLeast <= 0 && keyboardRow < 0) {
        // No card to keep in place: the view left further down (clamped to the new list's end,
        // near the end of its first batch) goes back to the top of the list's widget.
        QScrollBar *bar = scroll->verticalScrollBar();
        const int listTop = m_list->parentWidget()->mapTo(scroll->widget(), QPoint()).y();
        if (bar->value() > listTop)
            bar->setValue(std::max(0, listTop));
    }
    const int listed = std::min(count, std::max(m_batch, atLeast));
    if (listed <= m_batch || !scroll) {
        buildTo(listed);
        settle(); // as below: a card given the keyboard and brought into sight at once is where it stays
        queueFill();
        return;
    }
    // Every batch up to the one asked for is listed, as tall as it was; the ones needed now are
    // built in their place (the first batch too only when in sight).
    listTo(listed, kept.heights);
    const int lastAsked = std::min(atLeast, count) - 1;
    const int anchorRow = keyboardRow >= 0 && keyboardRow < count ? keyboardRow : lastAsked;
    for (const int row : {lastAsked, anchorRow})
        build(row / m_batch);
    sizeHolders();
    settle();
    QWidget *card = m_slots.at(anchorRow / m_batch).widget->layout()->itemAt(anchorRow % m_batch)->widget();
    if (kept.valid && anchorRow < kept.cardTops.size() && kept.cardTops.at(anchorRow) >= 0) {
        // That card where it was on the screen.
        const int top = card->mapTo(scroll->widget(), QPoint()).y();
        scroll->verticalScrollBar()->setValue(kept.value + top - (kept.listTop + kept.cardTops.at(anchorRow)));
    } else if (kept.valid) {
        scroll->verticalScrollBar()->setValue(kept.value);
    } else {
        scroll->ensureWidgetVisible(card);
    }
    buildInSight();
    queueFill();
}

void BatchedCards::reach(int rows) {
    rows = std::min(rows, m_count);
    if (rows <= 0)
        return;
    const int before = m_listed;
    if (rows > m_listed)
        listTo(rows, {});
    const int block = (rows - 1) / m_batch;
    const bool waited = !m_slots.at(block).built;
    build(block);
    // The page takes its new height now, before the card is given the keyboard and brought into
    // sight: laid out into the old one, every card gave a few pixels until the event loop came by.
    if (m_listed > before || waited)
        settle();
}

void BatchedCards::scrolled() {
    buildInSight();
    if (m_listed >= m_count || !m_make || !m_scroll || !BatchScroll::nearEnd(m_scroll))
        return;
    buildTo(m_listed + m_batch);
    // Shown at once, the new batch was laid out into the page's old height: every card gave a few
    // pixels until the scroll area took the page's new height from the event loop, and as they grew
    // back the cards in sight (the one with the keyboard) went a batch's height below the view. The
    // page takes its height now.
    settle();
}

void BatchedCards::queueFill() {
    if (scrollArea())
        m_fill->queue();
}

void BatchedCards::buildTo(int end) {
    end = std::min(end, m_count);
    while (m_listed < end) {
        // A block filled before it joins the list: the list is laid out once for it.
        QWidget *block = CardBlocks::newBlock(m_list->spacing());
        const int blockEnd = std::min(m_count, m_listed + m_batch);
        for (int row = m_listed; row < blockEnd; ++row)
            block->layout()->addWidget(m_make(row));
        column()->addWidget(block);
        block->show(); // now, not from the event loop: the list's layout counts only what is shown
        m_slots.append(Slot{block, true, true, card_blocks_detail::guarded(card_blocks_detail::tabStops(block))});
        m_listed = blockEnd;
    }
}

void BatchedCards::sizeHolders() {
    // A batch with no height of its own is as tall as the batches built are on average, per card.
    int cards = 0, height = 0;
    for (int b = 0; b < m_slots.size(); ++b)
        if (m_slots.at(b).built) {
            cards += m_slots.at(b).widget->layout()->count();
            height += blockHeight(b) + m_list->spacing();
        }
    if (cards == 0)
        return;
    for (int b = 0; b < m_slots.size(); ++b) {
        Slot &slot = m_slots[b];
        if (!slot.built && !slot.sized) {
            const int rows = std::min(m_count, (b + 1) * m_batch) - b * m_batch;
            slot.widget->setFixedHeight(std::max(0, int(double(height) / cards * rows) - m_list->spacing()));
            slot.sized = true;
        }
    }
}

void BatchedCards::listTo(int end, const QList<int> &heights) {
    end = std::min(end, m_count);
    while (m_listed < end) {
        const int b = int(m_slots.size());
        const int blockEnd = std::min(m_count, m_listed + m_batch);
        const bool known = b < heights.size();
        const int h = known ? heights.at(b) : 0;
        QPointer<BatchedCards> self(this);
        auto *holder = new card_blocks_detail::Holder([self, b](Qt::FocusReason reason) {
            if (self)
                self->tabInto(b, reason);
        });
        holder->setFixedHeight(std::max(0, h));
        column()->addWidget(holder);
        holder->show();
        m_slots.append(Slot{holder, false, known, {}});
        m_listed = blockEnd;
    }
    sizeHolders();
}

QList<QWidget *> BatchedCards::build(int block) {
    if (block < 0 || block >= m_slots.size() || m_slots.at(block).built)
        return {};
    QWidget *fresh = CardBlocks::newBlock(m_list->spacing());
    const int first = block * m_batch, end = std::min(m_count, first + m_batch);
    for (int row = first; row < end; ++row)
        fresh->layout()->addWidget(m_make(row));
    auto *holder = static_cast<card_blocks_detail::Holder *>(m_slots.at(block).widget);
    delete column()->replaceWidget(holder, fresh);
    fresh->show();
    const QList<QWidget *> stops = card_blocks_detail::tabStops(fresh);
    // A holder reached with Tab is built as it scrolls into sight, before it hands the keyboard on:
    // hidden with it, it let the keyboard fall back where it came from.
    if (holder->hasFocus() && !stops.isEmpty())
        (holder->reason() == Qt::BacktabFocusReason ? stops.last() : stops.first())->setFocus(holder->reason());
    holder->hide();
    holder->deleteLater();
    m_slots[block] = Slot{fresh, true, true, card_blocks_detail::guarded(stops)};
    // Built out of turn, its cards joined the Tab order at its end: they go between the batches
    // (or holders) before and after it.
    if (stops.isEmpty())
        return stops;
    // A batch's stops as they were when it was built: moved in the Tab order since, they no longer
    // follow their block in the chain.
    const auto stopsOf = [this](int b) {
        if (!m_slots.at(b).built)
            return QList<QWidget *>{m_slots.at(b).widget};
        QList<QWidget *> out;
        for (const QPointer<QWidget> &w : m_slots.at(b).stops)
            if (w)
                out << w.data();
        return out;
    };
    for (int b = block + 1; b < m_slots.size(); ++b)
        if (const QList<QWidget *> next = stopsOf(b); !next.isEmpty()) {
            LayoutReset::tabBefore(stops, next.first());
            return stops;
        }
    for (int b = block - 1; b >= 0; --b)
        if (const QList<QWidget *> previous = stopsOf(b); !previous.isEmpty()) {
            QWidget *after = previous.last();
            for (QWidget *w : stops) {
                QWidget::setTabOrder(after, w);
                after = w;
            }
            return stops;
        }
    return stops;
}

void BatchedCards::tabInto(int block, Qt::FocusReason reason) {
    if (block >= m_slots.size() || m_slots.at(block).built)
        return;
    // Its stops as built: once moved to their place in the Tab order they no longer follow the
    // block in the chain, so looked for there none was found and the keyboard stayed put.
    const QList<QWidget *> stops = build(block);
    // Tab goes on to the batch's first card, Shift+Tab to its last.
    if (!stops.isEmpty())
        (reason == Qt::BacktabFocusReason ? stops.last() : stops.first())->setFocus(reason);
}

void BatchedCards::buildInSight() {
    QScrollArea *scroll = scrollArea();
    if (!scroll || m_buildingInSight || !waiting() || !m_list->parentWidget()->isVisible())
        return;
    m_buildingInSight = true;
    const auto done = qScopeGuard([this] { m_buildingInSight = false; });
    settle();
    QScrollBar *bar = scroll->verticalScrollBar();
    const int top = bar->value() - column()->parentWidget()->mapTo(scroll->widget(), QPoint()).y();
    const int bottom = top + scroll->viewport()->height();
    QList<int> due;
    for (int b = 0; b < m_slots.size(); ++b) {
        const QRect g = m_slots.at(b).widget->geometry();
        if (!m_slots.at(b).built && g.bottom() >= top && g.top() <= bottom)
            due.append(b);
    }
    if (due.isEmpty())
        return;
    // The view keeps to the first block below the view's top that stays as it is: a batch built
    // above it, taller or shorter than its holder, moves the cards in sight otherwise.
    QWidget *anchor = nullptr;
    for (int b = 0; b < m_slots.size() && !anchor; ++b)
        if (m_slots.at(b).built && m_slots.at(b).widget->geometry().bottom() >= top)
            anchor = m_slots.at(b).widget;
    const int before = anchor ? anchor->y() : 0;
    for (const int b : std::as_const(due))
        build(b);
    settle();
    if (anchor && anchor->y() != before)
        bar->setValue(bar->value() + anchor->y() - before);
}

void BatchedCards::settle() {
    // The layouts from the list up to the scrolled page are brought up to date now, and the scroll
    // area takes the page's new height: the view is then set before anything is drawn.
    QScrollArea *scroll = scrollArea();
    if (!scroll || !scroll->widget())
        return;
    for (QWidget *w = m_sheet ? m_sheet.data() : m_list->parentWidget(); w; w = w->parentWidget()) {
        if (QLayout *l = w->layout())
            l->activate();
        if (w == scroll->widget())
            break;
    }
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(scroll, &request);
}
