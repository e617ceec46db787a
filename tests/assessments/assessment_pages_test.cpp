// The assessment screens through their widgets: dashboard counters and quick actions per role,
// the list and its filter dialog, the create form (class and subject first, whole total marks,
// refusals keep the form), the learner grid with the AI marking run and its overlay, and the
// parents' dashboard and results.
#include "widgets/kit_keyboard.h"
#include "answers_util.h"
#include "accessibility_audit.h"
#include "assessments_test_world.h"
#include "scroll_util.h"
#include "turn_watch.h"

#include <QAccessible>
#include <QApplication>
#include <QHash>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <stdexcept>
#include <vector>
#include <memory>

#include "controllers/identity/parents_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "views/assessments/assessment_dashboard.h"
#include "views/assessments/assessment_list_screen.h"
#include "views/assessments/assessment_ui.h"
#include "views/assessments/bulk_mark_progress_overlay.h"
#include "views/assessments/cloud_storage_setup_screen.h"
#include "views/assessments/create_assessment_screen.h"
#include "views/assessments/learner_list_screen.h"
#include "views/assessments/marking_screen.h"
#include "views/assessments/parent_assessment_dashboard.h"
#include "views/assessments/parent_assessment_view.h"
#include "views/assessments/station_kit.h"
#include "widgets/buttons/k_button.h"
#include "widgets/buttons/k_button_rows.h"
#include "widgets/utils/unsaved_input.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "page_column.h"

namespace assessment_pages_test_detail {
Json paper(int id, const char *title, const char *status, int total, int marked, int learners) {
    return Json{{"ID", id},           {"Title", title},          {"SubjectName", "Mathematics"}, {"KlasName", "Maths 10A"},
                {"Status", status},   {"TotalMarks", total},     {"MarkedLearners", marked},    {"TotalLearners", learners},
                {"TotalSections", 2}, {"AIMarkingEnabled", 1},   {"MemoExtracted", 1}};
}
Json script(int learnerId, const char *name, const char *status, double score = 0) {
    Json j{{"ID", 31000 + learnerId % 1000}, {"LearnerID", learnerId}, {"LearnerFullName", name}, {"LearnerNumber", "SHS0001"},
           {"Status", status}};
    if (std::string(status) != "not_uploaded")
        j["ScriptPath"] = "scripts/31/" + std::to_string(learnerId) + ".pdf";
    if (std::string(status) == "marked")
        j["TotalScore"] = score;
    return j;
}
// The pages that show papers as cards: the list, the dashboard's recent ones and a child's
// results, with the names of a card and of its status chip.
struct PaperCards {
    const char *page;
    std::function<QWidget *()> make;
    const char *card, *chip;
};
const std::vector<PaperCards> &paperCardPages() {
    static const std::vector<PaperCards> pages{
        {"list", [] { return new AssessmentListScreen(); }, "assessmentCard", "assessmentCardChip"},
        {"dashboard", [] { return new AssessmentDashboard(); }, "assessmentRecentCard", "assessmentRecentChip"},
        {"parent's results", [] { return new ParentAssessmentView(7003); }, "parentAssessmentCard", "parentAssessmentChip"},
    };
    return pages;
}
// The child `name` of a page once its first drawing and the reload it asks for are in (that
// reload draws its cards again); null, a failure added, when none came.
template <class W>
W *drawnChild(QWidget *page, const char *name) {
    const auto child = [page, name] { return page->findChild<W *>(QString::fromLatin1(name)); };
    EXPECT_TRUE(testutil::waitUntil([&] { return child() != nullptr; }));
    EXPECT_TRUE(testutil::waitForAnswers());
    W *found = nullptr;
    EXPECT_TRUE(testutil::waitUntil([&] { return (found = child()) != nullptr; }));
    return found;
}
} // namespace assessment_pages_test_detail

using namespace assessment_pages_test_detail;

TEST_F(AssessmentsTest, DashboardCountersRecentAndQuickActionsPerRole) {
    Json list = Json::array({paper(1, "A", "draft", 50, 3, 8), paper(2, "B", "published", 50, 10, 10), paper(3, "C", "completed", 50, 9, 10),
                             paper(4, "D", "archived", 50, 0, 0), paper(5, "E", "weird", 50, 0, 0), paper(6, "F", "draft", 50, 0, 0),
                             paper(7, "G", "draft", 50, 0, 0)});
    controller(list);
    backend.reply("getAssessments", ok(list));
    backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", true}}}}));
    struct Role {
        const char *role;
        QStringList actions;
    } roles[] = {{"1", {"View All", "Create New", "QR Scanner", "Cloud Storage"}},
                 {"2", {"View All", "Create New", "QR Scanner"}},
                 {"3", {"View All", "Create New"}},
                 {"", {"View All", "Create New"}},
                 {"2,1", {"View All", "Create New", "QR Scanner", "Cloud Storage"}},
                 {"3,2", {"View All", "Create New", "QR Scanner"}},
                 {"3,4", {"View All", "Create New"}}};
    for (const Role &r : roles) {
        setRole(r.role);
        AssessmentDashboard page;
        page.resize(900, 800);
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return bool(!page.recentTexts().isEmpty()); }));
        EXPECT_EQ(page.quickActionTitles(), r.actions) << r.role;
        if (r.actions.contains("Cloud Storage")) {
            ASSERT_TRUE(testutil::waitUntil([&] { return (page.cloudSubtitle()) == (QStringLiteral("Manage cloud")); }));
        }
        EXPECT_EQ(page.counterTexts(),
                  QStringList({"Total Assessments: 7", "Draft: 3", "Published: 1", "Completed: 1"}));
        EXPECT_EQ(page.recentTexts(), QStringList({"A | 3/8 marked (38%) | DRAFT", "B | 10/10 marked (100%) | PUBLISHED",
                                                   "C | 9/10 marked (90%) | COMPLETED", "D | 0/0 marked (0%) | ARCHIVED",
                                                   "E | 0/0 marked (0%) | WEIRD"}));
    }
    EXPECT_EQ(AssessmentDashboard::columnsFor(600), 2);
    EXPECT_EQ(AssessmentDashboard::columnsFor(601), 4);
    EXPECT_EQ(AssessmentUi::progressColor(100.0), AssessmentUi::kGreen);
    EXPECT_EQ(AssessmentUi::progressColor(90.0), AssessmentUi::kBlue);
    EXPECT_EQ(AssessmentUi::assessmentStatus("archived", AssessmentUi::Page::Dashboard).color, AssessmentUi::kAmber);
    EXPECT_EQ(AssessmentUi::assessmentStatus("archived", AssessmentUi::Page::List).color, AssessmentUi::kOrange);
}

TEST_F(AssessmentsTest, DashboardOpensTheRoutesOfItsActions) {
    controller(Json::array({paper(12, "Algebra", "published", 50, 1, 2)}));
    backend.reply("getAssessments", ok(Json::array({paper(12, "Algebra", "published", 50, 1, 2)})));
    setRole("1");
    AssessmentDashboard page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(!page.recentTexts().isEmpty()); }));
    EXPECT_TRUE(page.pressQuickAction("View All"));
    EXPECT_TRUE(page.pressQuickAction("Cloud Storage"));
    EXPECT_TRUE(page.pressRecent(0));
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(routes.contains("push /assessments/12/learners")); }));
    EXPECT_TRUE(routes.contains("push /assessments/list"));
    EXPECT_TRUE(routes.contains("push /assessments/cloud-setup"));
}

// Back from an assessment's learners, where marks were saved, the dashboard and the list still
// showed its marked count from before (0/8 marked) until a refresh: the assessments are read again.
TEST_F(AssessmentsTest, TheAssessmentsAreReadAgainOnceTheLearnersAreClosed) {
    const Json before = Json::array({paper(12, "Algebra", "published", 50, 0, 8)});
    const Json after = Json::array({paper(12, "Algebra", "published", 50, 3, 8)});
    controller(before);
    for (const bool dashboard : {true, false}) {
        backend.reply("getAssessments", ok(before));
        const qsizetype opened = backend.requests("getAssessments").size();
        std::unique_ptr<QWidget> page;
        std::function<QStringList()> shown;
        std::function<bool()> press;
        if (dashboard) {
            auto *d = new AssessmentDashboard();
            shown = [d] { return d->recentTexts(); };
            press = [d] { return d->pressRecent(0); };
            page.reset(d);
        } else {
            auto *l = new AssessmentListScreen();
            shown = [l] { return l->cardTexts(); };
            press = [l] { return l->pressCard(0); };
            page.reset(l);
        }
        page->show();
        ASSERT_TRUE(testutil::waitUntil([&] { return shown().size() == 1 && shown()[0].contains("0/8 marked (0%)"); })) << dashboard;
        // The page's own first read, answered.
        ASSERT_TRUE(testutil::waitUntil([&] {
            return backend.requests("getAssessments").size() > opened && !AssessmentController::ensure().isLoading.get();
        }));
        const qsizetype reads = backend.requests("getAssessments").size();
        backend.reply("getAssessments", ok(after)); // the recorder closes the learners at once
        ASSERT_TRUE(press());
        ASSERT_TRUE(testutil::waitUntil([&] { return shown().size() == 1 && shown()[0].contains("3/8 marked (38%)"); }))
            << dashboard << " " << shown().join('|').toStdString();
        EXPECT_EQ(backend.requests("getAssessments").size(), reads + 1);
    }
}

// Another school chosen while the dashboard or the list is open: the last school's assessments
// went, and the page said "No assessments yet" (or "No assessments found") there until Refresh.
// The new school's are read for staff there; for a parent there nothing is read onto the page.
TEST_F(AssessmentsTest, TheAssessmentsPagesReadTheSchoolChosenMeanwhile) {
    const Json high = Json::array({paper(1, "High school test", "published", 50, 1, 2)});
    const Json primary = Json::array({paper(2, "Primary school test", "draft", 20, 0, 3)});
    controller(high);
    for (const char *role : {"2", "3"}) {
        for (const bool dashboard : {true, false}) {
            SCOPED_TRACE(std::string(dashboard ? "dashboard" : "list") + " as " + role);
            signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
            setRole("2");
            backend.reply("getAssessments", ok(high));
            backend.reply("getCloudAccountStatus", ok(Json::object()));
            std::unique_ptr<QWidget> page(dashboard ? static_cast<QWidget *>(new AssessmentDashboard) : new AssessmentListScreen);
            page->resize(900, 700);
            page->show();
            AssessmentController &c = AssessmentController::ensure();
            ASSERT_TRUE(testutil::waitUntil([&] { return c.assessments.get().size() == 1 && c.assessments.get()[0].id == 1 && !c.isLoading.get(); }));
            EXPECT_TRUE(testutil::waitForAnswers());
            backend.reply("getAssessments", ok(primary));
            const int reads = backend.count("getAssessments");
            signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
            ChannelsModel other;
            other.ChannelID = QStringLiteral("502");
            other.roleId = QString::fromLatin1(role);
            channels->selectedChannel.set(other);
            if (QLatin1String(role) == QLatin1String("2")) {
                ASSERT_TRUE(testutil::waitUntil([&] { return c.assessments.get().size() == 1 && c.assessments.get()[0].id == 2; }));
                EXPECT_EQ(backend.last("getAssessments")->field("SID"), "502");
            } else {
                EXPECT_TRUE(testutil::waitForAnswers());
                EXPECT_EQ(backend.count("getAssessments"), reads);
                EXPECT_TRUE(c.assessments.get().isEmpty());
            }
            page.reset();
        }
    }
}

TEST_F(AssessmentsTest, ListShowsCardsAndTheFilterDialogReloads) {
    useRealNavigator();
    QWidget window;
    window.resize(900, 700);
    Navigator::instance().setHost(&window);
    window.show();
    controller(Json::array());
    backend.reply("getAssessments", ok(Json::array()));
    auto *page = new AssessmentListScreen();
    Navigator::instance().push([page] { return page; });
    ASSERT_TRUE(testutil::waitUntil([&] { return (page->stateText()) == (QStringLiteral("No assessments found")); }));

    // The controller's own first load and the page's.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("getAssessments").size() >= 2 && !AssessmentController::ensure().isLoading.get(); }));
    Json two = Json::array({paper(1, "Algebra", "completed", 50, 5, 5), Json{{"ID", 2}, {"Title", "Bare"}}});
    backend.reply("getAssessments", ok(two));
    const int before = backend.requests("getAssessments").size();
    page->openFilterDialog();
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(Navigator::instance().isOverlayOpen()); }));
    auto *clear = Navigator::instance().topWidget()->findChild<QPushButton *>("assessmentFilterClear");
    ASSERT_TRUE(clear);
    clear->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return (page->cardTexts().size()) == (2); }));
    EXPECT_EQ(backend.requests("getAssessments").size(), before + 1);
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    EXPECT_EQ(page->cardTexts(), QStringList({"Algebra | Mathematics • Maths 10A | 2 sections, 5 learners, 50 marks | 5/5 marked (100%) | COMPLETED",
                                              "Bare |  •  | 0 sections, 0 learners, 0 marks | 0/0 marked (0%) | "}));
    // "Apply" changes nothing.
    page->openFilterDialog();
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(Navigator::instance().isOverlayOpen()); }));
    Navigator::instance().topWidget()->findChild<QPushButton *>("assessmentFilterApply")->click();
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.requests("getAssessments").size(), before + 1);
    // It opens on Apply, its default, and Enter there is Apply; Escape closes it as well.
    KitKeyboard::ensureInstalled(); // as every kit widget does: Enter presses the focused button
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        page->openFilterDialog();
        ASSERT_TRUE(testutil::waitUntil([&] { return bool(Navigator::instance().isOverlayOpen()); }));
        QWidget *keys = window.focusWidget();
        ASSERT_TRUE(keys);
        EXPECT_EQ(keys->objectName().toStdString(), "assessmentFilterApply");
        QTest::keyClick(keys, key);
        ASSERT_TRUE(testutil::waitForAnswers());
        EXPECT_FALSE(Navigator::instance().isOverlayOpen());
        EXPECT_EQ(backend.requests("getAssessments").size(), before + 1) << "the filters were cleared";
    }
    Navigator::instance().resetForTests();
}

