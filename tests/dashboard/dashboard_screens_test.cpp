// The dashboard's screens through their widgets: the section frame's load states, the period
// picker wide and narrow, the priority alerts, the drill-down modal's counts, layouts, search and
// sort, the dashboard page against the stand-in backend, and the learner page from a recorded reply.
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QToolButton>

#include "accessibility_audit.h"
#include "answers_util.h"
#include "backend_test.h"
#include "dark_stage.h"
#include "core/di.h"
#include "controllers/settings/theme_controller.h"
#include "controllers/dashboard/principal_dashboard_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "models/dashboard/dashboard_periods.h"
#include "models/dashboard/section_values.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugins.h"
#include "stores/kv_store.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "views/dashboard/academic_section_view.h"
#include "views/dashboard/attendance_section_view.h"
#include "views/dashboard/dashboard_section.h"
#include "views/dashboard/discipline_tracking_section.h"
#include "views/dashboard/fee_collection_section.h"
#include "views/dashboard/subject_performance_block.h"
#include "views/dashboard/term_completion_view.h"
#include "views/dashboard/whereabouts_section_view.h"
#include "views/dashboard/drill_down_modal.h"
#include "views/dashboard/learner_details_page.h"
#include "views/dashboard/learner_list_dialog.h"
#include "views/dashboard/learner_rows_view.h"
#include "views/dashboard/missing_assignments_dialog.h"
#include "views/dashboard/term_completion_dialog.h"
#include "views/dashboard/principal_dashboard.h"
#include "views/dashboard/priority_alerts_section.h"
#include "views/dashboard/section_time_selector.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/static/load_failed_view.h"

namespace dashboard_screens_test_detail {
Json j(const char *text) { return parseJson(QByteArray(text)); }
Json ok(Json data) { return Json{{"success", true}, {"data", std::move(data)}}; }
Json fixture(const char *name) {
    QFile f(QStringLiteral(QUORVALE_FIXTURES_DIR "/dashboard/") + QString::fromLatin1(name));
    f.open(QIODevice::ReadOnly);
    return parseJson(f.readAll());
}
class FakeLauncher : public IUrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl) override { co_return true; }
    QCoro::Task<bool> launch(QUrl url, LaunchMode) override {
        opened << url;
        co_return accept;
    }
    QList<QUrl> opened;
    bool accept = true; // a browser took the address
};
QList<DrillDownColumn> nameAndAmount() {
    DrillDownColumn amount{QStringLiteral("amount"), QStringLiteral("Amount")};
    amount.formatter = &PrincipalDashboardController::formatCurrency;
    return {DrillDownColumn{QStringLiteral("full_name"), QStringLiteral("Learner Name")}, amount};
}


class DashboardScreensTest : public BackendTest {
protected:
    QWidget window;
    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        Clock::setManual(QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
        showNavigatorOn(window, 1280, 900, "start");
    }
    void TearDown() override {
        Plugins::resetForTests();
        Navigator::instance().resetForTests();
        BackendTest::TearDown();
    }
    template <class T>
    T *waitModal() {
        T *found = nullptr;
        testutil::waitOrEnd([&] { return (found = KitModal::top<T>()) != nullptr; }, "the dialog");
        return found;
    }
};

TEST_F(DashboardScreensTest, SectionFrameFollowsItsLoadState) {
    int refreshes = 0;
    auto *control = new QPushButton(QStringLiteral("extra"));
    DashboardSection frame(QStringLiteral("Student Attendance"), 0xe7fb, new QLabel(QStringLiteral("content")),
                           [&] { ++refreshes; }, {control});
    EXPECT_EQ(frame.bodyShown(), QStringLiteral("content")); // never loaded: the content
    frame.setLoadState(SectionLoadState::loadingState());
    EXPECT_EQ(frame.bodyShown(), QStringLiteral("loading"));
    EXPECT_FALSE(frame.refreshButton()->isEnabled());
    EXPECT_TRUE(control->isEnabled());
    frame.setLoadState(SectionLoadState::error(QStringLiteral("No data available")));
    EXPECT_EQ(frame.errorLabel()->text(), QStringLiteral("No data available"));
    frame.retryButton()->click();
    frame.refreshButton()->click();
    EXPECT_EQ(refreshes, 2);
    frame.setLoadState(SectionLoadState(LoadStatus::error));
    EXPECT_EQ(frame.errorLabel()->text(), QStringLiteral("Failed to load data"));
}

// A section that could not be loaded takes the room of its message, not that of its (empty)
// content: at 800 by 600 each failed section was a screen of blank card around "No data available".
// While it loads again it keeps its content's height, so the page does not jump.
TEST_F(DashboardScreensTest, AFailedSectionIsAsTallAsItsMessage) {
    auto *content = new QWidget;
    auto *tall = new QFrame(content);
    tall->setMinimumHeight(900);
    (new QVBoxLayout(content))->addWidget(tall);
    DashboardSection frame(QStringLiteral("Discipline Tracking"), 0xe7fb, content, [] {}, {}, QColor(), &window);
    frame.resize(760, frame.sizeHint().height());
    frame.show();
    const int full = frame.sizeHint().height();
    EXPECT_GE(full, 900);
    frame.setLoadState(SectionLoadState::loadingState());
    EXPECT_EQ(frame.sizeHint().height(), full);
    frame.setLoadState(SectionLoadState::error(QStringLiteral("No data available")));
    EXPECT_LT(frame.sizeHint().height(), 300);
    frame.setLoadState(SectionLoadState::loaded());
    EXPECT_EQ(frame.sizeHint().height(), full);
}

// The body's pages were one stack, as tall as the tallest page in it: a section of short content
// (the teachers' two cards of figures) kept the height of its hidden failure message, a band of
// blank card under the figures at 1920 wide. The body is as tall as the page it shows, and the
// spinner and the message, taller than that content, still show whole.
TEST_F(DashboardScreensTest, ASectionIsAsTallAsThePageItShows) {
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    auto *content = new QWidget;
    auto *figures = new QFrame(content);
    figures->setFixedHeight(40);
    (new QVBoxLayout(content))->addWidget(figures);
    auto *frame = new DashboardSection(QStringLiteral("Teacher Statistics"), 0xe7fb, content, [] {}, {}, QColor(), &host);
    column->addWidget(frame);
    column->addStretch(1); // the room left goes under the section, as on the dashboard's column
    host.resize(1920, 1080);
    host.show();
    const auto *body = frame->findChild<QStackedWidget *>();
    ASSERT_TRUE(body);
    const int margin = frame->layout()->contentsMargins().bottom();
    const struct {
        const char *label;
        SectionLoadState state;
        const char *shown;
    } steps[] = {
        {"loaded", SectionLoadState::loaded(), "content"},
        {"loading", SectionLoadState::loadingState(), "loading"},
        {"failed", SectionLoadState::error(QStringLiteral("No data available")), "error"},
        {"loaded again", SectionLoadState::loaded(), "content"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.label);
        frame->setLoadState(step.state);
        testutil::drainEvents();
        ASSERT_EQ(frame->bodyShown(), QString::fromLatin1(step.shown));
        const QWidget *page = body->currentWidget();
        const int needed = std::max(page->minimumSizeHint().height(),
                                    page->hasHeightForWidth() ? page->heightForWidth(page->width()) : page->sizeHint().height());
        EXPECT_EQ(page->height(), needed); // shown whole, and no taller
        const int pageBottom = page->mapTo(frame, QPoint(0, page->height())).y();
        EXPECT_LE(frame->contentsRect().bottom() + 1 - pageBottom, margin); // nothing under it but the margin
    }
}

TEST_F(DashboardScreensTest, TimeSelectorWideAndNarrow) {
    QStringList picked;
    SectionTimeSelector selector(QStringLiteral("year"), TimePeriodOptions::dayWeekMonth(),
                                 [&](const QString &k) { picked << k; });
    EXPECT_EQ(selector.dropDown()->currentIndex(), -1); // not an option: nothing shown
    EXPECT_TRUE(selector.chip()->text().startsWith(QStringLiteral("Today")));
    selector.dropDown()->setCurrentIndex(1);
    emit selector.dropDown()->activated(1);
    EXPECT_EQ(picked, QStringList({"week"}));

    SectionTimeSelector teacher(QStringLiteral("week"), TimePeriodOptions::weekMonth(), [&](const QString &k) { picked << k; },
                                &window);
    teacher.setNarrow(true);
    teacher.chip()->click();
    QWidget *sheet = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return !KitModal::openContents().isEmpty() && (sheet = KitModal::openContents().last()); }));
    auto *lastWeek = sheet->findChild<QPushButton *>(QStringLiteral("periodOption_last_week"));
    ASSERT_TRUE(lastWeek);
    lastWeek->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return picked.size() == 2; }));
    EXPECT_EQ(picked.last(), QStringLiteral("last_week"));
    EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
}

TEST_F(DashboardScreensTest, PriorityAlertsLevelsAndTaps) {
    QList<QPair<QString, QString>> taps;
    PriorityAlertsSection alerts([] {}, [&](const QString &c, const QString &k) { taps << qMakePair(c, k); });
    alerts.setData(j(R"({"late_arrivals":2,"absent_without_reason":"1","truancy_patterns":0,
                         "signed_out":40,"not_marked":3,"late_needing_followup":3})"));
    EXPECT_EQ(alerts.levelText(0), QStringLiteral("LOW"));
    EXPECT_EQ(alerts.levelText(1), QStringLiteral("ALL CLEAR"));
    EXPECT_EQ(alerts.levelText(2), QStringLiteral("MODERATE"));
    EXPECT_FALSE(alerts.row(QStringLiteral("truancy_patterns"))->isEnabled());
    EXPECT_TRUE(alerts.row(QStringLiteral("signed_out"))->isEnabled());
    alerts.row(QStringLiteral("late_needing_followup"))->click();
    EXPECT_EQ(taps, (QList<QPair<QString, QString>>{{"whereabouts", "late_followup"}}));
    alerts.resize(900, 600);
    EXPECT_FALSE(alerts.sideBySide());
    alerts.resize(901, 600);
    EXPECT_TRUE(alerts.sideBySide());

    // A group whose source never came says so, instead of an all clear of zeros.
    alerts.setData(j(R"({"late_arrivals":null,"absent_without_reason":null,"truancy_patterns":null,
                         "signed_out":null,"not_marked":null,"late_needing_followup":null})"));
    EXPECT_EQ(alerts.levelText(0), QStringLiteral("NO DATA"));
    EXPECT_EQ(alerts.levelText(1), QStringLiteral("ALL CLEAR"));
    EXPECT_EQ(alerts.levelText(2), QStringLiteral("NO DATA"));
    EXPECT_EQ(alerts.row(QStringLiteral("late_arrivals"))->accessibleName(), QStringLiteral("Late Arrivals: no data"));
    EXPECT_FALSE(alerts.row(QStringLiteral("not_marked"))->isEnabled());
}

