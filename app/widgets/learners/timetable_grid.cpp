/*
 * Draws a week as a table with days across and periods down, headings in row 0 and column 0, and
 * reports a chosen slot through cellTapped. The model keeps the shape and one cell per slot, the
 * delegate paints straight from it, and the view turns clicks and keys into taps. setShape() comes
 * first and empties the slots; setCell() then fills them one at a time. Days and periods count
 * from 1, so a day is its column number and a period its row number.
 */
#include "widgets/learners/timetable_grid.h"

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyledItemDelegate>

#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace timetable_grid_detail {
const QColor kLightGrey(0xE0, 0xE0, 0xE0);
// "Break" on the break grey: #757575 read at 3.7 to 3.9:1 there as small italic text; this at 6.4:1.
const QColor kGreyText(0x55, 0x55, 0x55);
const QColor kBreakFill(0xEE, 0xEE, 0xEE);
const QColor kTint(0xE3, 0xF2, 0xFD);
} // namespace timetable_grid_detail

class TimetableGrid::Model : public QAbstractTableModel {
public:
    TimetableShape shape;
    QList<TimetableCell> cells; // day-major: (day - 1) * periods + (period - 1)

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : shape.periods + 1; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : shape.days + 1; }
    bool isSlot(const QModelIndex &i) const { return i.isValid() && i.row() > 0 && i.column() > 0; }
    // With 8 periods, day 2 period 3 is entry (2 - 1) * 8 + (3 - 1) = 10. Nothing is checked here:
    // callers rule out row 0, column 0 and anything past the shape first.
    const TimetableCell &at(int day, int period) const { return cells[(day - 1) * shape.periods + (period - 1)]; }
    TimetableCell &at(int day, int period) { return cells[(day - 1) * shape.periods + (period - 1)]; }
    QString dayHeader(int day) const { return day - 1 < shape.dayHeaders.size() ? shape.dayHeaders[day - 1] : QString(); }
    QString periodHeader(int period) const {
        return period - 1 < shape.periodHeaders.size() ? shape.periodHeaders[period - 1] : QString();
    }

    QVariant data(const QModelIndex &i, int role) const override {
        if (!i.isValid())
            return {};
        const int day = i.column(), period = i.row();
        if (role == Qt::DisplayRole) {
            if (day == 0 && period == 0)
                return shape.corner;
            if (period == 0)
                return dayHeader(day);
            if (day == 0)
                return periodHeader(period);
            return at(day, period).text;
        }
        if (role == Qt::ToolTipRole && day > 0 && period > 0 && at(day, period).kind == TimetableCell::Kind::Filled)
            return KitText::plainToolTip(at(day, period).text);
        // Names the slot in full, as in "Mon, 3: Break", since its place and colour cannot be
        // heard; headings give their shown text.
        if (role == Qt::AccessibleTextRole) {
            if (day == 0 || period == 0)
                return data(i, Qt::DisplayRole);
            const TimetableCell &c = at(day, period);
            const QString what = c.kind == TimetableCell::Kind::Break ? QStringLiteral("Break")
                                 : c.kind == TimetableCell::Kind::Empty ? QStringLiteral("empty")
                                                                        : c.text;
            return dayHeader(day) + QStringLiteral(", ") + periodHeader(period) + QStringLiteral(": ") + what;
        }
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex &i) const override {
        // Headings stay enabled, so the current index can rest on one; the click and key handlers
        // therefore test isSlot() themselves.
        return isSlot(i) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
    }
    void reset(const TimetableShape &s) {
        beginResetModel();
        // The shape goes in before the loop because at() computes its index from shape.periods.
        // Earlier cells are all dropped, and a negative count gives an empty list.
        shape = s;
        cells = QList<TimetableCell>(qsizetype(std::max(0, s.days) * std::max(0, s.periods)));
        for (int d = 1; d <= s.days; ++d)
            for (int p = 1; p <= s.periods; ++p)
                if (s.breakPeriods.contains(p))
                    at(d, p).kind = TimetableCell::Kind::Break;
        endResetModel();
    }
};

