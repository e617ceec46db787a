#include "widgets/utils/shown_page_stack.h"

#include <QVBoxLayout>

ShownPageStack::ShownPageStack(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

int ShownPageStack::addWidget(QWidget *page) {
    m_layout->addWidget(page);
    m_pages.append(page);
    if (m_current < 0)
        m_current = 0;
    page->setVisible(count() - 1 == m_current);
    return count() - 1;
}

void ShownPageStack::setCurrentIndex(int index) {
    if (index < 0 || index >= count() || index == m_current)
        return;
    m_pages.at(m_current)->hide();
    m_current = index;
    m_pages.at(m_current)->show();
    Q_EMIT currentChanged(index);
}