TEST_F(DashboardScreensTest, ModalCountsAndEmptyStates) {
    DrillDownModal empty(QStringLiteral("T"), QStringLiteral("0 records found"), {}, nameAndAmount());
    EXPECT_EQ(empty.badge()->text(), QStringLiteral("0 records"));
    EXPECT_EQ(empty.totalLabel()->text(), QStringLiteral("Total: 0 records"));
    EXPECT_EQ(empty.rowsShown(), QStringLiteral("empty"));
    EXPECT_EQ(empty.emptyLabel()->text(), QStringLiteral("No records found"));
    EXPECT_TRUE(empty.hintLabel()->isHidden());
    // The header's cross and the foot's "Close" are said apart.
    empty.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(testutil::alikeNamedControls(&empty).join("\n").toStdString(), "");

    DrillDownModal modal(QStringLiteral("T"), QString(), {j(R"({"full_name":"Ann","amount":5})"), j(R"({"full_name":"Ben"})")},
                         nameAndAmount(), QStringLiteral("No outstanding Tuition fees"));
    EXPECT_EQ(modal.totalLabel()->text(), QStringLiteral("Total: 2 records"));
    QTest::keyClicks(modal.searchField(), QStringLiteral("an"));
    EXPECT_EQ(modal.badge()->text(), QStringLiteral("1 record"));
    EXPECT_EQ(modal.totalLabel()->text(), QStringLiteral("Total: 2 records"));
    modal.search(QStringLiteral("zzz"));
    EXPECT_EQ(modal.rowsShown(), QStringLiteral("empty"));
    EXPECT_EQ(modal.emptyLabel()->text(), QStringLiteral("No outstanding Tuition fees"));
    EXPECT_FALSE(modal.hintLabel()->isHidden());
    modal.search(QString());
    modal.sortBy(1);
    modal.sortBy(1);
    EXPECT_EQ(modal.shownText(0, 0), QStringLiteral("Ben")); // absent first when descending
    EXPECT_EQ(modal.shownText(0, 1), QStringLiteral("R0.00"));

    // An outstanding amount the school sent but that does not read is not "R0.00" owed.
    DrillDownModal unread(QStringLiteral("T"), QString(), {j(R"({"full_name":"Ann","amount":"TBC"})"), j(R"({"full_name":"Ben","amount":"1,250.50"})")},
                          nameAndAmount());
    EXPECT_EQ(unread.shownText(0, 1), QStringLiteral("—"));
    EXPECT_EQ(unread.shownText(1, 1), QStringLiteral("R1250.50"));
}

// The modal takes the room its window gives (at most 1200 wide, 85% of the height; the frame keeps
// a tenth of the window round a dialog): it opened at its minimum, 320 by 360, whatever the window,
// its table scrolling sideways for two columns on a 1920 by 1080 screen.
TEST_F(DashboardScreensTest, ModalTakesTheRoomOfItsWindow) {
    const QList<Json> one{Json{{"full_name", "Ann Dube"}, {"amount", 5}}};
    for (const auto &[window_, wanted, rows] : {std::tuple{QSize(1920, 1080), QSize(1200, 918), one}, {QSize(800, 600), QSize(720, 510), one},
                                                {QSize(1920, 1080), QSize(1200, 918), QList<Json>()}}) {
        SCOPED_TRACE(window_.width());
        SCOPED_TRACE(rows.size());
        window.resize(window_);
        QCoreApplication::processEvents();
        fireAndForget(DrillDownModal::open(QStringLiteral("Late Arrivals"), QStringLiteral("1 record found"), rows, nameAndAmount()),
                      QStringLiteral("modal"));
        DrillDownModal *modal = waitModal<DrillDownModal>();
        ASSERT_TRUE(modal);
        QCoreApplication::processEvents();
        EXPECT_EQ(modal->size(), wanted);
        KitModal::close(modal);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
}

// Tab leaves the table for the next control: it walked every cell of every row first (fifty rows
// of two columns took a hundred presses to get to Close).
TEST_F(DashboardScreensTest, TabLeavesTheModalsTable) {
    QList<Json> rows;
    for (int i = 0; i < 50; ++i)
        rows << Json{{"full_name", "Learner " + std::to_string(i)}, {"amount", i}};
    window.resize(1280, 800);
    fireAndForget(DrillDownModal::open(QStringLiteral("Late Arrivals"), QStringLiteral("50 records found"), rows, nameAndAmount()),
                  QStringLiteral("modal"));
    DrillDownModal *modal = waitModal<DrillDownModal>();
    ASSERT_TRUE(modal);
    ASSERT_EQ(modal->rowsShown(), QStringLiteral("table"));
    window.activateWindow();
    modal->table()->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return modal->table()->hasFocus(); }));
    QTest::keyClick(modal->table(), Qt::Key_Tab);
    EXPECT_TRUE(testutil::waitUntil([&] { return !modal->table()->hasFocus(); }));
    KitModal::close(modal);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
}

// The table's headings sort from the keyboard as they do by mouse: Tab comes to them before the
// rows (it came to them after), the arrows choose a column, Enter or Space sorts, and the name
// says which and how. From the rows Tab leaves the table.
TEST_F(DashboardScreensTest, TheModalsTableSortsFromTheKeyboard) {
    const QList<Json> rows{Json{{"full_name", "Ann"}, {"amount", 5}}, Json{{"full_name", "Ben"}},
                           Json{{"full_name", "Cy"}, {"amount", 12}}};
    window.resize(1280, 800);
    fireAndForget(DrillDownModal::open(QStringLiteral("Late Arrivals"), QStringLiteral("3 records found"), rows, nameAndAmount()),
                  QStringLiteral("modal"));
    DrillDownModal *modal = waitModal<DrillDownModal>();
    ASSERT_TRUE(modal);
    ASSERT_EQ(modal->rowsShown(), QStringLiteral("table"));
    window.activateWindow();
    modal->searchField()->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return modal->searchField()->hasFocus(); }));
    QHeaderView *headings = modal->table()->horizontalHeader();
    const auto focused = [] {
        QWidget *w = QApplication::focusWidget();
        return w ? std::string(w->metaObject()->className()) + " " + w->objectName().toStdString() : std::string("none");
    };
    QTest::keyClick(modal->searchField(), Qt::Key_Tab);
    ASSERT_TRUE(testutil::waitUntil([&] { return headings->hasFocus(); })) << focused();
    EXPECT_EQ(headings->accessibleName(), QStringLiteral("Sort by Learner Name"));
    EXPECT_FALSE(headings->accessibleDescription().isEmpty());

    const auto names = [modal] {
        QStringList out;
        for (int r = 0; r < modal->shownCount(); ++r)
            out << modal->shownText(r, 0);
        return out;
    };
    struct Step {
        Qt::Key key;
        QStringList order;
        QString name;
    };
    const Step steps[] = {
        {Qt::Key_Right, {"Ann", "Ben", "Cy"}, "Sort by Amount"},
        {Qt::Key_Return, {"Ann", "Cy", "Ben"}, "Sort by Amount, sorted ascending"},
        {Qt::Key_Space, {"Ben", "Cy", "Ann"}, "Sort by Amount, sorted descending"},
        {Qt::Key_Right, {"Ben", "Cy", "Ann"}, "Sort by Amount, sorted descending"}, // the last column stays chosen
        {Qt::Key_Left, {"Ben", "Cy", "Ann"}, "Sort by Learner Name"},
        {Qt::Key_Enter, {"Ann", "Ben", "Cy"}, "Sort by Learner Name, sorted ascending"},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.name.toStdString());
        QTest::keyClick(headings, st.key);
        EXPECT_EQ(names(), st.order);
        EXPECT_EQ(headings->accessibleName(), st.name);
    }
    EXPECT_TRUE(headings->hasFocus());
    QTest::keyClick(headings, Qt::Key_Tab);
    EXPECT_TRUE(modal->table()->hasFocus()) << focused();
    QTest::keyClick(modal->table(), Qt::Key_Backtab);
    EXPECT_TRUE(headings->hasFocus()) << focused();
    QTest::keyClick(headings, Qt::Key_Tab);
    QTest::keyClick(modal->table(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), modal->findChild<QWidget *>("drillDownClose")) << focused();
    headings->setFocus(Qt::TabFocusReason);
    // The chosen heading is framed, so a keyboard user sees where they are.
    const QImage shown = headings->grab().toImage();
    EXPECT_EQ(shown.pixelColor(headings->sectionViewportPosition(0) + 1, headings->height() / 2), QColor(0x1976D2));
    EXPECT_NE(shown.pixelColor(headings->sectionViewportPosition(1) + 1, headings->height() / 2), QColor(0x1976D2));
    EXPECT_TRUE(testutil::accessibilityProblems(modal).isEmpty()) << testutil::accessibilityProblems(modal).join("\n").toStdString();
    KitModal::close(modal);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
}

