// The dashboard's sections from recorded replies: the readers and texts, colours by threshold and
// money formats as tables of cases; each section's figures, charts' data and taps through its
// widgets; the whereabouts filters and timeline on the test clock; term completion's dialog; and
// the missing-marks input against the stand-in backend.
#include <QImage>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "accessibility_audit.h"
#include "backend_test.h"
#include "test_pictures.h"
#include "controllers/identity/user_controller.h"
#include "controllers/settings/theme_controller.h"
#include "core/clock.h"
#include "core/di.h"
#include "core/settings.h"
#include "models/dashboard/section_values.h"
#include "models/learners/teachers_model.h"
#include "ui/navigator.h"
#include "views/dashboard/academic_section_view.h"
#include "widgets/settings/dark_mode.h"
#include "views/dashboard/attendance_section_view.h"
#include "views/dashboard/comparison_metric_widget.h"
#include "views/dashboard/dashboard_parts.h"
#include "views/dashboard/discipline_tracking_section.h"
#include "views/dashboard/engagement_view.h"
#include "views/dashboard/fee_collection_section.h"
#include "views/dashboard/learner_list_dialog.h"
#include "views/dashboard/learner_rows_view.h"
#include "views/dashboard/missing_assignments_dialog.h"
#include "views/dashboard/parent_communication_section.h"
#include "views/dashboard/staff_performance_section.h"
#include "views/dashboard/subject_performance_block.h"
#include "views/dashboard/teacher_stats_view.h"
#include "views/dashboard/priority_alerts_section.h"
#include "views/dashboard/term_completion_dialog.h"
#include "views/dashboard/term_completion_view.h"
#include "views/dashboard/whereabouts_section_view.h"
#include "views/dashboard/whereabouts_timeline_widget.h"
#include "widgets/buttons/k_button.h"
#include "widgets/charts/k_bar_chart.h"
#include "widgets/charts/k_pie_chart.h"
#include "views/dashboard/drill_down_modal.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"
#include "turn_watch.h"

namespace dashboard_sections_test_detail {
Json j(const char *text) { return parseJson(QByteArray(text)); }
Json reply(const char *action) {
    QFile f(QStringLiteral(QUORVALE_FIXTURES_DIR "/dashboard/sections/") + QString::fromLatin1(action) + QStringLiteral(".json"));
    f.open(QIODevice::ReadOnly);
    return parseJson(f.readAll());
}
Json data(const char *action) { return reply(action)["data"]; }
QString text(const QWidget *root, const char *name) {
    const auto *l = root->findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<none>");
}
QStringList texts(const QWidget *root, const char *name) {
    QStringList out;
    for (const QLabel *l : root->findChildren<QLabel *>(QString::fromLatin1(name)))
        out << l->text();
    return out;
}
QPushButton *button(const QWidget *root, const QString &name) { return root->findChild<QPushButton *>(name); }
QStringList rowTexts(const LearnerRowsView *rows, QString LearnerRow::*field) {
    QStringList out;
    for (int i = 0; rows && i < rows->count(); ++i)
        out << rows->row(i).*field;
    return out;
}
QString cellText(const LearnerRowsView *rows, int row, int action) {
    return rows->actionIndex(row, action).data(Qt::AccessibleTextRole).toString();
}
// A click on a row's action cell, scrolled into view first.
void clickCell(LearnerRowsView *rows, int row, int action) {
    const QModelIndex cell = rows->actionIndex(row, action);
    rows->scrollTo(cell);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(cell).center());
}
// Enter on a row's action cell, reached with the keys.
void pressCellKey(LearnerRowsView *rows, int row, int action) {
    rows->setCurrentIndex(rows->actionIndex(row, action));
    QTest::keyClick(rows, Qt::Key_Return);
}
bool tappable(const QWidget *w) { return w && w->property("tappable").toBool(); }

class SectionsTest : public BackendTest {
protected:
    QWidget window;
    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        Clock::setManual(QDateTime(QDate(2026, 3, 15), QTime(9, 15)));
        showNavigatorOn(window, 1280, 900, "start");
    }
    void TearDown() override {
        Navigator::instance().resetForTests();
        BackendTest::TearDown();
    }
    template <class T>
    T *waitModal() {
        T *found = nullptr;
        testutil::waitOrEnd([&] { return (found = KitModal::top<T>()) != nullptr; }, "the dialog");
        return found;
    }
    void closeModals() {
        for (QWidget *w : KitModal::openContents())
            KitModal::close(w);
        testutil::waitUntil([] { return KitModal::openContents().isEmpty(); });
    }
};

TEST_F(SectionsTest, ReadersAndMoneyTexts) {
    struct Whole {
        const char *value;
        qint64 expected;
    };
    for (const Whole &c : {Whole{"7", 7}, {"\"7\"", 7}, {"7.9", 7}, {"-7.9", -7}, {"\"7.9\"", 0}, {"\"1,234\"", 0}, {"null", 0},
                           {"true", 0}, {"[1]", 0}})
        EXPECT_EQ(SectionValues::whole(j(c.value)), c.expected) << c.value;
    struct Real {
        const char *value;
        double expected;
    };
    for (const Real &c : {Real{"\"85.5\"", 85.5}, {"2", 2}, {"\"word\"", 0}, {"\"NaN\"", 0}, {"\"R 1 234,50\"", 0}, {"null", 0}})
        EXPECT_DOUBLE_EQ(SectionValues::real(j(c.value)), c.expected) << c.value;
    struct Money {
        double amount;
        int decimals;
        const char *expected;
    };
    for (const Money &c : {Money{12345.6, 2, "R12,345.60"}, {12345.6, 0, "R12,346"}, {0, 2, "R0.00"}, {-5, 2, "-R5.00"},
                           {-0.001, 2, "R0.00"}, {1234567.891, 2, "R1,234,567.89"}, {999.5, 0, "R1,000"}})
        EXPECT_EQ(SectionValues::money(c.amount, c.decimals), QString::fromLatin1(c.expected)) << c.amount;
    EXPECT_EQ(SectionValues::oneDecimal(2.0 / 3 * 100), QStringLiteral("66.7"));
    EXPECT_EQ(SectionValues::counted(1, QStringLiteral("learner")), QStringLiteral("1 learner"));
    EXPECT_EQ(SectionValues::counted(0, QStringLiteral("day")), QStringLiteral("0 days"));
}

TEST_F(SectionsTest, TrendLines) {
    struct Case {
        qint64 current, previous;
        const char *text; // "" for none
        quint32 rgb;
    };
    for (const Case &c : {Case{5, 0, "", 0}, {3, -5, "", 0}, {-5, -5, "", 0}, {16, 16, "No change", 0x757575}, {12, 16, "-25% from last period", 0x388E3C},
                          {20, 16, "+25% from last period", 0xD32F2F}, {13, 8, "+63% from last period", 0xD32F2F},
                          {3, 8, "-63% from last period", 0x388E3C}, {1001, 1000, "+0% from last period", 0xD32F2F},
                          {999, 1000, "0% from last period", 0x388E3C}}) {
        const auto t = SectionValues::incidentTrend(c.current, c.previous);
        EXPECT_EQ(t ? t->text : QString(), QString::fromUtf8(c.text)) << c.current << "/" << c.previous;
        if (t) {
            EXPECT_EQ(t->color.rgb() & 0xFFFFFF, c.rgb) << c.text;
        }
    }
    for (const Case &c : {Case{5, 0, "", 0}, {3, -5, "", 0}, {12, 10, "+20.0% vs prev period", 0x4CAF50}, {8, 10, "-20.0% vs prev period", 0xFF9800},
                          {10, 10, "0.0% vs prev period", 0xFF9800}}) {
        const auto t = SectionValues::postingTrend(c.current, c.previous);
        EXPECT_EQ(t ? t->text : QString(), QString::fromUtf8(c.text));
        if (t) {
            EXPECT_EQ(t->color.rgb() & 0xFFFFFF, c.rgb) << c.text;
        }
    }
}

TEST_F(SectionsTest, ColoursByThreshold) {
    struct Case {
        QColor (*rule)(double);
        double value;
        quint32 rgb;
    };
    const Case cases[] = {
        {[](double v) { return SectionValues::markColor(v); }, 80, 0x4CAF50},
        {[](double v) { return SectionValues::markColor(v); }, 79.9, 0x8BC34A},
        {[](double v) { return SectionValues::markColor(v); }, 49.9, 0xF44336},
        {&SectionValues::termBarColor, 79.99, 0x4CAF50},
        {&SectionValues::termBarColor, 50, 0xFB8C00},
        {&SectionValues::termBarColor, 80, 0x388E3C},
        {&SectionValues::gradeAttendanceColor, 90, 0x43A047},
        {&SectionValues::gradeAttendanceColor, 75, 0xFB8C00},
        {&SectionValues::gradeAttendanceColor, 74.9, 0xE53935},
        {&SectionValues::completionColor, 100, 0x4CAF50},
        {&SectionValues::completionColor, 99.9, 0x2196F3},
        {&SectionValues::completionColor, 74.6, 0xFF9800},
        {&SectionValues::completionColor, 49.9, 0xF44336},
        {&SectionValues::collectionRateColor, 79.96, 0xFF9800},
        {&SectionValues::collectionRateColor, 80, 0x4CAF50},
        {&SectionValues::collectionRateColor, 60, 0xFF9800},
        {&SectionValues::collectionRateColor, 59.9, 0xF44336},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.rule(c.value).rgb() & 0xFFFFFF, c.rgb) << c.value;
    // A mark sent as text is read as its number, as on the learner details page; only what is no
    // number is red.
    for (auto [mark, rgb] : {std::pair{"\"85\"", 0x4CAF50u}, {"\" 65 \"", 0xFF9800u}, {"\"49.9\"", 0xF44336u},
                             {"\"x\"", 0xF44336u}, {"\"\"", 0xF44336u}, {"null", 0xF44336u}, {"true", 0xF44336u}})
        EXPECT_EQ(SectionValues::markColor(j(mark)).rgb() & 0xFFFFFF, rgb) << mark;
    EXPECT_EQ(SectionValues::rangeColor(QStringLiteral("60-69")).rgb() & 0xFFFFFF, 0xFF9800u);
    EXPECT_EQ(SectionValues::rangeColor(QStringLiteral("< 50%")).rgb() & 0xFFFFFF, 0xF44336u);
}

TEST_F(SectionsTest, DisciplineFiguresTrendDetentionsAndTaps) {
    QStringList taps;
    DisciplineTrackingSection s([&](const QString &k) { taps << k; });
    s.setData(data("getDisciplineStats"));
    // 7 (text) + 4 (4.9 truncated) + 0 ("1.5" is no whole number) against 8.
    EXPECT_EQ(s.findChild<QWidget *>("incidentsCard")->findChild<QLabel *>("bigNumber")->text(), "11");
    EXPECT_EQ(text(&s, "incidentTrend"), "+38% from last period");
    EXPECT_FALSE(tappable(button(&s, "row_serious")));
    button(&s, "row_serious")->click();
    button(&s, "row_suspension_active")->click();
    EXPECT_EQ(s.findChild<QWidget *>("suspensionsCard")->findChild<QLabel *>("bigNumber")->text(), "5");
    EXPECT_FALSE(tappable(button(&s, "highRiskStrip")));
    button(&s, "highRiskStrip")->click();
    EXPECT_EQ(text(&s, "detentionRate"), "80.0% completion rate");
    EXPECT_FALSE(button(&s, "row_detention_overdue"));
    EXPECT_EQ(text(&s, "pendingNote"), "1 learners with pending detentions");
    const auto bars = s.findChildren<QPushButton *>("gradeBar");
    ASSERT_EQ(bars.size(), 3);
    QList<double> fractions;
    for (QPushButton *b : bars)
        fractions << b->findChild<DashboardBar *>()->fraction();
    EXPECT_EQ(fractions, (QList<double>{0.5, 1.0, 0.0}));
    EXPECT_NE(bars[0]->findChild<DashboardBar *>()->textColor(), QColor(Qt::white));
    EXPECT_EQ(bars[1]->findChild<DashboardBar *>()->textColor(), QColor(Qt::white));
    EXPECT_FALSE(tappable(bars[2]));
    EXPECT_EQ(bars[2]->property("drillKey").toString(), "grade_Unknown");
    bars[1]->click();
    EXPECT_EQ(taps, QStringList({"suspension_active", "grade_9"}));

    s.setData(j(R"({"detentions":{"enabled":false}})"));
    EXPECT_EQ(text(&s, "detentionsNotEnabled"), "Not Enabled");
    EXPECT_EQ(text(&s, "noGradeData"), "No grade-level data available");
    EXPECT_EQ(text(&s, "incidentTrend"), "<none>");
    s.setData(Json::object());
    EXPECT_FALSE(s.findChild<QWidget *>("detentionsCard"));
    s.show();
    s.resize(900, 800);
    EXPECT_TRUE(testutil::waitUntil([&] { return !s.summariesSideBySide(); }));
    s.resize(901, 800);
    EXPECT_TRUE(testutil::waitUntil([&] { return s.summariesSideBySide(); }));
}

