/*
 * Lays out and paints a calendar as a day, a week, a month or a list of the month's entries, and
 * answers mouse and keys on it. A change of date, view, entries, size or scroll position runs
 * relayout(), which files entry indexes by day and turns them into m_pieces, boxes in widget
 * coordinates. Painting, taps and the key cursor read what that left, so relayout() comes before
 * update() and describeCursor(). m_keys runs parallel to m_entries; boxes, schedule rows and day
 * lists name an entry by its index there. Date, view and selected day live in the controller,
 * whose signals bring changes back here.
 */
#include "widgets/calendar/k_calendar_view.h"

#include "widgets/kit_accessibility.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTextLayout>
#include <QTextOption>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "core/clock.h"
#include "widgets/calendar/k_calendar_controller.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace k_calendar_view_detail {
constexpr qreal kDayHeaderH = 44;
constexpr qreal kAllDayRowH = 22;
// Rows past this many get no box; layoutTimeGrid() counts them per day for the "+N" mark.
constexpr int kAllDayMaxRows = 3;
// Room for the hour labels left of the first day. Taps there hit no slot.
constexpr qreal kGutter = 52;
constexpr qreal kHourH = 48;
constexpr qreal kDayNamesH = 24;
// The box drawn in a row is 6 px lower, 34 px, which is still enough for paintDefaultEntry() to
// put the hours under the subject.
constexpr qreal kAgendaRowH = 40;
// The most boxes a month cell shows; one fewer when the cell also needs its "+N more" line.
constexpr int kMonthEntries = 4;
// Day number, one 12 px entry box and the "+N more" line: a month cell is never shorter, so every
// day with entries shows at least one of them.
constexpr qreal kMonthMinCellH = 52;
const QColor kSelected = QColor(0x32, 0x79, 0xB6);
const QColor kWeekend = QColor(0xF5, 0xF5, 0xF5);

// dayOfWeek() counts Monday as 1, so Wednesday (3) goes back 2 days, Sunday (7) goes back 6 and
// Monday stays where it is.
QDate weekStart(const QDate &d) { return d.addDays(1 - d.dayOfWeek()); }

// The hour of a day on the clock. The clocks may skip it (they go forward at that hour, or at
// midnight), and a date-time made of it would be invalid, read as no time at all: a skipped hour
// is the moment the clocks go on to, a skipped midnight the day's first moment.
QDateTime clockHour(const QDate &day, int hour) {
    const QDateTime t(day, QTime(hour, 0));
    // An invalid day comes back at once as an invalid date-time; the steps below are for a real
    // day on which this hour is missing.
    if (t.isValid() || !day.isValid())
        return t;
    if (hour == 0)
        return day.startOfDay();
    // addSecs() counts elapsed time: with 02:00 skipped, hour 2 becomes 01:00 plus 3600 seconds,
    // which the clock shows as 03:00. The calls go down an hour at a time and end at hour 0 at the
    // latest.
    return clockHour(day, hour - 1).addSecs(3600);
}

// Fonts are made once per size and weight: painting asks for them for every cell and entry.
// `text` broken at words into at most `most` lines of `width` (a word wider than that stays whole on
// its line); the last cut with an ellipsis when more is left.
QStringList wholeLines(const QString &text, const QFont &font, qreal width, int most) {
    QStringList out;
    QTextLayout layout(text, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid() && out.size() < most; line = layout.createLine()) {
        // The line takes up its text only once it has a width, so its start and length are read
        // after this.
        line.setLineWidth(width);
        const QString shown = text.mid(line.textStart(), line.textLength()).trimmed();
        // Everything from this line's start to the end of the text, with line breaks and runs of
        // spaces turned into single spaces, so that the remainder can be elided as one string even
        // when it holds further paragraphs.
        const QString rest = text.mid(line.textStart()).simplified();
        // Earlier lines are shown as they were broken; the last permitted one is compared with
        // what is left. With `most` at 2 and text for three lines, the second becomes lines two
        // and three joined and elided to `width`. If the two strings differ just in inner spaces,
        // elidedText() finds that the text fits and cuts nothing.
        out << (out.size() == most - 1 && rest != shown ? QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width) : shown);
    }
    layout.endLayout();
    return out;
}

// The cache key packs size and weight into one int: 13 px at 700 gives 130 * 1000 + 700 = 130700.
// Sizes count to a tenth of a pixel, and a weight of 1000 or more would run into the key of
// another size.
QFont textFont(qreal px, int weight = 400) {
    static QHash<int, QFont> made;
    const int key = int(px * 10) * 1000 + weight;
    auto it = made.find(key);
    if (it == made.end())
        it = made.insert(key, KTextStyle{.size = px, .weight = weight}.font());
    return *it;
}

QString fmt(const QDate &d, const QString &pattern) { return QLocale().toString(d, pattern); }

// The month boxes' label font and the height its line takes.
QFont monthBoxFont() { return textFont(10, 600); }
// Measured once, as the month box font is fixed and painting needs the height again for each box.
qreal monthBoxLineH() {
    static const qreal h = QFontMetricsF(monthBoxFont()).height();
    return h;
}
// The text area inside a month box.
QRectF monthBoxText(const QRectF &box) { return box.adjusted(4, 1, -3, -1); }

// Plain text format shows a subject that holds markup as it was typed. Without it QStaticText
// guesses the format and may lay the subject out as rich text.
QStaticText staticLabel(const QString &text) {
    QStaticText label(text);
    label.setTextFormat(Qt::PlainText);
    if (text.isRightToLeft()) {
        QTextOption own;
        own.setTextDirection(Qt::RightToLeft);
        label.setTextOption(own);
    }
    // Laid out now, with the font that paintMonthBox() sets on the painter. With another font or
    // transform there, Qt would have to lay the text out again while painting.
    label.prepare(QTransform(), monthBoxFont());
    return label;
}
} // namespace k_calendar_view_detail

// Given no controller, the view makes one as its own child, which Qt deletes with it. One that is
// passed in keeps the owner it has, and can move this view from outside.
KCalendarView::KCalendarView(KCalendarController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller ? controller : new KCalendarController(this)) {
    setAccessibleName(QStringLiteral("Calendar"));
    KitAccessibility::setRole(this, QAccessible::Canvas); // painted days, moved through with the keys
    setFocusPolicy(Qt::StrongFocus);
    m_nav = new QWidget(this);
    auto *row = new QHBoxLayout(m_nav);
    row->setContentsMargins(8, 4, 8, 4);
    auto tool = [this](const QString &icon, const QString &name, const char *obj) {
        auto *b = new QToolButton(m_nav);
        b->setObjectName(QString::fromLatin1(obj));
        b->setAccessibleName(name);
        b->setToolTip(name);
        b->setAutoRaise(true);
        b->setIcon(MaterialIcons::icon(MaterialIcons::byName(icon), KitColors::grey600, 22));
        return b;
    };
    m_prev = tool(QStringLiteral("chevron_left"), QStringLiteral("Previous"), "calendarPrevious");
    m_next = tool(QStringLiteral("chevron_right"), QStringLiteral("Next"), "calendarNext");
    m_today = tool(QStringLiteral("today"), QStringLiteral("Today"), "calendarToday");
    m_title = new QLabel(m_nav);
    m_title->setObjectName(QStringLiteral("calendarTitle"));
    KTextStyle{.size = 16, .weight = 600}.applyTo(m_title);
    row->addWidget(m_title, 1);
    row->addWidget(m_today);
    row->addWidget(m_prev);
    row->addWidget(m_next);
    // Tab goes through the buttons in the order they stand in.
    setTabOrder(m_today, m_prev);
    setTabOrder(m_prev, m_next);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName(QStringLiteral("calendarScroll"));
    m_scroll->setAccessibleName(QStringLiteral("Scroll the calendar"));
    connect(m_prev, &QToolButton::clicked, m_controller, &KCalendarController::backward);
    connect(m_next, &QToolButton::clicked, m_controller, &KCalendarController::forward);
    // The display date goes first: its relayout() files today's entries under their day, and the
    // handler of the selected date then reads them to describe the cursor.
    connect(m_today, &QToolButton::clicked, this, [this] {
        m_controller->setDisplayDate(Clock::now().date());
        m_controller->setSelectedDate(Clock::now().date());
    });
    // Boxes are stored with the scroll value already taken off, so a move of the bar needs a new
    // layout and not just a repaint. The layouts change the bar with its signals blocked;
    // otherwise they would be called again from here while still running.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this] {
        relayout();
        update();
    });
    connect(m_controller, &KCalendarController::displayDateChanged, this, &KCalendarView::onDateOrViewChanged);
    connect(m_controller, &KCalendarController::viewChanged, this, [this] {
        m_scroll->setValue(0);
        // The index counts within a list that is made differently for each view, so it would point
        // at another entry after the change.
        m_cursorEntry = -1;
        onDateOrViewChanged();
        // After the layout, which sets the range that the value is clamped to. Done earlier, 08:00
        // at 384 px could be cut down to the maximum of the view just left.
        if (m_controller->view() == CalendarViewMode::Day || m_controller->view() == CalendarViewMode::Week)
            scrollToHour(8);
        describeCursor();
    });
    // The month's agenda lists the selected day, so a new selection changes the boxes too.
    connect(m_controller, &KCalendarController::selectedDateChanged, this, [this] {
        relayout();
        describeCursor();
        update();
    });
    // This first layout emits visibleDatesChanged before an owner can have connected to it; the
    // signal comes again only when the days shown differ.
    onDateOrViewChanged();
    describeCursor();
}