TEST_F(DashboardScreensTest, ModalIsATableAboveNineHundredAndCardsAtOrBelow) {
    QList<Json> rows;
    for (int i = 0; i < 50; ++i)
        rows << Json{{"full_name", "Learner " + std::to_string(i)}, {"amount", i}};
    for (auto [width, layout] : {std::pair{1280, "table"}, {901, "table"}, {900, "cards"}, {420, "cards"}}) {
        window.resize(width, 800);
        fireAndForget(DrillDownModal::open(QStringLiteral("Late Arrivals"), QStringLiteral("50 records found"), rows,
                                           nameAndAmount()),
                      QStringLiteral("modal"));
        DrillDownModal *modal = waitModal<DrillDownModal>();
        ASSERT_TRUE(modal) << width;
        EXPECT_EQ(modal->rowsShown(), QString::fromLatin1(layout)) << width;
        KitModal::close(modal);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
}

// On narrow windows a card shows every column; a screen reader says them all too (it said only the
// first, the learner's name, so the amounts were out of its reach).
TEST_F(DashboardScreensTest, ModalCardsAreSaidWithEveryColumn) {
    window.resize(800, 600);
    window.activateWindow();
    const QList<Json> rows{Json{{"full_name", "Zola Khumalo"}, {"amount", 1500.5}}, Json{{"full_name", "Ann Dube"}}};
    fireAndForget(DrillDownModal::open(QStringLiteral("Tuition Fees"), QStringLiteral("2 learners"), rows, nameAndAmount()),
                  QStringLiteral("modal"));
    DrillDownModal *modal = waitModal<DrillDownModal>();
    ASSERT_TRUE(modal);
    ASSERT_EQ(modal->rowsShown(), QStringLiteral("cards"));
    const auto said = [&](int row) {
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(modal->cards());
        QAccessibleTableInterface *table = list ? list->tableInterface() : nullptr;
        QAccessibleInterface *item = table ? table->cellAt(row, 0) : nullptr;
        return item ? item->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(said(0), QStringLiteral("Learner Name: Zola Khumalo, Amount: R1500.50"));
    EXPECT_EQ(said(1), QStringLiteral("Learner Name: Ann Dube, Amount: R0.00"));
    KitModal::close(modal);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
}

class DashboardPageTest : public DashboardScreensTest {
protected:
    void SetUp() override {
        DashboardScreensTest::SetUp();
        for (const char *a : {"getAcademicStats", "getTeacherStats", "getAppEngagementStats", "getTermCompletionStatus",
                              "getDisciplineStats", "getStaffPerformance", "getCommunicationStats"})
            backend.reply(QString::fromLatin1(a), ok(j(R"({"x":1})")));
        backend.reply("getStudentStats", ok(j(R"({"total_learners":842,"total_teachers":"46","average_mark":64.8,
                                                   "generated_at":"2026-03-15 08:59"})")));
        backend.reply("getAttendanceStats", ok(j(R"({"late_arrivals":3,"attendance":{"overall_rate":92.3}})")));
        backend.reply("getWhereaboutsStatus", ok(j(R"({"summary":{"not_marked":2,"late_arrivals":1}})")));
        backend.reply("fees_getFeeDashboardStats", ok(j(R"({"outstanding":{"total_balance":100}})")));
    }
    PrincipalDashboard *openPage() {
        EXPECT_TRUE(PageRegistry::has(QStringLiteral("/principal-dashboard")));
        fireAndForget(Navigator::instance().push([] { return new PrincipalDashboard(); }), QStringLiteral("open"));
        PrincipalDashboard *page = nullptr;
        testutil::waitOrEnd([&] { return (page = qobject_cast<PrincipalDashboard *>(Navigator::instance().currentPage())); }, "the principal dashboard");
        return page;
    }
};

TEST_F(DashboardPageTest, OpensWithFiguresAndSectionsInTheirStates) {
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->spinnerShown());
    EXPECT_EQ(page->metricValue(0)->text(), QStringLiteral("842"));
    EXPECT_EQ(page->metricValue(1)->text(), QStringLiteral("46"));
    EXPECT_EQ(page->metricValue(2)->text(), QStringLiteral("92.3%"));
    EXPECT_EQ(page->metricValue(3)->text(), QStringLiteral("64.8%"));
    EXPECT_EQ(page->headerLine()->text(), QStringLiteral("Academic Year: 2026 | Last Updated: 2026-03-15 08:59"));
    EXPECT_TRUE(page->metricsInOneRow());
    EXPECT_FALSE(page->alerts()->isHidden());
    // The alerts show this round's counts.
    EXPECT_TRUE(page->alerts()->row(QStringLiteral("late_arrivals"))->isEnabled());
    EXPECT_EQ(page->alerts()->levelText(2), QStringLiteral("LOW"));
    EXPECT_EQ(page->section(QStringLiteral("teacher"))->loadState().status, LoadStatus::loaded);
    // Each period picker says whose period it is (five pickers all named "Period" were one to a reader).
    EXPECT_EQ(page->selector(QStringLiteral("attendance"))->dropDown()->accessibleName(), QStringLiteral("Student Attendance period"));
    EXPECT_EQ(page->selector(QStringLiteral("teacher"))->chip()->accessibleName(), QStringLiteral("Teacher Statistics period: This Week"));
    EXPECT_EQ(page->yearBox()->count(), 5);
    EXPECT_EQ(page->yearBox()->itemText(0), QStringLiteral("2026"));

    // A period choice saves the map and reloads that section alone.
    backend.clearRequests();
    page->selector(QStringLiteral("teacher"))->dropDown()->setCurrentIndex(1);
    emit page->selector(QStringLiteral("teacher"))->dropDown()->activated(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading(); }));
    EXPECT_EQ(backend.requests().size(), 1);
    EXPECT_EQ(KvStore::instance().value(QString::fromLatin1(DashboardPeriods::kStoreKey))["teacher"], "last_week");

    // "All Terms" sends no term.
    page->termBox()->setCurrentIndex(2);
    emit page->termBox()->activated(2);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("getAcademicStats").has_value(); }));
    EXPECT_EQ(backend.last("getAcademicStats")->field("term"), QStringLiteral("Term 2"));
}

// The attendance rate of a day without a register (the school closed: nobody present or absent)
// is no figure, not 0% attended; a day everyone was absent is 0%.
TEST_F(DashboardPageTest, TheAttendanceRateOfADayWithoutARegisterIsADash) {
    const struct {
        const char *attendance, *shown;
    } cases[] = {{R"({"present_count":0,"absent_count":0,"overall_rate":0.0})", "—"},
                 {R"({"present_count":"0","absent_count":"0","overall_rate":"0"})", "—"},
                 {R"({"present_count":0,"absent_count":24,"overall_rate":0})", "0%"},
                 {R"({"present_count":21,"absent_count":3,"overall_rate":87.5})", "87.5%"}};
    for (const auto &c : cases) {
        backend.reply("getAttendanceStats", ok(j((QByteArray(R"({"attendance":)") + c.attendance + "}").constData())));
        PrincipalDashboard *page = openPage();
        ASSERT_TRUE(page);
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
        QCoreApplication::processEvents();
        EXPECT_EQ(page->metricValue(2)->text(), QString::fromUtf8(c.shown)) << c.attendance;
        Navigator::instance().back();
        testutil::waitUntil([&] { return Navigator::instance().currentPage() != page; });
        backend.clearRequests();
    }
}

// The average mark of a year or term without a single mark (before its first term begins) is no
// figure, not 0.0%; marks that average 0 are 0%, and the student figures' average stands when the
// academic reply gives none.
TEST_F(DashboardPageTest, TheAverageMarkOfAYearWithoutMarksIsADash) {
    const struct {
        const char *academic, *shown;
    } cases[] = {{R"({"average_mark":0.0,"marks_by_term":[],"marks_by_grade":[],"subject_performance":[],"top_performing_learners":[]})", "—"},
                 {R"({"average_mark":"0","marks_by_grade":[]})", "—"},
                 {R"({"average_mark":0.0,"marks_by_grade":[{"grade":"8","average_mark":0.0,"total_marks":12}]})", "0.0%"},
                 {R"({"average_mark":71.5,"marks_by_grade":[]})", "71.5%"},
                 {R"({"average_mark":0.0})", "0.0%"},
                 {R"({"x":1})", "64.8%"}};
    for (const auto &c : cases) {
        backend.reply("getAcademicStats", ok(j(c.academic)));
        PrincipalDashboard *page = openPage();
        ASSERT_TRUE(page);
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
        QCoreApplication::processEvents();
        EXPECT_EQ(page->metricValue(3)->text(), QString::fromUtf8(c.shown)) << c.academic;
        Navigator::instance().back();
        testutil::waitUntil([&] { return Navigator::instance().currentPage() != page; });
        backend.clearRequests();
    }
}

// Head counts that could not be loaded are not a school of 0 learners and 0 teachers: the figures
// show a dash, the block says they could not be loaded, and Retry reads them again.
TEST_F(DashboardPageTest, KeyMetricsThatCouldNotBeLoadedAreNoZeros) {
    backend.reply("getStudentStats", j(R"({"success":false,"desc":"No access"})"));
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->metricValue(0)->text(), QStringLiteral("—"));
    EXPECT_EQ(page->metricValue(1)->text(), QStringLiteral("—"));
    EXPECT_EQ(page->metricValue(2)->text(), QStringLiteral("92.3%")); // the attendance figures came
    EXPECT_EQ(page->metricValue(3)->text(), QStringLiteral("—"));
    ASSERT_FALSE(page->metricsFailed()->isHidden());
    EXPECT_EQ(page->metricsFailed()->message(), QStringLiteral("The key metrics could not be loaded."));
    backend.reply("getStudentStats", ok(j(R"({"total_learners":842,"total_teachers":46,"average_mark":64.8})")));
    backend.hold("getStudentStats"); // out until the figures are looked at, however slow the machine
    page->metricsFailed()->retryButton()->click();
    // While they are read again the figures are not yet known: no school of 0 learners meanwhile.
    ASSERT_TRUE(testutil::waitUntil([&] { return page->controller().sectionState(QStringLiteral("students")).status == LoadStatus::loading; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->metricValue(0)->text(), QStringLiteral("—"));
    EXPECT_EQ(page->metricValue(1)->text(), QStringLiteral("—"));
    backend.release("getStudentStats");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->metricValue(0)->text() == QLatin1String("842"); }));
    EXPECT_TRUE(page->metricsFailed()->isHidden());
    EXPECT_EQ(page->metricValue(3)->text(), QStringLiteral("64.8%"));
}

// The key metrics' Retry pressed from the keyboard goes with the message while the head counts are
// read again: the keyboard went on to the next section's Refresh, so the next Space reloaded the
// term completion. It waits on the block now, and is back on Retry when they fail again.
TEST_F(DashboardPageTest, TheKeyMetricsRetryKeepsTheKeyboardOnTheBlock) {
    backend.reply("getStudentStats", j(R"({"success":false,"desc":"No access"})"));
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
    QCoreApplication::processEvents();
    window.activateWindow();
    QAbstractButton *retry = page->metricsFailed()->retryButton();
    QWidget *block = page->metricsFailed()->parentWidget();
    const auto focused = [] {
        const QWidget *w = QApplication::focusWidget();
        return w ? (w->objectName() + QStringLiteral(" / ") + w->accessibleName()).toStdString() : std::string("none");
    };
    const struct {
        const char *name;
        Json reply;
        QWidget *expected;
    } cases[] = {{"refused again", j(R"({"success":false,"desc":"No access"})"), retry},
                 {"loaded", ok(j(R"({"total_learners":842,"total_teachers":46,"average_mark":64.8})")), block}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("getStudentStats", c.reply);
        backend.hold("getStudentStats"); // out until the loading is seen, however slow the machine
        retry->setFocus();
        ASSERT_TRUE(testutil::waitUntil([&] { return retry->hasFocus(); }));
        QTest::keyClick(retry, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] { return page->controller().sectionState(QStringLiteral("students")).status == LoadStatus::loading; }));
        backend.release("getStudentStats");
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading(); }));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == c.expected; })) << focused();
    }
    EXPECT_EQ(page->metricValue(0)->text(), QStringLiteral("842"));
}

// The attendance rate and the average mark come from their own sections: one that could not be
// loaded is a dash and the failure with Retry, not "0%", and the subject block says it could not
// be loaded rather than that there is no data.
TEST_F(DashboardPageTest, FiguresOfSectionsThatCouldNotBeLoadedAreNoZeros) {
    backend.reply("getStudentStats", ok(j(R"({"total_learners":842,"total_teachers":46})")));
    backend.reply("getAttendanceStats", j(R"({"success":false,"desc":"No access"})"));
    backend.reply("getAcademicStats", j(R"({"success":false,"desc":"No access"})"));
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->metricValue(0)->text(), QStringLiteral("842"));
    EXPECT_EQ(page->metricValue(2)->text(), QStringLiteral("—"));
    EXPECT_EQ(page->metricValue(3)->text(), QStringLiteral("—"));
    ASSERT_FALSE(page->metricsFailed()->isHidden());
    ASSERT_TRUE(page->subjectBlock()->failedView());
    EXPECT_EQ(page->subjectBlock()->failedView()->message(), QStringLiteral("Subject performance could not be loaded."));

    backend.reply("getAttendanceStats", ok(j(R"({"attendance":{"overall_rate":92.3}})")));
    backend.reply("getAcademicStats", ok(j(R"({"average_mark":64.8,"subject_performance":[{"subject_name":"Maths","average_mark":70}]})")));
    backend.clearRequests();
    page->metricsFailed()->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->metricValue(3)->text() == QLatin1String("64.8%"); }));
    EXPECT_EQ(page->metricValue(2)->text(), QStringLiteral("92.3%"));
    EXPECT_TRUE(page->metricsFailed()->isHidden());
    EXPECT_EQ(backend.count("getStudentStats"), 0); // only what failed is read again
    EXPECT_FALSE(page->subjectBlock()->failedView());
}