// The white figure of a bar more than half filled stands on the fill: at the track's end it was
// white on light grey, unreadable on every grade's bar but the longest. A fill too short to hold
// it leaves the figure dark on the track.
TEST_F(SectionsTest, ABarsWhiteFigureReadsOnItsFill) {
    const struct {
        int width;
        double fraction;
        bool onFill; // else dark on the track
    } cases[] = {{400, 0.6, true}, {400, 0.85, true}, {400, 1.0, true}, {60, 0.6, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 px at %2").arg(c.width).arg(c.fraction).toStdString());
        const auto render = [&c](const QString &figure) {
            DashboardBar bar(c.fraction, QColor(0xFF9800), nullptr, 24);
            bar.resize(c.width, 24);
            bar.setText(figure, Qt::white);
            QImage image(bar.size(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            bar.render(&image);
            return image;
        };
        const QImage plain = render(QString()), figured = render(QStringLiteral("R16,911"));
        int drawn = 0, offFill = 0, dark = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                if (plain.pixel(x, y) == figured.pixel(x, y))
                    continue;
                ++drawn;
                offFill += x >= int(c.width * c.fraction) ? 1 : 0;
                dark += qGray(figured.pixel(x, y)) < 100 ? 1 : 0;
            }
        EXPECT_GT(drawn, 0);
        if (c.onFill)
            EXPECT_EQ(offFill, 0);
        else
            EXPECT_GT(dark, 0);
    }
}

// On the orange of the fee bars (and the light red of the incident bars) a white figure read at 2.2
// (3.7):1: it is dark there; on a dark fill it stays white.
TEST_F(SectionsTest, ABarsFigureReadsOnALightFill) {
    const struct {
        QColor fill;
        bool white; // the figure's strokes stay white
    } cases[] = {{QColor(0xFF9800), false}, {QColor(0xEF5350), false}, {QColor(0x1B5E20), true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fill.name().toStdString());
        const auto render = [&c](const QString &figure) {
            DashboardBar bar(1.0, c.fill, nullptr, 24);
            bar.resize(400, 24);
            bar.setText(figure, Qt::white);
            QImage image(bar.size(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            bar.render(&image);
            return image;
        };
        const QImage plain = render(QString()), figured = render(QStringLiteral("R23,199"));
        int light = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (plain.pixel(x, y) != figured.pixel(x, y) && qGray(figured.pixel(x, y)) > 230)
                    ++light;
        EXPECT_EQ(light > 0, c.white);
    }
}

TEST_F(SectionsTest, FeeCollectionRateMoneySharesAndBars) {
    QStringList taps;
    FeeCollectionSection s([&](const QString &k) { taps << k; });
    s.setData(data("fees_getFeeDashboardStats"));
    EXPECT_EQ(text(&s, "collectionRate"), "80.0%"); // 79.96
    EXPECT_EQ(s.findChild<DashboardBar *>("collectionRateBar")->findChild<QWidget *>(), nullptr);
    EXPECT_EQ(SectionValues::collectionRateColor(*FeeCollectionSection::collectionRate(data("fees_getFeeDashboardStats"))).rgb() & 0xFFFFFF,
              0xFF9800u);
    const auto values = [&](std::initializer_list<const char *> keys, const char *label) {
        QStringList out;
        for (const char *k : keys)
            out << button(&s, QString::fromLatin1(k))->findChild<QLabel *>(QString::fromLatin1(label))->text();
        return out;
    };
    // "R 1 234,50" is an amount with a decimal comma (it read R0.00).
    EXPECT_EQ(values({"row_expected", "row_collected", "row_outstanding"}, "rowValue"), QStringList({"R16,000.00", "R12,793.60", "R1,234.50"}));
    const std::initializer_list<const char *> statuses = {"row_paid", "row_partial", "row_outstanding_students", "row_overdue"};
    // A count of "3.5" learners is no count: a dash, and the total and shares are unknown (it read
    // as 0 and the total as 7).
    EXPECT_EQ(values(statuses, "rowValue"), QStringList({"3", "1", "3", "—"}));
    EXPECT_EQ(text(&s, "totalStudents"), "—");
    EXPECT_EQ(values(statuses, "rowShare"), QStringList({"(—)", "(—)", "(—)", "(—)"}));
    EXPECT_FALSE(tappable(button(&s, "row_overdue")));
    Json whole = data("fees_getFeeDashboardStats");
    whole["overdue_count"] = "0";
    s.setData(whole);
    EXPECT_EQ(text(&s, "totalStudents"), "7"); // 3 + "1" + 3.9 + "0"
    EXPECT_EQ(values(statuses, "rowShare"), QStringList({"(42.9%)", "(14.3%)", "(42.9%)", "(0.0%)"}));
    s.setData(data("fees_getFeeDashboardStats"));
    EXPECT_TRUE(tappable(button(&s, "row_expected")));
    const auto bars = s.findChildren<QPushButton *>("gradeBar");
    ASSERT_EQ(bars.size(), 3);
    EXPECT_EQ(bars[0]->findChild<DashboardBar *>()->text(), "R12,346");
    EXPECT_EQ(bars[0]->findChild<DashboardBar *>()->textColor(), QColor(Qt::white));
    EXPECT_FALSE(tappable(bars[2]));
    EXPECT_EQ(bars[2]->property("drillKey").toString(), "grade_Unknown");
    button(&s, "row_expected")->click();
    button(&s, "row_overdue")->click();
    bars[1]->click();
    EXPECT_EQ(taps, QStringList({"expected", "grade_9"}));

    s.setData(Json::object());
    EXPECT_EQ(text(&s, "collectionRate"), "0.0%");
    EXPECT_EQ(text(&s, "noGradeData"), "No grade-level data available");
}

// Counts that add up past the largest whole number leave the total and the shares unknown; each
// count is still shown.
TEST_F(SectionsTest, FeeCollectionCountsTooLargeToAddLeaveTheTotalUnknown) {
    FeeCollectionSection s([](const QString &) {});
    s.setData(j(R"({"paid_count": 9223372036854775807, "partial_count": "1", "outstanding_count": 2, "overdue_count": 0})"));
    EXPECT_EQ(text(&s, "totalStudents"), "—");
    QPushButton *paid = button(&s, "row_paid");
    EXPECT_EQ(paid->findChild<QLabel *>("rowValue")->text(), "9223372036854775807");
    EXPECT_EQ(paid->findChild<QLabel *>("rowShare")->text(), "(—)");
}

// A total there that does not read ("TBC") was R0.00 and the rate made of it 0.0% collected; a
// grade's outstanding amount likewise R0 with no bar. They show a dash, and the rate is unknown.
TEST_F(SectionsTest, FeeCollectionAmountsThatDoNotReadShowADash) {
    FeeCollectionSection s([](const QString &) {});
    s.setData(j(R"({"total_expected": 16000, "total_collected": "TBC", "total_outstanding": 1e300,
                    "outstanding_by_grade": [{"grade": "8", "outstanding": "n/a"}, {"grade": "9", "outstanding": "R 6 000,00"}]})"));
    EXPECT_EQ(text(&s, "collectionRate"), "—");
    QStringList money;
    for (const char *k : {"row_expected", "row_collected", "row_outstanding"})
        money << button(&s, QString::fromLatin1(k))->findChild<QLabel *>("rowValue")->text();
    EXPECT_EQ(money, QStringList({"R16,000.00", "—", "—"}));
    EXPECT_EQ(s.findChild<DashboardBar *>("collectionRateBar")->fraction(), 0.0);
    const auto bars = s.findChildren<QPushButton *>("gradeBar");
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars[0]->findChild<DashboardBar *>()->text(), "—");
    EXPECT_FALSE(tappable(bars[0]));
    EXPECT_EQ(bars[1]->findChild<DashboardBar *>()->text(), "R6,000");
    EXPECT_EQ(bars[1]->findChild<DashboardBar *>()->fraction(), 1.0);
}

TEST_F(SectionsTest, StaffRatesAgainstThresholds) {
    StaffPerformanceSection s;
    s.setData(data("getStaffPerformance"));
    const auto card = [&](const char *name) { return s.findChild<QWidget *>(QString::fromLatin1(name)); };
    EXPECT_EQ(text(card("teacherAttendanceCard"), "rate"), "90.0%");
    EXPECT_FALSE(card("teacherAttendanceCard")->findChild<QLabel *>("trendIcon")->property("good").toBool());
    EXPECT_TRUE(card("appAdoptionCard")->findChild<QLabel *>("trendIcon")->property("good").toBool());
    QStringList rows;
    for (QPushButton *b : card("teacherAttendanceCard")->findChildren<QPushButton *>("statRow"))
        rows << b->findChild<QLabel *>("rowValue")->text();
    rows << card("appAdoptionCard")->findChildren<QPushButton *>("statRow").first()->findChild<QLabel *>("rowValue")->text();
    EXPECT_EQ(rows, QStringList({"12", "12", "0"}));
    EXPECT_EQ(text(card("yardDutyCard"), "yardDutyNotEnabled"), "Not Enabled");
    EXPECT_EQ(texts(&s, "performerName"), QStringList({"Mr Jacobs", "Unknown", "Ms Botha"}));
    EXPECT_EQ(texts(&s, "sessionsPill"), QStringList({"1 sessions", "9 sessions", "0 sessions"}));
    EXPECT_EQ(text(card("classManagementCard"), "rate"), "0.0%");
    s.setData(Json::object());
    EXPECT_EQ(text(&s, "noPerformers"), "No yard duty data available");
    EXPECT_FALSE(s.findChild<QLabel *>("yardDutyNotEnabled"));
}

// A staff rate just short of the whole read '100.0%' (2,499 of 2,500 teachers present, a session
// of yard duty still open), as if nothing were missing; it reads no more than 99.9%.
TEST_F(SectionsTest, StaffRatesJustShortOfTheWholeAreNotAll) {
    const struct {
        double rate;
        const char *shown;
    } cases[] = {{99.96, "99.9%"}, {99.95, "99.9%"}, {99.94, "99.9%"}, {100, "100.0%"}, {87.26, "87.3%"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        StaffPerformanceSection s;
        s.setData(Json{{"attendance", {{"rate", c.rate}}},
                       {"app_adoption", {{"adoption_rate", c.rate}}},
                       {"yard_duty", {{"completion_rate", c.rate}}},
                       {"class_management", {{"engagement_rate", c.rate}}}});
        for (const char *card : {"teacherAttendanceCard", "appAdoptionCard", "yardDutyCard", "classManagementCard"})
            EXPECT_EQ(text(s.findChild<QWidget *>(QString::fromLatin1(card)), "rate"), QString::fromLatin1(c.shown)) << card;
    }
}

// Detentions and yard duty switched off with 0 or "0" still showed as on, with their figures; every
// form of off reads "Not Enabled", and an absent or unreadable flag leaves the section on.
TEST_F(SectionsTest, DetentionsAndYardDutyReadEveryFormOfTheirSwitch) {
    const struct {
        const char *flag;
        bool off;
    } cases[] = {{"false", true}, {"0", true}, {"\"0\"", true}, {"\"false\"", true}, {"true", false},
                 {"1", false},    {"\"1\"", false}, {"null", false}, {"\"maybe\"", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flag);
        const QByteArray group = QByteArray(R"({"enabled":)") + c.flag + R"(,"completion_rate":75})";
        DisciplineTrackingSection discipline([](const QString &) {});
        discipline.setData(parseJson(QByteArray(R"({"detentions":)") + group + "}"));
        EXPECT_EQ(discipline.findChild<QLabel *>("detentionsNotEnabled") != nullptr, c.off);
        EXPECT_EQ(discipline.findChild<QLabel *>("detentionRate") != nullptr, !c.off);
        StaffPerformanceSection staff;
        staff.setData(parseJson(QByteArray(R"({"yard_duty":)") + group + "}"));
        EXPECT_EQ(staff.findChild<QLabel *>("yardDutyNotEnabled") != nullptr, c.off);
        EXPECT_EQ(text(staff.findChild<QWidget *>("yardDutyCard"), "rate"), c.off ? "<none>" : "75.0%");
    }
}

TEST_F(SectionsTest, CommunicationTrendRateCategoriesAndPosts) {
    ParentCommunicationSection s;
    s.setData(data("getCommunicationStats"));
    EXPECT_EQ(text(&s, "postTrend"), "+20.0% vs prev period");
    EXPECT_EQ(s.findChild<QLabel *>("postingRate")->accessibleName(), "1.2/day");
    EXPECT_EQ(text(&s, "periodDays"), "Over 30 days");
    EXPECT_EQ(texts(&s, "categoryName"), QStringList({"A", "B", "C", "D", "E"}));
    EXPECT_EQ(texts(&s, "categoryCount"), QStringList({"5", "4", "0", "1", "1"}));
    EXPECT_EQ(texts(&s, "postTitle"), QStringList({"Sports day", "Untitled", "No date"}));
    EXPECT_EQ(texts(&s, "postDate"), QStringList({"2026-03-14 10:20", "x", ""}));
    s.setData(j(R"({"posting_rate":2,"period_days":1})"));
    EXPECT_EQ(s.findChild<QLabel *>("postingRate")->accessibleName(), "2.0/day");
    EXPECT_EQ(text(&s, "periodDays"), "Over 1 days");
    EXPECT_EQ(text(&s, "noCategories"), "No categories with posts");
    EXPECT_EQ(text(&s, "noRecentPosts"), "No recent posts");
}

TEST_F(SectionsTest, ReplyTextsThatLookLikeMarkupShowAsWritten) {
    const QString marked = QStringLiteral("<b>x</b><!-- hidden -->");
    ParentCommunicationSection s;
    s.setData(j(R"({"posting_rate":2,"categories":[{"name":"<b>x</b><!-- hidden -->","count":"<i>1</i>"}],
                    "recent_posts":[{"title":"<b>x</b><!-- hidden -->"}]})"));
    for (const char *name : {"categoryName", "categoryCount", "postTitle"}) {
        const auto *l = s.findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_TRUE(l) << name;
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << name;
    }
    EXPECT_EQ(text(&s, "categoryName"), marked);
    EXPECT_EQ(text(&s, "postTitle"), marked);
    EXPECT_EQ(s.findChild<QLabel *>("categoryName")->toolTip(), KitText::plainToolTip(marked));
    // The posting rate's own markup still renders.
    EXPECT_EQ(s.findChild<QLabel *>("postingRate")->textFormat(), Qt::RichText);
}

TEST_F(SectionsTest, TeacherAndEngagementLines) {
    TeacherStatsView teacher;
    teacher.setStats(j(R"({"active_teachers_on_app":41,"total_teachers":46,"teacher_app_adoption_rate":45.5})"));
    QStringList values;
    for (const QLabel *l : teacher.findChildren<QLabel *>("statValue"))
        values << l->text();
    EXPECT_EQ(values, QStringList({"0", "0", "41 / 46", "45.5%"}));
    EngagementView engagement;
    engagement.setStats(j(R"({"users_by_role":[{"role":"TeAcHeR","active_users":3},{"adoption_rate":10}]})"));
    EXPECT_EQ(texts(&engagement, "roleTitle"), QStringList({"TeAcHeR", "Unknown"}));
    EXPECT_EQ(texts(&engagement, "roleSubtitle"), QStringList({"Active: 3 / null", "Active: null / null"}));
    EXPECT_EQ(texts(&engagement, "roleRate"), QStringList({"null%", "10%"}));
    QStringList icons;
    for (const QLabel *l : engagement.findChildren<QLabel *>("roleIcon"))
        icons << l->property("iconName").toString();
    EXPECT_EQ(icons, QStringList({"school", "person"}));
    EXPECT_EQ(EngagementView::iconNameForRole(j("\"parent\"")), "family_restroom");
    EXPECT_EQ(EngagementView::iconNameForRole(j("\"Admin\"")), "admin_panel_settings");
}

TEST_F(SectionsTest, AttendancePieBarsComparisonsAndAbsentLearners) {
    QStringList opened;
    AttendanceSectionView s([&](const QString &id) { opened << id; });
    s.resize(1000, 1200);
    s.setData(data("getAttendanceStats"));
    ASSERT_TRUE(s.pie());
    QStringList titles;
    for (const PieSlice &slice : s.pie()->model().slices)
        titles << slice.title;
    EXPECT_EQ(titles, QStringList({"3\n75.0%", "1\n25.0%"}));
    EXPECT_EQ(s.findChild<QWidget *>("rateFigure")->findChild<QLabel *>("statValue")->text(), "75.0%");
    ASSERT_TRUE(s.gradeChart());
    const BarChartModel &grades = s.gradeChart()->model();
    EXPECT_EQ(grades.categories, QStringList({"Gr 8\n(160/12)", "Gr 9\n(150/20)", "Gr 10\n(0/0)"}));
    EXPECT_EQ(grades.axisMax, 105.0);
    EXPECT_EQ(grades.gridStep, 20.0);
    QList<quint32> colours;
    for (int i = 0; i < 3; ++i)
        colours << (grades.barColor(0, i, grades.series[0].values[i]).rgb() & 0xFFFFFF);
    EXPECT_EQ(colours, (QList<quint32>{0x43A047, 0xFB8C00, 0xE53935}));
    EXPECT_EQ(grades.tooltip(0, 0), "Grade 8\n90.0%\nPresent: 160\nAbsent: 12");
    ASSERT_TRUE(s.genderChart());
    EXPECT_EQ(s.genderChart()->model().tooltip(0, 0), "Female\n94.6%\nPresent: 402\nAbsent: 23");
    // Only the week comparison came: one card.
    EXPECT_EQ(s.findChildren<QWidget *>("comparisonCard").size() + s.findChildren<QWidget *>("comparisonChip").size(), 1);
    EXPECT_EQ(text(&s, "absentBadge"), "6 learners");
    EXPECT_EQ(s.findChildren<QWidget *>("absentLearner").size(), 5);
    EXPECT_EQ(texts(&s, "absentDays").mid(0, 2), QStringList({"1 day absent", "0 days absent"}));
    EXPECT_EQ(texts(&s, "learnerName").at(1), "Unknown");
    EXPECT_EQ(button(&s, "viewAllAbsent")->text(), "View all 6 absent learners");
    s.findChild<QToolButton *>("viewDetails")->click();
    EXPECT_EQ(opened, QStringList({"5001"}));

    // A day without a register (the school closed) counts nobody: no rate, rather than 0% present.
    s.setData(j(R"({"absent_learners_count":0,"absent_learners":[{"full_name":"X"}],"attendance":{"present_count":0,"absent_count":0,"overall_rate":0.0}})"));
    EXPECT_EQ(text(&s, "noAttendanceData"), "No attendance data");
    EXPECT_EQ(s.findChild<QWidget *>("rateFigure")->findChild<QLabel *>("statValue")->text(), "—");
    EXPECT_EQ(text(&s, "absentBadge"), "0 learners");
    EXPECT_EQ(text(&s, "perfectAttendance"), "Perfect Attendance!");
    EXPECT_FALSE(s.gradeChart());
}

// A present or absent count, or a grade's rate, that is there but is no number drew as 0: the
// ring read 100% present beside an absent count of "n/a" and the grade a bar of nobody present.
// The ring says the counts could not be read; the bars leave such a grade out and say so, or say
// the rates could not be read when none can.
TEST_F(SectionsTest, AttendanceFiguresThatDoNotReadAreNotDrawnAsNone) {
    AttendanceSectionView s([](const QString &) {});
    s.resize(1000, 1200);
    s.setData(j(R"({"attendance": {"present_count": 30, "absent_count": "n/a"},
                    "attendance_by_grade": [{"grade": "8", "attendance_rate": 90}, {"grade": "9", "attendance_rate": "n/a"},
                                            {"grade": "10", "attendance_rate": " 74.5 "}],
                    "attendance_by_gender": [{"gender": "Female", "attendance_rate": true}]})"));
    EXPECT_FALSE(s.pie());
    EXPECT_EQ(text(&s, "attendanceUnread"), "The attendance counts could not be read");
    ASSERT_TRUE(s.gradeChart());
    EXPECT_EQ(s.gradeChart()->model().categories, QStringList({"Gr 8\n(0/0)", "Gr 10\n(0/0)"}));
    EXPECT_EQ(s.gradeChart()->model().series[0].values, (QList<double>{90, 74.5}));
    EXPECT_EQ(text(s.findChild<QWidget *>("gradeCard"), "ratesLeftOut"), "1 rate could not be read and is left out");
    EXPECT_FALSE(s.genderChart());
    EXPECT_EQ(text(s.findChild<QWidget *>("genderCard"), "ratesUnread"), "The attendance rates could not be read");
}

TEST_F(SectionsTest, AcademicChartCategoriesAndAttentionList) {
    QStringList viewed;
    AcademicSectionView s([&](const QString &id) { viewed << id; }, [](const QString &) {});
    const Json academic = data("getAcademicStats");
    s.setData(academic, academic, QString());
    ASSERT_TRUE(s.termChart());
    const BarChartModel &m = s.termChart()->model();
    EXPECT_EQ(m.axisMax, 95.0);
    EXPECT_EQ(m.categories.first(), "Term 1\n80.0%");
    EXPECT_EQ(m.barColor(0, 0, 79.99).rgb() & 0xFFFFFF, 0x4CAF50u);
    EXPECT_EQ(m.tooltip(0, 1), "Term 2\nAvg: 85.0%\nAssessments: 0\nLearners: 0");
    struct Axis {
        const char *terms;
        double top;
    };
    for (const Axis &c : {Axis{R"([{"average_mark":92}])", 105}, {R"([{"average_mark":85}])", 95}, {R"([{},{}])", 10}})
        EXPECT_EQ(AcademicSectionView::termAxisMax(j(c.terms)), c.top) << c.terms;

    QMap<QString, bool> cards;
    for (QPushButton *b : s.findChildren<QPushButton *>("categoryCard"))
        cards.insert(b->property("category").toString(), tappable(b));
    EXPECT_TRUE(cards.value("Failing"));
    EXPECT_FALSE(cards.value("Might Get A"));
    EXPECT_TRUE(cards.value("Getting A+"));

    const QList<Json> attention = AcademicSectionView::needingAttention(academic);
    QStringList ids, names;
    for (const Json &l : attention) {
        ids << AcademicSectionView::attentionId(l);
        names << AcademicSectionView::attentionName(l);
    }
    EXPECT_EQ(ids, QStringList({"5003", "5004", "S-77"}));
    EXPECT_EQ(names, QStringList({"Pieter van der Merwe", "Ayesha", "Kagiso"}));
    // A name part the school did not send is left out, never shown as "null".
    for (const auto &[learner, name] : {std::pair{R"({"surname": "Dlamini"})", "Dlamini"},
                                        {R"({"name": "Sipho", "surname": "Dube"})", "Sipho Dube"},
                                        {R"({"name": null, "surname": null})", "Unknown"}})
        EXPECT_EQ(AcademicSectionView::attentionName(j(learner)), name) << learner;
    EXPECT_EQ(text(&s, "atRiskBadge"), "3 students");
    const auto rows = s.findChildren<QPushButton *>("atRiskRow");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2]->findChild<QLabel *>("learnerAverage")->text(), "0.0%");
    EXPECT_EQ(rows[2]->findChild<QLabel *>("statusChip")->text(), "Failing");
    rows[2]->click();
    EXPECT_EQ(viewed, QStringList({"S-77"}));
    EXPECT_FALSE(button(&s, "viewAllAtRisk"));
    QStringList rankColours;
    for (const QLabel *l : s.findChildren<QLabel *>("rankAvatar"))
        rankColours << l->styleSheet().section(QLatin1Char(';'), 0, 0);
    EXPECT_EQ(rankColours.size(), 4);
    EXPECT_EQ(rankColours[2], rankColours[0]);
    EXPECT_NE(rankColours[3], rankColours[0]);
    EXPECT_EQ(texts(&s, "gradeAverage"), QStringList({"67.2% average", "0% average"}));
    EXPECT_EQ(texts(&s, "gradeAssessments").last(), "null assessments");
    QList<double> fractions;
    for (const DashboardBar *b : s.findChildren<DashboardBar *>("rangeBar"))
        fractions << b->fraction();
    // Each range's share of the marks counted (150 of 190), not the count read as a percentage.
    EXPECT_EQ(fractions, (QList<double>{150.0 / 190.0, 40.0 / 190.0, 0.0}));

    // A chosen term: no comparison chart. 25 learners: 20 rows and the button.
    Json many = Json::object();
    for (int i = 0; i < 25; ++i)
        many["failing_learners"].push_back(Json{{"learner_id", i}, {"average_mark", i}});
    s.setData(many, many, QStringLiteral("Term 2"));
    EXPECT_FALSE(s.termChart());
    EXPECT_EQ(s.findChildren<QPushButton *>("atRiskRow").size(), 20);
    EXPECT_EQ(button(&s, "viewAllAtRisk")->text(), "View All 25 Students");
    // The whole list, read from the figures shown when pressed.
    button(&s, "viewAllAtRisk")->click();
    auto *all = waitModal<DrillDownModal>();
    ASSERT_TRUE(all);
    EXPECT_EQ(all->shownCount(), 25);
    KitModal::close(all);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    s.setData(Json::object(), Json::object(), QString());
    EXPECT_TRUE(s.findChild<QWidget *>("noAtRisk"));

    SubjectPerformanceBlock subjects;
    subjects.setStats(academic);
    EXPECT_EQ(texts(&subjects, "subjectAverage"), QStringList({"80.0%", "0.0%"}));
    EXPECT_EQ(texts(&subjects, "subjectAssessments").last(), "null assessments");
}

// The alert levels, the zero counts, the term's status chip and banner and the figure in its ring
// read at 4.5:1 or better: white on orange 'MODERATE' read at 2.2:1, 'In Progress' on its tint at
// 1.95:1, a zero at 4.0:1 on its grey, the ring's '97%' in plain blue at 3.1:1.
TEST_F(SectionsTest, StatusWordsAndFiguresReadOnTheirTint) {
    auto *alerts = new PriorityAlertsSection([] {}, [](const QString &, const QString &) {}, &window);
    alerts->setData(j(R"({"late_arrivals":7,"absent_without_reason":4,"truancy_patterns":2,"pending_incidents":0,
                          "active_suspensions":0,"repeat_offenders":0,"signed_out":1,"not_marked":3,"late_needing_followup":2})"));
    auto *terms = new TermCompletionView([] { return QStringLiteral("2026"); }, [](const QString &) {}, &window);
    terms->setData(j(R"({"terms":[{"term":"Term 1","status":"completed","completion_percentage":100,"learners_with_incomplete_count":0},
                                  {"term":"Term 3","status":"almost_complete","completion_percentage":97,"learners_with_incomplete_count":3},
                                  {"term":"Term 4","status":"in_progress","completion_percentage":41,"learners_with_incomplete_count":60}]})"));
    for (QWidget *view : {static_cast<QWidget *>(alerts), static_cast<QWidget *>(terms)}) {
        SCOPED_TRACE(view->metaObject()->className());
        view->resize(760, view->sizeHint().height());
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        QStringList faint;
        for (const testutil::FaintText &f : testutil::faintTextList(view))
            faint << QStringLiteral("%1 at %2:1").arg(f.text).arg(f.ratio, 0, 'f', 2);
        EXPECT_TRUE(faint.isEmpty()) << faint.join(QStringLiteral(", ")).toStdString();
        view->hide();
    }
    for (const QColor &colour : {QColor(0x2196F3), QColor(0xFF9800)}) {
        SCOPED_TRACE(colour.name().toStdString());
        DashboardRing ring(0.97, colour, QStringLiteral("97%"), nullptr, 84);
        QImage image(ring.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        ring.render(&image);
        QColor darkest = Qt::white;
        for (int y = 30; y < 54; ++y) // the hole of the ring, where the figure is
            for (int x = 24; x < 60; ++x)
                if (qGray(image.pixel(x, y)) < qGray(darkest.rgb()))
                    darkest = image.pixelColor(x, y);
        EXPECT_GE(KitColors::contrastRatio(darkest, Qt::white), 4.5) << darkest.name().toStdString();
    }
}

// The little round figures (a subject's rank, a grade's number, an absent learner's grade) read at
// 4.5:1 or better: white on the colours of the marks read at 2.1 to 3.7:1, orange on cream at 2.5:1,
// red on pink at 3.2:1.
TEST_F(SectionsTest, RoundFiguresReadOnTheirDisc) {
    const Json stats = j(R"({"subject_performance":[{"subject_name":"Maths","average_mark":82},{"subject_name":"English","average_mark":72},
                               {"subject_name":"Science","average_mark":61},{"subject_name":"History","average_mark":52},
                               {"subject_name":"Art","average_mark":30}],
                             "marks_by_grade":[{"grade":"8","average_mark":66}],
                             "attendance":{"present_count":5,"absent_count":1},"absent_learners_count":1,
                             "absent_learners":[{"full_name":"Ann Dube","grade":"9","learner_id":"1","absent_days":2}]})");
    auto *subjects = new SubjectPerformanceBlock(&window);
    subjects->setStats(stats);
    auto *academic = new AcademicSectionView([](const QString &) {}, [](const QString &) {}, &window);
    academic->setData(stats, stats, QStringLiteral("Term 1"));
    auto *attendance = new AttendanceSectionView([](const QString &) {}, &window);
    attendance->setData(stats);
    for (QWidget *view : {static_cast<QWidget *>(subjects), static_cast<QWidget *>(academic), static_cast<QWidget *>(attendance)}) {
        SCOPED_TRACE(view->metaObject()->className());
        view->resize(760, view->sizeHint().height());
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        QStringList faint;
        for (const testutil::FaintText &f : testutil::faintTextList(view))
            for (const QLabel *disc : view->findChildren<QLabel *>(QStringLiteral("avatar")))
                if (disc->text() == f.text)
                    faint << QStringLiteral("%1 at %2:1").arg(f.text).arg(f.ratio, 0, 'f', 2);
        EXPECT_TRUE(faint.isEmpty()) << faint.join(QStringLiteral(", ")).toStdString();
        EXPECT_FALSE(view->findChildren<QLabel *>(QStringLiteral("avatar")).isEmpty());
        view->hide();
    }
}