// The cards are drawn by their list's one style sheet, as they were by a sheet on each card and on
// each of its parts: a white card, a bold 17-pixel title, the badge tinted, the chip filled and the
// bar drawn in the status's and the progress's colours.
TEST_F(AssessmentsTest, ListCardsAreStyledByTheListsOneSheet) {
    namespace ui = AssessmentUi;
    Json p = paper(41, "Algebra", "completed", 50, 5, 5);
    p["Description"] = "Linear equations";
    controller(Json::array({p, paper(42, "Functions", "published", 40, 1, 4), paper(43, "Calculus", "draft", 30, 0, 4)}));
    const int asked = backend.requests("getAssessments").size();
    AssessmentListScreen page;
    page.resize(800, 900);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] {
        return backend.requests("getAssessments").size() > asked && !AssessmentController::ensure().isLoading.get() && page.cardTexts().size() == 3;
    }));
    QCoreApplication::processEvents();
    const QList<QWidget *> cards = page.findChildren<QWidget *>("assessmentCard");
    ASSERT_EQ(cards.size(), 3);
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
    };
    const char *statuses[] = {"completed", "published", "draft"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(statuses[i]);
        QWidget *card = cards[i];
        EXPECT_TRUE(card->styleSheet().isEmpty());
        for (const QWidget *w : card->findChildren<QWidget *>())
            EXPECT_TRUE(w->styleSheet().isEmpty()) << w->objectName().toStdString();
        const QImage shot = card->grab().toImage();
        EXPECT_EQ(shot.pixelColor(card->width() / 2, card->height() - 4), QColor(Qt::white));
        const QColor status = ui::assessmentStatus(QString::fromLatin1(statuses[i]), ui::Page::List).color;
        auto *title = card->findChild<QLabel *>("assessmentCardTitle");
        ASSERT_TRUE(title);
        EXPECT_EQ(title->font().pixelSize(), 17);
        EXPECT_TRUE(title->font().bold());
        auto *chip = card->findChild<QLabel *>("assessmentCardChip");
        ASSERT_TRUE(chip);
        EXPECT_EQ(shot.pixelColor(chip->geometry().center().x(), chip->mapTo(card, QPoint(0, 1)).y()).name(),
                  KitColors::darkenedToRead(status, Qt::white).name());
        auto *badge = card->findChild<QWidget *>("assessmentIconBadge");
        ASSERT_TRUE(badge);
        const QPoint inBadge = badge->mapTo(card, QPoint(2, badge->height() / 2));
        const double a = 26 / 255.0;
        const QColor tinted(int(std::lround(255 * (1 - a) + status.red() * a)), int(std::lround(255 * (1 - a) + status.green() * a)),
                            int(std::lround(255 * (1 - a) + status.blue() * a)));
        EXPECT_TRUE(near(shot.pixelColor(inBadge), tinted)) << shot.pixelColor(inBadge).name().toStdString();
        auto *bar = card->findChild<QWidget *>("assessmentCardBar");
        ASSERT_TRUE(bar);
        const QPoint barStart = bar->mapTo(card, QPoint(bar->height(), bar->height() / 2));
        EXPECT_EQ(shot.pixelColor(barStart), i == 0 ? ui::progressColor(100) : i == 1 ? ui::progressColor(25) : QColor(0xEE, 0xEE, 0xEE));
    }
    auto *desc = cards[0]->findChild<QLabel *>("assessmentCardDescription");
    ASSERT_TRUE(desc);
    EXPECT_EQ(desc->palette().color(QPalette::WindowText), QColor(0x757575));
}

// A description longer than two lines was wrapped in full into a box two lines high and drawn
// centred in it: the first line's top and the third line's foot cut, the rest gone without a word.
// It shows as its first two lines, the second ending in "…".
TEST_F(AssessmentsTest, ListCardsShowALongDescriptionAsTwoWholeLines) {
    Json p = paper(31, "Algebra", "published", 50, 1, 4);
    const std::string words = "Linear equations in one unknown with the working shown for each step, word problems about ages "
                              "and money, two questions on inequalities drawn on a number line, and a bonus question on "
                              "simultaneous equations that is marked and returned with comments but not counted.";
    p["Description"] = words;
    controller(Json::array({p}));
    for (const int width : {800, 520}) {
        SCOPED_TRACE(width);
        AssessmentListScreen page;
        page.resize(width, 600);
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return page.cardTexts().size() == 1; }));
        auto *desc = page.findChild<QLabel *>("assessmentCardDescription");
        ASSERT_TRUE(desc);
        // The text is cut to the label's width once the card's layout has settled, which a loaded
        // machine may take longer than a fixed pause to do.
        const auto fits = [desc] {
            const QStringList shown = desc->text().split(QLatin1Char('\n'));
            if (shown.size() != 2 || desc->height() < desc->fontMetrics().lineSpacing() * 2)
                return false;
            for (const QString &line : shown)
                if (desc->fontMetrics().horizontalAdvance(line) > desc->contentsRect().width())
                    return false;
            return true;
        };
        testutil::waitUntil(fits);
        const QStringList lines = desc->text().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2) << desc->text().toStdString();
        EXPECT_TRUE(lines[1].endsWith(QStringLiteral("…")));
        for (const QString &line : lines)
            EXPECT_LE(desc->fontMetrics().horizontalAdvance(line), desc->contentsRect().width()) << line.toStdString();
        EXPECT_GE(desc->height(), desc->fontMetrics().lineSpacing() * 2);
        EXPECT_EQ(desc->accessibleName().toStdString(), words); // read whole to a screen reader
    }
}

// A card was said by its title alone, so two classes' copies of one paper sounded the same and
// neither their status nor their marking progress was heard; each card is described with them.
TEST_F(AssessmentsTest, AssessmentCardsAreToldApartByClassStatusAndProgress) {
    Json a = paper(1, "Term test", "marking", 50, 3, 8);
    Json b = paper(2, "Term test", "draft", 50, 0, 8);
    b["KlasName"] = "Maths 10B";
    const Json list = Json::array({a, b, Json{{"ID", 3}, {"Title", "Bare"}}});
    controller(list);
    backend.reply("getAssessments", ok(list));
    const QStringList expected{"Term test | Mathematics • Maths 10A, Marking, 3/8 marked (38%)",
                               "Term test | Mathematics • Maths 10B, Draft, 0/8 marked (0%)", "Bare | 0/0 marked (0%)"};
    const auto described = [](QWidget &page, const char *cardName) {
        QStringList out;
        for (auto *card : page.findChildren<QWidget *>(QString::fromLatin1(cardName)))
            if (card->isVisibleTo(&page))
                out << card->accessibleName() + " | " + card->accessibleDescription();
        return out;
    };

    AssessmentListScreen listPage;
    listPage.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return listPage.cardTexts().size() == 3; }));
    EXPECT_EQ(described(listPage, "assessmentCard"), expected);

    AssessmentDashboard dashboard;
    dashboard.resize(900, 800);
    dashboard.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return dashboard.recentTexts().size() == 3; }));
    EXPECT_EQ(described(dashboard, "assessmentRecentCard"), expected);
}

TEST_F(AssessmentsTest, CreateNeedsClassAndSubjectAndAWholeTotal) {
    controller();
    backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "411"}, {"VakPrefix", "Maths 10A"}, {"TID", "2001"}},
                                                       Json{{"ID", "412"}, {"VakPrefix", "Maths 11A"}, {"TID", "2001"}}})));
    backend.reply("getSubjectsFromKlas",
                  Json{{"success", true}, {"data", Json::array({Json{{"Id", 1}, {"Subject_ID", 7}, {"Name", "Mathematics"}},
                                                                Json{{"Id", 2}, {"Subject_ID", 4}, {"Name", "Physical Sciences"}}})}});
    backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", false}}}}));
    CreateAssessmentScreen page;
    page.show();
    auto *klas = page.findChild<QComboBox *>("createAssessmentClass");
    auto *subject = page.findChild<QComboBox *>("createAssessmentSubject");
    auto *title = page.findChild<QLineEdit *>("createAssessmentTitle");
    auto *total = page.findChild<QLineEdit *>("createAssessmentTotal");
    auto *create = page.findChild<KButton *>("createAssessmentCreate");
    ASSERT_TRUE(testutil::waitUntil([&] { return (klas->count()) == (2); }));
    EXPECT_FALSE(page.createEnabled());
    EXPECT_EQ(sent("getClassesTeacher", "TID"), "2001");
    klas->setCurrentIndex(0);
    ASSERT_TRUE(testutil::waitUntil([&] { return (subject->count()) == (2); }));
    EXPECT_EQ(sent("getSubjectsFromKlas", "KlasID"), "411");
    EXPECT_FALSE(page.createEnabled()); // no subject yet
    subject->setCurrentIndex(1);
    EXPECT_TRUE(page.createEnabled());

    // Empty fields: "Required", nothing sent.
    create->click();
    EXPECT_EQ(page.findChild<QLabel *>("createAssessmentTitleError")->text(), "Required");
    EXPECT_EQ(page.findChild<QLabel *>("createAssessmentTotalError")->text(), "Required");
    EXPECT_EQ(testutil::faintTexts(&page).join("\n").toStdString(), ""); // the messages read on the page
    // A title of blanks alone is no title: it is refused as empty, not created without a name.
    title->setText("   ");
    total->setText("50");
    create->click();
    EXPECT_EQ(page.findChild<QLabel *>("createAssessmentTitleError")->text(), "Required");
    EXPECT_TRUE(page.findChild<QLabel *>("createAssessmentTitleError")->isVisibleTo(&page));
    ASSERT_TRUE(testutil::settle());
    EXPECT_FALSE(backend.last("createAssessment"));
    title->clear();
    total->clear();
    // A total that is not a whole number is refused under the field, not turned into 100.
    QTest::keyClicks(title, "Term test");
    QTest::keyClicks(total, "12.5");
    create->click();
    EXPECT_EQ(page.findChild<QLabel *>("createAssessmentTotalError")->text(), "Enter the total marks as a whole number");
    EXPECT_FALSE(page.findChild<QLabel *>("createAssessmentTitleError")->isVisibleTo(&page));
    ASSERT_TRUE(testutil::settle());
    EXPECT_FALSE(backend.last("createAssessment"));

    total->clear();
    QTest::keyClicks(total, "50");
    for (int i = 0; i < 3; ++i)
        page.addSection();
    const auto names = page.findChildren<QLineEdit *>("createAssessmentSectionName");
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names[2]->accessibleName(), "Section 3 Name");
    QTest::keyClicks(names[0], "Algebra");
    // Section marks that do not read as a whole number of 1 or more are refused, not stored as 0;
    // so is a total below 1.
    const auto marks = page.findChildren<QLineEdit *>("createAssessmentSectionMarks");
    for (const char *bad : {"7x", "12.5", "", "-5", "0"}) {
        marks[0]->setText(QString::fromLatin1(bad));
        marks[1]->setText("10");
        marks[2]->setText("10");
        create->click();
        EXPECT_EQ(page.findChild<QLabel *>("createAssessmentSectionsError")->text(),
                  "Section 1: enter its marks as a whole number of 1 or more") << bad;
    }
    marks[0]->setText("30");
    total->setText("-50");
    create->click();
    EXPECT_EQ(page.findChild<QLabel *>("createAssessmentTotalError")->text(), "The total marks must be 1 or more");
    ASSERT_TRUE(testutil::settle());
    EXPECT_FALSE(backend.last("createAssessment"));
    EXPECT_FALSE(page.findChild<QLabel *>("createAssessmentSectionsError")->isVisibleTo(&page));
    total->setText("50");
    backend.reply("createAssessment", refusal("Duplicate title"));
    create->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(backend.last("createAssessment")); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(toastTexts().contains("Error: Failed to create assessment")); }));
    EXPECT_EQ(sent("createAssessment", "KlasID"), "411");
    EXPECT_EQ(sent("createAssessment", "SubjectID"), "4");
    EXPECT_EQ(sent("createAssessment", "TotalMarks"), "50");
    EXPECT_EQ(sent("createAssessment", "StorageType"), "server");
    EXPECT_EQ(sent("createAssessment", "Sections"),
              R"([{"SectionName":"Algebra","SectionOrder":1,"TotalMarks":30,"Rubric":""},)"
              R"({"SectionName":"","SectionOrder":2,"TotalMarks":10,"Rubric":""},{"SectionName":"","SectionOrder":3,"TotalMarks":10,"Rubric":""}])");
    EXPECT_FALSE(routes.contains("back"));
    EXPECT_EQ(title->text(), "Term test"); // kept
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(page.createEnabled()); }));

    backend.reply("createAssessment", ok(Json{{"assessment_id", 77}}));
    create->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(toastTexts().contains("Success: Assessment created successfully")); }));
    EXPECT_EQ(backend.count("createAssessment"), 2);
}

// The title and the section names are one line each: a name pasted with its line break kept
// it, and the paper was listed under two lines. The lines are joined with a blank.
TEST_F(AssessmentsTest, CreateJoinsAPastedTitleOrSectionNameIntoOneLine) {
    controller();
    backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", false}}}}));
    CreateAssessmentScreen page;
    page.show();
    page.addSection();
    auto *title = page.findChild<QLineEdit *>("createAssessmentTitle");
    auto *name = page.findChild<QLineEdit *>("createAssessmentSectionName");
    ASSERT_TRUE(title && name);
    const std::pair<QString, QString> pasted[] = {
        {"Term 1\nAlgebra", "Term 1 Algebra"}, {"Algebra\r\n", "Algebra"}, {"O'Brien's <b>quiz</b>", "O'Brien's <b>quiz</b>"},
        {QString::fromUtf8("\xd8\xa7\xd8\xae\xd8\xaa\xd8\xa8\xd8\xa7\xd8\xb1\n\xf0\x9f\x93\x90"),
         QString::fromUtf8("\xd8\xa7\xd8\xae\xd8\xaa\xd8\xa8\xd8\xa7\xd8\xb1 \xf0\x9f\x93\x90")}};
    for (const auto &[typed, shown] : pasted) {
        for (QLineEdit *f : {title, name}) {
            f->clear();
            f->insert(typed);
            EXPECT_EQ(f->text(), shown) << f->objectName().toStdString() << " " << typed.toStdString();
        }
    }
    name->clear();
    name->insert("Term 1\nAlgebra");
    title->clear();
    title->insert("Term 1\nAlgebra");
    EXPECT_EQ(page.sections().value(0).name, "Term 1 Algebra"); // what the request carries
    EXPECT_EQ(page.request().title, "Term 1 Algebra");
}

// "Create Assessment" pressed from the keyboard is off while the request is out, and the keyboard
// went on to the next control, round to the app bar's Back: after a refusal the next Space left
// the page and the form with it. The keyboard waits on the page and is back on the button.
// Tab goes through the form as it stands: made after the rest of it, a section's fields came after
// 'Create Assessment', so Tab from its marks left the form and Tab from 'Add Section' skipped every
// section; and the classes' Retry under Class came after Storage Location.
TEST_F(AssessmentsTest, TabGoesThroughTheFormInTheOrderItShows) {
    controller();
    CreateAssessmentScreen page;
    page.resize(800, 600);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    auto *add = page.findChild<QPushButton *>("createAssessmentAddSection");
    ASSERT_TRUE(add);
    add->setFocus();
    QTest::keyClick(add, Qt::Key_Space);
    QTest::keyClick(add, Qt::Key_Space);
    testutil::drainEvents(); // the new cards are shown
    const QList<QLineEdit *> names = page.findChildren<QLineEdit *>("createAssessmentSectionName");
    const QList<QLineEdit *> marks = page.findChildren<QLineEdit *>("createAssessmentSectionMarks");
    ASSERT_EQ(names.size(), 2);
    ASSERT_EQ(marks.size(), 2);
    auto field = [&](const char *name) { return page.findChild<QWidget *>(name); };
    auto *retry = page.findChild<LoadFailedView *>("createAssessmentClassFailed")->retryButton();
    ASSERT_TRUE(testutil::waitUntil([&] { return retry->isVisible(); })); // the classes were not answered
    // The form top to bottom (the classes' Retry under Class), each section's name and marks, Add
    // Section: forward, then back.
    // The subject is off until a class is chosen.
    const QList<QWidget *> order{field("createAssessmentClass"), retry, field("createAssessmentTitle"),
                                 field("createAssessmentDescription"), field("createAssessmentTotal"), field("createAssessmentStorage"),
                                 field("createAssessmentSetupCloud"), names[0], marks[0], names[1], marks[1], add};
    order.first()->setFocus();
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(page.focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(page.focusWidget(), order[i]) << i << " " << (page.focusWidget() ? page.focusWidget()->objectName().toStdString() : "(none)");
    }
    for (int i = int(order.size()) - 2; i >= 0; --i) {
        QTest::keyClick(page.focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(page.focusWidget(), order[i]) << i << " " << (page.focusWidget() ? page.focusWidget()->objectName().toStdString() : "(none)");
    }
}

TEST_F(AssessmentsTest, CreatePressedFromTheKeyboardKeepsItThroughARefusal) {
    controller();
    backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "411"}, {"VakPrefix", "Maths 10A"}, {"TID", "2001"}}})));
    backend.reply("getSubjectsFromKlas", Json{{"success", true}, {"data", Json::array({Json{{"Id", 1}, {"Subject_ID", 7}, {"Name", "Mathematics"}}})}});
    backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", false}}}}));
    CreateAssessmentScreen page;
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    auto *klas = page.findChild<QComboBox *>("createAssessmentClass");
    auto *subject = page.findChild<QComboBox *>("createAssessmentSubject");
    auto *create = page.findChild<KButton *>("createAssessmentCreate");
    ASSERT_TRUE(testutil::waitUntil([&] { return klas->count() == 1; }));
    klas->setCurrentIndex(0);
    ASSERT_TRUE(testutil::waitUntil([&] { return subject->count() == 1 && subject->currentIndex() == 0; }));
    page.findChild<QLineEdit *>("createAssessmentTitle")->setText("Term test");
    page.findChild<QLineEdit *>("createAssessmentTotal")->setText("50");
    ASSERT_TRUE(page.createEnabled());
    backend.reply("createAssessment", refusal("Duplicate title"));
    backend.delay("createAssessment", 100);
    create->setFocus();
    ASSERT_EQ(page.focusWidget(), create);
    QTest::keyClick(create, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(backend.last("createAssessment")); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Error: Failed to create assessment") && page.createEnabled(); }));
    ASSERT_TRUE(testutil::settle());
    ASSERT_TRUE(page.focusWidget());
    EXPECT_EQ(page.focusWidget()->objectName().toStdString(), "createAssessmentCreate");
}

