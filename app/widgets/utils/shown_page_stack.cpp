#include "widgets/utils/shown_page_stack.h"

#include <QVBoxLayout>

ShownPageStack::ShownPageStack(QWidget *parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

// The pages are deleted after this object's own members, by the widget underneath: they must not
// reach back into the list as they go.
ShownPageStack::~ShownPageStack() {
    for (QWidget *page : std::as_const(m_pages))
        disconnect(page, nullptr, this, nullptr);
}

int ShownPageStack::addWidget(QWidget *page) {
    m_layout->addWidget(page);
    m_pages.append(page);
    // A page deleted elsewhere leaves the stack; when it was the one shown, the page that takes its
    // place (or the one before it, at the end) is shown.
    connect(page, &QObject::destroyed, this, [this](QObject *gone) {
        const int at = int(m_pages.indexOf(static_cast<QWidget *>(gone)));
        if (at < 0)
            return;
        m_pages.removeAt(at);
        if (m_pages.isEmpty()) {
            m_current = -1;
        } else if (at < m_current) {
            --m_current;
        } else if (at == m_current) {
            m_current = std::min(at, count() - 1);
            m_pages.at(m_current)->show();
            Q_EMIT currentChanged(m_current);
        }
    });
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
