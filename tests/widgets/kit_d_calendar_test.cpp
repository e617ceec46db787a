// The calendar view (day, week, month, schedule), its controller and the date and time pickers.
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCalendarWidget>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <gtest/gtest.h>

#include "accessibility_audit.h"
#include "core/clock.h"
#include "ui/focus_order.h"
#include "ui/navigator.h"
#include "widgets/calendar/k_calendar_controller.h"
#include "widgets/calendar/k_calendar_view.h"
#include "widgets/calendar/k_date_pickers.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "test_util.h"

namespace kit_d_calendar_test {
const QDate kToday(2025, 3, 12); // a Wednesday

QDateTime at(QDate d, int h, int m = 0) { return QDateTime(d, QTime(h, m)); }

// The device's time zone for one test.
using testutil::LocalZone;

struct CalendarTest : ::testing::Test {
    KCalendarController ctrl;
    std::unique_ptr<KCalendarView> view;
    void SetUp() override {
        Clock::setManual(at(kToday, 9));
        Navigator::setAnimationsEnabled(false);
        ctrl.setDisplayDate(kToday);
        ctrl.setSelectedDate(kToday);
        view = std::make_unique<KCalendarView>(&ctrl);
        view->resize(900, 1000);
        view->show();
    }
    void TearDown() override {
        view.reset();
        Navigator::instance().resetForTests();
        Clock::reset();
    }
};

TEST_F(CalendarTest, DayViewPlacesEntriesByTimeAndOverlapsSideBySide) {
    ctrl.setView(CalendarViewMode::Day);
    view->setEntries({{"a", at(kToday, 9), at(kToday, 10), "A"},
                      {"b", at(kToday, 9, 30), at(kToday, 11), "B"},
                      {"c", at(kToday, 13), at(kToday, 14, 30), "C"},
                      {"backwards", at(kToday, 16), at(kToday, 15), "ends before it starts"}});
    const QRectF a = view->entryRect("a"), b = view->entryRect("b"), c = view->entryRect("c");
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NEAR(b.height() / a.height(), 1.5, 0.05);
    EXPECT_NEAR(c.top() - a.top(), 4 * (a.height() + 2), 1.0) << "one hour is one hour everywhere";
    EXPECT_LE(a.right(), b.left() + 0.5) << "overlapping entries stand side by side";
    EXPECT_NEAR(a.width(), b.width(), 0.5);
    EXPECT_GT(c.width(), 1.9 * a.width()) << "an entry overlapping nothing takes the whole column";
    EXPECT_FALSE(view->entryRect("backwards").isEmpty());
    EXPECT_EQ(view->visibleDates(), QList<QDate>{kToday});
}

// A calendar that opens on the day or week view shows the school day's hours, not midnight.
TEST_F(CalendarTest, OpensOnTheSchoolDay) {
    for (const CalendarViewMode mode : {CalendarViewMode::Day, CalendarViewMode::Week}) {
        ctrl.setView(mode);
        KCalendarView fresh(&ctrl);
        fresh.resize(800, 600);
        fresh.show();
        QCoreApplication::processEvents();
        auto *scroll = fresh.findChild<QScrollBar *>(QStringLiteral("calendarScroll"));
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->value(), 8 * 48) << int(mode);
    }
}

TEST_F(CalendarTest, WeekViewSplitsAtMidnightAndAnswersTaps) {
    ctrl.setView(CalendarViewMode::Week);
    view->setEntries({{"night", at(kToday, 22), at(kToday.addDays(1), 2), "Camp"},
                      {"trip", at(kToday, 8), at(kToday.addDays(2), 8), "Tour", Qt::darkGreen},
                      {"holiday", at(kToday.addDays(1), 0), at(kToday.addDays(1), 0), "Holiday", Qt::red, {}, true}});
    const QList<QDate> days = view->visibleDates();
    ASSERT_EQ(days.size(), 7);
    EXPECT_EQ(days.first(), QDate(2025, 3, 10));
    const QRectF trip = view->entryRect("trip"), holiday = view->entryRect("holiday");
    EXPECT_GT(trip.width(), 2.5 * holiday.width()) << "a long entry spans its days in the all-day strip";
    EXPECT_LT(trip.bottom(), view->entryRect("night").top()) << "the all-day strip sits above the hours";
    // The part after midnight is on Thursday's column, from the top of the day.
    view->scrollToHour(0);
    QSignalSpy taps(view.get(), &KCalendarView::tapped);
    const qreal colW = holiday.width() + 2;
    const QRectF firstNight = view->entryRect("night");
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPointF(firstNight.center().x() + colW, firstNight.top() - 22 * 48 + 30).toPoint());
    ASSERT_EQ(taps.count(), 1);
    auto tap = taps.takeFirst().at(0).value<CalendarTap>();
    EXPECT_EQ(tap.target, CalendarTap::Target::Entry);
    EXPECT_EQ(tap.entries.first().id, "night");
    // An empty slot carries its day and hour.
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPointF(firstNight.center().x() - colW * 2, firstNight.top() - 9 * 48 + 10).toPoint());
    tap = taps.takeFirst().at(0).value<CalendarTap>();
    EXPECT_EQ(tap.target, CalendarTap::Target::Slot);
    EXPECT_EQ(tap.dateTime, at(QDate(2025, 3, 10), 13));
}

// The day view opens on 08:00, whose line lies just below the day headers: its label is shown
// whole under them, as tall as the next hour's, not cut in half by them.
TEST_F(CalendarTest, TheFirstHourShownHasItsWholeLabel) {
    ctrl.setView(CalendarViewMode::Day);
    KCalendarView fresh(&ctrl);
    fresh.resize(800, 600);
    fresh.show();
    QCoreApplication::processEvents();
    auto *scroll = fresh.findChild<QScrollBar *>(QStringLiteral("calendarScroll"));
    ASSERT_TRUE(scroll && scroll->isVisible());
    ASSERT_EQ(scroll->value(), 8 * 48);
    const QImage img = fresh.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = img.devicePixelRatio();
    // Rows of the hours' gutter (left of the labels' right edge) below the 44 px day headers (the
    // scroll bar starts where they do) with letters in them, in bands.
    QList<int> bands;
    bool inBand = false;
    for (int y = int((scroll->y() + 44) * dpr); y < img.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < int(40 * dpr) && !ink; ++x)
            ink = qRed(img.pixel(x, y)) < 0xB0;
        if (ink && !inBand)
            bands << 0;
        if (ink)
            ++bands.last();
        inBand = ink;
    }
    ASSERT_GE(bands.size(), 3) << "hour labels down the gutter";
    EXPECT_NEAR(bands[0], bands[1], 1) << "the first label is as tall as the second";
}