// Takes over the list and works out one key per entry at the same index. Filing, sorting and hit
// tests then compare ready-made days and numbers and need not ask CalendarLayout for them again.
void KCalendarView::setEntries(QList<CalendarEntry> entries) {
    m_entries = std::move(entries);
    m_keys.clear();
    m_keys.reserve(m_entries.size());
    for (CalendarEntry &e : m_entries) {
        // A timed entry is shown on the device's clock: one given in UTC or with an offset falls
        // on the local day and hour (an all-day entry keeps the date it names).
        if (!e.allDay) {
            if (e.start.isValid() && e.start.timeSpec() != Qt::LocalTime)
                e.start = e.start.toLocalTime();
            if (e.end.isValid() && e.end.timeSpec() != Qt::LocalTime)
                e.end = e.end.toLocalTime();
        }
        // Filled after the conversion above, since the days an entry covers follow from its local
        // time. Without a valid start the key keeps an invalid `first`, and relayout() passes the
        // entry over: it is held but not shown.
        EntryKey k;
        if (e.start.isValid()) {
            k.startMs = e.start.toMSecsSinceEpoch();
            std::tie(k.first, k.last) = CalendarLayout::dayRange(e);
            k.allDayLike = CalendarLayout::isAllDayLike(e);
        }
        // Appended for an entry without a start too, or the keys after it would belong to the
        // wrong entries.
        m_keys.append(k);
    }
    // The labels are cached by entry index, and an index now means another subject.
    m_monthLabels.clear();
    m_cursorEntry = -1; // the entries it counted are gone
    relayout();
    describeCursor();
    update();
}

void KCalendarView::setEntryPainter(EntryPainter painter) {
    m_painter = std::move(painter);
    relayout(); // the kit's month labels are laid out only for its own boxes
    update();
}

void KCalendarView::setShowAgenda(bool show) {
    // The agenda takes its height from the weeks, so cells, boxes and the need for a scroll bar
    // change with it.
    m_showAgenda = show;
    relayout();
    update();
}

void KCalendarView::onDateOrViewChanged() {
    updateTitle();
    relayout();
    update();
}

void KCalendarView::updateTitle() {
    using namespace k_calendar_view_detail;
    const QDate d = m_controller->displayDate();
    QString t;
    switch (m_controller->view()) {
    case CalendarViewMode::Day:
        t = fmt(d, QStringLiteral("dddd, d MMMM yyyy"));
        break;
    case CalendarViewMode::Week: {
        // The display date may be any day of the week shown; the title names the Monday and Sunday
        // around it.
        const QDate a = weekStart(d), b = a.addDays(6);
        t = fmt(a, QStringLiteral("d MMM")) + QStringLiteral(" - ") + fmt(b, QStringLiteral("d MMM yyyy"));
        break;
    }
    case CalendarViewMode::Month:
    case CalendarViewMode::Schedule:
        t = fmt(d, QStringLiteral("MMMM yyyy"));
        break;
    }
    m_title->setText(t);
    // The arrows say what they turn: a bare "Previous" told a screen reader nothing of the period.
    const QString period = m_controller->view() == CalendarViewMode::Day    ? QStringLiteral("day")
                           : m_controller->view() == CalendarViewMode::Week ? QStringLiteral("week")
                                                                            : QStringLiteral("month");
    for (auto [button, name] : {std::pair{m_prev, QStringLiteral("Previous ") + period}, std::pair{m_next, QStringLiteral("Next ") + period}}) {
        button->setAccessibleName(name);
        button->setToolTip(name);
    }
}

// The days the view covers, in order and without gaps. relayout() relies on that when it takes the
// first and last as a range, and layout and painting use an index into this list as the column or
// cell number.
QList<QDate> KCalendarView::visibleDates() const {
    using namespace k_calendar_view_detail;
    const QDate d = m_controller->displayDate();
    QList<QDate> out;
    switch (m_controller->view()) {
    case CalendarViewMode::Day:
        out << d;
        break;
    case CalendarViewMode::Week:
        for (int i = 0; i < 7; ++i)
            out << weekStart(d).addDays(i);
        break;
    case CalendarViewMode::Month: {
        // Six whole weeks from the Monday on or before the 1st, whatever the month, so the grid
        // keeps its shape. Five would not do: 31 days that start on a Sunday need 6 + 31 = 37
        // cells.
        const QDate first = weekStart(QDate(d.year(), d.month(), 1));
        for (int i = 0; i < 42; ++i)
            out << first.addDays(i);
        break;
    }
    case CalendarViewMode::Schedule:
        for (int i = 0; i < d.daysInMonth(); ++i)
            out << QDate(d.year(), d.month(), 1).addDays(i);
        break;
    }
    return out;
}

QRectF KCalendarView::body() const {
    // QRect::bottom() is the last pixel row inside the rectangle, so one more is the first row
    // under the buttons.
    const qreal top = m_nav->geometry().bottom() + 1;
    // isHidden() and not isVisible(): until the window is shown no child counts as visible, and
    // the bar's room would be missing from the first layouts.
    const qreal sb = m_scroll->isHidden() ? 0 : m_scroll->width();
    // At least 1 px each way, so that the month's cell width, a seventh of this, stays above zero
    // in a window squeezed to nothing.
    return QRectF(0, top, std::max<qreal>(1, width() - sb), std::max<qreal>(1, height() - top));
}

// The one source of the month's measures: layout, painting, taps and the cursor take them from
// here, so they agree at any scroll position.
KCalendarView::MonthGeometry KCalendarView::monthGeometry() const {
    using namespace k_calendar_view_detail;
    const QRectF b = body();
    MonthGeometry g;
    g.viewport = QRectF(b.left(), b.top() + kDayNamesH, b.width(), std::max<qreal>(1, b.height() - kDayNamesH));
    g.agendaH = m_showAgenda ? std::max<qreal>(b.height() * 0.3, 90) : 0;
    // A body 600 px high with the agenda gives it 180 and each week (600 - 24 - 180) / 6 = 66. At
    // 400 px the weeks would get 42.7 and are held at 52: the content is then 312 + 120 = 432 in a
    // viewport of 376, and the month scrolls by 56.
    g.cellH = std::max(kMonthMinCellH, (b.height() - kDayNamesH - g.agendaH) / 6);
    g.gridH = 6 * g.cellH;
    g.cellW = b.width() / 7;
    g.contentH = g.gridH + g.agendaH;
    // Scrolling moves the grid up past the viewport's top. A hidden bar may still hold an old
    // value, which must not count.
    g.gridTop = g.viewport.top() - (m_scroll->isHidden() ? 0 : m_scroll->value());
    return g;
}

void KCalendarView::resizeEvent(QResizeEvent *) {
    const int navH = m_nav->sizeHint().height();
    // Placed before the layout, because body() begins at the lower edge of m_nav.
    m_nav->setGeometry(0, 0, width(), navH);
    const int sbw = m_scroll->sizeHint().width();
    m_scroll->setGeometry(width() - sbw, navH, sbw, std::max(0, height() - navH));
    relayout();
}

// Entry indexes in the order they are shown. A day outside visibleDates() gives an empty list even
// if it has entries, as only the days shown are filed.
QList<int> KCalendarView::entriesOn(const QDate &day) const { return m_byDay.value(day); }

// Rebuilds what is derived from entries, date, view and size, in a fixed order: the day lists,
// then whether the bar is shown, then the boxes. The bar takes width from body(), so boxes placed
// before that decision could run under it.
void KCalendarView::relayout() {
    m_pieces.clear();
    m_rows.clear();
    m_byDay.clear();
    m_hiddenCount.clear();
    m_allDayRows = 0;
    const QList<QDate> days = visibleDates();
    if (!days.isEmpty()) {
        const QDate first = days.first(), last = days.last();
        for (int i = 0; i < m_keys.size(); ++i) {
            const EntryKey &k = m_keys[i];
            if (!k.first.isValid())
                continue;
            // Clipped to the days shown, and filed under each of them that the entry touches: in a
            // week view, one from Saturday to the next Tuesday goes under Saturday and Sunday.
            const QDate b = std::min(last, k.last);
            for (QDate d = std::max(first, k.first); d <= b; d = d.addDays(1))
                m_byDay[d] << i;
        }
        // All-day entries come first, the rest by start. The sort is stable, so entries that start
        // together stay in the order they were given and do not swap places from one layout to the
        // next.
        for (auto &list : m_byDay)
            std::stable_sort(list.begin(), list.end(), [this](int x, int y) {
                const EntryKey &kx = m_keys[x], &ky = m_keys[y];
                if (kx.allDayLike != ky.allDayLike)
                    return kx.allDayLike;
                return kx.startMs < ky.startMs;
            });
    }
    const CalendarViewMode view = m_controller->view();
    // The month view scrolls only when its weeks do not fit at their least height.
    bool scrolls = view != CalendarViewMode::Month;
    if (!scrolls) {
        // When the weeks fit, the content is as high as the viewport up to rounding, and the half
        // pixel keeps that rounding from bringing up the bar. Neither height depends on the bar's
        // width, so showing it cannot turn the answer round.
        const MonthGeometry g = monthGeometry();
        scrolls = g.contentH > g.viewport.height() + 0.5;
    }
    if (m_scroll->isHidden() == scrolls)
        m_scroll->setVisible(scrolls);
    switch (view) {
    case CalendarViewMode::Day:
    case CalendarViewMode::Week:
        layoutTimeGrid(days);
        break;
    case CalendarViewMode::Month:
        layoutMonth();
        break;
    case CalendarViewMode::Schedule:
        layoutSchedule();
        break;
    }
    if (days != m_lastVisible) {
        // Stored before the signal: a slot that answers with setEntries() comes back into
        // relayout(), finds the same days and emits nothing more. The boxes are complete at this
        // point, so such a call can safely replace them.
        m_lastVisible = days;
        emit visibleDatesChanged(days);
    }
}