// A learner needing attention is said as the row shows them: a reader heard the name alone, never
// whether the learner fails or is at risk, nor the average.
TEST_F(SectionsTest, LearnersNeedingAttentionAreSaidWithTheirStandingAndAverage) {
    AcademicSectionView s([](const QString &) {}, [](const QString &) {});
    s.setData(j(R"({"failing_learners":[{"learner_id":"5003","full_name":"Nomsa Zulu","grade":"12","average_mark":38,"total_assessments":12}],
                    "at_risk_learners":[{"learner_id":"5004","name":"Ayesha","average_mark":"55.24"}]})"),
              Json::object(), QString());
    QStringList said;
    for (const QPushButton *row : s.findChildren<QPushButton *>("atRiskRow"))
        said << row->accessibleName();
    EXPECT_EQ(said, QStringList({"Nomsa Zulu, Failing, 38.0% average, Grade 12, 12 assessments",
                                 "Ayesha, At Risk, 55.2% average, Grade ?, 0 assessments"}));
}

TEST_F(SectionsTest, LearnerListShowsAverageOrTaskCounts) {
    QStringList marks, viewed;
    const Json academic = data("getAcademicStats");
    LearnerListDialog dialog(QStringLiteral("Incomplete"), academic["incomplete_assessments"], QColor(0x9C27B0),
                             [&](const QString &id) { viewed << id; }, [&](const QString &id) { marks << id; });
    dialog.show();
    EXPECT_EQ(dialog.titleLabel()->text(), "Incomplete Learners (2)");
    LearnerRowsView *rows = dialog.rows();
    EXPECT_EQ(rowTexts(rows, &LearnerRow::subtitle), QStringList({"Completed: 9 • Missing: 3", "Completed: null • Missing: 0"}));
    EXPECT_EQ(rowTexts(rows, &LearnerRow::title), QStringList({"Lerato Mokoena", "Emma Botha"}));
    // Input Marks only where marks are missing; each action cell is read with the learner's name.
    EXPECT_EQ(cellText(rows, 0, LearnerListDialog::InputMarks), "Input Marks Lerato Mokoena");
    EXPECT_EQ(cellText(rows, 1, LearnerListDialog::InputMarks), "No action");
    EXPECT_EQ(cellText(rows, 1, LearnerListDialog::ViewDetails), "View Details Emma Botha");
    EXPECT_EQ(rows->actionIndex(1, LearnerListDialog::ViewDetails).data(Qt::ToolTipRole).toString(), "View Details");
    clickCell(rows, 1, LearnerListDialog::InputMarks); // nothing to press
    clickCell(rows, 1, LearnerListDialog::ViewDetails);
    pressCellKey(rows, 0, LearnerListDialog::InputMarks);
    EXPECT_EQ(viewed, QStringList({"5006"}));
    EXPECT_EQ(marks, QStringList({"5002"}));
    LearnerListDialog failing(QStringLiteral("Failing"), academic["failing_learners"], QColor(0xF44336), {}, {});
    EXPECT_EQ(rowTexts(failing.rows(), &LearnerRow::subtitle).first(), "Average: 42.5% • 12 assessments");
    EXPECT_EQ(rowTexts(failing.rows(), &LearnerRow::badge), QStringList({"42.5%", ""}));
    EXPECT_EQ(failing.rows()->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
              "Pieter van der Merwe, Average: 42.5% • 12 assessments, 42.5%");
    // A learner sent without an id offers neither action: each would ask for no learner.
    LearnerListDialog unknown(QStringLiteral("Incomplete"), j(R"([{"full_name":"No Id","missing_assessments":2},
                                                                  {"full_name":"Zero Id","learner_id":0,"missing_assessments":1}])"),
                              QColor(0x9C27B0), [&](const QString &id) { viewed << id; }, [&](const QString &id) { marks << id; });
    for (int row = 0; row < 2; ++row)
        for (int action : {int(LearnerListDialog::InputMarks), int(LearnerListDialog::ViewDetails)}) {
            EXPECT_EQ(cellText(unknown.rows(), row, action), "No action") << row << " " << action;
            clickCell(unknown.rows(), row, action);
        }
    EXPECT_EQ(viewed, QStringList({"5006"}));
    EXPECT_EQ(marks, QStringList({"5002"}));
}

