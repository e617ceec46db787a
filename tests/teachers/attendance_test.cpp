// The attendance history: the reply shapes the service accepts, the month groups, the summary
// and a failed load, the page's states through the real widget, and its records as one list whose
// picked record shows its details.
#include "teachers_fixture.h"

#include <QAbstractButton>
#include <QDate>
#include <QLabel>
#include <QKeySequence>
#include <QListView>
#include <QTest>

#include "accessibility_audit.h"
#include "models/home/attendance_record.h"
#include "models/record_fields.h"
#include "services/home/attendance_service.h"
#include "views/fee_collections/card_list_view.h"
#include "views/home/panels/attendance_page.h"
#include "page_column.h"

class AttendanceTest : public TeachersFixture {
protected:
    static Json rec(const char *date, const char *source = "rollcall", Json status = Json()) {
        Json r{{"Date", date}, {"SourceTable", source}};
        if (!status.is_null())
            r["Status"] = status;
        return r;
    }
};

TEST_F(AttendanceTest, ReplyShapes) {
    const Json list = Json::array({rec("2024-03-02"), rec("2024-03-03")});
    struct Case {
        const char *name;
        Json value;
        int records;
    };
    const Case cases[] = {
        {"list", list, 2},
        {"map with data", Json{{"data", list}}, 2},
        {"confirmed without list", Json{{"success", true}, {"data", Json::object()}}, 0},
        {"single record", rec("2024-03-02"), 1},
        {"text list", Json(dumpJsonText(list)), 2},
        {"text map with data", Json(dumpJsonText(Json{{"data", list}})), 2},
        {"text single map", Json(dumpJsonText(Json{{"success", true}, {"Date", "2024-03-02"}})), 1},
        {"malformed text", Json("[{\"Date\": "), 0},
        {"bare text", Json("nothing here"), 0},
        {"nothing", Json(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AttendanceHistory::read(c.value).size(), c.records);
    }
    // A key that must be text holding a number fails the whole load.
    EXPECT_THROW(AttendanceHistory::read(Json::array({rec("2024-03-02"), Json{{"Date", 20240303}}})), std::runtime_error);
}

TEST_F(AttendanceTest, StatusGroupsAndRate) {
    const QList<AttendanceRecord> records = AttendanceHistory::read(Json::array({
        rec("2024-01-15"),
        rec("2024-03-02", "activities", "1"),
        rec("not a date"),
        rec("2024-03-05", "activities", "2"),
        rec("2024-03-09", "activities", "x"),
        rec("2024-01-20", "activities"),
    }));
    QStringList statuses;
    for (const AttendanceRecord &r : records)
        statuses << r.status;
    EXPECT_EQ(statuses, QStringList({"Present", "Absent", "Present", "Present", "Present", "Present"}));
    const auto groups = AttendanceHistory::monthGroups(records);
    QStringList titles;
    for (const auto &g : groups)
        titles << AttendanceHistory::groupTitle(g.first);
    EXPECT_EQ(titles, QStringList({"Unknown Date", "March 2024", "January 2024"}));
    EXPECT_EQ(groups[1].second.size(), 3);
    EXPECT_EQ(groups[1].second[0].date, "2024-03-02"); // received order within a group
    EXPECT_EQ(AttendanceHistory::groupTitle("2024-13"), "2024-13");

    struct Case {
        int present, absent;
        const char *rate;
    };
    const Case rates[] = {{3, 1, "75.0%"}, {4, 0, "100.0%"}, {0, 0, "0.0%"}, {1, 2, "33.3%"}};
    for (const Case &c : rates) {
        QList<AttendanceRecord> list;
        for (int i = 0; i < c.present; ++i)
            list << AttendanceRecord::fromReply(rec("2024-02-01"), Json());
        for (int i = 0; i < c.absent; ++i)
            list << AttendanceRecord::fromReply(rec("2024-02-01", "activities", 1), Json());
        const auto s = AttendanceHistory::summarize(list);
        EXPECT_EQ(s.present, c.present);
        EXPECT_EQ(s.absent, c.absent);
        EXPECT_EQ(s.rate, QString::fromLatin1(c.rate));
    }
}

TEST_F(AttendanceTest, ServiceAndPageStates) {
    backend.reply("getLearnerRollCall",
                  Json{{"success", true},
                       {"data", Json::array({Json{{"Date", "2024-03-02"}, {"Name", "Zoe"}, {"Surname", "Steyn"}, {"SourceTable", "rollcall"}},
                                             Json{{"Date", "2024-03-03"}, {"SourceTable", "activities"}, {"Status", "1"},
                                                  {"Reason", "Sick"}}})}});
    AttendancePage page("7001", "Zoe");
    testutil::waitUntil([&page] { return page.content()->state() != AttendanceContent::State::Loading; });
    EXPECT_EQ(page.content()->state(), AttendanceContent::State::Records);
    EXPECT_EQ(backend.last("getLearnerRollCall")->field("LID"), "7001");
    EXPECT_EQ(backend.last("getLearnerRollCall")->field("SID"), "501");
    EXPECT_EQ(page.findChild<QLabel *>("attendanceName")->text(), "Zoe Steyn");
    EXPECT_EQ(page.findChild<QLabel *>("summaryRate")->text(), "50.0%");
    // The lead line and the summary's figures read on their backgrounds.
    page.resize(800, 600);
    page.show();
    testutil::drainEvents();
    EXPECT_EQ(testutil::faintTexts(&page).join("\n").toStdString(), "");
    EXPECT_EQ(AttendancePage::title("Zoe"), "Zoe's Attendance");

    backend.reply("getLearnerRollCall", Json{{"success", false}, {"desc", "No access"}});
    const AttendanceService::Load refused = await(AttendanceService::fetchLearnerAttendance(7001, "501"));
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.startsWith("Failed to load attendance data: ")) << refused.error.toStdString();
    // A call that did not get through names neither the gateway's address nor a proxy's page.
    backend.replyRaw("getLearnerRollCall", 403, "<html><title>403 Forbidden</title></html>", "text/html");
    EXPECT_EQ(await(AttendanceService::fetchLearnerAttendance(7001, "501")).error, "Failed to load attendance data: the request failed");
    backend.replyRaw("getLearnerRollCall", 200, "<html>Sign in to the Wi-Fi</html>", "text/html");
    EXPECT_EQ(await(AttendanceService::fetchLearnerAttendance(7001, "501")).error,
              "Failed to load attendance data: the school refused the request");

    // Records sent as text that does not decode could not be read: not "no records".
    backend.reply("getLearnerRollCall", Json{{"success", true}, {"data", "[{\"Date\": \"2024-03-0"}});
    AttendancePage garbled("7001", "Zoe");
    testutil::waitUntil([&garbled] { return garbled.content()->state() != AttendanceContent::State::Loading; });
    EXPECT_EQ(garbled.content()->state(), AttendanceContent::State::Failed);
    // The page's lead and the cause, the service's own lead not said a second time.
    EXPECT_EQ(garbled.content()->message(), "Error loading attendance data: the records sent could not be read");
    EXPECT_TRUE(garbled.findChild<QAbstractButton *>("attendanceRetry"));

    backend.reply("getLearnerRollCall", Json{{"success", true}, {"data", Json::array()}});
    AttendancePage empty("7001", "Zoe");
    testutil::waitUntil([&empty] { return empty.content()->state() != AttendanceContent::State::Loading; });
    EXPECT_EQ(empty.content()->message(), "No attendance records found for this learner.");

    backend.reply("getLearnerRollCall", Json{{"success", true}, {"data", Json::array({Json{{"Date", 5}}})}});
    AttendancePage broken("7001", "Zoe");
    testutil::waitUntil([&broken] { return broken.content()->state() != AttendanceContent::State::Loading; });
    EXPECT_EQ(broken.content()->state(), AttendanceContent::State::Failed);
    EXPECT_TRUE(broken.content()->message().startsWith("Error loading attendance data: ")) << broken.content()->message().toStdString();
    EXPECT_FALSE(broken.content()->message().contains("Failed to load")) << broken.content()->message().toStdString();
    // A failure offers Retry, which asks again.
    auto *retry = broken.findChild<QAbstractButton *>("attendanceRetry");
    ASSERT_TRUE(retry);
    backend.reply("getLearnerRollCall", Json{{"success", true}, {"data", Json::array({Json{{"Date", "2024-03-02"}, {"SourceTable", "rollcall"}}})}});
    const int asked = backend.count("getLearnerRollCall");
    retry->click();
    EXPECT_TRUE(testutil::waitUntil([&broken] { return broken.content()->state() == AttendanceContent::State::Records; }));
    EXPECT_EQ(backend.count("getLearnerRollCall"), asked + 1);
}