// Depends on m_allDayRows, which relayout() sets to 0 and layoutTimeGrid() fills in once the strip
// is packed; asked earlier, it gives the top of a day without a strip. Two rows put the hours 44 +
// 2 * 22 + 4 = 92 px below the top of the body.
qreal KCalendarView::timeGridTop() const {
    using namespace k_calendar_view_detail;
    return body().top() + kDayHeaderH + (m_allDayRows > 0 ? m_allDayRows * kAllDayRowH + 4 : 0);
}

// The strip is packed first because its height decides where the hours begin; then the bar gets
// its range, and last the timed entries are placed from the scroll value that results.
void KCalendarView::layoutTimeGrid(const QList<QDate> &days) {
    using namespace k_calendar_view_detail;
    const QRectF b = body();
    const qreal colW = (b.width() - kGutter) / days.size();
    // All-day strip: entries that are all-day or last a day or more, in rows without overlap.
    QList<QList<int>> rowsUsed; // per row, the columns taken
    QList<std::pair<int, int>> allDay; // entry, row
    QSet<int> seen;
    // An entry gets one box, begun at the first visible day it is filed under and widened up to
    // its last. `seen` keeps the following days from placing it again.
    for (int c = 0; c < days.size(); ++c)
        for (int i : entriesOn(days[c])) {
            if (!m_keys[i].allDayLike || seen.contains(i))
                continue;
            seen.insert(i);
            int c1 = c;
            while (c1 + 1 < days.size() && days[c1 + 1] <= m_keys[i].last)
                ++c1;
            int row = 0;
            // Takes the first row whose columns are free over the whole span. A row just added is
            // empty, so the search ends. With A from Monday to Wednesday in row 0, B on Tuesday
            // goes to row 1 and C on Thursday back to row 0.
            for (;; ++row) {
                if (row == rowsUsed.size())
                    rowsUsed.append(QList<int>());
                bool free = true;
                for (int k = c; k <= c1 && free; ++k)
                    free = !rowsUsed[row].contains(k);
                if (free)
                    break;
            }
            for (int k = c; k <= c1; ++k)
                rowsUsed[row] << k;
            if (row < kAllDayMaxRows) {
                const QRectF r(b.left() + kGutter + c * colW + 1, b.top() + kDayHeaderH + row * kAllDayRowH + 1, (c1 - c + 1) * colW - 2,
                               kAllDayRowH - 2);
                m_pieces.append({i, r});
            } else {
                // Without a box the entry counts as hidden on each of its columns, so the "+N"
                // mark stands on every day it covers here.
                for (int k = c; k <= c1; ++k)
                    m_hiddenCount[days[k]]++;
            }
        }
    // Set before timeGridTop() is asked below, which would otherwise put the hours on top of the
    // strip.
    m_allDayRows = std::min<int>(rowsUsed.size(), kAllDayMaxRows);
    const qreal top = timeGridTop();
    const qreal viewH = std::max<qreal>(0, b.bottom() - top);
    // The 24 hours are 1152 px high; with 600 px to show them in, the bar runs to 552.
    const int maxScroll = std::max(0, int(24 * kHourH - viewH));
    m_scroll->blockSignals(true);
    m_scroll->setRange(0, maxScroll);
    m_scroll->setPageStep(int(viewH));
    m_scroll->setSingleStep(int(kHourH / 2));
    // The hours first shown are the school day's, as a change of view shows them; before the first
    // layout there was no range to scroll in.
    if (!m_dayScrolled && maxScroll > 0) {
        // Done once, so later layouts leave the user's position alone. The bar holds the 384 px to
        // its range: at a maximum of 300 the view starts there.
        m_dayScrolled = true;
        m_scroll->setValue(int(8 * kHourH));
    }
    m_scroll->blockSignals(false);
    // Read after setRange(), which may have pulled the value back after the window grew.
    const qreal origin = top - m_scroll->value();
    for (int c = 0; c < days.size(); ++c) {
        const QDateTime dayStart = clockHour(days[c], 0), dayEnd = clockHour(days[c].addDays(1), 0);
        QList<int> timed;
        // Parallel to `timed`: the index that sideBySide() returns picks the span here and the
        // entry there.
        QList<std::pair<QDateTime, QDateTime>> spans;
        for (int i : entriesOn(days[c])) {
            const CalendarEntry &e = m_entries[i];
            if (m_keys[i].allDayLike)
                continue;
            timed << i;
            // Cut to the column's day. An entry from 22:00 to 02:00 is filed under both days and
            // stands at 22:00 to midnight in the first column, midnight to 02:00 in the second.
            spans.append({std::max(e.start, dayStart), std::min(CalendarLayout::endOf(e), dayEnd)});
        }
        // Hours on the clock, as the hour lines are: on a day the clocks change, hours elapsed since
        // midnight would stand every later entry an hour off its line.
        auto clockHours = [day = days[c]](const QDateTime &t) {
            // The midnight that ends the day bears the next date, so it counts as 24 and not as 0,
            // which would give a box a negative height.
            if (t.date() != day)
                return t.date() > day ? 24.0 : 0.0;
            return t.time().msecsSinceStartOfDay() / 3600000.0;
        };
        const qreal inner = colW - 6;
        for (const auto &pl : CalendarLayout::sideBySide(spans)) {
            const auto &[s, e] = spans[pl.index];
            const qreal y0 = origin + clockHours(s) * kHourH;
            // A quarter of an hour would be 12 px high. It is raised to 18, of which the box draws
            // 16, so that a short entry can still be read and tapped.
            const qreal h = std::max((clockHours(e) - clockHours(s)) * kHourH, 18.0);
            // Entries side by side share the day's width evenly: with two columns, the second box
            // starts half of `inner` further right.
            const qreal w = inner / pl.columns;
            m_pieces.append({timed[pl.index], QRectF(b.left() + kGutter + c * colW + 2 + pl.column * w, y0 + 1, w - 1, h - 2)});
        }
    }
}

void KCalendarView::layoutMonth() {
    using namespace k_calendar_view_detail;
    const QRectF b = body();
    if (!m_scroll->isHidden()) {
        const MonthGeometry g = monthGeometry();
        m_scroll->blockSignals(true);
        // Rounded up, or the last fraction of a pixel of the content could not be scrolled to.
        m_scroll->setRange(0, std::max(0, int(std::ceil(g.contentH - g.viewport.height()))));
        m_scroll->setPageStep(int(g.viewport.height()));
        m_scroll->setSingleStep(int(g.cellH / 2));
        m_scroll->blockSignals(false);
    }
    // Taken after the range is set, since setRange() may have changed the scroll value that
    // gridTop is worked out from.
    const MonthGeometry g = monthGeometry();
    const qreal gridH = g.gridH, cellW = g.cellW, cellH = g.cellH;
    // Below the day number; boxes shrink to 12 px, then fewer are drawn (small windows), and an
    // overflowing cell keeps its bottom line for "+N more".
    const qreal room = cellH - 22;
    // A fourth of the room less a 2 px gap, held to 12 to 16 px. A cell of 100 px has 78 px of
    // room, which would give 17.5, so its boxes are 16.
    const qreal boxH = std::clamp<qreal>(room / kMonthEntries - 2, 12, 16);
    const int fits = std::min(kMonthEntries, std::max(0, int(room / (boxH + 2))));
    // At the least cell height of 52 the room is 30 px and a box with its gap takes 14: two fit,
    // or one beside the 15 px kept for the "+N more" line. A day with two entries shows both; one
    // with three shows one and "+2 more".
    const int fitsWithMore = std::min(kMonthEntries - 1, std::max(0, int((room - 15) / (boxH + 2))));
    const QList<QDate> days = visibleDates();
    for (int k = 0; k < days.size(); ++k) {
        const QList<int> list = entriesOn(days[k]);
        // Cells run from left to right, then down: k = 17 is row 2, column 3, both counted from 0.
        const QRectF cell(b.left() + (k % 7) * cellW, g.gridTop + (k / 7) * cellH, cellW, cellH);
        const int shown = list.size() <= fits ? int(list.size()) : fitsWithMore;
        for (int j = 0; j < shown; ++j) {
            Piece pc{list[j], QRectF(cell.left() + 2, cell.top() + 22 + j * (boxH + 2), cell.width() - 4, boxH)};
            if (!m_painter)
                pc.label = monthLabel(pc.entry, pc.rect.width());
            m_pieces.append(pc);
        }
        if (list.size() > shown)
            m_hiddenCount[days[k]] = list.size() - shown;
    }
    if (!m_showAgenda)
        return;
    const qreal top = g.gridTop + gridH + 30;
    // The selected day's entries get a further box here, marked as agenda, besides those in the
    // grid. A selected day outside the six weeks shown lists nothing, as no entries are filed for
    // it.
    const QList<int> sel = entriesOn(m_controller->selectedDate());
    for (int j = 0; j < sel.size(); ++j) {
        const QRectF r(b.left() + 8, top + j * kAgendaRowH, b.width() - 16, kAgendaRowH - 6);
        // Rows wholly below the window get no box. The bar's valueChanged lays out again, which
        // adds them once they scroll in.
        if (r.top() > b.bottom())
            break;
        m_pieces.append({sel[j], r, true});
    }
}