// Day and week views open on the school day, so an entry of the early hours starts above the hours
// shown: it is drawn and answers taps only there, never over the day headers or the all-day strip.
// Month rows scrolled up stop under the day names the same way.
TEST_F(CalendarTest, EntriesScrolledUpStayUnderTheHeaders) {
    ctrl.setView(CalendarViewMode::Week);
    const QDate thu = kToday.addDays(1);
    const QColor sportColour(0x0D, 0x1B, 0x2A);
    view->setEntries({{"note", at(thu, 0), at(thu, 23, 59), "Test", QColor(0xD3, 0x2F, 0x2F)},
                      {"sport", at(kToday, 0), at(thu.addDays(1), 23, 59), "Athletics", sportColour}});
    const QRectF note = view->entryRect("note"), sport = view->entryRect("sport");
    ASSERT_FALSE(sport.isEmpty());
    ASSERT_LT(note.top(), sport.top()) << "the note starts above the hours shown";
    const qreal thuX = sport.center().x(); // the sport event runs Wednesday to Friday
    const CalendarTap header = view->tapAt({thuX, sport.top() - 22});
    EXPECT_EQ(header.target, CalendarTap::Target::Header);
    EXPECT_FALSE(header.dateTime.isValid());
    const CalendarTap strip = view->tapAt(sport.center());
    EXPECT_EQ(strip.entries.size(), 1);
    EXPECT_EQ(strip.entries.value(0).id, "sport");
    EXPECT_EQ(view->tapAt({thuX, sport.bottom() + 20}).entries.value(0).id, "note") << "in the hours the note answers";
    const QImage img = view->grab().toImage();
    EXPECT_EQ(img.pixelColor((sport.center() * img.devicePixelRatio()).toPoint()), sportColour);

    ctrl.setView(CalendarViewMode::Month);
    view->resize(600, 300);
    auto *scroll = view->findChild<QScrollBar *>(QStringLiteral("calendarScroll"));
    ASSERT_TRUE(scroll && scroll->isVisible());
    view->setEntries({{"first", at(QDate(2025, 2, 24), 9), at(QDate(2025, 2, 24), 10), "Assembly"}});
    scroll->setValue(22 + 6); // the box sits 22 px under its cell's top: now it straddles the day names' edge
    const QRectF box = view->entryRect("first");
    EXPECT_EQ(view->tapAt({box.center().x(), box.top() + 2}).target, CalendarTap::Target::Header);
    EXPECT_EQ(view->tapAt({box.center().x(), box.bottom() - 2}).entries.value(0).id, "first");
}

// Times sent in UTC or with an offset stand on the device's day and hour.
TEST_F(CalendarTest, EntriesWithAZoneStandOnTheLocalDayAndHour) {
    const LocalZone zone("Africa/Johannesburg"); // UTC+2 all year
    const QDateTime late(kToday, QTime(22, 30), Qt::UTC);                  // 00:30 on Thursday here
    const QDateTime morning(kToday, QTime(6, 0), Qt::UTC);                 // 08:00 here
    const QDateTime offset(kToday, QTime(9, 0), Qt::OffsetFromUTC, 3600);  // 10:00 here
    ctrl.setView(CalendarViewMode::Day);
    view->setEntries({{"late", late, late.addSecs(3600), "Late"},
                      {"morning", morning, morning.addSecs(3600), "Morning"},
                      {"offset", offset, offset.addSecs(3600), "Offset"},
                      {"eight", at(kToday, 8), at(kToday, 9), "Eight"},
                      {"ten", at(kToday, 10), at(kToday, 11), "Ten"}});
    EXPECT_TRUE(view->entryRect("late").isEmpty()) << "not on Wednesday, its UTC day";
    ASSERT_FALSE(view->entryRect("morning").isEmpty());
    EXPECT_NEAR(view->entryRect("morning").top(), view->entryRect("eight").top(), 0.5);
    EXPECT_NEAR(view->entryRect("offset").top(), view->entryRect("ten").top(), 0.5);
    const CalendarTap tap = view->tapAt(view->entryRect("morning").center());
    EXPECT_EQ(tap.entries.value(0).start, morning) << "the same moment comes back";
    ctrl.setDisplayDate(kToday.addDays(1));
    EXPECT_FALSE(view->entryRect("late").isEmpty());
}

// On the days the clocks change an entry stands on the hour line its time names, as on any other
// day, and a tap on it carries that hour.
TEST_F(CalendarTest, EntriesStandOnTheirClockHourOnDaysTheClocksChange) {
    struct Case {
        const char *zone;
        QDate day; // a Sunday: the Saturday before is in the same week
        const char *what;
    };
    for (const Case &c : {Case{"Europe/London", QDate(2025, 3, 30), "clocks forward at 01:00"},
                          Case{"Europe/London", QDate(2025, 10, 26), "clocks back at 02:00"},
                          Case{"America/Santiago", QDate(2025, 9, 7), "clocks forward at midnight"}}) {
        const LocalZone zone(c.zone);
        ctrl.setView(CalendarViewMode::Week);
        ctrl.setDisplayDate(c.day);
        const QDate saturday = c.day.addDays(-1);
        view->setEntries({{"saturday", at(saturday, 10), at(saturday, 11, 30), "Saturday"},
                          {"sunday", at(c.day, 10), at(c.day, 11, 30), "Sunday"},
                          {"intoMonday", at(c.day, 21), at(c.day.addDays(1), 8), "Overnight"},
                          {"wholeSaturday", saturday.startOfDay(), c.day.startOfDay(), "Sports day"},
                          {"wholeSunday", c.day.startOfDay(), c.day.addDays(1).startOfDay(), "Sports day"}});
        view->scrollToHour(8);
        const QRectF sat = view->entryRect("saturday"), sun = view->entryRect("sunday");
        // A whole day by the clock is a whole day, however long the clocks make it.
        const QRectF wholeSat = view->entryRect("wholeSaturday"), wholeSun = view->entryRect("wholeSunday");
        ASSERT_FALSE(wholeSun.isEmpty()) << c.what;
        EXPECT_NEAR(wholeSun.top(), wholeSat.top(), 0.5) << c.what << ": in the all-day strip";
        EXPECT_NEAR(wholeSun.height(), wholeSat.height(), 0.5) << c.what;
        ASSERT_FALSE(sun.isEmpty()) << c.what;
        EXPECT_NEAR(sun.top(), sat.top(), 0.5) << c.what;
        EXPECT_NEAR(sun.height(), sat.height(), 0.5) << c.what;
        const qreal hourH = (sat.height() + 2) / 1.5;
        EXPECT_NEAR(hourH, 48, 0.5) << c.what;
        const CalendarTap tap = view->tapAt(sun.center());
        EXPECT_EQ(tap.target, CalendarTap::Target::Entry) << c.what;
        EXPECT_EQ(tap.dateTime, at(c.day, 10)) << c.what;
        // An entry running past midnight fills its evening down to the day's end: 21:00 to 24:00.
        const QRectF night = view->entryRect("intoMonday");
        EXPECT_NEAR(night.top() - sun.top(), 11 * hourH, 0.5) << c.what;
        EXPECT_NEAR(night.height() + 2, 3 * hourH, 0.5) << c.what;
        // A tap on an hour the clocks skip, or on a day whose midnight they skip, still carries that day.
        view->scrollToHour(0);
        const QRectF early = view->entryRect("sunday");
        for (const int hour : {0, 1}) {
            const CalendarTap slot = view->tapAt({early.center().x(), early.top() - (10 - hour) * hourH + 10});
            EXPECT_EQ(slot.target, CalendarTap::Target::Slot) << c.what << hour;
            EXPECT_TRUE(slot.dateTime.isValid()) << c.what << hour;
            EXPECT_EQ(slot.dateTime.date(), c.day) << c.what << hour;
        }
        ctrl.setView(CalendarViewMode::Month);
        const CalendarTap cell = view->tapAt(view->entryRect("sunday").center());
        EXPECT_TRUE(cell.dateTime.isValid()) << c.what;
        EXPECT_EQ(cell.dateTime.date(), c.day) << c.what;
    }
}