// The lists' rows take the arrow keys and Enter; Tab and Shift+Tab go on to the dialog's other
// controls: a keyboard that once entered the list went round its cells and never left it.
TEST_F(SectionsTest, TabAndShiftTabLeaveTheLearnerList) {
    QStringList viewed;
    LearnerListDialog dialog(QStringLiteral("Absent"), j(R"([{"learner_id":"5001","full_name":"Ann Dube","grade":"8","absent_days":1},
                                                              {"learner_id":"5002","full_name":"Ben Mokoena","grade":"9","absent_days":"3"}])"),
                             QColor(0xF44336), [&](const QString &id) { viewed << id; }, {});
    dialog.show();
    LearnerRowsView *rows = dialog.rows();
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        ASSERT_TRUE(testutil::giveKeyboard(rows)) << key;
        QTest::keyClick(rows, key);
        EXPECT_NE(QApplication::focusWidget(), rows) << key;
        EXPECT_TRUE(QApplication::focusWidget() && dialog.isAncestorOf(QApplication::focusWidget())) << key;
    }
    // The arrows reach the second learner's View Details, and Enter presses it.
    ASSERT_TRUE(testutil::giveKeyboard(rows));
    rows->setCurrentIndex(rows->model()->index(0, 0));
    QTest::keyClick(rows, Qt::Key_Down);
    for (int i = 0; i <= LearnerListDialog::ViewDetails; ++i)
        QTest::keyClick(rows, Qt::Key_Right);
    EXPECT_EQ(rows->currentIndex(), rows->actionIndex(1, LearnerListDialog::ViewDetails));
    QTest::keyClick(rows, Qt::Key_Return);
    EXPECT_EQ(viewed, QStringList({"5002"}));
}

// "View all absent learners" lists the attendance section's entries, which carry days absent and no
// task counts: each line read "Completed: null • Missing: null".
TEST_F(SectionsTest, AbsentLearnersListSaysTheDaysAbsent) {
    LearnerListDialog dialog(QStringLiteral("Absent"), j(R"([{"learner_id":"5001","full_name":"Ann Dube","grade":"8","absent_days":1},
                                                              {"learner_id":"5002","full_name":"Ben Mokoena","grade":"9","absent_days":"3"},
                                                              {"learner_id":"5003","full_name":"Cara Zulu","absent_days":null}])"),
                             QColor(0xF44336), [](const QString &) {}, {});
    EXPECT_EQ(rowTexts(dialog.rows(), &LearnerRow::subtitle),
              QStringList({"1 day absent", "3 days absent", "Completed: null • Missing: null"}));
    EXPECT_EQ(dialog.rows()->model()->index(1, 0).data(Qt::AccessibleTextRole).toString(), "Ben Mokoena, 3 days absent");
    EXPECT_EQ(cellText(dialog.rows(), 0, LearnerListDialog::InputMarks), "No action");
}

// A part short of the whole read "100.0%": fees still owed passed for all collected, a term or a
// teacher with marks still missing for complete.
TEST_F(SectionsTest, APartShortOfTheWholeNeverReadsAHundredPercent) {
    for (auto [value, shown] : {std::pair{99.96, "99.9"}, {99.949, "99.9"}, {100.0, "100.0"}, {100.04, "100.0"}, {66.66, "66.7"},
                                {std::nan(""), "0.0"}})
        EXPECT_EQ(SectionValues::oneDecimalPercent(value), QString::fromLatin1(shown)) << value;

    FeeCollectionSection fees([](const QString &) {});
    fees.setData(j(R"({"total_expected":100000,"total_collected":99970,"total_outstanding":30})"));
    EXPECT_EQ(text(&fees, "collectionRate"), "99.9%");

    TermCompletionView view([] { return QStringLiteral("2026"); }, [](const QString &) {});
    view.setData(j(R"({"terms":[{"term":"Term 3","status":"almost_complete","completion_percentage":99.96,
                                 "learners_with_incomplete_count":1,"learners_with_incomplete":[{"learner_id":"5002"}],
                                 "teacher_breakdown":[{"teacher_name":"Mr Jacobs","subjects_taught":1,"overall_completion":99.97}]}]})"));
    const auto cards = view.findChildren<QPushButton *>("termCard");
    ASSERT_EQ(cards.size(), 1);
    cards[0]->click();
    auto *dialog = waitModal<TermCompletionDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QWidget *>("completeCard")->findChild<QLabel *>("summaryValue")->text(), "99.9%");
    dialog->tabs()->setCurrentIndex(1);
    EXPECT_EQ(texts(dialog, "teacherBadge"), QStringList({"99.9%"}));
    EXPECT_TRUE(dialog->findChild<QPushButton *>("teacherHeader")->accessibleName().endsWith("99.9% complete"));
    KitModal::close(dialog);
    EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
}

// The attendance comparisons' change ("+15 (+1.9%)") and badge were in the plain direction colours:
// green at 2.8:1 on the wide card, 4.1:1 for the narrow chip, red "Needs attention" at 3.3:1 on its tint.
TEST_F(SectionsTest, ComparisonChangesReadOnTheirCards) {
    const QRegularExpression colour(QStringLiteral("color:\\s*(#[0-9a-fA-F]{6})"));
    const auto inks = [&](const QString &css) {
        QList<QColor> out;
        for (auto it = colour.globalMatch(css); it.hasNext();)
            out << QColor(it.next().captured(1));
        return out;
    };
    // A tenth of the colour over white, as the badge and the chip lay it.
    const auto tint = [](const QColor &c) {
        return QColor::fromRgbF(0.9 + 0.1 * c.redF(), 0.9 + 0.1 * c.greenF(), 0.9 + 0.1 * c.blueF());
    };
    for (auto [current, previous] : {std::pair<qint64, qint64>{120, 100}, {80, 100}}) {
        SCOPED_TRACE(current);
        ComparisonMetricWidget wide(QStringLiteral("Attendance"), current, previous, QStringLiteral("today"), QStringLiteral("yesterday"),
                                    DashboardParts::icon("calendar_today"));
        const QList<QColor> change = inks(wide.changeLabel()->text());
        ASSERT_EQ(change.size(), 2);
        for (const QColor &c : change)
            EXPECT_GE(KitColors::contrastRatio(c, Qt::white), 4.5) << c.name().toStdString();
        ASSERT_TRUE(wide.badge());
        const QList<QColor> badge = inks(wide.badge()->styleSheet());
        ASSERT_EQ(badge.size(), 1);
        EXPECT_GE(KitColors::contrastRatio(badge[0], tint(ComparisonColors::card(wide.change().direction))), 4.5)
            << badge[0].name().toStdString();

        CompactComparisonWidget chip(QStringLiteral("Today vs Yesterday"), current, previous);
        const QColor back = tint(ComparisonColors::chip(chip.change().direction));
        for (const QColor &c : inks(chip.changeLabel()->text()))
            EXPECT_GE(KitColors::contrastRatio(c, back), 4.5) << c.name().toStdString();
    }
}