// A record's day is the school's: a time the backend gives in UTC late in the evening is the next
// day at UTC+2, in its card and its month; a plain date and a time without a zone stay as written.
// The console counts the records by their source, never saying why the learner was away.
TEST_F(AttendanceTest, RecordTimesFallOnTheSchoolsDay) {
    const testutil::LocalZone zone("Africa/Johannesburg");
    const struct {
        const char *date, *month, *card;
    } cases[] = {
        {"2027-01-31", "2027-01", "31/01/2027"},
        {"2027-01-31 23:30:00", "2027-01", "31/01/2027"},
        {"2027-01-31T21:59:00Z", "2027-01", "31/01/2027"},
        {"2027-01-31T22:30:00Z", "2027-02", "01/02/2027"},
        {"2027-02-01T00:30:00+02:00", "2027-02", "01/02/2027"},
        {"2027-02-01T01:00:00+05:00", "2027-01", "31/01/2027"},
    };
    Json records = Json::array();
    for (const auto &c : cases) {
        EXPECT_EQ(AttendanceHistory::monthKey(QString::fromLatin1(c.date)), QString::fromLatin1(c.month)) << c.date;
        records.push_back(Json{{"Date", c.date}, {"SourceTable", "activities"}, {"Status", "1"}, {"Reason", "Hospital visit"},
                               {"Description", "Broken arm"}});
    }
    backend.reply("getLearnerRollCall", Json{{"success", true}, {"data", records}});
    AttendancePage page("7001", "Zoe");
    testutil::waitUntil([&page] { return page.content()->state() != AttendanceContent::State::Loading; });
    ASSERT_EQ(page.content()->state(), AttendanceContent::State::Records);
    auto *view = page.findChild<QListView *>("attendanceRecords");
    ASSERT_TRUE(view);
    QStringList cards;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QString text = view->model()->index(row, 0).data(Qt::AccessibleTextRole).toString();
        if (text.contains(", "))
            cards << text.section(QLatin1Char(','), 0, 0);
    }
    // February first (newest month), each month's records in the order received.
    EXPECT_EQ(cards, QStringList({"01/02/2027", "01/02/2027", "31/01/2027", "31/01/2027", "31/01/2027", "31/01/2027"}));
    EXPECT_TRUE(consoleHas("📅 Attendance records: 6 (activities 6)"));
    for (const QString &line : capture->lines())
        for (const char *detail : {"Hospital", "Broken arm"})
            EXPECT_FALSE(line.contains(QLatin1String(detail))) << line.toStdString();
}