// Keeps the elided subject per entry and makes it anew only when the box width differs, so
// scrolling, which lays the month out again, does not elide and shape the same texts. Cells are
// equally wide, so one label serves an entry on all its days.
QStaticText KCalendarView::monthLabel(int entry, qreal boxWidth) {
    using namespace k_calendar_view_detail;
    MonthLabel &l = m_monthLabels[entry];
    if (l.width != boxWidth) {
        const QString subject = m_entries[entry].subject;
        // Only the width of the text area is used, so the height passed does not matter. A box of
        // 100 px leaves 93 for the subject.
        const qreal room = monthBoxText(QRectF(0, 0, boxWidth, 16)).width();
        l.text = staticLabel(QFontMetricsF(monthBoxFont()).elidedText(subject, Qt::ElideRight, room));
        l.width = boxWidth;
    }
    return l.text;
}

// Rows are kept from 0 in content coordinates, whatever the scroll value, so the bar's range and
// the key cursor can count on rows that are out of sight. Boxes, in widget coordinates, are made
// for the rows in the window.
void KCalendarView::layoutSchedule() {
    const QRectF b = body();
    const QDate d = m_controller->displayDate();
    const QDate first(d.year(), d.month(), 1), last = first.addDays(first.daysInMonth() - 1);
    qreal y = 0;
    // Adds a row at the running height and moves that on, so rows follow without gaps: a month
    // (44), week (28), day (26) and entry (60) start at 0, 44, 72 and 98.
    auto add = [&](ScheduleRow::Kind kind, QDate date, QDate until, int entry, qreal h) {
        m_rows.append({kind, date, until, entry, y, h});
        y += h;
    };
    add(ScheduleRow::Month, first, {}, -1, 44);
    // Begins with the Monday on or before the 1st. Days outside the month are passed over, though
    // the week's heading still names its full seven days, and a week without entries gets no
    // heading.
    for (QDate w = k_calendar_view_detail::weekStart(first); w <= last; w = w.addDays(7)) {
        bool any = false;
        for (int i = 0; i < 7 && !any; ++i) {
            const QDate day = w.addDays(i);
            any = day >= first && day <= last && !entriesOn(day).isEmpty();
        }
        if (!any)
            continue;
        add(ScheduleRow::Week, w, w.addDays(6), -1, 28);
        for (int i = 0; i < 7; ++i) {
            const QDate day = w.addDays(i);
            if (day < first || day > last || entriesOn(day).isEmpty())
                continue;
            add(ScheduleRow::Day, day, {}, -1, 26);
            // An entry over three days of the month gets three rows, one under each day, and the
            // key cursor stops at all three.
            for (int e : entriesOn(day))
                add(ScheduleRow::Entry, day, {}, e, 60);
        }
    }
    m_scroll->blockSignals(true);
    m_scroll->setRange(0, std::max(0, int(y - b.height())));
    m_scroll->setPageStep(int(b.height()));
    m_scroll->setSingleStep(30);
    m_scroll->blockSignals(false);
    const qreal origin = b.top() - m_scroll->value();
    for (auto &r : m_rows) {
        if (r.kind != ScheduleRow::Entry)
            continue;
        // cursorRect() repeats these offsets for rows that have no box, so the two must change
        // together.
        const QRectF rect(b.left() + 64, origin + r.top + 3, b.width() - 72, r.height - 6);
        if (rect.bottom() < b.top() || rect.top() > b.bottom())
            continue;
        m_pieces.append({r.entry, rect});
    }
}

void KCalendarView::scrollToHour(int hour) {
    // In the day and week views the bar counts pixels from midnight: hour 8 is 384. It cuts off by
    // itself what lies past its range.
    m_scroll->setValue(int(std::clamp(hour, 0, 23) * k_calendar_view_detail::kHourH));
}

// The first box laid out wins: for a timed entry that runs over midnight, the one on its first
// visible day. Empty for an unknown id and for an entry without a box, such as one that stands
// only under "+N more" or is scrolled away in the schedule. Agenda rows do not count.
QRectF KCalendarView::entryRect(const QString &id) const {
    for (const Piece &pc : m_pieces)
        if (m_entries[pc.entry].id == id && !pc.agenda)
            return pc.rect;
    return {};
}

CalendarTap KCalendarView::tapAt(QPointF pos) const {
    if (!body().contains(pos))
        return {};
    // A tap on entries carries the hour or day tapped, as a tap beside them would, not the start of
    // the entry on top: what is booked or opened from it is for the slot the user pointed at.
    CalendarTap tap = placeAt(pos);
    // A box answers only where it is drawn: the hours' boxes below the all-day strip, the month's
    // rows below the day names.
    const CalendarViewMode view = m_controller->view();
    const bool timeGrid = view == CalendarViewMode::Day || view == CalendarViewMode::Week;
    const bool inHours = timeGrid && pos.y() >= timeGridTop();
    const bool piecesHere = view != CalendarViewMode::Month || monthGeometry().viewport.contains(pos);
    // A timed box scrolled up can reach behind the strip, so in the day and week views a box
    // answers in its own zone only: all-day ones above timeGridTop(), the others below it.
    auto hits = [&](const Piece &pc) {
        return piecesHere && pc.rect.contains(pos) && (!timeGrid || m_keys[pc.entry].allDayLike != inHours);
    };
    // Backwards, because paintPieces() draws forwards: the last box hit is the one seen on top.
    // The loop inside goes on from it, so tap.entries lists what lies under the point from the top
    // down.
    for (int i = m_pieces.size() - 1; i >= 0; --i)
        if (hits(m_pieces[i])) {
            tap.target = CalendarTap::Target::Entry;
            // Below the weeks placeAt() finds no day, and an agenda row belongs to the selected
            // one.
            if (m_pieces[i].agenda)
                tap.dateTime = k_calendar_view_detail::clockHour(m_controller->selectedDate(), 0);
            if (view == CalendarViewMode::Schedule) {
                // The same entry may stand under several days, so the date is taken from the row
                // at this height in the content, not from the entry.
                const qreal y = pos.y() - body().top() + m_scroll->value();
                for (const ScheduleRow &r : m_rows)
                    if (r.kind == ScheduleRow::Entry && y >= r.top && y < r.top + r.height)
                        tap.dateTime = k_calendar_view_detail::clockHour(r.date, 0);
            }
            for (int k = i; k >= 0; --k)
                if (hits(m_pieces[k]))
                    tap.entries << m_entries[m_pieces[k].entry];
            return tap;
        }
    return tap;
}

// Tells the day or hour under a point without regard to entries. The hour labels, the day headers,
// the month's day names and agenda, and the whole schedule have no slot, and the tap comes back as
// it was made.
CalendarTap KCalendarView::placeAt(QPointF pos) const {
    using namespace k_calendar_view_detail;
    CalendarTap tap;
    const QRectF b = body();
    const QList<QDate> days = visibleDates();
    switch (m_controller->view()) {
    case CalendarViewMode::Day:
    case CalendarViewMode::Week: {
        if (pos.x() < b.left() + kGutter || pos.y() < b.top() + kDayHeaderH)
            return tap;
        const qreal colW = (b.width() - kGutter) / days.size();
        // QRectF::contains() takes the right edge as inside, where the division can give one
        // column too many; the clamp brings it back to the last.
        const int c = std::clamp(int((pos.x() - b.left() - kGutter) / colW), 0, int(days.size()) - 1);
        if (pos.y() < timeGridTop()) {
            tap.target = CalendarTap::Target::AllDaySlot;
            tap.dateTime = clockHour(days[c], 0);
            return tap;
        }
        // The scroll value turns the point into pixels from midnight: 400 px below the top of the
        // hours with the bar at 100 is 500 / 48, so hour 10.
        const int hour = std::clamp(int((pos.y() - timeGridTop() + m_scroll->value()) / kHourH), 0, 23);
        tap.target = CalendarTap::Target::Slot;
        tap.dateTime = clockHour(days[c], hour);
        return tap;
    }
    case CalendarViewMode::Month: {
        const MonthGeometry g = monthGeometry();
        const qreal y = pos.y() - g.gridTop;
        if (pos.y() < g.viewport.top() || y < 0 || y >= g.gridH)
            return tap;
        // The reverse of the k / 7 and k % 7 that place the cells, with both parts held to the
        // grid at its edges.
        const int k = std::clamp(int(y / g.cellH), 0, 5) * 7 + std::clamp(int(pos.x() / g.cellW), 0, 6);
        tap.target = CalendarTap::Target::MonthCell;
        tap.dateTime = clockHour(days[k], 0);
        return tap;
    }
    case CalendarViewMode::Schedule:
        break;
    }
    return tap;
}