TEST_F(SectionsTest, TermCompletionCardsAndDialog) {
    QStringList viewed;
    TermCompletionView view([] { return QStringLiteral("2026"); }, [&](const QString &id) { viewed << id; });
    view.setData(data("getTermCompletionStatus"));
    const auto cards = view.findChildren<QPushButton *>("termCard");
    ASSERT_EQ(cards.size(), 3);
    QStringList chips, banners, names;
    for (QPushButton *c : cards) {
        chips << c->findChild<QLabel *>("statusChip")->text();
        banners << c->findChild<QLabel *>("termBanner")->text();
        names << c->findChild<QLabel *>("termName")->text();
    }
    EXPECT_EQ(chips, QStringList({"Complete", "Not Started", "In Progress"}));
    EXPECT_EQ(banners, QStringList({"All complete", "3 incomplete", "All complete"}));
    EXPECT_EQ(names.last(), "Unknown");
    EXPECT_FALSE(tappable(cards[0]));
    EXPECT_TRUE(tappable(cards[1]));
    EXPECT_FALSE(cards[0]->isEnabled()); // opens nothing: no button to press or to reach with Tab
    EXPECT_TRUE(cards[1]->isEnabled());
    // 99.6 with learners still incomplete is no 100%.
    EXPECT_EQ(cards[1]->findChild<DashboardRing *>()->centreText(), "99%");
    // A reader hears the painted figure and the banner with the card's name.
    EXPECT_EQ(cards[1]->accessibleName(), "Term 2: Not Started, 99% complete, 3 incomplete");
    EXPECT_FALSE(cards[0]->findChild<QLabel *>("stat_Teachers"));
    EXPECT_TRUE(cards[1]->findChild<QLabel *>("stat_Teachers"));
    EXPECT_FALSE(cards[2]->findChild<QLabel *>("stat_Learners"));

    cards[1]->click();
    auto *dialog = waitModal<TermCompletionDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->tabs()->tabText(0), "Learners (2)");
    EXPECT_EQ(dialog->tabs()->tabText(1), "Teachers (2)");
    EXPECT_EQ(text(dialog, "dialogTitle"), "Term 2 - Completion Status");
    EXPECT_EQ(text(dialog, "dialogYear"), "Year: 2026");
    EXPECT_EQ(dialog->findChild<QWidget *>("incompleteCard")->findChild<QLabel *>("summaryValue")->text(), "2");
    ASSERT_TRUE(dialog->learnerRows());
    EXPECT_EQ(rowTexts(dialog->learnerRows(), &LearnerRow::badge), QStringList({"7/9", "8/9"}));
    EXPECT_EQ(rowTexts(dialog->learnerRows(), &LearnerRow::subtitle).first(), "7 completed • 2 missing");
    EXPECT_EQ(cellText(dialog->learnerRows(), 0, 0), "View Learner Details Lerato Mokoena");
    // Emma Botha came without an id: no View Learner Details (it closed the dialog only to say so).
    EXPECT_EQ(cellText(dialog->learnerRows(), 1, 0), "No action");
    EXPECT_FALSE(dialog->learnerRows()->row(1).offersAction(0));
    // The teachers' cards are made when their tab is first opened.
    EXPECT_TRUE(dialog->findChildren<QWidget *>("teacherCard").isEmpty());
    dialog->tabs()->setCurrentIndex(1);
    EXPECT_EQ(dialog->findChildren<QWidget *>("teacherCard").size(), 2);
    EXPECT_EQ(texts(dialog, "teacherBadge"), QStringList({"99.9%", "100.0%"}));
    EXPECT_EQ(texts(dialog, "teacherSubtitle").first(), "1 subject • 310/336 marks");
    // A reader hears the counts and the badge with the teacher's name (it heard the name alone).
    const QList<QPushButton *> heads = dialog->findChildren<QPushButton *>("teacherHeader");
    ASSERT_EQ(heads.size(), 2);
    EXPECT_EQ(heads.first()->accessibleName(),
              "Mr Jacobs, 1 subject, 310/336 marks, 99.9% complete");
    EXPECT_EQ(texts(dialog, "subjectPercent"), QStringList({"75%"}));
    dialog->tabs()->setCurrentIndex(0);
    dialog->tabs()->setCurrentIndex(1);
    EXPECT_EQ(dialog->findChildren<QWidget *>("teacherCard").size(), 2); // made once
    dialog->tabs()->setCurrentIndex(0);
    clickCell(dialog->learnerRows(), 0, 0);
    EXPECT_EQ(viewed, QStringList({"5002"}));
    EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));

    view.setData(Json::object());
    EXPECT_EQ(text(&view, "noTermData"), "No term completion data available for this year");
    TermCompletionDialog empty(QStringLiteral("Term 4"), Json::object(), QStringLiteral("2026"), {});
    EXPECT_EQ(text(&empty, "allComplete"), "All Marks Complete!");
    EXPECT_FALSE(empty.learnerRows());
    empty.tabs()->setCurrentIndex(1);
    EXPECT_EQ(text(&empty, "noTeacherData"), "No Teacher Data Available");
}

// Made in a narrow window and then widened, the term cards stand side by side with their tops in
// one line, the shorter complete card as well as the taller one with "Tap to view details".
TEST_F(SectionsTest, TermCardsWidenedLineUpAtTheTop) {
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *view = new TermCompletionView([] { return QStringLiteral("2026"); }, {});
    column->addWidget(view);
    column->addStretch();
    view->setData(data("getTermCompletionStatus"));
    window.resize(800, 600);
    window.show();
    QCoreApplication::processEvents();
    window.resize(1920, 1080);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const auto cards = view->findChildren<QPushButton *>("termCard");
    ASSERT_EQ(cards.size(), 3);
    EXPECT_LT(cards[0]->height(), cards[1]->height()); // the case that showed it: heights differ
    for (QPushButton *c : cards) {
        EXPECT_EQ(c->y(), cards[1]->y()) << c->accessibleName().toStdString();
        EXPECT_GT(c->x() + c->width(), 0);
    }
    EXPECT_LT(cards[0]->x(), cards[1]->x()); // side by side, not stacked
}

// A school's learners in the dashboard's lists are rows of one view: no widget per learner, and
// a row's action still answers with that learner's id.
TEST_F(SectionsTest, SchoolWideLearnerListsAreOneViewNotAWidgetPerLearner) {
    constexpr int kLearners = 2000;
    Json learners = Json::array();
    for (int i = 0; i < kLearners; ++i)
        learners.push_back(Json{{"learner_id", 10000 + i}, {"full_name", "Learner " + std::to_string(i)}, {"grade", "8"},
                                {"completed_assessments", 3}, {"missing_assessments", 2}, {"subjects_completed", 5},
                                {"subjects_missing", 4}});
    QStringList viewed, marks;
    LearnerListDialog list(QStringLiteral("Might Get A"), learners, QColor(0x2196F3), [&](const QString &id) { viewed << id; },
                           [&](const QString &id) { marks << id; });
    list.show();
    EXPECT_EQ(list.titleLabel()->text(), "Might Get A Learners (2000)");
    EXPECT_EQ(list.rows()->model()->rowCount(), kLearners);
    EXPECT_TRUE(list.findChildren<QWidget *>("learnerCard").isEmpty());
    EXPECT_LT(list.findChildren<QWidget *>().size(), 40);
    clickCell(list.rows(), kLearners - 1, LearnerListDialog::ViewDetails);
    pressCellKey(list.rows(), 1234, LearnerListDialog::InputMarks);
    EXPECT_EQ(viewed, QStringList({"11999"}));
    EXPECT_EQ(marks, QStringList({"11234"}));

    Json term{{"term", "Term 2"}, {"learners_with_incomplete", learners}, {"total_subjects", 9}};
    for (int i = 0; i < 300; ++i)
        term["teacher_breakdown"].push_back(Json{{"teacher_name", "Teacher " + std::to_string(i)}, {"overall_completion", 50}});
    fireAndForget(TermCompletionDialog::open(QStringLiteral("Term 2"), term, QStringLiteral("2026"),
                                             [&](const QString &id) { viewed << id; }),
                  "term dialog");
    auto *dialog = waitModal<TermCompletionDialog>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->learnerRows());
    EXPECT_EQ(dialog->learnerRows()->model()->rowCount(), kLearners);
    EXPECT_EQ(dialog->tabs()->tabText(0), "Learners (2000)");
    EXPECT_EQ(dialog->tabs()->tabText(1), "Teachers (300)");
    EXPECT_TRUE(dialog->findChildren<QWidget *>("incompleteLearner").isEmpty());
    EXPECT_LT(dialog->findChildren<QWidget *>().size(), 60); // nor the teachers' cards before their tab is opened
    clickCell(dialog->learnerRows(), kLearners - 1, 0);
    EXPECT_EQ(viewed.last(), "11999");
    EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
}

// In the smallest window (800 x 600) the dialogs fit whole; in a tall one they keep their size.
TEST_F(SectionsTest, LearnerDialogsFitASmallWindow) {
    QWidget *window = Navigator::instance().host()->window();
    const QSize was = window->size();
    const Json learners = Json::array({Json{{"learner_id", 1}, {"full_name", "Anna"}, {"grade", "8"}}});
    for (const auto &[height, wanted] : {std::pair{600, 540}, std::pair{1080, 620}}) {
        window->resize(800, height);
        fireAndForget(TermCompletionDialog::open(QStringLiteral("Term 2"), Json{{"learners_with_incomplete", learners}},
                                                 QStringLiteral("2026"), [](const QString &) {}),
                      "term dialog");
        auto *dialog = waitModal<TermCompletionDialog>();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->height(), wanted) << height;
        EXPECT_EQ(LearnerListDialog(QStringLiteral("Absent"), learners, Qt::blue, {}, {}).height(), std::min(wanted, 600)) << height;
        KitModal::close(dialog);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
    // Narrower than the dialogs: they narrow too, so their buttons stay inside the window.
    window->resize(480, 700);
    EXPECT_EQ(LearnerListDialog(QStringLiteral("Absent"), learners, Qt::blue, {}, {}).width(), 432);
    fireAndForget(TermCompletionDialog::open(QStringLiteral("Term 2"), Json{{"learners_with_incomplete", learners}}, QStringLiteral("2026"),
                                             [](const QString &) {}),
                  "term dialog");
    auto *narrow = waitModal<TermCompletionDialog>();
    ASSERT_TRUE(narrow);
    EXPECT_LE(narrow->width(), 432);
    KitModal::close(narrow);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    window->resize(was);
}