TEST_F(AttendanceTest, LongHistoryIsOneListOfRows) {
    // 1,000 roll calls over ten months, one in eight an absence.
    Json records = Json::array();
    for (int i = 0; i < 1000; ++i) {
        const QDate day(2024, 10 - i / 100, 1 + i % 28);
        Json r{{"Date", day.toString(Qt::ISODate).toStdString()}, {"Time", "08:00"}, {"Periode", "Periode " + std::to_string(1 + i % 4)},
               {"SourceTable", i % 8 == 0 ? "activities" : "rollcall"}};
        if (i % 8 == 0)
            r["Status"] = "1";
        records.push_back(r);
    }
    backend.reply("getLearnerRollCall", Json{{"success", true}, {"data", records}});
    AttendancePage page("7001", "Zoe");
    testutil::waitUntil([&page] { return page.content()->state() != AttendanceContent::State::Loading; });
    ASSERT_EQ(page.content()->state(), AttendanceContent::State::Records);

    EXPECT_EQ(page.findChild<QLabel *>("summaryPresent")->text(), "875");
    EXPECT_EQ(page.findChild<QLabel *>("summaryAbsent")->text(), "125");
    EXPECT_EQ(page.findChild<QLabel *>("summaryRate")->text(), "87.5%");

    const QList<QListView *> lists = page.findChildren<QListView *>();
    ASSERT_EQ(lists.size(), 1);
    QListView *view = lists.first();
    EXPECT_EQ(view->objectName(), "attendanceRecords");
    EXPECT_FALSE(view->accessibleName().isEmpty());
    EXPECT_TRUE(page.findChildren<QWidget *>("attendanceCard").isEmpty());
    EXPECT_LT(page.findChildren<QWidget *>().size(), 60);

    // Each month's title is a row of its own, newest first, above its records.
    QStringList titles;
    int cards = 0;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QString text = view->model()->index(row, 0).data(Qt::AccessibleTextRole).toString();
        ASSERT_FALSE(text.isEmpty()) << row;
        if (text.contains(", "))
            ++cards;
        else
            titles << text;
    }
    EXPECT_EQ(cards, 1000);
    EXPECT_EQ(titles, QStringList({"October 2024", "September 2024", "August 2024", "July 2024", "June 2024", "May 2024", "April 2024",
                                   "March 2024", "February 2024", "January 2024"}));
    EXPECT_EQ(view->model()->index(1, 0).data(Qt::AccessibleTextRole).toString(),
              "01/10/2024 - 08:00, Absent, Activities, Periode 1, press Enter to show details");
    EXPECT_EQ(view->model()->index(2, 0).data(Qt::AccessibleTextRole).toString(),
              "02/10/2024 - 08:00, Present, Roll Call, Periode 2, press Enter to show details");
}