void KCalendarView::mousePressEvent(QMouseEvent *e) {
    m_pressAt = e->position();
    QWidget::mousePressEvent(e);
}

void KCalendarView::mouseReleaseEvent(QMouseEvent *e) {
    // A press that moved by more than 8 px, across and down added together, is a drag and gives no
    // tap: 5 across and 4 down make 9.
    if (e->button() != Qt::LeftButton || (e->position() - m_pressAt).manhattanLength() > 8)
        return;
    const CalendarTap tap = tapAt(e->position());
    // The keyboard goes on from where the mouse pressed.
    m_keyCursor = false;
    switch (tap.target) {
    case CalendarTap::Target::MonthCell:
    case CalendarTap::Target::AllDaySlot:
    case CalendarTap::Target::Slot:
        m_cursorEntry = -1;
        // Set before the date, because setSelectedDate() describes the cursor at once through its
        // signal. -1 stands for the all-day strip; a month cell has no hour and leaves the old
        // one.
        if (tap.target != CalendarTap::Target::MonthCell)
            m_cursorHour = tap.target == CalendarTap::Target::Slot ? tap.dateTime.time().hour() : -1;
        m_controller->setSelectedDate(tap.dateTime.date());
        // Needed when the tapped day was selected already: the controller then emits nothing, but
        // the hour or entry under the cursor may have changed.
        describeCursor();
        update();
        break;
    case CalendarTap::Target::Entry:
    case CalendarTap::Target::Header:
        break;
    }
    // Sent for entries too, where the selected day is left alone, and for a point without a slot.
    emit tapped(tap);
}

void KCalendarView::wheelEvent(QWheelEvent *e) {
    if (m_scroll->isHidden())
        return QWidget::wheelEvent(e);
    // A notch of a common wheel is a delta of 120 and scrolls 60 px; turning away from the user is
    // positive and goes up.
    m_scroll->setValue(m_scroll->value() - e->angleDelta().y() / 2);
    e->accept();
}

// The list that m_cursorEntry is an index into: the rows of the schedule, the entries of the
// selected day in the month, or those of one hour or the all-day strip in the day and week views.
// pressCursor(), cursorRect() and keepCursorVisible() count schedule rows in this same order.
QList<int> KCalendarView::cursorEntries() const {
    const CalendarViewMode view = m_controller->view();
    if (view == CalendarViewMode::Schedule) {
        QList<int> out;
        for (const ScheduleRow &r : m_rows)
            if (r.kind == ScheduleRow::Entry)
                out << r.entry;
        return out;
    }
    const QDate day = m_controller->selectedDate();
    const QList<int> all = entriesOn(day);
    if (view == CalendarViewMode::Month)
        return all;
    QList<int> out;
    using k_calendar_view_detail::clockHour;
    const QDateTime dayStart = clockHour(day, 0), dayEnd = clockHour(day.addDays(1), 0);
    for (int i : all) {
        if (m_keys[i].allDayLike) {
            if (m_cursorHour < 0)
                out << i;
            continue;
        }
        if (m_cursorHour < 0)
            continue;
        const QDateTime slot = clockHour(day, m_cursorHour);
        const QDateTime s = std::max(m_entries[i].start, dayStart), e = std::min(CalendarLayout::endOf(m_entries[i]), dayEnd);
        // The entry overlaps the slot's hour. The last test keeps one without length: from 10:00
        // to 10:00 its end is not past the slot's start, but its start lies in the slot. One from
        // 09:00 to 10:00 fails both and stays with the hour before.
        if (s < slot.addSecs(3600) && (e > slot || s >= slot))
            out << i;
    }
    return out;
}

// Brings the day into view first and selects it second. The other way round, the selection would
// be described while the day's entries are not filed yet, and a screen reader would hear "no
// events".
void KCalendarView::moveCursorDay(const QDate &day) {
    // Adding days or months past the dates Qt can hold gives an invalid date; the cursor then
    // stays where it is.
    if (!day.isValid())
        return;
    m_cursorEntry = -1;
    const QDate shown = m_controller->displayDate();
    switch (m_controller->view()) {
    case CalendarViewMode::Day:
        m_controller->setDisplayDate(day);
        break;
    case CalendarViewMode::Week:
        if (!visibleDates().contains(day))
            m_controller->setDisplayDate(day);
        break;
    case CalendarViewMode::Month:
    case CalendarViewMode::Schedule:
        // Compared by month and not by visibleDates(): a day of the next month may already stand
        // in the grid, yet moving onto it turns to that month.
        if (day.year() != shown.year() || day.month() != shown.month())
            m_controller->setDisplayDate(day);
        break;
    }
    m_controller->setSelectedDate(day);
}

// Emits what a tap at the cursor would, except that it names the one entry the cursor is on and
// not the whole stack under a point.
void KCalendarView::pressCursor() {
    const QList<int> here = cursorEntries();
    const bool onEntry = m_cursorEntry >= 0 && m_cursorEntry < here.size();
    // Like a tap: the day or hour the cursor is on, with the entry when it is on one.
    CalendarTap tap;
    const QDate day = m_controller->selectedDate();
    switch (m_controller->view()) {
    case CalendarViewMode::Month:
        tap.target = CalendarTap::Target::MonthCell;
        tap.dateTime = k_calendar_view_detail::clockHour(day, 0);
        break;
    case CalendarViewMode::Day:
    case CalendarViewMode::Week:
        tap.target = m_cursorHour < 0 ? CalendarTap::Target::AllDaySlot : CalendarTap::Target::Slot;
        // The strip's -1 becomes hour 0, the same date-time that placeAt() gives for it.
        tap.dateTime = k_calendar_view_detail::clockHour(day, std::max(0, m_cursorHour));
        break;
    case CalendarViewMode::Schedule: {
        if (!onEntry)
            return; // the schedule has only entries to press
        // Counts entry rows up to the cursor's index to find the day that row stands under, which
        // for an entry over several days need not be its first.
        int n = -1;
        for (const ScheduleRow &r : m_rows)
            if (r.kind == ScheduleRow::Entry && ++n == m_cursorEntry)
                tap.dateTime = k_calendar_view_detail::clockHour(r.date, 0);
        break;
    }
    }
    if (onEntry) {
        tap.target = CalendarTap::Target::Entry;
        tap.entries << m_entries[here[m_cursorEntry]];
    }
    emit tapped(tap);
}

// Where to draw the ring: the entry's box when the cursor is on an entry that has one, otherwise
// the day or hour itself. Empty when there is nothing to ring.
QRectF KCalendarView::cursorRect() const {
    using namespace k_calendar_view_detail;
    const QRectF b = body();
    const QList<int> here = cursorEntries();
    const int entry = m_cursorEntry >= 0 && m_cursorEntry < here.size() ? here[m_cursorEntry] : -1;
    const QList<QDate> days = visibleDates();
    const int k = days.indexOf(m_controller->selectedDate());
    // The area ties the search to the selected day, since an entry that goes on over several days
    // can have a box in each.
    auto pieceIn = [&](const QRectF &area, bool agenda) -> QRectF {
        for (const Piece &pc : m_pieces)
            if (pc.entry == entry && pc.agenda == agenda && pc.rect.intersects(area))
                return pc.rect;
        return {};
    };
    switch (m_controller->view()) {
    case CalendarViewMode::Day:
    case CalendarViewMode::Week: {
        if (k < 0)
            return {};
        const qreal colW = (b.width() - kGutter) / days.size();
        const qreal x = b.left() + kGutter + k * colW;
        // Without all-day rows the strip's cell has no height, and paintEvent() rings nothing.
        const QRectF cell = m_cursorHour < 0
            ? QRectF(x, b.top() + kDayHeaderH, colW, m_allDayRows * kAllDayRowH)
            : QRectF(x, timeGridTop() - m_scroll->value() + m_cursorHour * kHourH, colW, kHourH);
        const QRectF piece = entry >= 0 ? pieceIn(QRectF(x, b.top(), colW, b.height()), false) : QRectF();
        return piece.isEmpty() ? cell : piece;
    }
    case CalendarViewMode::Month: {
        if (k < 0)
            return {};
        const MonthGeometry g = monthGeometry();
        const QRectF cell(b.left() + (k % 7) * g.cellW, g.gridTop + (k / 7) * g.cellH, g.cellW, g.cellH);
        if (entry < 0)
            return cell;
        // An entry the cell has no room for is ringed in the agenda, where the selected day's are listed.
        QRectF piece = pieceIn(cell, false);
        if (piece.isEmpty())
            piece = pieceIn(b, true);
        return piece.isEmpty() ? cell : piece;
    }
    case CalendarViewMode::Schedule: {
        // Worked out from the rows and not from m_pieces, where rows outside the window have no
        // box.
        int n = -1;
        for (const ScheduleRow &r : m_rows)
            if (r.kind == ScheduleRow::Entry && ++n == m_cursorEntry)
                return QRectF(b.left() + 64, b.top() - m_scroll->value() + r.top + 3, b.width() - 72, r.height - 6);
        return {};
    }
    }
    return {};
}

