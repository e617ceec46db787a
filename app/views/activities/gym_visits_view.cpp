/*
 * Holds the visits as items of a model and paints them as cards. setVisits stores each date and
 * time under its own role for the delegate, and joined as the display text that rowText returns.
 * It then announces a new geometry, so the layout asks sizeHint again, which multiplies the
 * delegate's row height by the row count. Delegate and view share the constants below: a change to
 * a padding must reach both the height reserved and the rectangles painted.
 */
#include "views/activities/gym_visits_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <algorithm>

namespace gym_visits_view_detail {
constexpr int kDateRole = Qt::UserRole + 1;
constexpr int kTimeRole = Qt::UserRole + 2;
constexpr int kGap = 3;        // above and below each row's card
constexpr int kPadLeft = 11; // inside the card, around the texts
constexpr int kPadRight = 8;
constexpr int kPadTop = 10;
constexpr int kPadBottom = 8;
constexpr int kLineGap = 1; // between a caption and its value
constexpr int kMargin = 9; // around the rows

QFont captionFont(const QFont &base) {
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 0.8);
    return f;
}

class VisitDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // With a caption 12 px high and a value 16 px high, a row takes 12 + 16 + 10 + 1 + 8 + 6 = 53.
    // The width is left at 0, as the list gives its rows the width of the viewport.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
        const int h = QFontMetrics(captionFont(option.font)).height() + QFontMetrics(option.font).height();
        return {0, h + kPadTop + kLineGap + kPadBottom + 2 * kGap};
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect card = option.rect.adjusted(0, kGap, 0, -kGap);
        QPainterPath path;
        path.addRoundedRect(QRectF(card), 8, 8);
        p->fillPath(path, Qt::white);
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(option.palette.color(QPalette::Highlight), 2));
            p->drawPath(path);
        }
        const QRect inner = card.adjusted(kPadLeft, kPadTop, -kPadRight, -kPadBottom);
        const QFont caption = captionFont(option.font);
        const int captionHeight = QFontMetrics(caption).height();
        const QRect top(inner.left(), inner.top(), inner.width(), captionHeight);
        // Gets the height left by the caption: in a 53 px row the card is 47, the inner area 29,
        // and 29 - 12 - 1 leaves the 16 the value needs.
        const QRect bottom(inner.left(), inner.top() + captionHeight + kLineGap, inner.width(), inner.height() - captionHeight - kLineGap);
        p->setPen(option.palette.color(QPalette::WindowText));
        p->setFont(caption);
        p->drawText(top, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Date"));
        p->drawText(top, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Time"));
        p->setFont(option.font);
        const QString time = index.data(kTimeRole).toString();
        // The time is measured first and never shortened; the date is elided into the rest. With
        // 200 px inside and a time 50 px wide, the date gets 200 - 58 = 142.
        const int timeWidth = QFontMetrics(option.font).horizontalAdvance(time);
        const QRect dateRect = bottom.adjusted(0, 0, -(timeWidth + kPadRight), 0);
        p->drawText(dateRect, Qt::AlignLeft | Qt::AlignTop,
                    QFontMetrics(option.font).elidedText(index.data(kDateRole).toString(), Qt::ElideRight, dateRect.width()));
        p->drawText(bottom, Qt::AlignRight | Qt::AlignTop, time);
        p->restore();
    }
};
} // namespace gym_visits_view_detail

GymVisitsView::GymVisitsView(QWidget *parent) : QListView(parent), m_model(new QStandardItemModel(this)) {
    using namespace gym_visits_view_detail;
    setObjectName(QStringLiteral("gymVisits"));
    setAccessibleName(QStringLiteral("Recent Visits"));
    setModel(m_model);
    setItemDelegate(new VisitDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSpacing(0);
    // Each row already holds kGap above and below its card, so it is taken off here: 6 + 3 makes
    // the same 9 px as at the sides.
    setViewportMargins(kMargin, kMargin - kGap, kMargin, kMargin - kGap);
    setStyleSheet(QStringLiteral("GymVisitsView { border: 1px solid #E0E0E0; border-radius: 8px; background: palette(window); }"));
    setMaximumHeight(kMaxHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void GymVisitsView::setVisits(const QList<std::pair<QString, QString>> &visits) {
    using namespace gym_visits_view_detail;
    m_model->clear();
    for (const auto &[date, time] : visits) {
        auto *item = new QStandardItem;
        item->setData(date, kDateRole);
        item->setData(time, kTimeRole);
        item->setData(QStringLiteral("Date: ") + date + QStringLiteral(", Time: ") + time, Qt::DisplayRole);
        item->setEditable(false);
        m_model->appendRow(item);
    }
    // sizeHint depends on the row count, so the layout must be told to ask again.
    updateGeometry();
}

int GymVisitsView::count() const { return m_model->rowCount(); }

QString GymVisitsView::rowText(int row) const { return m_model->index(row, 0).data(Qt::DisplayRole).toString(); }

// With a frame of 1 px and rows of 53, three visits ask for 14 + 159 = 173; five would need 279
// and are held at 260, where scrolling begins. Without rows sizeHintForRow gives -1, hence the 0.
QSize GymVisitsView::sizeHint() const {
    using namespace gym_visits_view_detail;
    const int row = count() ? sizeHintForRow(0) : 0;
    const int frame = 2 * frameWidth() + 2 * (kMargin - kGap);
    return {QListView::sizeHint().width(), std::min(kMaxHeight, frame + row * count())};
}

// A short list keeps its full height; a longer one may be squeezed to 80 px and scrolls.
QSize GymVisitsView::minimumSizeHint() const { return {QListView::minimumSizeHint().width(), std::min(sizeHint().height(), 80)}; }
