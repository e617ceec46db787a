/*
 * Asks the user for a date range, a time of day or a single day, each in a KitModal dialog, and
 * hands the answer back through a coroutine. The range and time dialogs are widgets that keep
 * their own state and close themselves with a QVariant, which the waiting coroutine unpacks;
 * closing without a value comes out as nullopt. Range and time requests first look for a
 * replacement picker held in a function-local static and show no dialog if one is set. Both
 * calendars go through makeReadable, which must run after the calendar has its accessible name.
 */
#include "widgets/calendar/k_date_pickers.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "widgets/kit_accessibility.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"

namespace k_date_pickers_detail {
// Returned by reference, so that setRangePicker assigns the very object pickRange reads; it is
// built on first use and then shared by the whole process.
KDatePickers::RangePicker &rangePicker() {
    static KDatePickers::RangePicker p;
    return p;
}
KDatePickers::TimePicker &timePicker() {
    static KDatePickers::TimePicker p;
    return p;
}

// Hands the buttons back through the reference parameters, so the caller's pointers are set only
// once this has returned; connect to them after the call. The row has no parent until the caller
// adds it to a layout.
QHBoxLayout *buttonRow(QWidget *owner, QPushButton *&cancel, QPushButton *&ok) {
    auto *row = new QHBoxLayout;
    cancel = new QPushButton(QStringLiteral("Cancel"), owner);
    cancel->setObjectName(QStringLiteral("pickerCancel"));
    ok = new QPushButton(QStringLiteral("OK"), owner);
    ok->setObjectName(QStringLiteral("pickerOk"));
    ok->setDefault(true);
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(ok);
    return row;
}
} // namespace k_date_pickers_detail

// An invalid m_start means nothing is chosen, and a valid m_start with an invalid m_end means the
// first day is chosen and the last is awaited. An initial range is taken over only if both its
// days are valid.
KDateRangeSelector::KDateRangeSelector(QDate first, QDate last, std::optional<KDateRange> initial, QWidget *parent)
    : QWidget(parent) {
    auto *lay = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("rangeSummary"));
    kInfoLabelStyle().applyTo(m_summary);
    lay->addWidget(m_summary);
    m_cal = new QCalendarWidget(this);
    m_cal->setObjectName(QStringLiteral("rangeCalendar"));
    m_cal->setAccessibleName(QStringLiteral("Choose the first and the last day"));
    m_cal->setDateRange(first, last);
    m_cal->setGridVisible(false);
    KDatePickers::makeReadable(m_cal);
    lay->addWidget(m_cal);
    lay->addLayout(k_date_pickers_detail::buttonRow(this, m_cancel, m_ok));
    if (initial && initial->start.isValid() && initial->end.isValid()) {
        // The end is clamped against the already clamped start, so m_start <= m_end holds. With 1
        // to 30 June allowed, 25 May to 10 June becomes 1 to 10 June, and an end before the start
        // is raised to the start. std::clamp requires that first is not after last.
        m_start = std::clamp(initial->start, first, last);
        m_end = std::clamp(initial->end, m_start, last);
        m_cal->setSelectedDate(m_end);
    }
    connect(m_cal, &QCalendarWidget::clicked, this, &KDateRangeSelector::clickDate);
    // Enter or Space on the day the arrow keys reached picks it, as a click does.
    if (auto *days = m_cal->findChild<QAbstractItemView *>())
        days->installEventFilter(this);
    connect(m_cancel, &QPushButton::clicked, this, [this] { KitModal::close(this); });
    // The two dates travel as a list of exactly two, which is how pickRange tells an answer from a
    // cancelled dialog.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (const auto r = range())
            KitModal::close(this, QVariant::fromValue(QList<QDate>{r->start, r->end}));
    });
    // Comes last because it uses the calendar, the summary and the OK button, and shows the
    // initial range if there is one.
    refresh();
}

// Clicks alternate between opening a range and completing it. Clicking the 12th sets the start;
// the 8th then swaps in as the start and gives 8 to 12; a third click, say on the 20th, starts
// over with 20 alone. Clicking the same day twice completes a one-day range.
void KDateRangeSelector::clickDate(const QDate &d) {
    if (!d.isValid() || d < m_cal->minimumDate() || d > m_cal->maximumDate())
        return;
    if (!m_start.isValid() || m_end.isValid()) {
        m_start = d;
        m_end = QDate();
    } else if (d < m_start) {
        m_end = m_start;
        m_start = d;
    } else {
        m_end = d;
    }
    refresh();
}