// A confirmed creation closes the create page only while it is on top: a dialog or a page the
// teacher opened while the request was out stays, and so does the form under it, whose Create
// then sends nothing more (it made the same assessment a second time).
TEST_F(AssessmentsTest, CreatedAssessmentClosesOnlyItsOwnPage) {
    useRealNavigator();
    QWidget window;
    showNavigatorOn(window, 900, 700);
    Navigator &nav = Navigator::instance();
    controller();
    backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "411"}, {"VakPrefix", "Maths 10A"}, {"TID", "2001"}}})));
    backend.reply("getSubjectsFromKlas", Json{{"success", true}, {"data", Json::array({Json{{"Id", 1}, {"Subject_ID", 7}, {"Name", "Mathematics"}}})}});
    backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", false}}}}));
    backend.reply("createAssessment", ok(Json{{"assessment_id", 77}}));
    backend.delay("createAssessment", 200);
    struct Case {
        const char *name;
        std::function<void()> openOver; // opened while the request is out; null: nothing
    } cases[] = {
        {"nothing over the page", nullptr},
        {"a dialog over the page", [] { fireAndForget(Navigator::instance().showDialog(new QLabel("over")), "dialog over"); }},
        {"a page over the page", [] { fireAndForget(Navigator::instance().push([] { return new QLabel("other"); }), "page over"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(nav.depth(), 1);
        auto *page = new CreateAssessmentScreen();
        fireAndForget(nav.push([page] { return page; }), "create page");
        auto *klas = page->findChild<QComboBox *>("createAssessmentClass");
        auto *subject = page->findChild<QComboBox *>("createAssessmentSubject");
        ASSERT_TRUE(testutil::waitUntil([&] { return klas->count() == 1; }));
        klas->setCurrentIndex(0);
        ASSERT_TRUE(testutil::waitUntil([&] { return subject->count() == 1; }));
        subject->setCurrentIndex(0);
        QTest::keyClicks(page->findChild<QLineEdit *>("createAssessmentTitle"), "Term test");
        QTest::keyClicks(page->findChild<QLineEdit *>("createAssessmentTotal"), "50");
        toaster.shown.clear();
        const int sent = backend.count("createAssessment");
        page->findChild<KButton *>("createAssessmentCreate")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("createAssessment") == sent + 1; }));
        if (c.openOver)
            c.openOver();
        QWidget *over = c.openOver ? nav.topWidget() : nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Success: Assessment created successfully"); }));
        ASSERT_TRUE(testutil::waitForAnswers()); // and what the answer set off
        if (!c.openOver) {
            EXPECT_EQ(nav.depth(), 1);
            EXPECT_NE(nav.currentPage(), page);
            continue;
        }
        EXPECT_EQ(nav.topWidget(), over);
        EXPECT_EQ(nav.depth(), 3);
        nav.back();
        EXPECT_EQ(nav.currentPage(), page);
        EXPECT_FALSE(nav.isOverlayOpen());
        // The form left under it creates nothing more: pressed again, or Enter in its last field.
        auto *create = page->findChild<KButton *>("createAssessmentCreate");
        create->click();
        QTest::keyClick(page->findChild<QLineEdit *>("createAssessmentTotal"), Qt::Key_Return);
        page->submit();
        ASSERT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(backend.count("createAssessment"), sent + 1);
        EXPECT_FALSE(page->createEnabled());
        nav.back();
        ASSERT_EQ(nav.depth(), 1);
    }
}

// Back on a filled form dropped the title, the sections and their marks without a word; it asks
// first (No keeps the page and what was typed), as closing the window does, and an empty form
// goes at once.
TEST_F(AssessmentsTest, CreateAsksBeforeBackDropsAFilledForm) {
    useRealNavigator();
    QWidget window;
    showNavigatorOn(window, 900, 700);
    Navigator &nav = Navigator::instance();
    controller();
    backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "411"}, {"VakPrefix", "Maths 10A"}, {"TID", "2001"}}})));
    backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", false}}}}));
    auto answer = [&](bool yes) {
        if (!testutil::waitUntil([&] { return nav.isOverlayOpen(); }))
            return false;
        auto *rows = nav.topWidget()->findChild<KButtonRows *>();
        if (!rows)
            return false;
        (yes ? rows->rightButton() : rows->leftButton())->handleTap();
        return testutil::waitUntil([&] { return !nav.isOverlayOpen(); });
    };
    const struct {
        const char *name;
        std::function<void(CreateAssessmentScreen &)> fill; // null: left empty
    } cases[] = {
        {"empty", nullptr},
        {"a title", [](CreateAssessmentScreen &p) { QTest::keyClicks(p.findChild<QLineEdit *>("createAssessmentTitle"), "Term test"); }},
        {"a section", [](CreateAssessmentScreen &p) { p.addSection(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(nav.depth(), 1);
        auto *page = new CreateAssessmentScreen();
        fireAndForget(nav.push([page] { return page; }), "create page");
        ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentPage() == page; }));
        auto *back = page->findChild<QToolButton *>("plainAppBarBack");
        ASSERT_TRUE(back);
        if (c.fill) {
            c.fill(*page);
            EXPECT_TRUE(UnsavedInput::any()) << "closing the window asks too";
            back->click();
            ASSERT_TRUE(answer(false)); // No: the page and the form stay
            EXPECT_EQ(nav.currentPage(), page);
            EXPECT_TRUE(page->hasInput());
            back->click();
            ASSERT_TRUE(answer(true));
        } else {
            EXPECT_FALSE(UnsavedInput::any());
            back->click();
            EXPECT_FALSE(nav.isOverlayOpen());
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return nav.depth() == 1; }));
    }
}

TEST_F(AssessmentsTest, CreateOffersConnectedDrivesAndDescribesTheChoice) {
    controller();
    backend.reply("getClassesTeacher", ok(Json::array()));
    backend.reply("getClasses", ok(Json::array()));
    backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", true}}}}));
    CreateAssessmentScreen page;
    page.show();
    auto *storage = page.findChild<QComboBox *>("createAssessmentStorage");
    auto *hint = page.findChild<QLabel *>("createAssessmentStorageHint");
    EXPECT_EQ(hint->text(), "PDFs will be stored on Quorvale server");
    ASSERT_TRUE(testutil::waitUntil([&] { return (storage->count()) == (2); }));
    EXPECT_TRUE(page.findChild<QLabel *>("createAssessmentCloudBadge")->isVisibleTo(&page));
    EXPECT_FALSE(page.findChild<QPushButton *>("createAssessmentSetupCloud")->isVisibleTo(&page));
    storage->activated(1);
    EXPECT_EQ(page.storageType(), "google_drive");
    EXPECT_EQ(hint->text(), "PDFs will be stored in Google Drive and auto-shared with teachers");
    // The drive disconnected meanwhile: its choice goes, and the scripts go to the server again.
    backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", false}}}}));
    await(AssessmentController::ensure().checkCloudAccounts());
    EXPECT_EQ(storage->count(), 1);
    EXPECT_EQ(page.storageType(), "server");
    EXPECT_EQ(storage->currentText(), "Server Storage (Default)");
    EXPECT_EQ(hint->text(), "PDFs will be stored on Quorvale server");
    ASSERT_TRUE(testutil::waitUntil([&] { return (page.findChild<QLabel *>("createAssessmentClassHint")->text()) == (QStringLiteral("No classes found")); }));
    EXPECT_FALSE(page.createEnabled());
}

TEST_F(AssessmentsTest, CreateSaysWhenTheClassesCouldNotBeLoaded) {
    controller();
    backend.reply("getClassesTeacher", Json{{"message", "Server Error"}}, 500);
    backend.reply("getClasses", refusal("Try again later"));
    backend.reply("getCloudAccountStatus", ok(Json::object()));
    CreateAssessmentScreen page;
    page.show();
    auto *failed = page.findChild<LoadFailedView *>("createAssessmentClassFailed");
    ASSERT_TRUE(failed);
    ASSERT_TRUE(testutil::waitUntil([&] { return failed->isVisibleTo(&page); }));
    EXPECT_EQ(failed->message(), "Your classes could not be loaded");
    EXPECT_EQ(page.findChild<QComboBox *>("createAssessmentClass")->count(), 0);
    EXPECT_FALSE(page.createEnabled());

    // Retry reads the classes again.
    backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "411"}, {"VakPrefix", "10A Maths"}}})));
    failed->retryButton()->click();
    auto *classes = page.findChild<QComboBox *>("createAssessmentClass");
    ASSERT_TRUE(testutil::waitUntil([&] { return classes->count() == 1; }, testutil::scaledWaitMs(15000)));
    EXPECT_FALSE(failed->isVisibleTo(&page));
}

// The teacher's own classes could not be read (a body that is no JSON, or an error status): the
// form says so, and does not offer the school's classes in their place as if they were the
// teacher's. The backend's refusal is its word that the teacher has none: the school's are offered.
TEST_F(AssessmentsTest, CreateDoesNotOfferTheSchoolsClassesForATeachersUnreadClasses) {
    controller();
    backend.reply("getClasses", ok(Json::array({Json{{"ID", "500"}, {"VakPrefix", "Art 12C"}}})));
    backend.reply("getCloudAccountStatus", ok(Json::object()));
    StandInReply html;
    html.body = "<html>Fatal error</html>";
    html.contentType = "text/html";
    for (const StandInReply &failure : {html, StandInReply::json(Json::object(), 500)}) {
        SCOPED_TRACE(failure.status);
        backend.replySequence("getClassesTeacher", {failure});
        CreateAssessmentScreen page;
        page.show();
        auto *hint = page.findChild<QLabel *>("createAssessmentClassHint");
        ASSERT_TRUE(testutil::waitUntil([&] { return hint->text() == QStringLiteral("Your classes could not be loaded"); }, testutil::scaledWaitMs(15000)));
        EXPECT_EQ(page.findChild<QComboBox *>("createAssessmentClass")->count(), 0);
        EXPECT_EQ(backend.count("getClasses"), 0);
        EXPECT_FALSE(page.createEnabled());
    }
    backend.reply("getClassesTeacher", refusal("No classes"));
    CreateAssessmentScreen page;
    page.show();
    auto *classes = page.findChild<QComboBox *>("createAssessmentClass");
    ASSERT_TRUE(testutil::waitUntil([&] { return classes->count() == 1; }, testutil::scaledWaitMs(15000)));
    EXPECT_EQ(classes->itemText(0), "Art 12C");
    EXPECT_EQ(backend.count("getClasses"), 1);
    EXPECT_NE(page.findChild<QLabel *>("createAssessmentClassHint")->text(), "Your classes could not be loaded");
}

// Another school chosen while the form is open: the class chosen was the other school's, and
// Create sent it (with its subject and a drive the new school may not have) as the new school's
// assessment. The form now offers the new school's classes, nothing chosen, and reads its drives.
TEST_F(AssessmentsTest, CreateOffersTheClassesOfTheSchoolChosenMeanwhile) {
    controller();
    for (const char *role : {"2", "3"}) {
        SCOPED_TRACE(std::string("role at the new school: ") + role);
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        setRole("2");
        backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "411"}, {"VakPrefix", "Maths 10A"}, {"TID", "2001"}}})));
        backend.reply("getSubjectsFromKlas", Json{{"success", true}, {"data", Json::array({Json{{"Id", 1}, {"Subject_ID", 7}, {"Name", "Mathematics"}}})}});
        backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", true}}}}));
        CreateAssessmentScreen page;
        page.show();
        auto *klas = page.findChild<QComboBox *>("createAssessmentClass");
        auto *subject = page.findChild<QComboBox *>("createAssessmentSubject");
        ASSERT_TRUE(testutil::waitUntil([&] { return klas->count() == 1; }));
        klas->setCurrentIndex(0);
        ASSERT_TRUE(testutil::waitUntil([&] { return page.createEnabled(); }));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getCloudAccountStatus") > 0 && !AssessmentController::ensure().isCheckingCloud.get(); }));
        const int cloudReads = backend.count("getCloudAccountStatus");
        const int classReads = backend.count("getClassesTeacher");

        backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "611"}, {"VakPrefix", "Maths 6A"}, {"TID", "2001"}},
                                                           Json{{"ID", "612"}, {"VakPrefix", "Life Skills 7A"}, {"TID", "2001"}}})));
        backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", false}}}}));
        signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        ChannelsModel other;
        other.ChannelID = QStringLiteral("502");
        other.roleId = QString::fromLatin1(role);
        channels->selectedChannel.set(other);
        if (QLatin1String(role) == QLatin1String("2")) {
            ASSERT_TRUE(testutil::waitUntil([&] { return klas->count() == 2; }));
            EXPECT_EQ(klas->itemText(0), "Maths 6A");
            EXPECT_EQ(backend.last("getClassesTeacher")->field("SID"), "502");
            EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("getCloudAccountStatus") > cloudReads; })); // the new school's drives
        } else {
            // A parent there is offered none of that school's classes.
            EXPECT_TRUE(testutil::waitForAnswers());
            EXPECT_EQ(klas->count(), 0);
            EXPECT_EQ(backend.count("getClassesTeacher"), classReads);
        }
        EXPECT_EQ(klas->currentIndex(), -1);
        EXPECT_EQ(subject->count(), 0);
        EXPECT_FALSE(page.createEnabled());
        EXPECT_TRUE(page.request().klasId.isEmpty());
    }
}

