/*
 * Lays out cards of text, chips and an optional button as rows of one list view, and turns clicks
 * on those buttons into a signal. setCards() hands the cards to a small model, and the delegate
 * reads them from it by row, both to measure and to paint. Both steps use the same line heights,
 * so what is painted fits the height the layout reserved. The button's rectangle comes from one
 * function for painting, hit testing and tool tips. A press and a release must meet on the same
 * row's button before it is reported.
 */
#include "views/fee_reports/fee_card_list.h"

#include <cmath>

#include <QAbstractListModel>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace fee_card_list_detail {
constexpr int kPad = 12;
constexpr int kGap = 6;
constexpr int kMargin = 4;

QFont fontOf(const FeeCardText &t) { return t.font(); }

// Font heights by size and style, kept for one layout of the list: a long list asks the same few
// heights thousands of times.
class HeightCache {
public:
    // The key packs size and style into one number, the two flags in its low bits: 14 px bold
    // gives 14 * 4 + 2 = 58, bold italic 59, and 15 px plain starts at 60.
    int of(const FeeCardText &t) {
        const int key = t.px * 4 + (t.bold ? 2 : 0) + (t.italic ? 1 : 0);
        auto it = m_heights.constFind(key);
        if (it == m_heights.constEnd())
            it = m_heights.insert(key, QFontMetrics(fontOf(t)).height());
        return it.value();
    }
    void clear() { m_heights.clear(); }

private:
    QHash<int, int> m_heights;
};

// The taller of the two texts, empty ones adding nothing. A line with chips is at least 22 high,
// which leaves a pixel above and below the 20 pixel chips that paint() centres in it.
int lineHeight(const FeeCardLine &l, HeightCache &heights) {
    int h = 0;
    for (const FeeCardText *t : {&l.left, &l.right})
        if (!t->text.isEmpty())
            h = std::max(h, heights.of(*t));
    if (!l.chips.isEmpty() || !l.rightChips.isEmpty())
        h = std::max(h, 22);
    return h;
}

int chipWidth(const FeeCardChip &c) {
    QFont f;
    f.setPixelSize(11);
    f.setBold(c.bold);
    return QFontMetrics(f).horizontalAdvance(c.text) + 16;
}

void drawChip(QPainter *p, const FeeCardChip &c, const QRect &r) {
    p->setPen(Qt::NoPen);
    p->setBrush(c.background);
    p->drawRoundedRect(r, 10, 10);
    QFont f;
    f.setPixelSize(11);
    f.setBold(c.bold);
    p->setFont(f);
    p->setPen(c.foreground);
    p->drawText(r, Qt::AlignCenter, c.text);
}

// The card drawn in an item's rectangle.
QRect cardBox(const QRect &itemRect) { return itemRect.adjusted(kMargin, kMargin, -kMargin, -kMargin); }

// Where a card's own button stands in its box: at the right end, centred on the card's height.
QRect actionRectIn(const QRect &box, const FeeCardAction &a) {
    // An empty rectangle contains no point, so actionAt() finds no button on such a card.
    if (!a.isSet())
        return {};
    const QSize size = a.label.isEmpty() ? QSize(32, 32) : QSize(150, 32);
    // QRect::right() is the last pixel inside, hence the + 1: with box.right() at 295 an icon
    // button starts at 295 - 12 - 32 + 1 = 252 and ends at 283, 12 short of the edge.
    return QRect(box.right() - kPad - size.width() + 1, box.top() + (box.height() - size.height()) / 2, size.width(), size.height());
}

void drawAction(QPainter *p, const FeeCardAction &a, const QRect &r) {
    if (a.label.isEmpty()) {
        p->setFont(MaterialIcons::font(20));
        p->setPen(a.color);
        p->drawText(r, Qt::AlignCenter, MaterialIcons::glyph(a.icon));
        return;
    }
    p->setPen(Qt::NoPen);
    p->setBrush(a.color);
    p->drawRoundedRect(r, 10, 10);
    QFont f;
    f.setPixelSize(13);
    f.setBold(true);
    p->setFont(f);
    p->setPen(Qt::white);
    p->drawText(r, Qt::AlignCenter, QFontMetrics(f).elidedText(a.label, Qt::ElideRight, r.width() - 12));
}

// Draws a text with its icon from x; returns the x after it.
int drawText(QPainter *p, const FeeCardText &t, int x, int y, int h, int maxWidth, Qt::Alignment align) {
    // The icon and its 4 pixel gap count against maxWidth: a 13 px text with an icon, given 100
    // pixels, has 83 left for its words.
    int iconW = 0;
    if (t.icon)
        iconW = t.px + 4;
    const QFont f = fontOf(t);
    const QString shown = QFontMetrics(f).elidedText(t.text, Qt::ElideRight, std::max(0, maxWidth - iconW));
    const int w = QFontMetrics(f).horizontalAdvance(shown) + iconW;
    const int left = align & Qt::AlignRight ? x - w : x;
    if (t.icon) {
        p->setFont(MaterialIcons::font(t.px));
        p->setPen(t.iconColor.isValid() ? t.iconColor : t.color);
        p->drawText(QRect(left, y, t.px, h), Qt::AlignVCenter | Qt::AlignLeft, MaterialIcons::glyph(t.icon));
    }
    p->setFont(f);
    p->setPen(t.color);
    p->drawText(QRect(left + iconW, y, w - iconW, h), Qt::AlignVCenter | Qt::AlignLeft, shown);
    return left + w;
}
} // namespace fee_card_list_detail