TEST_F(AttendanceTest, PickedRecordShowsItsDetails) {
    backend.reply("getLearnerRollCall",
                  Json{{"success", true},
                       {"data", Json::array({Json{{"Date", "2024-03-05"}, {"Time", "09:10"}, {"SourceTable", "activities"}, {"Status", "1"},
                                                  {"Reason", "Sick"}, {"TeacherName", "Mrs Anke Venter"}, {"ClassName", "10A English"},
                                                  {"Description", "Absent from class"}, {"Day", "Day 4"}},
                                             Json{{"Date", "2024-03-04"}, {"SourceTable", "rollcall"},
                                                  {"TeacherName", "Mr Sipho Dlamini"}}})}});
    AttendancePage page("7001", "Zoe");
    page.resize(800, 600);
    page.show();
    testutil::waitUntil([&page] { return page.content()->state() != AttendanceContent::State::Loading; });
    auto *view = page.findChild<CardListView *>("attendanceRecords");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->model()->rowCount(), 3); // "March 2024" and two records
    QCoreApplication::processEvents();
    const auto text = [view](int row) { return view->model()->index(row, 0).data(Qt::AccessibleTextRole).toString(); };
    const QString closed = "05/03/2024 - 09:10, Absent, Activities, Day 4, press Enter to show details";
    EXPECT_EQ(text(1), closed);
    const int closedHeight = view->rowRect(1).height();
    const int otherHeight = view->rowRect(2).height();

    // Enter opens the current record, Space closes it again; a click opens another.
    view->setFocus();
    view->setCurrentIndex(view->model()->index(1, 0));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(text(1), "05/03/2024 - 09:10, Absent, Activities, Day 4, Description: Absent from class, Time: 09:10, "
                       "Teacher: Mrs Anke Venter, Class: 10A English, Reason for Absence: Sick, Day: Day 4, press Enter to hide details");
    EXPECT_GT(view->rowRect(1).height(), closedHeight + 100);
    EXPECT_EQ(view->rowRect(2).height(), otherHeight);
    EXPECT_EQ(text(2), "04/03/2024, Present, Roll Call, press Enter to show details");
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(text(1), closed);
    EXPECT_EQ(view->rowRect(1).height(), closedHeight);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->rowRect(2).center());
    EXPECT_EQ(text(2), "04/03/2024, Present, Roll Call, Teacher: Mr Sipho Dlamini, press Enter to hide details");
    // A month's title opens nothing.
    view->pressRow(0);
    EXPECT_EQ(text(0), "March 2024");
    EXPECT_EQ(text(1), closed);
}