// Reads the model directly, because data() carries text but not fills, borders or pins. The
// heading branch returns before the slot part, as at() has no entry for row 0 or column 0.
class TimetableGrid::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TimetableGrid::Model *m, QObject *parent) : QStyledItemDelegate(parent), m_model(m) {}

    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &i) const override {
        using namespace timetable_grid_detail;
        const TimetableShape &s = m_model->shape;
        const QRect r = opt.rect;
        const int day = i.column(), period = i.row();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The period > 0 test keeps a tintedPeriod of 0 from colouring the day headings; breaks
        // keep their grey even in the tinted row.
        const bool tinted = s.tintedPeriod && *s.tintedPeriod == period && period > 0;
        QFont f = opt.font;
        if (period == 0 || day == 0) {
            const bool isBreak = day == 0 && period > 0 && s.breakPeriods.contains(period);
            QColor fill = period == 0 ? s.headerFill : (isBreak ? kBreakFill : s.periodHeaderFill);
            if (tinted && !isBreak)
                fill = kTint;
            p->fillRect(r, fill);
            p->setPen(QPen(kLightGrey, 1));
            // Half a pixel inwards centres the 1-wide pen on the pixels, so antialiasing does not
            // smear the line over two.
            p->drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
            f.setBold(!isBreak);
            f.setItalic(isBreak);
            f.setPixelSize(12);
            p->setFont(f);
            p->setPen(period == 0 ? s.headerText : (isBreak ? kGreyText : s.periodHeaderText));
            p->drawText(r, Qt::AlignCenter, i.data().toString());
            p->restore();
            return;
        }
        const TimetableCell &c = m_model->at(day, period);
        const bool isBreak = c.kind == TimetableCell::Kind::Break;
        QColor ground = isBreak ? kBreakFill : Qt::white;
        if (tinted && !isBreak)
            ground = kTint;
        p->fillRect(r, ground);
        const QRectF box = QRectF(r).adjusted(2, 2, -2, -2);
        if (!isBreak && c.fill.isValid()) {
            QPainterPath path;
            path.addRoundedRect(box, 6, 6);
            p->fillPath(path, c.fill);
        }
        p->setPen(QPen(c.border.isValid() ? c.border : kLightGrey, c.borderWidth));
        p->drawRoundedRect(box, 6, 6);
        // Selection is off, so this dashed outline is what shows a keyboard user which slot is
        // current.
        if (opt.state & QStyle::State_HasFocus) {
            p->setPen(QPen(QColor(0x21, 0x21, 0x21), 1.5, Qt::DashLine));
            p->drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
        }
        if (isBreak) {
            f.setItalic(true);
            f.setPixelSize(std::max(9, c.textSize - 2));
            p->setFont(f);
            p->setPen(kGreyText);
            p->drawText(r, Qt::AlignCenter, QStringLiteral("Break"));
        } else if (c.kind == TimetableCell::Kind::Empty) {
            if (c.iconSize > 0)
                p->drawPixmap(QRect(r.center().x() - c.iconSize / 2, r.center().y() - c.iconSize / 2, c.iconSize, c.iconSize),
                              MaterialIcons::pixmap(MaterialIcons::add, c.iconSize, QColor(0xBD, 0xBD, 0xBD), p->device()->devicePixelRatioF()));
        } else {
            f.setBold(c.bold);
            f.setPixelSize(c.textSize);
            p->setFont(f);
            p->setPen(c.textColor.isValid() ? c.textColor : QColor(0x42, 0x42, 0x42));
            QRect textRect = r.adjusted(4, 2, -4, -2);
            // The text area ends just below the middle to leave room for the pin: in a slot 60
            // high starting at 0, 12-pixel text gets a bottom of 29 + 6 = 35 and the pin starts at
            // 36. It must shrink before the fitting below, which measures it.
            if (c.pin)
                textRect.setBottom(r.center().y() + c.textSize / 2);
            // A long class name is drawn smaller rather than cut off at the slot's edges; one that
            // still does not fit breaks inside its words (the whole name is in the tool tip).
            const int size = TimetableGrid::fittedTextSize(c.text, f, c.textSize, textRect);
            f.setPixelSize(size);
            p->setFont(f);
            // Word wrap cannot split a word, so one wider than the area makes the bounds wider
            // too; only then may lines break anywhere.
            const bool fits = QFontMetrics(f).boundingRect(textRect, Qt::AlignCenter | Qt::TextWordWrap, c.text).width() <= textRect.width();
            p->drawText(textRect, Qt::AlignCenter | (fits ? Qt::TextWordWrap : Qt::TextWrapAnywhere), c.text);
            if (c.pin) {
                const int size = std::max(10, c.textSize);
                p->drawPixmap(QRect(r.center().x() - size / 2, textRect.bottom() + 1, size, size),
                              MaterialIcons::pixmap(0xe0c8 /* location_on */, size,
                                                    c.textColor.isValid() ? c.textColor : QColor(0x42, 0x42, 0x42),
                                                    p->device()->devicePixelRatioF()));
            }
        }
        p->restore();
    }