// The subject block while its figures are read again (Retry, a year or term chosen) said "No
// subject performance data available" until the reply came, and its Retry pressed from the keyboard
// went with the message, leaving the keyboard nowhere. It says the figures are loading, and the
// keyboard waits on the block and is back on Retry when they could not be loaded again.
TEST_F(DashboardPageTest, SubjectBlockWhileItsFiguresAreReadAgain) {
    backend.reply("getAcademicStats", j(R"({"success":false,"desc":"No access"})"));
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
    QCoreApplication::processEvents();
    window.activateWindow();
    SubjectPerformanceBlock *block = page->subjectBlock();
    ASSERT_TRUE(block->failedView());
    backend.hold("getAcademicStats"); // out until the loading words are looked at, however slow the machine
    QAbstractButton *retry = block->failedView()->retryButton();
    retry->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return retry->hasFocus(); }));
    QTest::keyClick(retry, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->controller().sectionState(QStringLiteral("academic")).status == LoadStatus::loading; }));
    EXPECT_TRUE(testutil::waitUntil([&] {
        const QLabel *l = block->findChild<QLabel *>(QStringLiteral("subjectsLoading"));
        return l && l->isVisible();
    }));
    const QLabel *none = block->findChild<QLabel *>(QStringLiteral("noSubjects"));
    EXPECT_FALSE(none && none->isVisible());
    backend.release("getAcademicStats");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading(); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return block->failedView() != nullptr; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == block->failedView()->retryButton(); }));
}

// Neither attendance nor whereabouts came: their alert groups have no counts to show (not an all
// clear of zeros), and the alerts' refresh reads the two again.
TEST_F(DashboardPageTest, AlertsWithNeitherSourceShowNoDataAndRefreshReadsThemAgain) {
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent);
        backend.clearRequests();
        for (const char *a : {"getAttendanceStats", "getWhereaboutsStatus"})
            backend.reply(QString::fromLatin1(a), j(R"({"success":false,"desc":"No access"})"), silent ? 500 : 200);
        PrincipalDashboard *page = openPage();
        ASSERT_TRUE(page);
        // A status 500 is reported to the backend ("errorsAdd") without waiting, so the sections can
        // show their failure before the two reports have arrived: the load is over once they have,
        // or a late one is counted with the refresh's reads.
        // Only this page's two reports count: a call of an earlier test still out when its backend
        // stopped reports its failure here.
        const int reports = silent ? 2 : 0;
        const auto ownReports = [&] {
            int n = 0;
            for (const StandInRequest &r : backend.requests(QStringLiteral("errorsAdd")))
                n += r.field(QStringLiteral("path_prev")) == QLatin1String("getAttendanceStats") ||
                     r.field(QStringLiteral("path_prev")) == QLatin1String("getWhereaboutsStatus");
            return n;
        };
        ASSERT_TRUE(testutil::waitUntil([&] {
            return !page->controller().isLoading() && backend.requests().size() >= 11 + reports && ownReports() == reports;
        }, testutil::scaledWaitMs(10000)));
        QCoreApplication::processEvents();
        ASSERT_FALSE(page->alerts()->isHidden());
        EXPECT_EQ(page->alerts()->levelText(0), QStringLiteral("NO DATA"));
        EXPECT_EQ(page->alerts()->levelText(2), QStringLiteral("NO DATA"));
        EXPECT_EQ(page->alerts()->row(QStringLiteral("not_marked"))->accessibleName(), QStringLiteral("Not Marked: no data"));

        backend.reply("getAttendanceStats", ok(j(R"({"late_arrivals":3,"attendance":{"overall_rate":92.3}})")));
        backend.reply("getWhereaboutsStatus", ok(j(R"({"summary":{"not_marked":2,"late_arrivals":1}})")));
        backend.clearRequests();
        page->alerts()->findChild<QToolButton *>(QStringLiteral("alertsRefresh"))->click();
        EXPECT_TRUE(testutil::waitUntil([&] {
            return page->alerts()->levelText(0) == QLatin1String("LOW") && page->alerts()->levelText(2) == QLatin1String("LOW");
        }));
        EXPECT_EQ(backend.requests().size(), 2);
    }
}

// The discipline alerts count the suspensions and repeat offenders of the discipline figures the
// dashboard reads (they said ALL CLEAR with zeros, then NO DATA, above a discipline section showing
// the school's); the incidents pending review, which nothing counts, show no count. The discipline
// reply comes last, so the alerts that counted before it came showed none of it.
TEST_F(DashboardPageTest, DisciplineAlertsCountTheDisciplineFigures) {
    const struct {
        const char *name, *reply;
        bool refused;
        const char *level, *suspensions, *repeat;
    } cases[] = {
        {"no incidents", R"({"minor_incidents":0,"active_suspensions":0,"repeat_offenders":0})", false, "ALL CLEAR", "0", "0"},
        {"some", R"({"minor_incidents":4,"active_suspensions":"2","repeat_offenders":6})", false, "MODERATE", "2", "6"},
        {"failed read", R"({"desc":"No access"})", true, "NO DATA", "–", "–"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Json body = j(c.reply);
        if (c.refused) {
            body["success"] = false;
        } else {
            body = ok(body);
        }
        backend.reply("getDisciplineStats", body);
        backend.delay("getDisciplineStats", 300);
        backend.clearRequests();
        PrincipalDashboard *page = openPage();
        ASSERT_TRUE(page);
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; },
                                        testutil::scaledWaitMs(10000)));
        QCoreApplication::processEvents();
        ASSERT_FALSE(page->alerts()->isHidden());
        EXPECT_EQ(page->alerts()->levelText(1), QString::fromLatin1(c.level));
        const auto count = [&](const char *key) {
            const QPushButton *row = page->alerts()->row(QString::fromLatin1(key));
            return row ? row->findChild<QLabel *>(QStringLiteral("alertCount"))->text() : QStringLiteral("no row");
        };
        EXPECT_EQ(count("active_suspensions"), QString::fromUtf8(c.suspensions));
        EXPECT_EQ(count("repeat_offenders"), QString::fromUtf8(c.repeat));
        EXPECT_EQ(count("pending_incidents"), QStringLiteral("–"));
        EXPECT_FALSE(page->alerts()->row(QStringLiteral("pending_incidents"))->isEnabled());
        EXPECT_EQ(page->alerts()->row(QStringLiteral("repeat_offenders"))->isEnabled(), std::string(c.name) == "some");
        EXPECT_EQ(page->alerts()->row(QStringLiteral("pending_incidents"))->accessibleName(), QStringLiteral("Pending Review: no data"));
        // The groups that are counted keep their counts.
        EXPECT_TRUE(page->alerts()->row(QStringLiteral("late_arrivals"))->isEnabled());
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([&] { return !qobject_cast<PrincipalDashboard *>(Navigator::instance().currentPage()); }));
    }
}

TEST_F(DashboardPageTest, AppBarChoicesKeepTheirFullWidthOnNarrowWindows) {
    window.resize(480, 800);
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    QCoreApplication::processEvents();
    const auto wholeAndInside = [&] {
        for (QComboBox *box : {page->periodBox(), page->yearBox(), page->termBox()}) {
            const QRect r(box->mapTo(&window, QPoint(0, 0)), box->size());
            if (box->isHidden() || box->width() < box->sizeHint().width() || !window.rect().contains(r))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(page->filtersUnderBar());
    EXPECT_TRUE(testutil::waitUntil(wholeAndInside));
    window.resize(1280, 900);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->filtersUnderBar(); }));
    EXPECT_TRUE(testutil::waitUntil(wholeAndInside));
}

TEST_F(DashboardPageTest, SectionsShowTheirRepliesAndHandTapsToTheDrillDowns) {
    const auto section = [](const char *action) {
        QFile f(QStringLiteral(QUORVALE_FIXTURES_DIR "/dashboard/sections/") + QString::fromLatin1(action) + QStringLiteral(".json"));
        f.open(QIODevice::ReadOnly);
        return parseJson(f.readAll());
    };
    for (const char *a : {"getDisciplineStats", "fees_getFeeDashboardStats", "getStaffPerformance", "getCommunicationStats",
                          "getAttendanceStats", "getTermCompletionStatus", "getAcademicStats"})
        backend.reply(QString::fromLatin1(a), section(a));
    backend.reply("getFeeDetails", ok(j(R"({"data":[{"full_name":"Ann Dube","grade":"9","amount_due":"100"}]})")));
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->section(QStringLiteral("fees"))->isHidden());
    EXPECT_EQ(page->section(QStringLiteral("fees"))->refreshButton()->toolTip(), QStringLiteral("Refresh Fee Data"));
    EXPECT_EQ(page->feesView()->findChild<QLabel *>(QStringLiteral("collectionRate"))->text(), QStringLiteral("80.0%"));
    EXPECT_EQ(page->disciplineView()->findChild<QLabel *>(QStringLiteral("incidentTrend"))->text(),
              QStringLiteral("+38% from last period"));
    EXPECT_EQ(page->termCompletionView()->findChildren<QPushButton *>(QStringLiteral("termCard")).size(), 3);
    EXPECT_TRUE(page->academicView()->termChart());
    EXPECT_TRUE(page->attendanceView()->pie());
    EXPECT_TRUE(page->whereaboutsView()->countCard(QStringLiteral("all")));

    // A grade bar of the fee section opens that grade's list.
    page->feesView()->findChildren<QPushButton *>(QStringLiteral("gradeBar")).first()->click();
    DrillDownModal *modal = waitModal<DrillDownModal>();
    ASSERT_TRUE(modal);
    EXPECT_EQ(backend.last("getFeeDetails")->field("category"), QStringLiteral("grade_8"));
    KitModal::close(modal);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));

    // A status card filters the whereabouts and reloads them.
    backend.clearRequests();
    page->whereaboutsView()->countCard(QStringLiteral("absent"))->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("getWhereaboutsStatus").has_value() && !page->controller().isLoading(); }));
    EXPECT_EQ(backend.last("getWhereaboutsStatus")->field("status"), QStringLiteral("absent"));
    EXPECT_EQ(backend.requests().size(), 1);
}

