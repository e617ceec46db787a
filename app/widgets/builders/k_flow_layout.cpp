/*
 * Places items left to right in rows that wrap, with one routine, doLayout(), both positioning the
 * items and measuring the height they need, so that the two agree on where rows break.
 */
#include "widgets/builders/k_flow_layout.h"

#include <QWidget>
#include <algorithm>

KFlowLayout::KFlowLayout(QWidget *parent, int hSpacing, int vSpacing) : QLayout(parent), m_h(hSpacing), m_v(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// Deletes the layout items but not their widgets, which belong to the parent widget; takeAt()
// returns null once the list is empty and so ends the loop.
KFlowLayout::~KFlowLayout() {
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void KFlowLayout::addItem(QLayoutItem *item) { m_items.append(item); }

QLayoutItem *KFlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QSize KFlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void KFlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

int KFlowLayout::doLayout(const QRect &rect, bool testOnly) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->widget() && item->widget()->isHidden())
            continue;
        // An item wider than the row is held to the row (a long text goes on over lines in it)
        // rather than running past the right edge.
        QSize hint = item->sizeHint();
        if (hint.width() > area.width() && area.width() > 0) {
            hint.setWidth(std::max(area.width(), item->minimumSize().width()));
            if (item->hasHeightForWidth())
                hint.setHeight(item->heightForWidth(hint.width()));
        }
        int nextX = x + hint.width() + m_h;
        // nextX includes the gap after the item, which must not count against the row: at width
        // 100 with gaps of 16, items 40 wide end at 40 and 96, and a third would end at 152, so it
        // wraps. The lineHeight test keeps a row's first item from wrapping and leaving an empty
        // row above.
        if (nextX - m_h > area.right() + 1 && lineHeight > 0) {
            x = area.x();
            y += lineHeight + m_v;
            nextX = x + hint.width() + m_h;
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + m.bottom();
}
