#include "widgets/cards/k_modern_card.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/buttons/k_expandable_fab_class.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_env.h"
#include "widgets/style/app_style.h"
#include "widgets/text/k_clamped_label.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/text/kit_text.h"

namespace k_modern_card_detail {
QToolButton *smallFab(char16_t icon, const QString &name, const QString &fill, std::function<void()> action, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setFixedSize(40, 40);
    b->setFont(KitIcons::font(20));
    b->setText(QString(QChar(icon)));
    b->setAccessibleName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet("QToolButton { background: " + fill + "; color: white; border-radius: 20px; border: none; }");
    QObject::connect(b, &QToolButton::clicked, b, [action = std::move(action)] {
        if (action)
            action();
    });
    return b;
}

QWidget *detailItem(const KCardDetail &d, QWidget *parent) {
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *icon = new QLabel(QString(QChar(d.icon)), w);
    icon->setFont(KitIcons::font(15));
    icon->setStyleSheet("color: grey;");
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(0);
    auto *label = KitText::plainLabel(d.label, w);
    label->setWordWrap(true);
    label->setStyleSheet("color: grey; font-size: 11px;");
    auto *value = KitText::plainLabel(d.value, w);
    value->setObjectName("detailValue");
    value->setWordWrap(true); // a long value goes on over lines within its half
    value->setStyleSheet("color: #424242; font-size: 13.5px; font-weight: 600;");
    col->addWidget(label);
    col->addWidget(value);
    row->addLayout(col, 1);
    return w;
}
} // namespace k_modern_card_detail

KModernCard::KModernCard(KModernCardOptions options, QWidget *parent) : QWidget(parent), m_o(std::move(options)) {
    using namespace k_modern_card_detail;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 16);
    auto *card = new QFrame(this);
    card->setObjectName("modernCard");
    card->setStyleSheet("#modernCard { background: white; border-radius: 14px; }");
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 15));
    card->setGraphicsEffect(shadow);
    auto *lay = new QVBoxLayout(card);
    lay->setContentsMargins(16, 16, 16, 16);
    lay->setSpacing(0);

    auto *header = new QHBoxLayout;
    auto *tile = new QLabel(QString(QChar(m_o.icon)), card);
    tile->setFixedSize(44, 44);
    tile->setAlignment(Qt::AlignCenter);
    tile->setFont(KitIcons::font(22));
    tile->setStyleSheet("background: " + KitColors::css(KitColors::withAlpha(m_o.accentColor, 0.12)) +
                        "; color: " + KitColors::css(m_o.accentColor) + "; border-radius: 12px;");
    header->addWidget(tile);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    // At most two lines cut with an ellipsis, the subtitle one: a long name keeps the card short
    // and is still said, and shown in the tool tip, whole.
    auto *title = new KClampedLabel(m_o.title, 2, card);
    title->setObjectName("title");
    title->setStyleSheet("color: #212121; font-size: 15px; font-weight: 600;");
    titles->addWidget(title);
    if (hasSubtitle()) {
        auto *sub = new KElidedLabel(m_o.subtitle, card);
        sub->setObjectName("subtitle");
        sub->setStyleSheet("color: grey; font-size: 13px;");
        titles->addWidget(sub);
    }
    header->addLayout(titles, 1);
    if (hasBadge()) {
        const QColor bc = m_o.badgeColor.isValid() ? m_o.badgeColor : m_o.accentColor;
        auto *badge = KitText::plainLabel(m_o.badgeText, card);
        badge->setObjectName("badge");
        badge->setStyleSheet("background: " + KitColors::css(KitColors::withAlpha(bc, 0.12)) + "; color: " +
                             KitColors::css(bc) + "; font-size: 12px; font-weight: 600; border-radius: 10px; padding: 3px 10px;");
        header->addWidget(badge, 0, Qt::AlignTop);
    }
    // The closed action fan sits at the card's top-right corner: the title and badge end before it.
    if (m_o.onEdit || m_o.onDelete)
        header->addSpacing(KExpandableFabClass::kCornerWidth + 6 - lay->contentsMargins().right());
    lay->addLayout(header);
    if (!m_o.details.isEmpty()) {
        lay->addSpacing(14);
        // Two per row in equal halves, whatever their texts; a last odd one alone at its own
        // width. (A grid sized its columns by their longest texts, so a long e-mail address
        // widened its column on every row and held the last detail to that column.)
        auto *rows = new QVBoxLayout;
        rows->setSpacing(10);
        for (int i = 0; i < m_o.details.size(); i += 2) {
            auto *row = new QHBoxLayout;
            row->setSpacing(16);
            if (i + 1 < m_o.details.size()) {
                row->addWidget(detailItem(m_o.details[i], card), 1);
                row->addWidget(detailItem(m_o.details[i + 1], card), 1);
            } else {
                row->addWidget(detailItem(m_o.details[i], card), 0);
                row->addStretch(1);
            }
            rows->addLayout(row);
        }
        lay->addLayout(rows);
    }
    if (!m_o.children.isEmpty()) {
        lay->addSpacing(12);
        for (QWidget *c : m_o.children) {
            c->setParent(card);
            lay->addWidget(c);
        }
    }
    outer->addWidget(card);

    QList<QWidget *> buttons;
    if (m_o.onEdit)
        buttons << smallFab(0xe3c9, QStringLiteral("Edit"), "#3279B6", m_o.onEdit, nullptr);
    if (m_o.onDelete)
        buttons << smallFab(0xe92b, QStringLiteral("Delete"), "#D32F2F", m_o.onDelete, nullptr);
    if (!buttons.isEmpty()) {
        // The fan lies over the card's top area, its open button at the top-right corner.
        card->setMinimumHeight(110);
        m_fab = new KExpandableFabClass(60, buttons, this);
        m_fab->setGeometry(0, 0, 200, 110);
        m_fab->raise();
        // A list of these cards has an alike fan on every card: each is said with its card's title.
        KitAccessibility::nameAfter(m_fab->openButton(), m_o.title);
        for (QWidget *b : buttons)
            KitAccessibility::nameAfter(static_cast<QAbstractButton *>(b), m_o.title);
    }
}

bool KModernCard::hasSubtitle() const { return !m_o.subtitle.isEmpty(); }
bool KModernCard::hasBadge() const { return !m_o.badgeText.isEmpty(); }

QList<QList<QString>> KModernCard::detailRows() const {
    QList<QList<QString>> rows;
    for (int i = 0; i < m_o.details.size(); i += 2) {
        QList<QString> row{m_o.details[i].label};
        if (i + 1 < m_o.details.size())
            row << m_o.details[i + 1].label;
        rows << row;
    }
    return rows;
}

void KModernCard::resizeEvent(QResizeEvent *) {
    if (m_fab)
        m_fab->setGeometry(qMax(0, width() - 200), 0, qMin(width(), 200), 110);
}