// A list a section's cards are drawn from that came back of another shape (a map, a list of
// numbers, a text) is no school with none: the section says it could not be loaded, with Retry,
// instead of "No recent posts" or an empty term row. An empty list (or null) still says none.
TEST_F(DashboardPageTest, AListOfAnotherShapeIsNoSectionWithNone) {
    const auto section = [](const char *action) {
        QFile f(QStringLiteral(QUORVALE_FIXTURES_DIR "/dashboard/sections/") + QString::fromLatin1(action) + QStringLiteral(".json"));
        f.open(QIODevice::ReadOnly);
        return parseJson(f.readAll());
    };
    struct Case {
        const char *action, *key, *outer, *list, *failed, *none;
    };
    const Case cases[] = {
        {"getTermCompletionStatus", "termCompletion", nullptr, "terms",
         "The term completion status could not be loaded. Please try again.", "No term completion data available for this year"},
        {"getCommunicationStats", "communication", nullptr, "recent_posts",
         "The communication figures could not be loaded. Please try again.", "No recent posts"},
        {"getStaffPerformance", "staffPerformance", "yard_duty", "top_performers",
         "The staff performance figures could not be loaded. Please try again.", "No yard duty data available"},
    };
    const auto saysNone = [](DashboardSection *frame, const char *text) {
        for (const QLabel *l : frame->content()->findChildren<QLabel *>())
            if (l->text() == QLatin1String(text))
                return true;
        return false;
    };
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
    // Presses the section's button and waits for the read it starts: sent, answered and taken in
    // (the section is no longer loading), and drawn, which the page does by a queued call, so
    // the section shows what its read ended in. The page's first loads may be taken in and not
    // yet drawn, Refresh still off as while loading: the press waits until it can be pressed.
    const auto readAgain = [&](const Case &c, QAbstractButton *button) {
        const QString key = QString::fromLatin1(c.key);
        const int asked = backend.count(QString::fromLatin1(c.action));
        if (!testutil::waitUntil([button] { return button->isEnabled(); }, 10000))
            return false;
        button->click();
        return testutil::waitUntil([&] {
            const LoadStatus s = page->controller().sectionState(key).status;
            const char *drawn = s == LoadStatus::error ? "error" : s == LoadStatus::loading ? "loading" : "content";
            return backend.count(QString::fromLatin1(c.action)) > asked && s != LoadStatus::loading &&
                   page->section(key)->bodyShown() == QLatin1String(drawn);
        }, 10000);
    };
    for (const Case &c : cases) {
        const auto answer = [&](const Json &list) {
            Json reply = section(c.action);
            (c.outer ? reply["data"][c.outer] : reply["data"])[c.list] = list;
            backend.reply(QString::fromLatin1(c.action), reply);
        };
        DashboardSection *frame = page->section(QString::fromLatin1(c.key));
        ASSERT_TRUE(frame) << c.key;
        for (const Json &wrong : {Json{{"title", "Sports day"}, {"term", "Term 1"}}, Json::array({1, 2}), Json("Query failed")}) {
            answer(wrong);
            ASSERT_TRUE(readAgain(c, frame->refreshButton())) << c.action;
            const std::string shape = c.action + std::string(" ") + dumpJsonText(wrong).toStdString();
            EXPECT_EQ(frame->bodyShown(), QStringLiteral("error")) << shape;
            EXPECT_EQ(frame->errorLabel()->text(), QString::fromLatin1(c.failed)) << shape;
            EXPECT_TRUE(frame->retryButton()->isEnabled()) << shape;
        }
        for (const Json &none : {Json::array(), Json()}) {
            answer(none);
            ASSERT_TRUE(readAgain(c, frame->retryButton())) << c.action;
            EXPECT_EQ(frame->bodyShown(), QStringLiteral("content")) << c.action;
            EXPECT_TRUE(saysNone(frame, c.none)) << c.action << " " << dumpJsonText(none).toStdString();
        }
    }
}

// A section's figures that came back as no map (a text such as a database error, a list, a number),
// with or without "success", are not a school of zeros: the key metrics show dashes and their
// failure, a section its own failure text, each with Retry. Empty data still reads as before.
TEST_F(DashboardPageTest, FiguresOfAnotherShapeAreNoZeros) {
    const Json wrong[] = {j(R"({"data":"Query failed"})"),
                          j(R"({"data":[1,2]})"),
                          j(R"({"data":[{"total_learners":842,"total_posts":3}]})"),
                          ok(Json("Query failed")),
                          ok(j(R"([{"total_learners":842,"total_posts":3}])")),
                          ok(Json(7))};
    // The first answer of all is of another shape: no figures were ever read.
    backend.reply("getStudentStats", wrong[0]);
    backend.reply("getCommunicationStats", wrong[0]);
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
    DashboardSection *communication = page->section(QStringLiteral("communication"));
    ASSERT_TRUE(communication);
    for (const Json &reply : wrong) {
        SCOPED_TRACE(dumpJsonText(reply).toStdString());
        backend.reply("getStudentStats", reply);
        backend.reply("getCommunicationStats", reply);
        if (&reply != &wrong[0])
            page->controller().loadAllStatistics();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading(); }, testutil::scaledWaitMs(10000)));
        QCoreApplication::processEvents();
        EXPECT_EQ(page->metricValue(0)->text(), QStringLiteral("—"));
        EXPECT_EQ(page->metricValue(1)->text(), QStringLiteral("—"));
        EXPECT_FALSE(page->metricsFailed()->isHidden());
        EXPECT_TRUE(page->metricsFailed()->retryButton()->isEnabled());
        EXPECT_EQ(communication->bodyShown(), QStringLiteral("error"));
        EXPECT_EQ(communication->errorLabel()->text(), QStringLiteral("The communication figures could not be loaded. Please try again."));
        EXPECT_TRUE(communication->retryButton()->isEnabled());
    }
    // No data without "success" is the backend's word for none, shown as the section was.
    backend.reply("getCommunicationStats", j(R"({"data":[]})"));
    communication->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return communication->bodyShown() == QLatin1String("content"); }));
    backend.reply("getStudentStats", ok(j(R"({"total_learners":842,"total_teachers":46})")));
    page->metricsFailed()->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->metricValue(0)->text() == QLatin1String("842"); }));
    EXPECT_TRUE(page->metricsFailed()->isHidden());
}

TEST_F(DashboardPageTest, AlertTapOpensItsListAndDisciplineAlertsOpenNothing) {
    useRealNavigator();
    backend.reply("getWhereaboutsDetails",
                  ok(j(R"({"data":[{"full_name":"Ann Dube","grade":"9","status":"late_arrival","time":"08:21"}]})")));
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading(); }, testutil::scaledWaitMs(10000)));
    await(page->handleAlertTap(QStringLiteral("whereabouts"), QStringLiteral("late_followup")));
    DrillDownModal *modal = waitModal<DrillDownModal>();
    ASSERT_TRUE(modal);
    EXPECT_EQ(backend.last("getWhereaboutsDetails")->field("status"), QStringLiteral("late"));
    EXPECT_EQ(modal->findChild<QLabel *>(QStringLiteral("drillDownTitle"))->text(), QStringLiteral("Late Needing Follow-up"));
    EXPECT_EQ(modal->findChild<QLabel *>(QStringLiteral("drillDownSubtitle"))->text(), QStringLiteral("1 record found"));
    KitModal::close(modal);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    await(page->handleAlertTap(QStringLiteral("discipline"), QStringLiteral("pending")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(KitModal::openContents().isEmpty());
}

TEST_F(DashboardPageTest, DrillDownWithoutAnAnswerSaysSoAndRetries) {
    useRealNavigator();
    backend.reply("getFeeDetails", ok(j(R"({"data":[]})")), 500);
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading(); }, testutil::scaledWaitMs(10000)));
    fireAndForget(page->handleFeeTap(QStringLiteral("Tuition")), QStringLiteral("tap"));
    ASSERT_TRUE(testutil::waitUntil([] {
        const QList<QWidget *> open = KitModal::openContents();
        return open.size() == 1 && open.first()->objectName() == QLatin1String("drillDownFailed");
    }));
    QWidget *failed = KitModal::openContents().first();
    EXPECT_FALSE(KitModal::top<DrillDownModal>()); // not "No outstanding Tuition fees"
    EXPECT_EQ(failed->findChild<QLabel *>(QStringLiteral("drillDownFailedMessage"))->text(),
              QStringLiteral("Tuition Fees could not be loaded."));
    auto *retry = failed->findChild<QAbstractButton *>(QStringLiteral("drillDownRetry"));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->accessibleName(), QStringLiteral("Retry Tuition Fees"));

    backend.reply("getFeeDetails", ok(j(R"({"data":[{"full_name":"Ann Dube","grade":"9","amount_due":"100"}]})")));
    retry->click();
    DrillDownModal *modal = waitModal<DrillDownModal>();
    ASSERT_TRUE(modal);
    EXPECT_EQ(backend.count("getFeeDetails"), 2);
    EXPECT_EQ(modal->findChild<QLabel *>(QStringLiteral("drillDownSubtitle"))->text(),
              QStringLiteral("1 learner with outstanding fees"));
    EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().size() == 1; })); // the failure card has gone
    KitModal::close(modal);
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
}

// A drill-down list still being read when another school was chosen opened over the new school,
// its learners and amounts those of the school left: it opens no more, and its spinner goes.
TEST_F(DashboardPageTest, ADrillDownAnsweredAfterAnotherSchoolWasChosenOpensNothing) {
    useRealNavigator();
    backend.reply("getFeeDetails", ok(j(R"({"data":[{"full_name":"Ann Dube","grade":"9","amount_due":"100"}]})")));
    backend.hold("getFeeDetails"); // answered only after the switch, however slow the machine
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading(); }, testutil::scaledWaitMs(10000)));
    fireAndForget(page->handleFeeTap(QStringLiteral("Tuition")), QStringLiteral("tap"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("getFeeDetails").has_value(); }));
    signIn(QString::fromLatin1(kToken), QStringLiteral("88"));
    backend.release("getFeeDetails");
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<DrillDownModal>() || KitModal::openContents().isEmpty(); }, testutil::scaledWaitMs(5000)));
    EXPECT_FALSE(KitModal::top<DrillDownModal>());
    EXPECT_TRUE(KitModal::openContents().isEmpty());
    if (DrillDownModal *late = KitModal::top<DrillDownModal>())
        KitModal::close(late);
}

// The card over a drill-down list being read took no Escape: a slow read held the window under it
// until the answer came. Escape now gives the wait up, and the list answered later opens no more.
TEST_F(DashboardPageTest, EscapeGivesUpADrillDownStillBeingRead) {
    useRealNavigator();
    backend.reply("getFeeDetails", ok(j(R"({"data":[{"full_name":"Ann Dube","grade":"9","amount_due":"100"}]})")));
    backend.hold("getFeeDetails"); // answered only after Escape, however slow the machine
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading(); }, testutil::scaledWaitMs(10000)));
    fireAndForget(page->handleFeeTap(QStringLiteral("Tuition")), QStringLiteral("tap"));
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().size() == 1; }));
    QWidget *card = KitModal::openContents().first();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : card, Qt::Key_Escape);
    EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getFeeDetails") == 1; }));
    backend.release("getFeeDetails");
    testutil::waitUntil([] { return KitModal::top<DrillDownModal>() != nullptr; }, 900);
    EXPECT_FALSE(KitModal::top<DrillDownModal>());
    if (DrillDownModal *late = KitModal::top<DrillDownModal>())
        KitModal::close(late);
}

// A learner row the school sent without a learner id opens no details page (one asking for no
// learner, or learner 0): it says the record has no valid id. A row with an id opens its page.
TEST_F(DashboardPageTest, LearnerRowsWithoutAValidIdOpenNoDetailsPage) {
    backend.reply("getAttendanceStats", ok(j(R"({"absent_learners_count":4,"absent_learners":[
        {"full_name":"No Id"},{"full_name":"Null Id","learner_id":null},{"full_name":"Zero Id","learner_id":0},
        {"full_name":"Ann Dube","learner_id":"5002"}]})")));
    backend.reply("getDashboardLearnerDetails", fixture("getDashboardLearnerDetails.json"));
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
    QCoreApplication::processEvents();
    const QList<QToolButton *> views = page->attendanceView()->findChildren<QToolButton *>(QStringLiteral("viewDetails"));
    ASSERT_EQ(views.size(), 4);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(views[i]->accessibleName().toStdString());
        views[i]->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(Navigator::instance().currentPage(), page);
        ASSERT_EQ(toastTexts().size(), i + 1);
        EXPECT_TRUE(toastTexts().last().contains(QStringLiteral("This learner's record has no valid learner id.")));
    }
    EXPECT_FALSE(backend.last("getDashboardLearnerDetails"));
    views[3]->click();
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<LearnerDetailsPage *>(Navigator::instance().currentPage()); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("getDashboardLearnerDetails").has_value(); }));
}