TEST_F(AssessmentsTest, TimeRemainingTexts) {
    struct Case {
        int processed, total;
        std::optional<qint64> ms;
        const char *text;
    } cases[] = {{0, 4, 30000, "~ 2m remaining"}, {3, 4, 30000, "~ 30s remaining"}, {1, 4, 30000, "~ 2m remaining"},
                 {2, 4, 30000, "~ 1m remaining"}, {4, 4, 30000, "Wrapping up…"},    {5, 4, 30000, "Wrapping up…"},
                 {0, 4, std::nullopt, "Estimating…"}, {1, 4, 0, "Estimating…"},      {1, 4, -5, "Estimating…"}};
    for (const Case &c : cases)
        EXPECT_EQ(BulkMarkProgressOverlay::formatEta(c.processed, c.total, c.ms), QString::fromUtf8(c.text)) << c.processed;
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 0));
    EXPECT_EQ(LearnerListScreen::msPerScript(start, start.addMSecs(90500), 3), 30166);
    EXPECT_EQ(LearnerListScreen::msPerScript(start, start, 3), std::nullopt);
    EXPECT_EQ(LearnerListScreen::msPerScript(start, start.addSecs(10), 0), std::nullopt);
    EXPECT_EQ(LearnerListScreen::msPerScript(std::nullopt, start, 2), std::nullopt);
}

// The grid is built again at each load, and every card has one name: the card that had the
// keyboard went, and Tab began again at the page's top. The same learner's new card takes it, on
// a reload in view and on one under the marking screen the card opened (Back had no card to give
// the keyboard back to).
TEST_F(AssessmentsTest, TheLearnerGridKeepsTheKeyboardOnTheSameLearnerThroughAReload) {
    QWidget window;
    showNavigatorOn(window, 900, 700);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Navigator &nav = Navigator::instance();
    AssessmentController &c = controller();
    const Assessment a = Assessment::fromJson(paper(31, "Algebra", "published", 50, 1, 3));
    const Json rows = Json::array({script(5001, "Thabo Nkosi", "marked", 41), script(5002, "Lerato Mahlangu", "uploaded"),
                                   script(5003, "Sipho Zulu", "uploaded")});
    backend.reply("getLearnersForMarking", ok(rows));
    backend.reply("getMarkingProgress", ok(Json::object()));
    auto *page = new LearnerListScreen(a);
    fireAndForget(nav.push([page] { return page; }), "learner list");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cardTexts().size() == 3 && !c.isLoading.get(); }));
    auto card = [&](const QString &name) -> QWidget * {
        for (QWidget *w : page->findChildren<QWidget *>("learnerCard"))
            if (w->accessibleName() == name && w->isVisible())
                return w;
        return nullptr;
    };
    auto focused = [&] {
        QWidget *f = window.focusWidget();
        return f ? f->objectName() + "/" + f->accessibleName() : QString("(none)");
    };
    // Lerato marked and listed first after the save.
    const Json saved = Json::array({script(5002, "Lerato Mahlangu", "marked", 30), script(5001, "Thabo Nkosi", "marked", 41),
                                    script(5003, "Sipho Zulu", "uploaded")});
    backend.reply("getLearnersForMarking", ok(saved));

    ASSERT_TRUE(testutil::waitUntil([&] { return card("Lerato Mahlangu") != nullptr; })); // cards are shown a turn after they are built
    card("Lerato Mahlangu")->setFocus();
    await(c.fetchLearnersForMarking(31));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cardTexts().value(0).startsWith("Lerato"); }));
    EXPECT_EQ(focused(), "learnerCard/Lerato Mahlangu");

    backend.reply("getLearnersForMarking", ok(rows));
    QTest::keyClick(window.focusWidget(), Qt::Key_Return); // opens the marking screen
    ASSERT_TRUE(testutil::waitUntil([&] { return routes.contains("push /assessments/31/mark/5002"); }));
    fireAndForget(nav.push([] { return new QLabel("marking"); }), "marking screen");
    ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentPage() != page; }));
    await(c.fetchLearnersForMarking(31)); // the save reloads the list under it
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cardTexts().value(0).startsWith("Thabo"); }));
    nav.back();
    ASSERT_TRUE(testutil::waitUntil([&] { return focused() == "learnerCard/Lerato Mahlangu"; })) << focused().toStdString();
    EXPECT_TRUE(page->isAncestorOf(window.focusWidget()));
    nav.resetForTests();
}

// The list's cards are built again at each load, also at a load made by the learner list opened
// from one of them: the card with the keyboard went with them, and Back from the learner list
// left the keyboard nowhere (Tab began again at the page's top). The same assessment's new card
// takes it back.
TEST_F(AssessmentsTest, TheAssessmentListKeepsTheKeyboardOnTheSameCard) {
    QWidget window;
    showNavigatorOn(window, 900, 700);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Navigator &nav = Navigator::instance();
    const Json list = Json::array({paper(1, "Algebra", "published", 50, 1, 3), paper(2, "Functions", "draft", 50, 0, 3)});
    AssessmentController &c = controller(list);
    backend.reply("getAssessments", ok(list));
    auto *page = new AssessmentListScreen();
    fireAndForget(nav.push([page] { return page; }), "assessment list");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cardTexts().size() == 2 && !c.isLoading.get(); }));
    auto card = [&](const QString &name) -> QWidget * {
        for (QWidget *w : page->findChildren<QWidget *>("assessmentCard"))
            if (w->accessibleName() == name && w->isVisible())
                return w;
        return nullptr;
    };
    auto focused = [&] {
        QWidget *f = window.focusWidget();
        return f ? f->objectName() + "/" + f->accessibleName() : QString("(none)");
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return card("Functions") != nullptr; }));
    card("Functions")->setFocus();
    await(c.fetchAssessments());
    ASSERT_TRUE(testutil::waitUntil([&] { return card("Functions") != nullptr; }));
    EXPECT_EQ(focused(), "assessmentCard/Functions");

    QTest::keyClick(window.focusWidget(), Qt::Key_Return); // opens the assessment's learners
    ASSERT_TRUE(testutil::waitUntil([&] { return routes.contains("push /assessments/2/learners"); }));
    fireAndForget(nav.push([] { return new QLabel("learners"); }), "learner list");
    ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentPage() != page; }));
    await(c.fetchAssessments()); // a load under it builds the cards again
    nav.back();
    ASSERT_TRUE(testutil::waitUntil([&] { return focused() == "assessmentCard/Functions"; })) << focused().toStdString();
    EXPECT_TRUE(page->isAncestorOf(window.focusWidget()));
    nav.resetForTests();
}

// The dashboard builds its recent cards again at each load and its quick actions again when the
// cloud accounts are read (also under the page a card opened): the keyboard on a card went with it.
TEST_F(AssessmentsTest, TheDashboardKeepsTheKeyboardOnTheSameCard) {
    setRole("1");
    QWidget window;
    showNavigatorOn(window, 900, 700);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Navigator &nav = Navigator::instance();
    const Json list = Json::array({paper(1, "Algebra", "published", 50, 1, 3), paper(2, "Functions", "draft", 50, 0, 3)});
    AssessmentController &c = controller(list);
    backend.reply("getAssessments", ok(list));
    backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", true}}}}));
    const int listsAsked = backend.count("getAssessments");
    const int cloudAsked = backend.count("getCloudAccountStatus");
    auto *page = new AssessmentDashboard();
    fireAndForget(nav.push([page] { return page; }), "dashboard");
    // The page's own first loads ended (they start a frame after it is shown): landing later, they
    // would build the cards again in the middle of a step.
    ASSERT_TRUE(testutil::waitUntil([&] {
        return backend.count("getAssessments") > listsAsked && backend.count("getCloudAccountStatus") > cloudAsked &&
               page->recentTexts().size() == 2 && !c.isLoading.get() && !c.isCheckingCloud.get();
    }));
    auto card = [&](const char *object, const QString &name) -> QWidget * {
        for (QWidget *w : page->findChildren<QWidget *>(QString::fromLatin1(object)))
            if (w->accessibleName() == name && w->isVisible())
                return w;
        return nullptr;
    };
    auto focused = [&] {
        QWidget *f = window.focusWidget();
        return f ? f->objectName() + "/" + f->accessibleName() : QString("(none)");
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return card("assessmentRecentCard", "Functions") != nullptr; }));
    card("assessmentRecentCard", "Functions")->setFocus();
    await(c.fetchAssessments());
    ASSERT_TRUE(testutil::waitUntil([&] { return card("assessmentRecentCard", "Functions") != nullptr; }));
    EXPECT_EQ(focused(), "assessmentRecentCard/Functions");

    // Found again at each try: a card is not held over a wait in which it may be built again.
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *cloud = card("assessmentQuickAction", "Cloud Storage");
        if (cloud)
            cloud->setFocus();
        return cloud && cloud->hasFocus();
    }));
    QTest::keyClick(window.focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(testutil::waitUntil([&] { return routes.contains("push /assessments/cloud-setup"); }));
    fireAndForget(nav.push([] { return new QLabel("cloud setup"); }), "cloud setup");
    ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentPage() != page; }));
    backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", Json{{"connected", false}}}}));
    await(c.checkCloudAccounts()); // the quick actions are built again under it
    nav.back();
    ASSERT_TRUE(testutil::waitUntil([&] { return focused() == "assessmentQuickAction/Cloud Storage"; })) << focused().toStdString();
    nav.resetForTests();
}

TEST_F(AssessmentsTest, LearnerGridAndTheAIRunOverlayThatOutlivesNothing) {
    AssessmentController &c = controller();
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    const Assessment a = Assessment::fromJson(paper(31, "Algebra", "published", 50, 1, 4));
    backend.reply("getLearnersForMarking",
                  ok(Json::array({script(5001, "Thabo Nkosi", "marked", 41.6), script(5002, "Lerato Mahlangu", "uploaded"),
                                  script(5003, "Sipho Zulu", "not_uploaded"), script(5004, "Annika Botha", "marking_in_progress")})));
    backend.reply("getMarkingProgress", ok(Json{{"TotalLearners", 4}, {"Marked", 1}, {"Uploaded", 1}, {"InProgress", 1},
                                                {"AveragePercentage", 83.2}}));
    auto page = std::make_unique<LearnerListScreen>(a);
    page->resize(900, 700);
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return (page->cardTexts().size()) == (4); }));
    EXPECT_EQ(c.currentAssessment.get()->id, 31);
    EXPECT_EQ(page->cardTexts(), QStringList({"Thabo Nkosi | 42/50", "Lerato Mahlangu", "Sipho Zulu | no script", "Annika Botha"}));
    // The state each card shows by its icon, as a screen reader hears it.
    QStringList described;
    for (auto *card : page->findChildren<QWidget *>(QStringLiteral("learnerCard")))
        described << card->accessibleName() + QStringLiteral(": ") + card->accessibleDescription();
    EXPECT_EQ(described, QStringList({"Thabo Nkosi: Marked, 42/50", "Lerato Mahlangu: Uploaded, to mark", "Sipho Zulu: Not uploaded",
                                      "Annika Botha: Marking in progress"}));
    ASSERT_TRUE(testutil::waitUntil([&] { return (page->summaryTexts()) == (QStringList({"Total: 4", "Marked: 1", "To Mark: 2", "Class Average: 83.2%"})); }));
    // Each figure as a screen reader hears it: with its caption (named by the caption alone, the
    // figure itself was never heard).
    QStringList heard;
    for (auto *figure : page->findChildren<QLabel *>(QStringLiteral("learnerListFigure")))
        heard << QAccessible::queryAccessibleInterface(figure)->text(QAccessible::Name);
    EXPECT_EQ(heard, QStringList({"Total: 4", "Marked: 1", "To Mark: 2"}));
    ASSERT_TRUE(page->bulkButton());
    EXPECT_EQ(page->bulkButton()->toolTip(), "AI-mark 1 uploaded script");
    EXPECT_TRUE(page->bulkButton()->isEnabled());
    EXPECT_TRUE(page->pressCard(1));
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(routes.contains("push /assessments/31/mark/5002")); }));

    backend.reply("requestAIMarkingBulk", ok(Json{{"queued_count", 1}}));
    backend.replySequence("getAIMarkingProgress",
                          {StandInReply::json(ok(Json{{"queued", 3}, {"in_progress", 1}, {"done", 0}})),
                           StandInReply::json(ok(Json{{"queued", 1}, {"in_progress", 1}, {"done", 1}, {"failed", 1}})),
                           StandInReply::json(ok(Json{{"queued", 0}, {"in_progress", 0}, {"done", 3}, {"failed", 1}}))});
    page->setConfirmAnswerForTests(true);
    await(page->confirmAndStartBulkAIMark());
    BulkMarkProgressOverlay *overlay = page->overlay();
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_FALSE(page->bulkButton()->isEnabled());
    EXPECT_EQ(overlay->countText(), "0 / 4");
    EXPECT_EQ(overlay->etaText(), "Estimating…");
    Clock::advance(4000);
    ASSERT_TRUE(testutil::waitUntil([&] { return (overlay->countText()) == (QStringLiteral("2 / 4")); }));
    EXPECT_EQ(overlay->etaText(), "~ 4s remaining");
    EXPECT_EQ(overlay->failedText(), "1 failed — review on completion");
    overlay->toggleButton()->click();
    EXPECT_EQ(overlay->statusText(), "Marking paused");
    EXPECT_EQ(overlay->etaText(), "Polling paused — backend keeps running");
    EXPECT_EQ(overlay->toggleText(), "Resume");
    overlay->toggleButton()->click(); // resuming reads the progress at once
    ASSERT_TRUE(testutil::waitUntil([&] { return (overlay->countText()) == (QStringLiteral("4 / 4")); }));
    EXPECT_FALSE(c.isBulkRunning.get());
    EXPECT_TRUE(overlay->isVisible()); // the last counts stay until "Close"
    EXPECT_EQ(overlay->etaText(), "Wrapping up…");
    overlay->closeButton()->click();
    EXPECT_FALSE(overlay->isVisible());
    Clock::reset();
}

// Opened by its address with only the id, the grid takes the assessment as the list holds it, and a
// score is never shown out of 0 marks.
TEST_F(AssessmentsTest, ALearnerListOpenedByIdShowsScoresOutOfThePapersMarks) {
    controller(Json::array({paper(31, "Algebra", "published", 50, 1, 2)}));
    Json unknownTotal = script(5002, "Lerato Mahlangu", "marked", 30);
    Json rowTotal = script(5001, "Thabo Nkosi", "marked", 41.6);
    rowTotal["AssessmentTotalMarks"] = 40;
    backend.reply("getLearnersForMarking", ok(Json::array({rowTotal, unknownTotal})));
    backend.reply("getMarkingProgress", ok(Json::object()));
    Assessment byId;
    byId.id = 31;
    LearnerListScreen listed(byId);
    listed.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return listed.cardTexts().size() == 2; }));
    EXPECT_EQ(listed.assessment().title, "Algebra");
    EXPECT_EQ(listed.cardTexts(), QStringList({"Thabo Nkosi | 42/50", "Lerato Mahlangu | 30/50"}));

    byId.id = 32; // not in the list: the row's marks, else the score alone
    LearnerListScreen unlisted(byId);
    unlisted.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return unlisted.cardTexts().size() == 2; }));
    EXPECT_EQ(unlisted.cardTexts(), QStringList({"Thabo Nkosi | 42/40", "Lerato Mahlangu | 30"}));
}