// From the keyboard the list stops only on records: a month's title draws no mark of the
// keyboard, so landing on one (the first row, or between two months) showed it nowhere.
TEST_F(AttendanceTest, TheKeyboardStopsOnRecordsNeverOnAMonthsTitle) {
    backend.reply("getLearnerRollCall", Json{{"success", true},
                                             {"data", Json::array({rec("2024-04-02"), rec("2024-03-05", "activities", "1"), rec("2024-03-04")})}});
    AttendancePage page("7001", "Zoe");
    page.resize(800, 600);
    page.show();
    testutil::waitUntil([&page] { return page.content()->state() != AttendanceContent::State::Loading; });
    auto *view = page.findChild<CardListView *>("attendanceRecords");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->model()->rowCount(), 5); // "April 2024", a record, "March 2024", two records
    QCoreApplication::processEvents();
    ASSERT_TRUE(testutil::giveKeyboard(view));
    EXPECT_EQ(view->currentIndex().row(), 1);
    const struct {
        Qt::Key key;
        int row;
    } steps[] = {{Qt::Key_Down, 3}, {Qt::Key_Down, 4}, {Qt::Key_Up, 3}, {Qt::Key_Up, 1}, {Qt::Key_Up, 1}, {Qt::Key_End, 4}, {Qt::Key_Home, 1}};
    for (const auto &s : steps) {
        QTest::keyClick(view, s.key);
        EXPECT_EQ(view->currentIndex().row(), s.row) << QKeySequence(s.key).toString().toStdString();
    }
}

// A learner's name of one word longer than the window (a name and surname written without a space)
// held the attendance page that wide: an 800x600 window cut the summary and the records at its
// right edge. The name is broken where the line ends and shown whole.
TEST_F(AttendanceTest, ALongLearnerNameKeepsThePageInTheWindow) {
    const std::string surname = "Mokoena" + std::string(200, 'a');
    backend.reply("getLearnerRollCall",
                  Json{{"success", true},
                       {"data", Json::array({Json{{"Date", "2024-03-02"}, {"Name", "Zoe"}, {"Surname", surname}, {"SourceTable", "rollcall"}}})}});
    AttendancePage page("7001", "Zoe");
    ASSERT_TRUE(testutil::waitUntil([&page] { return page.content()->state() == AttendanceContent::State::Records; }));
    page.resize(800, 600);
    page.show();
    testutil::drainEvents();
    EXPECT_LE(page.minimumSizeHint().width(), 800);
    EXPECT_EQ(page.width(), 800);
    QLabel *name = page.findChild<QLabel *>("attendanceName");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text().toStdString(), "Zoe " + surname);
    EXPECT_LE(name->mapTo(&page, QPoint(name->width(), 0)).x(), 800);
    EXPECT_EQ(testutil::cutTexts(&page).join("\n").toStdString(), "");
}

// In a wide window the records stand in a page column in the middle: across 1920 px a record's
// status badge stood the window's width away from its date.
TEST_F(AttendanceTest, InAWideWindowTheRecordsStandInACentredColumn) {
    backend.reply("getLearnerRollCall", Json{{"success", true}, {"data", Json::array({rec("2024-03-02"), rec("2024-03-01", "activities", "1")})}});
    AttendancePage page("7001", "Zoe");
    ASSERT_TRUE(testutil::waitUntil([&page] { return page.content()->state() == AttendanceContent::State::Records; }));
    for (const int width : {800, 1920}) {
        testutil::showAtWidth(&page, width);
        auto *list = page.findChild<CardListView *>("attendanceRecords");
        auto *summary = page.findChild<QWidget *>("attendanceSummary");
        ASSERT_TRUE(list && summary);
        for (QWidget *part : {static_cast<QWidget *>(list), summary}) {
            EXPECT_TRUE(testutil::standsInPageColumn(&page, part));
        }
        if (width == 800) {
            EXPECT_EQ(list->width(), 800); // a small window keeps the whole width
        }
    }
}