void KCalendarView::keepCursorVisible() {
    using namespace k_calendar_view_detail;
    if (m_scroll->isHidden())
        return;
    // Both are measured from the start of the scrolled content, as the bar's value is, not in the
    // widget.
    qreal top = 0, height = 0;
    switch (m_controller->view()) {
    case CalendarViewMode::Day:
    case CalendarViewMode::Week:
        // The all-day strip stands above the scrolled hours, so it is in view whatever the bar's
        // value.
        if (m_cursorHour < 0)
            return;
        top = m_cursorHour * kHourH;
        height = kHourH;
        break;
    case CalendarViewMode::Month: {
        const int k = visibleDates().indexOf(m_controller->selectedDate());
        if (k < 0)
            return;
        const MonthGeometry g = monthGeometry();
        top = (k / 7) * g.cellH;
        height = g.cellH;
        break;
    }
    case CalendarViewMode::Schedule: {
        int n = -1;
        for (const ScheduleRow &r : m_rows)
            if (r.kind == ScheduleRow::Entry && ++n == m_cursorEntry) {
                top = r.top;
                height = r.height;
            }
        if (height <= 0)
            return;
        break;
    }
    }
    // The layouts set the page step to the height that shows scrolled content, so it serves as the
    // window's height here.
    const int view = m_scroll->pageStep();
    // Scrolls no further than needed. Hour 20 reaches from 960 to 1008 px; in a window of 500 the
    // bar goes to 508, which puts the hour at the lower edge. The new value lays the boxes out
    // again through valueChanged.
    if (top < m_scroll->value())
        m_scroll->setValue(int(top));
    else if (top + height > m_scroll->value() + view)
        m_scroll->setValue(int(std::ceil(top + height - view)));
}

// Says where the cursor is, for screen readers: the days are painted and have no child widgets to
// be read. It counts the entries at the cursor, so it has to follow both the layout and the move
// of the cursor.
void KCalendarView::describeCursor() {
    using k_calendar_view_detail::fmt;
    const QList<int> here = cursorEntries();
    const QLocale loc;
    QString text;
    if (m_cursorEntry >= 0 && m_cursorEntry < here.size()) {
        // An entry over more than one day says its last day too: heard on its second day, the
        // start alone reads as if it were over.
        const CalendarEntry &e = m_entries[here[m_cursorEntry]];
        const EntryKey &key = m_keys[here[m_cursorEntry]];
        const bool days = key.last > key.first;
        text = e.subject + QStringLiteral(", ") + fmt(e.start.date(), QStringLiteral("dddd, d MMMM yyyy"));
        if (key.allDayLike) {
            if (days)
                text += QStringLiteral(" to ") + fmt(key.last, QStringLiteral("dddd, d MMMM yyyy"));
            text += QStringLiteral(", all day");
        } else {
            // endOf() and not e.end, so that the hours spoken are the ones the box is drawn with.
            // An entry that ends on a later day has the weekday before its end, as in "22:00 -
            // Tuesday 02:00".
            const QDateTime end = CalendarLayout::endOf(e);
            text += QStringLiteral(", ") + loc.toString(e.start.time(), QStringLiteral("HH:mm")) + QStringLiteral(" - ") +
                    (days ? fmt(end.date(), QStringLiteral("dddd ")) : QString()) + loc.toString(end.time(), QStringLiteral("HH:mm"));
        }
    } else if (m_controller->view() != CalendarViewMode::Schedule) {
        text = fmt(m_controller->selectedDate(), QStringLiteral("dddd, d MMMM yyyy"));
        // The hour is padded to two digits, so hour 9 is heard as ", 09:00".
        if (m_controller->view() != CalendarViewMode::Month)
            text += m_cursorHour < 0 ? QStringLiteral(", all day") : QStringLiteral(", %1:00").arg(m_cursorHour, 2, 10, QLatin1Char('0'));
        text += here.isEmpty() ? QStringLiteral(", no events")
                               : here.size() == 1 ? QStringLiteral(", 1 event") : QStringLiteral(", %1 events").arg(here.size());
    } else {
        text = here.isEmpty() ? QStringLiteral("No events this month") : QStringLiteral("%1 events this month").arg(here.size());
    }
    // Setting the description notifies assistive software, so a text that is the same is not set
    // again.
    if (accessibleDescription() != text)
        setAccessibleDescription(text);
}

void KCalendarView::keyPressEvent(QKeyEvent *e) {
    const CalendarViewMode view = m_controller->view();
    // Keys held with Ctrl, Alt or Meta are left to the base class, which passes them on to the
    // parent.
    if (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return QWidget::keyPressEvent(e);
    // After the period was turned with the buttons, the cursor starts on the date shown.
    if (view != CalendarViewMode::Schedule && !visibleDates().contains(m_controller->selectedDate()))
        moveCursorDay(m_controller->displayDate());
    const QDate day = m_controller->selectedDate();
    const bool schedule = view == CalendarViewMode::Schedule, timeGrid = view == CalendarViewMode::Day || view == CalendarViewMode::Week;
    auto stepEntry = [this](int by) {
        const int n = int(cursorEntries().size());
        // With no entry chosen (-1), a step forward begins at the first and a step back at the
        // last. After that it moves by one and stops at either end.
        if (n > 0)
            m_cursorEntry = std::clamp(m_cursorEntry < 0 ? (by > 0 ? 0 : n - 1) : m_cursorEntry + by, 0, n - 1);
    };
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int by = e->key() == Qt::Key_Left ? -1 : 1;
        if (schedule)
            stepEntry(by);
        else
            moveCursorDay(day.addDays(by));
        break;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int by = e->key() == Qt::Key_Up ? -1 : 1;
        if (schedule) {
            stepEntry(by);
        } else if (timeGrid) {
            m_cursorEntry = -1;
            // -1, the all-day strip, can be reached only while the strip has rows; otherwise the
            // top is hour 0.
            m_cursorHour = std::clamp(m_cursorHour + by, m_allDayRows > 0 ? -1 : 0, 23);
        } else {
            moveCursorDay(day.addDays(7 * by));
        }
        break;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // Moves by the period the view turns. By months the day is kept where the month has it: 31
        // January goes on to the last day of February.
        const int by = e->key() == Qt::Key_PageUp ? -1 : 1;
        if (view == CalendarViewMode::Day)
            moveCursorDay(day.addDays(by));
        else if (view == CalendarViewMode::Week)
            moveCursorDay(day.addDays(7 * by));
        else
            moveCursorDay(day.addMonths(by));
        break;
    }
    case Qt::Key_Home:
        moveCursorDay(Clock::now().date());
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A key held down repeats, but one press is to give one tap. The repeats are accepted all
        // the same, so that they do not go on to a parent.
        if (!e->isAutoRepeat())
            pressCursor();
        e->accept();
        return;
    default:
        return QWidget::keyPressEvent(e);
    }
    if (timeGrid && m_cursorHour < 0 && m_allDayRows == 0)
        m_cursorHour = 0; // a day without an all-day strip
    // From here the hour is settled, and the cursor is scrolled to and described anew: the
    // description that moveCursorDay() set off was still made with the hour from before.
    m_keyCursor = true;
    keepCursorVisible();
    describeCursor();
    update();
    e->accept();
}

bool KCalendarView::focusNextPrevChild(bool next) {
    // Tab steps through the entries where the cursor is before the focus moves on; children (the
    // period buttons) pass their Tab up here and go on as usual.
    if (hasFocus()) {
        const int n = int(cursorEntries().size());
        const int to = m_cursorEntry + (next ? 1 : -1);
        // The day or hour itself (-1) is a stop too, except in the schedule, which has just its
        // entries. On a day with two entries Tab goes from -1 to 0 to 1 and then on to the next
        // widget; Shift+Tab takes the same way back.
        const int least = m_controller->view() == CalendarViewMode::Schedule ? 0 : -1;
        if (to >= least && to < n) {
            m_cursorEntry = to;
            m_keyCursor = true;
            keepCursorVisible();
            describeCursor();
            update();
            return true;
        }
        // The focus moves on, so the cursor goes back to the day or hour and a later Tab into the
        // view begins there.
        m_cursorEntry = -1;
        describeCursor();
        update();
    }
    return QWidget::focusNextPrevChild(next);
}

void KCalendarView::focusInEvent(QFocusEvent *e) {
    // The ring needs this flag besides the focus, so a view focused by a click shows none until a
    // key moves the cursor.
    if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason)
        m_keyCursor = true;
    describeCursor();
    update();
    QWidget::focusInEvent(e);
}

void KCalendarView::focusOutEvent(QFocusEvent *e) {
    // Takes the ring away, which is drawn only while the view has the focus.
    update();
    QWidget::focusOutEvent(e);
}