// Feeds the grid's current day into clickDate and swallows the key, so neither the grid nor the
// dialog acts on it as well.
bool KDateRangeSelector::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            clickDate(m_cal->selectedDate());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A range with only its first day chosen counts as a one-day range: 12 without an end gives 12 to
// 12. OK is therefore available from the first click on.
std::optional<KDateRange> KDateRangeSelector::range() const {
    if (!m_start.isValid())
        return std::nullopt;
    return KDateRange{m_start, m_end.isValid() ? m_end : m_start};
}

// Redraws everything from range(), so it has to follow each change of m_start or m_end.
void KDateRangeSelector::refresh() {
    m_cal->setDateTextFormat(QDate(), QTextCharFormat()); // clears every day's format
    if (const auto r = range()) {
        QTextCharFormat in;
        in.setBackground(KitColors::lightBlue);
        QTextCharFormat edge;
        edge.setBackground(KitColors::primary);
        edge.setForeground(Qt::white);
        // For 8 to 12 the 8th and 12th get the edge format and 9 to 11 the light one; a single day
        // is all edge. The length test does not depend on d, so a range whose ends lie 3700 days
        // or more apart gets no colouring at all, rather than a part of it, and the loop stays
        // bounded.
        for (QDate d = r->start; d <= r->end && r->start.daysTo(r->end) < 3700; d = d.addDays(1))
            m_cal->setDateTextFormat(d, d == r->start || d == r->end ? edge : in);
        const QLocale loc;
        m_summary->setText(loc.toString(r->start, QStringLiteral("MMM dd, yyyy")) + QStringLiteral(" - ") +
                           loc.toString(r->end, QStringLiteral("MMM dd, yyyy")));
    } else {
        m_summary->setText(QStringLiteral("Choose the first day"));
    }
    m_ok->setEnabled(range().has_value());
}

// An invalid initial time opens the dialog at 08:00.
KTimeSelector::KTimeSelector(QTime initial, QWidget *parent) : QWidget(parent) {
    auto *lay = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Select time"), this);
    kInfoLabelStyle().applyTo(label);
    lay->addWidget(label);
    m_edit = new QTimeEdit(initial.isValid() ? initial : QTime(8, 0), this);
    m_edit->setObjectName(QStringLiteral("timeEdit"));
    m_edit->setAccessibleName(QStringLiteral("Time of day"));
    m_edit->setDisplayFormat(QStringLiteral("HH:mm"));
    QFont f = m_edit->font();
    f.setPixelSize(28);
    m_edit->setFont(f);
    lay->addWidget(m_edit);
    label->setBuddy(m_edit);
    lay->addLayout(k_date_pickers_detail::buttonRow(this, m_cancel, m_ok));
    connect(m_cancel, &QPushButton::clicked, this, [this] { KitModal::close(this); });
    connect(m_ok, &QPushButton::clicked, this, [this] { KitModal::close(this, m_edit->time()); });
    // Enter in the time answers it, as OK does (the dialog around it has no default button).
    m_edit->installEventFilter(this);
}

// Key repeats are left to the edit, so an Enter still held down from opening the dialog does not
// answer it at once. Going through the OK button's click keeps a single path for closing with a
// time.
bool KTimeSelector::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat()) {
            m_edit->interpretText(); // what was typed counts
            m_ok->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace KDatePickers {
// The picker is copied into a local before the wait, so replacing it through setRangePicker
// meanwhile does not destroy the one still running.
QCoro::Task<std::optional<KDateRange>> pickRange(QDate first, QDate last, std::optional<KDateRange> initial) {
    if (auto p = k_date_pickers_detail::rangePicker())
        co_return co_await p(first, last, initial);
    const QVariant v = co_await KitModal::show(new KDateRangeSelector(first, last, initial), {.maxWidth = 420});
    const QList<QDate> dates = v.value<QList<QDate>>();
    // A dialog closed without a value yields an empty list here.
    if (dates.size() != 2)
        co_return std::nullopt;
    co_return KDateRange{dates[0], dates[1]};
}

QCoro::Task<std::optional<QTime>> pickTime(QTime initial) {
    if (auto p = k_date_pickers_detail::timePicker())
        co_return co_await p(initial);
    const QVariant v = co_await KitModal::show(new KTimeSelector(initial), {.maxWidth = 320});
    // Midnight is a valid QTime, so 00:00 is returned as an answer and not mistaken for a
    // cancelled dialog.
    if (!v.isValid() || !v.toTime().isValid())
        co_return std::nullopt;
    co_return v.toTime();
}

// Mind the argument order: the initial day stands between the limits, unlike in pickRange. No
// replacement picker is consulted here. Names left empty either fall back to a default or leave
// the widget unnamed.
QCoro::Task<std::optional<QDate>> pickDay(QDate first, QDate initial, QDate last, KDayDialogNames names) {
    auto *content = new QWidget;
    if (!names.dialog.isEmpty())
        content->setObjectName(names.dialog);
    // A screen reader announces the dialog and its calendar by name even when the screen gives none.
    KitAccessibility::setDialogTitle(content, names.title.isEmpty() ? QStringLiteral("Choose a date") : names.title);
    auto *lay = new QVBoxLayout(content);
    auto *cal = new QCalendarWidget(content);
    if (!names.calendar.isEmpty())
        cal->setObjectName(names.calendar);
    // Has to be set before makeReadable, which copies this name to the grid of days.
    cal->setAccessibleName(names.calendarAccessible.isEmpty() ? QStringLiteral("Calendar") : names.calendarAccessible);
    cal->setDateRange(first, last);
    cal->setSelectedDate(initial);
    KDatePickers::makeReadable(cal);
    lay->addWidget(cal);
    auto *row = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), content);
    if (!names.cancelAccessible.isEmpty())
        cancel->setAccessibleName(names.cancelAccessible);
    auto *ok = new QPushButton(QStringLiteral("OK"), content);
    if (!names.ok.isEmpty())
        ok->setObjectName(names.ok);
    if (!names.okAccessible.isEmpty())
        ok->setAccessibleName(names.okAccessible);
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(ok);
    lay->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { KitModal::close(content); });
    QObject::connect(ok, &QPushButton::clicked, content, [content, cal] { KitModal::close(content, cal->selectedDate()); });
    // A double click or Enter on a day answers straight away, without OK.
    QObject::connect(cal, &QCalendarWidget::activated, content, [content](QDate d) { KitModal::close(content, d); });
    const QVariant v = co_await KitModal::show(content, {.maxWidth = 500, .escapeCloses = true});
    if (!v.isValid() || !v.toDate().isValid())
        co_return std::nullopt;
    co_return v.toDate();
}