// Input Marks of a category's learner sent without an id asked for the missing tasks of no learner,
// and the school's answer for nobody came back as "No missing assignments found" for a learner
// whose row says three are missing; nothing is asked for now, and the user is told why.
TEST_F(DashboardPageTest, InputMarksForALearnerWithoutAValidIdAsksForNothing) {
    backend.reply("getAcademicStats", ok(j(R"({"incomplete_assessments_count":2,"incomplete_assessments":[
        {"full_name":"No Id","missing_assessments":3},{"full_name":"Ann Dube","learner_id":"5002","missing_assessments":1}]})")));
    backend.reply("getMissingAssignments", ok(j(R"({"success":true,"missing_assignments":[]})")));
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
    QCoreApplication::processEvents();
    const auto openList = [&] {
        for (QPushButton *card : page->academicView()->findChildren<QPushButton *>(QStringLiteral("categoryCard")))
            if (card->property("category").toString() == QLatin1String("Incomplete"))
                card->click();
        return waitModal<LearnerListDialog>();
    };
    LearnerListDialog *list = openList();
    ASSERT_TRUE(list);
    emit list->rows()->actionPressed(0, LearnerListDialog::InputMarks);
    ASSERT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty(); }));
    EXPECT_TRUE(toastTexts().last().contains(QStringLiteral("This learner's record has no valid learner id.")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(backend.last("getMissingAssignments"));
    list = openList();
    ASSERT_TRUE(list);
    emit list->rows()->actionPressed(1, LearnerListDialog::InputMarks);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("getMissingAssignments").has_value(); }));
    EXPECT_EQ(backend.last("getMissingAssignments")->field("learner_id"), QStringLiteral("5002"));
}

// The alerts and the four components appear once their first load has ended, and stay while
// they are read again: hidden meanwhile, the page below them jumped up and back.
TEST_F(DashboardPageTest, ComponentsStayShownWhileTheyLoadAgain) {
    backend.hold("getDisciplineStats");
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->controller().sectionState(QStringLiteral("fees")).status == LoadStatus::loaded; }, testutil::scaledWaitMs(10000)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->section(QStringLiteral("discipline"))->isHidden()); // its first load still runs
    backend.release("getDisciplineStats");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
    QCoreApplication::processEvents();
    ASSERT_FALSE(page->section(QStringLiteral("discipline"))->isHidden());

    // Held, so the reply cannot come between two looks at the section (a loaded machine's turn
    // served the loading state and the reply both).
    backend.hold("getDisciplineStats");
    page->section(QStringLiteral("discipline"))->refreshButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->section(QStringLiteral("discipline"))->bodyShown() == QLatin1String("loading"); }));
    EXPECT_FALSE(page->section(QStringLiteral("discipline"))->isHidden());
    backend.release("getDisciplineStats");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading(); }));

    // A full reload (the app bar's Refresh) while attendance and the fees are slow.
    backend.hold("getAttendanceStats");
    backend.hold("fees_getFeeDashboardStats");
    page->findChild<QToolButton *>(QStringLiteral("dashboardRefresh"))->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->section(QStringLiteral("fees"))->bodyShown() == QLatin1String("loading"); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->alerts()->isHidden());
    EXPECT_FALSE(page->section(QStringLiteral("fees"))->isHidden());
    backend.release("getAttendanceStats");
    backend.release("fees_getFeeDashboardStats");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading(); }, testutil::scaledWaitMs(10000)));
}

// Each reply redraws the page; a part is handed its figures again only when they changed. With
// the learners of a large school in the academic reply, handing every part everything at each
// redraw copied and compared them all each time.
TEST_F(DashboardPageTest, ARedrawHandsAPartItsFiguresOnlyWhenTheyChanged) {
    Json failing = Json::array();
    for (int i = 0; i < 3000; ++i)
        failing.push_back(Json{{"learner_id", std::to_string(7000 + i)}, {"full_name", "Learner " + std::to_string(i)},
                               {"grade", "10"}, {"average_mark", 30 + i % 20}, {"total_assessments", 6}});
    backend.reply("getAcademicStats", ok(Json{{"average_mark", 58.5}, {"failing_count", 3000}, {"failing_learners", failing}}));
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    PrincipalDashboardController &c = page->controller();
    ASSERT_TRUE(testutil::waitUntil([&] { return !c.isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
    QCoreApplication::processEvents();
    const auto failingCount = [&] {
        for (QLabel *l : page->academicView()->findChildren<QLabel *>(QStringLiteral("categoryCount")))
            return l->text();
        return QString();
    };
    EXPECT_EQ(failingCount(), QStringLiteral("3000"));
    const int builds = page->academicView()->buildCount();
    const int merges = c.statsMerges();

    // Other sections read again: the academic part is neither built nor merged again.
    for (const char *key : {"fees", "discipline", "communication"})
        await(c.loadSection(QString::fromLatin1(key)));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->academicView()->buildCount(), builds);
    EXPECT_EQ(c.statsMerges(), merges);

    // The same figures read again are not built again; other figures are, once.
    await(c.loadSection(QStringLiteral("academic")));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->academicView()->buildCount(), builds);
    failing.erase(failing.begin());
    backend.reply("getAcademicStats", ok(Json{{"average_mark", 58.5}, {"failing_count", 2999}, {"failing_learners", failing}}));
    await(c.loadSection(QStringLiteral("academic")));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->academicView()->buildCount(), builds + 1);
    EXPECT_EQ(failingCount(), QStringLiteral("2999"));
}

// A section's Refresh or Retry pressed from the keyboard: while the section loads the keyboard
// waits, and then it is back on that section's Refresh (Refresh turned off handed it on to the
// period drop-down, or to the next section's Refresh, so the next Space opened or reloaded that).
TEST_F(DashboardPageTest, TheKeyboardComesBackToTheSectionsRefreshOnceItHasLoaded) {
    backend.reply("getTeacherStats", j(R"({"success":false,"desc":"No access"})"));
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
    QCoreApplication::processEvents();
    window.activateWindow();
    const auto focused = [] {
        const QWidget *w = QApplication::focusWidget();
        return w ? (w->objectName() + QStringLiteral(" / ") + w->accessibleName()).toStdString() : std::string("none");
    };
    struct Case {
        const char *section;
        const char *control; // pressed, then expected to hold the keyboard again
        const char *action;
        const char *expected;
    };
    for (const Case &c : {Case{"teacher", "sectionRetry", "getTeacherStats", "sectionRefresh"},
                          Case{"teacher", "sectionRefresh", "getTeacherStats", "sectionRefresh"},
                          Case{"discipline", "sectionRefresh", "getDisciplineStats", "sectionRefresh"}}) {
        SCOPED_TRACE(std::string(c.section) + " " + c.control);
        DashboardSection *section = page->section(QString::fromLatin1(c.section));
        backend.reply(QString::fromLatin1(c.action), ok(j(R"({"x":2})")));
        backend.hold(QString::fromLatin1(c.action)); // out until the spinner is seen, however slow the machine
        QWidget *control = section->findChild<QWidget *>(QString::fromLatin1(c.control));
        ASSERT_TRUE(control);
        control->setFocus();
        ASSERT_TRUE(testutil::waitUntil([&] { return control->hasFocus(); }));
        QTest::keyClick(control, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] { return section->bodyShown() == QLatin1String("loading"); }));
        backend.release(QString::fromLatin1(c.action));
        ASSERT_TRUE(testutil::waitUntil([&] { return section->loadState().status == LoadStatus::loaded; }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == section->refreshButton(); })) << focused();
    }
    // Another section's load leaves the keyboard alone: no moving off and back on.
    struct FocusOuts : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override {
            count += e->type() == QEvent::FocusOut;
            return false;
        }
    } outs;
    QWidget *kept = page->whereaboutsView()->countCard(QStringLiteral("present"));
    kept->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return kept->hasFocus(); }));
    kept->installEventFilter(&outs);
    await(page->controller().loadSection(QStringLiteral("teacher")));
    QCoreApplication::processEvents();
    EXPECT_EQ(outs.count, 0);
    EXPECT_TRUE(kept->hasFocus()) << focused();
    kept->removeEventFilter(&outs);
}

// New alert counts (F5, a reload of attendance) build the alert rows anew: the row that had the
// keyboard went with its old self and the keyboard was left nowhere. It stays on the same row.
TEST_F(DashboardPageTest, AnAlertRowKeepsTheKeyboardWhenTheCountsChange) {
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
    QCoreApplication::processEvents();
    window.activateWindow();
    QPushButton *row = page->alerts()->row(QStringLiteral("late_arrivals"));
    ASSERT_TRUE(row && row->isEnabled());
    row->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return row->hasFocus(); }));
    backend.reply("getAttendanceStats", ok(j(R"({"late_arrivals":9,"attendance":{"overall_rate":92.3}})")));
    QTest::keyClick(row, Qt::Key_F5);
    ASSERT_TRUE(testutil::waitUntil([&] {
        QPushButton *now = page->alerts()->row(QStringLiteral("late_arrivals"));
        return now && now->accessibleName() == QLatin1String("Late Arrivals: 9") && !page->controller().isLoading();
    }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == page->alerts()->row(QStringLiteral("late_arrivals")); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"));
}

// The whereabouts filters chosen from the keyboard rebuild the section and read it again: the
// keyboard stays on the card or filter chosen (it went onto the first card, 'Total Learners',
// whose Space then cleared the filter), and Clear Filters, gone with the filters, hands it to the
// grade filter.
TEST_F(DashboardPageTest, WhereaboutsFiltersChosenFromTheKeyboardKeepIt) {
    backend.reply("getWhereaboutsStatus", ok(j(R"({"summary":{"total_learners":3,"present":1,"absent":2,
        "by_grade":[{"grade":"8","total":2},{"grade":"9","total":1}]},
        "learners":[{"learner_id":"1","name":"Ann","surname":"Dube","status":"absent","grade":"8"}]})")));
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
    QCoreApplication::processEvents();
    window.activateWindow();
    WhereaboutsSectionView *view = page->whereaboutsView();
    const auto focused = [] {
        const QWidget *w = QApplication::focusWidget();
        return w ? (w->objectName() + QStringLiteral(" / ") + w->accessibleName()).toStdString() : std::string("none");
    };
    const auto settle = [&](const char *field, const char *value) {
        ASSERT_TRUE(testutil::waitUntil([&] {
            const auto sent = backend.last("getWhereaboutsStatus");
            return sent && sent->field(QString::fromLatin1(field)) == QLatin1String(value) && !page->controller().isLoading();
        }));
        ASSERT_TRUE(testutil::settle());
    };
    QPushButton *absent = view->countCard(QStringLiteral("absent"));
    absent->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return absent->hasFocus(); }));
    backend.delay("getWhereaboutsStatus", 200);
    QTest::keyClick(absent, Qt::Key_Space);
    settle("status", "absent");
    EXPECT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == view->countCard(QStringLiteral("absent")); })) << focused();

    QComboBox *grade = view->findChild<QComboBox *>(QStringLiteral("gradeFilter"));
    grade->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return grade->hasFocus(); }));
    QTest::keyClick(grade, Qt::Key_Down);
    settle("grade", "8");
    EXPECT_TRUE(testutil::waitUntil([&] {
        return QApplication::focusWidget() == view->findChild<QComboBox *>(QStringLiteral("gradeFilter"));
    })) << focused();

    QPushButton *clear = view->findChild<QPushButton *>(QStringLiteral("clearFilters"));
    ASSERT_TRUE(clear);
    clear->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return clear->hasFocus(); }));
    QTest::keyClick(clear, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] {
        const auto sent = backend.last("getWhereaboutsStatus");
        return sent && !sent->hasField(QStringLiteral("grade")) && !sent->hasField(QStringLiteral("status")) && !page->controller().isLoading();
    }));
    EXPECT_TRUE(testutil::waitUntil([&] {
        return QApplication::focusWidget() == view->findChild<QComboBox *>(QStringLiteral("gradeFilter"));
    })) << focused();
}