// A tap on an entry carries the slot under the pointer, as a tap beside it would: the hour tapped in
// day and week views, the day tapped in the month; the entry comes with it.
TEST_F(CalendarTest, ATapOnAnEntryCarriesTheSlotTapped) {
    const QDate tue(2025, 3, 11);
    view->setEntries({{"meeting", at(kToday, 10, 30), at(kToday, 11, 30), "Practice"},
                      {"overnight", at(tue.addDays(-1), 23), at(tue, 1), "Camp"},
                      {"twoDays", at(kToday, 12), at(kToday.addDays(1), 12), "Exams"}});
    struct Case {
        QDate shown;
        const char *id;
        qreal minutesIn; // below the top of the box tapped
        QDateTime slot;
    };
    ctrl.setView(CalendarViewMode::Day);
    for (const Case &c : {Case{kToday, "meeting", 45, at(kToday, 11)}, Case{tue, "overnight", 30, at(tue, 0)}}) {
        SCOPED_TRACE(c.id);
        ctrl.setDisplayDate(c.shown);
        view->scrollToHour(0);
        const QRectF r = view->entryRect(c.id);
        const CalendarTap tap = view->tapAt({r.center().x(), r.top() - 1 + c.minutesIn / 60 * 48});
        EXPECT_EQ(tap.target, CalendarTap::Target::Entry);
        EXPECT_EQ(tap.entries.value(0).id, c.id);
        EXPECT_EQ(tap.dateTime, c.slot);
    }
    ctrl.setView(CalendarViewMode::Month);
    ctrl.setDisplayDate(kToday);
    const QRectF exams = view->entryRect("twoDays"); // its first day's box
    const CalendarTap second = view->tapAt(exams.center() + QPointF(exams.width() + 4, 0));
    EXPECT_EQ(second.entries.value(0).id, "twoDays");
    EXPECT_EQ(second.dateTime, at(kToday.addDays(1), 0));
}

TEST_F(CalendarTest, MonthViewCellsOverflowAndSpanningEntries) {
    ctrl.setView(CalendarViewMode::Month);
    QList<CalendarEntry> entries;
    for (int i = 0; i < 6; ++i)
        entries.append({QStringLiteral("busy%1").arg(i), at(QDate(2025, 3, 20), 8 + i), at(QDate(2025, 3, 20), 9 + i), "Busy"});
    entries.append({"span", at(QDate(2025, 2, 27), 10), at(QDate(2025, 3, 3), 12), "Exams"});
    view->setEntries(entries);
    const QList<QDate> days = view->visibleDates();
    ASSERT_EQ(days.size(), 42);
    EXPECT_EQ(days.first(), QDate(2025, 2, 24)) << "the leading days of February are shown";
    const QRectF busy0 = view->entryRect("busy0");
    const CalendarTap cell = view->tapAt(busy0.topLeft() + QPointF(2, -10));
    EXPECT_EQ(cell.dateTime.date(), QDate(2025, 3, 20));
    EXPECT_FALSE(view->entryRect("busy2").isEmpty());
    EXPECT_TRUE(view->entryRect("busy3").isEmpty()) << "three drawn, the rest counted";
    const QRectF span = view->entryRect("span");
    EXPECT_EQ(view->tapAt(span.center()).entries.first().id, "span");
    // An 800 x 600 window still draws what fits, with "+N more" below it.
    view->resize(800, 600);
    EXPECT_FALSE(view->entryRect("busy0").isEmpty());
    EXPECT_TRUE(view->entryRect("busy1").isEmpty());
    EXPECT_FALSE(view->entryRect("span").isEmpty());
    view->resize(900, 1000);

    QSignalSpy dates(view.get(), &KCalendarView::visibleDatesChanged);
    ctrl.forward();
    ASSERT_EQ(dates.count(), 1);
    EXPECT_EQ(dates.first().at(0).value<QList<QDate>>().first(), QDate(2025, 3, 31));
}

// The days of the months before and after are lighter than the month's own, but still read at
// 4.5:1 on the calendar.
TEST_F(CalendarTest, OtherMonthsDayNumbersStillRead) {
    ctrl.setView(CalendarViewMode::Month);
    // Feb 24 opens March's first week; Mar 3 is below it. Each number stands above its day's box.
    view->setEntries({{"feb", at(QDate(2025, 2, 24), 10), at(QDate(2025, 2, 24), 11), "Feb"},
                      {"mar", at(QDate(2025, 3, 3), 10), at(QDate(2025, 3, 3), 11), "Mar"}});
    const QImage img = view->grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    const QColor base = view->palette().color(QPalette::Base);
    auto numberInk = [&](const QString &id) {
        const QRectF box = view->entryRect(id);
        double best = 1;
        for (qreal y = box.top() - 20; y < box.top() - 1; y += 0.5)
            for (qreal x = box.center().x() - 12; x < box.center().x() + 12; x += 0.5)
                best = std::max(best, KitColors::contrastRatio(img.pixelColor((QPointF(x, y) * dpr).toPoint()), base));
        return best;
    };
    const double february = numberInk("feb"), march = numberInk("mar");
    EXPECT_GE(february, 4.5);
    EXPECT_GT(march, february + 2) << "the month's own days stand out";
}