// Qt's calendar draws Saturday and Sunday in pure red, the days of the months around the shown one
// in its disabled grey and the chosen day white on the desktop's light selection blue, all under
// 4.5:1; the kit's red, muted grey and dark blue read and still set those days apart.
// For screen readers and the keyboard: the calendar hands its focus to the days' grid and so was one
// Tab stop, with the month's arrows (unnamed), the month and the year out of reach; they now come
// before the days, as they stand, the arrows named by what they do and the grid by the calendar.
// The week numbers' column went too: its empty corner cell read as a nameless cell.
void makeReadable(QCalendarWidget *cal) {
    for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday}) {
        // Starts from the format already set for that weekday, so only the text colour changes.
        QTextCharFormat f = cal->weekdayTextFormat(day);
        f.setForeground(KitColors::red);
        cal->setWeekdayTextFormat(day, f);
    }
    QPalette pal = cal->palette();
    pal.setColor(QPalette::Disabled, QPalette::Text, KitColors::mutedText);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight, KitColors::blue800);
        pal.setColor(group, QPalette::HighlightedText, KitColors::white);
    }
    cal->setPalette(pal);
    cal->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Must come before the grid gets its own policy below, since the calendar passes this one on
    // and would take the grid out of the Tab order again.
    cal->setFocusPolicy(Qt::NoFocus);
    struct Part {
        const char *object, *spoken;
    };
    // These are the object names Qt gives the calendar's inner buttons; one that is not found is
    // skipped. The month and year buttons have no spoken name here and keep what they have. With
    // TabFocus a mouse click on a button does not take the focus from the days.
    for (const Part &p : {Part{"qt_calendar_prevmonth", "Previous month"}, Part{"qt_calendar_monthbutton", nullptr},
                          Part{"qt_calendar_yearbutton", nullptr}, Part{"qt_calendar_nextmonth", "Next month"}})
        if (auto *b = cal->findChild<QAbstractButton *>(QString::fromLatin1(p.object))) {
            b->setFocusPolicy(Qt::TabFocus);
            if (p.spoken) {
                b->setAccessibleName(QString::fromLatin1(p.spoken));
                b->setToolTip(QString::fromLatin1(p.spoken));
            }
        }
    // The picker opens on the days, as before.
    if (auto *days = cal->findChild<QAbstractItemView *>()) {
        days->setFocusPolicy(Qt::StrongFocus); // the calendar passed its own policy on to it
        days->setAccessibleName(cal->accessibleName());
        days->setFocus(Qt::OtherFocusReason);
    }
}

// Affects later calls of pickRange only; setting an empty picker brings the dialog back.
void setRangePicker(RangePicker picker) { k_date_pickers_detail::rangePicker() = std::move(picker); }
void setTimePicker(TimePicker picker) { k_date_pickers_detail::timePicker() = std::move(picker); }
} // namespace KDatePickers