// A long history was built into records on the window's thread once the reply was read: 5,000 roll
// calls held the window for as long as building them takes, and a history sent as JSON text was
// decoded there too. Both are done on the worker, in the order sent; one that cannot be read still
// fails the load with its reason, and text cut short fails it as unreadable.
TEST_F(AttendanceTest, ALongHistoryIsBuiltOffTheWindowsThread) {
    constexpr int count = 5000;
    Json records = Json::array();
    for (int i = 0; i < count; ++i)
        records.push_back(Json{{"Date", QDate(2024, 1, 1).addDays(i % 300).toString(Qt::ISODate).toStdString()}, {"Time", "08:00"},
                               {"Periode", "Periode " + std::to_string(i)}, {"SourceTable", i % 8 == 0 ? "activities" : "rollcall"},
                               {"Name", "Zoe"}, {"Surname", "Steyn"}});
    for (const bool asText : {false, true}) {
        SCOPED_TRACE(asText ? "sent as text" : "sent as a list");
        const auto sent = [asText](const Json &list) { return asText ? Json(dumpJsonText(list)) : list; };
        Json rows = records;
        backend.reply("getLearnerRollCall", Json{{"success", true}, {"data", sent(rows)}});
        const quint64 builtBefore = record_rules::builtOnThisThread();
        const AttendanceService::Load load = await(AttendanceService::fetchLearnerAttendance(7001, "501"));
        EXPECT_EQ(record_rules::builtOnThisThread() - builtBefore, 0u) << "roll calls were built on the window's thread";
        ASSERT_TRUE(load.ok) << load.error.toStdString();
        ASSERT_EQ(load.records.size(), count);
        EXPECT_EQ(load.records.first().date, "2024-01-01");
        EXPECT_EQ(load.records.at(301).date, "2024-01-02");
        EXPECT_EQ(load.records.at(4321).period, "Periode 4321");
        EXPECT_EQ(load.records.last().sourceTable, "rollcall");
        EXPECT_EQ(load.records.last().LearnerName, "Zoe");

        rows[4321]["Date"] = Json::array(); // a key that must be text holds a list
        backend.reply("getLearnerRollCall", Json{{"success", true}, {"data", sent(rows)}});
        const AttendanceService::Load bad = await(AttendanceService::fetchLearnerAttendance(7001, "501"));
        EXPECT_FALSE(bad.ok);
        EXPECT_TRUE(bad.records.isEmpty());
        EXPECT_EQ(bad.error, "Failed to load attendance data: 'Date' is not a text");
    }
    const QString text = dumpJsonText(records);
    backend.reply("getLearnerRollCall", Json{{"success", true}, {"data", text.left(text.size() - 3)}});
    const AttendanceService::Load cut = await(AttendanceService::fetchLearnerAttendance(7001, "501"));
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.error, "Failed to load attendance data: the records sent could not be read");
    EXPECT_TRUE(consoleHas("Error parsing attendance response: the text is not JSON"));
}

// A long history wrote a console line per record once read, 5,000 lines in one turn of the
// window's thread. One line says how many records came from each source; no line names the
// learner or a day of theirs, and a history from many sources still makes one short line.
TEST_F(AttendanceTest, ALongHistoryIsCountedInOneConsoleLine) {
    constexpr int count = 5000;
    const auto history = [](int sources) {
        Json records = Json::array();
        for (int i = 0; i < count; ++i)
            records.push_back(Json{{"Date", QDate(2024, 1, 1).addDays(i % 300).toString(Qt::ISODate).toStdString()},
                                   {"SourceTable", sources == 2 ? (i % 8 == 0 ? "activities" : "rollcall") : "source" + std::to_string(i % sources)},
                                   {"Name", "Zoe"}, {"Surname", "Steyn"}});
        return records;
    };
    const struct {
        int sources;
        const char *line;
    } cases[] = {
        {2, "📅 Attendance records: 5000 (activities 625, rollcall 4375)"},
        {count, "📅 Attendance records: 5000 (source0 1, source1 1, source2 1, source3 1, others 4996)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sources);
        backend.reply("getLearnerRollCall", Json{{"success", true}, {"data", history(c.sources)}});
        capture->clear();
        const AttendanceService::Load load = await(AttendanceService::fetchLearnerAttendance(7001, "501"));
        ASSERT_TRUE(load.ok) << load.error.toStdString();
        ASSERT_EQ(load.records.size(), count);
        // The load's few lines (the request, the reply's shape, the count), not one per record.
        EXPECT_LT(capture->lines().size(), 20);
        EXPECT_EQ(capture->lines().count(QString::fromUtf8(c.line)), 1);
        QStringList personal;
        for (const QString &line : capture->lines())
            if (line.contains(QLatin1String("Zoe")) || line.contains(QLatin1String("Steyn")) || line.contains(QLatin1String("2024-")))
                personal << line;
        EXPECT_TRUE(personal.isEmpty()) << personal.size() << " lines, the first: " << personal.value(0).toStdString();
    }
}