// Back from the bulk upload, the scripts it stored were still shown as not uploaded, their cards
// opened nothing and the AI run had none to mark: the learners are read again.
TEST_F(AssessmentsTest, LearnersAreReadAgainOnceTheBulkUploadCloses) {
    controller(Json::array({paper(31, "Algebra", "published", 50, 0, 1)}));
    backend.reply("getLearnersForMarking", ok(Json::array({script(5002, "Lerato Mahlangu", "not_uploaded")})));
    backend.reply("getMarkingProgress", ok(Json{{"TotalLearners", 1}, {"NotUploaded", 1}}));
    LearnerListScreen page(Assessment::fromJson(paper(31, "Algebra", "published", 50, 0, 1)));
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.cardTexts() == QStringList{"Lerato Mahlangu | no script"}; }));
    backend.reply("getLearnersForMarking", ok(Json::array({script(5002, "Lerato Mahlangu", "uploaded")})));
    backend.reply("getMarkingProgress", ok(Json{{"TotalLearners", 1}, {"Uploaded", 1}}));
    page.findChild<QPushButton *>(QStringLiteral("learnerListUpload"))->click(); // the recorder closes it at once
    ASSERT_TRUE(testutil::waitUntil([&] { return page.cardTexts() == QStringList{"Lerato Mahlangu"}; }));
    EXPECT_TRUE(routes.contains("push /assessments/bulk-upload"));
    EXPECT_EQ(page.uploadedLearnerCount(), 1);
    ASSERT_TRUE(page.bulkButton());
    EXPECT_TRUE(page.bulkButton()->isEnabled());
    ASSERT_TRUE(testutil::waitUntil([&] { return page.summaryTexts().contains("To Mark: 1"); }));
}

// A run the backend would not start has no progress to show: the overlay goes and the button is
// offered again.
TEST_F(AssessmentsTest, ARefusedAIRunLeavesNoOverlay) {
    AssessmentController &c = controller();
    backend.reply("getLearnersForMarking", ok(Json::array({script(5002, "Lerato Mahlangu", "uploaded")})));
    backend.reply("getMarkingProgress", ok(Json::object()));
    backend.reply("requestAIMarkingBulk", refusal("The memo has not been read yet"));
    auto page = std::make_unique<LearnerListScreen>(Assessment::fromJson(paper(31, "Algebra", "published", 50, 0, 1)));
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->uploadedLearnerCount() == 1; }));
    page->setConfirmAnswerForTests(true);
    await(page->confirmAndStartBulkAIMark());
    EXPECT_TRUE(toastTexts().contains("Error: Failed to queue AI marking")) << toastTexts().join('|').toStdString();
    EXPECT_FALSE(c.isBulkRunning.get());
    EXPECT_FALSE(page->overlay()->isVisible());
    ASSERT_TRUE(page->bulkButton());
    EXPECT_TRUE(page->bulkButton()->isEnabled());
}

// The run's overlay covers the learners: the keyboard cannot reach the cards or "Upload Scripts"
// under it (Enter there opened a learner's marking, unseen), and it comes back once it goes.
TEST_F(AssessmentsTest, TheKeyboardStaysOutOfTheLearnersUnderTheRunsOverlay) {
    controller();
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    backend.reply("getLearnersForMarking",
                  ok(Json::array({script(5001, "Thabo Nkosi", "uploaded"), script(5002, "Lerato Mahlangu", "uploaded")})));
    backend.reply("getMarkingProgress", ok(Json::object()));
    backend.reply("requestAIMarkingBulk", ok(Json{{"queued_count", 2}}));
    backend.reply("getAIMarkingProgress", ok(Json{{"queued", 2}, {"in_progress", 0}, {"done", 0}}));
    auto page = std::make_unique<LearnerListScreen>(Assessment::fromJson(paper(31, "Algebra", "published", 50, 0, 2)));
    page->resize(900, 700);
    page->show();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->cardTexts().size() == 2; }));
    auto *upload = page->findChild<QPushButton *>(QStringLiteral("learnerListUpload"));
    ASSERT_TRUE(upload);
    upload->setFocus();
    page->setConfirmAnswerForTests(true);
    await(page->confirmAndStartBulkAIMark());
    BulkMarkProgressOverlay *overlay = page->overlay();
    ASSERT_TRUE(overlay->isVisible());
    QWidget *body = upload->parentWidget(); // what the overlay lies over
    const auto covered = [&](QWidget *w) { return w && body->isAncestorOf(w) && !overlay->isAncestorOf(w); };
    EXPECT_TRUE(overlay->isAncestorOf(QApplication::focusWidget())); // taken from "Upload Scripts"
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : page.get(), Qt::Key_Tab);
        EXPECT_FALSE(covered(QApplication::focusWidget())) << "Tab " << i << " reached " << QApplication::focusWidget()->objectName().toStdString();
    }
    EXPECT_FALSE(upload->isEnabled());
    EXPECT_FALSE(routes.contains("push /assessments/31/mark/5001"));
    overlay->closeButton()->click();
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(upload->isEnabled());
    EXPECT_TRUE(page->pressCard(0));
    Clock::reset();
}

// The run's overlay closed from the keyboard ('Close'): the keyboard fell where Qt put it as the
// overlay went, a learner's card, so the next Enter opened that learner's marking. It goes back to
// the control the overlay took it from.
TEST_F(AssessmentsTest, TheKeyboardGoesBackWhereItWasWhenTheRunsOverlayCloses) {
    controller();
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    backend.reply("getLearnersForMarking",
                  ok(Json::array({script(5001, "Thabo Nkosi", "uploaded"), script(5002, "Lerato Mahlangu", "uploaded")})));
    backend.reply("getMarkingProgress", ok(Json::object()));
    backend.reply("requestAIMarkingBulk", ok(Json{{"queued_count", 2}}));
    backend.reply("getAIMarkingProgress", ok(Json{{"queued", 2}, {"in_progress", 0}, {"done", 0}}));
    for (const char *from : {"bulk_ai_mark_button", "learnerListUpload"}) {
        SCOPED_TRACE(from);
        auto page = std::make_unique<LearnerListScreen>(Assessment::fromJson(paper(31, "Algebra", "published", 50, 0, 2)));
        page->resize(900, 700);
        page->show();
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
        ASSERT_TRUE(testutil::waitUntil([&] { return page->cardTexts().size() == 2; }));
        auto *had = page->findChild<QPushButton *>(QString::fromLatin1(from));
        ASSERT_TRUE(had);
        had->setFocus();
        page->setConfirmAnswerForTests(true);
        await(page->confirmAndStartBulkAIMark());
        BulkMarkProgressOverlay *overlay = page->overlay();
        ASSERT_TRUE(overlay->isVisible());
        overlay->closeButton()->setFocus();
        QTest::keyClick(overlay->closeButton(), Qt::Key_Space);
        ASSERT_FALSE(overlay->isVisible());
        ASSERT_TRUE(page->focusWidget());
        EXPECT_EQ(page->focusWidget()->objectName().toStdString(), from);
    }
    Clock::reset();
}

TEST_F(AssessmentsTest, AClosedLearnerListIsNotTouchedByTheRunsLateReads) {
    AssessmentController &c = controller();
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    backend.reply("getLearnersForMarking", ok(Json::array({script(5002, "Lerato Mahlangu", "uploaded")})));
    backend.reply("getMarkingProgress", ok(Json::object()));
    backend.reply("requestAIMarkingBulk", ok(1));
    backend.reply("getAIMarkingProgress", ok(Json{{"queued", 1}, {"in_progress", 0}, {"done", 0}}));
    auto page = std::make_unique<LearnerListScreen>(Assessment::fromJson(paper(31, "Algebra", "published", 50, 0, 1)));
    page->show();
    ASSERT_TRUE(testutil::waitUntil([&] { return (page->uploadedLearnerCount()) == (1); }));
    page->setConfirmAnswerForTests(true);
    await(page->confirmAndStartBulkAIMark());
    EXPECT_TRUE(c.runTimerActive());
    page.reset(); // the screen closes while the run goes on
    backend.delay("getAIMarkingProgress", 200);
    Clock::advance(4000);
    ASSERT_TRUE(testutil::waitUntil([&] { return (backend.requests("getAIMarkingProgress").size()) == (2); }));
    backend.reply("getAIMarkingProgress", ok(Json{{"queued", 0}, {"in_progress", 0}, {"done", 1}}));
    ASSERT_TRUE(testutil::settle()); // the slow read has answered: the next tick reads again
    Clock::advance(4000);
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(!c.isBulkRunning.get()); }));
    EXPECT_FALSE(c.runTimerActive());
    Clock::reset();
}

TEST_F(AssessmentsTest, ARunningAIMarkingShowsOnlyOverItsOwnAssessment) {
    AssessmentController &c = controller();
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    backend.reply("getLearnersForMarking", ok(Json::array({script(5002, "Lerato Mahlangu", "uploaded")})));
    backend.reply("getMarkingProgress", ok(Json::object()));
    backend.reply("requestAIMarkingBulk", ok(1));
    backend.reply("getAIMarkingProgress", ok(Json{{"queued", 1}, {"in_progress", 0}, {"done", 0}}));
    await(c.requestBulkAIMarking(31)); // left running: its learner list was closed without "Close"
    ASSERT_TRUE(c.isBulkRunning.get());
    auto other = std::make_unique<LearnerListScreen>(Assessment::fromJson(paper(32, "Geometry", "published", 50, 0, 1)));
    other->show();
    ASSERT_TRUE(testutil::settle());
    EXPECT_FALSE(other->overlay()->isVisible());
    other.reset();
    auto same = std::make_unique<LearnerListScreen>(Assessment::fromJson(paper(31, "Algebra", "published", 50, 0, 1)));
    same->show();
    EXPECT_TRUE(same->overlay()->isVisible());
    EXPECT_EQ(same->overlay()->etaText(), "Estimating…");
    Clock::reset();
}

TEST_F(AssessmentsTest, ParentsPickAChildAndSeeOnlyThatChildsResults) {
    controller(Json::array({paper(1, "School-wide paper", "published", 50, 5, 10)}));
    ParentAssessmentDashboard none;
    EXPECT_EQ(none.emptyText(), "No learners found");

    LearnersModal zoe;
    zoe.id = QStringLiteral("7003");
    zoe.name = QStringLiteral("Zoe");
    zoe.regKlas = QStringLiteral("4B");
    LearnersModal kagiso;
    kagiso.id = QStringLiteral("7030");
    kagiso.fullName = QStringLiteral("Kagiso Radebe");
    channels->channelLearners.set({zoe, kagiso});
    backend.reply("getLearnerAssessments",
                  ok(Json::array({Json{{"ID", 41}, {"Title", "Spelling"}, {"SubjectName", "English"}, {"KlasName", "4B"},
                                       {"TotalMarks", 20}, {"MarkedLearners", 28}, {"Percentage", "85"}},
                                  Json{{"ID", 42}, {"Title", "Fractions"}, {"SubjectName", "Maths"}, {"KlasName", "4B"},
                                       {"TotalMarks", 30}, {"MarkedLearners", 3}},
                                  Json{{"ID", 43}, {"Title", "Plants"}, {"TotalMarks", 25}, {"MarkedLearners", 0}}})));
    ParentAssessmentDashboard page;
    page.resize(601 + 32, 600);
    page.show();
    EXPECT_EQ(page.childNames(), QStringList({"Zoe", "Kagiso Radebe"}));
    EXPECT_EQ(page.countText(), "You have 2 children registered");
    EXPECT_EQ(page.headingText(), "Select a child to view their assessment results");
    EXPECT_EQ(ParentAssessmentDashboard::columnsFor(600), 2);
    EXPECT_EQ(ParentAssessmentDashboard::columnsFor(601), 3);
    ASSERT_TRUE(page.pressChild(0));
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(page.resultsView()); }));
    auto *view = static_cast<ParentAssessmentView *>(page.resultsView());
    EXPECT_EQ(view->learnerId(), 7003);
    ASSERT_TRUE(testutil::waitUntil([&] { return (view->cardTexts().size()) == (3); }));
    EXPECT_EQ(sent("getLearnerAssessments", "LearnerID"), "7003");
    EXPECT_EQ(view->cardTexts(), QStringList({"Spelling | English • 4B | 85%", "Fractions | Maths • 4B | No result yet",
                                              "Plants |  •  | Not marked"}));
    // A staff reload afterwards does not reach the parent's view.
    backend.reply("getAssessments", ok(Json::array({paper(9, "Other class", "draft", 10, 0, 0)})));
    await(AssessmentController::ensure().fetchAssessments());
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(view->cardTexts().size(), 3);
    EXPECT_EQ(view->cardTexts().first(), "Spelling | English • 4B | 85%");
}

// In a wide window the child cards stand in a centred page column, as the results do: across
// 1920 px two children's cards filled the window's left and left its right empty.
TEST_F(AssessmentsTest, ChildCardsInAWideWindowStandInACentredColumn) {
    controller();
    QList<LearnersModal> kids;
    for (const char *name : {"Zoe Steyn", "Kagiso Radebe"}) {
        LearnersModal l;
        l.id = QString::number(7003 + kids.size());
        l.fullName = QString::fromLatin1(name);
        kids << l;
    }
    channels->channelLearners.set(kids);
    ParentAssessmentDashboard page;
    for (const int width : {1920, 800}) {
        testutil::showAtWidth(&page, width);
        const QList<QWidget *> cards = page.findChildren<QWidget *>("parentChildCard");
        ASSERT_EQ(cards.size(), 2);
        const int from = cards.first()->mapTo(&page, QPoint(0, 0)).x();
        const int to = cards.last()->mapTo(&page, QPoint(cards.last()->width(), 0)).x();
        auto *heading = page.findChild<QLabel *>("parentDashboardHeading");
        ASSERT_TRUE(heading);
        const int margin = (width - std::min(width, 1200)) / 2;
        EXPECT_GE(from, margin) << width;
        EXPECT_LE(to, width - margin) << width;
        EXPECT_EQ(heading->mapTo(&page, QPoint(0, 0)).x(), from) << width;
        EXPECT_LE(cards.first()->width(), 1200 / 3) << width;
    }
}

// The child cards are built again when the width or the children change, and a card chosen makes
// way for the results: the keyboard on a card went with it (Tab began again at the page's top). It
// stays on the same child's new card, and goes to the results once they open.
TEST_F(AssessmentsTest, TheKeyboardStaysWithTheChildCardAndGoesToTheResults) {
    controller();
    auto child = [](const char *id, const char *name) {
        LearnersModal l;
        l.id = QString::fromLatin1(id);
        l.fullName = QString::fromLatin1(name);
        return l;
    };
    channels->channelLearners.set({child("7003", "Zoe Nkosi"), child("7030", "Kagiso Radebe")});
    backend.reply("getLearnerAssessments", ok(Json::array()));
    ParentAssessmentDashboard page;
    page.resize(800, 600);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    auto focusedName = [&] {
        QWidget *f = page.focusWidget();
        return f ? f->objectName() + "/" + f->accessibleName() : QString("(none)");
    };
    auto card = [&](const QString &name) -> QWidget * {
        for (QWidget *c : page.findChildren<QWidget *>("parentChildCard"))
            if (c->accessibleName() == name && c->isVisible())
                return c;
        return nullptr;
    };
    ASSERT_TRUE(card("Kagiso Radebe"));
    card("Kagiso Radebe")->setFocus();
    page.resize(500, 600); // three columns become two
    ASSERT_TRUE(testutil::waitUntil([&] { return page.columns() == 2; }));
    EXPECT_EQ(focusedName(), "parentChildCard/Kagiso Radebe");
    // A child ahead of Kagiso arrives: the card at Kagiso's old place is another child's.
    channels->channelLearners.set({child("7001", "Anele Dube"), child("7003", "Zoe Nkosi"), child("7030", "Kagiso Radebe")});
    ASSERT_TRUE(testutil::waitUntil([&] { return page.childNames().size() == 3; }));
    EXPECT_EQ(focusedName(), "parentChildCard/Kagiso Radebe");

    QTest::keyClick(page.focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(testutil::waitUntil([&] { return page.resultsView() != nullptr; }));
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(focusedName(), "parentAssessmentScroll/Assessment results");
    EXPECT_TRUE(page.resultsView()->isAncestorOf(page.focusWidget()));
}

// Two children in a row laid out for three: the cards took the whole row between them (each half
// the window, 950 wide at 1920x1080, a small badge alone in a wide white box). Each card keeps one
// column's width, as it does when the row is full.
TEST_F(AssessmentsTest, ChildCardsKeepAColumnsWidthWhenTheRowIsNotFull) {
    controller();
    auto child = [](const char *id, const char *name) {
        LearnersModal l;
        l.id = QString::fromLatin1(id);
        l.fullName = QString::fromLatin1(name);
        return l;
    };
    backend.reply("getLearnerAssessments", ok(Json::array()));
    struct Case {
        int width, children;
    } cases[] = {{800, 2}, {800, 3}, {1920, 2}, {1920, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " wide, " + std::to_string(c.children) + " children");
        QList<LearnersModal> kids;
        for (int i = 0; i < c.children; ++i)
            kids << child(std::to_string(7001 + i).c_str(), ("Child " + std::to_string(i + 1)).c_str());
        channels->channelLearners.set(kids);
        ParentAssessmentDashboard page;
        page.resize(c.width, 600);
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return page.childNames().size() == c.children; }));
        ASSERT_TRUE(testutil::settle());
        const QList<QWidget *> cards = page.findChildren<QWidget *>("parentChildCard");
        ASSERT_FALSE(cards.isEmpty());
        const int row = cards.first()->parentWidget()->width(); // the grid's own width
        const int full = (row - 12 * (page.columns() - 1)) / page.columns(); // a full row's card
        for (QWidget *card : cards) { // (an empty column takes no spacing)
            EXPECT_GE(card->width(), full - 1) << card->accessibleName().toStdString();
            EXPECT_LE(card->width(), row / page.columns() + 1) << card->accessibleName().toStdString();
        }
    }
}

