/*
 * Shows learners as a table whose first column is the painted learner and whose further columns
 * are one action each, so action n sits in column n + 1. The model holds the rows; the delegate
 * reads them straight from the view through row() and paints everything itself, while the model's
 * data() serves accessibility and tooltips. setRows() swaps the whole list. A press passes through
 * CellPress, is checked against the row's offers and leaves as actionPressed(row, action).
 */
#include "views/dashboard/learner_rows_view.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/cell_press.h"

namespace learner_rows_view_detail {
// Height of a row's content. Card rows are made taller by kCardGap, so the content keeps these 64
// pixels in both styles.
constexpr int kRowHeight = 64;
constexpr int kCardGap = 6; // between card rows
constexpr int kActionWidth = 44;
constexpr int kPad = 12;
constexpr int kAvatar = 36;

QFont weighted(QFont f, QFont::Weight w) {
    f.setWeight(w);
    return f;
}

class Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(LearnerRowsView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override {
        return {index.column() == 0 ? 200 : kActionWidth, kRowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // Guards the row() lookup below, which needs an index inside the list.
        if (index.row() >= m_view->count())
            return;
        const LearnerRow &r = m_view->row(index.row());
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QRect rect = option.rect;
        if (m_view->cardRows()) {
            // The card spans the row's cells: each cell paints its own part of it.
            const QRect row = m_view->visualRect(index.siblingAtColumn(0))
                                  .united(m_view->visualRect(index.siblingAtColumn(m_view->model()->columnCount() - 1)));
            // The window colour goes down first, so the gap between cards and the area outside the
            // rounded corners look like the page behind.
            p->fillRect(rect, m_view->palette().window());
            // The full card is drawn once for each cell, so clipping keeps one cell from painting
            // over its neighbours and leaves the rounded corners at the row's two ends.
            p->setClipRect(rect);
            p->setPen(QPen(QColor(0xE0E0E0), 1));
            p->setBrush(Qt::white);
            // With a gap of 6, a 70 pixel row loses 3 pixels at the top and 3 at the bottom,
            // leaving a 64 pixel card. The extra half pixel centres the 1 pixel outline on whole
            // pixels so it stays sharp.
            p->drawRoundedRect(QRectF(row).adjusted(0.5, kCardGap / 2 + 0.5, -0.5, -kCardGap / 2 - 0.5), 10, 10);
            // The content is then laid out inside the card, not in the full cell with its gap.
            rect.adjust(0, kCardGap / 2, 0, -kCardGap / 2);
        } else {
            p->fillRect(rect, Qt::white);
            // QRect::bottom() is the last row of pixels inside the rectangle, so this separator
            // stays within the cell.
            p->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), QColor(0xEEEEEE));
        }
        // The focus ring needs both keyboard focus on the view and this cell as the current one,
        // so it disappears when focus moves elsewhere.
        const bool current = m_view->hasFocus() && index == m_view->currentIndex();
        if (index.column() == 0)
            paintLearner(p, rect, r, option.font);
        else
            paintAction(p, rect, r, index.column() - 1, (option.state & QStyle::State_MouseOver) != 0);
        if (current) { // where the keys are
            p->setPen(QPen(KitColors::primary, 2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(rect).adjusted(3, 3, -3, -3), 6, 6);
        }
        p->restore();
    }

private:
    // Works inwards from both ends: avatar at the left, badge at the right, then the two text
    // lines in what remains between them.
    void paintLearner(QPainter *p, const QRect &rect, const LearnerRow &r, const QFont &base) const {
        const QRect avatar(rect.left() + kPad, rect.center().y() - kAvatar / 2, kAvatar, kAvatar);
        p->setPen(Qt::NoPen);
        p->setBrush(m_view->avatarBackground());
        p->drawEllipse(avatar);
        const QFont bold = weighted(base, QFont::Bold);
        p->setFont(bold);
        p->setPen(m_view->avatarForeground());
        p->drawText(avatar, Qt::AlignCenter, QFontMetrics(bold).elidedText(r.avatar, Qt::ElideRight, kAvatar - 4));

        int right = rect.right() - 8;
        if (!r.badge.isEmpty()) {
            const QFont badgeFont = weighted(base, QFont::DemiBold);
            const QFontMetrics fm(badgeFont);
            // The chip is sized from its text, with 8 pixels of room on either side and 2 above
            // and below.
            const int w = fm.horizontalAdvance(r.badge) + 16, h = fm.height() + 4;
            const QRectF chip(right - w, rect.center().y() - h / 2.0, w, h);
            p->setPen(Qt::NoPen);
            p->setBrush(r.badgeBackground);
            p->drawRoundedRect(chip, 9, 9);
            p->setFont(badgeFont);
            p->setPen(r.badgeForeground);
            p->drawText(chip, Qt::AlignCenter, r.badge);
            // Moves the text's right limit to 8 pixels before the chip; without a badge the text
            // runs on to the cell's edge margin.
            right = int(chip.left()) - 8;
        }

        // right() is the last pixel inside the avatar, hence the + 1. The text starts 12 + 36 + 12
        // = 60 pixels from the cell's left edge.
        const int x = avatar.right() + 1 + kPad;
        // The floor of 40 keeps the eliding width positive when the column is very narrow.
        const int width = qMax(40, right - x);
        const QFont title = weighted(base, QFont::DemiBold);
        const QFontMetrics tm(title), sm(base);
        // Centres both lines as one block: with heights of 17 and 15 and a 2 pixel space, the
        // block is 34 high and starts 17 above the centre.
        const int top = rect.center().y() - (tm.height() + 2 + sm.height()) / 2;
        p->setFont(title);
        p->setPen(QColor(0x212121));
        p->drawText(QRect(x, top, width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, tm.elidedText(r.title, Qt::ElideRight, width));
        p->setFont(base);
        p->setPen(QColor(0x757575));
        p->drawText(QRect(x, top + tm.height() + 2, width, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    sm.elidedText(r.subtitle, Qt::ElideRight, width));
    }

    void paintAction(QPainter *p, const QRect &rect, const LearnerRow &r, int action, bool hovered) const {
        // An action the row does not offer leaves its cell blank, and the bounds test comes before
        // the list is indexed.
        if (action >= m_view->actions().size() || !r.offersAction(action))
            return;
        const LearnerRowAction &a = m_view->actions()[action];
        const QRect circle(rect.center().x() - 16, rect.center().y() - 16, 32, 32);
        if (hovered) {
            p->setPen(Qt::NoPen);
            p->setBrush(KitColors::withAlpha(a.color, 0.12));
            p->drawEllipse(circle);
        }
        p->setFont(MaterialIcons::font(20));
        p->setPen(a.color);
        p->drawText(circle, Qt::AlignCenter, MaterialIcons::glyph(a.icon));
    }

    LearnerRowsView *m_view;
};
} // namespace learner_rows_view_detail

// Owns the rows behind the view. The view's count() and row() read the list directly, while
// changes go through reset() so that attached views are told.
class LearnerRowsView::Model : public QAbstractTableModel {
public:
    Model(const QList<LearnerRowAction> &actions, QObject *parent) : QAbstractTableModel(parent), m_actions(actions) {}
    QList<LearnerRow> rows;

    // A valid parent has no rows or columns, which keeps the table flat as Qt expects of a table
    // model.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 1 + int(m_actions.size()); }
    Qt::ItemFlags flags(const QModelIndex &index) const override {
        // Enabled is enough for a cell to become current and be pressed by keyboard; leaving out
        // the selectable flag fits the view's NoSelection mode.
        return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.row() >= rows.size())
            return {};
        const LearnerRow &r = rows[index.row()];
        if (index.column() == 0) {
            if (role == Qt::DisplayRole)
                return r.title;
            // The painted cell is one picture to a screen reader, so title, subtitle and any badge
            // are joined into one phrase.
            if (role == Qt::AccessibleTextRole) {
                QStringList parts{r.title, r.subtitle};
                if (!r.badge.isEmpty())
                    parts << r.badge;
                return parts.join(QStringLiteral(", "));
            }
            return {};
        }
        const int action = index.column() - 1;
        const bool offered = r.offersAction(action);
        switch (role) {
        // The action's name is followed by the learner's, so that equal buttons in different rows
        // can be told apart by ear.
        case Qt::AccessibleTextRole:
            // Read out, not a silent cell.
            return offered ? m_actions[action].name + QLatin1Char(' ') + r.title : QStringLiteral("No action");
        case Qt::ToolTipRole:
            return offered ? QVariant(KitText::plainToolTip(m_actions[action].name)) : QVariant();
        default:
            return {};
        }
    }
    // The swap happens between the begin and end calls, so views drop their old indexes instead of
    // using them on the new list.
    void reset(QList<LearnerRow> r) {
        beginResetModel();
        rows = std::move(r);
        endResetModel();
    }

private:
    QList<LearnerRowAction> m_actions;
};

LearnerRowsView::LearnerRowsView(QList<LearnerRowAction> actions, const QColor &avatarForeground, const QColor &avatarBackground,
                                 QWidget *parent)
    : QTableView(parent), m_actions(std::move(actions)), m_avatarForeground(avatarForeground), m_avatarBackground(avatarBackground) {
    using namespace learner_rows_view_detail;
    // The list has already been moved into m_actions, so the member must be used here and not the
    // emptied parameter. The model keeps its own copy, which fixes the column count for the view's
    // life.
    m_model = new Model(m_actions, this);
    // Has to come before the per-column header settings below, because those sections exist only
    // once the model supplies columns.
    setModel(m_model);
    setItemDelegate(new Delegate(this));
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
    // Without tracking, entered would fire only while a mouse button is held, and the pointer
    // shape below would not follow the mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The arrows move between the cells, Enter presses one; Tab and Shift+Tab go on to the next
    // control (a table's own Tab went round its cells, so the keyboard never left the list).
    setTabKeyNavigation(false);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setMinimumSectionSize(kActionWidth);
    // The learner column takes the width the fixed action columns leave, so the table fills its
    // viewport without horizontal scrolling.
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c <= m_actions.size(); ++c) {
        horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
        setColumnWidth(c, kActionWidth);
    }
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(pal);
    // Shows the hand only over an offered action, using the same row and offer tests as a press.
    connect(this, &QAbstractItemView::entered, this, [this](const QModelIndex &index) {
        const bool action = index.column() > 0 && index.row() < count() && row(index.row()).offersAction(index.column() - 1);
        viewport()->setCursor(action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });
    CellPress::connect(this, [this](const QModelIndex &index) {
        const int action = index.column() - 1;
        // A press on the learner column gives action -1 and is dropped, as are blank action cells.
        // Receivers of actionPressed can therefore rely on a valid row and an offered action.
        if (action < 0 || action >= m_actions.size() || index.row() >= count() || !row(index.row()).offersAction(action))
            return;
        Q_EMIT actionPressed(index.row(), action);
    });
}

// Switches row height and viewport background together: cards use 64 + 6 = 70 pixels on the window
// colour, plain rows 64 on white.
void LearnerRowsView::setCardRows(bool on) {
    m_cardRows = on;
    verticalHeader()->setDefaultSectionSize(learner_rows_view_detail::kRowHeight + (on ? learner_rows_view_detail::kCardGap : 0));
    viewport()->setBackgroundRole(on ? QPalette::Window : QPalette::Base);
    viewport()->update();
}

QSize LearnerRowsView::sizeHint() const {
    const int line = fontMetrics().height();
    const int rows = count() * verticalHeader()->defaultSectionSize();
    // Follows the content between one row and 24 text lines. With a 16 pixel line, 3 card rows ask
    // for 210, 20 rows stop at 384 and an empty list still asks for 64.
    return {36 * line, qBound(learner_rows_view_detail::kRowHeight, rows, 24 * line)};
}

void LearnerRowsView::setRows(QList<LearnerRow> rows) {
    m_model->reset(std::move(rows));
    scrollToTop();
}

int LearnerRowsView::count() const { return int(m_model->rows.size()); }

// The index must be in range. The reference points into the model's list, so it must not be kept
// across setRows().
const LearnerRow &LearnerRowsView::row(int i) const { return m_model->rows.at(i); }

// The inverse of the column - 1 used when painting and pressing: action 0 is found in column 1.
QModelIndex LearnerRowsView::actionIndex(int row, int action) const { return m_model->index(row, action + 1); }