// Figures of zero (no high-risk learners, a grade owing nothing) lead nowhere: their rows are no
// buttons a screen reader offers that a press, or Tab, would not reach.
TEST_F(DashboardPageTest, FiguresThatLeadNowhereAreNoDeadButtons) {
    for (const char *a : {"getDisciplineStats", "fees_getFeeDashboardStats", "getStaffPerformance", "getCommunicationStats",
                          "getAttendanceStats", "getTermCompletionStatus", "getAcademicStats"}) {
        QFile f(QStringLiteral(QUORVALE_FIXTURES_DIR "/dashboard/sections/") + QString::fromLatin1(a) + QStringLiteral(".json"));
        f.open(QIODevice::ReadOnly);
        backend.reply(QString::fromLatin1(a), parseJson(f.readAll()));
    }
    window.resize(800, 600);
    PrincipalDashboard *page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
    QCoreApplication::processEvents();
    auto *strip = page->disciplineView()->findChild<QPushButton *>(QStringLiteral("highRiskStrip"));
    ASSERT_TRUE(strip);
    EXPECT_FALSE(strip->isEnabled());
    EXPECT_EQ(testutil::accessibilityProblems(page).join("\n").toStdString(), "");
}

// The faint texts of `shown` once its badges (a text on its own coloured pill) are put aside: a
// figure, a caption or a row's text reads at 4.5:1 or better on its card.
QStringList faintOutsideBadges(QWidget *shown, QWidget *part = nullptr) {
    for (QLabel *l : (part ? part : shown)->findChildren<QLabel *>())
        if (l->styleSheet().contains(QLatin1String("background")))
            l->hide();
    QCoreApplication::processEvents();
    return testutil::faintTexts(shown, part);
}

TEST_F(DashboardPageTest, FiguresAndCaptionsReadOnTheirCards) {
    for (const char *a : {"getDisciplineStats", "fees_getFeeDashboardStats", "getStaffPerformance", "getCommunicationStats",
                          "getAttendanceStats", "getTermCompletionStatus", "getAcademicStats"}) {
        QFile f(QStringLiteral(QUORVALE_FIXTURES_DIR "/dashboard/sections/") + QString::fromLatin1(a) + QStringLiteral(".json"));
        f.open(QIODevice::ReadOnly);
        backend.reply(QString::fromLatin1(a), parseJson(f.readAll()));
    }
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        backend.clearRequests();
        PrincipalDashboard *page = openPage();
        ASSERT_TRUE(page);
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
        QCoreApplication::processEvents();
        auto *column = page->findChild<QWidget *>(QStringLiteral("dashboardColumn"));
        column->resize(column->width(), column->sizeHint().height()); // the whole page, not the part in view
        EXPECT_EQ(faintOutsideBadges(column).join("\n").toStdString(), "");
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([] { return !qobject_cast<PrincipalDashboard *>(Navigator::instance().currentPage()); }));
    }
}

// Across a 1920 px window the page ran the whole width, so a learner's average or days absent
// stood some 1,800 px from the name it belongs to: the page is a centred column of 1,200 px at most.
TEST_F(DashboardPageTest, PageIsACentredColumnOnWideWindows) {
    const struct {
        QSize window;
        int widest;
        bool centred;
    } cases[] = {{QSize(1920, 1080), 1200, true}, {QSize(800, 600), 800, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window.width());
        window.resize(c.window);
        PrincipalDashboard *page = openPage();
        ASSERT_TRUE(page);
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->controller().isLoading() && backend.requests().size() >= 11; }, testutil::scaledWaitMs(10000)));
        QCoreApplication::processEvents();
        auto *column = page->findChild<QWidget *>(QStringLiteral("dashboardColumn"));
        ASSERT_TRUE(column);
        const QWidget *viewport = column->parentWidget();
        EXPECT_LE(column->width(), c.widest);
        EXPECT_GE(column->width(), std::min(c.widest, viewport->width()) - 1);
        if (c.centred) {
            EXPECT_LE(std::abs(column->geometry().left() - (viewport->width() - column->geometry().right() - 1)), 1);
        }
        EXPECT_TRUE(page->metricsInOneRow() == (c.window.width() > 900));
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([] { return !qobject_cast<PrincipalDashboard *>(Navigator::instance().currentPage()); }));
        backend.clearRequests();
    }
}

// The dashboard's dialogs: their captions and the drill-down's white title read at 4.5:1 or better
// on what lies behind them (grey captions on the dialogs' grey, white on an orange 700 header did not).
TEST_F(DashboardScreensTest, DialogTextsReadOnTheirBackgrounds) {
    QFile f(QStringLiteral(QUORVALE_FIXTURES_DIR "/dashboard/sections/getTermCompletionStatus.json"));
    f.open(QIODevice::ReadOnly);
    const Json reply = parseJson(f.readAll());
    const Json terms = SectionValues::at(SectionValues::at(reply, "data"), "terms");
    ASSERT_GE(terms.size(), 2u);
    window.resize(800, 600);
    const std::function<void()> opens[] = {
        [&] { fireAndForget(TermCompletionDialog::open(QStringLiteral("Term 2"), terms[1], QStringLiteral("2026"), [](const QString &) {}), "term"); },
        [&] {
            fireAndForget(KitModal::show(new MissingAssignmentsDialog(j(R"({"full_name":"Ann","internal_id":"L-9","grade":"8"})"),
                                                                      j(R"([{"criterion_id":9101,"subject_name":"Maths","term":1}])"), [] {})),
                          "missing");
        },
        [&] {
            fireAndForget(DrillDownModal::open(QStringLiteral("Late Arrivals"), QStringLiteral("1 record found"),
                                               {j(R"({"full_name":"Ann Dube","amount":5})")}, nameAndAmount(), std::nullopt, QColor(0xF57C00)),
                          "drill");
        }};
    for (const auto &open : opens) {
        open();
        ASSERT_TRUE(testutil::waitUntil([] { return !KitModal::openContents().isEmpty(); }));
        QWidget *top = KitModal::openContents().last();
        SCOPED_TRACE(top->objectName().toStdString());
        EXPECT_EQ(faintOutsideBadges(&window, top).join("\n").toStdString(), "");
        KitModal::close(top);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    }
}

class LearnerDetailsPageTest : public DashboardScreensTest {};

TEST_F(LearnerDetailsPageTest, TabsAndCardsFromARecordedReply) {
    backend.reply("getDashboardLearnerDetails", fixture("getDashboardLearnerDetails.json"));
    LearnerDetailsPage page(QStringLiteral("5005"), QStringLiteral("2026"), QString());
    ASSERT_TRUE(testutil::waitUntil([&] { return page.viewShown() == QLatin1String("loaded"); }));
    EXPECT_FALSE(backend.last("getDashboardLearnerDetails")->hasField("term"));
    EXPECT_EQ(page.titleLabel()->text(), QStringLiteral("Sipho Dlamini"));
    EXPECT_EQ(page.subtitleLabel()->text(), QStringLiteral("Grade 10 • ID: 5005"));
    QStringList tabs;
    for (int i = 0; i < page.tabs()->count(); ++i)
        tabs << page.tabs()->tabText(i);
    EXPECT_EQ(tabs, QStringList({"Subjects", "Recent", "Attendance", "Merits/Demerits", "Correlation"}));
    EXPECT_EQ(page.findChild<QWidget *>(QStringLiteral("academicCard"))->findChild<QLabel *>(QStringLiteral("summaryValue"))->text(),
              QStringLiteral("67.3%"));
    EXPECT_TRUE(page.findChild<QLabel *>(QStringLiteral("meetingBooked")));
    EXPECT_EQ(page.findChildren<QPushButton *>(QStringLiteral("bookMeeting")).size(), 1);
    // The debug lines say what the reply holds and how much, not the learner's name or marks.
#ifndef NDEBUG
    EXPECT_TRUE(consoleHas("📋 Learner details response: {basic_info: 3 fields, academic_performance: 5 fields, attendance: 5 fields"))
        << capture->lines().join("\n").toStdString();
    EXPECT_TRUE(consoleHas(": {full_name: ***, grade: ***, learner_id: ***}")) << capture->lines().join("\n").toStdString();
#endif
    for (const QString &line : capture->lines())
        for (const char *detail : {"Sipho", "Dlamini", "67.26", "34/50"})
            EXPECT_FALSE(line.contains(QLatin1String(detail))) << line.toStdString();
}

// The learner's page bar, blue with the learner's name in white, turned orange lettered in black in
// dark mode; it keeps its blue and white while the page under it turns dark.
TEST_F(LearnerDetailsPageTest, TheBarKeepsItsBlueAndWhiteInDarkMode) {
    auto &theme = Di::putPermanent<ThemeController>();
    backend.reply("getDashboardLearnerDetails", fixture("getDashboardLearnerDetails.json"));
    testutil::DarkStage stage;
    auto *page = new LearnerDetailsPage(QStringLiteral("5005"), QStringLiteral("2026"), QString());
    stage.column->addWidget(page, 1);
    stage.show(QSize(800, 600));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->viewShown() == QLatin1String("loaded"); }));
    QCoreApplication::processEvents();
    QWidget *bar = page->findChild<QWidget *>(QStringLiteral("learnerBar"));
    ASSERT_TRUE(bar);
    const auto fill = [&](const QImage &shot) { return shot.pixelColor(bar->mapTo(&stage.window, QPoint(bar->width() - 3, 3)) * shot.devicePixelRatio()); };
    EXPECT_EQ(fill(stage.window.grab().toImage()).name().toStdString(), "#3279b6");
    theme.themeMode.set(ThemeController::Mode::Dark);
    ASSERT_TRUE(stage.overlay->inverting());
    const QImage dark = stage.window.grab().toImage();
    EXPECT_EQ(fill(dark).name().toStdString(), "#3279b6");
    const QLabel *name = page->titleLabel();
    int brightest = 0;
    for (int y = 0; y < name->height(); ++y)
        for (int x = 0; x < std::min(60, name->width()); ++x)
            brightest = std::max(brightest, qGray(dark.pixel(name->mapTo(&stage.window, QPoint(x, y)) * dark.devicePixelRatio())));
    EXPECT_GT(brightest, 240); // the white name
    theme.themeMode.set(ThemeController::Mode::Light);
}