// A long title or class name wraps in its card at 800x600: the card, and its status chip, stay
// inside the window.
TEST_F(AssessmentsTest, LongTitlesWrapInsideTheWindow) {
    const char *title = "Grade 10 Mathematics Term 2 Controlled Test: Algebra, Functions, Trigonometry and Probability";
    Json paperJson = paper(1, title, "published", 50, 5, 10);
    paperJson["KlasName"] = "Grade 10 Mathematics Advanced Programme Afternoon Group B";
    const Json list = Json::array({paperJson});
    controller(list);
    backend.reply("getAssessments", ok(list));
    backend.reply("getLearnerAssessments", ok(list));
    for (const PaperCards &c : paperCardPages()) {
        SCOPED_TRACE(c.page);
        std::unique_ptr<QWidget> page(c.make());
        page->resize(800, 600);
        page->show();
        QLabel *chip = drawnChild<QLabel>(page.get(), c.chip);
        ASSERT_TRUE(chip);
        EXPECT_LE(page->minimumSizeHint().width(), 800);
        EXPECT_LE(chip->mapTo(page.get(), QPoint(chip->width(), 0)).x(), 800);
    }
}

// The results are no controls: a child's results running past an 800x600 window are reached with
// Tab as the list itself, whose Page Down then brings the later ones up; a list that fits is no
// Tab stop.
TEST_F(AssessmentsTest, ResultsPastTheWindowAreReachedByTheKeyboard) {
    for (const int count : {20, 1}) {
        SCOPED_TRACE(count);
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(paper(100 + i, "Fractions Test", "published", 50, 5, 10));
        controller(list);
        backend.reply("getLearnerAssessments", ok(list));
        ParentAssessmentView page(7003 + count);
        page.resize(800, 600);
        page.show();
        QApplication::setActiveWindow(&page);
        ASSERT_TRUE(testutil::waitUntil([&] { return page.findChildren<QWidget *>("parentAssessmentCard").size() == count; }));
        EXPECT_TRUE(testutil::waitForAnswers());
        auto *back = page.findChild<QToolButton *>("plainAppBarBack");
        ASSERT_TRUE(testutil::giveKeyboard(back));
        QTest::keyClick(back, Qt::Key_Tab);
        auto *area = qobject_cast<QScrollArea *>(QApplication::focusWidget());
        if (count == 1) {
            EXPECT_EQ(QApplication::focusWidget(), back);
            continue;
        }
        ASSERT_TRUE(area);
        EXPECT_EQ(area->accessibleName(), "Assessment results");
        QTest::keyClick(area, Qt::Key_PageDown);
        EXPECT_GT(area->verticalScrollBar()->value(), 0);
    }
}

// At 1920x1080 the assessment list, the dashboard and a child's results ran their cards across the
// whole window, the status badge or mark some 1900 px from the title it belongs to (and the
// dashboard's quick actions grew to tiles 460 px high). The cards stand in a centred page column;
// at 800x600 they still take the window's width.
TEST_F(AssessmentsTest, CardsStandInACentredColumnInAWideWindow) {
    const Json list = Json::array({paper(1, "Fractions Test", "published", 50, 5, 10)});
    controller(list);
    backend.reply("getAssessments", ok(list));
    backend.reply("getLearnerAssessments", ok(list));
    for (const PaperCards &c : paperCardPages()) {
        for (const int width : {1920, 800}) {
            SCOPED_TRACE(std::string(c.page) + " at " + std::to_string(width));
            std::unique_ptr<QWidget> page(c.make());
            page->resize(width, width == 800 ? 600 : 1080);
            page->show();
            QWidget *card = drawnChild<QWidget>(page.get(), c.card);
            ASSERT_TRUE(card);
            QApplication::processEvents();
            const int left = card->mapTo(page.get(), QPoint(0, 0)).x();
            const int right = width - (left + card->width());
            EXPECT_LE(card->width(), KitLayout::maxPageWidth);
            EXPECT_NEAR(left, right, 20); // centred, the scroll bar's room aside
            if (width == 800) {
                EXPECT_GE(card->width(), 800 - 2 * 16 - 20);
            }
            for (QWidget *tile : page->findChildren<QWidget *>("assessmentQuickAction")) {
                const int x = tile->mapTo(page.get(), QPoint(0, 0)).x();
                EXPECT_GE(x, left - 1);
                EXPECT_LE(x + tile->width(), left + card->width() + 1);
                EXPECT_LE(tile->height(), 320);
            }
        }
    }
}

// A parent opens the results before the parent's record has been read (the home page reads it
// once shown; "No learners found" stayed on screen): the page reads it, a spinner standing in for
// the children meanwhile, and the children fill the page in when it comes, the parent's own and not
// the school's learners a search left in the channel controller. One child opens straight on that
// child's results; a record without children says "No learners found" once read.
TEST_F(AssessmentsTest, AParentsOwnChildrenFillInThePageWhenTheirRecordComesLate) {
    controller();
    auto &parents = Di::put<ParentsController>();
    ChannelsModel school;
    school.ChannelID = QStringLiteral("502");
    school.roleId = QStringLiteral("3");
    school.linkToUser = QStringLiteral("4002");
    channels->selectedChannel.set(school);
    LearnersModal searched;
    searched.id = QStringLiteral("7001");
    searched.fullName = QStringLiteral("Naledi Naidoo");
    channels->channelLearners.set({searched});
    backend.reply("getLearnerAssessments", ok(Json::array()));
    const struct {
        const char *names, *ids;
        QStringList cards;
        int opened; // the learner whose results open at once, 0 for the grid
    } cases[] = {{"Zoe Steyn,Kagiso Radebe", "7003,7030", {"Zoe Steyn", "Kagiso Radebe"}, 0}, {"Zoe Steyn", "7003", {}, 7003}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.names);
        parents.parentRecord.set(ParentsController::emptyRecord()); // not read yet
        backend.delay("getParentDetailsWithMedical", 150);
        backend.reply("getParentDetailsWithMedical",
                      ok(Json::array({Json{{"ID", "4002"}, {"name", "Lerato"}, {"surname", "Steyn"}, {"learnerNames", c.names},
                                           {"LIDs", c.ids}, {"Toelatingsnommers", "SPS7003,SPS7030"}}})));
        const qsizetype asked = backend.requests("getParentDetailsWithMedical").size();
        ParentAssessmentDashboard page;
        page.show();
        // Not "No learners found" while the record is on its way.
        EXPECT_TRUE(page.emptyText().isEmpty()) << page.emptyText().toStdString();
        EXPECT_TRUE(page.findChild<QWidget *>("parentRecordLoading"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("getParentDetailsWithMedical").size() == asked + 1; }));
        EXPECT_EQ(sent("getParentDetailsWithMedical", "PID"), "4002");
        if (c.opened) {
            ASSERT_TRUE(testutil::waitUntil([&] { return bool(page.resultsView()); }));
            EXPECT_EQ(static_cast<ParentAssessmentView *>(page.resultsView())->learnerId(), c.opened);
        } else {
            ASSERT_TRUE(testutil::waitUntil([&] { return page.childNames() == c.cards; })) << page.childNames().join(", ").toStdString();
            EXPECT_EQ(page.countText(), "You have 2 children registered");
        }
    }
    // A record already read is not read again.
    const qsizetype asked = backend.requests("getParentDetailsWithMedical").size();
    ParentAssessmentDashboard again;
    ASSERT_TRUE(testutil::waitForAnswers()); // a read would be out by now
    EXPECT_EQ(backend.requests("getParentDetailsWithMedical").size(), asked);
    parents.parentRecord.set(ParentsController::emptyRecord());
    backend.reply("getParentDetailsWithMedical", ok(Json::array({Json{{"ID", "4002"}, {"name", "Lerato"}, {"surname", "Steyn"}}})));
    {
        ParentAssessmentDashboard childless;
        childless.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return childless.emptyText() == "No learners found"; }));
        EXPECT_FALSE(childless.findChild<QWidget *>("parentRecordLoading"));
    }
}

// A parent's record that could not be read is not a parent without children: the page says so,
// and Retry reads it again and shows the children.
TEST_F(AssessmentsTest, AParentsRecordThatCouldNotBeReadIsNoChildren) {
    controller();
    auto &parents = Di::put<ParentsController>();
    ChannelsModel school;
    school.ChannelID = QStringLiteral("502");
    school.roleId = QStringLiteral("3");
    school.linkToUser = QStringLiteral("4002");
    channels->selectedChannel.set(school);
    backend.reply("getParentDetailsWithMedical", Json{{"success", false}, {"desc", "Database unavailable"}});
    ParentAssessmentDashboard page;
    page.show();
    QAbstractButton *retry = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (retry = page.findChild<QAbstractButton *>("parentRecordRetry")) != nullptr; }));
    EXPECT_TRUE(page.emptyText().isEmpty()) << page.emptyText().toStdString();
    backend.reply("getParentDetailsWithMedical",
                  ok(Json::array({Json{{"ID", "4002"}, {"name", "Lerato"}, {"surname", "Steyn"}, {"learnerNames", "Zoe Steyn,Kagiso Radebe"},
                                       {"LIDs", "7003,7030"}, {"Toelatingsnommers", "SPS7003,SPS7030"}}})));
    retry->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.childNames() == QStringList({"Zoe Steyn", "Kagiso Radebe"}); }));
    const auto *failed = page.findChild<QWidget *>("parentRecordLoadFailed");
    EXPECT_TRUE(!failed || !failed->isVisibleTo(&page));
    (void)parents;
}

// Another school chosen with a child's results open: that child and its results were the last
// school's. The new school's record is read and its children offered (one alone opens at once).
TEST_F(AssessmentsTest, AnotherSchoolChosenOffersThatSchoolsChildren) {
    controller();
    auto &parents = Di::put<ParentsController>();
    auto enter = [&](const char *sid, const char *pid) {
        ChannelsModel school;
        school.ChannelID = QString::fromLatin1(sid);
        school.roleId = QStringLiteral("3");
        school.linkToUser = QString::fromLatin1(pid);
        channels->selectedChannel.set(school);
    };
    auto record = [&](const char *pid, const char *names, const char *ids) {
        backend.reply("getParentDetailsWithMedical", ok(Json::array({Json{{"ID", pid}, {"name", "Lerato"}, {"surname", "Steyn"},
                                                                          {"learnerNames", names}, {"LIDs", ids}}})));
    };
    backend.reply("getLearnerAssessments", ok(Json::array({Json{{"ID", 41}, {"Title", "Spelling"}, {"TotalMarks", 20}, {"Percentage", "85"}}})));
    enter("502", "4002");
    record("4002", "Zoe Steyn", "7003");
    ParentAssessmentDashboard page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(page.resultsView()); }));
    EXPECT_EQ(static_cast<ParentAssessmentView *>(page.resultsView())->learnerId(), 7003);

    const struct {
        const char *sid, *pid, *names, *ids;
        QStringList cards;
        int opened; // the learner whose results open at once, 0 for the grid
    } cases[] = {{"503", "4100", "Thabo Steyn,Lindi Steyn", "7101,7102", {"Thabo Steyn", "Lindi Steyn"}, 0},
                 {"504", "4200", "Sipho Steyn", "7201", {}, 7201}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sid);
        record(c.pid, c.names, c.ids);
        const qsizetype asked = backend.requests("getParentDetailsWithMedical").size();
        enter(c.sid, c.pid);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("getParentDetailsWithMedical").size() == asked + 1; }));
        EXPECT_EQ(sent("getParentDetailsWithMedical", "PID"), c.pid);
        if (c.opened) {
            ASSERT_TRUE(testutil::waitUntil([&] {
                auto *v = static_cast<ParentAssessmentView *>(page.resultsView());
                return v && v->learnerId() == c.opened;
            }));
        } else {
            ASSERT_TRUE(testutil::waitUntil([&] { return page.childNames() == c.cards; })) << page.childNames().join(", ").toStdString();
            EXPECT_FALSE(page.resultsView());
            EXPECT_FALSE(page.selectionMade());
        }
    }
    (void)parents;
}

// A child's own result: the percentage rounded half up, or the score to the hundredth over the
// paper's marks; without either, only whether the paper was marked.
TEST_F(AssessmentsTest, ParentChipShowsTheChildsOwnResultRounded) {
    const struct {
        Json record;
        const char *chip;
    } cases[] = {{Json{{"TotalMarks", 50}, {"TotalScore", 100.0 / 3}}, "33.33/50"},
                 {Json{{"TotalMarks", 50}, {"TotalScore", 12}}, "12/50"},
                 {Json{{"TotalMarks", 20}, {"TotalScore", "7.5"}}, "7.5/20"},
                 {Json{{"TotalMarks", 20}, {"TotalScore", 19.999}}, "20/20"},
                 {Json{{"TotalMarks", 20}, {"Percentage", 84.5}, {"TotalScore", 16.9}}, "85%"},
                 {Json{{"TotalMarks", 20}, {"MarkedLearners", 3}}, "No result yet"}, // classmates marked, not this child
                 {Json{{"TotalMarks", 20}, {"MarkedLearners", 0}}, "Not marked"}};
    for (const auto &c : cases)
        EXPECT_EQ(ParentAssessmentView::chipText(Assessment::fromJson(c.record)), QString::fromUtf8(c.chip)) << c.record.dump();
}

TEST_F(AssessmentsTest, OneHeldChildOpensStraightOnResults) {
    controller();
    LearnersModal only;
    only.id = QStringLiteral("7030");
    channels->channelLearners.set({only});
    backend.reply("getLearnerAssessments", ok(Json::array()));
    ParentAssessmentDashboard page;
    page.show();
    ASSERT_TRUE(page.resultsView());
    auto *view = static_cast<ParentAssessmentView *>(page.resultsView());
    ASSERT_TRUE(testutil::waitUntil([&] { return (view->stateText()) == (QStringLiteral("No assessments available")); }));

    LearnersModal unreadable;
    unreadable.id = QStringLiteral("x7");
    unreadable.name = QStringLiteral("Ann");
    channels->channelLearners.set({unreadable});
    ParentAssessmentDashboard grid;
    EXPECT_FALSE(grid.resultsView());
    EXPECT_EQ(grid.countText(), "You have 1 child registered");
    EXPECT_EQ(ParentAssessmentDashboard::childName(QString(), QStringLiteral("Ann"), QString()), "Ann");
}