// Month cells never get too short to show an entry: at 800 x 600 every day with entries draws its
// first one, and a view too short for the six weeks keeps the cells' height and scrolls.
TEST_F(CalendarTest, MonthCellsShowAnEntryAtOrdinarySizesAndScrollWhenShort) {
    ctrl.setView(CalendarViewMode::Month);
    const QDate first(2025, 3, 1);
    QList<CalendarEntry> entries;
    for (int d = 0; d < 31; ++d)
        for (int j = 0; j < 3; ++j)
            entries.append({QStringLiteral("%1-%2").arg(d).arg(j), at(first.addDays(d), 8 + j), at(first.addDays(d), 9 + j),
                            QStringLiteral("Lesson"), QColor(20, 100 + d, 60 + 40 * j)});
    view->setEntries(entries);
    auto *scroll = view->findChild<QScrollBar *>(QStringLiteral("calendarScroll"));
    ASSERT_NE(scroll, nullptr);
    struct Case {
        QSize size;
        bool scrolls;
    };
    for (const Case &c : {Case{{800, 600}, false}, Case{{800, 420}, true}, Case{{600, 300}, true}}) {
        SCOPED_TRACE(c.size.height());
        view->resize(c.size);
        EXPECT_EQ(scroll->isVisible(), c.scrolls);
        const QRect shownArea(QPoint(0, 0), view->size());
        if (c.scrolls)
            scroll->setValue(scroll->maximum()); // the last weeks come into view
        const QImage img = view->grab().toImage();
        int drawn = 0;
        for (int d = 0; d < 31; ++d) {
            const QRectF r = view->entryRect(QStringLiteral("%1-0").arg(d));
            ASSERT_FALSE(r.isEmpty()) << "day " << d + 1 << " shows only a count";
            EXPECT_GE(r.height(), 12);
            // Scrolled: the rows in the lower half are surely below the fixed day names.
            if (!shownArea.contains(r.toAlignedRect()) || (c.scrolls && r.top() < view->height() / 2.0))
                continue;
            const QPointF px = QPointF(r.left() + 2, r.center().y()) * img.devicePixelRatio();
            EXPECT_EQ(img.pixelColor(px.toPoint()), QColor(20, 100 + d, 60)) << "day " << d + 1;
            ++drawn;
        }
        EXPECT_GE(drawn, c.scrolls ? 1 : 31);
        // Cells keep their height: a week below is a whole cell lower.
        EXPECT_GE(view->entryRect("7-0").top() - view->entryRect("0-0").top(), 51);
        // Taps follow the scrolled rows.
        const QRectF last = view->entryRect("30-0");
        ASSERT_TRUE(shownArea.contains(last.center().toPoint()));
        EXPECT_EQ(view->tapAt(last.center()).entries.first().id, "30-0");
        EXPECT_EQ(view->tapAt(last.topLeft() + QPointF(2, -8)).dateTime.date(), QDate(2025, 3, 31));
        scroll->setValue(0);
    }
}

// A month cell lists day-long entries first, then by start; an entry ending at midnight stays off
// the next day.
TEST_F(CalendarTest, MonthCellsOrderEntriesAndEndAtMidnight) {
    ctrl.setView(CalendarViewMode::Month);
    const QDate day(2025, 3, 18);
    view->setEntries({{"late", at(day, 15), at(day, 16), "Late"},
                      {"wholeDay", at(day, 0), at(day, 0), "Sports day", Qt::red, {}, true},
                      {"toMidnight", at(day, 20), at(day.addDays(1), 0), "Concert"},
                      {"early", at(day, 7), at(day, 8), "Early"},
                      {"twoDays", at(day, 12), at(day.addDays(2), 12), "Camp"}});
    const QList<QString> top = {"wholeDay", "twoDays", "early"};
    for (int i = 1; i < top.size(); ++i)
        EXPECT_LT(view->entryRect(top[i - 1]).top(), view->entryRect(top[i]).top()) << top[i].toStdString();
    EXPECT_TRUE(view->entryRect("late").isEmpty()) << "the fourth and fifth are counted";
    // On the next day: the camp, but not the concert that ended at midnight.
    view->setEntries({{"toMidnight", at(day, 20), at(day.addDays(1), 0), "Concert"},
                      {"twoDays", at(day, 12), at(day.addDays(2), 12), "Camp"}});
    const QRectF concert = view->entryRect("toMidnight"), camp = view->entryRect("twoDays");
    ASSERT_FALSE(concert.isEmpty());
    EXPECT_LT(camp.top(), concert.top()) << "the two-day camp comes first";
    EXPECT_EQ(view->tapAt(camp.topLeft() + QPointF(2, -8)).dateTime.date(), day) << "drawn first on its first day";
    const QPointF nextDay(camp.width() + 4, 0);
    EXPECT_EQ(view->tapAt(camp.center() + nextDay).entries.value(0).id, "twoDays");
    EXPECT_EQ(view->tapAt(concert.center() + nextDay).target, CalendarTap::Target::MonthCell)
        << "the concert that ended at midnight is not on the next day";
}

// Month boxes keep their elided labels between paints: a wider box and new entries must draw the
// new text, never the text laid out before.
TEST_F(CalendarTest, MonthLabelsFollowTheBoxWidthAndTheEntries) {
    ctrl.setView(CalendarViewMode::Month);
    const QString longSubject = QStringLiteral("Parents evening in the main hall with the grade eight teachers");
    auto only = [&](const QString &subject) {
        return QList<CalendarEntry>{{"e", at(kToday, 10), at(kToday, 11), subject, QColor(20, 90, 160)}};
    };
    // How far right, from the box's left edge, the white label reaches inside the box (0: no text).
    auto textReach = [&] {
        const QImage img = view->grab().toImage();
        const qreal dpr = img.devicePixelRatio();
        const QRectF r = view->entryRect("e");
        const QRect px((r.topLeft() * dpr).toPoint(), (r.bottomRight() * dpr).toPoint());
        int reach = 0;
        for (int y = px.top() + 2; y < px.bottom() - 1; ++y)
            for (int x = px.left() + 1; x < px.right() - 1; ++x)
                if (qGray(img.pixel(x, y)) > 190)
                    reach = std::max(reach, x - px.left());
        return reach / dpr;
    };
    view->resize(500, 1000);
    view->setEntries(only(longSubject));
    const qreal narrowW = view->entryRect("e").width();
    const qreal narrow = textReach();
    EXPECT_GT(narrow, 0.6 * narrowW) << "the label fills its box";
    EXPECT_LT(narrow, narrowW);

    view->resize(1400, 1000);
    ASSERT_GT(view->entryRect("e").width(), 2 * narrowW);
    EXPECT_GT(textReach(), narrowW + 10) << "a wider box shows more of the subject";

    view->setEntries(only(QString()));
    EXPECT_EQ(textReach(), 0) << "an entry without a subject draws no old text";
    view->setEntries(only(QStringLiteral("PE")));
    const qreal shortText = textReach();
    EXPECT_GT(shortText, 0);
    EXPECT_LT(shortText, narrow / 2) << "a new subject replaces the old one";

    // Scrolling lays the month out again and keeps the labels.
    view->resize(1400, 300);
    auto *scroll = view->findChild<QScrollBar *>(QStringLiteral("calendarScroll"));
    ASSERT_TRUE(scroll && scroll->isVisible());
    scroll->setValue(10);
    ASSERT_TRUE(QRectF(view->rect()).contains(view->entryRect("e")));
    EXPECT_NEAR(textReach(), shortText, 1.0);
}