QFont FeeCardText::font() const {
    QFont f;
    f.setPixelSize(px);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

int FeeCardText::width() const {
    return int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text))) + (icon ? px + 4 : 0);
}

// Goes through a line as it is seen from left to right: left text, its chips, right chips, right
// text. Empty texts are skipped so that they leave no stray comma.
QString FeeCard::spoken() const {
    QStringList parts;
    for (const FeeCardLine &l : lines) {
        if (!l.left.text.isEmpty())
            parts << l.left.text;
        for (const FeeCardChip &c : l.chips)
            parts << c.text;
        for (const FeeCardChip &c : l.rightChips)
            parts << c.text;
        if (!l.right.text.isEmpty())
            parts << l.right.text;
    }
    return parts.join(QStringLiteral(", "));
}

class FeeCardModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    QList<FeeCard> cards;
    // The cards must change between the two reset calls: the view drops its indexes with the
    // reset, and an old one could point past the end of a shorter list.
    void replace(QList<FeeCard> next) {
        beginResetModel();
        cards = std::move(next);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(cards.size()); }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.row() >= cards.size())
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return cards[index.row()].spoken();
        if (role == Qt::ToolTipRole)
            return KitText::plainToolTip(cards[index.row()].spoken());
        return {};
    }
};

namespace fee_card_list_detail {
class Delegate : public QStyledItemDelegate {
public:
    Delegate(FeeCardModel *model, QListView *view) : QStyledItemDelegate(view), m_model(model), m_view(view) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const FeeCard &card = m_model->cards[index.row()];
        // Padding and margins take 2 * 12 + 2 * 4 = 32. Lines of 20, 22 and 22 add 64, and two
        // gaps add 12, so that row is 108 high.
        int h = 2 * kPad + 2 * kMargin;
        for (int i = 0; i < card.lines.size(); ++i)
            h += lineHeight(card.lines[i], m_heights) + (i ? kGap : 0);
        if (card.action.isSet())
            h = std::max(h, 32 + 2 * kPad + 2 * kMargin);
        // As wide as the list: the cards never scroll sideways.
        return QSize(std::max(100, m_view->viewport()->width()), h);
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const FeeCard &card = m_model->cards[index.row()];
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect box = cardBox(option.rect);
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        p->fillPath(path, Qt::white);
        p->setPen(QPen(option.state & QStyle::State_HasFocus ? QColor(0x32, 0x79, 0xB6) : QColor(0xE0, 0xE0, 0xE0), 1));
        p->drawPath(path);
        if (card.accent.isValid()) {
            // The clip rounds the bar's outer corners to the card's outline. It is turned off
            // again before the button and the texts are drawn.
            p->setClipPath(path);
            p->fillRect(QRect(box.left(), box.top(), 5, box.height()), card.accent);
            p->setClipping(false);
        }
        int y = box.top() + kPad;
        const int left = box.left() + kPad + (card.accent.isValid() ? 6 : 0);
        const QRect action = actionRectIn(box, card.action);
        if (card.action.isSet())
            drawAction(p, card.action, action);
        const int right = card.action.isSet() ? action.left() - 12 : box.right() - kPad;
        for (const FeeCardLine &l : card.lines) {
            const int h = lineHeight(l, m_heights);
            // rx is the right limit still free on this line. The right text takes its full width
            // first, then the right chips are placed from last to first, so they read in list
            // order. The left text and its chips share what remains.
            int rx = right;
            if (!l.right.text.isEmpty()) {
                const int rw = l.right.width();
                drawText(p, l.right, right, y, h, rw, Qt::AlignRight);
                rx = right - rw - 8;
            }
            for (int i = int(l.rightChips.size()) - 1; i >= 0; --i) {
                const int w = chipWidth(l.rightChips[i]);
                drawChip(p, l.rightChips[i], QRect(rx - w, y + (h - 20) / 2, w, 20));
                rx -= w + 6;
            }
            int x = left;
            if (!l.left.text.isEmpty() || l.left.icon)
                x = drawText(p, l.left, left, y, h, std::max(40, rx - left - 8), Qt::AlignLeft) + 8;
            for (const FeeCardChip &c : l.chips) {
                const int w = chipWidth(c);
                // A chip that would run past rx is left out, with those after it, rather than
                // drawn over the right side.
                if (x + w > rx)
                    break;
                drawChip(p, c, QRect(x, y + (h - 20) / 2, w, 20));
                x += w + 6;
            }
            y += h + kGap;
        }
        p->restore();
    }