TEST_F(AssessmentsTest, RouteBuildersReadTheirInputOrOpenTheList) {
    controller();
    auto build = [](const char *key, RouteCtx ctx) {
        ctx.builderKey = QString::fromLatin1(key);
        return std::unique_ptr<QWidget>(PageRegistry::build(ctx));
    };
    RouteCtx withRecord;
    withRecord.record = Assessment::fromJson(paper(31, "Algebra", "published", 50, 0, 0));
    EXPECT_EQ(build("/assessments/:id/learners", withRecord)->objectName(), "learnerListScreen");
    RouteCtx withText;
    withText.arguments = "31";
    EXPECT_EQ(build("/assessments/:id/learners", withText)->objectName(), "assessmentListScreen");
    // A map without the assessment's id takes the one the address names; with neither, the list.
    RouteCtx named;
    named.arguments = Json{{"id", 31}};
    named.parameters.insert(QStringLiteral("id"), QStringLiteral("31"));
    const auto page = build("/assessments/:id/learners", named);
    ASSERT_EQ(page->objectName(), "learnerListScreen");
    EXPECT_EQ(static_cast<LearnerListScreen *>(page.get())->assessment().id, 31);
    RouteCtx unnamed;
    unnamed.arguments = Json{{"Title", "Algebra"}};
    EXPECT_EQ(build("/assessments/:id/learners", unnamed)->objectName(), "assessmentListScreen");
    for (const char *id : {"0", "x", "", "7003"}) {
        RouteCtx parent;
        parent.parameters.insert(QStringLiteral("learnerId"), QString::fromLatin1(id));
        const auto page = build("/assessments/parent/:learnerId", parent);
        EXPECT_EQ(page->objectName(), QString::fromLatin1(id) == "7003" ? "parentAssessmentView" : "assessmentListScreen") << id;
    }
    EXPECT_EQ(build("/assessments", RouteCtx{})->objectName(), "assessmentDashboard");
    EXPECT_EQ(build("/assessments/parent", RouteCtx{})->objectName(), "parentAssessmentDashboard");
}

// A refused read is not "none": the list, the dashboard, the learner grid and a child's results say
// it could not be loaded with Retry, which reads it again, and the next good load shows the list again.
TEST_F(AssessmentsTest, RefusedReadsAreNotShownAsNone) {
    backend.reply("getAssessments", refusal("No access"));
    backend.reply("getLearnersForMarking", refusal("No access"));
    backend.reply("getLearnerAssessments", refusal("No access"));
    AssessmentController &c = AssessmentController::ensure();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("getAssessments") && !c.isLoading.get(); }));

    AssessmentListScreen list;
    list.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("getAssessments").size() >= 2 && !c.isLoading.get(); }));
    EXPECT_EQ(list.stateText(), "Assessments could not be loaded");
    // Each page's Retry reads its list again.
    auto retried = [&](QWidget &page, const char *view, const char *action) {
        SCOPED_TRACE(view);
        auto *failed = page.findChild<LoadFailedView *>(QString::fromLatin1(view));
        if (!failed || !failed->retryButton())
            return false;
        const int reads = backend.count(QString::fromLatin1(action));
        failed->retryButton()->click();
        return testutil::waitUntil([&] { return backend.count(QString::fromLatin1(action)) == reads + 1 && !c.isLoading.get(); });
    };
    EXPECT_TRUE(retried(list, "assessmentListLoadFailed", "getAssessments"));
    EXPECT_EQ(list.stateText(), "Assessments could not be loaded");

    const qsizetype listed = backend.requests("getAssessments").size();
    AssessmentDashboard dashboard;
    dashboard.resize(900, 800);
    dashboard.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests("getAssessments").size() > listed && !c.isLoading.get(); }));
    auto *recent = dashboard.findChild<QLabel *>("assessmentRecentEmpty");
    ASSERT_TRUE(recent);
    EXPECT_TRUE(recent->text().startsWith("Assessments could not be loaded")) << recent->text().toStdString();
    EXPECT_EQ(dashboard.counterTexts(), QStringList({"Total Assessments: —", "Draft: —", "Published: —", "Completed: —"}));
    EXPECT_TRUE(retried(dashboard, "assessmentRecentLoadFailed", "getAssessments"));

    LearnerListScreen learners(Assessment::fromJson(paper(31, "Algebra", "published", 50, 0, 2)));
    learners.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("getLearnersForMarking") && !c.isLoading.get(); }));
    EXPECT_TRUE(learners.gridStateText().startsWith("Learners could not be loaded")) << learners.gridStateText().toStdString();
    EXPECT_TRUE(retried(learners, "learnerListLoadFailed", "getLearnersForMarking"));

    ParentAssessmentView child(7030);
    child.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("getLearnerAssessments") && !c.isLoading.get(); }));
    EXPECT_EQ(child.stateText(), "Assessments could not be loaded");
    EXPECT_TRUE(retried(child, "parentAssessmentLoadFailed", "getLearnerAssessments"));
    ASSERT_TRUE(testutil::waitUntil([&] { return child.stateText() == "Assessments could not be loaded"; }));

    // Confirmed empty lists are "none" again.
    backend.reply("getAssessments", ok(Json::array()));
    backend.reply("getLearnersForMarking", ok(Json::array()));
    fireAndForget(c.fetchAssessments(), "reload");
    ASSERT_TRUE(testutil::waitUntil([&] { return list.stateText() == "No assessments found"; }));
    EXPECT_EQ(testutil::faintTexts(&list).join("\n").toStdString(), "");
    EXPECT_EQ(dashboard.counterTexts(), QStringList({"Total Assessments: 0", "Draft: 0", "Published: 0", "Completed: 0"}));
    fireAndForget(c.fetchLearnersForMarking(31), "reload learners");
    ASSERT_TRUE(testutil::waitUntil([&] { return learners.gridStateText() == "No learners found"; }));
}

// A list read that failed by an exception (here its console line could not be written) told
// "Failed to fetch assessments" or "Failed to fetch learners" on whatever page the user had gone
// to, the page that asked for it long closed. A page still shown is told as before.
TEST_F(AssessmentsTest, AListReadThatThrowsForAPageThatHasGoneSaysNothing) {
    AssessmentController &c = controller();
    struct ThrowingConsole {
        Console::Sink previous;
        ThrowingConsole() {
            previous = Console::setSink({});
            Console::setSink([this](const QString &line) {
                if (line.startsWith("fetchAssessments Error") || line.startsWith("fetchLearnersForMarking Error"))
                    throw std::runtime_error("console closed");
                if (previous)
                    previous(line);
            });
        }
        ~ThrowingConsole() { Console::setSink(std::move(previous)); }
    } throwing;
    const struct {
        const char *name;
        const char *action;
        std::function<QWidget *()> make;
        const char *toast;
    } cases[] = {
        {"list", "getAssessments", [] { return new AssessmentListScreen(); }, "Failed to fetch assessments"},
        {"dashboard", "getAssessments", [] { return new AssessmentDashboard(); }, "Failed to fetch assessments"},
        {"learners", "getLearnersForMarking",
         [] { return new LearnerListScreen(Assessment::fromJson(paper(31, "Algebra", "published", 50, 0, 2))); },
         "Failed to fetch learners"},
    };
    StandInReply broken;
    broken.truncate = true;
    for (const auto &k : cases)
        for (const bool left : {true, false}) {
            SCOPED_TRACE(std::string(k.name) + (left ? ", left" : ", still shown"));
            backend.replySequence(k.action, {broken});
            backend.hold(k.action);
            const int asked = backend.count(k.action);
            std::unique_ptr<QWidget> page(k.make());
            page->show();
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(k.action) > asked; }));
            if (left)
                page.reset(); // Back, while the read is out
            toaster.shown.clear();
            backend.release(k.action);
            ASSERT_TRUE(testutil::waitUntil([&] { return !c.isLoading.get(); }, testutil::scaledWaitMs(8000)));
            ASSERT_TRUE(testutil::settle());
            EXPECT_EQ(toastTexts().join('|').contains(k.toast), !left) << toastTexts().join('|').toStdString();
        }
}

// Lists of another shape (a map where the list goes, a list of numbers, a paper or script without
// its ID) are not shown as none, nor as blank papers and learners: the list, the learner grid and a
// child's results say they could not be loaded, with Retry. An empty list still says none.
TEST_F(AssessmentsTest, ListsOfAnotherShapeAreNotShownAsNoneOrBlank) {
    Json keyless = paper(32, "Geometry", "published", 50, 0, 2);
    keyless.erase("ID");
    Json scriptless = script(5002, "Lerato Mahlangu", "uploaded");
    scriptless.erase("ID");
    const struct {
        const char *what;
        StandInReply papers, scripts;
    } cases[] = {
        {"a map taken as one item", StandInReply::json(Json{{"data", Json{{"message", "Query failed"}}}}),
         StandInReply::json(Json{{"data", Json{{"message", "Query failed"}}}})},
        {"a map in place of the list", StandInReply::json(ok(Json{{"assessments", Json::array({paper(31, "Algebra", "published", 50, 0, 2)})}})),
         StandInReply::json(ok(Json{{"learners", Json::array({script(5001, "Thabo Nkosi", "uploaded")})}}))},
        {"numbers", StandInReply::json(ok(Json::array({31, 32}))), StandInReply::json(ok(Json::array({5001, 5002})))},
        {"texts", StandInReply::json(ok(Json::array({"Algebra"}))), StandInReply::json(ok(Json::array({"Thabo Nkosi"})))},
        {"without the ID", StandInReply::json(ok(Json::array({paper(31, "Algebra", "published", 50, 0, 2), keyless}))),
         StandInReply::json(ok(Json::array({script(5001, "Thabo Nkosi", "uploaded"), scriptless})))},
    };
    AssessmentController &c = AssessmentController::ensure();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("getAssessments") && !c.isLoading.get(); }));
    // Each page read afresh with `reply` for its list, and its state text once read.
    const auto shown = [&](const StandInReply &papers, const StandInReply &scripts) {
        backend.replySequence("getAssessments", {papers});
        backend.replySequence("getLearnerAssessments", {papers});
        backend.replySequence("getLearnersForMarking", {scripts});
        QHash<QString, int> before;
        for (const char *action : {"getAssessments", "getLearnerAssessments", "getLearnersForMarking"})
            before.insert(QString::fromLatin1(action), backend.count(QString::fromLatin1(action)));
        const auto readAgain = [&](const char *action, QWidget &page) {
            page.show();
            const QString a = QString::fromLatin1(action);
            return testutil::waitUntil([&] { return backend.count(a) > before.value(a) && !c.isLoading.get(); });
        };
        QStringList out;
        AssessmentListScreen list;
        EXPECT_TRUE(readAgain("getAssessments", list));
        out << list.stateText() + (list.findChild<LoadFailedView *>("assessmentListLoadFailed") ? " (Retry)" : "");
        LearnerListScreen learners(Assessment::fromJson(paper(31, "Algebra", "published", 50, 0, 2)));
        EXPECT_TRUE(readAgain("getLearnersForMarking", learners));
        out << learners.gridStateText().section('\n', 0, 0) + (learners.findChild<LoadFailedView *>("learnerListLoadFailed") ? " (Retry)" : "");
        ParentAssessmentView child(7030);
        EXPECT_TRUE(readAgain("getLearnerAssessments", child));
        out << child.stateText() + (child.findChild<LoadFailedView *>("parentAssessmentLoadFailed") ? " (Retry)" : "");
        return out;
    };
    const QStringList failed{"Assessments could not be loaded (Retry)", "Learners could not be loaded (Retry)",
                             "Assessments could not be loaded (Retry)"};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(shown(k.papers, k.scripts), failed);
    }
    EXPECT_EQ(shown(StandInReply::json(ok(Json::array())), StandInReply::json(ok(Json::array()))),
              QStringList({"No assessments found", "No learners found", "No assessments available"}));
}

// Another assessment's learners, still held from the list opened before, are never shown (nor
// opened, nor counted for AI marking) on this assessment's list while its own load is on the way.
TEST_F(AssessmentsTest, ALearnerListNeverShowsTheLearnersOfTheAssessmentBefore) {
    AssessmentController &c = controller();
    backend.reply("getMarkingProgress", ok(Json::object()));
    backend.reply("getLearnersForMarking", ok(Json::array({script(5001, "Thabo Nkosi", "uploaded")})));
    await(c.fetchLearnersForMarking(30));
    ASSERT_EQ(c.learners.get().size(), 1);

    backend.reply("getLearnersForMarking", ok(Json::array({script(5002, "Lerato Mahlangu", "marked", 40)})));
    backend.delay("getLearnersForMarking", 300);
    LearnerListScreen page(Assessment::fromJson(paper(31, "Algebra", "published", 50, 1, 1)));
    page.resize(900, 700);
    page.show();
    EXPECT_TRUE(page.cardTexts().isEmpty());
    EXPECT_EQ(page.gridStateText(), "Loading…");
    EXPECT_EQ(page.uploadedLearnerCount(), 0);
    EXPECT_FALSE(page.pressCard(0));
    ASSERT_TRUE(testutil::waitUntil([&] { return page.cardTexts() == QStringList({"Lerato Mahlangu | 40/50"}); }));
    EXPECT_FALSE(routes.contains("push /assessments/31/mark/5001"));
}

// The marking screen above the list changes the current script at every keystroke: the grid
// beneath is rebuilt only when the AI badge it shows changes.
TEST_F(AssessmentsTest, LearnerGridIsRebuiltOnlyWhenItsAIBadgeChanges) {
    AssessmentController &c = controller();
    backend.reply("getMarkingProgress", ok(Json::object()));
    backend.reply("getLearnersForMarking", ok(Json::array({script(5001, "Thabo Nkosi", "uploaded"), script(5002, "Lerato Mahlangu", "uploaded")})));
    LearnerListScreen page(Assessment::fromJson(paper(31, "Algebra", "published", 50, 0, 2)));
    page.resize(900, 700);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.cardTexts().size() == 2; }));
    AssessmentLearner marking = AssessmentLearner::fromJson(
        Json{{"ID", 31001}, {"LearnerID", 5001}, {"Sections", Json::array({Json{{"ID", 1}, {"TotalMarks", 20}}})}});
    c.currentLearnerScript.set(marking);
    QPointer<QWidget> card = page.findChild<QWidget *>("learnerCard");
    ASSERT_TRUE(card);
    for (double mark : {1.0, 12.0, 12.5})
        c.currentLearnerScript.mutate([&](std::optional<AssessmentLearner> &s) { (*s->sections)[0].marksAwarded = mark; });
    EXPECT_TRUE(page.findChildren<QWidget *>("learnerCard").contains(card.data()));
    c.currentLearnerScript.mutate([](std::optional<AssessmentLearner> &s) { (*s->sections)[0].acceptedAISuggestion = true; });
    EXPECT_EQ(page.cardTexts(), QStringList({"Thabo Nkosi | AI", "Lerato Mahlangu"}));
}