// Draws the kit's own look: a white card with a colour bar in the schedule, a plain box in the
// month's cells, and a filled rounded box for the hours, the all-day strip and the agenda. An
// entry without a valid colour takes kSelected.
void KCalendarView::paintDefaultEntry(QPainter &p, const QRectF &r, const CalendarEntry &e, const EntryPaint &how) {
    using namespace k_calendar_view_detail;
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = e.color.isValid() ? e.color : kSelected;
    if (how.view == CalendarViewMode::Schedule) {
        p.setPen(QPen(KitColors::grey300, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.fillRect(QRectF(r.left(), r.top(), 5, r.height()), c);
        const QFont f = k_calendar_view_detail::textFont(13, 700);
        p.setFont(f);
        p.setPen(QColor(0x21, 0x21, 0x21));
        const QFontMetricsF fm(f);
        p.drawText(QRectF(r.left() + 12, r.top() + 4, r.width() - 18, fm.height()), Qt::AlignLeft | Qt::AlignVCenter | KitText::ownDirection(e.subject),
                   fm.elidedText(e.subject, Qt::ElideRight, r.width() - 18));
        p.setFont(k_calendar_view_detail::textFont(11));
        p.setPen(KitColors::grey600);
        const QString when = CalendarLayout::spanText(e);
        p.drawText(QRectF(r.left() + 12, r.top() + 4 + fm.height(), r.width() - 18, r.height() - fm.height() - 8), Qt::AlignLeft | Qt::AlignTop,
                   e.notes.isEmpty() ? when : when + QStringLiteral("  ·  ") + e.notes);
        return;
    }
    if (how.view == CalendarViewMode::Month && !how.agenda) {
        paintMonthBox(p, r, e, nullptr);
        return;
    }
    p.setPen(QPen(KitColors::withAlpha(c, 0.5), 1));
    p.setBrush(c);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    // Day and week boxes with room for it, and the month's agenda rows, say the hours under the subject.
    const bool tall = ((how.view == CalendarViewMode::Day || how.view == CalendarViewMode::Week) && r.height() > 34) ||
                      (how.agenda && r.height() >= 30);
    const QFont f = k_calendar_view_detail::textFont(12, 600);
    p.setFont(f);
    p.setPen(Qt::white);
    const QFontMetricsF fm(f);
    const QRectF text = r.adjusted(4, 1, -3, -1);
    // One hour gives a box of 48 - 2 = 46 px and gets the second part. Three quarters give 36 - 2
    // = 34, which is not above 34, so the subject stands alone and centred, as it does in the 20
    // px boxes of the strip.
    if (!tall) {
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | KitText::ownDirection(e.subject), fm.elidedText(e.subject, Qt::ElideRight, text.width()));
        return;
    }
    p.drawText(QRectF(text.left(), text.top() + 2, text.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter | KitText::ownDirection(e.subject),
               fm.elidedText(e.subject, Qt::ElideRight, text.width()));
    const QFont small = k_calendar_view_detail::textFont(10);
    p.setFont(small);
    const QFontMetricsF sfm(small);
    // The hours and notes in whole lines, as many as the box holds, the last cut with an ellipsis:
    // wrapped by the painter they were cut through at the box's bottom, and through their letters
    // in a narrow box.
    const QString sub = CalendarLayout::hoursText(e);
    const QRectF rest(text.left(), text.top() + 2 + fm.height(), text.width(), text.height() - fm.height() - 2);
    const int room = int(rest.height() / sfm.lineSpacing());
    if (room < 1)
        return;
    // The line separator starts the notes on a line of their own. When the box has room for a
    // single line, wholeLines() joins hours and notes on it and cuts the end.
    const QStringList lines = k_calendar_view_detail::wholeLines(e.notes.isEmpty() ? sub : sub + QChar::LineSeparator + e.notes, small, rest.width(), room);
    for (qsizetype i = 0; i < lines.size(); ++i)
        p.drawText(QRectF(rest.left(), rest.top() + i * sfm.lineSpacing(), rest.width(), sfm.lineSpacing()), Qt::AlignLeft | Qt::AlignTop,
                   lines[i]);
}

// A month box: square corners, no antialiasing (a month holds hundreds of them), the subject on one
// line; `label` is the subject already elided to this box, or null to elide it here.
void KCalendarView::paintMonthBox(QPainter &p, const QRectF &r, const CalendarEntry &e, const QStaticText *label) {
    using namespace k_calendar_view_detail;
    const QColor c = e.color.isValid() ? e.color : kSelected;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(r, c);
    p.setPen(KitColors::withAlpha(c, 0.5));
    p.setBrush(Qt::NoBrush);
    // A 1 px outline without antialiasing reaches one pixel past the rectangle at the right and
    // the bottom, so it is drawn that much smaller.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setFont(monthBoxFont());
    p.setPen(Qt::white);
    const QRectF text = monthBoxText(r);
    // The label must have been elided for this same width, as it is drawn here without another
    // cut.
    const QStaticText shown = label ? *label : staticLabel(QFontMetricsF(monthBoxFont()).elidedText(e.subject, Qt::ElideRight, text.width()));
    // A subject written right to left ends at the box's right.
    const qreal left = e.subject.isRightToLeft() ? text.right() - shown.size().width() : text.left();
    p.drawStaticText(QPointF(left, text.top() + (text.height() - monthBoxLineH()) / 2), shown);
}

// Draws from what the last layout left and changes nothing itself. The buttons and the scroll bar
// are child widgets that paint themselves, so the background covers just the body.
void KCalendarView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(body(), palette().color(QPalette::Base));
    switch (m_controller->view()) {
    case CalendarViewMode::Day:
    case CalendarViewMode::Week:
        paintTimeGrid(p, visibleDates());
        break;
    case CalendarViewMode::Month:
        paintMonth(p);
        break;
    case CalendarViewMode::Schedule:
        paintSchedule(p);
        break;
    }
    // The ring comes last, so that no entry covers it.
    if (hasFocus() && m_keyCursor) {
        const QRectF r = cursorRect();
        if (!r.isEmpty()) {
            p.save();
            // Under the fixed headers: an hour or a week scrolled out of view is not ringed on top of them.
            QRectF clip = body();
            const CalendarViewMode view = m_controller->view();
            if ((view == CalendarViewMode::Day || view == CalendarViewMode::Week) && m_cursorHour >= 0)
                clip.setTop(timeGridTop());
            else if (view == CalendarViewMode::Month)
                clip = monthGeometry().viewport;
            p.setClipRect(clip);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(Qt::NoBrush);
            // A wide white stroke with a thin dark dashed one over it: one of the two stands out
            // on pale cells as well as on coloured boxes.
            p.setPen(QPen(Qt::white, 3));
            p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
            p.setPen(QPen(QColor(0x21, 0x21, 0x21), 1.5, Qt::DashLine));
            p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
            p.restore();
        }
    }
}

void KCalendarView::paintPieces(QPainter &p, PieceSet set) {
    const EntryPaint base{m_controller->view()};
    // The same condition under which layoutMonth() prepared the labels. setEntryPainter() lays out
    // again, so a box never reaches paintMonthBox() without its label.
    const bool kitMonth = !m_painter && base.view == CalendarViewMode::Month;
    for (const Piece &pc : m_pieces) {
        // AllDayStrip passes the all-day boxes, Hours the others, and All skips the test.
        if (set != PieceSet::All && m_keys[pc.entry].allDayLike != (set == PieceSet::AllDayStrip))
            continue;
        // Saved and restored around each box, so that a pen, font or clip set by a custom painter
        // does not reach the next one.
        p.save();
        // Cut with the clip the caller has set, not put in its place: a box scrolled halfway out
        // would otherwise paint over the headers. The extra pixel leaves room for smoothed edges.
        p.setClipRect(pc.rect.adjusted(-1, -1, 1, 1), Qt::IntersectClip);
        EntryPaint how = base;
        how.agenda = pc.agenda;
        if (m_painter)
            m_painter(p, pc.rect, m_entries[pc.entry], how);
        else if (kitMonth && !pc.agenda)
            paintMonthBox(p, pc.rect, m_entries[pc.entry], &pc.label);
        else
            paintDefaultEntry(p, pc.rect, m_entries[pc.entry], how);
        p.restore();
    }
}

void KCalendarView::paintTimeGrid(QPainter &p, const QList<QDate> &days) {
    using namespace k_calendar_view_detail;
    const QRectF b = body();
    // The same width as in layoutTimeGrid() and placeAt(), so that lines, boxes and taps fall on
    // the same columns.
    const qreal colW = (b.width() - kGutter) / days.size();
    const qreal top = timeGridTop();
    const QDate today = Clock::now().date();
    const QColor line = KitColors::grey300;
    const QColor text = palette().color(QPalette::WindowText);
    // Day headers.
    for (int c = 0; c < days.size(); ++c) {
        const QRectF col(b.left() + kGutter + c * colW, b.top(), colW, kDayHeaderH);
        p.setFont(k_calendar_view_detail::textFont(11));
        p.setPen(KitColors::grey600);
        p.drawText(QRectF(col.left(), col.top() + 2, col.width(), 16), Qt::AlignCenter, fmt(days[c], QStringLiteral("ddd")));
        const QRectF num(col.center().x() - 12, col.top() + 18, 24, 24);
        p.setRenderHint(QPainter::Antialiasing);
        if (days[c] == today) {
            p.setPen(Qt::NoPen);
            p.setBrush(kSelected);
            p.drawEllipse(num);
            p.setPen(Qt::white);
        } else {
            p.setPen(text);
        }
        p.setFont(k_calendar_view_detail::textFont(14, 600));
        p.drawText(num, Qt::AlignCenter, QString::number(days[c].day()));
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(line);
    p.drawLine(QPointF(b.left(), top - 1), QPointF(b.right(), top - 1));
    // The time grid, clipped below the headers.
    p.save();
    p.setClipRect(QRectF(b.left(), top, b.width(), b.bottom() - top));
    const qreal origin = top - m_scroll->value();
    // Saturday (6) and Sunday (7) are shaded before the lines are drawn, or the shade would cover
    // them.
    for (int c = 0; c < days.size(); ++c)
        if (days[c].dayOfWeek() >= 6)
            p.fillRect(QRectF(b.left() + kGutter + c * colW, top, colW, b.bottom() - top), kWeekend);
    p.setFont(k_calendar_view_detail::textFont(10));
    for (int h = 0; h < 24; ++h) {
        const qreal y = origin + h * kHourH;
        p.setPen(line);
        p.drawLine(QPointF(b.left() + kGutter - 4, y), QPointF(b.right(), y));
        p.setPen(KitColors::grey600);
        // An hour whose line is just below the headers has its label moved down whole under them,
        // not cut in half by them.
        QRectF label(b.left(), y - 8, kGutter - 8, 16);
        if (y >= top && label.top() < top)
            label.moveTop(top);
        // Midnight has a line but no label.
        if (h > 0)
            p.drawText(label, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')));
    }
    // One line more than there are days, to close the last column.
    for (int c = 0; c <= days.size(); ++c) {
        p.setPen(line);
        const qreal x = b.left() + kGutter + c * colW;
        p.drawLine(QPointF(x, top), QPointF(x, b.bottom()));
    }
    p.restore();
    // The strip's boxes below the day headers, the hours' boxes below the strip: an entry that starts
    // above the hours scrolled into view covers neither.
    const qreal stripTop = b.top() + kDayHeaderH;
    p.save();
    p.setClipRect(QRectF(b.left() + kGutter, stripTop, b.width() - kGutter, top - stripTop));
    paintPieces(p, PieceSet::AllDayStrip);
    p.restore();
    p.save();
    p.setClipRect(QRectF(b.left() + kGutter, top, b.width() - kGutter, b.bottom() - top));
    paintPieces(p, PieceSet::Hours);
    p.restore();
    // Entries of the all-day strip that did not fit.
    p.setFont(k_calendar_view_detail::textFont(10, 600));
    p.setPen(KitColors::grey600);
    // value() gives 0 for a day that is not in the map, so nothing is drawn there. The mark comes
    // after the boxes and lies over the bottom of the strip.
    for (int c = 0; c < days.size(); ++c)
        if (const int more = m_hiddenCount.value(days[c]))
            p.drawText(QRectF(b.left() + kGutter + c * colW, top - 14, colW - 4, 14), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("+%1").arg(more));
}

void KCalendarView::paintMonth(QPainter &p) {
    using namespace k_calendar_view_detail;
    const QRectF b = body();
    const MonthGeometry g = monthGeometry();
    const qreal gridH = g.gridH, cellW = g.cellW, cellH = g.cellH;
    const QList<QDate> days = visibleDates();
    const QDate shownMonth = m_controller->displayDate(), today = Clock::now().date(), selected = m_controller->selectedDate();
    const QColor text = palette().color(QPalette::WindowText);
    p.setFont(k_calendar_view_detail::textFont(11, 600));
    p.setPen(KitColors::grey600);
    // The first seven cells run from Monday to Sunday, so they give the names for all six weeks.
    for (int i = 0; i < 7; ++i)
        p.drawText(QRectF(b.left() + i * cellW, b.top(), cellW, kDayNamesH), Qt::AlignCenter, fmt(days[i], QStringLiteral("ddd")));
    p.save();
    // Weeks, boxes and agenda move with the scroll value. The clip keeps them out of the line of
    // day names, which is drawn before it and stays in place.
    p.setClipRect(g.viewport);
    p.setPen(KitColors::grey300);
    for (int r = 0; r <= 6; ++r)
        p.drawLine(QPointF(b.left(), g.gridTop + r * cellH), QPointF(b.right(), g.gridTop + r * cellH));
    for (int c = 1; c < 7; ++c)
        p.drawLine(QPointF(b.left() + c * cellW, g.gridTop), QPointF(b.left() + c * cellW, g.gridTop + gridH));
    const QFont num = k_calendar_view_detail::textFont(12, 600);
    for (int k = 0; k < days.size(); ++k) {
        const QRectF cell(b.left() + (k % 7) * cellW, g.gridTop + (k / 7) * cellH, cellW, cellH);
        const QRectF n(cell.center().x() - 10, cell.top() + 1, 20, 20);
        p.setFont(num);
        if (days[k] == today) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(kSelected);
            p.drawEllipse(n);
            p.setPen(Qt::white);
        } else {
            // The other months' days are lighter, but still read at 4.5:1: they can be chosen too.
            p.setPen(days[k].month() == shownMonth.month() ? text : KitColors::grey600);
        }
        p.drawText(n, Qt::AlignCenter, QString::number(days[k].day()));
        if (days[k] == selected) {
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QPen(kSelected, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(cell.adjusted(1, 1, -1, -1));
        }
        // Stands in the bottom 15 px that layoutMonth() kept free of boxes when a day has more
        // entries than fit.
        if (const int more = m_hiddenCount.value(days[k])) {
            p.setFont(k_calendar_view_detail::textFont(10, 600));
            p.setPen(KitColors::grey600);
            p.drawText(QRectF(cell.left() + 3, cell.bottom() - 15, cell.width() - 6, 14), Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("+%1 more").arg(more));
        }
    }
    if (m_showAgenda) {
        // The agenda begins right under the sixth week. Its heading ends 28 px down, just above
        // the first row, which layoutMonth() puts at 30.
        const qreal top = g.gridTop + gridH;
        p.setFont(k_calendar_view_detail::textFont(13, 600));
        p.setPen(text);
        p.drawText(QRectF(b.left() + 8, top + 4, b.width() - 16, 24), Qt::AlignLeft | Qt::AlignVCenter, fmt(selected, QStringLiteral("dddd, d MMMM")));
        if (entriesOn(selected).isEmpty()) {
            p.setFont(k_calendar_view_detail::textFont(12));
            p.setPen(KitColors::grey600);
            p.drawText(QRectF(b.left() + 8, top + 30, b.width() - 16, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("No events"));
        }
    }
    // After the cells, so that boxes lie over the grid lines and the selected day's frame, and
    // within the clip set above.
    paintPieces(p);
    p.restore();
}

void KCalendarView::paintSchedule(QPainter &p) {
    const QRectF b = body();
    // The rows count from the top of the content; this turns them into widget coordinates, as
    // layoutSchedule() does for the boxes.
    const qreal origin = b.top() - m_scroll->value();
    p.save();
    p.setClipRect(b);
    const QColor text = palette().color(QPalette::WindowText);
    using k_calendar_view_detail::fmt;
    for (const ScheduleRow &r : m_rows) {
        const QRectF rr(b.left() + 8, origin + r.top, b.width() - 16, r.height);
        if (rr.bottom() < b.top() || rr.top() > b.bottom())
            continue;
        switch (r.kind) {
        case ScheduleRow::Month:
            p.setFont(k_calendar_view_detail::textFont(18, 700));
            p.setPen(text);
            p.drawText(rr, Qt::AlignLeft | Qt::AlignVCenter, fmt(r.date, QStringLiteral("MMMM yyyy")));
            break;
        case ScheduleRow::Week:
            p.setFont(k_calendar_view_detail::textFont(11, 600));
            p.setPen(KitColors::grey600);
            p.drawText(rr, Qt::AlignLeft | Qt::AlignVCenter,
                       fmt(r.date, QStringLiteral("dd MMM")) + QStringLiteral(" - ") + fmt(r.until, QStringLiteral("dd MMM")));
            break;
        case ScheduleRow::Day:
            p.setFont(k_calendar_view_detail::textFont(12, 600));
            p.setPen(r.date == Clock::now().date() ? k_calendar_view_detail::kSelected : text);
            p.drawText(rr.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, fmt(r.date, QStringLiteral("dddd")) + QStringLiteral(" ") + QString::number(r.date.day()));
            break;
        // Entries are drawn from their boxes by paintPieces() below; the rows here are the
        // headings.
        case ScheduleRow::Entry:
            break;
        }
    }
    // layoutSchedule() adds the month's heading in any case, so a single row means that no day of
    // the month has an entry.
    if (m_rows.size() <= 1) {
        p.setFont(k_calendar_view_detail::textFont(13));
        p.setPen(KitColors::grey600);
        p.drawText(b.adjusted(8, 50, -8, 0), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("No events this month"));
    }
    paintPieces(p);
    p.restore();
}
