#include "widgets/utils/card_list_frame.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <utility>

#include "widgets/utils/free_room.h"
#include "widgets/utils/layout_reset.h"

CardListFrame::CardListFrame(CardListFrameOptions o) {
    m_body = new QWidget;
    if (!o.objectName.isEmpty())
        m_body->setObjectName(o.objectName);
    setParent(m_body);
    auto *column = new QVBoxLayout(m_body);
    if (o.margins)
        column->setContentsMargins(*o.margins);
    if (o.spacing >= 0)
        column->setSpacing(o.spacing);
    m_column = column;
    m_status = new QVBoxLayout;
    m_status->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_status);
    auto *cards = new QWidget;
    auto *list = new QVBoxLayout(cards);
    list->setContentsMargins(o.cardMargins);
    if (o.cardSpacing >= 0)
        list->setSpacing(o.cardSpacing);
    column->addWidget(cards);
    if (o.stretch)
        column->addStretch();
    m_cards = new BatchedCards(list, o.batch);
    if (o.ownScroll) {
        m_scroll = new QScrollArea;
        m_scroll->setWidgetResizable(true);
        if (!o.framed)
            m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidget(m_body);
    }
}

QWidget *CardListFrame::widget() const { return m_scroll ? static_cast<QWidget *>(m_scroll) : m_body; }

bool CardListFrame::hasStatus() const { return m_status->count() > 0; }

void CardListFrame::show(const QList<Status> &status, int count, std::function<QWidget *(int)> make, int atLeast, int keyboardRow) {
    // The old cards go first, wherever the list is going: a status shown in their place, or a new
    // list. Their place on the page is kept for the cards shown next.
    m_cards->clear();
    LayoutReset::clear(m_status);
    bool centred = false;
    for (const Status &s : status)
        if (s.widget) {
            m_status->addWidget(s.widget, 0, s.alignment);
            centred = centred || s.centred;
        }
    centred = centred && count <= 0;
    m_column->setStretchFactor(m_status, centred ? 1 : 0);
    // In a page that scrolls it, the body takes that page's free room too.
    FreeRoom::take(m_body, centred);
    if (count > 0 && make)
        m_cards->show(count, std::move(make), atLeast, keyboardRow);
}