// Cards are 1.2 times as wide as high at the window's width now, not at the width the grid was
// built at, and never lower than what they show.
TEST_F(AssessmentsTest, LearnerCardsFollowTheWindowsWidth) {
    backend.reply("getMarkingProgress", ok(Json::object()));
    backend.reply("getLearnersForMarking", ok(Json::array({script(5001, "Thabo Nkosi", "marked", 41), script(5002, "Lerato Mahlangu", "uploaded")})));
    LearnerListScreen page(Assessment::fromJson(paper(31, "Algebra", "published", 50, 1, 2)));
    page.resize(1920, 1080);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.cardTexts().size() == 2; }));
    for (const int width : {800, 1280, 520}) {
        page.resize(width, 600);
        QApplication::processEvents();
        for (auto *card : page.findChildren<QWidget *>("learnerCard")) {
            SCOPED_TRACE(width);
            EXPECT_GE(card->height(), card->layout()->minimumSize().height());
            if (card->width() / 1.2 >= card->layout()->minimumSize().height()) {
                EXPECT_NEAR(card->height(), card->width() / 1.2, 10); // the gaps of empty columns aside
            }
        }
    }
}

// A class of 2,000 learners was built a card each as the list came, holding the window's thread
// for seconds at every load. A batch of rows comes at once and the rest as the grid is scrolled,
// in the class's order; a reload with the keyboard on a learner far down builds that learner's
// batch (and those in sight), and the keyboard is back on that learner.
TEST_F(AssessmentsTest, ALargeClassIsBuiltABatchOfRowsAtATime) {
    const int count = 2000;
    AssessmentController &c = controller();
    Json rows = Json::array();
    for (int i = 0; i < count; ++i)
        rows.push_back(Json{{"ID", 40000 + i},
                            {"LearnerID", 5000 + i},
                            {"LearnerFullName", "Learner " + std::to_string(i + 1)},
                            {"LearnerNumber", "SHS" + std::to_string(1000 + i)},
                            {"Status", i % 3 ? "uploaded" : "marked"},
                            {"ScriptPath", "scripts/31/" + std::to_string(i) + ".pdf"},
                            {"TotalScore", 30}});
    backend.reply("getMarkingProgress", ok(Json::object()));
    backend.reply("getLearnersForMarking", ok(rows));
    QWidget window;
    window.resize(800, 600);
    auto *col = new QVBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    auto *page = new LearnerListScreen(Assessment::fromJson(paper(31, "Algebra", "published", 50, 0, count)));
    col->addWidget(page);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const auto cards = [&] { return page->findChildren<QWidget *>(QStringLiteral("learnerCard")); };
    const auto card = [&](int i) -> QWidget * {
        for (QWidget *w : cards())
            if (w->accessibleName() == QStringLiteral("Learner %1").arg(i + 1))
                return w;
        return nullptr;
    };
    testutil::TurnWatch turn;
    turn.start();
    ASSERT_TRUE(testutil::waitUntil([&] { return !c.isLoading.get() && !cards().isEmpty(); }, testutil::scaledWaitMs(30000)));
    testutil::drainEvents();
    turn.stop();
    // The bound, on the thread's own time (Debug), catches a build of the whole class (about a
    // second here, 40 to 300 ms in batches); the count of cards built tells it exactly.
    EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(800)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";
    EXPECT_EQ(cards().size(), LearnerListScreen::kColumns * LearnerListScreen::kRowsPerBatch);
    QScrollArea *scroll = testutil::scrollAreaOf(cards().value(0));
    ASSERT_TRUE(scroll);
    ASSERT_TRUE(testutil::scrollToEndUntil(scroll, [&] { return cards().size() >= count; }));
    ASSERT_EQ(page->cardTexts().size(), count);
    EXPECT_EQ(page->cardTexts().mid(0, 2), QStringList({"Learner 1 | 30/50", "Learner 2"}));
    EXPECT_EQ(page->cardTexts().mid(count - 2), QStringList({"Learner 1999 | 30/50", "Learner 2000"}));

    const int far = 1901;
    ASSERT_TRUE(testutil::giveKeyboard(card(far)));
    const QPointer<QWidget> old(card(far));
    const int loads = backend.count("getLearnersForMarking");
    turn.start();
    page->findChild<QToolButton *>(QStringLiteral("learnerListRefresh"))->click();
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return backend.count("getLearnersForMarking") > loads && !c.isLoading.get() && card(far) != old.data() && card(far) && card(far)->hasFocus(); }, testutil::scaledWaitMs(30000)));
    testutil::drainEvents();
    turn.stop();
    EXPECT_LT(turn.longestCpuMs(), testutil::stallBudgetMs(800)) << "the window's thread worked " << turn.longestCpuMs() << " ms in one turn";
    EXPECT_EQ(window.focusWidget()->accessibleName(), QStringLiteral("Learner %1").arg(far + 1));
    EXPECT_LE(cards().size(), 3 * LearnerListScreen::kColumns * LearnerListScreen::kRowsPerBatch)
        << "only the keyboard's batch and those in sight are built";
    // Shift+Tab from the first card of that batch reaches the last card of the row above, which waited.
    const int batchTop = far / (LearnerListScreen::kColumns * LearnerListScreen::kRowsPerBatch) * LearnerListScreen::kColumns *
                         LearnerListScreen::kRowsPerBatch;
    ASSERT_TRUE(testutil::giveKeyboard(card(batchTop)));
    QTest::keyClick(window.focusWidget(), Qt::Key_Backtab);
    ASSERT_TRUE(testutil::waitUntil([&] { return card(batchTop - 1) && card(batchTop - 1)->hasFocus(); }));
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget(), card(batchTop));
}

// A learner's name longer than two lines at the card's width was wrapped whole into a box two
// lines high and drawn centred in it: its first line's top and third line's foot were cut. It
// shows as two whole lines, the second ending in "…", and is read whole.
TEST_F(AssessmentsTest, ALongLearnerNameShowsAsTwoWholeLines) {
    const QString longName = "Nomvula Precious Mthembu-Van der Westhuizen";
    backend.reply("getMarkingProgress", ok(Json::object()));
    backend.reply("getLearnersForMarking", ok(Json::array({script(5001, longName.toUtf8().constData(), "marked", 41),
                                                           script(5002, "Thabo Nkosi", "uploaded")})));
    LearnerListScreen page(Assessment::fromJson(paper(31, "Algebra", "published", 50, 1, 2)));
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return page.cardTexts().size() == 2; }));
    const auto names = page.findChildren<QLabel *>("learnerCardName");
    ASSERT_EQ(names.size(), 2);
    const auto fits = [](QLabel *l, int lines) {
        const QStringList shown = l->text().split(QLatin1Char('\n'));
        if (shown.size() != lines || l->height() < l->fontMetrics().lineSpacing() * lines)
            return false;
        for (const QString &line : shown)
            if (l->fontMetrics().horizontalAdvance(line) > l->contentsRect().width())
                return false;
        return true;
    };
    testutil::waitUntil([&] { return fits(names[0], 2); });
    EXPECT_TRUE(fits(names[0], 2)) << names[0]->text().toStdString();
    EXPECT_TRUE(names[0]->text().endsWith(QStringLiteral("…"))) << names[0]->text().toStdString();
    EXPECT_EQ(names[0]->accessibleName(), longName);
    EXPECT_EQ(names[1]->text(), "Thabo Nkosi"); // a short name stays on one line
    EXPECT_EQ(page.cardTexts()[0], longName + " | 41/50");
}

// The assessment pages' chips (status, score, result, "Cloud Available", "AI accepted", "Awaiting
// OCR") read at 4.5:1 or better: white on the plain green, grey and amber read at 2.0 to 2.7:1.
TEST_F(AssessmentsTest, ChipsReadOnTheirFill) {
    QWidget page;
    page.setStyleSheet(QStringLiteral("background: white;"));
    auto *column = new QVBoxLayout(&page);
    QStringList texts;
    for (const char *status : {"draft", "published", "marking", "completed", "archived"})
        for (const AssessmentUi::Page kind : {AssessmentUi::Page::Dashboard, AssessmentUi::Page::List}) {
            const QString text = QString::fromLatin1(status).toUpper() + QString::number(int(kind));
            column->addWidget(AssessmentUi::chip(text, AssessmentUi::assessmentStatus(QString::fromLatin1(status), kind).color));
            texts << text;
        }
    column->addWidget(AssessmentUi::chip(QStringLiteral("42/50"), AssessmentUi::kGreen));
    column->addWidget(AssessmentUi::chip(QStringLiteral("AI accepted"), AssessmentUi::kPurple, Qt::white));
    column->addWidget(AssessmentUi::chip(QStringLiteral("Awaiting OCR"), QColor(0xEE, 0xEE, 0xEE), Qt::darkGray));
    page.resize(300, 700);
    page.show();
    QApplication::processEvents();
    QStringList faint;
    for (const testutil::FaintText &f : testutil::faintTextList(&page))
        faint << f.text + QStringLiteral(" at ") + QString::number(f.ratio, 'f', 2);
    EXPECT_EQ(faint, QStringList());
}

// White words on the plain green, orange and red buttons ('New Assessment', 'Start Upload',
// 'Test Folder Creation', 'Disconnect') read at 2.2 to 3.7:1, and the dashboard's amber and green
// figures at 2.0 and 2.5:1 on their white cards; each now takes a darker shade of its colour that
// reads at 4.5:1 or better.
TEST_F(AssessmentsTest, ButtonWordsAndCounterFiguresReadOnTheirFills) {
    setRole("1");
    backend.reply("getCloudAccountStatus", ok(Json{{"googleDrive", {{"connected", true}}}}));
    controller(Json::array({paper(31, "Algebra", "published", 50, 1, 3), paper(32, "Trig", "completed", 50, 3, 3)}));
    auto *kit = new QWidget;
    auto *column = new QVBoxLayout(kit);
    const QColor fills[] = {AssessmentUi::kGreen, AssessmentUi::kOrange, AssessmentUi::kBlue, QColor(0xF4, 0x43, 0x36), AssessmentUi::kPurple};
    for (const QColor &fill : fills)
        column->addWidget(StationKit::button(QStringLiteral("Button on ") + fill.name(), 0, fill, QStringLiteral("kitButton")));
    column->addStretch(1);
    std::unique_ptr<QWidget> pages[] = {std::unique_ptr<QWidget>(kit), std::make_unique<AssessmentDashboard>(),
                                        std::make_unique<AssessmentListScreen>(), std::make_unique<CloudStorageSetupScreen>()};
    for (const auto &page : pages) {
        SCOPED_TRACE(page->objectName().toStdString());
        page->resize(800, 600);
        page->show();
        ASSERT_TRUE(testutil::settle());
        QStringList faint;
        for (const testutil::FaintText &f : testutil::faintTextList(page.get()))
            faint << f.text + QStringLiteral(" at ") + QString::number(f.ratio, 'f', 2);
        EXPECT_TRUE(faint.isEmpty()) << faint.join(" | ").toStdString();
    }
}

// While its list is read each page shows a turning indicator where the list goes, read out as
// "Loading…", not a line of text; it is gone once the list has come.
TEST_F(AssessmentsTest, WhileTheListIsReadThePagesShowATurningIndicator) {
    AssessmentController &c = controller(Json::array({paper(1, "A", "draft", 50, 0, 2)}));
    backend.reply("getAssessments", ok(Json::array({paper(1, "A", "draft", 50, 0, 2)})));
    backend.reply("getLearnersForMarking", ok(Json::array({script(5001, "Thabo Nkosi", "uploaded")})));
    backend.reply("getLearnerAssessments", ok(Json::array({paper(1, "A", "draft", 50, 0, 2)})));
    backend.reply("getLearnerScript", ok(script(5001, "Thabo Nkosi", "uploaded")));
    struct Page {
        const char *name;
        std::function<QWidget *()> make;
        const char *action, *indicator;
    } pages[] = {
        {"list", [] { return new AssessmentListScreen(); }, "getAssessments", "assessmentListState"},
        {"dashboard", [] { return new AssessmentDashboard(); }, "getAssessments", "assessmentRecentLoading"},
        {"learners", [] { return new LearnerListScreen(Assessment::fromJson(paper(1, "A", "draft", 50, 0, 2))); }, "getLearnersForMarking",
         "learnerListState"},
        {"child's results", [] { return new ParentAssessmentView(7003); }, "getLearnerAssessments", "parentAssessmentState"},
        {"marking", [] { return new MarkingScreen(1, 5001); }, "getLearnerScript", "markingLoading"},
    };
    for (const Page &p : pages) {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(testutil::waitUntil([&] { return !c.isLoading.get(); }));
        const QString action = QString::fromLatin1(p.action);
        const QString name = QString::fromLatin1(p.indicator);
        backend.hold(action); // out until the indicator is looked at, however slow the machine
        const int reads = backend.count(action);
        std::unique_ptr<QWidget> page(p.make());
        page->resize(900, 700);
        page->show();
        QWidget *indicator = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (indicator = page->findChild<QWidget *>(name)) != nullptr && indicator->isVisible() && backend.count(action) > reads; }));
        EXPECT_FALSE(qobject_cast<QLabel *>(indicator));
        EXPECT_EQ(indicator->accessibleName(), "Loading…");
        backend.release(action);
        ASSERT_TRUE(testutil::waitUntil([&] {
            const QWidget *left = page->findChild<QWidget *>(name);
            return (!left || !left->isVisible()) && !c.isLoading.get();
        }));
    }
}

// The dashboard's quick actions and recent assessments are pressed from the keyboard too: the card
// the keyboard is on looks different from the others, as the list's cards do.
TEST_F(AssessmentsTest, TheDashboardMarksTheCardTheKeyboardIsOn) {
    setRole("1");
    const Json list = Json::array({paper(1, "Algebra", "published", 50, 1, 3), paper(2, "Functions", "draft", 50, 0, 3)});
    AssessmentController &c = controller(list);
    backend.reply("getAssessments", ok(list));
    QWidget window;
    window.resize(900, 800);
    auto *column = new QVBoxLayout(&window);
    auto *page = new AssessmentDashboard();
    column->addWidget(page);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->recentTexts().size() == 2 && !c.isLoading.get() && !c.isCheckingCloud.get(); }));
    for (const char *object : {"assessmentRecentCard", "assessmentQuickAction"}) {
        SCOPED_TRACE(object);
        QWidget *card = page->findChildren<QWidget *>(QString::fromLatin1(object)).value(0);
        ASSERT_TRUE(card);
        card->clearFocus();
        testutil::drainEvents();
        const QImage plain = card->grab().toImage();
        card->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(testutil::waitUntil([&] { return card->hasFocus(); }));
        EXPECT_TRUE(testutil::waitUntil([&] { return card->grab().toImage() != plain; })) << "no focus mark drawn";
    }
}

// The dashboard's counters were heard as a card named by its caption with the figure apart, where
// the learner list's figures are heard as "Total: 4". Both now read "caption: figure".
TEST_F(AssessmentsTest, TheDashboardsCountersAreHeardWithTheirFigures) {
    const Json list = Json::array({paper(1, "A", "draft", 50, 3, 8), paper(2, "B", "published", 50, 10, 10)});
    controller(list);
    backend.reply("getAssessments", ok(list));
    setRole("3");
    AssessmentDashboard page;
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return bool(!page.recentTexts().isEmpty()); }));
    QStringList heard;
    for (auto *card : page.findChildren<QWidget *>(QStringLiteral("assessmentCounter"))) {
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(card)->text(QAccessible::Name).isEmpty());
        auto *figure = card->findChild<QLabel *>(QStringLiteral("assessmentCounterValue"));
        ASSERT_TRUE(figure);
        heard << QAccessible::queryAccessibleInterface(figure)->text(QAccessible::Name);
    }
    EXPECT_EQ(heard, QStringList({"Total Assessments: 2", "Draft: 1", "Published: 1", "Completed: 0"}));
}