// The dialogs sit whole and centred in an 800 by 600 window: the frame placed them by a smaller
// hint than their size, so their foot (with Save Marks and Close) ran past the window's bottom
// and right edges.
TEST_F(SectionsTest, LearnerDialogsSitWholeAndCentredInASmallWindow) {
    QWidget *window = Navigator::instance().host()->window();
    const QSize was = window->size();
    window->resize(800, 600);
    QCoreApplication::processEvents();
    const Json learners = Json::array({Json{{"learner_id", 1}, {"full_name", "Anna"}, {"grade", "8"}}});
    const std::function<void()> opens[] = {
        [&] {
            fireAndForget(TermCompletionDialog::open(QStringLiteral("Term 2"), Json{{"learners_with_incomplete", learners}},
                                                     QStringLiteral("2026"), [](const QString &) {}),
                          "term dialog");
        },
        [&] { fireAndForget(LearnerListDialog::open(QStringLiteral("Absent"), learners, Qt::blue, {}, {}), "list dialog"); },
        [&] {
            fireAndForget(KitModal::show(new MissingAssignmentsDialog(j(R"({"full_name":"Ann","internal_id":"L-9"})"),
                                                                      j(R"([{"criterion_id":9101,"term":1}])"), [] {})),
                          "missing dialog");
        }};
    for (const auto &open : opens) {
        open();
        ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
        QWidget *dialog = KitModal::openContents().last();
        QCoreApplication::processEvents();
        const QRect placed(dialog->mapTo(window, QPoint(0, 0)), dialog->size());
        EXPECT_TRUE(window->rect().contains(placed)) << dialog->objectName().toStdString() << " at " << placed.x() << "," << placed.y()
                                                     << " " << placed.width() << "x" << placed.height();
        EXPECT_LE(std::abs(placed.center().x() - window->rect().center().x()), 1) << dialog->objectName().toStdString();
        EXPECT_LE(std::abs(placed.center().y() - window->rect().center().y()), 1) << dialog->objectName().toStdString();
        KitModal::close(dialog);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
    window->resize(was);
}

TEST_F(SectionsTest, TimelinePlacesMomentsOnTheSchoolDay) {
    const QDateTime start = WhereaboutsTimelineWidget::defaultSchoolStart();
    const QDateTime end = WhereaboutsTimelineWidget::defaultSchoolEnd();
    EXPECT_EQ(start, QDateTime(QDate(2026, 3, 15), QTime(7, 30)));
    struct Case {
        QDateTime at;
        double fraction;
    };
    const QDate d(2026, 3, 15);
    for (const Case &c : {Case{QDateTime(d, QTime(7, 30)), 0}, {QDateTime(d, QTime(11, 0)), 0.5}, {QDateTime(d, QTime(14, 30)), 1},
                          {QDateTime(d, QTime(16, 0)), 1}, {QDateTime(d, QTime(6, 50)), 0}, {QDateTime(d.addDays(-1), QTime(12, 0)), 0},
                          {QDateTime(d.addDays(1), QTime(8, 0)), 1}, {QDateTime(d, QTime(9, 15, 59)), 0.25}})
        EXPECT_DOUBLE_EQ(*WhereaboutsTimelineWidget::fractionOf(c.at, start, end), c.fraction) << c.at.toString().toStdString();
    EXPECT_FALSE(WhereaboutsTimelineWidget::nowFraction(start, start, end));
    EXPECT_FALSE(WhereaboutsTimelineWidget::nowFraction(end, start, end));
    EXPECT_FALSE(WhereaboutsTimelineWidget::fractionOf(start, end, start)); // a day without length places nothing

    const QList<Json> events = {j(R"({"type":"arrival","time":"2026-03-15T07:30:00.000"})"),
                                j(R"({"type":"sign_out","time":"2026-03-15T11:00:00.000"})"),
                                j(R"({"type":"late_arrival","time":"later"})"), j(R"({"type":"picnic","time":"2026-03-15T20:00:00"})")};
    WhereaboutsTimelineWidget timeline(events, start, end);
    timeline.resize(420 + 24 + 24, 260);
    timeline.show();
    QCoreApplication::processEvents();
    const double w = timeline.axis()->width();
    EXPECT_EQ(timeline.axis()->markerLefts(), (QList<double>{3, w / 2 - 10, w - 23})); // the ends held inside
    EXPECT_DOUBLE_EQ(*timeline.axis()->nowLineLeft(), w / 4 - 1);
    EXPECT_EQ(timeline.axis()->nowText(), "09:15");
    EXPECT_EQ(timeline.legendTexts().size(), 5);
    EXPECT_EQ(WhereaboutsTimelineWidget::counts(events), (QList<qint64>{1, 1, 1, 0}));

    Clock::setManual(QDateTime(QDate(2026, 3, 15), QTime(14, 30)));
    WhereaboutsTimelineWidget afterSchool(events, start, end);
    EXPECT_FALSE(afterSchool.axis()->nowLineLeft());
    EXPECT_EQ(afterSchool.legendTexts().size(), 4);
    EXPECT_TRUE(WhereaboutsTimelineWidget({}, start, end).isEmptyCard());
}

// An event at the day's start (or before it) and one at its end are drawn whole: the disc at
// 07:30 was drawn half off the axis's left edge, the one at 14:30 half off its right.
TEST_F(SectionsTest, TimelineMarkersAtTheDaysEndsAreDrawnWhole) {
    const QList<Json> events = {j(R"({"type":"arrival","time":"2026-03-15T07:10:00"})"),
                                j(R"({"type":"sign_out","time":"2026-03-15T14:30:00"})")};
    for (const int width : {300, 900}) {
        SCOPED_TRACE(width);
        WhereaboutsTimelineWidget timeline(events, WhereaboutsTimelineWidget::defaultSchoolStart(), WhereaboutsTimelineWidget::defaultSchoolEnd());
        timeline.resize(width, 260);
        timeline.show();
        QCoreApplication::processEvents();
        QImage image(timeline.axis()->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        timeline.axis()->render(&image);
        for (const QString &type : {QStringLiteral("arrival"), QStringLiteral("sign_out")}) {
            const QColor disc = WhereaboutsTimelineWidget::colorOf(type);
            int first = image.width(), last = -1;
            for (int x = 0; x < image.width(); ++x) {
                const QColor px = image.pixelColor(x, 26); // across the disc, above its icon
                if (std::abs(px.red() - disc.red()) + std::abs(px.green() - disc.green()) + std::abs(px.blue() - disc.blue()) < 24) {
                    first = std::min(first, x);
                    last = x;
                }
            }
            EXPECT_GE(last - first + 1, 14) << type.toStdString() << " from " << first << " to " << last;
            EXPECT_GT(first, 0) << type.toStdString();
            EXPECT_LT(last, image.width() - 1) << type.toStdString();
        }
    }
}

TEST_F(SectionsTest, TimelineOfAWholeSchoolPaintsWithoutAStall) {
    // 2,000 learners arriving over an hour: a paint reads nothing again and draws a marker once
    // per place, well inside a frame's time.
    QList<Json> events;
    for (int i = 0; i < 2000; ++i)
        events << Json{{"type", i % 7 ? "arrival" : "late_arrival"},
                       {"time", QDateTime(QDate(2026, 3, 15), QTime(7, 0).addSecs(i * 2)).toString(Qt::ISODate).toStdString()}};
    WhereaboutsTimelineWidget timeline(events, WhereaboutsTimelineWidget::defaultSchoolStart(), WhereaboutsTimelineWidget::defaultSchoolEnd());
    timeline.resize(900, 260);
    timeline.show();
    QCoreApplication::processEvents();
    QImage image(timeline.axis()->size(), QImage::Format_ARGB32_Premultiplied);
    timeline.axis()->render(&image); // warm the glyph cache
    testutil::CpuStopwatch clock; // the thread's own work: other programs' turns do not count
    clock.start();
    for (int i = 0; i < 5; ++i)
        timeline.axis()->render(&image);
    EXPECT_LT(clock.elapsedMs() / 5, testutil::stallBudgetMs(80)) << "ms per paint"; // about 8 in a debug build; 270 before
    EXPECT_EQ(timeline.axis()->markerLefts().size(), 2000);
}

TEST_F(SectionsTest, TimelinePlacesZonedTimesAtTheirLocalMoment) {
    // Local time two hours ahead of UTC, as in South Africa; restored afterwards.
    const testutil::LocalZone zone("Africa/Johannesburg");
    ASSERT_EQ(QDateTime(QDate(2026, 3, 15), QTime(7, 45)).toUTC().time(), QTime(5, 45));
    Clock::setManual(QDateTime(QDate(2026, 3, 15), QTime(9, 15))); // that morning there, whatever the machine's zone
    const auto learner = [](const char *arrival) {
        return WhereaboutsStatus::fromJson(Json{{"name", "Ann"}, {"status", "present"}, {"arrival_time", arrival}});
    };
    // One moment, 07:45 local, written three ways.
    const QList<Json> events = WhereaboutsSectionView::timelineEvents(
        {learner("2026-03-15T05:45:00Z"), learner("2026-03-15 07:45:00"), learner("2026-03-15T07:45:00+02:00")});
    ASSERT_EQ(events.size(), 3);
    WhereaboutsTimelineWidget timeline(events, WhereaboutsTimelineWidget::defaultSchoolStart(), WhereaboutsTimelineWidget::defaultSchoolEnd());
    timeline.resize(420 + 24 + 24, 260);
    timeline.show();
    QCoreApplication::processEvents();
    const double w = timeline.axis()->width();
    const double at = 15.0 / 420.0 * w - 10; // 15 minutes into the 07:30 to 14:30 day
    EXPECT_EQ(timeline.axis()->markerLefts(), (QList<double>{at, at, at}));
}

TEST_F(SectionsTest, WhereaboutsEventsFiltersAndCards) {
    const auto learner = [](const char *json) { return WhereaboutsStatus::fromJson(j(json)); };
    const QList<WhereaboutsStatus> people = {
        learner(R"({"name":"Ann","status":"signed_out","sign_out_time":"2026-03-15 11:15:00","arrival_time":"2026-03-15 07:40:00"})"),
        learner(R"({"name":"Ben","status":"present","sign_out_time":"2026-03-15 10:00:00","sign_in_time":"2026-03-15 10:30:00"})"),
        learner(R"({"name":"Cas","status":"late_arrival","is_late_arrival":"1","arrival_time":"2026-03-15 08:20:00"})")};
    QStringList types;
    for (const Json &e : WhereaboutsSectionView::timelineEvents(people))
        types << e["type"].get<QString>();
    EXPECT_EQ(types, QStringList({"arrival", "late_arrival", "sign_in", "sign_out"}));

    QStringList calls;
    WhereaboutsSectionView::Actions actions;
    actions.setStatus = [&](const QString &s) { calls << "status " + s; };
    actions.setGrade = [&](const QString &g) { calls << "grade " + g; };
    actions.clearFilters = [&] { calls << "clear"; };
    auto *view = new WhereaboutsSectionView(actions, &window);
    const WhereaboutsSummary summary = WhereaboutsSummary::fromJson(j(R"({"total_learners":11,"absent":2,"by_grade":[{"grade":"8"}]})"));
    QList<WhereaboutsStatus> eleven;
    for (int i = 0; i < 11; ++i)
        eleven << learner(R"({"name":"Lu","surname":"Zu","status":"not_marked"})");
    view->setData(summary, eleven, QStringLiteral("all"), QStringLiteral("all"));
    EXPECT_TRUE(view->countCard("all")->isChecked());
    EXPECT_FALSE(view->clearButton());
    EXPECT_EQ(view->learnerCardCount(), 10);
    EXPECT_EQ(view->viewAllButton()->text(), "View All 11 Learners");
    EXPECT_EQ(view->gradeBox()->count(), 2);
    view->countCard("absent")->click();
    view->setData(summary, eleven, QStringLiteral("absent"), QStringLiteral("all"));
    EXPECT_TRUE(view->countCard("absent")->isChecked());
    ASSERT_TRUE(view->clearButton());
    view->countCard("absent")->click();
    view->countCard("all")->click();
    view->gradeBox()->setCurrentIndex(1);
    emit view->gradeBox()->activated(1);
    view->clearButton()->click();
    EXPECT_EQ(calls, QStringList({"status absent", "status all", "status all", "grade 8", "clear"}));
    view->setData(summary, eleven.mid(0, 10), QStringLiteral("all"), QStringLiteral("all"));
    EXPECT_FALSE(view->viewAllButton());

    // Every learner in the sheet, painted as they scroll into view; a card opens its details.
    QList<WhereaboutsStatus> many;
    for (int i = 0; i < 2000; ++i)
        many << learner(R"({"name":"Pat","surname":"Lee","status":"present","photo":"p.jpg"})");
    view->setData(summary, many, QStringLiteral("all"), QStringLiteral("all"));
    view->showAll();
    QWidget *sheet = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (sheet = KitModal::openContents().value(0)) != nullptr; }));
    auto *list = sheet->findChild<QListView *>("allLearnersList");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->model()->rowCount(), 2000);
    closeModals();
    WhereaboutsSectionView::showDetails(learner(R"({"name":"Ann","status":"not_marked","teacher_name":"Mrs N"})"));
    QWidget *details = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (details = KitModal::openContents().value(0)) != nullptr; }));
    EXPECT_EQ(text(details, "detail_Status"), "not_marked");
    EXPECT_EQ(text(details, "detail_Marked By"), "Mrs N");
    EXPECT_FALSE(details->findChild<QLabel *>("detail_Activity"));
    closeModals();

    for (auto [width, columns] : {std::pair{1200, 3}, {1201, 5}, {600, 2}, {601, 3}})
        EXPECT_EQ(WhereaboutsSectionView::cardColumns(width), columns) << width;
    EXPECT_EQ(WhereaboutsSectionView::learnerColumns(900), 1);
    EXPECT_EQ(WhereaboutsSectionView::photoAddress(QStringLiteral("a b.jpg"), QStringLiteral("77")),
              "https://quorvale.app/api/uploads/channels/77/Fotos/a%20b.jpg");
    for (const char *bad : {"../x.jpg", "x/y.jpg", "http://evil/x.jpg", ""})
        EXPECT_EQ(WhereaboutsSectionView::photoAddress(QString::fromLatin1(bad), QStringLiteral("77")), QString()) << bad;
    EXPECT_EQ(WhereaboutsSectionView::initials(learner(R"({"name":"ann","surname":""})")), "A?");
    EXPECT_EQ(WhereaboutsSectionView::initials(learner("{\"name\":\"\U0001F31F\",\"surname\":\"E\u0301lise\"}")),
              QStringLiteral("\U0001F31FE\u0301")); // whole letters
}

// A learner of the full list is said as the card shows them: a reader moving down "All Learners"
// heard the names alone, never who was absent or signed out.
TEST_F(SectionsTest, WhereaboutsLearnersAreSaidWithTheirStatusAndGrade) {
    const auto learner = [](const char *json) { return WhereaboutsStatus::fromJson(j(json)); };
    const QList<WhereaboutsStatus> people{
        learner(R"({"id":"1","name":"Ann","surname":"Dube","grade":"8","admission_number":"A001","status":"absent","status_badge":"ABSENT"})"),
        learner(R"({"id":"2","name":"Ben","surname":"Khumalo","grade":"9","status":"signed_out"})")};
    const QStringList said{"Ann Dube: ABSENT, Grade 8, A001", "Ben Khumalo: SIGNED_OUT, Grade 9"};
    WhereaboutsListModel model(people);
    for (int i = 0; i < people.size(); ++i) {
        EXPECT_EQ(model.data(model.index(i), Qt::AccessibleTextRole).toString(), said[i]);
        EXPECT_EQ(model.data(model.index(i), Qt::DisplayRole).toString(), people[i].fullName());
    }
    auto *view = new WhereaboutsSectionView({}, &window);
    view->setData(WhereaboutsSummary::fromJson(j(R"({"total_learners":2})")), people, QStringLiteral("all"), QStringLiteral("all"));
    const QList<QPushButton *> cards = view->findChildren<QPushButton *>(QStringLiteral("learnerCard"));
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->accessibleName(), said[0]);
}

TEST_F(SectionsTest, WhereaboutsPhotoIsDecodedAfterThePaintAtTheCardSize) {
    const QByteArray jpeg = testutil::pictureBytes(Qt::darkBlue);
    Settings::setOverride(QStringLiteral("dashboard_uploads_base"), backend.origin() + "/uploads/");
    backend.replyRaw("/uploads/channels/77/Fotos/big.jpg", 200, jpeg, "image/jpeg");
    WhereaboutsListModel model({WhereaboutsStatus::fromJson(j(R"({"name":"Pat","surname":"Lee","photo":"big.jpg"})"))});
    QSignalSpy arrived(&model, &WhereaboutsListModel::dataChanged);
    EXPECT_TRUE(model.photo(0).isNull()); // asked from a paint: nothing read or decoded there
    ASSERT_TRUE(arrived.wait(testutil::scaledWaitMs(5000)));
    EXPECT_EQ(model.photo(0).size(), QSize(106, 80)); // covering the 80 x 80 card photo, not 4000 x 3000
    EXPECT_EQ(model.photoRequests(), 1);
    Settings::setOverride(QStringLiteral("dashboard_uploads_base"), QString());
}

// In dark mode the page is inverted; a learner card's photo shows in its true colours all the
// same, not as a negative.
TEST_F(SectionsTest, WhereaboutsPhotoKeepsItsColoursInDarkMode) {
    const QColor photoColour(200, 40, 30);
    Settings::setOverride(QStringLiteral("dashboard_uploads_base"), backend.origin() + "/uploads/");
    backend.replyRaw("/uploads/channels/77/Fotos/pat.png", 200, testutil::pictureBytes(photoColour, QSize(80, 80), "PNG"), "image/png");
    auto &theme = Di::putPermanent<ThemeController>();
    QWidget dark;
    auto *view = new WhereaboutsSectionView({});
    view->setData(WhereaboutsSummary::fromJson(j(R"({"total_learners":1})")),
                  {WhereaboutsStatus::fromJson(j(R"({"name":"Pat","surname":"Lee","status":"present","photo":"pat.png"})"))},
                  QStringLiteral("all"), QStringLiteral("all"));
    auto *overlay = new DarkModeOverlay(view, &dark, &dark);
    (new QVBoxLayout(&dark))->addWidget(overlay);
    dark.resize(900, 700);
    dark.show();
    QPushButton *card = view->findChild<QPushButton *>(QStringLiteral("learnerCard"));
    ASSERT_TRUE(card);
    // The middle of the card's avatar (10 in from the card, 40 across, centred in its height).
    const auto avatar = [&] {
        const QImage shot = dark.grab().toImage();
        return shot.pixelColor(card->mapTo(&dark, QPoint(2 + 10 + 20, card->height() / 2)) * shot.devicePixelRatio());
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return avatar() == photoColour; }, testutil::scaledWaitMs(5000)));
    theme.themeMode.set(ThemeController::Mode::Dark);
    ASSERT_TRUE(overlay->inverting());
    EXPECT_EQ(avatar().name().toStdString(), photoColour.name().toStdString());
    Settings::setOverride(QStringLiteral("dashboard_uploads_base"), QString());
}