private:
    TimetableGrid::Model *m_model;
};

// Steps down a pixel at a time from `wanted` until the wrapped text fits both ways. From 11 it
// tries 11, 10 and 9, then returns 8 unmeasured, so the text may still not fit. A `wanted` of 8 or
// less comes back unchanged.
int TimetableGrid::fittedTextSize(const QString &text, QFont font, int wanted, const QRect &room) {
    int size = wanted;
    for (; size > 8; --size) {
        font.setPixelSize(size);
        const QRect needed = QFontMetrics(font).boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, text);
        if (needed.width() <= room.width() && needed.height() <= room.height())
            break;
    }
    return size;
}

TimetableGrid::TimetableGrid(QWidget *parent) : QTableView(parent), m_model(new Model) {
    // A view does not own its model, so the widget becomes its parent and deletes it.
    m_model->setParent(this);
    setModel(m_model);
    setItemDelegate(new Delegate(m_model, this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setTabKeyNavigation(false); // the arrows move over the slots; Tab goes on to the next control
    setFrameShape(QFrame::NoFrame);
    setObjectName(QStringLiteral("timetableGrid"));
    setAccessibleName(QStringLiteral("Weekly timetable"));
    // Clicks on headings are filtered out here; breaks and empty slots are reported too, so a
    // listener that treats them differently must look at the cell's kind.
    connect(this, &QTableView::clicked, this, [this](const QModelIndex &i) {
        if (m_model->isSlot(i))
            Q_EMIT cellTapped(i.column(), i.row(), viewport()->mapToGlobal(visualRect(i).center()));
    });
}

TimetableGrid::~TimetableGrid() = default;

void TimetableGrid::setShape(const TimetableShape &shape) {
    // The pages rebuild the grid after every change: a keyboard user keeps the slot they were on.
    const QModelIndex was = currentIndex();
    // Taken before the reset, which clears the view's current index. A slot the new shape no
    // longer has is not restored: from period 8, a shape of 7 periods leaves nothing current.
    const int row = was.row(), column = was.column();
    m_model->reset(shape);
    if (was.isValid() && row <= shape.periods && column <= shape.days)
        setCurrentIndex(m_model->index(row, column));
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    // Index 0 is the heading, hence one size more than there are days or periods. The reset comes
    // first so that the sections for the new counts exist.
    for (int c = 0; c <= shape.days; ++c)
        setColumnWidth(c, c == 0 ? shape.headerWidth : shape.cellWidth);
    for (int r = 0; r <= shape.periods; ++r)
        setRowHeight(r, r == 0 ? shape.headerHeight : shape.cellHeight);
    updateGeometry();
}

const TimetableShape &TimetableGrid::shape() const { return m_model->shape; }

void TimetableGrid::setCell(int day, int period, const TimetableCell &cell) {
    if (day < 1 || period < 1 || day > m_model->shape.days || period > m_model->shape.periods)
        return;
    // The whole cell is replaced, kind included, so a break period stays a Break only if the new
    // cell says so.
    m_model->at(day, period) = cell;
    const QModelIndex i = m_model->index(period, day);
    Q_EMIT m_model->dataChanged(i, i);
}

TimetableCell TimetableGrid::cell(int day, int period) const {
    if (day < 1 || period < 1 || day > m_model->shape.days || period > m_model->shape.periods)
        return {};
    return m_model->at(day, period);
}

void TimetableGrid::tapCell(int day, int period) {
    if (day < 1 || period < 1 || day > m_model->shape.days || period > m_model->shape.periods)
        return;
    // A key press has no pointer position, so the slot's centre is sent, the same point a click
    // reports.
    Q_EMIT cellTapped(day, period, cellCenterOnScreen(day, period));
}

QPoint TimetableGrid::cellCenterOnScreen(int day, int period) const {
    return viewport()->mapToGlobal(visualRect(m_model->index(period, day)).center());
}

// Heading, slots and 2 more each way: a heading 60 wide and 5 days of 100 give 60 + 500 + 2 = 562.
QSize TimetableGrid::tableSize() const {
    const TimetableShape &s = m_model->shape;
    return {s.headerWidth + s.days * s.cellWidth + 2, s.headerHeight + s.periods * s.cellHeight + 2};
}

void TimetableGrid::focusInEvent(QFocusEvent *e) {
    QTableView::focusInEvent(e);
    // Reached with the keyboard for the first time, the table starts on its corner heading, where
    // Enter and Space do nothing: it starts on the first slot of the first teaching period instead.
    const QModelIndex at = currentIndex();
    // A click chooses its own cell, and a table entered again keeps its place; only the corner or
    // no index at all moves on.
    if (e->reason() == Qt::MouseFocusReason || (at.isValid() && (at.row() > 0 || at.column() > 0)))
        return;
    const TimetableShape &s = m_model->shape;
    // When period 1 is a break this lands on period 2 of day 1. Without days, or with nothing but
    // breaks, the current index stays as it is.
    for (int p = 1; p <= s.periods && s.days > 0; ++p)
        if (!s.breakPeriods.contains(p)) {
            setCurrentIndex(m_model->index(p, 1));
            return;
        }
}

void TimetableGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    QTableView::currentChanged(current, previous); // scrolls the table to the slot
    // Without focus the page must not move: setShape() also sets the current index when a page
    // rebuilds the grid.
    if (!current.isValid() || !hasFocus())
        return;
    // The table can be taller than the page's window (eight periods of Set My Timetable at
    // 800x600): the page it scrolls in brings the keyboard's slot into sight too, as it does for a
    // control the keyboard moves to.
    const QRect slot = visualRect(current);
    // Climbs through all the ancestors, so nested scroll areas each bring the slot into sight. The
    // isAncestorOf() test also secures mapTo() below, which needs a parent of the viewport.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(w);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(this))
            continue;
        const QPoint centre = viewport()->mapTo(area->widget(), slot.center());
        // The margins are half the slot plus 4, so the whole slot shows and not just its centre:
        // 100 by 40 gives 54 and 24.
        area->ensureVisible(centre.x(), centre.y(), slot.width() / 2 + 4, slot.height() / 2 + 4);
    }
}

void TimetableGrid::keyPressEvent(QKeyEvent *e) {
    // On a heading these keys go to the table's own handling, like the other keys.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && m_model->isSlot(currentIndex())) {
        tapCell(currentIndex().column(), currentIndex().row());
        return;
    }
    QTableView::keyPressEvent(e);
}