    void forgetHeights() { m_heights.clear(); }

private:
    FeeCardModel *m_model;
    QListView *m_view;
    mutable HeightCache m_heights;
};
} // namespace fee_card_list_detail

// The model comes first because the delegate keeps a pointer to it; both are children of the list
// and go with it. Cards can become current but not selected, so the blue border alone marks the
// one the keyboard is on.
FeeCardList::FeeCardList(QWidget *parent) : QListView(parent) {
    m_model = new FeeCardModel(this);
    setModel(m_model);
    m_delegate = new fee_card_list_detail::Delegate(m_model, this);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Adjust lays the rows out again on a resize, which the delegate needs because it takes its
    // width from the viewport.
    setResizeMode(QListView::Adjust);
}

void FeeCardList::setCards(QList<FeeCard> cards) {
    m_model->replace(std::move(cards));
    updateGeometry();
}

void FeeCardList::doItemsLayout() {
    // A new layout measures afresh (the font may have changed since the last).
    if (m_delegate)
        m_delegate->forgetHeights();
    QListView::doItemsLayout();
}

const QList<FeeCard> &FeeCardList::cards() const { return m_model->cards; }

QStringList FeeCardList::texts() const {
    QStringList out;
    for (const FeeCard &c : m_model->cards)
        out << c.spoken();
    return out;
}

void FeeCardList::setMaximumListHeight(int px) {
    m_maxHeight = px;
    updateGeometry();
}

// visualRect() moves with scrolling, so the result holds for the present scroll position and has
// to be asked for afresh.
QRect FeeCardList::actionRect(int row) const {
    if (row < 0 || row >= m_model->cards.size())
        return {};
    const QRect item = visualRect(m_model->index(row, 0));
    return item.isValid() ? fee_card_list_detail::actionRectIn(fee_card_list_detail::cardBox(item), m_model->cards[row].action) : QRect();
}

int FeeCardList::actionAt(const QPoint &viewportPos) const {
    const QModelIndex index = indexAt(viewportPos);
    return index.isValid() && actionRect(index.row()).contains(viewportPos) ? index.row() : -1;
}

void FeeCardList::mousePressEvent(QMouseEvent *e) {
    m_pressedAction = e->button() == Qt::LeftButton ? actionAt(e->position().toPoint()) : -1;
    QListView::mousePressEvent(e); // the card becomes the current one, the list takes the keyboard
}

// A press on row 2's button released on row 3's gives pressed 2 and at 3: the event is consumed
// but nothing is reported. The remembered row is cleared at once, so it serves one release only.
void FeeCardList::mouseReleaseEvent(QMouseEvent *e) {
    const int pressed = m_pressedAction;
    m_pressedAction = -1;
    const int at = actionAt(e->position().toPoint());
    if (at < 0) {
        QListView::mouseReleaseEvent(e);
        return;
    }
    // On a card's button the release is the button's alone: the list's own click handling would
    // also activate the card under styles that activate on one click (the same dialog twice).
    setState(NoState);
    e->accept();
    // Emitted last, since a slot may replace the cards and nothing here reads them afterwards.
    if (e->button() == Qt::LeftButton && pressed == at)
        emit actionPressed(at);
}

// Qt sends this event in place of the second press, so m_pressedAction stays -1 and the release
// that follows reports nothing: a double click on a button gives one signal.
void FeeCardList::mouseDoubleClickEvent(QMouseEvent *e) {
    if (actionAt(e->position().toPoint()) >= 0) {
        e->accept(); // its first click pressed the button already
        return;
    }
    QListView::mouseDoubleClickEvent(e);
}

// A button's own tool tip wins over the card's and hides once the mouse leaves the button.
// Elsewhere the base class shows the text the model gives for the card.
bool FeeCardList::viewportEvent(QEvent *e) {
    if (e->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(e);
        const int at = actionAt(help->pos());
        if (at >= 0 && !m_model->cards[at].action.toolTip.isEmpty()) {
            QToolTip::showText(help->globalPos(), m_model->cards[at].action.toolTip, viewport(), actionRect(at));
            return true;
        }
    }
    return QListView::viewportEvent(e);
}

// Rows are measured only until the limit is reached: with a limit of 300 and rows of 108 the loop
// stops after the third (324) and the hint is 300. Without a limit each row is measured, and an
// empty list still asks for 10 pixels.
QSize FeeCardList::sizeHint() const {
    int h = 0;
    for (int i = 0; i < m_model->cards.size() && (m_maxHeight == 0 || h < m_maxHeight); ++i)
        h += sizeHintForRow(i);
    if (m_maxHeight > 0)
        h = std::min(h, m_maxHeight);
    return QSize(QListView::sizeHint().width(), std::max(h, 10));
}