class MissingMarksTest : public SectionsTest {
protected:
    UserController *users = nullptr;
    void SetUp() override {
        SectionsTest::SetUp();
        users = &Di::put<UserController>();
        TeachersModel teacher;
        teacher.id = QStringLiteral("2002");
        users->teacherRecord.set(teacher);
    }
    Json assignments() {
        return j(R"([{"criterion_id":9101,"subject_name":"Maths","term":1,"criterion_score":50},
                     {"criterion_id":9102,"term":2,"current_mark":"12"},
                     {"criterion_id":9103},
                     {"criterion_id":9104,"term":2,"criterion_score":40}])");
    }
    MissingAssignmentsDialog *open(const Json &learner, int *saved) {
        auto *dialog = new MissingAssignmentsDialog(learner, assignments(), [saved] { ++*saved; });
        fireAndForget(KitModal::show(dialog), QStringLiteral("dialog"));
        testutil::waitUntil([&] { return !KitModal::openContents().isEmpty(); });
        return dialog;
    }
};

// 'Save Marks' is white on the orange of the dialog: plain orange 700 read at 2.7:1.
TEST_F(MissingMarksTest, SaveMarksReadsOnItsOrange) {
    int saved = 0;
    MissingAssignmentsDialog *dialog = open(j(R"({"full_name":"Ann","internal_id":"L-9"})"), &saved);
    KButton *save = dialog->saveButton();
    ASSERT_TRUE(testutil::waitUntil([&] { return save->isVisible() && save->width() > 20; }));
    const QImage face = save->grab().toImage();
    const QColor fill = face.pixelColor(4, face.height() / 2);
    EXPECT_GE(KitColors::contrastRatio(Qt::white, fill), 4.5) << fill.name().toStdString();
    KitModal::close(dialog);
}

TEST_F(MissingMarksTest, PayloadFilesMarksByTermCriterionAndLearner) {
    QHash<QString, QString> typed{{"9101", " 45 "}, {"9102", "abc"}, {"9103", "7.5"}, {"9104", "30"}};
    EXPECT_EQ(dumpJsonText(MissingAssignmentsDialog::payloadFor(assignments(), typed, QStringLiteral("L-9"))),
              R"({"1":{"9101":{"L-9":"45"},"9103":{"L-9":"7.5"}},"2":{"9104":{"L-9":"30"}}})");
    EXPECT_EQ(MissingAssignmentsDialog::criterionKey(j("{}")), "null");
}

// Tasks sent without their id: a mark typed for one was filed under the criterion "null", and all
// such tasks shared one field, so it was typed (and saved) for each of them.
TEST_F(MissingMarksTest, ATaskSentWithoutItsIdCannotBeMarkedHere) {
    auto *dialog = new MissingAssignmentsDialog(j(R"({"full_name":"Ann","internal_id":"L-9"})"),
                                                j(R"([{"criterion_id":9101,"subject_name":"Maths","term":1,"criterion_score":50},
                                                      {"subject_name":"History","term":1},{"subject_name":"Geography","term":2}])"),
                                                [] {});
    QPointer<MissingAssignmentsDialog> alive(dialog);
    fireAndForget(KitModal::show(dialog), QStringLiteral("dialog"));
    ASSERT_TRUE(testutil::waitUntil([&] { return !KitModal::openContents().isEmpty(); }));
    const QList<QLineEdit *> fields = dialog->findChildren<QLineEdit *>(QStringLiteral("markField"));
    ASSERT_EQ(fields.size(), 3);
    EXPECT_TRUE(fields[0]->isEnabled());
    for (int i : {1, 2}) {
        EXPECT_FALSE(fields[i]->isEnabled()) << i;
        EXPECT_EQ(fields[i]->accessibleDescription(), "This task came without its id: its mark cannot be saved here") << i;
    }
    QTest::keyClicks(fields[1], QStringLiteral("30"));
    EXPECT_EQ(fields[2]->text(), "");
    dialog->field(QStringLiteral("9101"))->setText(QStringLiteral("45"));
    backend.reply("addMarks", Json{{"success", true}});
    await(dialog->saveMarks());
    ASSERT_TRUE(backend.last("addMarks"));
    EXPECT_EQ(backend.last("addMarks")->field("dataString"), R"({"1":{"9101":{"L-9":"45"}}})");
    if (alive)
        KitModal::close(dialog);
}

// The dialog's debug line and the gateway's form line count the marks and name the learner and
// tasks by their ids; the marks themselves stay out of the console.
TEST_F(MissingMarksTest, ConsoleLinesKeepTheMarksOut) {
    int saved = 0;
    MissingAssignmentsDialog *dialog = open(j(R"({"full_name":"Ann","internal_id":"L-9"})"), &saved);
    QPointer<MissingAssignmentsDialog> alive(dialog);
    dialog->field(QStringLiteral("9101"))->setText(QStringLiteral("45"));
    dialog->field(QStringLiteral("9104"))->setText(QStringLiteral("30"));
    capture->clear();
    backend.reply("addMarks", Json{{"success", true}});
    await(dialog->saveMarks());
    ASSERT_TRUE(backend.last("addMarks"));
    // 9102 came with its current mark, 12.
    EXPECT_EQ(backend.last("addMarks")->field("dataString"), R"({"1":{"9101":{"L-9":"45"}},"2":{"9102":{"L-9":"12"},"9104":{"L-9":"30"}}})");
#ifndef NDEBUG
    EXPECT_TRUE(consoleHas("📝 Saving marks: 3 marks in 3 tasks")) << capture->lines().join("\n").toStdString();
#endif
    EXPECT_TRUE(consoleHas(R"(dataString: {"1":{"9101":{"L-9":"***"}},"2":{"9102":{"L-9":"***"},"9104":{"L-9":"***"}}})"))
        << capture->lines().join("\n").toStdString();
    for (const QString &line : capture->lines())
        for (const char *mark : {"\"45\"", "\"12\"", "\"30\"", "Ann"})
            EXPECT_FALSE(line.contains(QLatin1String(mark))) << line.toStdString();
    EXPECT_EQ(saved, 1);
    if (alive)
        KitModal::close(dialog);
}

// A screen reader names each row's control by its record: five "View Details" or four "Mark"
// fields in a row do not say whose details open or which task a typed mark is for.
TEST_F(MissingMarksTest, RowControlsAreNamedByTheirRecord) {
    AttendanceSectionView attendance([](const QString &) {});
    attendance.setData(j(R"({"absent_learners_count":2,"absent_learners":[{"full_name":"Ann Dube","learner_id":"1"},{"learner_id":"2"}]})"));
    QStringList views;
    for (const QToolButton *b : attendance.findChildren<QToolButton *>("viewDetails"))
        views << b->accessibleName();
    EXPECT_EQ(views, QStringList({"View details of Ann Dube", "View details of Unknown"}));

    int saved = 0;
    MissingAssignmentsDialog *dialog = open(j(R"({"full_name":"Ann","internal_id":"L-9"})"), &saved);
    QStringList marks;
    for (const char *key : {"9101", "9102", "9103", "9104"})
        marks << dialog->field(QString::fromLatin1(key))->accessibleName();
    EXPECT_EQ(marks, QStringList({"Mark for Maths: Unknown Assignment, Term 1, out of 50",
                                  "Mark for Unknown Subject: Unknown Assignment, Term 2, out of 100",
                                  "Mark for Unknown Subject: Unknown Assignment, Term ?, out of 100",
                                  "Mark for Unknown Subject: Unknown Assignment, Term 2, out of 40"}));
    KitModal::close(dialog);
}

// Another school chosen while a learner's missing tasks were read, or while the dialog was open:
// the dialog opened over the new school, and Save filed the old school's learner's marks there,
// under the new school's teacher. The late reply opens nothing; Save sends nothing and keeps the
// marks, which go once the school the tasks were read at is selected again.
TEST_F(MissingMarksTest, MarksReadAtOneSchoolAreNotSavedAtAnother) {
    QWidget screen;
    backend.reply("getMissingAssignments", Json{{"success", true}, {"learner", j(R"({"full_name":"Ann","internal_id":"L-9"})")},
                                                {"missing_assignments", assignments()}});
    backend.hold("getMissingAssignments");
    fireAndForget(MissingAssignmentsDialog::showFor(QPointer<QWidget>(&screen), QStringLiteral("5002"), std::nullopt,
                                                    QStringLiteral("2026"), [] {}),
                  QStringLiteral("missing marks"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("getMissingAssignments").has_value(); }));
    signIn(QString::fromLatin1(kToken), QStringLiteral("88"));
    backend.release("getMissingAssignments"); // the reply comes after the switch
    ASSERT_TRUE(testutil::waitForAnswers());
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<MissingAssignmentsDialog>() || KitModal::openContents().isEmpty(); }, testutil::scaledWaitMs(5000)));
    EXPECT_FALSE(KitModal::top<MissingAssignmentsDialog>());
    EXPECT_TRUE(KitModal::openContents().isEmpty()); // the spinner has gone too

    signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
    int saved = 0;
    QPointer<MissingAssignmentsDialog> dialog = open(j(R"({"full_name":"Ann","internal_id":"L-9"})"), &saved);
    dialog->field("9102")->clear();
    dialog->field("9101")->setText("45");
    backend.reply("addMarks", Json{{"success", true}});
    signIn(QString::fromLatin1(kToken), QStringLiteral("88"));
    await(dialog->saveMarks());
    EXPECT_FALSE(backend.last("addMarks"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->field("9101")->text(), "45");
    EXPECT_FALSE(dialog->isSaving());
    EXPECT_TRUE(toastTexts().last().endsWith("Failed to save marks: another school is selected now"));

    signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
    await(dialog->saveMarks());
    ASSERT_TRUE(backend.last("addMarks"));
    EXPECT_EQ(backend.last("addMarks")->field("dataString"), R"({"1":{"9101":{"L-9":"45"}}})");
    EXPECT_TRUE(testutil::waitUntil([&] { return !dialog; }));
    EXPECT_EQ(saved, 1);
}

// The spinner shown while a learner's missing tasks are read took no Escape: a slow read held the
// window under it. Escape now gives the wait up, and the tasks answered later open no dialog.
TEST_F(MissingMarksTest, EscapeGivesUpTheWaitForTheTasks) {
    QWidget screen;
    window.activateWindow();
    Json found{{"success", true}, {"learner", j(R"({"full_name":"Ann","internal_id":"L-9"})")}, {"missing_assignments", assignments()}};
    backend.reply("getMissingAssignments", Json{{"success", true}, {"data", found}});
    backend.hold("getMissingAssignments"); // answered only once Escape has closed the wait
    QPointer<QWidget> spinner;
    fireAndForget(MissingAssignmentsDialog::showFor(QPointer<QWidget>(&screen), QStringLiteral("5002"), std::nullopt,
                                                    QStringLiteral("2026"), {}),
                  QStringLiteral("missing marks"));
    ASSERT_TRUE(testutil::waitUntil([&] {
        const QList<QWidget *> open = KitModal::openContents();
        return !open.isEmpty() && (spinner = open.first())->objectName() == QLatin1String("missingLoading");
    }));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : spinner.data(), Qt::Key_Escape);
    EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getMissingAssignments") == 1; }));
    backend.release("getMissingAssignments");
    testutil::waitUntil([] { return KitModal::top<MissingAssignmentsDialog>() != nullptr; }, 900);
    EXPECT_FALSE(KitModal::top<MissingAssignmentsDialog>());
    if (auto *late = KitModal::top<MissingAssignmentsDialog>())
        KitModal::close(late);
}

TEST_F(MissingMarksTest, SavesOnlyConfirmedMarksInRangeUnderTheTeacher) {
    int saved = 0;
    QPointer<MissingAssignmentsDialog> dialog = open(j(R"({"full_name":"Ann","internal_id":"L-9"})"), &saved);
    EXPECT_EQ(dialog->field("9102")->text(), "12");
    dialog->field("9102")->clear();

    // All blank: a note, nothing sent.
    await(dialog->saveMarks());
    EXPECT_FALSE(backend.last("addMarks"));
    EXPECT_TRUE(toastTexts().last().endsWith("Please enter at least one mark"));

    // Out of range: refused under its field, nothing sent.
    dialog->field("9101")->setText("51");
    await(dialog->saveMarks());
    EXPECT_FALSE(backend.last("addMarks"));
    EXPECT_FALSE(dialog->fieldError("9101")->isHidden());
    EXPECT_EQ(dialog->fieldError("9101")->text(), "Enter a mark from 0 to 50");

    // Refused by the backend: the dialog stays with the typed mark.
    dialog->field("9101")->setText("45");
    backend.reply("addMarks", Json{{"success", false}, {"message", "Term closed"}});
    await(dialog->saveMarks());
    ASSERT_TRUE(backend.last("addMarks"));
    EXPECT_EQ(backend.last("addMarks")->field("TeacherId"), "2002");
    EXPECT_EQ(backend.last("addMarks")->field("dataString"), R"({"1":{"9101":{"L-9":"45"}}})");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->field("9101")->text(), "45");
    EXPECT_FALSE(dialog->isSaving());
    EXPECT_EQ(saved, 0);
    EXPECT_FALSE(toastTexts().join("|").contains("Marks saved successfully"));
    // Refused with a reason the gateway shows: the reason is said once, the dialog saying it failed.
    toaster.shown.clear();
    backend.reply("addMarks", Json{{"success", false}, {"desc", "Term closed"}});
    await(dialog->saveMarks());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(toastTexts().filter("Term closed").size(), 1) << toastTexts().join(" | ").toStdString();
    EXPECT_TRUE(toastTexts().join("|").contains("Failed to save marks")) << toastTexts().join(" | ").toStdString();

    // Transport failure: the same.
    backend.reply("addMarks", Json{{"success", true}}, 500);
    await(dialog->saveMarks());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(saved, 0);

    // Confirmed: closed, the success note, the academic reload.
    backend.reply("addMarks", Json{{"success", true}});
    await(dialog->saveMarks());
    EXPECT_TRUE(testutil::waitUntil([&] { return !dialog; }));
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(toastTexts().last().endsWith("Marks saved successfully"));
}