TEST_F(CalendarTest, TheEntryPainterDrawsEveryEntry) {
    ctrl.setView(CalendarViewMode::Day);
    int calls = 0;
    view->setEntryPainter([&](QPainter &p, const QRectF &r, const CalendarEntry &e, const KCalendarView::EntryPaint &how) {
        ++calls;
        EXPECT_EQ(how.view, CalendarViewMode::Day);
        p.fillRect(r, e.id == "x" ? QColor(1, 200, 3) : QColor(Qt::black));
    });
    view->setEntries({{"x", at(kToday, 10), at(kToday, 12), "X"}});
    const QImage img = view->grab().toImage();
    const QPointF c = view->entryRect("x").center() * img.devicePixelRatio();
    EXPECT_EQ(img.pixelColor(c.toPoint()), QColor(1, 200, 3));
    EXPECT_GE(calls, 1);
}

TEST_F(CalendarTest, ScheduleListsTheMonthsEntriesAndHidesEmptyWeeks) {
    ctrl.setView(CalendarViewMode::Schedule);
    view->setEntries({{"e1", at(QDate(2025, 3, 4), 9), at(QDate(2025, 3, 4), 10), "Sport day"},
                      {"e2", at(QDate(2025, 3, 25), 9), at(QDate(2025, 3, 26), 10), "Camp"},
                      {"other", at(QDate(2025, 4, 2), 9), at(QDate(2025, 4, 2), 10), "April"}});
    const QRectF e1 = view->entryRect("e1"), e2 = view->entryRect("e2");
    ASSERT_FALSE(e1.isEmpty());
    ASSERT_FALSE(e2.isEmpty());
    EXPECT_LT(e2.top() - e1.bottom(), 200) << "the empty weeks between them take no room";
    EXPECT_TRUE(view->entryRect("other").isEmpty());
}

