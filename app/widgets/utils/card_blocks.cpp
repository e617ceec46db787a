#include "widgets/utils/card_blocks.h"

#include <QHash>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "widgets/utils/batch_scroll.h"
#include "widgets/utils/layout_reset.h"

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
} // namespace CardBlocks

BatchedCards::BatchedCards(QVBoxLayout *list) : QObject(list->parentWidget()), m_list(list) {}

void BatchedCards::clear() {
    LayoutReset::clear(m_list);
    m_make = nullptr;
    m_count = 0;
    m_built = 0;
}

void BatchedCards::show(int count, std::function<QWidget *(int)> make, int atLeast) {
    clear();
    m_make = std::move(make);
    m_count = count;
    if (!m_scroll) {
        for (QWidget *w = m_list->parentWidget(); w && !m_scroll; w = w->parentWidget())
            m_scroll = qobject_cast<QScrollArea *>(w);
        if (m_scroll)
            connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &BatchedCards::more);
    }
    buildTo(std::max(kBatch, atLeast));
}

void BatchedCards::more() {
    if (m_built >= m_count || !m_make || !m_scroll || !BatchScroll::nearEnd(m_scroll))
        return;
    buildTo(m_built + kBatch);
}

void BatchedCards::buildTo(int end) {
    end = std::min(end, m_count);
    while (m_built < end) {
        // A block filled before it joins the list: the list is laid out once for it.
        QWidget *block = CardBlocks::newBlock(m_list->spacing());
        const int blockEnd = std::min(end, m_built + kBatch);
        for (; m_built < blockEnd; ++m_built)
            block->layout()->addWidget(m_make(m_built));
        m_list->addWidget(block);
    }
}