// A typed mark that is not a number (a decimal comma, letters) was left out while the others went
// and "Marks saved successfully" followed: it is refused under its field and nothing is sent.
// Save Marks pressed from the keyboard is turned off while the marks are checked and sent: the
// keyboard went on to the dialog's Close, so after any refusal the next Space closed the dialog and
// the typed marks were lost. It now goes to the mark to correct, or back to Save Marks. A screen
// reader there hears why the mark was refused (it heard only the field's name), until it is typed in.
TEST_F(MissingMarksTest, AfterARefusalTheKeyboardIsOnTheMarkToCorrectOrOnSave) {
    int saved = 0;
    window.activateWindow();
    QPointer<MissingAssignmentsDialog> dialog = open(j(R"({"full_name":"Ann","internal_id":"L-9"})"), &saved);
    backend.reply("addMarks", Json{{"success", false}, {"message", "Term closed"}});
    const struct {
        const char *name;
        const char *first; // typed in the first two fields
        const char *second;
        QWidget *expected;
        const char *said; // the keyboard's control's accessible description
    } cases[] = {{"all blank", "", "", dialog->field("9101"), "Please enter at least one mark"},
                 {"out of range", "30", "41", dialog->field("9104"), "Enter a mark from 0 to 40"},
                 {"no number", "4,5", "", dialog->field("9101"), "Enter the mark as a number from 0 to 50"},
                 {"refused", "45", "", dialog->saveButton(), ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dialog->field("9101")->setText(QString::fromLatin1(c.first));
        dialog->field("9102")->clear();
        dialog->field("9104")->setText(QString::fromLatin1(c.second));
        dialog->saveButton()->setFocus();
        ASSERT_TRUE(testutil::waitUntil([&] { return dialog->saveButton()->hasFocus(); }));
        QTest::keyClick(dialog->saveButton(), Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] { return dialog && !dialog->isSaving(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), c.expected)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"));
        EXPECT_EQ(c.expected->accessibleDescription(), QString::fromLatin1(c.said));
        if (auto *field = qobject_cast<QLineEdit *>(c.expected)) {
            QTest::keyClick(field, Qt::Key_End);
            QTest::keyClicks(field, QStringLiteral("0"));
            EXPECT_EQ(field->accessibleDescription(), "");
        }
    }
    ASSERT_TRUE(dialog);
    EXPECT_EQ(saved, 0);
}

// Escape (a click beside, the cross) dropped the marks typed without a word, and Enter in the last
// mark did nothing. Untouched, Escape closes at once; typed in, it asks first (Keep Editing keeps
// the marks); Enter in the last mark saves, in an earlier one it goes on to the next.
TEST_F(MissingMarksTest, EscapeAsksOnlyOverTypedMarksAndEnterSaves) {
    window.activateWindow();
    const auto question = [] {
        for (QWidget *w : KitModal::openContents())
            if (w->findChild<QWidget *>(QStringLiteral("discardChangesMessage")))
                return w;
        return static_cast<QWidget *>(nullptr);
    };
    const struct {
        const char *name;
        const char *typed; // in the first mark; nullptr: nothing typed
        bool asks;
    } cases[] = {{"untouched", nullptr, false}, {"a mark typed", "30", true}, {"a mark typed and taken out again", "", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int saved = 0;
        QPointer<MissingAssignmentsDialog> dialog = open(j(R"({"full_name":"Ann","internal_id":"L-9"})"), &saved);
        QLineEdit *first = dialog->field("9101");
        first->setFocus();
        ASSERT_TRUE(testutil::waitUntil([&] { return first->hasFocus(); }));
        if (c.typed) {
            QTest::keyClicks(first, "4");
            first->selectAll();
            QTest::keyClick(first, Qt::Key_Backspace);
            QTest::keyClicks(first, QString::fromLatin1(c.typed));
        }
        QTest::keyClick(first, Qt::Key_Escape);
        if (!c.asks) {
            EXPECT_TRUE(testutil::waitUntil([&] { return !dialog; }));
            EXPECT_FALSE(question());
            continue;
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return question() != nullptr; }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // on the question: Keep Editing
        ASSERT_TRUE(testutil::waitUntil([&] { return !question(); }));
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->field("9101")->text(), "30");
        KitModal::close(dialog);
        ASSERT_TRUE(testutil::waitUntil([&] { return !dialog; }));
    }
    // Enter: on from the first mark, and from the last one the marks are saved.
    int saved = 0;
    QPointer<MissingAssignmentsDialog> dialog = open(j(R"({"full_name":"Ann","internal_id":"L-9"})"), &saved);
    QLineEdit *first = dialog->field("9101");
    first->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return first->hasFocus(); }));
    QTest::keyClicks(first, "45");
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), dialog->field("9102"));
    EXPECT_FALSE(backend.last("addMarks"));
    backend.reply("addMarks", Json{{"success", true}});
    QLineEdit *last = dialog->field("9104");
    last->setFocus();
    QTest::keyClick(last, Qt::Key_Return);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("addMarks").has_value(); }));
    EXPECT_TRUE(testutil::waitUntil([&] { return !dialog; }));
    EXPECT_EQ(saved, 1);
}

TEST_F(MissingMarksTest, AMarkThatIsNoNumberIsRefusedNotDropped) {
    for (const char *typed : {"45,5", "abc", "4 5"}) {
        SCOPED_TRACE(typed);
        backend.clearRequests();
        int saved = 0;
        QPointer<MissingAssignmentsDialog> dialog = open(j(R"({"full_name":"Ann","internal_id":"L-9"})"), &saved);
        dialog->field("9101")->setText(QString::fromLatin1(typed));
        dialog->field("9104")->setText("30");
        await(dialog->saveMarks());
        EXPECT_FALSE(backend.last("addMarks"));
        ASSERT_TRUE(dialog);
        EXPECT_FALSE(dialog->fieldError("9101")->isHidden());
        EXPECT_EQ(dialog->fieldError("9101")->text(), "Enter the mark as a number from 0 to 50");
        EXPECT_TRUE(dialog->fieldError("9104")->isHidden());
        EXPECT_EQ(dialog->field("9101")->text(), QString::fromLatin1(typed));
        EXPECT_EQ(saved, 0);
        KitModal::close(dialog);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
}

// While the marks are saved, Escape, a click outside and the cross leave the dialog, so the success
// note (or the refusal) and the dashboard's reload still follow the answer.
TEST_F(MissingMarksTest, TheDialogStaysWhileTheMarksAreSaved) {
    int saved = 0;
    QPointer<MissingAssignmentsDialog> dialog = open(j(R"({"full_name":"Ann","internal_id":"L-9"})"), &saved);
    QWidget *frame = Navigator::instance().topWidget();
    ASSERT_TRUE(frame && frame->isAncestorOf(dialog));
    ASSERT_FALSE(dialog->geometry().contains(QPoint(2, 2)));
    dialog->field("9101")->setText("45");
    backend.reply("addMarks", Json{{"success", true}});
    backend.delay("addMarks", 200);
    auto saving = dialog->saveMarks();
    QTest::keyClick(dialog->field("9101"), Qt::Key_Escape);
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(2, 2));
    auto *cross = dialog->findChild<QPushButton *>(QStringLiteral("missingClose"));
    ASSERT_TRUE(cross);
    QTest::mouseClick(cross, Qt::LeftButton);
    testutil::drainEvents();
    EXPECT_TRUE(dialog && KitModal::openContents().contains(dialog.data()));
    await(std::move(saving));
    EXPECT_TRUE(testutil::waitUntil([&] { return !dialog; }));
    EXPECT_EQ(backend.count("addMarks"), 1);
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(toastTexts().last().endsWith("Marks saved successfully"));
}

// While the marks are out Save Marks says "Saving..." with a small turning ring where its icon
// stood, beside a greyed Cancel; a refusal gives back the button as it was. It is the kit's button,
// whose own ring turns in its icon's place (a ring laid over a plain button by hand had to be
// placed again at every resize). Neither it nor Cancel moves meanwhile ("Saving..." is narrower).
TEST_F(MissingMarksTest, SaveMarksShowsARingWhileSaving) {
    int saved = 0;
    QPointer<MissingAssignmentsDialog> dialog = open(j(R"({"full_name":"Ann","internal_id":"L-9"})"), &saved);
    auto *save = dialog->findChild<KButton *>(QStringLiteral("saveMarks"));
    ASSERT_TRUE(save);
    EXPECT_EQ(save, dialog->saveButton());
    ASSERT_TRUE(testutil::waitUntil([&] { return save->isVisible() && save->width() > 20; }));
    EXPECT_FALSE(save->isSpinning());
    EXPECT_NE(save->options().icon, 0);
    EXPECT_EQ(save->accessibleName(), "Save Marks");
    dialog->field("9101")->setText("45");
    backend.reply("addMarks", Json{{"success", false}, {"desc", "Marks are locked"}});
    backend.hold("addMarks"); // out until the busy button is looked at, however slow the machine
    const QRect saveAt = save->geometry(), cancelAt = dialog->cancelButton()->geometry();
    auto saving = dialog->saveMarks();
    testutil::drainEvents();
    EXPECT_EQ(save->geometry(), saveAt);
    EXPECT_EQ(dialog->cancelButton()->geometry(), cancelAt);
    EXPECT_EQ(save->text(), "Saving...");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    EXPECT_TRUE(save->isSpinning());
    EXPECT_EQ(save->shownLabel(), "Saving..."); // the words whole beside the ring
    backend.release("addMarks");
    await(std::move(saving));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(save->text(), "Save Marks");
    EXPECT_TRUE(save->isEnabled());
    EXPECT_FALSE(save->isSpinning());
    EXPECT_EQ(saved, 0);
}

// Marks that went out with no reply may be stored: no "failed" over a kept form inviting a second
// save, but the dialog closes, says to check first, and the section is read again.
TEST_F(MissingMarksTest, NoReplyIsNotAFailureThatInvitesASecondSave) {
    int saved = 0;
    QPointer<MissingAssignmentsDialog> dialog = open(j(R"({"full_name":"Ann","internal_id":"L-9"})"), &saved);
    dialog->field("9101")->setText("45");
    StandInReply brokenOff = StandInReply::json(Json{{"success", true}});
    brokenOff.truncate = true;
    backend.replySequence("addMarks", {brokenOff});
    await(dialog->saveMarks());
    EXPECT_EQ(backend.count("addMarks"), 1);
    EXPECT_TRUE(testutil::waitUntil([&] { return !dialog; }));
    const QString shown = toastTexts().join('|');
    EXPECT_TRUE(shown.contains("No reply came in time: the marks may have been saved")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("Failed to save marks")) << shown.toStdString();
    EXPECT_EQ(saved, 1);
}

TEST_F(MissingMarksTest, NothingSentWithoutTeacherOrLearnerKey) {
    int saved = 0;
    MissingAssignmentsDialog *keyless = open(j(R"({"full_name":"Ann"})"), &saved);
    keyless->field("9101")->setText("40");
    await(keyless->saveMarks());
    EXPECT_FALSE(backend.last("addMarks"));
    closeModals();
    users->teacherRecord.set(TeachersModel{});
    MissingAssignmentsDialog *noTeacher = open(j(R"({"internal_id":"L-9"})"), &saved);
    noTeacher->field("9101")->setText("40");
    await(noTeacher->saveMarks());
    EXPECT_FALSE(backend.last("addMarks"));
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(toastTexts().size(), 2);
}

TEST_F(MissingMarksTest, OpeningTellsWhyThereIsNoDialog) {
    QWidget screen;
    struct Case {
        const char *reply;
        const char *toast;
    };
    for (const Case &c : {Case{R"({"success":"true","missing_assignments":[{}]})", "Failed to load missing assignments: Unknown error"},
                          {R"({"success":false,"error":"No learner"})", "Failed to load missing assignments: No learner"},
                          {R"({"success":true,"missing_assignments":[]})", "No missing assignments found"},
                          {R"({"success":true,"missing_assignments":{"a":1}})", "Error loading missing assignments"}}) {
        backend.reply("getMissingAssignments", Json{{"success", true}, {"data", j(c.reply)}});
        await(MissingAssignmentsDialog::showFor(QPointer<QWidget>(&screen), QStringLiteral("5002"), std::nullopt, QStringLiteral("2026"), {}));
        EXPECT_TRUE(toastTexts().last().contains(QString::fromLatin1(c.toast))) << c.reply << " " << toastTexts().last().toStdString();
        EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
    EXPECT_FALSE(backend.last("getMissingAssignments")->hasField("term"));
    backend.reply("getMissingAssignments", Json{{"success", true},
                                                {"data", j(R"({"success":true,"learner":{"internal_id":"L-9"},"missing_assignments":[{"criterion_id":1}]})")}});
    fireAndForget(MissingAssignmentsDialog::showFor(QPointer<QWidget>(&screen), QStringLiteral("5002"), QStringLiteral("Term 1"),
                                                    QStringLiteral("2026"), {}),
                  QStringLiteral("open"));
    EXPECT_TRUE(waitModal<MissingAssignmentsDialog>());
    EXPECT_EQ(backend.last("getMissingAssignments")->field("term"), "Term 1");
    closeModals();
}
} // namespace dashboard_sections_test_detail