// The schedule's "when" line: a stay that ends at midnight ends on the day before (a camp of the
// 13th and 14th read "Mar 13 - Mar 15"), and an evening that runs past midnight names its end's day.
TEST_F(CalendarTest, ScheduleSaysTheDaysAnEntryTouches) {
    const QDate d(2025, 3, 13);
    struct Case {
        const char *what;
        CalendarEntry entry;
        const char *text;
    };
    const Case cases[] = {
        {"two whole days", {"camp", at(d, 0), at(d.addDays(2), 0), "Camp"}, "Mar 13 - Mar 14"},
        {"one whole day", {"day", at(d, 0), at(d.addDays(1), 0), "Sports day"}, "Mar 13"},
        {"marked all day", {"mark", at(d, 0), at(d, 0), "Holiday", Qt::red, {}, true}, "Mar 13"},
        {"noon to noon", {"noon", at(d, 12), at(d.addDays(2), 12), "Tour"}, "Mar 13 - Mar 15"},
        {"an evening", {"eve", at(d, 18), at(d, 21), "Concert"}, "Mar 13, 2025 18:00 - 21:00"},
        {"to midnight", {"mid", at(d, 20), at(d.addDays(1), 0), "Dance"}, "Mar 13, 2025 20:00 - 00:00"},
        {"past midnight", {"late", at(d, 22), at(d.addDays(1), 2), "Night walk"}, "Mar 13, 2025 22:00 - Mar 14 02:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CalendarLayout::spanText(c.entry).toStdString(), c.text) << c.what;
}

// The month's agenda rows say each entry's hours under its subject, as the day view's boxes do
// (they showed the subject alone, so the selected day's list did not say when anything was).
TEST_F(CalendarTest, AgendaRowsSayTheHoursUnderTheSubject) {
    const QDate d(2025, 3, 13);
    const struct {
        const char *what;
        CalendarEntry entry;
        const char *text;
    } cases[] = {
        {"a lesson", {"l", at(d, 9), at(d, 10, 30), "Maths"}, "09:00 - 10:30"},
        {"past midnight", {"late", at(d, 22), at(d.addDays(1), 2), "Night walk"}, "22:00 - 02:00"},
        {"a whole day", {"day", at(d, 0), at(d.addDays(1), 0), "Sports day"}, "Mar 13"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CalendarLayout::hoursText(c.entry).toStdString(), c.text) << c.what;

    // Drawn: white ink low in the row, where the hours stand (a subject alone is centred higher).
    const QRectF row(0, 0, 300, 34);
    QImage img(row.size().toSize(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        KCalendarView::paintDefaultEntry(p, row, {"m", at(d, 9), at(d, 10), "Match", QColor(0, 0, 160)},
                                         {CalendarViewMode::Month, true});
    }
    int lowInk = 0;
    for (int y = 26; y < 33; ++y)
        for (int x = 0; x < img.width(); ++x)
            lowInk += img.pixelColor(x, y).lightness() > 200;
    EXPECT_GT(lowInk, 10);
}

// A day or week box shows its hours and notes in whole lines: at the box's bottom the last line
// that did not fit was drawn cut through its letters ("Hall" as its top half).
TEST_F(CalendarTest, AnEntryBoxShowsOnlyWholeLines) {
    const QDate d(2025, 3, 13);
    const CalendarEntry entry{"e", at(d, 8, 15), at(d, 10), "Athletics trials", QColor(0, 0, 160), "Hall"};
    // The white rows of the box drawn `height` high, as runs of rows [first, last].
    const auto runs = [&](int width, int height) {
        QImage img(width, height, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            KCalendarView::paintDefaultEntry(p, QRectF(0, 0, width, height), entry, {CalendarViewMode::Week, false});
        }
        QList<std::pair<int, int>> out;
        for (int y = 0; y < height; ++y) {
            bool ink = false;
            for (int x = 0; x < width && !ink; ++x)
                ink = img.pixelColor(x, y).lightness() > 200 && img.pixelColor(x, y).alpha() > 200;
            if (ink && (out.isEmpty() || out.last().second != y - 1))
                out.append({y, y});
            else if (ink)
                out.last().second = y;
        }
        return out;
    };
    for (const int width : {50, 120}) {
        const auto whole = runs(width, 300);
        for (int height = 36; height < 90; ++height) {
            SCOPED_TRACE(QStringLiteral("%1 x %2").arg(width).arg(height).toStdString());
            const auto shown = runs(width, height);
            ASSERT_FALSE(shown.isEmpty());
            // The lowest line shown ends where it ends with room to spare.
            const auto last = shown.last();
            bool ends = false;
            for (const auto &run : whole)
                ends = ends || (run.first <= last.first && run.second == last.second);
            EXPECT_TRUE(ends) << "rows " << last.first << " to " << last.second;
        }
    }
}

// A subject written right to left (Hebrew, Arabic) is drawn in its own direction in every kind of
// box, as on the calendar's own widget: it ends at the right of the box and the question mark typed
// at its end stands at its left. It was drawn left to right, from the left, the mark at the right.
TEST_F(CalendarTest, ASubjectWrittenRightToLeftReadsFromTheRight) {
    const QDate d(2025, 3, 13);
    struct Box {
        const char *name;
        KCalendarView::EntryPaint how;
        int height;
        bool darkText; // on white (the schedule's cards); white text on the entry's colour elsewhere
    } boxes[] = {{"schedule", {CalendarViewMode::Schedule, false}, 56, true},
                 {"week, low", {CalendarViewMode::Week, false}, 30, false},
                 {"week, tall", {CalendarViewMode::Week, false}, 80, false},
                 {"month", {CalendarViewMode::Month, false}, 18, false},
                 {"month agenda", {CalendarViewMode::Month, true}, 40, false}};
    // The leftmost and rightmost columns of the subject's ink (its line only: the hours below it
    // and the schedule card's colour bar are left out).
    const auto ink = [&](const Box &box, const QString &subject) {
        const QRectF r(0, 0, 300, box.height);
        QImage img(r.size().toSize(), QImage::Format_ARGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.setLayoutDirection(Qt::LeftToRight); // as on the calendar's widget
            KCalendarView::paintDefaultEntry(p, r, {"e", at(d, 9), at(d, 10), subject, QColor(0, 0, 160)}, box.how);
        }
        int left = img.width(), right = -1;
        for (int y = 0; y < std::min(box.height, 20); ++y)
            for (int x = 8; x < img.width() - 2; ++x) {
                const QColor c = img.pixelColor(x, y);
                if (box.darkText ? c.lightness() < 120 : c.lightness() > 200) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        return std::make_pair(left, right);
    };
    const QString words = QString::fromUtf8("יום ספורט של בית הספר");
    for (const Box &box : boxes) {
        SCOPED_TRACE(box.name);
        const auto [left, right] = ink(box, words);
        const auto [askedLeft, askedRight] = ink(box, words + QLatin1Char('?'));
        ASSERT_GE(right, 0);
        EXPECT_GE(right, 300 - 30);
        EXPECT_EQ(askedRight, right);
        EXPECT_LT(askedLeft, left - 2);
    }
}

// The keyboard: arrows move the cursor over days and hours, Tab steps through the entries where
// the cursor is before it leaves the calendar, Enter presses as a tap would.
TEST_F(CalendarTest, TheKeyboardMovesOverDaysAndHoursAndPressesWhatItIsOn) {
    ctrl.setView(CalendarViewMode::Month);
    view->setEntries({{"a", at(QDate(2025, 3, 13), 9), at(QDate(2025, 3, 13), 10), "Assembly"},
                      {"b", at(QDate(2025, 3, 13), 14), at(QDate(2025, 3, 13), 15), "Rugby"},
                      {"april", at(QDate(2025, 4, 2), 9), at(QDate(2025, 4, 2), 10), "Trip"}});
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(view->hasFocus());
    QSignalSpy taps(view.get(), &KCalendarView::tapped);
    auto lastTap = [&] { return taps.takeLast().at(0).value<CalendarTap>(); };

    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(ctrl.selectedDate(), QDate(2025, 3, 13));
    EXPECT_EQ(view->accessibleDescription(), "Thursday, 13 March 2025, 2 events");
    QTest::keyClick(view.get(), Qt::Key_Tab);
    QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_TRUE(view->hasFocus()) << "Tab steps through the day's entries first";
    EXPECT_EQ(view->accessibleDescription(), "Rugby, Thursday, 13 March 2025, 14:00 - 15:00");
    QTest::keyClick(view.get(), Qt::Key_Return);
    ASSERT_EQ(taps.count(), 1);
    CalendarTap tap = lastTap();
    EXPECT_EQ(tap.target, CalendarTap::Target::Entry);
    EXPECT_EQ(tap.entries.first().id, "b");
    EXPECT_EQ(tap.dateTime, at(QDate(2025, 3, 13), 0)) << "the day pressed, as a tap";
    QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_FALSE(view->hasFocus()) << "past the last entry the focus moves on";
    view->setFocus(Qt::BacktabFocusReason);

    // Across the month's end the month follows; Enter on a day presses the day.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(ctrl.selectedDate(), QDate(2025, 4, 3));
    EXPECT_EQ(ctrl.displayDate().month(), 4);
    QTest::keyClick(view.get(), Qt::Key_Space);
    tap = lastTap();
    EXPECT_EQ(tap.target, CalendarTap::Target::MonthCell);
    EXPECT_EQ(tap.dateTime, at(QDate(2025, 4, 3), 0));
    QTest::keyClick(view.get(), Qt::Key_Home);
    EXPECT_EQ(ctrl.selectedDate(), kToday);

    // Week view: Up and Down move the hour and keep it in view, Right crosses into the next week.
    view->resize(800, 600);
    ctrl.setView(CalendarViewMode::Week);
    auto *scroll = view->findChild<QScrollBar *>("calendarScroll");
    ASSERT_TRUE(scroll);
    ASSERT_LT(scroll->value() + scroll->pageStep(), 23 * 48);
    for (int i = 0; i < 14; ++i)
        QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_GE(scroll->value() + scroll->pageStep(), 23 * 48) << "the hour the cursor is on scrolls into view";
    QTest::keyClick(view.get(), Qt::Key_Enter);
    tap = lastTap();
    EXPECT_EQ(tap.target, CalendarTap::Target::Slot);
    EXPECT_EQ(tap.dateTime, at(kToday, 22));
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(view.get(), Qt::Key_Up);
    QTest::keyClick(view.get(), Qt::Key_Right);
    QTest::keyClick(view.get(), Qt::Key_Tab);
    EXPECT_EQ(view->accessibleDescription(), "Rugby, Thursday, 13 March 2025, 14:00 - 15:00");
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(lastTap().entries.first().id, "b");
    QTest::keyClick(view.get(), Qt::Key_PageDown);
    EXPECT_EQ(view->visibleDates().first(), QDate(2025, 3, 17));

    // The schedule moves from entry to entry.
    ctrl.setView(CalendarViewMode::Schedule);
    ctrl.setDisplayDate(kToday);
    QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(lastTap().entries.first().id, "b");
    EXPECT_FALSE(view->grab().isNull());
}

// A screen reader on an entry of more than one day hears its last day too: on the camp's second
// day, "Camp, Thursday, 13 March 2025, all day" read as if it were over.
TEST_F(CalendarTest, TheCursorOnAnEntryOfSeveralDaysSaysItsLastDay) {
    ctrl.setView(CalendarViewMode::Month);
    const QDate thu(2025, 3, 13);
    view->setEntries({{"camp", at(thu, 0), at(thu.addDays(2), 0), "Camp"},
                      {"walk", at(thu.addDays(1), 22), at(thu.addDays(2), 2), "Night walk"},
                      {"rugby", at(thu.addDays(1), 14), at(thu.addDays(1), 15), "Rugby"}});
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->setFocus(Qt::TabFocusReason);
    ctrl.setSelectedDate(thu.addDays(1));
    QStringList heard;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(view.get(), Qt::Key_Tab);
        heard << view->accessibleDescription();
    }
    EXPECT_EQ(heard, (QStringList{"Camp, Thursday, 13 March 2025 to Friday, 14 March 2025, all day",
                                  "Rugby, Friday, 14 March 2025, 14:00 - 15:00",
                                  "Night walk, Friday, 14 March 2025, 22:00 - Saturday 02:00"}));
}

// Tab goes from the calendar to its period buttons in the order they stand in: Today, Previous, Next.
// The arrows are named by the period they turn.
TEST_F(CalendarTest, TabTakesThePeriodButtonsInTheirOrder) {
    const std::pair<CalendarViewMode, const char *> views[] = {
        {CalendarViewMode::Month, "month"}, {CalendarViewMode::Day, "day"}, {CalendarViewMode::Week, "week"}, {CalendarViewMode::Schedule, "month"}};
    for (const auto &[mode, period] : views) {
        ctrl.setView(mode);
        QStringList order;
        for (QWidget *w = view->nextInFocusChain(); w && w != view.get() && order.size() < 3; w = w->nextInFocusChain())
            if (view->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible())
                order << w->accessibleName();
        EXPECT_EQ(order, (QStringList{"Today", QStringLiteral("Previous %1").arg(period), QStringLiteral("Next %1").arg(period)}));
    }
}

TEST_F(CalendarTest, TwoThousandEntriesInOneMonth) {
    ctrl.setView(CalendarViewMode::Month);
    QList<CalendarEntry> many;
    for (int i = 0; i < 2000; ++i) {
        const QDateTime s = at(QDate(2025, 3, 1 + i % 31), i % 24);
        many.append({QString::number(i), s, s.addSecs(3600 * (i % 5 ? 1 : -2)), QStringLiteral("Entry %1").arg(i)});
    }
    view->setEntries(many);
    EXPECT_FALSE(view->grab().isNull());
    ctrl.setView(CalendarViewMode::Week);
    EXPECT_FALSE(view->grab().isNull());
    ctrl.setView(CalendarViewMode::Schedule);
    EXPECT_FALSE(view->grab().isNull());
}

TEST_F(CalendarTest, RangePickerOrdersItsDaysAndTimePickerAnswers) {
    QWidget window;
    window.resize(600, 700);
    window.show();
    auto range = KDatePickers::pickRange(QDate(2020, 1, 1), kToday, KDateRange{QDate(2025, 3, 1), QDate(2025, 3, 7)});
    auto *sel = KitModal::top<KDateRangeSelector>();
    ASSERT_TRUE(sel);
    EXPECT_EQ(sel->range(), (KDateRange{QDate(2025, 3, 1), QDate(2025, 3, 7)}));
    sel->clickDate(QDate(2025, 2, 20));
    sel->clickDate(QDate(2025, 2, 3));
    sel->clickDate(QDate(2026, 1, 1)); // after the last day: ignored
    QTest::mouseClick(sel->okButton(), Qt::LeftButton);
    EXPECT_EQ(testutil::await(std::move(range)), (KDateRange{QDate(2025, 2, 3), QDate(2025, 2, 20)}));

    // With the keyboard alone: the arrow keys move to a day, Enter picks it, Space the other end.
    auto keyed = KDatePickers::pickRange(QDate(2020, 1, 1), kToday, KDateRange{QDate(2025, 3, 2), QDate(2025, 3, 2)});
    sel = KitModal::top<KDateRangeSelector>();
    ASSERT_TRUE(sel);
    auto *days = sel->findChild<QCalendarWidget *>()->findChild<QAbstractItemView *>();
    ASSERT_TRUE(days);
    days->setFocus();
    QTest::keyClick(days, Qt::Key_Right);
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_EQ(sel->range(), (KDateRange{QDate(2025, 3, 3), QDate(2025, 3, 3)}));
    QTest::keyClick(days, Qt::Key_Down);
    QTest::keyClick(days, Qt::Key_Space);
    EXPECT_EQ(sel->range(), (KDateRange{QDate(2025, 3, 3), QDate(2025, 3, 10)}));
    EXPECT_TRUE(KitModal::top<KDateRangeSelector>()); // Enter picks a day; it does not close the picker
    QTest::mouseClick(sel->okButton(), Qt::LeftButton);
    EXPECT_EQ(testutil::await(std::move(keyed)), (KDateRange{QDate(2025, 3, 3), QDate(2025, 3, 10)}));

    auto time = KDatePickers::pickTime(QTime(8, 0));
    auto *ts = KitModal::top<KTimeSelector>();
    ASSERT_TRUE(ts);
    ts->editor()->setTime(QTime(13, 45));
    QTest::mouseClick(ts->okButton(), Qt::LeftButton);
    EXPECT_EQ(testutil::await(std::move(time)), QTime(13, 45));

    auto cancelled = KDatePickers::pickTime(QTime(8, 0));
    QTest::mouseClick(KitModal::top<KTimeSelector>()->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(testutil::await(std::move(cancelled)), std::nullopt);

    // With the keyboard alone: the arrows set the hour and Enter answers it, as OK does.
    for (const int enter : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto keyedTime = KDatePickers::pickTime(QTime(8, 0));
        ts = KitModal::top<KTimeSelector>();
        ASSERT_TRUE(ts);
        QTest::keyClick(ts->editor(), Qt::Key_Up);
        QTest::keyClick(ts->editor(), Qt::Key(enter));
        ASSERT_TRUE(testutil::waitUntil([&] { return keyedTime.isReady(); })) << "Enter answered nothing";
        EXPECT_EQ(testutil::await(std::move(keyedTime)), QTime(9, 0));
    }
}

// Every day number and day name of a picker's calendar, weekends and the months around included,
// reads at 4.5:1 on its cell (a range's light blue and its ends too), in the colours the calendar
// gives each cell. Days outside the range the picker allows are disabled and left out.
std::vector<std::string> faintDays(QCalendarWidget *cal) {
    QAbstractItemModel *model = cal->findChild<QTableView *>()->model();
    std::vector<std::string> out;
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex i = model->index(r, c);
            const QString text = i.data().toString();
            if (text.isEmpty() || !(i.flags() & Qt::ItemIsEnabled))
                continue;
            const QColor ink = i.data(Qt::ForegroundRole).value<QBrush>().color();
            const QColor behind = i.data(Qt::BackgroundRole).value<QBrush>().color();
            const double ratio = KitColors::contrastRatio(ink, behind);
            if (ratio < 4.5)
                out.push_back(QStringLiteral("%1 (row %2) at %3:1").arg(text).arg(r).arg(ratio, 0, 'f', 2).toStdString());
        }
    // The chosen day is drawn in the selection colours.
    const QPalette pal = cal->findChild<QTableView *>()->palette();
    const double chosen = KitColors::contrastRatio(pal.color(QPalette::HighlightedText), pal.color(QPalette::Highlight));
    if (chosen < 4.5)
        out.push_back(QStringLiteral("the chosen day at %1:1").arg(chosen, 0, 'f', 2).toStdString());
    return out;
}

TEST_F(CalendarTest, PickerDaysReadOnTheirCells) {
    KDateRangeSelector range(QDate(2025, 1, 1), QDate(2025, 12, 31), KDateRange{QDate(2025, 3, 6), QDate(2025, 3, 18)});
    range.resize(420, 420);
    range.show();
    EXPECT_EQ(faintDays(range.findChild<QCalendarWidget *>()), std::vector<std::string>{});

    QWidget window;
    window.resize(600, 700);
    window.show();
    auto day = KDatePickers::pickDay(QDate(2025, 1, 1), QDate(2025, 3, 12), QDate(2025, 12, 31));
    auto *cal = KitModal::top<QWidget>()->findChild<QCalendarWidget *>();
    ASSERT_TRUE(cal);
    EXPECT_EQ(faintDays(cal), std::vector<std::string>{});
    for (QPushButton *b : KitModal::top<QWidget>()->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Cancel"))
            QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(testutil::await(std::move(day)), std::nullopt);
}

TEST_F(CalendarTest, DayPickerCarriesTheScreensNamesAndAnswersTheDay) {
    QWidget window;
    window.resize(600, 700);
    window.show();
    KDayDialogNames names;
    names.dialog = QStringLiteral("dayDialog");
    names.calendar = QStringLiteral("dayCalendar");
    names.calendarAccessible = QStringLiteral("Day");
    names.ok = QStringLiteral("dayOk");
    auto day = KDatePickers::pickDay(QDate(2025, 3, 1), QDate(2025, 4, 20), QDate(2025, 3, 31), names);
    QWidget *content = KitModal::top<QWidget>();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->objectName(), QStringLiteral("dayDialog"));
    auto *cal = content->findChild<QCalendarWidget *>(QStringLiteral("dayCalendar"));
    ASSERT_TRUE(cal);
    EXPECT_EQ(cal->accessibleName(), QStringLiteral("Day"));
    EXPECT_EQ(cal->selectedDate(), QDate(2025, 3, 31)); // a day after the last is held to it
    cal->setSelectedDate(QDate(2025, 3, 14));
    QTest::mouseClick(content->findChild<QPushButton *>(QStringLiteral("dayOk")), Qt::LeftButton);
    EXPECT_EQ(testutil::await(std::move(day)), QDate(2025, 3, 14));

    auto cancelled = KDatePickers::pickDay(QDate(2025, 3, 1), QDate(2025, 3, 5), QDate(2025, 3, 31));
    for (QPushButton *b : KitModal::top<QWidget>()->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Cancel"))
            QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(testutil::await(std::move(cancelled)), std::nullopt);
}
// The calendar behind every date field is named for screen readers, though the field names only its
// object.
TEST_F(CalendarTest, TheDateFieldsDialogIsNamed) {
    QWidget window;
    window.resize(600, 700);
    window.show();
    auto day = KTextField::selectDateTime();
    QWidget *content = KitModal::top<QWidget>();
    ASSERT_TRUE(content);
    EXPECT_EQ(KitAccessibility::dialogTitle(content), QStringLiteral("Choose a date"));
    auto *cal = content->findChild<QCalendarWidget *>(QStringLiteral("datePicker"));
    ASSERT_TRUE(cal);
    EXPECT_EQ(cal->accessibleName(), QStringLiteral("Calendar"));
    for (QPushButton *b : content->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Cancel"))
            QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(testutil::await(std::move(day)), std::nullopt);
}
} // namespace kit_d_calendar_test

namespace kit_d_calendar_test {
// A picker's calendar reads and is used as its days are: the days' grid by the calendar's name, the
// month's arrows by what they do, and Tab reaches the arrows, the month and the year before the days,
// in the order they stand.
TEST_F(CalendarTest, PickerCalendarsAreNamedAndTheirMonthButtonsReachedWithTab) {
    QWidget window;
    window.resize(600, 700);
    window.show();
    KDateRangeSelector range(QDate(2025, 1, 1), QDate(2025, 12, 31), KDateRange{QDate(2025, 3, 6), QDate(2025, 3, 18)});
    auto day = KDatePickers::pickDay(QDate(2025, 1, 1), QDate(2025, 3, 12), QDate(2025, 12, 31));
    QWidget *dialog = KitModal::top<QWidget>();
    ASSERT_TRUE(dialog);
    // It still opens on the days.
    EXPECT_EQ(dialog->focusWidget(), dialog->findChild<QAbstractItemView *>()) << (dialog->focusWidget() ? dialog->focusWidget()->objectName().toStdString() : "");
    for (QWidget *content : {static_cast<QWidget *>(&range), dialog}) {
        content->show();
        auto *cal = content->findChild<QCalendarWidget *>();
        ASSERT_TRUE(cal);
        SCOPED_TRACE(cal->accessibleName().toStdString());
        EXPECT_EQ(testutil::accessibilityProblems(content).join(QLatin1Char('\n')).toStdString(), "");
        QStringList order;
        for (QWidget *w : FocusOrder::of(content))
            if (cal->isAncestorOf(w)) {
                QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
                order << (w->objectName() == QLatin1String("qt_calendar_yearbutton") ? QStringLiteral("year")
                          : w->objectName() == QLatin1String("qt_calendar_monthbutton") ? QStringLiteral("month")
                                                                                         : a->text(QAccessible::Name));
            }
        EXPECT_EQ(order.join(QStringLiteral(" | ")).toStdString(),
                  ("Previous month | month | year | Next month | " + cal->accessibleName()).toStdString());
        // The arrow turns the month, also when a screen reader presses it.
        auto *next = cal->findChild<QAbstractButton *>(QStringLiteral("qt_calendar_nextmonth"));
        ASSERT_TRUE(next);
        const int month = cal->monthShown();
        QAccessible::queryAccessibleInterface(next)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(cal->monthShown(), month % 12 + 1);
    }
    KitModal::close(dialog);
    EXPECT_EQ(testutil::await(std::move(day)), std::nullopt);
}
} // namespace kit_d_calendar_test
