/*
 * Each widget the item builder returns goes into one layout and into m_items, with m_count
 * remembering how far building has come, so grow adds only the missing tail while rebuild deletes
 * everything first. Deleting a widget also takes it out of the layout.
 */
#include "widgets/builders/column_builder.h"

#include <QVBoxLayout>

#include "widgets/builders/k_flow_layout.h"

ColumnBuilder::ColumnBuilder(ItemBuilder itemBuilder, int itemCount, bool displayRows, QWidget *parent)
    : QWidget(parent), m_builder(std::move(itemBuilder)), m_count(0), m_rows(displayRows) {
    if (m_rows) {
        new KFlowLayout(this, 16, 16);
    } else {
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
    }
    rebuild(itemCount);
}

void ColumnBuilder::rebuild(int itemCount) {
    for (QWidget *w : std::as_const(m_items))
        delete w;
    m_items.clear();
    m_count = 0;
    grow(itemCount);
}

void ColumnBuilder::grow(int itemCount) {
    const int from = m_count;
    m_count = std::max(m_count, itemCount);
    if (!m_builder)
        return;
    for (int i = from; i < m_count; ++i) {
        QWidget *w = m_builder(this, i);
        // An index that gives null still counts as built.
        if (!w)
            continue;
        layout()->addWidget(w);
        m_items.append(w);
    }
}