// Meetings switched on, or a detention's meeting booked, with 1 or "1" read as not: the detentions
// block was missing, or a booked detention offered "Book a meeting with the school" again.
TEST_F(LearnerDetailsPageTest, MeetingFlagsReadInEveryForm) {
    const struct {
        Json flag;
        bool set;
    } cases[] = {{true, true}, {1, true}, {"1", true}, {"true", true}, {false, false}, {0, false}, {"0", false}, {nullptr, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flag.dump());
        for (const bool bookedForm : {false, true}) {
            Json record = fixture("getDashboardLearnerDetails.json");
            record["data"]["parent_meeting_settings"]["enabled"] = bookedForm ? Json(true) : c.flag;
            record["data"]["pending_detentions"][0]["has_booked_meeting"] = bookedForm ? c.flag : Json(false);
            record["data"]["pending_detentions"].erase(1);
            backend.reply("getDashboardLearnerDetails", record);
            LearnerDetailsPage page(QStringLiteral("5005"), QStringLiteral("2026"), QString());
            ASSERT_TRUE(testutil::waitUntil([&] { return page.viewShown() == QLatin1String("loaded"); }));
            const bool block = page.findChild<QWidget *>(QStringLiteral("detentionsBlock"));
            if (!bookedForm) {
                EXPECT_EQ(block, c.set);
                continue;
            }
            ASSERT_TRUE(block);
            EXPECT_EQ(page.findChild<QLabel *>(QStringLiteral("meetingBooked")) != nullptr, c.set);
            EXPECT_EQ(page.findChildren<QPushButton *>(QStringLiteral("bookMeeting")).size(), c.set ? 0 : 1);
        }
    }
}

TEST_F(LearnerDetailsPageTest, HalfARecordShowsDefaultsAndNoCorrelation) {
    backend.reply("getDashboardLearnerDetails", ok(j(R"({"academic_performance":"oops","attendance":{"days_absent":2}})")));
    LearnerDetailsPage page(QStringLiteral("1"), QStringLiteral("2026"), QStringLiteral("Term 1"));
    ASSERT_TRUE(testutil::waitUntil([&] { return page.viewShown() == QLatin1String("loaded"); }));
    EXPECT_EQ(backend.last("getDashboardLearnerDetails")->field("term"), QStringLiteral("Term 1"));
    EXPECT_EQ(page.titleLabel()->text(), QStringLiteral("Unknown Learner"));
    EXPECT_EQ(page.subtitleLabel()->text(), QStringLiteral("Grade ? • ID: null"));
    EXPECT_EQ(page.tabs()->count(), 4);
    EXPECT_EQ(page.findChild<QWidget *>(QStringLiteral("academicCard"))->findChild<QLabel *>(QStringLiteral("summaryValue"))->text(),
              QStringLiteral("0.0%"));
    EXPECT_EQ(page.findChild<QWidget *>(QStringLiteral("attendanceCard"))->findChild<QLabel *>(QStringLiteral("summarySub"))->text(),
              QStringLiteral("null/null days"));
    EXPECT_FALSE(page.findChild<QWidget *>(QStringLiteral("detentionsBlock")));
}

// No record (a refusal, an empty reply, a server failure) is not a learner with nothing but
// zeros: the page says the details could not be loaded, and Retry asks again.
TEST_F(LearnerDetailsPageTest, NoRecordIsAFailureWithRetry) {
    const struct {
        const char *name;
        Json reply;
        int status;
    } cases[] = {{"refused", j(R"({"success":false,"desc":"No access"})"), 200},
                 {"empty", ok(j("{}")), 200},
                 {"server failure", j(R"({"message":"down"})"), 500}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("getDashboardLearnerDetails", c.reply, c.status);
        LearnerDetailsPage page(QStringLiteral("5005"), QStringLiteral("2026"));
        ASSERT_TRUE(testutil::waitUntil([&] { return page.viewShown() == QLatin1String("error"); }));
        EXPECT_TRUE(page.errorLabel()->text().startsWith(QStringLiteral("Failed to load learner details"))) << page.errorLabel()->text().toStdString();
        backend.reply("getDashboardLearnerDetails", fixture("getDashboardLearnerDetails.json"));
        auto *retry = page.findChild<QAbstractButton *>(QStringLiteral("learnerDetailsRetry"));
        ASSERT_TRUE(retry);
        retry->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return page.viewShown() == QLatin1String("loaded"); }));
        EXPECT_EQ(page.titleLabel()->text(), QStringLiteral("Sipho Dlamini"));
    }
}

// A learner's details answered once another school was chosen, or someone else signed in, are the
// last school's learner's: not shown there; the page says they could not be loaded, with Retry.
TEST_F(LearnerDetailsPageTest, DetailsAnsweredAfterASwitchAreNotShown) {
    backend.reply("getDashboardLearnerDetails", fixture("getDashboardLearnerDetails.json"));
    struct Case {
        const char *what;
        const char *token;
        const char *school;
    };
    for (const Case &c : {Case{"another school", kToken, "78"}, Case{"another user", "tok-OTHER-0815", "77"}}) {
        SCOPED_TRACE(c.what);
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        const int asked = backend.count("getDashboardLearnerDetails");
        backend.hold("getDashboardLearnerDetails"); // answered only after the switch, however slow the machine
        LearnerDetailsPage page(QStringLiteral("5005"), QStringLiteral("2026"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getDashboardLearnerDetails") == asked + 1; }));
        signIn(QString::fromLatin1(c.token), QString::fromLatin1(c.school));
        backend.release("getDashboardLearnerDetails");
        ASSERT_TRUE(testutil::waitUntil([&] { return page.viewShown() != QLatin1String("loading"); }));
        EXPECT_EQ(page.viewShown(), QLatin1String("error"));
        EXPECT_NE(page.titleLabel()->text(), QStringLiteral("Sipho Dlamini"));
        EXPECT_TRUE(page.findChild<QAbstractButton *>(QStringLiteral("learnerDetailsRetry")));
    }
}

// Refresh and Retry pressed from the keyboard put their view away for the spinner's: the keyboard
// was left nowhere once the load was over (Tab began again at the window's top). It comes back to
// Refresh once the record shows, or to Retry when it could not be loaded.
TEST_F(LearnerDetailsPageTest, TheKeyboardComesBackToRefreshOrRetryOnceItHasLoaded) {
    backend.reply("getDashboardLearnerDetails", fixture("getDashboardLearnerDetails.json"));
    LearnerDetailsPage::open(QStringLiteral("5005"), QStringLiteral("2026"), QString());
    LearnerDetailsPage *page = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (page = qobject_cast<LearnerDetailsPage *>(Navigator::instance().currentPage())); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->viewShown() == QLatin1String("loaded"); }));
    window.activateWindow();
    auto *refresh = page->findChild<QToolButton *>(QStringLiteral("learnerRefresh"));
    auto *retry = page->findChild<QAbstractButton *>(QStringLiteral("learnerDetailsRetry"));
    ASSERT_TRUE(refresh && retry);
    const struct {
        const char *name;
        QAbstractButton *pressed;
        Json reply;
        const char *view;
        QAbstractButton *expected;
    } cases[] = {{"refresh, refused", refresh, j(R"({"success":false,"desc":"No access"})"), "error", retry},
                 {"retry, loaded", retry, fixture("getDashboardLearnerDetails.json"), "loaded", refresh},
                 {"refresh, loaded", refresh, fixture("getDashboardLearnerDetails.json"), "loaded", refresh}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("getDashboardLearnerDetails", c.reply);
        backend.delay("getDashboardLearnerDetails", 200);
        c.pressed->setFocus();
        ASSERT_TRUE(testutil::waitUntil([&] { return c.pressed->hasFocus(); }));
        QTest::keyClick(c.pressed, Qt::Key_Space);
        EXPECT_EQ(page->viewShown(), QStringLiteral("loading"));
        ASSERT_TRUE(testutil::waitUntil([&] { return page->viewShown() == QLatin1String(c.view); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == c.expected; }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"));
    }
}

TEST_F(LearnerDetailsPageTest, FiguresAndCaptionsReadOnEveryTab) {
    backend.reply("getDashboardLearnerDetails", fixture("getDashboardLearnerDetails.json"));
    LearnerDetailsPage page(QStringLiteral("5005"), QStringLiteral("2026"), QString());
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.viewShown() == QLatin1String("loaded"); }));
    for (int t = 0; t < page.tabs()->count(); ++t) {
        SCOPED_TRACE(page.tabs()->tabText(t).toStdString());
        page.tabs()->setCurrentIndex(t);
        EXPECT_EQ(faintOutsideBadges(&page).join("\n").toStdString(), "");
    }
    // The coloured marks, points and days of the lists too (green 500 read at 2.8:1 on white).
    for (QTreeWidget *list : page.findChildren<QTreeWidget *>()) {
        std::function<void(QTreeWidgetItem *)> check = [&](QTreeWidgetItem *item) {
            for (int c = 0; c < item->columnCount(); ++c)
                if (!item->text(c).isEmpty() && item->data(c, Qt::ForegroundRole).isValid()) {
                    EXPECT_GE(KitColors::contrastRatio(item->foreground(c).color(), Qt::white), 4.5)
                        << list->objectName().toStdString() << " " << item->text(c).toStdString();
                }
            for (int i = 0; i < item->childCount(); ++i)
                check(item->child(i));
        };
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            check(list->topLevelItem(i));
    }
}

TEST_F(LearnerDetailsPageTest, BookingOpensOnlyWebAddresses) {
    auto launcher = std::make_shared<FakeLauncher>();
    Plugins::registerPlugin<IUrlLauncher>(launcher);
    backend.reply("getDashboardLearnerDetails", ok(j("{}")));
    LearnerDetailsPage page(QStringLiteral("1"), QStringLiteral("2026"));
    await(page.openBookingUrl(QStringLiteral("https://bookings.example.org/meet?d=2")));
    ASSERT_EQ(launcher->opened.size(), 1);
    await(page.openBookingUrl(QStringLiteral("javascript:alert(1)")));
    await(page.openBookingUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(launcher->opened.size(), 1);
    EXPECT_EQ(toastTexts(), QStringList({"Error: Could not open the booking page.", "Error: Could not open the booking page."}));
    // No browser took a web address: it is given to open by hand.
    launcher->accept = false;
    await(page.openBookingUrl(QStringLiteral(" https://bookings.example.org/meet?d=2 ")));
    EXPECT_EQ(launcher->opened.size(), 2);
    EXPECT_EQ(toastTexts().value(2),
              "Error: Could not open the booking page. Please open https://bookings.example.org/meet?d=2 in your browser.");
}
// Each open detention's booking button is said with its detention: two open were two buttons
// alike to a screen reader, which could not tell which meeting each would book.
TEST_F(LearnerDetailsPageTest, EachBookingButtonIsNamedByItsDetention) {
    backend.reply("getDashboardLearnerDetails", ok(j(R"({"basic_info":{"full_name":"Sipho"},"parent_meeting_settings":{"enabled":true},
        "pending_detentions":[{"detention_number":2,"booking_url":"https://bookings.example.org/2"},
                              {"detention_number":3,"booking_url":"https://bookings.example.org/3"}]})")));
    LearnerDetailsPage page(QStringLiteral("5005"), QStringLiteral("2026"));
    ASSERT_TRUE(testutil::waitUntil([&] { return page.viewShown() == QLatin1String("loaded"); }));
    QStringList names;
    for (const QPushButton *b : page.findChildren<QPushButton *>(QStringLiteral("bookMeeting")))
        names << b->accessibleName();
    EXPECT_EQ(names, QStringList({"Book a meeting with the school for Detention #2", "Book a meeting with the school for Detention #3"}));
}
} // namespace dashboard_screens_test_detail



