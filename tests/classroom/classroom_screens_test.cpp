// The classroom screens through their widgets: the class management page (paging, the newest
// load winning, reloads, selection, cards), the learner dialog's sections and forms, the class
// menu, the merit dialog, the merits page and the learner management page.
#include <gtest/gtest.h>

#include "widgets/input/k_switch.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QComboBox>
#include <QApplication>
#include <QFontMetricsF>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "accessibility_audit.h"
#include "answers_util.h"
#include "classroom_world.h"
#include "recording_offline_queue.h"
#include "controllers/classroom/class_roster.h"
#include "controllers/classroom/learner_management.h"
#include "controllers/classroom/learner_status.h"
#include "controllers/learners/time_table_controller.h"
#include "controllers/settings/localization_controller.h"
#include "services/settings/rating_service.h"
#include "core/async.h"
#include "core/clock.h"
#include "ui/navigator.h"
#include "views/classroom/class_management_page.h"
#include "views/classroom/class_menu_popup.h"
#include "views/classroom/class_summary_card.h"
#include "views/classroom/classroom_ui.h"
#include "views/classroom/daily_activities_view.h"
#include "views/classroom/learner_dialog.h"
#include "views/classroom/learner_grid.h"
#include "views/classroom/learner_management_page.h"
#include "views/classroom/learner_sheet.h"
#include "views/classroom/merit_dialog.h"
#include "views/classroom/merits_page.h"
#include "views/home/panels/home_panel_ui.h"
#include "views/learners/time_table_manual_page.h"
#include "views/learners/time_table_page.h"
#include "views/marks/marks_v2_page.h"
#include "views/chat/chat_view_page.h"
#include "views/media/qr_scanner.h"
#include "views/media/universal_learner_scanner.h"
#include "views/notes/class_notes_page.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/buttons/k_button.h"
#include "widgets/input/k_text_field.h"
#include "widgets/input/fixed_auto_complete.h"
#include "widgets/input/teacher_auto_complete_modal.h"
#include "widgets/input/teacher_search_modal.h"
#include "widgets/kit_modal.h"
#include "widgets/safe_image.h"
#include "core/settings.h"
#include "widgets/static/load_failed_view.h"
#include "page_column.h"
#include "widgets/input/k_small_spinner.h"
#include "controllers/settings/theme_controller.h"
#include "dark_stage.h"
#include "widgets/style/app_style.h"

class ClassroomScreensTest : public ClassroomWorld {
protected:
    void SetUp() override {
        ClassroomWorld::SetUp();
        showAppOn(host, 1100, 900);
        backend.reply("getAllDiscipline", ok(Json::array({Json{{"ID", "21"}, {"Beskrywing", "Late for class"}, {"Tipe", "-1"}}})));
        backend.reply("getClassesTypes", ok(Json::array({Json{{"ID", "1"}, {"Name", "Koshuis"}}, Json{{"ID", "2"}, {"Name", "Academic"}},
                                                         Json{{"ID", "3"}, {"Name", "AKADEMIES"}}})));
    }
    void TearDown() override {
        Navigator::instance().resetForTests();
        KTextField::setDatePicker(nullptr);
        Clock::reset();
        ClassroomWorld::TearDown();
    }
    static Json learnersJson(int from, int count) {
        Json out = Json::array();
        for (int i = from; i < from + count; ++i)
            out.push_back(Json{{"ID", QString::number(i)}, {"FullName", "Learner " + QString::number(i)},
                               {"Toelatingsnommer", QString::number(1000 + i)}, {"_isHasRollCall", true}, {"_isPresent", true}});
        return out;
    }
    template <class P>
    P *openRoute(const QString &route, Json args = {}) {
        fireAndForget(Navigator::instance().offAllNamed(route, RouteArgs(std::move(args))), "open");
        testutil::waitOrEnd([] { return qobject_cast<P *>(Navigator::instance().currentPage()); }, "the page of " + route.toStdString());
        return qobject_cast<P *>(Navigator::instance().currentPage());
    }
    QWidget *overlay() {
        if (!testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }))
            return nullptr;
        return Navigator::instance().topWidget();
    }
    // A field's line edit in the overlay on top: the one in the kit's text field of that name, or
    // a plain one of that name.
    QLineEdit *fieldInOverlay(const QString &name) {
        QLineEdit *found = nullptr;
        testutil::waitOrEnd([&] {
            QWidget *o = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
            if (auto *f = o ? o->findChild<KTextField *>(name) : nullptr)
                found = qobject_cast<QLineEdit *>(f->editor());
            else
                found = o ? o->findChild<QLineEdit *>(name) : nullptr;
            return found != nullptr;
        }, "the field " + name.toStdString() + " in the dialog on top");
        return found;
    }
    bool press(const QString &name) {
        auto *b = inOverlay(name);
        if (!b)
            return false;
        b->click();
        return true;
    }
    // The learner management page over three learners and the teacher's one class, its tabs
    // shown and its loads settled; none when it does not get there.
    LearnerManagementPage *openManagementWithAClass() {
        replyLearners(ok(learnersJson(1, 3)));
        backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "401"}, {"VakPrefix", "7A Maths"}}})));
        auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
        if (!page || !testutil::waitUntil([&] { return page->tabs()->count() == 3; }) || !waitForQuietLoads())
            return nullptr;
        return page;
    }
    QWidget host;
};

// In dark mode the class page's hero keeps its deep blue under its white words: inverted with the
// page it turned a gold card with black ones.
TEST_F(ClassroomScreensTest, TheClassPagesHeroKeepsItsBlueInDarkMode) {
    auto *theme = Di::tryFind<ThemeController>();
    if (!theme)
        theme = &Di::putPermanent<ThemeController>();
    testutil::DarkWindow dark(host, QSize(1100, 900));
    await(theme->setMode(ThemeController::Mode::Dark));
    auto *page = openRoute<ClassManagementPage>("/ClassManagementPage");
    ASSERT_TRUE(page);
    QWidget *hero = page->findChild<QWidget *>("classHero");
    ASSERT_TRUE(hero);
    ASSERT_TRUE(testutil::waitUntil([&] { return hero->isVisible() && hero->height() > 40; }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(dark.overlay->inverting());
    const QColor ground = dark.shownAt(hero, QPoint(hero->width() - 8, hero->height() - 8));
    EXPECT_GT(ground.blue(), ground.red() + 60) << ground.name().toStdString();
    await(theme->setMode(ThemeController::Mode::Light));
}

// The learner management page's blue top bar turned orange lettered in black in dark mode, unlike
// the page frames' bars; it keeps its blue and its white title now.
TEST_F(ClassroomScreensTest, TheLearnerManagementBarKeepsItsBlueInDarkMode) {
    auto *theme = Di::tryFind<ThemeController>();
    if (!theme)
        theme = &Di::putPermanent<ThemeController>();
    testutil::DarkWindow dark(host, QSize(1100, 900));
    auto *page = openManagementWithAClass();
    ASSERT_TRUE(page);
    QWidget *bar = page->findChild<QWidget *>("lmBar");
    ASSERT_TRUE(bar);
    const QColor light = dark.shownAt(bar, QPoint(bar->width() / 2, 2));
    EXPECT_EQ(light.name().toStdString(), "#3279b6");
    await(theme->setMode(ThemeController::Mode::Dark));
    QCoreApplication::processEvents();
    ASSERT_TRUE(dark.overlay->inverting());
    EXPECT_EQ(dark.shownAt(bar, QPoint(bar->width() / 2, 2)).name().toStdString(), "#3279b6");
    await(theme->setMode(ThemeController::Mode::Light));
}

TEST_F(ClassroomScreensTest, ClassPagePagesTwentyAtATimeAndSaysWhenAllAreLoaded) {
    backend.replyWith("getChildrenDetails", [](const StandInRequest &r) {
        const int page = r.field("pageIndex").toInt();
        return StandInReply::json(Json{{"success", true}, {"data", page == 0 ? learnersJson(1, 25) : Json::array()}});
    });
    auto *page = openRoute<ClassManagementPage>("/ClassManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 25; }));
    const StandInRequest first = *backend.last("getChildrenDetails");
    EXPECT_EQ(first.field("KlasID"), "401");
    EXPECT_EQ(first.field("pageSize"), "1000");
    EXPECT_EQ(first.field("classType"), "2");
    EXPECT_TRUE(page->roster()->hasMore());
    EXPECT_EQ(page->rosterCountText(), "25 learners");
    EXPECT_EQ(page->footerText(), "");
    await(page->roster()->loadMore());
    EXPECT_EQ(backend.last("getChildrenDetails")->field("pageIndex"), "1");
    EXPECT_FALSE(page->roster()->hasMore());
    EXPECT_EQ(page->grid()->gridModel()->rowCount(), 25);
    EXPECT_TRUE(testutil::waitUntil([&] { return page->footerText() == "All learners loaded"; }));
    // The one card, the selected class, with its preview and count.
    ASSERT_EQ(page->cards().size(), 1);
    EXPECT_TRUE(page->cards().first()->isSelectedCard());
    EXPECT_EQ(page->cards().first()->countText(), "25 learners");
    EXPECT_EQ(page->cards().first()->avatars().first(), "MA"); // no name and surname: the subject's fallback
}

// A learner tapped on the class page made every class card again, as did each change of the
// classroom controller that left the cards as they were: a teacher with a dozen classes had all
// of them made and laid out at each tap. The cards are made again only when what they show
// changes, such as the class chosen.
TEST_F(ClassroomScreensTest, ClassCardsAreMadeAgainOnlyWhenWhatTheyShowChanges) {
    backend.replyWith("getChildrenDetails", [](const StandInRequest &r) {
        const int page = r.field("pageIndex").toInt();
        return StandInReply::json(Json{{"success", true}, {"data", page == 0 ? learnersJson(1, 25) : Json::array()}});
    });
    QList<ClassesModel> list;
    for (const char *id : {"401", "402", "403"}) {
        ClassesModel c = classes->selectedClass.get();
        c.id = QString::fromLatin1(id);
        c.vakPrefix = QStringLiteral("Grade 7 class ") + c.id;
        list << c;
    }
    classes->classesList.set(list);
    auto *page = openRoute<ClassManagementPage>("/ClassManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 25 && page->cards().size() == 3; }));
    ASSERT_TRUE(waitForQuietLoads());
    QCoreApplication::processEvents();
    const QList<ClassSummaryCard *> before = page->cards();
    QList<QPointer<ClassSummaryCard>> kept(before.begin(), before.end());
    for (int row : {2, 5, 2}) {
        ClassRoster::toggleSelection(page->grid()->gridModel()->at(row));
        QCoreApplication::processEvents();
    }
    classes->update();
    QCoreApplication::processEvents();
    for (const QPointer<ClassSummaryCard> &card : kept)
        EXPECT_TRUE(card) << "a class card was made again for a learner tapped";
    EXPECT_EQ(page->cards(), before);
    // Another class chosen: the cards show it selected.
    page->roster()->selectClass(list[1]);
    ASSERT_TRUE(testutil::waitUntil([&] {
        const QList<ClassSummaryCard *> now = page->cards();
        return now.size() == 3 && std::any_of(now.begin(), now.end(), [](ClassSummaryCard *c) {
                   return c->isSelectedCard() && c->property("classId").toString() == "402";
               });
    }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(kept[0] || kept[1] || kept[2]);
}

// In a wide window the roster's lines of cards share the room no whole card fills on both
// sides, as the class cards above span the width, rather than leave it as a strip at the right.
TEST_F(ClassroomScreensTest, ClassPageRosterUsesTheWidthOfAWideWindow) {
    backend.replyWith("getChildrenDetails", [](const StandInRequest &r) {
        return StandInReply::json(Json{{"success", true}, {"data", r.field("pageIndex") == "0" ? learnersJson(1, 25) : Json::array()}});
    });
    host.resize(1920, 1080);
    auto *page = openRoute<ClassManagementPage>("/ClassManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 25; }));
    LearnerGridView *grid = page->grid();
    ASSERT_TRUE(testutil::waitUntil([&] { return grid->width() > 1800; }));
    const QRect first = grid->visualRect(grid->gridModel()->index(0));
    int last = 0; // the last card of the first line
    while (last + 1 < 25 && grid->visualRect(grid->gridModel()->index(last + 1)).top() == first.top())
        ++last;
    const int right = grid->viewport()->width() - 1 - grid->visualRect(grid->gridModel()->index(last)).right();
    ASSERT_GT(last, 5);
    EXPECT_LE(std::abs(first.left() - right), grid->spacing() + 1) << first.left() << " at the left, " << right << " at the right";
}

// At 800x600 the hero and the class card bring the roster's first learners to the foot of the
// window: the All / Active / Mine bar sits below the scrolled content, over none of it.
TEST_F(ClassroomScreensTest, ClassPageFilterBarCoversNoLearners) {
    backend.replyWith("getChildrenDetails", [](const StandInRequest &r) {
        return StandInReply::json(Json{{"success", true}, {"data", r.field("pageIndex") == "0" ? learnersJson(1, 25) : Json::array()}});
    });
    host.resize(800, 600);
    auto *page = openRoute<ClassManagementPage>("/ClassManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 25; }));
    QCoreApplication::processEvents();
    auto *bar = page->findChild<QWidget *>("filterBar");
    auto *scroll = page->findChild<QScrollArea *>();
    ASSERT_TRUE(bar && scroll);
    ASSERT_TRUE(bar->isVisible());
    const QRect barRect(bar->mapTo(page, QPoint(0, 0)), bar->size());
    const QRect view(scroll->viewport()->mapTo(page, QPoint(0, 0)), scroll->viewport()->size());
    EXPECT_TRUE(page->rect().contains(barRect));
    EXPECT_FALSE(barRect.intersects(view)) << "bar " << barRect.y() << ".." << barRect.bottom() << ", view to " << view.bottom();
    EXPECT_GE(barRect.width(), 260);
    EXPECT_NEAR(barRect.center().x(), page->width() / 2, 2);
}

// A first page that could not be loaded is no class without learners, and a later one is no
// complete list: the footer says which, and no further page is asked for after it. The backend's
// refusal is its word that there are no (more) learners.
TEST_F(ClassroomScreensTest, ClassPageSaysWhenLearnersCouldNotBeLoaded) {
    const StandInReply serverError = StandInReply::json(Json{{"message", "Server Error"}}, 500);
    const StandInReply refusal = StandInReply::json(Json{{"success", false}, {"desc", "No learners"}});
    struct Case {
        const char *name;
        bool firstFails;
        StandInReply failure;
        int rows;
        const char *footer;
    } cases[] = {{"first page server error", true, serverError, 0, "Learners could not be loaded"},
                 {"second page server error", false, serverError, 25, "Not all learners could be loaded"},
                 {"first page refused", true, refusal, 0, "No learners found"},
                 {"second page refused", false, refusal, 25, "All learners loaded"}};
    for (const Case &k : cases) {
        std::shared_ptr<int> asked = std::make_shared<int>(0);
        const bool firstFails = k.firstFails;
        const StandInReply failure = k.failure;
        backend.replyWith("getChildrenDetails", [asked, firstFails, failure](const StandInRequest &r) {
            ++*asked;
            if (r.field("pageIndex").toInt() > 0 || firstFails)
                return failure;
            return StandInReply::json(Json{{"success", true}, {"data", learnersJson(1, 25)}});
        });
        auto *page = openRoute<ClassManagementPage>("/ClassManagementPage");
        ASSERT_TRUE(page) << k.name;
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->roster()->loading() && !page->roster()->reloading(); })) << k.name;
        if (!firstFails)
            await(page->roster()->loadMore());
        ASSERT_TRUE(testutil::waitUntil([&] { return page->footerText() == k.footer; })) << k.name << ": " << page->footerText().toStdString();
        EXPECT_EQ(page->grid()->gridModel()->rowCount(), k.rows) << k.name;
        EXPECT_FALSE(page->roster()->hasMore()) << k.name;
        // A failure offers Retry, and a class none of whose learners could be read shows no count.
        const bool failed = k.failure.status != 200;
        auto *retry = page->findChild<QAbstractButton *>("rosterRetry");
        ASSERT_TRUE(retry) << k.name;
        EXPECT_EQ(retry->isVisibleTo(page), failed) << k.name;
        const bool unread = failed && k.rows == 0;
        EXPECT_EQ(page->rosterCountText().isEmpty(), unread) << k.name;
        ASSERT_FALSE(page->cards().isEmpty()) << k.name;
        EXPECT_EQ(page->cards().first()->countText().isEmpty(), unread) << k.name;
        const int before = *asked;
        await(page->roster()->loadMore());
        testutil::waitForAnswers();
        EXPECT_EQ(*asked, before) << k.name;
        if (failed) {
            retry->click();
            ASSERT_TRUE(testutil::waitUntil([&] { return *asked > before && !page->roster()->loading() && !page->roster()->reloading(); }))
                << k.name;
        }
    }
}

TEST_F(ClassroomScreensTest, ACardShowsNoNextLessonFromTheOneTimetableDayLastOpened) {
    // Wednesday 07:00; the timetable page last read Friday, where the class meets at 08:00. One
    // day is no week (the class may meet today), so the card says nothing rather than "Fri 8:00".
    Clock::setManual(QDateTime(QDate(2026, 3, 11), QTime(7, 0)));
    auto &timetables = Di::put<TimeTableController>();
    timetables.entries.set({TimeTableModel::fromJson(Json{{"KlasID", "401"}, {"Dae", 5}, {"Periode", 1}, {"PeriodeStart", "08:00"}})});
    backend.reply("getChildrenDetails", ok(learnersJson(1, 3)));
    auto *page = openRoute<ClassManagementPage>("/ClassManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->roster()->loading() && page->cards().size() == 1; }));
    EXPECT_EQ(page->cards().first()->nextLessonText(), std::nullopt);
    Clock::reset();
}

// A class card is said with what it shows: the next lesson and the register-class dot, whose
// colour alone tells a register class, as well as the subject, grade and count.
TEST_F(ClassroomScreensTest, AClassCardIsSaidWithItsNextLessonAndRegisterClass) {
    struct Case {
        const char *name;
        const char *regKlas;
        std::optional<QString> next;
        const char *said; // after "<subject>, <grade>, 3 learners"
    } cases[] = {{"a register class with a lesson today", "1", QStringLiteral("Today 10:30"), ", next lesson Today 10:30, register class"},
                 {"a subject class without a timetable", "0", std::nullopt, ""},
                 {"a subject class meeting tomorrow", "0", QStringLiteral("Tomorrow 8:00"), ", next lesson Tomorrow 8:00"}};
    for (const Case &c : cases) {
        ClassesModel cls = classes->selectedClass.get();
        cls.regKlas = QString::fromLatin1(c.regKlas);
        ClassSummaryCard card(cls, {}, 3, false, c.next);
        EXPECT_EQ(card.accessibleName(), card.subject() + ", " + card.grade() + ", 3 learners" + c.said) << c.name;
    }
}

TEST_F(ClassroomScreensTest, ClassPageKeepsAskingForPagesWhileTheCardsFitTheWindow) {
    // 30 learners in pages of 20 and 10: on a tall window nothing can be scrolled, yet all show.
    host.resize(1300, 2400);
    std::shared_ptr<QStringList> asked = std::make_shared<QStringList>();
    std::shared_ptr<int> firstPageDelay = std::make_shared<int>(0);
    backend.replyWith("getChildrenDetails", [asked, firstPageDelay](const StandInRequest &r) {
        const int page = r.field("pageIndex").toInt();
        *asked << r.field("pageIndex");
        StandInReply reply = StandInReply::json(
            Json{{"success", true}, {"data", page == 0 ? learnersJson(1, 20) : page == 1 ? learnersJson(21, 10) : Json::array()}});
        reply.delayMs = page == 0 ? *firstPageDelay : 0;
        return reply;
    });
    auto *page = openRoute<ClassManagementPage>("/ClassManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->footerText() == "All learners loaded"; }));
    EXPECT_EQ(page->grid()->gridModel()->rowCount(), 30);
    EXPECT_EQ(page->rosterCountText(), "30 learners");
    EXPECT_EQ(*asked, QStringList({"0", "1"})); // a short page ends the paging
    EXPECT_EQ(page->findChild<QScrollArea *>()->verticalScrollBar()->maximum(), 0);

    // A reload that brings a full first page again pages on by itself as well, once. No next page
    // is asked for while the reload's first page is on its way (it would be added to the old list).
    asked->clear();
    *firstPageDelay = 300;
    classes->refreshRequested.set(true);
    ASSERT_TRUE(page->roster()->reloading());
    await(page->roster()->loadMore());
    ASSERT_TRUE(testutil::waitUntil([&] { return asked->size() == 2 && !page->roster()->loadingMore(); }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(*asked, QStringList({"0", "1"}));
    EXPECT_EQ(page->grid()->gridModel()->rowCount(), 30);
}

TEST_F(ClassroomScreensTest, ClassPageOnASmallWindowWaitsForTheScroll) {
    host.resize(900, 500);
    backend.replyWith("getChildrenDetails", [](const StandInRequest &r) {
        const int page = r.field("pageIndex").toInt();
        return StandInReply::json(Json{{"success", true}, {"data", page == 0 ? learnersJson(1, 20) : learnersJson(21, 20)}});
    });
    auto *page = openRoute<ClassManagementPage>("/ClassManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 20; }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("getChildrenDetails"), 1); // the view is full: no page until it is scrolled
    QScrollBar *bar = page->findChild<QScrollArea *>()->verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 40; }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("getChildrenDetails"), 2); // the new page fills the view again
    EXPECT_EQ(backend.last("getChildrenDetails")->field("pageIndex"), "1");
}

TEST_F(ClassroomScreensTest, OnlyTheNewestLoadReplacesTheList) {
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    backend.replyWith("getChildrenDetails", [calls](const StandInRequest &) {
        ++*calls;
        StandInReply r = StandInReply::json(Json{{"success", true}, {"data", *calls == 1 ? learnersJson(1, 3) : learnersJson(50, 2)}});
        r.delayMs = *calls == 1 ? 600 : 0; // the first (older) reply arrives last
        return r;
    });
    auto *page = openRoute<ClassManagementPage>("/ClassManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return *calls == 1; }));
    classes->refreshRequested.set(true); // a reload while the first load runs
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 2; }));
    EXPECT_FALSE(classes->refreshRequested.get());
    EXPECT_TRUE(testutil::waitForAnswers()); // the slow first reply arrives
    EXPECT_EQ(page->grid()->gridModel()->rowCount(), 2);
    EXPECT_EQ(classes->gLearnesList.get().first().id, "50");
    EXPECT_EQ(*calls, 2); // the reload flag drove exactly one reload
}

TEST_F(ClassroomScreensTest, ARollCallReloadAnsweredAfterAnotherClassWasOpenedIsNotShown) {
    ClassesModel other;
    other.id = QStringLiteral("402");
    other.vakPrefix = QStringLiteral("Grade 7B Science");
    other.typeId = QStringLiteral("2");
    classes->classesList.set({classes->selectedClass.get(), other});
    std::shared_ptr<int> slow = std::make_shared<int>(0);
    backend.replyWith("getChildrenDetails", [slow](const StandInRequest &r) {
        const bool first = r.field("KlasID") == "401";
        StandInReply reply = StandInReply::json(Json{{"success", true}, {"data", first ? learnersJson(1, 3) : learnersJson(50, 2)}});
        reply.delayMs = first ? *slow : 0;
        return reply;
    });
    backend.reply("addLearnersRollCall", ok());
    auto *page = openRoute<ClassManagementPage>("/ClassManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 3; }));

    // The roll call of 401 is taken; its reload of 401 is slow, and meanwhile 402's card is tapped.
    *slow = 600;
    auto rollCall = classes->addLearnersRollCall("1,2,3,", "", "");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getChildrenDetails") == 2; }));
    EXPECT_EQ(backend.last("getChildrenDetails")->field("KlasID"), "401");
    ClassSummaryCard *card = nullptr;
    for (ClassSummaryCard *c : page->cards())
        if (!c->isSelectedCard())
            card = c;
    ASSERT_TRUE(card);
    EXPECT_EQ(card->countText(), ""); // its learners were not read: no "0 learners"
    EXPECT_FALSE(card->accessibleName().contains("learners"));
    emit page->grid()->tapped(1); // picked in 401: not carried into 402's actions
    ASSERT_EQ(classes->selectedLearners.get().size(), 1);
    card->click();
    EXPECT_TRUE(classes->selectedLearners.get().isEmpty());
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 2 && !page->roster()->loading(); }));
    EXPECT_EQ(classes->selectedClass.get().id, "402");

    EXPECT_TRUE(await(std::move(rollCall))); // 401's reload has been answered
    EXPECT_EQ(page->grid()->gridModel()->rowCount(), 2);
    EXPECT_EQ(classes->gLearnesList.get().first().id, "50");
    EXPECT_EQ(page->rosterCountText(), "2 learners");
}

// The classroom's filled buttons in the palette's colours ("At School", "Late For Class", the
// merit dialog's grey "Signature" and green "Done", "Yes" to a demerit, "Not Needed") read at
// 4.5:1 or better: their white labels read at 2:1 to 3:1 on the light fills; dark labels on light
// fills stay as they are.
TEST(ClassroomButtons, TheirLabelsReadOnTheirFills) {
    QWidget host;
    auto *col = new QVBoxLayout(&host);
    const QList<QColor> fills{QColor(0xEE, 0xAD, 0x4D), QColor(0xFF, 0x98, 0x00), QColor(0x9E, 0x9E, 0x9E), QColor(0x4C, 0xAF, 0x50),
                              QColor(0x5C, 0xB7, 0x5C), ClassroomUi::kBrand, QColor(0xA5, 0x1A, 0x10)};
    for (int i = 0; i < fills.size(); ++i)
        col->addWidget(ClassroomUi::button(QStringLiteral("Button %1").arg(i), QStringLiteral("b%1").arg(i), fills[i]));
    QPushButton *cancel = ClassroomUi::button("Cancel", "cancel", QColor(0xE0, 0xE0, 0xE0), {}, QColor(0x21, 0x21, 0x21));
    col->addWidget(cancel);
    host.resize(400, 600);
    host.show();
    QApplication::processEvents();
    for (const testutil::FaintText &t : testutil::faintTextList(&host))
        EXPECT_FALSE(t.button) << t.text.toStdString() << " at " << t.ratio << ":1";
    EXPECT_TRUE(cancel->styleSheet().contains("background:#ffe0e0e0")) << cancel->styleSheet().toStdString();
    EXPECT_TRUE(host.findChild<QPushButton *>("b5")->styleSheet().contains("background:#ff3279b6")); // reads already
}

// A class name longer than the card's two title lines ends in an ellipsis, clear of the avatars
// below, and the whole name is the card's tool tip: names that differ only at their end ("... Group
// A", "... Group B") were drawn alike, cut without a sign.
TEST(ClassSummaryCardTitle, ALongNameIsCutWithAnEllipsisAndShownWholeInTheToolTip) {
    const QString longName = QStringLiteral("Mathematical Literacy, Extended Programme, Group A (after school, Tuesdays and Thursdays)");
    struct Case {
        QString vakPrefix, tip;
        int lines;
        bool cut;
    } cases[] = {
        {QStringLiteral("Grade 10 ") + longName, longName, 2, true},
        {QStringLiteral("Grade 7A Mathematics"), QStringLiteral("Mathematics"), 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vakPrefix.toStdString());
        ClassesModel cls;
        cls.id = QStringLiteral("401");
        cls.vakPrefix = c.vakPrefix;
        ClassSummaryCard card(cls, {}, 3, true, std::nullopt);
        card.resize(364, 152); // a card of the two-column grid at 800x600
        EXPECT_EQ(card.toolTip(), c.tip);
        const QStringList lines = card.titleLines();
        ASSERT_EQ(lines.size(), c.lines) << lines.join(" | ").toStdString();
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.cut) << lines.last().toStdString();
        const QRectF area = QRectF(card.rect()).adjusted(2, 2, -2, -2);
        const QRectF title = card.titleArea(area);
        const QFontMetricsF fm(card.titleFont());
        EXPECT_LE(title.top() + lines.size() * fm.lineSpacing(), ClassSummaryCard::avatarCircle(area, 0).top());
        for (const QString &line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), title.width()) << line.toStdString();
    }
}

TEST(ClassSummaryCardAvatars, EachPairOfInitialsIsClearOfTheNextCircle) {
    QList<LearnersModal> preview;
    for (const auto &[name, surname] : {std::pair{"Mpho", "Wessels"}, {"Wandile", "Mokoena"}, {"Mia", "Mbeki"}, {"Werner", "Wolmarans"}}) {
        LearnersModal l;
        l.name = QString::fromLatin1(name);
        l.surname = QString::fromLatin1(surname);
        preview << l;
    }
    ClassSummaryCard card(ClassesModel(), preview, 4, true, std::nullopt);
    card.resize(card.sizeHint());
    ASSERT_EQ(card.avatars(), (QStringList{"MW", "WM", "MM", "WW"}));
    const QRectF area = QRectF(card.rect()).adjusted(2, 2, -2, -2);
    const QFontMetricsF fm(card.avatarFont());
    for (int i = 0; i < 3; ++i) {
        const QRectF circle = ClassSummaryCard::avatarCircle(area, i), next = ClassSummaryCard::avatarCircle(area, i + 1);
        QRectF text = fm.boundingRect(card.avatars()[i]);
        text.moveCenter(circle.center());
        EXPECT_LT(text.right(), next.left()) << "avatar " << i; // the next circle starts after these initials
        EXPECT_LT(next.left(), circle.right()) << "avatar " << i;           // still a stack
    }
}

TEST_F(ClassroomScreensTest, TapSelectsAndLongPressOpensTheLearnerDialog) {
    backend.reply("getChildrenDetails", ok(learnersJson(1, 3)));
    auto *page = openRoute<ClassManagementPage>("/ClassManagementPage");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getChildrenDetails") == 1 && !page->roster()->loading(); }));
    ASSERT_EQ(page->grid()->gridModel()->rows().first().id, "1");
    emit page->grid()->tapped(1);
    emit page->grid()->tapped(2);
    EXPECT_EQ(classes->selectedLearners.get().size(), 2);
    emit page->grid()->tapped(1);
    ASSERT_EQ(classes->selectedLearners.get().size(), 1);
    EXPECT_EQ(classes->selectedLearners.get().first().id, "3");
    EXPECT_TRUE(page->grid()->gridModel()->isSelected(2));

    emit page->grid()->longPressed(0);
    QWidget *dialog = overlay();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(classes->selectedLearner.get().id, "1");
    // A present learner: the absence buttons, no "Back In Class" in the roll-call section.
    EXPECT_TRUE(dialog->findChild<QAbstractButton *>("absentWithReasonButton"));
    EXPECT_FALSE(dialog->findChild<QAbstractButton *>("backInClassSheetButton"));
    EXPECT_TRUE(dialog->findChild<QAbstractButton *>("signOutButton"));
}

TEST_F(ClassroomScreensTest, DialogSectionsFollowTheStatus) {
    struct Case {
        const char *name;
        Json flags;
        QStringList shown, hidden;
    } cases[] = {
        {"no roll call", Json{{"_isHasRollCall", false}},
         {"atSchoolButton", "backInClassSheetButton"}, {"absentWithReasonButton", "signOutButton", "backAtSchoolButton"}},
        {"on a slip", Json{{"_isHasRollCall", true}, {"_isPresent", true}, {"_isPermissionSlipOngoing", true}, {"_isNotInClass", true}},
         {"backInClassSheetButton", "backAtSchoolButton"}, {"atSchoolButton", "absentWithReasonButton"}},
        {"absent", Json{{"_isHasRollCall", true}, {"_isAbsent", true}}, {"backAtSchoolButton"}, {"signOutButton", "backInClassButton"}},
        {"out of class", Json{{"_isHasRollCall", true}, {"_isPresent", true}, {"_isNotInClass", true}}, {"backInClassButton"},
         {"backAtSchoolButton"}},
    };
    for (const Case &c : cases) {
        Json j = c.flags;
        j["ID"] = "11";
        j["FullName"] = "Zoe Steyn";
        std::unique_ptr<QWidget> content(LearnerDialog::buildContent(LearnersModal::fromJson(j)));
        for (const QString &n : c.shown)
            EXPECT_TRUE(content->findChild<QAbstractButton *>(n)) << c.name << " " << n.toStdString();
        for (const QString &n : c.hidden)
            EXPECT_FALSE(content->findChild<QAbstractButton *>(n)) << c.name << " " << n.toStdString();
    }
    // In Afrikaans only the options speak it: the roll-call section's "Back In Class" stays English.
    Di::putPermanent<LocalizationController>().appliedLocale.set(QLocale(QLocale::Afrikaans));
    std::unique_ptr<QWidget> outOfClass(LearnerDialog::buildContent(
        LearnersModal::fromJson(Json{{"ID", "11"}, {"_isHasRollCall", true}, {"_isPresent", true}, {"_isNotInClass", true}})));
    EXPECT_EQ(outOfClass->findChild<QAbstractButton *>("backInClassSheetButton")->text(), "Back In Class");
    EXPECT_EQ(outOfClass->findChild<QAbstractButton *>("backInClassButton")->text(), "Terug In Klas");
    LearnersModal slip = LearnersModal::fromJson(Json{{"ID", "1"}, {"_isPermissionSlipOngoing", true}, {"description", "Sick bay"}});
    EXPECT_EQ(LearnerDialog::statusLines(slip), (QStringList{"Permission Slip", "Sick bay", "", "Start : Unknown"}));
    EXPECT_EQ(LearnerDialog::formatTime(QDateTime(QDate(2026, 3, 9), QTime(0, 5))), "12:05 AM");
    EXPECT_EQ(LearnerDialog::titleFor(LearnersModal{}), "Unknown Learner");
    // An empty list disables the list buttons.
    for (QWidget *b : LearnerDialog::listButtons({})) {
        EXPECT_TRUE(b->property("optionDisabled").toBool());
        delete b;
    }
}

// Before any roll call the note and At School stand above a rule, apart from Back In Class; the
// About buttons end with a 16 px gap.
TEST_F(ClassroomScreensTest, DialogSectionsTheirRuleAndGap) {
    const LearnersModal l = LearnersModal::fromJson(Json{{"ID", "11"}, {"FullName", "Zoe Steyn"}, {"_isHasRollCall", false}});
    QStringList names;
    for (QWidget *w : LearnerDialog::rollCallButtons(l)) {
        names << w->objectName();
        delete w;
    }
    EXPECT_EQ(names, (QStringList{"atSchoolNote", "atSchoolButton", "atSchoolDivider", "backInClassSheetButton"}));
    const QList<QWidget *> about = LearnerDialog::aboutButtons(l);
    ASSERT_EQ(about.size(), 5);
    EXPECT_FALSE(qobject_cast<QAbstractButton *>(about.last()));
    EXPECT_EQ(about.last()->minimumHeight(), 16);
    EXPECT_EQ(about.last()->maximumHeight(), 16);
    qDeleteAll(about);
}

TEST_F(ClassroomScreensTest, AbsentWithoutReasonFormAsksForPeriodAndDayThenMarks) {
    backend.reply("addDailyActivity", ok());
    LearnerDialog::openAbsentWithoutReason("12");
    auto *form = qobject_cast<AbsenceForm *>(inOverlay<QWidget>("absentWithoutReasonForm"));
    ASSERT_TRUE(form);
    form->add();
    ASSERT_TRUE(inOverlay<QWidget>("incompleteOk"));
    EXPECT_EQ(backend.count("addDailyActivity"), 0);
    KPopup::closeTop();
    form->periodDrop()->pick("Register");
    form->dayDrop()->pick("Day 2");
    form->add();
    EXPECT_EQ(inList("12").isAbsentWithoutReason, true);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") == 1; }));
    EXPECT_EQ(backend.last("addDailyActivity")->field("periode"), "Register");
    EXPECT_EQ(backend.last("addDailyActivity")->field("day"), "Day 2");
}

// The absence forms' refusals (a field left empty, an end before the start) were said only in a
// dialog or the message bar, the keyboard left on Add: the field refused takes the keyboard (once
// the dialog is closed) and a screen reader hears why there. Nothing is sent.
TEST_F(ClassroomScreensTest, AnAbsenceFormRefusedSendsTheKeyboardToTheFieldRefused) {
    Clock::setManual(QDateTime(QDate(2026, 3, 9), QTime(10, 15)));
    LearnerDialog::openAbsentWithoutReason("12");
    Clock::advance(600);
    auto *form = qobject_cast<AbsenceForm *>(inOverlay<QWidget>("absentWithoutReasonForm"));
    ASSERT_TRUE(form);
    form->periodDrop()->pick("Register");
    form->findChild<QAbstractButton *>("absenceAddButton")->setFocus();
    form->add();
    ASSERT_TRUE(inOverlay<QWidget>("incompleteOk"));
    KPopup::closeTop();
    ASSERT_TRUE(testutil::settle());
    QComboBox *day = form->dayDrop()->combo();
    EXPECT_EQ(form->window()->focusWidget(), day);
    EXPECT_EQ(day->accessibleDescription(), "Please complete all fields before proceeding and select a valid reason.");
    KPopup::closeTop();

    backend.reply("SAMS_getAbsentReasonsDropdown", ok(Json::array({Json{{"ID", "1"}, {"ReasonID", "4"}, {"Reason", "Illness"}}})));
    LearnerDialog::openAbsentWithReason("12");
    Clock::advance(600);
    form = qobject_cast<AbsenceForm *>(inOverlay<QWidget>("absentWithReasonForm"));
    ASSERT_TRUE(form);
    form->periodDrop()->pick("Periode 3");
    form->dayDrop()->pick("Day 4");
    form->chooseReason("Illness");
    classes->startDateController.setText("2026-03-12");
    classes->endDateController.setText("2026-03-10");
    form->findChild<QAbstractButton *>("absenceAddButton")->setFocus();
    form->add();
    EXPECT_TRUE(toasted("Error: End date cannot be before start date"));
    QWidget *end = form->findChild<KTextField *>("endDateField")->editor();
    EXPECT_EQ(form->window()->focusWidget(), end);
    EXPECT_EQ(end->accessibleDescription(), "End date cannot be before start date");
    EXPECT_EQ(backend.count("addDailyActivity"), 0);
    KPopup::closeTop();
}

// Late For Class marks the learner late and offers a demerit; when the demerit types could not be
// read nothing opened and nothing was said, as for a school without demerits. Now the teacher is
// told no demerit was added, while a school's answer of none still ends quietly.
TEST_F(ClassroomScreensTest, LateForClassSaysWhenTheDemeritTypesCouldNotBeLoaded) {
    backend.reply("backAtSchool", ok());
    const QString unread = "Error: The demerit types could not be loaded: no demerit was added for being late.";
    struct Case {
        const char *name;
        Json body;
        int status;
        bool said;
    } cases[] = {
        {"not read", Json{{"error", "down"}}, 500, true},
        {"none at the school", ok(Json::array()), 200, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toaster.shown.clear();
        backend.clearRequests();
        backend.reply("getAllDiscipline", c.body, c.status);
        LearnerDialog::openBackInClassSheet("11");
        ASSERT_TRUE(press("sheetLateForClass"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getAllDiscipline") >= 1 && backend.count("backAtSchool") == 1; }));
        ASSERT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(toastTexts().contains(unread), c.said);
        EXPECT_TRUE(toastTexts().contains("Success: Marked late for class"));
        EXPECT_FALSE(Navigator::instance().isOverlayOpen()); // no demerit form
    }
}

// An absence the school did not take (refused, or no reply) closes its form as before, but the
// next form of that kind for the learner starts with what was filled in; once recorded, or for
// another learner, a form starts empty.
TEST_F(ClassroomScreensTest, AnAbsenceNotTakenComesBackInTheNextForm) {
    Clock::setManual(QDateTime(QDate(2026, 3, 9), QTime(10, 15)));
    backend.reply("SAMS_getAbsentReasonsDropdown", ok(Json::array({Json{{"ID", "1"}, {"ReasonID", "4"}, {"Reason", "Illness"}}})));
    const auto open = [&](bool withReason, const QString &learnerId) -> AbsenceForm * {
        if (withReason)
            LearnerDialog::openAbsentWithReason(learnerId);
        else
            LearnerDialog::openAbsentWithoutReason(learnerId);
        Clock::advance(600);
        return qobject_cast<AbsenceForm *>(inOverlay<QWidget>(withReason ? "absentWithReasonForm" : "absentWithoutReasonForm"));
    };
    const auto closeAll = [] {
        while (Navigator::instance().isOverlayOpen())
            KPopup::closeTop();
    };
    struct Case {
        const char *name;
        bool withReason;
        Json reply;
        int status;
    } cases[] = {
        {"refused, without a reason", false, refused("Not allowed"), 200},
        {"no reply, without a reason", false, ok(), 504},
        {"refused, with a reason", true, refused("Not allowed"), 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("addDailyActivity", c.reply, c.status);
        AbsenceForm *form = open(c.withReason, "12");
        ASSERT_TRUE(form);
        form->periodDrop()->pick("Periode 3");
        form->dayDrop()->pick("Day 4");
        if (c.withReason) {
            classes->startDateController.setText("2026-03-10");
            classes->endDateController.setText("2026-03-12");
            form->chooseReason("Illness");
        }
        const int sent = backend.count("addDailyActivity");
        form->add();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") == sent + 1; }));
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        testutil::waitForAnswers();
        form = open(c.withReason, "12");
        ASSERT_TRUE(form);
        EXPECT_EQ(form->periodDrop()->shownValue(), "Periode 3");
        EXPECT_EQ(form->dayDrop()->shownValue(), "Day 4");
        if (c.withReason) {
            EXPECT_EQ(classes->startDateController.text(), "2026-03-10");
            EXPECT_EQ(classes->endDateController.text(), "2026-03-12");
        }
        // Sent again and recorded: the next form starts empty.
        backend.reply("addDailyActivity", ok());
        form->add();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDailyActivity") == sent + 2; }));
        EXPECT_EQ(backend.last("addDailyActivity")->field("periode"), "Periode 3");
        testutil::waitForAnswers();
        closeAll();
        form = open(c.withReason, "12");
        ASSERT_TRUE(form);
        EXPECT_NE(form->periodDrop()->shownValue(), "Periode 3");
        closeAll();
    }
    // Kept for the learner it was filled in for only.
    backend.reply("addDailyActivity", refused("Not allowed"));
    AbsenceForm *form = open(false, "12");
    ASSERT_TRUE(form);
    form->periodDrop()->pick("Register");
    form->dayDrop()->pick("Day 1");
    form->add();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    testutil::waitForAnswers();
    form = open(false, "13");
    ASSERT_TRUE(form);
    EXPECT_NE(form->periodDrop()->shownValue(), "Register");
    closeAll();
    Clock::reset();
}

TEST_F(ClassroomScreensTest, AbsenceDatePickersOfferNoEndBeforeTheStart) {
    Clock::setManual(QDateTime(QDate(2026, 3, 9), QTime(10, 15)));
    QList<QDate> answers, offeredFirst; // the picker's next answers (none: cancelled) and each first day offered
    KTextField::setDatePicker([&](QDate first, QDate, QDate) -> QCoro::Task<std::optional<QDate>> {
        offeredFirst << first;
        if (answers.isEmpty())
            co_return std::nullopt;
        co_return answers.takeFirst();
    });
    classes->startDateController.setText("2026-03-09");
    classes->endDateController.setText("2026-03-09");
    AbsenceForm form("12", true);
    auto *start = form.findChild<KTextField *>("startDateField");
    auto *end = form.findChild<KTextField *>("endDateField");
    ASSERT_TRUE(start && end);
    const auto tap = [&](KTextField *field, std::optional<QDate> answer) {
        answers.clear();
        if (answer)
            answers << *answer;
        const qsizetype before = offeredFirst.size();
        await(field->handleTap());
        EXPECT_TRUE(testutil::waitUntil([&] { return offeredFirst.size() == before + 1 && answers.isEmpty(); }));
    };
    const auto dates = [&] { return (classes->startDateController.text() + " / " + classes->endDateController.text()).toStdString(); };
    const auto lastFirst = [&] { return offeredFirst.last().toString(Qt::ISODate).toStdString(); };

    // No start date picked yet: the end picker starts at today.
    tap(end, QDate(2026, 3, 12));
    EXPECT_EQ(lastFirst(), "2026-03-09");
    EXPECT_EQ(dates(), "2026-03-09 / 2026-03-12");
    // The start picker offers from the first of last month; picking the date already shown still
    // clears the end date.
    tap(start, QDate(2026, 3, 9));
    EXPECT_EQ(lastFirst(), "2026-02-01");
    EXPECT_EQ(dates(), "2026-03-09 / ");
    // A later start date is the end picker's first day.
    tap(start, QDate(2026, 3, 16));
    tap(end, QDate(2026, 3, 18));
    EXPECT_EQ(lastFirst(), "2026-03-16");
    EXPECT_EQ(dates(), "2026-03-16 / 2026-03-18");
    // Cancelling either picker changes nothing.
    tap(start, std::nullopt);
    tap(end, std::nullopt);
    EXPECT_EQ(dates(), "2026-03-16 / 2026-03-18");
}

// The learner's activities: a start picked after the end takes the end with it, so the range
// asked for is never backwards.
TEST_F(ClassroomScreensTest, ActivitiesRangeNeverGoesOutBackwards) {
    Clock::setManual(QDateTime(QDate(2026, 3, 25), QTime(10, 0)));
    backend.reply("getDailyActivitiesRange", ok(Json::array()));
    std::optional<QDate> answer;
    KTextField::setDatePicker([&](QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> { co_return answer; });
    struct Case {
        const char *name;
        QDate end, start;
        const char *sentStart, *sentEnd;
    } cases[] = {{"start after the end", QDate(2026, 3, 10), QDate(2026, 3, 20), "2026-03-20", "2026-03-20"},
                 {"start before the end", QDate(2026, 3, 10), QDate(2026, 3, 5), "2026-03-05", "2026-03-10"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DailyActivitiesView view(31);
        answer = c.end;
        await(view.pickEnd());
        answer = c.start;
        await(view.pickStart());
        // The end's own read may land after the start's is sent: the newest read asked is the one
        // for the range picked, and no read asked for a range that runs backwards.
        ASSERT_TRUE(testutil::waitUntil([&] {
            const auto asked = backend.last("getDailyActivitiesRange");
            return asked && asked->field("startDate") == c.sentStart && asked->field("endDate") == c.sentEnd;
        }));
        ASSERT_TRUE(testutil::waitForAnswers()); // any read still on its way
        for (const StandInRequest &r : backend.requests("getDailyActivitiesRange"))
            EXPECT_LE(r.field("startDate"), r.field("endDate"));
        EXPECT_EQ(classes->rangeEndController.text(), c.sentEnd); // the field shows what was asked for
    }
}

// The Daily Activities page follows the chosen learner, not every change of the class controller
// (a reload, a selection cleared): such a change kept the learner yet made the view again, the
// range picked back to 1 January - today and read once more.
TEST_F(ClassroomScreensTest, ActivitiesPageKeepsItsRangeThroughAClassChangeForTheSameLearner) {
    Clock::setManual(QDateTime(QDate(2026, 3, 25), QTime(10, 0)));
    backend.reply("getDailyActivitiesRange", ok(Json::array()));
    KTextField::setDatePicker([](QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> { co_return QDate(2026, 3, 5); });
    classes->selectedLearner.set(inList("11"));
    auto *page = openRoute<DailyActivitiesPage>("/dailyActivitiesPage");
    ASSERT_TRUE(page && page->view());
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getDailyActivitiesRange") == 1 && !page->view()->isLoading(); }));
    await(page->view()->pickStart());
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getDailyActivitiesRange") == 2 && !page->view()->isLoading(); }));
    DailyActivitiesView *shown = page->view();
    classes->update();
    EXPECT_TRUE(testutil::waitForAnswers()); // anything the change set off
    EXPECT_EQ(page->view(), shown);
    EXPECT_EQ(classes->rangeStartController.text(), "2026-03-05");
    EXPECT_EQ(backend.count("getDailyActivitiesRange"), 2);
    // Another learner: the view is made for that learner.
    classes->selectedLearner.set(inList("12"));
    classes->update();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->view() != shown && backend.count("getDailyActivitiesRange") == 3; }));
    EXPECT_EQ(page->view()->learnerId(), 12);
    EXPECT_EQ(backend.last("getDailyActivitiesRange")->field("LID"), "12");
    Clock::reset();
}

// The activities list grows with the window: at 1920x1080 it kept the 800x600 height, two
// activities in a narrow box over an empty half of the window; the page still needs no scrolling.
TEST_F(ClassroomScreensTest, ActivitiesListFillsALargeWindow) {
    Json many = Json::array();
    for (int i = 0; i < 12; ++i)
        many.push_back(Json{{"description", "Activity " + std::to_string(i)}, {"startTime", "2026-03-10 14:00:00"}});
    backend.reply("getDailyActivitiesRange", ok(many));
    classes->selectedLearner.set(inList("11"));
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        host.resize(size);
        auto *page = openRoute<DailyActivitiesPage>("/dailyActivitiesPage");
        ASSERT_TRUE(page && page->view());
        ASSERT_TRUE(testutil::waitUntil([&] { return page->view()->findChildren<QFrame *>("activityEntry").size() == 12; }));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        auto *list = page->view()->findChild<QScrollArea *>("activitiesList");
        auto *body = page->findChild<QScrollArea *>("appBarBody");
        ASSERT_TRUE(list && body);
        EXPECT_GE(list->height(), 120);
        if (size.height() > 1000) {
            EXPECT_GT(list->height(), size.height() / 2) << list->height();
            EXPECT_EQ(body->verticalScrollBar()->maximum(), 0); // the page fits; only the list scrolls
        }
    }
    host.resize(1100, 900);
}

// Opened from a learner's own menu (no class has a learner chosen) the page said the record had
// no valid learner id: it shows the signed-in learner's own activities.
TEST_F(ClassroomScreensTest, ActivitiesPageFromALearnersOwnMenuShowsTheirOwnActivities) {
    backend.reply("getDailyActivitiesRange", ok(Json::array({Json{{"description", "Chess club"}, {"startTime", "2026-03-10 14:00:00"}}})));
    classes->selectedLearner.set(LearnersModal{});
    auto &users = Di::find<UserController>();
    users.learnerRecord.set(LearnersModal{});
    auto *page = openRoute<DailyActivitiesPage>("/dailyActivitiesPage");
    ASSERT_TRUE(page && page->view());
    EXPECT_EQ(page->view()->learnerId(), 0);
    users.learnerRecord.mutate([](LearnersModal &l) { l.id = "4001"; }); // read after the page opened
    ASSERT_TRUE(testutil::waitUntil([&] { return page->view()->learnerId() == 4001 && !page->view()->isLoading(); }));
    ASSERT_TRUE(backend.last("getDailyActivitiesRange"));
    EXPECT_EQ(backend.last("getDailyActivitiesRange")->field("LID"), "4001");
    EXPECT_EQ(page->view()->findChildren<QFrame *>("activityEntry").size(), 1);
    // A learner chosen in a class still comes first.
    classes->selectedLearner.set(inList("11"));
    classes->update();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->view()->learnerId() == 11; }));
}

// Opened from the menu by an administrator (no learner chosen in a class, no learner record of
// their own) the page said "This learner's record has no valid learner id.", the message for a
// broken record. It says a learner is to be chosen and reads nothing; a record without a valid
// id still says so. A parent, who has no classes, was told to choose a learner in one of their
// classes: they are pointed at their children on the Parents Panel.
TEST_F(ClassroomScreensTest, ActivitiesPageWithNoLearnerChosenSaysToChooseOne) {
    struct Case {
        const char *roleId;   // the role at the selected school
        const char *recordId; // the signed-in user's own learner record's id
        const char *shown;
    } cases[] = {{"1", "", "No learner chosen. Choose a learner in one of your classes to see the learner's daily activities."},
                 {"2", "", "No learner chosen. Choose a learner in one of your classes to see the learner's daily activities."},
                 {"3", "", "No child chosen. Choose one of your children on the Parents Panel to see their daily activities."},
                 {"1", "abc", "This learner's record has no valid learner id."}};
    backend.reply("getDailyActivitiesRange", ok(Json::array()));
    auto &users = Di::find<UserController>();
    auto &channels = Di::find<ChannelController>();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.roleId) + " " + c.recordId);
        channels.selectedChannel.mutate([&c](ChannelsModel &m) { m.roleId = QString::fromLatin1(c.roleId); });
        classes->selectedLearner.set(LearnersModal{});
        users.learnerRecord.mutate([&c](LearnersModal &l) { l.id = QString::fromLatin1(c.recordId); });
        auto *page = openRoute<DailyActivitiesPage>("/dailyActivitiesPage");
        ASSERT_TRUE(page && page->view());
        EXPECT_TRUE(testutil::waitForAnswers());
        QStringList texts;
        for (const QLabel *l : page->view()->findChildren<QLabel *>())
            texts << l->text();
        EXPECT_TRUE(texts.contains(QString::fromLatin1(c.shown))) << texts.join(" | ").toStdString();
        EXPECT_EQ(backend.count("getDailyActivitiesRange"), 0);
    }
}

// The activities are no controls: while they run past their card the list is a Tab stop of its
// own (said as "Activities"), so the arrow and page keys reach those below; Tab passed it by.
TEST_F(ClassroomScreensTest, ActivitiesBelowTheFoldAreReachedByTheKeyboard) {
    for (const int count : {1, 12}) {
        SCOPED_TRACE(count);
        Json rows = Json::array();
        for (int i = 0; i < count; ++i)
            rows.push_back(Json{{"description", "Activity " + std::to_string(i + 1)}, {"startTime", "2026-03-10 14:00:00"},
                                {"endTime", "2026-03-10 14:45:00"}});
        backend.reply("getDailyActivitiesRange", ok(rows));
        QWidget window;
        window.resize(800, 600);
        auto *view = new DailyActivitiesView(31, &window);
        (new QVBoxLayout(&window))->addWidget(view);
        window.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return view->findChildren<QFrame *>("activityEntry").size() == count; }));
        QScrollArea *list = view->findChild<QScrollArea *>("activitiesList");
        ASSERT_TRUE(list);
        EXPECT_TRUE(testutil::waitForAnswers()); // laid out
        const bool scrolls = list->verticalScrollBar()->maximum() > 0;
        EXPECT_EQ(scrolls, count > 1);
        // Tab from the end date's picker.
        QWidget *picker = nullptr;
        for (QWidget *w : view->findChildren<QWidget *>())
            if (w->accessibleName() == "Pick the end date")
                picker = w;
        ASSERT_TRUE(testutil::giveKeyboard(picker));
        QTest::keyClick(picker, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget() == list, scrolls);
        if (!scrolls)
            continue;
        EXPECT_EQ(list->accessibleName(), "Activities");
        QTest::keyClick(list, Qt::Key_PageDown);
        EXPECT_GT(list->verticalScrollBar()->value(), 0);
    }
}

// A learner's activities answered after another school was chosen or a sign-out are the last
// school's learner's: neither they nor "No activities found" are shown; the view says they could
// not be loaded, with Retry.
TEST_F(ClassroomScreensTest, ActivitiesAnsweredAfterLeavingTheSchoolAreNotShown) {
    followSessionAndSchool();
    backend.reply("getDailyActivitiesRange", ok(Json::array({Json{{"description", "Late for class"}, {"startTime", "2026-03-10 08:05:00"}}})));
    for (const Leave &leave : leavings()) {
        SCOPED_TRACE(leave.name);
        KvStore::instance().setString("TOKEN", kToken);
        Di::find<UserController>().isLoggedIn.set(true);
        chooseSchool(QStringLiteral("77"));
        const int asked = backend.count("getDailyActivitiesRange");
        backend.hold("getDailyActivitiesRange"); // answered only once the school is left
        DailyActivitiesView view(31);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getDailyActivitiesRange") == asked + 1; }));
        leave.go();
        backend.release("getDailyActivitiesRange");
        ASSERT_TRUE(testutil::waitUntil([&] { return !view.isLoading(); }));
        EXPECT_TRUE(view.findChildren<QFrame *>("activityEntry").isEmpty());
        auto *none = view.findChild<QLabel *>("noActivities");
        ASSERT_TRUE(none);
        EXPECT_EQ(none->text(), "Activities could not be loaded");
        EXPECT_TRUE(view.findChild<QAbstractButton *>("activitiesRetry"));
    }
}

// An end date asked for before any start date is refused by a titled bar at the bottom, under
// the date fields, and no picker opens.
TEST_F(ClassroomScreensTest, EndDateBeforeAStartDateIsRefusedAtTheBottom) {
    backend.reply("getDailyActivitiesRange", ok(Json::array()));
    DailyActivitiesView view(31);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("getDailyActivitiesRange") && !view.isLoading(); }));
    int pickers = 0;
    KTextField::setDatePicker([&pickers](QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> {
        ++pickers;
        co_return std::nullopt;
    });
    classes->rangeStartController.setText(QString());
    toaster.shown.clear();
    await(view.pickEnd());
    EXPECT_EQ(pickers, 0);
    ASSERT_EQ(toaster.shown.size(), 1);
    const ToastRequest &t = toaster.shown[0];
    EXPECT_EQ(t.title, "Error");
    EXPECT_EQ(t.message, "Please select a start date first");
    EXPECT_EQ(t.position, ToastRequest::Position::Bottom);
    EXPECT_GE(KitColors::contrastRatio(QColor::fromRgba(t.textArgb), QColor::fromRgba(t.argb)), 4.5);
}

TEST_F(ClassroomScreensTest, ActivitiesThatCouldNotBeLoadedAreNotNone) {
    backend.reply("getDailyActivitiesRange", Json{{"success", false}, {"desc", "No access"}});
    DailyActivitiesView view(31);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.last("getDailyActivitiesRange") && !view.isLoading(); }));
    auto *none = view.findChild<QLabel *>("noActivities");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text(), "Activities could not be loaded");
    // Retry asks for the same range again.
    auto *retry = view.findChild<QAbstractButton *>("activitiesRetry");
    ASSERT_TRUE(retry);
    const int failed = backend.count("getDailyActivitiesRange");
    const QString start = backend.last("getDailyActivitiesRange")->field("startDate");
    backend.reply("getDailyActivitiesRange", ok(Json::array({Json{{"description", "Late for class"}, {"startTime", "2026-03-10 08:05:00"}}})));
    retry->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getDailyActivitiesRange") == failed + 1 && !view.isLoading(); }));
    EXPECT_EQ(backend.last("getDailyActivitiesRange")->field("startDate"), start);
    EXPECT_EQ(view.findChildren<QFrame *>("activityEntry").size(), 1);
    EXPECT_FALSE(view.findChild<QAbstractButton *>("activitiesRetry"));
    backend.reply("getDailyActivitiesRange", ok(Json::array()));
    const int before = backend.count("getDailyActivitiesRange");
    KTextField::setDatePicker([](QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> { co_return QDate(2026, 3, 20); });
    await(view.pickEnd()); // a new range is read
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getDailyActivitiesRange") > before && !view.isLoading(); }));
    none = view.findChild<QLabel *>("noActivities");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text(), "No activities found");
    // Nothing to scroll to: no empty scroll-bar track beside it.
    view.resize(800, 600);
    view.show();
    QCoreApplication::processEvents();
    int lists = 0;
    for (auto *area : view.findChildren<QScrollArea *>())
        if (area->widget() && area->widget()->isAncestorOf(none)) {
            ++lists;
            EXPECT_FALSE(area->verticalScrollBar()->isVisible());
        }
    EXPECT_EQ(lists, 1);
}

TEST_F(ClassroomScreensTest, ContactParentsShowsTheParentsAndTheirActions) {
    ParentsDetailsModel mr;
    mr.title = QStringLiteral("Mr");
    mr.name = QStringLiteral("Thabo");
    mr.surname = QStringLiteral("Radebe");
    std::unique_ptr<QWidget> w(LearnerDialog::contactParentsContent({mr}));
    EXPECT_EQ(w->findChild<QLabel *>("parentName")->text(), "Mr Thabo Radebe");
    EXPECT_TRUE(w->findChild<QLabel *>("parentRelationship")->text().endsWith("Male"));
    auto *call = w->findChild<QAbstractButton *>("callParent");
    ASSERT_TRUE(call);
    EXPECT_TRUE(call->text().endsWith("Call -"));
    call->click();
    EXPECT_TRUE(toasted(": No phone number available"));
    // No parents (or none loaded): the pop-up says so instead of showing an empty box.
    std::unique_ptr<QWidget> none(LearnerDialog::contactParentsContent({}));
    QStringList texts;
    for (QLabel *l : none->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_EQ(texts, QStringList{"No parents linked"});
}

// Each parent's box: the placeholder picture from its setting (the app logo when it cannot be had)
// beside the lines, and each contact line with its mark, WhatsApp's in its green.
TEST_F(ClassroomScreensTest, ContactParentsBoxHasThePictureAndTheMarks) {
    Settings::setOverride(QStringLiteral("parent_placeholder_picture"), backend.origin() + QStringLiteral("/people/person.png"));
    backend.replyRaw(QStringLiteral("/people/person.png"), 404, QByteArray());
    ParentsDetailsModel mrs;
    mrs.title = QStringLiteral("Mrs");
    mrs.name = QStringLiteral("Lerato");
    mrs.surname = QStringLiteral("Dube");
    mrs.cell = QStringLiteral("082 555 0101");
    std::unique_ptr<QWidget> w(LearnerDialog::contactParentsContent({mrs}));
    auto *picture = w->findChild<SafeImageView *>("parentPicture");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(100, 120));
    ASSERT_TRUE(testutil::waitUntil([&] { return picture->state() == SafeImageView::State::Failed; }));
    EXPECT_EQ(backend.count(QStringLiteral("/people/person.png")), 1);
    EXPECT_TRUE(picture->findChild<SafeImageView *>("safeImageAsset")); // the app logo in its place
    const QColor green(0x25, 0xD3, 0x66), blue(0x32, 0x79, 0xB6);
    const auto inkOf = [](const QIcon &icon) {
        const QImage img = icon.pixmap(20, 20).toImage();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y).alpha() == 255)
                    return img.pixelColor(x, y).rgb();
        return QRgb(0);
    };
    const std::vector<std::tuple<const char *, QString, QColor>> lines{{"callParent", "Call 082 555 0101", blue},
                                                                       {"whatsAppParent", "WhatsApp 082 555 0101", green},
                                                                       {"smsParent", "Send SMS", blue},
                                                                       {"emailParent", "Send Email", blue}};
    for (const auto &[name, text, colour] : lines) {
        auto *b = w->findChild<QAbstractButton *>(name);
        ASSERT_TRUE(b) << name;
        EXPECT_EQ(b->text(), text) << name; // the mark is the icon, not a character of the text
        ASSERT_FALSE(b->icon().isNull()) << name;
        EXPECT_EQ(inkOf(b->icon()), colour.rgb()) << name;
    }
    EXPECT_EQ(w->findChild<QLabel *>("parentRelationship")->text(), "Female");
}

// The Contact Parents pop-up opened from the learner dialog is titled in the app's blue, 22 high, medium weight.
TEST_F(ClassroomScreensTest, ContactParentsPopUpTitleStyle) {
    backend.reply("getParent_v2", ok(Json::array({Json{{"title", "Mr"}, {"name", "Thabo"}, {"surname", "Radebe"}}})));
    LearnerDialog::openContactParents(inList("11"));
    ASSERT_TRUE(inOverlay<QWidget>("contactParents"));
    auto *title = overlay()->findChild<QLabel *>("dialogTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Contact Parents");
    EXPECT_EQ(title->palette().color(QPalette::WindowText), ClassroomUi::kBrand);
    EXPECT_EQ(title->font().pixelSize(), 22);
    EXPECT_EQ(title->font().weight(), (KTextStyle{QString(), ClassroomUi::kBrand, 22, 500}.font().weight()));
}

// Parents' details and merits are typed by other people; markup in them is shown, never obeyed.
TEST_F(ClassroomScreensTest, ParentNamesAndMeritsShowTheirTextAsWritten) {
    auto shownAsWritten = [](QWidget *w, const QString &text) {
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->text() == text)
                return l->textFormat() == Qt::PlainText;
        return false;
    };
    ParentsDetailsModel parent;
    parent.title = QStringLiteral("Mr");
    parent.name = QStringLiteral("<b>Thabo</b>");
    parent.surname = QStringLiteral("Radebe<!-- x -->");
    std::unique_ptr<QWidget> contact(LearnerDialog::contactParentsContent({parent}));
    backend.reply("getLearnerMerits",
                  ok(Json::array({Json{{"Punte", "5"}, {"Beskrywing", "Helpful <p> in class"}, {"TFullName", "<i>Mr</i> Dube"}}})));
    MeritsPage merits("11");
    ASSERT_TRUE(testutil::waitUntil([&] { return !merits.isLoading(); }));
    const std::vector<std::pair<QWidget *, QString>> cases{{contact.get(), "Mr <b>Thabo</b> Radebe<!-- x -->"},
                                                           {&merits, "Helpful <p> in class"},
                                                           {&merits, "Teacher: <i>Mr</i> Dube"}};
    for (const auto &[w, text] : cases)
        EXPECT_TRUE(shownAsWritten(w, text)) << text.toStdString();
}

TEST_F(ClassroomScreensTest, ClassMenuEntriesAndTheirChecks) {
    KClassMenuPopUp::open("Options", {}, [] {}, {});
    QWidget *menu = overlay();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->findChild<QAbstractButton *>("chatButton")); // opened without a chat action
    EXPECT_FALSE(menu->findChild<QWidget *>("selectedLearnersSectionBody")->isVisibleTo(menu));
    KPopup::closeTop();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));

    KClassMenuPopUp::openRenameDialog();
    auto *field = fieldInOverlay("renameField");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "Grade 7A Mathematics");
    field->setText("   ");
    inOverlay("renameConfirm")->setFocus(Qt::TabFocusReason);
    inOverlay("renameConfirm")->click();
    EXPECT_TRUE(toasted("Error: Please enter a class name"));
    EXPECT_EQ(backend.count("updateClasses"), 0);
    // The name to put right has the keyboard, and says why it was refused.
    EXPECT_EQ(field->window()->focusWidget(), field);
    EXPECT_EQ(field->accessibleDescription(), "Please enter a class name");
    KPopup::closeTop();

    AddLearnerSheet sheet;
    sheet.append(learner("20", "No", "Number", ""));
    await(sheet.add());
    EXPECT_TRUE(toasted("No Valid Learners: No learners with admission numbers to add."));
    EXPECT_EQ(backend.count("addLearnerToClass"), 0);
    sheet.append(learner("21", "Has", "Number", "1001"));
    sheet.append(learner("22", "Also", "Number", "1002"));
    backend.reply("addLearnerToClass", refused("Already in class"));
    await(sheet.add());
    EXPECT_EQ(backend.last("addLearnerToClass")->field("Toelatingsnommers"), "1001,1002");
    EXPECT_TRUE(classes->refreshRequested.get()); // reloaded all the same

    EXPECT_EQ(KClassMenuPopUp::classIdForNotes(""), 0);
    EXPECT_EQ(KClassMenuPopUp::classIdForNotes("401"), 401);
    EXPECT_EQ(KClassMenuPopUp::classIdForNotes("x1"), std::nullopt);
    KClassMenuPopUp::openAllClassNotes();
    EXPECT_TRUE(testutil::waitUntil([] { return qobject_cast<ClassNotesPage *>(Navigator::instance().currentPage()); }));
}

// The menu's groups, opened and closed, in a small window and a large one: each group's header
// stands right below the one before it (or its open body), with no gap where a closed group's body
// was, and with every group open each entry keeps its height, none drawn over another (the menu
// scrolls instead); the menu is never lower than 420.
TEST_F(ClassroomScreensTest, ClassMenuGroupsOpenAndCloseWithoutGapsOrOverlaps) {
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        host.resize(size);
        KClassMenuPopUp::open("Options", {inList("12")}, [] {}, {});
        QWidget *menu = overlay();
        ASSERT_TRUE(menu);
        auto *selected = menu->findChild<QAbstractButton *>("selectedLearnersSectionHeader");
        ASSERT_TRUE(selected);
        ASSERT_TRUE(selected->isChecked()); // open at first: a learner is selected
        EXPECT_GE(menu->findChild<QWidget *>("classMenu")->height(), 420);
        const QStringList order{"classAdminSection", "selectedLearnersSection", "allLearnersSection"};
        const auto gaps = [&] {
            QStringList out;
            for (int i = 1; i < order.size(); ++i) {
                auto *above = menu->findChild<QWidget *>(order[i - 1]);
                auto *below = menu->findChild<QWidget *>(order[i]);
                const QWidget *parent = above->parentWidget();
                const int aboveEnd = above->mapTo(parent, QPoint(0, above->sizeHint().height())).y();
                const int gap = below->mapTo(parent, QPoint(0, 0)).y() - aboveEnd;
                if (gap > 12)
                    out << order[i] + " " + QString::number(gap) + " px below " + order[i - 1];
            }
            return out.join(", ").toStdString();
        };
        testutil::waitUntil([] { return false; }, 50); // laid out
        EXPECT_EQ(gaps(), "") << "open, at " << size.width();
        selected->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return !menu->findChild<QWidget *>("selectedLearnersSectionBody")->isVisible(); }));
        testutil::waitUntil([] { return false; }, 50);
        EXPECT_EQ(gaps(), "") << "closed, at " << size.width();
        // Every group open: each entry keeps its own height, none drawn over another.
        for (const char *header : {"selectedLearnersSectionHeader", "classAdminSectionHeader", "allLearnersSectionHeader"})
            if (auto *h = menu->findChild<QAbstractButton *>(header); !h->isChecked())
                h->click();
        testutil::waitUntil([] { return false; }, 300);
        QStringList squeezed;
        QRect previous;
        for (QPushButton *b : menu->findChildren<QPushButton *>()) {
            if (!b->isVisible() || b->objectName().endsWith("Header"))
                continue;
            const QRect r(b->mapTo(menu, QPoint(0, 0)), b->size());
            if (r.height() < b->minimumHeight() || (previous.isValid() && r.intersects(previous)))
                squeezed << b->text() + " " + QString::number(r.y()) + "+" + QString::number(r.height());
            previous = r;
        }
        EXPECT_EQ(squeezed.join(", ").toStdString(), "") << "all open, at " << size.width();
        KPopup::closeTop();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

// Learners added to a class, answered after a sign-out or once another school was chosen: the class
// page shown then (another school's, or the next user's) keeps the learners picked on it and is not
// made to read its list again, and nobody there is told the learners were not added.
TEST_F(ClassroomScreensTest, LearnersAddedAndAnsweredAfterASignOutOrASchoolSwitchLeaveThePageShownThere) {
    followSessionAndSchool();
    for (const Leave &leave : leavings()) {
        SCOPED_TRACE(leave.name);
        KvStore::instance().setString("TOKEN", kToken);
        Di::find<UserController>().isLoggedIn.set(true);
        chooseSchool(QStringLiteral("77"));
        backend.reply("addLearnerToClass", refused("Already in class"));
        backend.hold("addLearnerToClass"); // answered only once the session or school is left
        AddLearnerSheet sheet;
        sheet.append(learner("21", "Has", "Number", "1001"));
        bool done = false;
        fireAndForget([](AddLearnerSheet *s, bool *d) -> QCoro::Task<> {
            co_await s->add();
            *d = true;
        }(&sheet, &done), "add");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addLearnerToClass") > 0; }));
        leave.go();
        classes->selectedLearners.set({inList("11")});
        classes->refreshRequested.set(false);
        toaster.shown.clear();
        backend.release("addLearnerToClass");
        ASSERT_TRUE(testutil::waitUntil([&] { return done; }));
        EXPECT_EQ(classes->selectedLearners.get().size(), 1);
        EXPECT_FALSE(classes->refreshRequested.get());
        EXPECT_FALSE(toastTexts().join(" | ").contains("not added")) << toastTexts().join(" | ").toStdString();
        backend.clearRequests();
    }
}

// A learner search the school did not answer is said as such, with Try again, rather than shown as
// no learners found; the school answering "none" is no failure.
TEST_F(ClassroomScreensTest, AddLearnerSheetTellsAFailedSearchFromNoLearners) {
    Clock::setManual(QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
    AddLearnerSheet sheet;
    sheet.resize(800, 500);
    sheet.show();
    auto *search = sheet.findChild<FixedAutoComplete *>("learnerSearch");
    ASSERT_TRUE(search && search->inlineField());
    QLineEdit *field = search->inlineField()->findChild<QLineEdit *>();
    ASSERT_TRUE(field);
    const struct {
        const char *what;
        StandInReply reply;
        bool failed;
    } cases[] = {
        {"server error", StandInReply::json(Json{{"message", "Server Error"}}, 500), true},
        {"refused", StandInReply::json(refused("Session expired")), true},
        {"none found", StandInReply::json(ok(Json::array())), false},
    };
    int typed = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        backend.replySequence("getLearnersChannel", {c.reply});
        const int before = backend.count("getLearnersChannel");
        QTest::keyClicks(field, QString(QChar(u'a' + typed++)));
        Clock::advance(1000);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnersChannel") > before && !search->isLoading(); }));
        EXPECT_EQ(search->searchFailed(), c.failed);
        EXPECT_TRUE(search->suggestions().isEmpty());
    }
    // Try again after a failure asks once more and shows what was found.
    backend.replySequence("getLearnersChannel", {StandInReply::json(refused("Busy"))});
    QTest::keyClicks(field, "x");
    Clock::advance(1000);
    ASSERT_TRUE(testutil::waitUntil([&] { return search->searchFailed(); }));
    backend.reply("getLearnersChannel",
                  ok(Json::array({Json{{"ID", "31"}, {"FullName", "Zoe Steyn"}, {"Toelatingsnommer", "3101"}}})));
    search->retry();
    ASSERT_TRUE(testutil::waitUntil([&] { return !search->suggestions().isEmpty(); }));
    EXPECT_FALSE(search->searchFailed());
    EXPECT_EQ(search->suggestions(), QStringList{"Zoe Steyn (3101)"});
}

// The learners chosen stay on the sheet however many: in one row the chips after the first few
// lay past its right edge, to be neither seen nor removed.
TEST_F(ClassroomScreensTest, AddLearnerSheetKeepsEveryChosenLearnerInSight) {
    AddLearnerSheet sheet;
    sheet.resize(600, 500);
    sheet.show();
    for (int i = 0; i < 6; ++i)
        sheet.append(learner(QString::number(50 + i), "Nomvula", "Dlamini-Zulu" + QString::number(i), QString::number(5000 + i)));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_LE(sheet.minimumSizeHint().width(), 600);
    for (int i = 0; i < 6; ++i) {
        auto *chip = sheet.findChild<QToolButton *>(QStringLiteral("chip%1").arg(i));
        ASSERT_TRUE(chip);
        const QRect at(chip->mapTo(&sheet, QPoint(0, 0)), chip->size());
        EXPECT_TRUE(chip->isVisible() && sheet.rect().contains(at)) << i;
    }
}

// A learner's name with "&" on a chip lost it and underlined the next letter as an Alt shortcut.
TEST_F(ClassroomScreensTest, AddLearnerSheetChipsShowNamesAsWritten) {
    AddLearnerSheet sheet;
    sheet.append(learner("50", "Thabo & Sipho", "Dlamini", "5000"));
    auto *chip = sheet.findChild<QToolButton *>("chip0");
    ASSERT_TRUE(chip);
    EXPECT_TRUE(chip->shortcut().isEmpty());
    EXPECT_TRUE(chip->text().contains("Thabo && Sipho")) << chip->text().toStdString();
}

// A chip removed from the keyboard hands the keyboard to the chip now at its place, the one
// before it when it was the last, and to the search once none is left.
TEST_F(ClassroomScreensTest, AddLearnerSheetKeepsTheKeyboardAsChipsAreRemoved) {
    QWidget window;
    auto *sheet = new AddLearnerSheet(&window);
    window.resize(600, 500);
    sheet->resize(600, 500);
    window.show();
    window.activateWindow();
    for (int i = 0; i < 3; ++i)
        sheet->append(learner(QString::number(50 + i), "Learner", QString::number(i), QString::number(5000 + i)));
    EXPECT_TRUE(testutil::waitForAnswers()); // the chips are shown
    const auto chipNamed = [&](const QWidget *w) { return w ? qobject_cast<const QToolButton *>(w) ? w->accessibleName() : w->objectName() : QString("none"); };
    const auto pressSpaceOn = [&](int at) {
        auto *chip = sheet->findChild<QToolButton *>(QStringLiteral("chip%1").arg(at));
        EXPECT_TRUE(chip);
        if (!chip)
            return;
        chip->setFocus();
        QTest::keyClick(chip, Qt::Key_Space);
        EXPECT_TRUE(testutil::waitForAnswers());
    };
    const struct {
        int press;
        const char *then;
    } steps[] = {{1, "Remove Learner 2"}, {1, "Remove Learner 0"}, {0, "search"}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.then);
        pressSpaceOn(step.press);
        QWidget *now = window.focusWidget();
        if (QString(step.then) == "search")
            EXPECT_TRUE(now && sheet->findChild<FixedAutoComplete *>("learnerSearch")->isAncestorOf(now)) << chipNamed(now).toStdString();
        else
            EXPECT_EQ(chipNamed(now).toStdString(), step.then);
    }
    EXPECT_TRUE(sheet->chosen().isEmpty());
}

TEST_F(ClassroomScreensTest, AddLearnerSheetOpensTheScannerFromTheQrFieldAndItsIcon) {
    std::function<QWidget *()> blank = [] { return new QWidget; };
    fireAndForget(Navigator::instance().push(blank), "page under the scanner");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentPage() != nullptr; }));
    AddLearnerSheet sheet;
    sheet.show();
    auto *field = qobject_cast<QLineEdit *>(sheet.findChild<KTextField *>("qrCodeField")->editor());
    auto *icon = sheet.findChild<QToolButton *>("qrScanButton");
    ASSERT_TRUE(field && icon);
    const auto scannerOpen = [] { return qobject_cast<QRScanner *>(Navigator::instance().currentPage()) != nullptr; };
    for (QWidget *w : {static_cast<QWidget *>(field), static_cast<QWidget *>(icon)}) {
        QTest::mouseClick(w, Qt::LeftButton);
        EXPECT_TRUE(testutil::waitUntil(scannerOpen)) << w->objectName().toStdString();
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([&] { return !scannerOpen(); }));
    }
    // The field still takes a typed code, kept in the shared scan text.
    QTest::keyClicks(field, "1101");
    EXPECT_EQ(Di::find<MiscellaneousController>().codeScanEditing->text(), "1101");
}

// The Signature button says whether the signatures are in, not by its colour alone, and says so
// no more once a type change has dropped them.
TEST_F(ClassroomScreensTest, MeritDialogSaysWhenItIsSigned) {
    backend.reply("getAllDiscipline", ok(Json::array({Json{{"ID", "21"}, {"Beskrywing", "Late for class"}},
                                                      Json{{"ID", "22"}, {"Beskrywing", "No homework"}}})));
    classes->isMerit.set(false);
    MeritDialog::voidAddMertis("Demerit", {inList("11")}, {});
    auto *content = qobject_cast<MeritDialogContent *>(inOverlay<QWidget>("meritDialog"));
    ASSERT_TRUE(content);
    auto *signature = content->findChild<QPushButton *>("meritSignature");
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->accessibleName(), "Signature");
    await(classes->getDiscipline(false, ""));
    content->pickType("Late for class");
    content->takeSignatures({"S1"}, {0}, {0});
    EXPECT_EQ(signature->accessibleName(), "Signature, signed");
    EXPECT_TRUE(signature->styleSheet().contains("#ff3279b6"));
    // Another type typed over the one signed for: its signatures go, and the button says so.
    auto *typed = content->findChild<QWidget *>("meritTypeSearch")->findChild<QLineEdit *>();
    ASSERT_TRUE(typed);
    typed->selectAll();
    QTest::keyClicks(typed, "No homework");
    content->done();
    EXPECT_TRUE(toasted("Error: · Please add all signatures"));
    EXPECT_EQ(signature->accessibleName(), "Signature");
    EXPECT_FALSE(signature->styleSheet().contains("#ff3279b6"));
    // Said in the message only, the keyboard left on Done: the Signature button takes it and says
    // why; with no type chosen, the type's search does.
    EXPECT_EQ(content->window()->focusWidget(), signature);
    EXPECT_EQ(signature->accessibleDescription(), "Please add all signatures");
    typed->selectAll();
    QTest::keyClicks(typed, "Nothing of the kind");
    content->done();
    EXPECT_EQ(content->window()->focusWidget(), typed);
    EXPECT_EQ(typed->accessibleDescription(), "Please select demerit");
}

TEST_F(ClassroomScreensTest, MeritDialogChecksThenSendsOnceInTheBackground) {
    Clock::setManual(QDateTime(QDate(2025, 3, 15), QTime(9, 0))); // the submission's last step waits a minute
    backend.reply("addDiscipline", ok(Json{{"isDuplicate", false}}));
    classes->selectedLearners.set({inList("11")});
    classes->isMerit.set(false);
    bool recorded = false;
    MeritDialog::voidAddMertis("Demerit", {inList("11"), inList("12"), inList("11")},
                               [&recorded](const DisciplineModel &t, const QString &, const QList<QByteArray> &images) {
                                   recorded = t.id == "21" && images.isEmpty();
                               },
                               "No QR code at rollcall");
    auto *content = qobject_cast<MeritDialogContent *>(inOverlay<QWidget>("meritDialog"));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->award().awardedLearners().size(), 2);
    content->done();
    EXPECT_TRUE(toasted("Error: · Please select demerit\n· Please add all signatures"));
    await(classes->getDiscipline(false, ""));
    content->pickType("Late for class");
    content->takeSignatures({"S1", "S2"}, {0, 1}, {0, 1});
    {
        // Text typed over the picked type without picking again: not the type shown, so nothing goes.
        auto *typed = content->findChild<QWidget *>("meritTypeSearch")->findChild<QLineEdit *>();
        ASSERT_TRUE(typed);
        typed->selectAll();
        QTest::keyClicks(typed, "Bullying");
        toaster.shown.clear();
        content->done();
        EXPECT_FALSE(content->award().submitting);
        EXPECT_TRUE(content->award().chosen.id.isEmpty());
        EXPECT_EQ(lastToast(), "Error: · Please select demerit\n· Please add all signatures");
        content->pickType("Late for class");
        content->takeSignatures({"S1", "S2"}, {0, 1}, {0, 1});
    }
    content->done();
    content->done(); // a second press while submitting
    ASSERT_TRUE(testutil::waitUntil([&] { return recorded; }));
    EXPECT_EQ(backend.count("addDiscipline"), 2);
    EXPECT_EQ(backend.last("addDiscipline")->field("Notas"), "No QR code at rollcall");
    EXPECT_EQ(backend.last("addDiscipline")->field("signatureRefuse"), "0,1,");
    EXPECT_TRUE(toasted("Demerit Added: Demerit added for 2 learners"));
    Clock::advance(100);
    EXPECT_TRUE(testutil::waitUntil([&] { return classes->selectedLearners.get().isEmpty(); }));
    // A minute later (the rating prompt's turn) the submission ends and clears the busy flag.
    auto &misc = Di::find<MiscellaneousController>();
    misc.isLoading.set(true);
    Clock::advance(60000);
    EXPECT_TRUE(testutil::waitUntil([&] { return !misc.isLoading.get(); }));
}

// The rating prompt comes a minute after a received award on the program's clock, and only to
// the user who gave it at the same school: signed out or at another school by then, nothing opens.
TEST_F(ClassroomScreensTest, TheRatingPromptAfterAnAwardWaitsAMinuteForTheSameUserAndSchool) {
    Clock::setManual(QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
    followSessionAndSchool();
    Di::putPermanent<RatingService>();
    int prompts = 0;
    struct PresenterReset {
        ~PresenterReset() { RatingService::setDialogPresenter({}); }
    } presenterReset;
    RatingService::setDialogPresenter([&prompts]() -> QCoro::Task<std::optional<bool>> {
        ++prompts;
        co_return std::nullopt;
    });
    backend.reply("addDiscipline", ok(Json{{"isDuplicate", false}}));
    std::vector<Leave> cases = leavings();
    cases.insert(cases.begin(), Leave{"stays", [] {}});
    for (const Leave &leave : cases) {
        SCOPED_TRACE(leave.name);
        KvStore::instance().setString("TOKEN", kToken);
        Di::find<UserController>().isLoggedIn.set(true);
        chooseSchool(QStringLiteral("77"));
        prompts = 0;
        bool recorded = false;
        MeritDialog::voidAddMertis("Demerit", {inList("11")},
                                   [&recorded](const DisciplineModel &, const QString &, const QList<QByteArray> &) { recorded = true; });
        auto *content = qobject_cast<MeritDialogContent *>(inOverlay<QWidget>("meritDialog"));
        ASSERT_TRUE(content);
        await(classes->getDiscipline(false, ""));
        content->pickType("Late for class");
        content->takeSignatures({"S1"}, {0}, {0});
        content->done();
        ASSERT_TRUE(testutil::waitUntil([&] { return recorded; }));
        leave.go();
        Clock::advance(59999);
        QCoreApplication::processEvents();
        EXPECT_EQ(prompts, 0);
        Clock::advance(1);
        const bool expected = std::string_view(leave.name) == "stays";
        if (expected)
            EXPECT_TRUE(testutil::waitUntil([&] { return prompts == 1; }));
        else
            EXPECT_FALSE(testutil::waitUntil([&] { return prompts > 0; }, 300));
        EXPECT_TRUE(testutil::waitUntil([&] { return !Di::find<MiscellaneousController>().isLoading.get(); }));
    }
}

// Types that could not be read (an error status) are said as such, with Try again, not shown as
// no types found. The backend's refusal is its word that no type matches: none, no failure.
TEST_F(ClassroomScreensTest, MeritTypesThatCouldNotBeReadAreSaidAsSuch) {
    Clock::setManual(QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
    classes->isMerit.set(false);
    MeritDialog::voidAddMertis("Demerit", {inList("11")}, {});
    auto *content = qobject_cast<MeritDialogContent *>(inOverlay<QWidget>("meritDialog"));
    ASSERT_TRUE(content);
    auto *search = content->findChild<FixedAutoComplete *>("meritTypeSearch");
    ASSERT_TRUE(search);
    backend.reply("getAllDiscipline", Json{{"message", "Server Error"}}, 500);
    QTest::keyClicks(search->inlineField()->findChild<QLineEdit *>(), "La");
    Clock::advance(1000);
    ASSERT_TRUE(testutil::waitUntil([&] { return search->searchFailed(); }));
    EXPECT_TRUE(search->suggestions().isEmpty());
    backend.reply("getAllDiscipline", ok(Json::array({Json{{"ID", "21"}, {"Beskrywing", "Late for class"}, {"Tipe", "-1"}}})));
    search->retry();
    ASSERT_TRUE(testutil::waitUntil([&] { return !search->suggestions().isEmpty(); }));
    EXPECT_FALSE(search->searchFailed());
    EXPECT_EQ(search->suggestions(), QStringList{"Late for class"});
    backend.reply("getAllDiscipline", refused("No types"));
    backend.clearRequests();
    search->retry();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getAllDiscipline") == 1 && !search->isLoading(); }));
    ASSERT_TRUE(testutil::waitUntil([&] { return search->suggestions().isEmpty(); }));
    EXPECT_FALSE(search->searchFailed());
    KPopup::closeTop();
}

TEST_F(ClassroomScreensTest, AnAwardNobodyReceivedOpensAgainAsItWasForTheSameLearners) {
    Clock::setManual(QDateTime(QDate(2025, 3, 15), QTime(9, 0))); // a received award's last step waits a minute
    backend.reply("addDiscipline", refused("Closed"));
    classes->isMerit.set(false);
    await(classes->getDiscipline(false, ""));
    const QList<LearnersModal> both{inList("11"), inList("12")};
    auto openDialog = [&](const QList<LearnersModal> &learners) {
        MeritDialog::voidAddMertis("Demerit", learners, {});
        return qobject_cast<MeritDialogContent *>(inOverlay<QWidget>("meritDialog"));
    };
    MeritDialogContent *content = openDialog(both);
    ASSERT_TRUE(content);
    content->pickType("Late for class");
    content->setNotes("Arrived at 09:10");
    content->takeSignatures({"S1", "S2"}, {0, 1}, {0, 1});
    content->done();
    ASSERT_TRUE(toasted("Error: The demerit was not added. Not added for: Zoe Steyn, Kagiso Radebe."));
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));

    struct Case {
        const char *name;
        QList<LearnersModal> learners;
        bool atAnotherSchool;
        bool kept;
    } cases[] = {{"other learners", {inList("11")}, false, false},
                 {"the same learners at another school", both, true, false},
                 {"the same learners", both, false, true}};
    const auto schoolOfTheTest = HttpService::instance().hooks().schoolId;
    for (const Case &c : cases) {
        if (c.atAnotherSchool)
            HttpService::instance().hooks().schoolId = [] { return QStringLiteral("502"); };
        content = openDialog(c.learners);
        HttpService::instance().hooks().schoolId = schoolOfTheTest;
        ASSERT_TRUE(content) << c.name;
        EXPECT_EQ(content->award().notes, c.kept ? "Arrived at 09:10" : "") << c.name;
        EXPECT_EQ(content->award().chosen.id, c.kept ? "21" : "") << c.name;
        EXPECT_EQ(content->award().hasSignatures(), c.kept) << c.name;
        if (!c.kept) {
            KPopup::closeTop();
            ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        }
    }
    // Sent again as it was; once received, it is not kept.
    backend.reply("addDiscipline", ok(Json{{"isDuplicate", false}}));
    content->done();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDiscipline") == 4; }));
    EXPECT_EQ(backend.last("addDiscipline")->field("Notas"), "Arrived at 09:10");
    EXPECT_TRUE(toasted("Demerit Added: Demerit added for 2 learners"));
    content = openDialog(both);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->award().notes, "");
    Clock::advance(60000);
}

// An award closed without "Done" (Escape, or a click outside) keeps its type, notes and
// signatures for the next opening for the same learners; one closed untouched keeps nothing, and
// does not replace a kept one.
TEST_F(ClassroomScreensTest, AnAwardClosedWithoutDoneOpensAgainAsItWas) {
    Clock::setManual(QDateTime(QDate(2025, 3, 15), QTime(9, 0))); // a received award's last step waits a minute
    classes->isMerit.set(false);
    await(classes->getDiscipline(false, ""));
    const QList<LearnersModal> both{inList("11"), inList("12")};
    auto openDialog = [&](const QList<LearnersModal> &learners) {
        MeritDialog::voidAddMertis("Demerit", learners, {});
        return qobject_cast<MeritDialogContent *>(inOverlay<QWidget>("meritDialog"));
    };
    auto closeBy = [](bool escape) {
        if (escape)
            QTest::keyClick(Navigator::instance().topWidget(), Qt::Key_Escape);
        else
            KPopup::closeTop();
        const bool gone = testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen() && KitModal::openContents().isEmpty(); });
        QCoreApplication::processEvents(); // the window goes on with its events before the next press
        return gone;
    };
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "closed");
        MeritDialogContent *content = openDialog(both);
        ASSERT_TRUE(content);
        content->pickType("Late for class");
        content->setNotes("Arrived at 09:10");
        content->takeSignatures({"S1", "S2"}, {0, 0}, {0, 0});
        ASSERT_TRUE(closeBy(escape));
        // Opened untouched for other learners and closed: the kept award stays.
        content = openDialog({inList("11")});
        ASSERT_TRUE(content);
        EXPECT_EQ(content->award().notes, "");
        ASSERT_TRUE(closeBy(escape));

        content = openDialog(both);
        ASSERT_TRUE(content);
        EXPECT_EQ(content->award().notes, "Arrived at 09:10");
        EXPECT_EQ(content->award().chosen.id, "21");
        EXPECT_TRUE(content->award().hasSignatures());
        EXPECT_EQ(backend.count("addDiscipline"), 0);
        // A kept award closed again as it was is still kept.
        ASSERT_TRUE(closeBy(escape));
        content = openDialog(both);
        ASSERT_TRUE(content);
        EXPECT_EQ(content->award().notes, "Arrived at 09:10");
        // Sent: nothing kept afterwards.
        backend.reply("addDiscipline", ok(Json{{"isDuplicate", false}}));
        content->done();
        ASSERT_TRUE(toasted("Demerit Added: Demerit added for 2 learners"));
        Clock::advance(60000);
        toaster.shown.clear();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        content = openDialog(both);
        ASSERT_TRUE(content);
        EXPECT_EQ(content->award().notes, "");
        EXPECT_TRUE(content->award().chosen.id.isEmpty());
        ASSERT_TRUE(closeBy(escape));
        backend.clearRequests();
    }
}

// The type's search is marked required while it is empty when the dialog opens: a kept award
// opened again with its type shown no longer marks it (nor stands it in red).
TEST_F(ClassroomScreensTest, AKeptAwardsTypeSearchIsNotMarkedRequired) {
    classes->isMerit.set(false);
    await(classes->getDiscipline(false, ""));
    const QList<LearnersModal> both{inList("11"), inList("12")};
    auto labelOf = [](MeritDialogContent *content) {
        auto *search = content->findChild<QWidget *>("meritTypeSearch");
        QLabel *first = search ? search->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        return first ? first->text() : QString();
    };
    MeritDialog::voidAddMertis("Demerit", both, {});
    auto *content = qobject_cast<MeritDialogContent *>(inOverlay<QWidget>("meritDialog"));
    ASSERT_TRUE(content);
    EXPECT_EQ(labelOf(content), "Demerit *");
    content->pickType("Late for class");
    KPopup::closeTop();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen() && KitModal::openContents().isEmpty(); }));
    QCoreApplication::processEvents();
    MeritDialog::voidAddMertis("Demerit", both, {});
    content = qobject_cast<MeritDialogContent *>(inOverlay<QWidget>("meritDialog"));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->award().chosen.id, "21");
    EXPECT_EQ(labelOf(content), "Demerit");
    auto *line = content->findChild<QWidget *>("meritTypeSearch")->findChild<QLineEdit *>();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), "Late for class");
    KPopup::closeTop();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
}

// A kept award sent again with its type goes only to the learners the first attempt did not
// reach (one had it already or was given it then, two were refused), with every signer's
// signature as the first time; with another type it is another award, for everyone.
TEST_F(ClassroomScreensTest, AKeptAwardSentAgainGoesOnlyToTheLearnersNotReached) {
    Clock::setManual(QDateTime(QDate(2025, 3, 15), QTime(9, 0))); // a received award's last step waits a minute
    backend.reply("getAllDiscipline", ok(Json::array({Json{{"ID", "21"}, {"Beskrywing", "Late for class"}, {"Tipe", "-1"}},
                                                      Json{{"ID", "22"}, {"Beskrywing", "Bullying"}, {"Tipe", "-1"}}})));
    classes->isMerit.set(false);
    await(classes->getDiscipline(false, ""));
    const QList<LearnersModal> three{inList("11"), inList("12"), inList("13")};
    auto openDialog = [&] {
        MeritDialog::voidAddMertis("Demerit", three, {});
        return qobject_cast<MeritDialogContent *>(inOverlay<QWidget>("meritDialog"));
    };
    struct Case {
        const char *name;
        bool firstAdded;       // 1101 is given it by the first attempt (else had it already)
        const char *firstMessage;
        const char *retryType; // picked on the kept award before it is sent again
        QStringList sentTo;    // admission numbers of the second attempt
        const char *message;
    } cases[] = {{"the same type", false, "Error: The demerit was not added. Not added for: Kagiso Radebe, Anele Mthembu.", nullptr,
                  {"1102", "1103"}, "Demerit Added: Demerit added for 2 learners"},
                 {"another type", false, "Error: The demerit was not added. Not added for: Kagiso Radebe, Anele Mthembu.", "Bullying",
                  {"1101", "1102", "1103"}, "Demerit Added: Demerit added for 3 learners"},
                 {"the same type, one given it", true,
                  "Partial Success: Demerit added for 1 learner. Failed for 2 learners. Not added for: Kagiso Radebe, Anele Mthembu.",
                  nullptr, {"1102", "1103"}, "Demerit Added: Demerit added for 2 learners"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toaster.shown.clear();
        const bool added = c.firstAdded;
        backend.replyWith("addDiscipline", [added](const StandInRequest &r) {
            return StandInReply::json(r.field("AdminNr") == "1101" ? ok(Json{{"isDuplicate", !added}}) : refused("Closed"));
        });
        MeritDialogContent *content = openDialog();
        ASSERT_TRUE(content);
        content->pickType("Late for class");
        content->takeSignatures({"S1", "S2", "S3"}, {0, 1, 0}, {0, 1, 0});
        content->done();
        ASSERT_TRUE(toasted(c.firstMessage));
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        if (c.firstAdded)
            Clock::advance(60000); // the received award's last step

        backend.clearRequests();
        backend.reply("addDiscipline", ok(Json{{"isDuplicate", false}}));
        content = openDialog();
        ASSERT_TRUE(content);
        ASSERT_EQ(content->award().chosen.id, "21"); // kept, signatures and all
        ASSERT_EQ(content->award().signerNames().size(), 3);
        if (c.retryType) {
            content->pickType(c.retryType);
            content->takeSignatures({"S1", "S2", "S3"}, {0, 1, 0}, {0, 1, 0});
        }
        content->done();
        EXPECT_TRUE(toasted(c.message));
        QStringList sent;
        for (const StandInRequest &r : backend.requests("addDiscipline")) {
            sent << r.field("AdminNr");
            EXPECT_EQ(r.field("signatureRefuse"), "0,1,0,");
        }
        sent.sort();
        EXPECT_EQ(sent, c.sentTo);
        Clock::advance(60000);
    }
}

// An award whose request got no reply in time may have been recorded: it is not called failed,
// the class is read again, and a kept award sent again goes only to the learners refused.
TEST_F(ClassroomScreensTest, AnAwardWithNoReplyIsNotFailedNorSentAgain) {
    Clock::setManual(QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
    classes->isMerit.set(false);
    await(classes->getDiscipline(false, ""));
    const QList<LearnersModal> three{inList("11"), inList("12"), inList("13")};
    int recorded = 0;
    auto openDialog = [&](const QList<LearnersModal> &learners) {
        MeritDialog::voidAddMertis("Demerit", learners, [&recorded](const DisciplineModel &, const QString &, const QList<QByteArray> &) {
            ++recorded;
        });
        return qobject_cast<MeritDialogContent *>(inOverlay<QWidget>("meritDialog"));
    };
    // 1101 gets no reply in time, 1102 is refused, 1103 too.
    backend.replyWith("addDiscipline", [](const StandInRequest &r) {
        return r.field("AdminNr") == "1101" ? StandInReply::json(ok(Json{{"isDuplicate", false}}), 504)
                                            : StandInReply::json(refused("Closed"));
    });
    MeritDialogContent *content = openDialog(three);
    ASSERT_TRUE(content);
    content->pickType("Late for class");
    content->takeSignatures({"S1", "S2", "S3"}, {0, 0, 0}, {0, 0, 0});
    int notified = 0;
    QObject listening;
    QObject::connect(classes, &Notifier::changed, &listening, [&notified] { ++notified; });
    content->done();
    auto told = [this] {
        for (const QString &t : toastTexts())
            if (t.startsWith("Not Confirmed"))
                return t;
        return QString();
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return !told().isEmpty(); }));
    EXPECT_EQ(told(), "Not Confirmed: Not added for: Kagiso Radebe, Anele Mthembu. No reply came in time: the demerit may have been added "
                      "for Zoe Steyn. Please check their merits before adding it again.");
    EXPECT_FALSE(told().contains("was not added"));
    EXPECT_EQ(recorded, 0); // not known to be recorded
    EXPECT_GE(notified, 1); // the class is read again
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));

    // Sent again as kept: only to those refused, never to the one that may have it.
    backend.clearRequests();
    backend.reply("addDiscipline", ok(Json{{"isDuplicate", false}}));
    content = openDialog(three);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->award().chosen.id, "21");
    content->done();
    ASSERT_TRUE(toasted("Demerit Added: Demerit added for 2 learners"));
    QStringList sent;
    for (const StandInRequest &r : backend.requests("addDiscipline"))
        sent << r.field("AdminNr");
    sent.sort();
    EXPECT_EQ(sent, (QStringList{"1102", "1103"}));
    Clock::advance(60000);

    // Nobody answered: nothing is kept to be sent again by itself.
    backend.reply("addDiscipline", ok(Json{{"isDuplicate", false}}), 504);
    toaster.shown.clear();
    recorded = 0;
    content = openDialog({inList("12")});
    ASSERT_TRUE(content);
    content->pickType("Late for class");
    content->takeSignatures({"S2"}, {0}, {0});
    content->done();
    ASSERT_TRUE(testutil::waitUntil([&] { return !told().isEmpty(); }));
    EXPECT_EQ(told(), "Not Confirmed: No reply came in time: the demerit may have been added for Kagiso Radebe. Please check their merits "
                      "before adding it again.");
    EXPECT_EQ(recorded, 0);
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    content = openDialog({inList("12")});
    ASSERT_TRUE(content);
    EXPECT_EQ(content->award().chosen.id, "");
    KPopup::closeTop();
}

// An award answered after a sign-out or once another school was chosen: its message is not told
// there, and what the caller does on it (a learner sent back to school, a toast) does not happen.
TEST_F(ClassroomScreensTest, AnAwardAnsweredAfterASignOutOrASchoolSwitchIsNotActedOnThere) {
    Clock::setManual(QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
    classes->isMerit.set(false);
    await(classes->getDiscipline(false, ""));
    backend.reply("addDiscipline", ok(Json{{"isDuplicate", false}}));
    struct Leave {
        const char *name;
        const char *token;
        const char *sid;
    } leaves[] = {{"school switch", kToken, "78"}, {"sign-out, next user", "tok-next-user", "77"}, {"nothing meanwhile", kToken, "77"}};
    for (const Leave &leave : leaves) {
        const bool stays = std::string(leave.name) == "nothing meanwhile";
        signIn();
        toaster.shown.clear();
        const int before = backend.count("addDiscipline");
        int recorded = 0;
        backend.hold("addDiscipline"); // answered only after the sign-in below
        MeritDialog::voidAddMertis("Demerit", {inList("12")}, [&recorded](const DisciplineModel &, const QString &, const QList<QByteArray> &) {
            ++recorded;
        });
        auto *content = qobject_cast<MeritDialogContent *>(inOverlay<QWidget>("meritDialog"));
        ASSERT_TRUE(content) << leave.name;
        content->pickType("Late for class");
        content->takeSignatures({"S1"}, {0}, {0});
        content->done();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addDiscipline") == before + 1; })) << leave.name;
        signIn(QString::fromLatin1(leave.token), QString::fromLatin1(leave.sid));
        backend.release("addDiscipline");
        EXPECT_TRUE(testutil::waitForAnswers()); // the answer lands
        EXPECT_EQ(toastTexts().contains("Demerit Added: Demerit added for 1 learner"), stays) << leave.name;
        EXPECT_EQ(recorded, stays ? 1 : 0) << leave.name;
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); })) << leave.name;
        Clock::advance(60000);
    }
    signIn();
}

// "Back At School" for an absent learner, "Yes": the question stays open while the demerit is
// sent, so it can be answered again meanwhile; the learner goes back to school once, and the
// award's end closes only the question and its learner dialog.
TEST_F(ClassroomScreensTest, BackAtSchoolAfterADemeritGoesOutOnceAndClosesOnlyItsOwnDialogs) {
    Clock::setManual(QDateTime(QDate(2025, 3, 15), QTime(9, 0))); // the award's and the reload's waits
    backend.reply("addDiscipline", ok(Json{{"isDuplicate", false}}));
    backend.reply("backAtSchool", ok());
    await(classes->getDiscipline(false, ""));
    struct Case {
        const char *name;
        bool answeredMeanwhile; // "Not Needed" pressed, then another learner's dialog opened, while the award is out
    } cases[] = {{"nothing meanwhile", false}, {"answered meanwhile", true}};
    for (const Case &c : cases) {
        const int before = backend.count("backAtSchool"), awards = backend.count("addDiscipline");
        toaster.shown.clear();
        classes->gLearnesList.mutate([](QList<LearnersModal> &l) {
            l[0].isAbsent = true;
            l[0].isPresent = false;
        });
        if (c.answeredMeanwhile)
            backend.hold("addDiscipline"); // answered once the other learner's dialog is open
        LearnerDialog::showLearnerDialog(inList("11"));
        ASSERT_TRUE(press("backAtSchoolButton")) << c.name;
        ASSERT_TRUE(press("yesDisciplineButton")) << c.name;
        auto *content = qobject_cast<MeritDialogContent *>(inOverlay<QWidget>("meritDialog"));
        ASSERT_TRUE(content) << c.name;
        content->pickType("Late for class");
        content->takeSignatures({"S1"}, {0}, {0});
        content->done();
        ASSERT_TRUE(inOverlay<QWidget>("disciplineQuestion")) << c.name;
        if (c.answeredMeanwhile) {
            ASSERT_TRUE(press("notNeededButton")) << c.name;
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("backAtSchool") == before + 1; })) << c.name;
            LearnerDialog::showLearnerDialog(inList("12"));
            ASSERT_TRUE(inOverlay<QWidget>("learnerDialog")) << c.name;
            backend.release("addDiscipline");
        }
        // The award's end and what it starts run in one go: once its message is up, a back-at-school
        // of its own has shown its bar.
        ASSERT_TRUE(toasted("Demerit Added: Demerit added for 1 learner")) << c.name;
        EXPECT_EQ(backend.count("addDiscipline"), awards + 1) << c.name;
        EXPECT_EQ(toastTexts().count("Back at School: Learner marked back at school"), c.answeredMeanwhile ? 0 : 1) << c.name;
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("backAtSchool") == before + 1; })) << c.name;
        if (c.answeredMeanwhile) {
            // The other learner's dialog opened meanwhile is still open.
            ASSERT_TRUE(Navigator::instance().isOverlayOpen()) << c.name;
            EXPECT_TRUE(Navigator::instance().topWidget()->findChild<QWidget *>("learnerDialog")) << c.name;
            KPopup::closeTop();
        }
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); })) << c.name;
        Clock::advance(60000);
    }
}

TEST_F(ClassroomScreensTest, MeritsPageTotals) {
    backend.reply("getLearnerMerits", ok(Json::array({Json{{"Punte", "5"}, {"Beskrywing", "Helpful"}, {"TFullName", "Mr Dube"}},
                                                      Json{{"Punte", "-3"}, {"Beskrywing", "Late"}}, Json{{"Punte", "abc"}}})));
    MeritsPage page("11");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    EXPECT_EQ(backend.last("getLearnerMerits")->field("LID"), "11");
    EXPECT_EQ(page.meritTotalText(), "+5");
    EXPECT_EQ(page.demeritTotalText(), "-3");
    EXPECT_EQ(page.badgeTexts(), (QStringList{"+5", "-3", "+0"}));
    backend.reply("getLearnerMerits", ok(Json::array()));
    await(page.load());
    EXPECT_TRUE(page.showsEmpty());
}

// The totals stand on a white band over a one-unit divider, then the list: the totals ran on
// into the list with nothing between them.
TEST_F(ClassroomScreensTest, MeritsPageTotalsStandApartFromTheList) {
    backend.reply("getLearnerMerits", ok(Json::array({Json{{"Punte", "2"}, {"Beskrywing", "Helpful"}, {"TFullName", "Mr Dube"}}})));
    MeritsPage page("11");
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    auto *band = page.findChild<QWidget *>("meritTotals");
    auto *divider = page.findChild<QWidget *>("meritsDivider");
    auto *list = page.findChild<QWidget *>("meritList");
    ASSERT_TRUE(band && divider && list);
    EXPECT_TRUE(band->findChild<QWidget *>("meritTotal") && band->findChild<QWidget *>("demeritTotal"));
    EXPECT_TRUE(band->styleSheet().contains("background:white"));
    EXPECT_EQ(divider->height(), 1);
    const int bandBottom = band->mapTo(&page, QPoint(0, band->height())).y();
    const int dividerTop = divider->mapTo(&page, QPoint(0, 0)).y();
    EXPECT_LE(bandBottom, dividerTop);
    EXPECT_LT(dividerTop, list->mapTo(&page, QPoint(0, 0)).y());
}

// While the merits are read the page turns a progress ring in its middle; it goes with the answer.
TEST_F(ClassroomScreensTest, MeritsPageTurnsARingWhileItReads) {
    backend.reply("getLearnerMerits", ok(Json::array({Json{{"Punte", "2"}, {"Beskrywing", "Helpful"}, {"TFullName", "Mr Dube"}}})));
    backend.hold("getLearnerMerits"); // answered once the ring has been seen
    MeritsPage page("11");
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(page.isLoading());
    auto *ring = page.findChild<KSmallSpinner *>("meritsLoading");
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible());
    backend.release("getLearnerMerits");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    EXPECT_TRUE(testutil::waitUntil([&] { return !page.findChild<KSmallSpinner *>("meritsLoading"); }));
    EXPECT_TRUE(page.findChild<QWidget *>("meritList"));
}

// The totals and badges read at 4.5:1 on their tints: the demerits total was too faint on its pink.
TEST_F(ClassroomScreensTest, MeritsPageTotalsAndBadgesRead) {
    backend.reply("getLearnerMerits", ok(Json::array({Json{{"Punte", "5"}, {"Beskrywing", "Helpful"}, {"TFullName", "Mr Dube"}},
                                                      Json{{"Punte", "-3"}, {"Beskrywing", "Late"}, {"TFullName", "Mr Dube"}}})));
    MeritsPage page("11");
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(testutil::faintTexts(&page).join("\n").toStdString(), "");
}

// In a wide window the merits stand in a centred page column: across 1920 px a merit's points
// stood the window's width from its reason; a small window keeps the whole width.
TEST_F(ClassroomScreensTest, MeritsInAWideWindowStandInACentredColumn) {
    backend.reply("getLearnerMerits", ok(Json::array({Json{{"Punte", "2"}, {"Beskrywing", "Excellent homework"}, {"TFullName", "Ms Fourie"}}})));
    MeritsPage page("11");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    for (const int width : {1920, 800}) {
        testutil::showAtWidth(&page, width);
        auto *card = page.findChild<QWidget *>("merit0");
        auto *badge = page.findChild<QLabel *>("meritBadge");
        ASSERT_TRUE(card && badge);
        EXPECT_TRUE(testutil::standsInPageColumn(&page, card));
        EXPECT_LE(badge->mapTo(&page, QPoint(badge->width(), 0)).x(), card->mapTo(&page, QPoint(card->width(), 0)).x()) << width;
        if (width == 800) {
            EXPECT_GT(card->width(), 700);
        }
    }
}

// The points badges share one width, the widest's, and one right edge down the list: a "-2" stood
// narrower than the "+2" and "+1" under it. None is cut narrower than its own points.
TEST_F(ClassroomScreensTest, MeritBadgesShareOneWidth) {
    backend.reply("getLearnerMerits", ok(Json::array({Json{{"Punte", "-2"}, {"Beskrywing", "Cellphone in class"}, {"TFullName", "Ms Fourie"}},
                                                      Json{{"Punte", "2"}, {"Beskrywing", "Excellent homework"}, {"TFullName", "Ms Fourie"}},
                                                      Json{{"Punte", "1"}, {"Beskrywing", "Helping a classmate"}, {"TFullName", "Ms Fourie"}},
                                                      Json{{"Punte", "-12"}, {"Beskrywing", "Fighting"}, {"TFullName", "Mr Dube"}}})));
    MeritsPage page("11");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        page.resize(size);
        page.show();
        QCoreApplication::processEvents();
        const QList<QLabel *> badges = page.findChildren<QLabel *>("meritBadge");
        ASSERT_EQ(badges.size(), 4);
        for (QLabel *b : badges) {
            SCOPED_TRACE(b->text().toStdString());
            EXPECT_EQ(b->width(), badges[0]->width());
            EXPECT_EQ(b->mapTo(&page, QPoint(b->width(), 0)).x(), badges[0]->mapTo(&page, QPoint(badges[0]->width(), 0)).x());
            EXPECT_GE(b->width(), b->sizeHint().width());
            EXPECT_GE(b->contentsRect().width(), b->fontMetrics().horizontalAdvance(b->text()));
            EXPECT_TRUE(b->alignment() & Qt::AlignHCenter);
        }
    }
}

// The merit cards are no controls: a learner's merits running past an 800x600 window are reached
// with Tab as the list itself, whose Page Down then brings the later ones up; a list that fits is
// no Tab stop.
TEST_F(ClassroomScreensTest, MeritsPastTheWindowAreReachedByTheKeyboard) {
    for (const int count : {30, 2}) {
        SCOPED_TRACE(count);
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(Json{{"Punte", "1"}, {"Beskrywing", "Helpful " + std::to_string(i)}, {"TFullName", "Mr Dube"}});
        backend.reply("getLearnerMerits", ok(list));
        MeritsPage page("11");
        page.resize(800, 600);
        page.show();
        QApplication::setActiveWindow(&page);
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
        EXPECT_TRUE(testutil::waitForAnswers());
        auto *back = page.findChild<QToolButton *>("plainAppBarBack");
        ASSERT_TRUE(testutil::giveKeyboard(back));
        QTest::keyClick(back, Qt::Key_Tab);
        auto *area = qobject_cast<QScrollArea *>(QApplication::focusWidget());
        if (count == 2) {
            EXPECT_EQ(QApplication::focusWidget(), back);
            continue;
        }
        ASSERT_TRUE(area);
        EXPECT_EQ(area->accessibleName(), "Merits and demerits");
        QTest::keyClick(area, Qt::Key_PageDown);
        EXPECT_GT(area->verticalScrollBar()->value(), 0);
    }
}

// Opened for no learner (a record without an id), the page reads nobody's merits and says why,
// instead of asking for learner '' and calling the answer "No merits available".
TEST_F(ClassroomScreensTest, MeritsPageForNoLearnerReadsNothingAndSaysSo) {
    for (const QString &id : {QString(), QStringLiteral("  ")}) {
        backend.reply("getLearnerMerits", ok(Json::array()));
        const int before = backend.count("getLearnerMerits");
        MeritsPage page(id);
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(backend.count("getLearnerMerits"), before) << '"' << id.toStdString() << '"';
        EXPECT_FALSE(page.showsEmpty());
        auto *text = page.findChild<QLabel *>("noMerits");
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), "This learner's record has no valid learner id.");
    }
}

TEST_F(ClassroomScreensTest, MeritsThatCouldNotBeLoadedAreNotNone) {
    backend.reply("getLearnerMerits", Json{{"success", false}, {"desc", "No access"}});
    MeritsPage page("11");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    auto *text = page.findChild<QLabel *>("noMerits");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "Merits could not be loaded");
    auto *retry = page.findChild<QAbstractButton *>("meritsRetry");
    ASSERT_TRUE(retry); // tried again without leaving the page
    backend.reply("getLearnerMerits", ok(Json::array()));
    retry->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getLearnerMerits") == 2 && !page.isLoading(); }));
    text = page.findChild<QLabel *>("noMerits");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "No merits available");
}

// Merits of another shape (a map where the list goes, a list of numbers or texts, a merit without
// its points) are neither "No merits available" nor cards of 0 points: the page says they could
// not be loaded, with Retry. An empty list is still none.
TEST_F(ClassroomScreensTest, MeritsOfAnotherShapeAreNotNoneOrBlank) {
    const Json merit{{"ID", "61"}, {"Punte", "5"}, {"Beskrywing", "Helpful"}, {"TFullName", "Mr Dube"}};
    const Json pointless{{"ID", "62"}, {"Beskrywing", "Late"}, {"TFullName", "Mr Dube"}};
    const struct {
        const char *what;
        StandInReply reply;
        const char *text;
    } cases[] = {
        {"a map taken as one item", StandInReply::json(Json{{"data", Json{{"message", "Query failed"}}}}), "Merits could not be loaded"},
        {"a map in place of the list", StandInReply::json(ok(Json{{"merits", Json::array({merit})}})), "Merits could not be loaded"},
        {"numbers", StandInReply::json(ok(Json::array({5, -3}))), "Merits could not be loaded"},
        {"texts", StandInReply::json(ok(Json::array({"Helpful"}))), "Merits could not be loaded"},
        {"without the points", StandInReply::json(ok(Json::array({merit, pointless}))), "Merits could not be loaded"},
        {"none", StandInReply::json(ok(Json::array())), "No merits available"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        backend.replySequence("getLearnerMerits", {k.reply});
        MeritsPage page("11");
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
        auto *text = page.findChild<QLabel *>("noMerits");
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), k.text);
        EXPECT_TRUE(page.badgeTexts().isEmpty()) << page.badgeTexts().join(", ").toStdString();
        EXPECT_EQ(page.findChild<QAbstractButton *>("meritsRetry") != nullptr, std::string(k.what) != "none");
    }
}

// A page of the school's learners that could not be loaded (an error status) is neither "No
// content found" nor the end of the list. The backend's refusal is its word that there are no
// (more) learners: the page's own "none" texts, no failure.
TEST_F(ClassroomScreensTest, LearnerManagementSaysWhenAPageCouldNotBeLoaded) {
    const StandInReply serverError = StandInReply::json(Json{{"message", "Server Error"}}, 500);
    const StandInReply refusal = StandInReply::json(Json{{"success", false}, {"desc", "No learners"}});
    struct Case {
        const char *name;
        int failsFrom; // the first page index not answered with learners
        StandInReply failure;
        int rows;
        const char *end;
        bool failed;
    } cases[] = {{"first page server error", 0, serverError, 0, "Learners could not be loaded", true},
                 {"second page server error", 1, serverError, 50, "Not all learners could be loaded", true},
                 {"first page refused", 0, refusal, 0, "No content found", false},
                 {"second page refused", 1, refusal, 50, "You have fetched all of the content", false}};
    for (const Case &k : cases) {
        const int failsFrom = k.failsFrom;
        const StandInReply failure = k.failure;
        backend.replyWith("getAllLearners", [failsFrom, failure](const StandInRequest &r) {
            const int page = r.field("pageIndex").toInt();
            if (page >= failsFrom)
                return failure;
            return StandInReply::json(Json{{"success", true}, {"data", learnersJson(page * 50 + 1, 50)}});
        });
        auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
        ASSERT_TRUE(page) << k.name;
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->endText().isEmpty() || page->grid()->gridModel()->rowCount() > 0; })) << k.name;
        if (failsFrom > 0)
            await(page->nextPage());
        ASSERT_TRUE(testutil::waitUntil([&] { return page->endText() == k.end; })) << k.name << ": " << page->endText().toStdString();
        EXPECT_EQ(page->grid()->gridModel()->rowCount(), k.rows) << k.name;
        EXPECT_FALSE(page->hasMore()) << k.name;
        EXPECT_EQ(page->loadFailed()->isVisible() && page->loadFailed()->retryButton(), k.failed) << k.name;
    }
}

// After a learner is added or removed the school's first page is read again; a reload that fails
// is no empty school: the learners shown stay (the removed one gone) under the failure, with
// Retry, which reads them again.
TEST_F(ClassroomScreensTest, LearnerManagementKeepsTheLearnersWhenTheReloadAfterAWriteFails) {
    struct Case {
        const char *name;
        bool remove;
        int rowsKept;
    } cases[] = {{"learner added", false, 3}, {"learner removed", true, 2}};
    for (const Case &k : cases) {
        auto failing = std::make_shared<bool>(false);
        backend.replyWith("getAllLearners", [failing](const StandInRequest &r) {
            if (*failing)
                return StandInReply::json(Json{{"message", "Server Error"}}, 500);
            return StandInReply::json(Json{{"success", true}, {"data", r.field("pageIndex") == "0" ? learnersJson(1, 3) : Json::array()}});
        });
        backend.reply("addLearner", ok());
        backend.reply("deleteLearner", ok());
        auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
        ASSERT_TRUE(page) << k.name;
        ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 3; })) << k.name;
        ASSERT_TRUE(waitForQuietLoads());
        *failing = true;
        if (k.remove) {
            page->onTap(1);
            page->openRemoveLearnerDialog();
            ASSERT_TRUE(press("removeConfirm")) << k.name;
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("deleteLearner") == 1; })) << k.name;
        } else {
            page->openAddLearnerDialog();
            auto *name = inOverlay<QLineEdit>("firstNameField");
            ASSERT_TRUE(name) << k.name;
            name->setText("Sipho");
            inOverlay<QLineEdit>("surnameField")->setText("Dube");
            fieldInOverlay("admissionField")->setText("4567");
            ASSERT_TRUE(press("addLearnerConfirm")) << k.name;
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addLearner") == 1; })) << k.name;
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return page->endText() == "Learners could not be loaded"; }))
            << k.name << ": " << page->endText().toStdString();
        EXPECT_EQ(page->grid()->gridModel()->rowCount(), k.rowsKept) << k.name;
        if (k.remove) {
            const QList<LearnersModal> rows = page->grid()->gridModel()->rows();
            EXPECT_FALSE(std::any_of(rows.begin(), rows.end(), [](const LearnersModal &l) { return l.id == "2"; })) << k.name;
        }
        EXPECT_FALSE(page->hasMore()) << k.name;
        ASSERT_TRUE(page->loadFailed()->isVisible()) << k.name;

        // A retry that fails again keeps them; one that is answered shows the school's page.
        const int asked = int(listReads().size());
        page->loadFailed()->retryButton()->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return int(listReads().size()) == asked + 1; })) << k.name;
        testutil::waitForAnswers();
        EXPECT_EQ(page->grid()->gridModel()->rowCount(), k.rowsKept) << k.name;
        EXPECT_EQ(page->endText(), "Learners could not be loaded") << k.name;
        *failing = false;
        page->loadFailed()->retryButton()->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->loadFailed()->isVisible(); })) << k.name;
        EXPECT_EQ(page->grid()->gridModel()->rowCount(), 3) << k.name;
        // Paging goes on: the next page is asked for (the list does not fill the window), and it ends the list.
        EXPECT_TRUE(testutil::waitUntil([&] { return page->endText() == "You have fetched all of the content"; }))
            << k.name << ": " << page->endText().toStdString();
        backend.clearRequests();
    }
}

// Learner Management reads in the user's language: its heading, a class type's teacher and class
// choice and Done, and the Options dialog, as its tabs do.
TEST_F(ClassroomScreensTest, LearnerManagementSpeaksTheUsersLanguage) {
    auto &loc = Di::putPermanent<LocalizationController>();
    ASSERT_TRUE(testutil::waitUntil([&] { return loc.startupDone(); }, testutil::scaledWaitMs(8000)));
    replyLearners(ok(learnersJson(1, 3)));
    struct Case {
        QLocale::Language language;
        QStringList texts; // shown or said on the page
        const char *listView;
    } cases[] = {
        {QLocale::Afrikaans, {"Leerder Bestuur", "Alle Leerders", "Kies asseblief 'n onderwyser met klasse", "Klaar", "Klas"}, "Lys aansig"},
        {QLocale::Zulu, {"Ukuphatha Umfundi", "Bonke Abafundi", "Sicela ukhethe uthisha onamaklasi", "Kuqedile", "Iklasi"}, "Ukubuka uhlu"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.listView);
        loc.appliedLocale.set(QLocale(c.language));
        auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
        ASSERT_TRUE(page);
        ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 3 && page->tabs()->count() == 3; }));
        QStringList found;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            found << w->accessibleName();
            if (auto *l = qobject_cast<QLabel *>(w))
                found << l->text();
            if (auto *b = qobject_cast<QAbstractButton *>(w))
                found << b->text();
        }
        found << page->tabs()->tabText(0);
        for (const QString &t : c.texts)
            EXPECT_TRUE(found.contains(t)) << t.toStdString();
        EXPECT_FALSE(found.contains("Learner Management"));
        page->openOptions();
        auto *sw = inOverlay<KSwitch>("listViewSwitch");
        ASSERT_TRUE(sw);
        EXPECT_EQ(sw->knob()->accessibleName(), c.listView);
        KPopup::closeTop();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
    loc.appliedLocale.set(QLocale(QLocale::English));
}

// The Options dialog's one row reads "List view" once, beside a switch that a screen reader names
// so (the switch showed its own "List view" at the row's other end); a press moves the switch (it
// stayed where it was, though the choice was stored) and a second moves it back.
TEST_F(ClassroomScreensTest, TheOptionsRowSaysListViewOnce) {
    replyLearners(ok(learnersJson(1, 3)));
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 3; }));
    page->openOptions();
    auto *sw = inOverlay<KSwitch>("listViewSwitch");
    ASSERT_TRUE(sw);
    QWidget *row = sw->parentWidget();
    int shown = 0;
    for (QLabel *l : row->findChildren<QLabel *>())
        if (l->isVisible() && l->text() == QStringLiteral("List view"))
            ++shown;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(sw->knob()->accessibleName(), QStringLiteral("List view"));
    const bool before = sw->shown();
    for (const bool expected : {!before, before}) {
        sw->knob()->click();
        EXPECT_EQ(sw->shown(), expected);
        EXPECT_EQ(sw->knob()->isChecked(), expected);
        EXPECT_EQ(Di::find<UserController>().sessionUser.get().upShowTilesLearners, expected);
    }
}

// The Learner Options menu shows each entry's icon: Remove Selected Learner's is dark red while a
// learner is selected and grey, like its label, while none is.
TEST_F(ClassroomScreensTest, LearnerOptionsShowTheirIconsAndRemoveIsGreyWithNothingSelected) {
    replyLearners(ok(learnersJson(1, 3)));
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 3; }));
    classes->selectedLearners.set({});
    auto *button = page->findChild<QToolButton *>("learnerOptionsMenu");
    ASSERT_TRUE(button && button->menu());
    const auto action = [&](const char *name) { return button->menu()->findChild<QAction *>(QString::fromLatin1(name)); };
    // The colour the glyph is drawn in: its most opaque pixel.
    const auto inkOf = [&](const char *name) {
        const QImage img = action(name)->icon().pixmap(20).toImage().convertToFormat(QImage::Format_ARGB32);
        QColor best(Qt::transparent);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y).alpha() > best.alpha())
                    best = img.pixelColor(x, y);
        return best.rgb();
    };
    for (const char *name : {"add_learner", "remove_learner", "enroll_faces"}) {
        ASSERT_TRUE(action(name)) << name;
        EXPECT_FALSE(action(name)->icon().isNull()) << name;
    }
    EXPECT_EQ(inkOf("add_learner"), QColor(0x5C, 0xB7, 0x5C).rgb());
    EXPECT_EQ(inkOf("enroll_faces"), QColor(0x21, 0x96, 0xF3).rgb());
    EXPECT_FALSE(action("remove_learner")->isEnabled());
    EXPECT_EQ(inkOf("remove_learner"), QColor(0x9E, 0x9E, 0x9E).rgb());
    ASSERT_TRUE(waitForQuietLoads());
    page->onTap(0);
    ASSERT_EQ(classes->selectedLearners.get().size(), 1);
    EXPECT_TRUE(action("remove_learner")->isEnabled());
    EXPECT_EQ(inkOf("remove_learner"), QColor(0xA5, 0x1A, 0x10).rgb());
}

// Add New Learner: every typed field has its icon in front, and the SA-SAMS field's caption says
// whole what an empty field sends.
TEST_F(ClassroomScreensTest, AddNewLearnerFieldsHaveTheirIconsAndWholeCaptions) {
    replyLearners(ok(learnersJson(1, 3)));
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 3; }));
    page->openAddLearnerDialog();
    ASSERT_TRUE(fieldInOverlay("firstNameField"));
    QWidget *dialog = overlay();
    for (const char *name : {"firstNameField", "surnameField", "admissionField", "idNumberField", "samsField", "ageField"}) {
        auto *f = dialog->findChild<QLineEdit *>(QString::fromLatin1(name));
        ASSERT_TRUE(f) << name;
        EXPECT_FALSE(f->actions().isEmpty()) << name;
    }
    auto *sams = dialog->findChild<QLineEdit *>("samsField");
    QString caption;
    for (QLabel *l : dialog->findChildren<QLabel *>())
        if (l->buddy() == sams)
            caption = l->text();
    EXPECT_EQ(caption, "SAMS Number (optional - defaults to Admission Nr)");
}

// Add Learner with a required field left empty sends nothing and hands the keyboard to the first
// such field, in the order checked, which says why.
TEST_F(ClassroomScreensTest, AddNewLearnerRefusedSendsTheKeyboardToTheEmptyField) {
    replyLearners(ok(learnersJson(1, 3)));
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 3; }));
    host.activateWindow();
    page->openAddLearnerDialog();
    ASSERT_TRUE(fieldInOverlay("firstNameField"));
    struct Case {
        const char *name, *surname, *number, *refused, *why;
    };
    for (const Case &c : {Case{"  ", "Dube", "4567", "firstNameField", "Please enter first name"},
                          Case{"Sipho", "", "4567", "surnameField", "Please enter surname"},
                          Case{"Sipho", "Dube", " ", "admissionField", "Please enter admission number"},
                          // A zero-width space and a word joiner pasted from a web page are no name either.
                          Case{"\u200B \u2060", "Dube", "4567", "firstNameField", "Please enter first name"}}) {
        fieldInOverlay("firstNameField")->setText(c.name);
        fieldInOverlay("surnameField")->setText(c.surname);
        fieldInOverlay("admissionField")->setText(c.number);
        ASSERT_TRUE(press("addLearnerConfirm"));
        EXPECT_TRUE(toasted(QStringLiteral("Error: ") + c.why)) << c.why;
        QWidget *focus = host.focusWidget();
        EXPECT_EQ(focus ? focus->objectName() : QString(), c.refused) << c.why;
        EXPECT_EQ(fieldInOverlay(c.refused)->accessibleDescription(), c.why);
    }
    EXPECT_EQ(backend.count("addLearner"), 0);
}

// A learner's details pasted with a line break (a name copied from a class list) kept it after
// the trim and the learner was added under a name of two lines; the fields join the lines.
TEST_F(ClassroomScreensTest, AddNewLearnerJoinsAPastedLineBreak) {
    replyLearners(ok(learnersJson(1, 3)));
    backend.reply("addLearner", ok());
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 3; }));
    page->openAddLearnerDialog();
    ASSERT_TRUE(fieldInOverlay("firstNameField"));
    fieldInOverlay("firstNameField")->insert(QString::fromUtf8("Zo\xc3\xab\nAnne "));
    fieldInOverlay("surnameField")->insert("O'Brien\r\n");
    fieldInOverlay("admissionField")->insert("\n4567\n");
    for (const char *name : {"firstNameField", "surnameField", "admissionField", "idNumberField", "samsField", "ageField"})
        EXPECT_FALSE(fieldInOverlay(name)->text().contains(QLatin1Char('\n'))) << name;
    ASSERT_TRUE(press("addLearnerConfirm"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addLearner") == 1; }));
    const StandInRequest sent = *backend.last("addLearner");
    EXPECT_EQ(sent.field("Name"), QString::fromUtf8("Zo\xc3\xab Anne"));
    EXPECT_EQ(sent.field("Surname"), "O'Brien");
    EXPECT_EQ(sent.field("Toelatingsnommer"), "4567");
}

// Remove Learner? names the learner in its light red box, with a person icon and the admission
// number, above the note in italics.
TEST_F(ClassroomScreensTest, RemoveLearnerNamesTheLearnerInItsBox) {
    replyLearners(ok(learnersJson(1, 3)));
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 3; }));
    LearnersModal l;
    l.id = "7";
    l.name = "Sipho";
    l.surname = "Dube";
    l.toelatingsnommer = "4567";
    classes->selectedLearners.set({l});
    page->openRemoveLearnerDialog();
    ASSERT_TRUE(testutil::waitUntil([&] { return inOverlay("removeConfirm") != nullptr; }));
    QWidget *box = overlay()->findChild<QWidget *>("removeLearnerBox");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->findChild<QLabel *>("removeLearnerIcon"));
    auto *name = box->findChild<QLabel *>("removeLearnerName");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "Sipho Dube");
    EXPECT_GE(name->font().weight(), QFont::Bold);
    auto *adm = box->findChild<QLabel *>("admissionLine");
    ASSERT_TRUE(adm);
    EXPECT_EQ(adm->text(), "Admission: 4567");
    auto *note = overlay()->findChild<QLabel *>("removeLearnerNote");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->font().italic());
}

// Add New Learner stays up while its send is out: Escape does not close it, a second press sends
// nothing, and a refusal leaves what was typed.
TEST_F(ClassroomScreensTest, AddNewLearnerKeepsWhatWasTypedThroughARefusal) {
    replyLearners(ok(learnersJson(1, 3)));
    backend.reply("addLearner", refused("Admission number in use"));
    backend.hold("addLearner"); // refused only after the second press and Escape
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 3; }));
    page->openAddLearnerDialog();
    auto *name = inOverlay<QLineEdit>("firstNameField");
    ASSERT_TRUE(name);
    name->setText("Sipho");
    inOverlay<QLineEdit>("surnameField")->setText("Dube");
    fieldInOverlay("admissionField")->setText("4567");
    ASSERT_TRUE(press("addLearnerConfirm"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addLearner") == 1; }));
    ASSERT_TRUE(press("addLearnerConfirm"));
    QTest::keyClick(Navigator::instance().topWidget(), Qt::Key_Escape);
    backend.release("addLearner");
    ASSERT_TRUE(toasted("Error: Admission number in use"));
    testutil::waitForAnswers();
    EXPECT_EQ(backend.count("addLearner"), 1);
    auto *still = inOverlay<QLineEdit>("firstNameField");
    ASSERT_EQ(still, name);
    EXPECT_EQ(still->text(), "Sipho");
    EXPECT_EQ(fieldInOverlay("admissionField")->text(), "4567");
}

// Adding or removing a learner that got no reply may have been done: it is not told as failed, the
// list is read again and the add dialog keeps what was typed.
TEST_F(ClassroomScreensTest, AddingOrRemovingALearnerWithoutAReplyReadsTheListAgain) {
    replyLearners(ok(learnersJson(1, 3)));
    backend.reply("addLearner", ok(), 504);
    backend.reply("deleteLearner", ok(), 504);
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 3; }));
    ASSERT_TRUE(waitForQuietLoads());
    struct Case {
        const char *name, *action;
        std::function<void()> start;
        const char *told;
    } cases[] = {
        {"add", "addLearner",
         [&] {
             page->openAddLearnerDialog();
             inOverlay<QLineEdit>("firstNameField")->setText("Sipho");
             inOverlay<QLineEdit>("surnameField")->setText("Dube");
             fieldInOverlay("admissionField")->setText("4567");
             press("addLearnerConfirm");
         },
         "Error: No reply came in time: the learner may have been added. Please check the list before adding again."},
        {"remove", "deleteLearner",
         [&] {
             ASSERT_TRUE(waitForQuietLoads());
             page->onTap(0);
             page->openRemoveLearnerDialog();
             press("removeConfirm");
         },
         "Error: No reply came in time: the learner may have been removed. Please check the list before removing again."},
    };
    for (const Case &c : cases) {
        toaster.shown.clear();
        const int reads = int(listReads().size());
        c.start();
        ASSERT_TRUE(toasted(c.told)) << c.name << ": " << toastTexts().join(" | ").toStdString();
        ASSERT_TRUE(testutil::waitUntil([&] { return int(listReads().size()) == reads + 1; })) << c.name;
        EXPECT_EQ(backend.count(c.action), 1) << c.name;
        EXPECT_FALSE(toastTexts().join(" | ").contains("Failed")) << c.name;
        if (QString(c.name) == "add") {
            ASSERT_TRUE(fieldInOverlay("admissionField")) << c.name;
            EXPECT_EQ(fieldInOverlay("admissionField")->text(), "4567");
            while (Navigator::instance().isOverlayOpen())
                KPopup::closeTop();
        }
    }
}

// Learners added to the class from the class menu whose request got no reply may be in it: not
// told as not added, the class is asked to be read again and the sheet keeps them.
TEST_F(ClassroomScreensTest, LearnersAddedToTheClassWithoutAReplyAreNotToldAsNotAdded) {
    backend.reply("addLearnerToClass", ok(), 504);
    KClassMenuPopUp::openAddLearnerSheet();
    auto *sheet = inOverlay<AddLearnerSheet>("addLearnerSheet");
    ASSERT_TRUE(sheet);
    sheet->append(learner("21", "Has", "Number", "1001"));
    classes->refreshRequested.set(false);
    ASSERT_TRUE(press("addChosenButton"));
    ASSERT_TRUE(toasted("Error: No reply came in time: the learners may have been added to the class. Please check the class before "
                        "adding them again."))
        << toastTexts().join(" | ").toStdString();
    testutil::waitForAnswers();
    const QString told = toastTexts().join(" | ");
    EXPECT_FALSE(told.contains("not added")) << told.toStdString();
    EXPECT_FALSE(told.contains("Failed")) << told.toStdString();
    EXPECT_EQ(backend.count("addLearnerToClass"), 1);
    EXPECT_TRUE(classes->refreshRequested.get());
    ASSERT_EQ(inOverlay<AddLearnerSheet>("addLearnerSheet"), sheet);
    EXPECT_EQ(sheet->chosen().size(), 1);
}

// The missing admission number prompt: a second Save while the number is out sends nothing, and a
// save that got no reply is not told as failed (it may be stored); the prompt keeps the number.
TEST_F(ClassroomScreensTest, AdmissionNumberPromptSendsOnceAndTellsNoReplyApart) {
    backend.reply("updateLearner", ok(), 504);
    backend.hold("updateLearner"); // answered only after the second press
    const QList<QWidget *> kids{new AdmissionNumberPrompt(learner("22", "No", "Number", ""))};
    fireAndForget(KPopup::popUp("Missing Admission Number", kids), "prompt");
    auto *field = fieldInOverlay("admissionField");
    ASSERT_TRUE(field);
    field->setText("2201");
    ASSERT_TRUE(press("admissionSave"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("updateLearner") == 1; }));
    ASSERT_TRUE(press("admissionSave"));
    backend.release("updateLearner");
    ASSERT_TRUE(toasted("Error: No reply came in time: the admission number may have been saved. Please check the learner before "
                        "saving it again."))
        << toastTexts().join(" | ").toStdString();
    testutil::waitForAnswers();
    EXPECT_EQ(backend.count("updateLearner"), 1);
    EXPECT_FALSE(toastTexts().join(" | ").contains("Failed to update admission number"));
    ASSERT_EQ(fieldInOverlay("admissionField"), field);
    EXPECT_EQ(field->text(), "2201");
}

// The missing admission number prompt is for a learner of the school where it opened: after a
// sign-out or a change of school, Save sends nothing, and a number answered after it is neither
// told as saved nor the learner added to the class sheet shown then.
TEST_F(ClassroomScreensTest, AdmissionNumberPromptActsOnlyForTheSchoolItOpenedAt) {
    followSessionAndSchool();
    backend.reply("updateLearner", ok());
    auto &channels = Di::find<ChannelController>();
    for (const bool leaveFirst : {true, false}) {
        for (const Leave &leave : leavings()) {
            SCOPED_TRACE(std::string(leave.name) + (leaveFirst ? ", then Save" : ", while the number is out"));
            KvStore::instance().setString("TOKEN", kToken);
            Di::find<UserController>().isLoggedIn.set(true);
            chooseSchool(QStringLiteral("77"));
            channels.channelLearners.set({learner("22", "No", "Number", "")});
            backend.clearRequests();
            toaster.shown.clear();
            backend.hold("updateLearner"); // answered only once the session or school is left
            AddLearnerSheet sheet;
            bool done = false;
            const QString label = ChannelController::learnerLabels(channels.channelLearners.get()).first();
            fireAndForget([](AddLearnerSheet *s, QString chosen, bool *d) -> QCoro::Task<> {
                co_await s->choose(chosen);
                *d = true;
            }(&sheet, label, &done), "choose");
            QLineEdit *field = fieldInOverlay("admissionField");
            ASSERT_TRUE(field);
            field->setText("2201");
            if (leaveFirst)
                leave.go();
            ASSERT_TRUE(press("admissionSave"));
            if (!leaveFirst) {
                ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("updateLearner") == 1; }));
                leave.go();
            }
            backend.release("updateLearner");
            ASSERT_TRUE(testutil::waitUntil([&] { return done; }));
            testutil::waitForAnswers();
            EXPECT_EQ(backend.count("updateLearner"), leaveFirst ? 0 : 1);
            EXPECT_TRUE(sheet.chosen().isEmpty());
            EXPECT_FALSE(toastTexts().join(" | ").contains("Admission number updated")) << toastTexts().join(" | ").toStdString();
            if (Navigator::instance().isOverlayOpen())
                KPopup::closeTop();
        }
    }
}

TEST_F(ClassroomScreensTest, LearnerManagementPagesTabsAndSelection) {
    backend.replyWith("getAllLearners", [](const StandInRequest &r) {
        const int page = r.field("pageIndex").toInt();
        return StandInReply::json(Json{{"success", true}, {"data", page < 2 ? learnersJson(page * 50 + 1, 50) : Json::array()}});
    });
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage", Json{{"searchTerm", 1234}});
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 50; }));
    const StandInRequest first = listReads().last();
    EXPECT_EQ(first.field("pageIndex"), "0");
    EXPECT_EQ(first.field("search"), "1234");
    EXPECT_EQ(page->searchField()->text(), "1234");
    await(page->nextPage());
    await(page->nextPage());
    EXPECT_EQ(page->grid()->gridModel()->rowCount(), 100);
    EXPECT_FALSE(page->hasMore());
    EXPECT_EQ(page->endText(), "You have fetched all of the content");

    // Tabs: "All Learners", then the types by name; "Academic" has none, AKADEMIES reads Academic.
    ASSERT_TRUE(testutil::waitUntil([&] { return page->tabs()->count() == 3; }));
    EXPECT_EQ(page->tabs()->tabText(0), "All Learners");
    EXPECT_EQ(page->tabs()->tabText(1), "Academic");
    EXPECT_EQ(page->tabs()->tabText(2), "Hostel");

    // A tap selects that learner alone; again, nothing.
    ASSERT_TRUE(waitForQuietLoads());
    page->onTap(0);
    page->onTap(1);
    ASSERT_EQ(classes->selectedLearners.get().size(), 1);
    EXPECT_EQ(classes->selectedLearners.get().first().id, "2");
    page->onTap(1);
    EXPECT_TRUE(classes->selectedLearners.get().isEmpty());
}

// Where the learners shown do not fill the list (a tall window, or one made taller), there is no
// scroll bar to reach the rest: the next page is asked for while the list's end is in sight, one
// page at a time, each once the one before is shown, until the list fills; a page that comes
// empty or gets no answer stops it.
TEST_F(ClassroomScreensTest, LearnerManagementFillsATallListPageByPage) {
    host.resize(1100, 1400);
    struct Case {
        const char *name;
        int lastFull; // the last page index answered with learners
        bool failsAfter; // the page after it gets no answer rather than none
        const char *end;
    } cases[] = {{"pages until the list fills", 100000, false, ""},
                 {"an empty third page", 1, false, "You have fetched all of the content"},
                 {"a third page without an answer", 1, true, "Not all learners could be loaded"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Each request's page index, and the learners shown when it was sent.
        auto asked = std::make_shared<QList<std::pair<int, int>>>();
        auto shown = std::make_shared<QPointer<LearnerManagementPage>>();
        backend.replyWith("getAllLearners", [asked, shown, lastFull = k.lastFull, fails = k.failsAfter](const StandInRequest &r) {
            const int index = r.field("pageIndex").toInt();
            asked->append({index, *shown ? (*shown)->grid()->gridModel()->rowCount() : 0});
            StandInReply reply = index > lastFull && fails ? StandInReply::json(Json{{"message", "Server Error"}}, 500)
                                                           : StandInReply::json(ok(index <= lastFull ? learnersJson(index * 4 + 1, 4) : Json::array()));
            reply.delayMs = 40;
            return reply;
        });
        auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
        ASSERT_TRUE(page);
        *shown = page;
        QScrollBar *bar = page->grid()->verticalScrollBar();
        const auto inOrder = [&] {
            for (qsizetype i = 0; i < asked->size(); ++i) {
                EXPECT_EQ(asked->at(i).first, i);
                EXPECT_EQ(asked->at(i).second, i * 4) << "page " << i << " asked for while one was out";
            }
        };
        if (k.lastFull == 1) {
            ASSERT_TRUE(testutil::waitUntil([&] { return page->endText() == k.end; })) << page->endText().toStdString();
            testutil::waitUntil([] { return false; }, 500);
            EXPECT_EQ(asked->size(), 3);
            inOrder();
            EXPECT_EQ(page->grid()->gridModel()->rowCount(), 8);
            EXPECT_FALSE(page->hasMore());
            EXPECT_EQ(page->loadFailed()->isVisible(), k.failsAfter);
            continue;
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return bar->maximum() >= 300 && !page->isLoadingPage(); }))
            << page->grid()->gridModel()->rowCount() << " learners";
        testutil::waitUntil([] { return false; }, 300);
        const qsizetype filled = asked->size();
        EXPECT_GT(filled, 2);
        EXPECT_EQ(page->grid()->gridModel()->rowCount(), filled * 4);
        EXPECT_EQ(bar->value(), 0);
        inOrder();
        // The window made taller brings the end into sight again: more pages until it fills.
        host.resize(1100, 2200);
        ASSERT_TRUE(testutil::waitUntil([&] { return asked->size() > filled && bar->maximum() >= 300 && !page->isLoadingPage(); }));
        testutil::waitUntil([] { return false; }, 300);
        inOrder();
        EXPECT_EQ(page->grid()->gridModel()->rowCount(), asked->size() * 4);
        EXPECT_EQ(page->endText(), "");
        host.resize(1100, 1400);
    }
}

// Remove Learner with no learner chosen, and Done with no teacher chosen, said so in the message
// bar or a Whoops dialog only, with the keyboard left on the menu or Done: the learner list, or
// (once the dialog is closed) the teacher picker, takes the keyboard and says why.
TEST_F(ClassroomScreensTest, LearnerManagementSendsTheKeyboardToTheChoiceNotMade) {
    LearnerManagementPage *page = openManagementWithAClass();
    ASSERT_TRUE(page);
    host.activateWindow();
    classes->selectedLearners.set({});
    page->openRemoveLearnerDialog();
    EXPECT_TRUE(toasted("No Selection: Please select a learner from the list first"));
    EXPECT_EQ(host.focusWidget(), page->grid());
    EXPECT_EQ(page->grid()->accessibleDescription(), "Please select a learner from the list first");

    page->tabs()->setCurrentIndex(1);
    QWidget *picker = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        for (QWidget *w : page->findChildren<QWidget *>("teacherPicker"))
            if (w->isVisible())
                picker = w;
        return picker != nullptr;
    }));
    fireAndForget(page->done(), "done");
    ASSERT_TRUE(testutil::waitUntil([&] { return inOverlay("whoopsOk") != nullptr; }));
    ASSERT_TRUE(press("whoopsOk"));
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    QWidget *focus = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (focus = host.focusWidget()) && picker->isAncestorOf(focus); }))
        << (host.focusWidget() ? host.focusWidget()->objectName().toStdString() : std::string("nothing"));
    EXPECT_EQ(focus->accessibleDescription(), "Please select a teacher");
}

// The type tabs take the school's own type names: an '&' in one is shown, not taken for a shortcut
// letter (Alt and that letter would have switched to the tab).
TEST_F(ClassroomScreensTest, LearnerManagementTypeTabsShowTheirNamesAsWritten) {
    replyLearners(ok(learnersJson(1, 3)));
    backend.reply("getClassesTypes", ok(Json::array({Json{{"ID", "1"}, {"Name", "Sport & Culture"}}, Json{{"ID", "2"}, {"Name", "R&D"}},
                                                     Json{{"ID", "3"}, {"Name", "Tom && Jerry"}}})));
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->tabs()->count() == 4; }));
    const QStringList written{QStringLiteral("R&D"), QStringLiteral("Sport & Culture"), QStringLiteral("Tom && Jerry")};
    for (int i = 0; i < written.size(); ++i) {
        const QString shown = page->tabs()->tabText(i + 1);
        EXPECT_TRUE(QKeySequence::mnemonic(shown).isEmpty()) << written[i].toStdString(); // no shortcut letter
        EXPECT_EQ(shown.toStdString(), QString(written[i]).replace("&", "&&").toStdString()); // drawn with every '&'
    }
}

// A search typed on the learner management page that comes due while the class page is on top
// waits for the learner page: it would have put the school's learners into the class page's
// roster (and a roll call there would have sent them for the class).
TEST_F(ClassroomScreensTest, ASearchDueWhileTheClassPageIsOnTopWaitsForTheLearnerPage) {
    Clock::setManual(QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
    replyLearners(ok(learnersJson(100, 5)));
    backend.reply("getChildrenDetails", ok(learnersJson(1, 3)));
    auto *lm = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(lm);
    ASSERT_TRUE(testutil::waitUntil([&] { return int(listReads().size()) == 1; }));
    ASSERT_TRUE(waitForQuietLoads());
    lm->searchField()->setText("Learner 10");
    fireAndForget(Navigator::instance().toNamed("/ClassManagementPage"), "class page");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<ClassManagementPage *>(Navigator::instance().currentPage()); }));
    auto *page = qobject_cast<ClassManagementPage *>(Navigator::instance().currentPage());
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getChildrenDetails") == 1 && !page->roster()->loading(); }));
    Clock::advance(1000);
    EXPECT_TRUE(testutil::waitForAnswers()); // a search would have gone out by now
    EXPECT_EQ(int(listReads().size()), 1);
    ASSERT_EQ(page->grid()->gridModel()->rowCount(), 3);
    EXPECT_EQ(page->grid()->gridModel()->at(0).id, "1");

    // Back on the learner page, the search is made.
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([&] { return int(listReads().size()) == 2; }));
    EXPECT_EQ(listReads().last().field("search"), "Learner 10");
}

// Learners added to a class from the class page opened over the learner management page change
// what the learner page shows (a register class joined is the learner's class): back on it, its
// list is read again and the learner's row names the new class.
TEST_F(ClassroomScreensTest, LearnersChangedOnTheClassPageAreReadAgainOnTheLearnerPage) {
    const auto learners = [](const char *regKlas) {
        Json list = learnersJson(1, 3);
        for (Json &l : list)
            l["RegKlas"] = regKlas;
        return ok(list);
    };
    replyLearners(learners("9A"));
    backend.reply("getChildrenDetails", ok(learnersJson(1, 3)));
    auto *lm = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(lm);
    ASSERT_TRUE(testutil::waitUntil([&] { return int(listReads().size()) == 1 && lm->grid()->gridModel()->rowCount() == 3; }));
    ASSERT_TRUE(waitForQuietLoads());
    EXPECT_EQ(lm->grid()->gridModel()->at(0).regKlas, "9A");
    fireAndForget(Navigator::instance().toNamed("/ClassManagementPage"), "class page");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<ClassManagementPage *>(Navigator::instance().currentPage()); }));
    ASSERT_TRUE(testutil::waitForAnswers());
    replyLearners(learners("10A"));
    LearnerStatusOps::reloadClassManagement(); // as after the add-learner sheet's "addLearnerToClass"
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(int(listReads().size()), 1); // not while the class page is on top

    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([&] { return int(listReads().size()) == 2; }));
    ASSERT_TRUE(testutil::waitUntil([&] { return lm->grid()->gridModel()->rowCount() == 3 && lm->grid()->gridModel()->at(0).regKlas == "10A"; }));
}

TEST_F(ClassroomScreensTest, ChangingTabsEmptiesTheTeacherPickerAndTheClassList) {
    replyLearners(ok(Json::array()));
    backend.reply("getTeachersChannel", ok(Json::array({Json{{"ID", "2001"}, {"Title", "Mr"}, {"Name", "Sipho"}, {"Surname", "Dube"},
                                                            {"FullName", "Mr Sipho Dube"}}})));
    backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "420"}, {"VakPrefix", "7C"}}})));
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->tabs()->count() == 3; }));
    page->tabs()->setCurrentIndex(1);
    const auto picker = [&] { return page->findChild<QWidget *>("typeTab0")->findChild<TeacherAutoCompleteModal *>("teacherPicker"); };
    ASSERT_TRUE(picker());
    fireAndForget(picker()->openSearchModal(), "teacher");
    ASSERT_TRUE(testutil::waitUntil([] {
        auto *s = KitModal::top<TeacherSearchModal>();
        return s && s->resultState() == "list";
    }));
    KitModal::top<TeacherSearchModal>()->list()->activateRow(0);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->management()->teacherClasses().size() == 2; }));
    EXPECT_EQ(picker()->boxText(), "Mr Sipho Dube");

    for (int other : {2, 0}) { // to another type's tab and to "All Learners"
        page->tabs()->setCurrentIndex(other);
        page->tabs()->setCurrentIndex(1);
        EXPECT_EQ(picker()->boxText(), "Tap to search teachers...") << other;
        EXPECT_FALSE(picker()->chosenTeacher().has_value());
        EXPECT_TRUE(page->management()->teacherClasses().isEmpty());
        EXPECT_TRUE(page->findChild<QWidget *>("typeTab0")->findChild<QLabel *>("selectTeacherHint")->isVisibleTo(page));
        EXPECT_EQ(classes->selectedTeacher.get().id, "2001"); // the chosen teacher stays selected
    }
}

TEST_F(ClassroomScreensTest, AddingOrRemovingALearnerReadsTheFirstPageOnce) {
    backend.replyWith("getAllLearners", [](const StandInRequest &r) {
        const bool searched = !r.field("search").isEmpty();
        const Json none = Json::array();
        return StandInReply::json(
            Json{{"success", true}, {"data", r.field("pageIndex") != "0" ? none : searched ? learnersJson(7, 1) : learnersJson(1, 3)}});
    });
    backend.reply("addLearner", ok());
    backend.reply("deleteLearner", ok());
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage", Json{{"searchTerm", "Learner 7"}});
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return int(listReads().size()) == 1 && page->grid()->gridModel()->rowCount() == 1; }));

    struct Case {
        const char *name;
        std::function<void()> start;
        const char *done;
    } cases[] = {
        {"add",
         [&] {
             page->openAddLearnerDialog();
             inOverlay<QLineEdit>("firstNameField")->setText("Sipho");
             inOverlay<QLineEdit>("surnameField")->setText("Dube");
             fieldInOverlay("admissionField")->setText("4567");
             press("addLearnerConfirm");
         },
         "Success: Learner added successfully"},
        {"remove",
         [&] {
             ASSERT_TRUE(waitForQuietLoads());
             page->onTap(0);
             page->openRemoveLearnerDialog();
             press("removeConfirm");
         },
         "Success: Learner removed successfully"},
    };
    for (const Case &c : cases) {
        page->searchField()->setText("Learner 7");
        const int before = int(listReads().size());
        c.start();
        ASSERT_TRUE(toasted(c.done)) << c.name;
        ASSERT_TRUE(testutil::waitUntil([&] { return int(listReads().size()) > before && page->grid()->gridModel()->rowCount() == 3; }))
            << c.name;
        EXPECT_TRUE(testutil::waitForAnswers()); // and only once
        EXPECT_EQ(int(listReads().size()), before + 1) << c.name;
        EXPECT_EQ(listReads().last().field("search"), "") << c.name;
        EXPECT_EQ(listReads().last().field("pageIndex"), "0") << c.name;
        // The list shows that page, and the search field no longer claims a search.
        EXPECT_EQ(page->grid()->gridModel()->rowCount(), 3) << c.name;
        EXPECT_EQ(page->searchField()->text(), "") << c.name;
        // Paging goes on from that page: the next is asked for (the list does not fill the window).
        EXPECT_TRUE(testutil::waitUntil([&] { return page->endText() == "You have fetched all of the content"; })) << c.name;
        toaster.shown.clear();
    }
    testutil::waitUntil([] { return false; }, 1200); // past the search field's 1 s pause: the emptied search starts none
    EXPECT_EQ(int(listReads().size()), 3);
}

// A permanent removal is sent at once or not at all: offline it fails there, the learner stays
// listed and selected, and nothing is kept to run later.
TEST_F(ClassroomScreensTest, RemovingALearnerOfflineKeepsTheListAndLeavesNothingForLater) {
    replyLearners(ok(learnersJson(1, 3)));
    backend.reply("deleteLearner", ok());
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 3; }));
    ASSERT_TRUE(waitForQuietLoads());
    page->onTap(0);
    ASSERT_EQ(classes->selectedLearners.get().size(), 1);
    RecordingOfflineQueue queue;
    setOnline(false);
    backend.dropConnection("deleteLearner"); // sent anyway, it does not get through
    const int reads = int(listReads().size());
    page->openRemoveLearnerDialog();
    ASSERT_TRUE(press("removeConfirm"));
    ASSERT_TRUE(testutil::waitUntil([&] {
        const QStringList t = toastTexts();
        return std::any_of(t.cbegin(), t.cend(), [](const QString &x) { return x.startsWith("Error: ") || x.startsWith("Success: Learner"); });
    }));
    EXPECT_FALSE(toastTexts().contains("Success: Learner removed successfully"));
    EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(',').toStdString();
    EXPECT_EQ(page->grid()->gridModel()->rowCount(), 3);
    // A dropped connection may come after the request went out: the outcome is then unknown and
    // the first page is read once more; nothing else is read.
    EXPECT_LE(int(listReads().size()), reads + 1);
    ASSERT_EQ(classes->selectedLearners.get().size(), 1);
    EXPECT_EQ(classes->selectedLearners.get().first().id, "1");
    setOnline(true);
}

TEST_F(ClassroomScreensTest, ARefusedWriteKeepsItsDialogAndWhatWasTyped) {
    replyLearners(ok(learnersJson(1, 3)));
    backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "401"}, {"VakPrefix", "7A Maths"}}})));
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(page);
    struct Case {
        const char *name;
        const char *action;
        std::function<void()> open;
        std::function<void()> confirm;
        std::function<bool()> kept; // the typed or chosen values are still in the dialog
        const char *refusal;
    } cases[] = {
        {"add learner", "addLearner",
         [&] {
             page->openAddLearnerDialog();
             inOverlay<QLineEdit>("firstNameField")->setText("Sipho");
             inOverlay<QLineEdit>("surnameField")->setText("Dube");
             fieldInOverlay("admissionField")->setText("4567");
         },
         [&] { press("addLearnerConfirm"); },
         [&] { return fieldInOverlay("admissionField") && fieldInOverlay("admissionField")->text() == "4567"; },
         "Error: Admission number in use"},
        {"rename class", "updateClasses",
         [&] {
             KClassMenuPopUp::openRenameDialog();
             fieldInOverlay("renameField")->setText("7A Maths");
         },
         [&] { press("renameConfirm"); },
         [&] { return fieldInOverlay("renameField") && fieldInOverlay("renameField")->text() == "7A Maths"; },
         "Error: The class was not renamed"},
        {"add learners to the class", "addLearnerToClass",
         [&] {
             KClassMenuPopUp::openAddLearnerSheet();
             auto *sheet = inOverlay<AddLearnerSheet>("addLearnerSheet");
             ASSERT_TRUE(sheet);
             sheet->append(learner("21", "Has", "Number", "1001"));
         },
         [&] { press("addChosenButton"); },
         [&] { return inOverlay<AddLearnerSheet>("addLearnerSheet") && inOverlay<AddLearnerSheet>("addLearnerSheet")->chosen().size() == 1; },
         "Error: The learners were not added to the class"},
    };
    for (const Case &c : cases) {
        toaster.shown.clear();
        backend.reply(c.action, refused("Admission number in use"));
        c.open();
        c.confirm();
        ASSERT_TRUE(toasted(c.refusal)) << c.name;
        EXPECT_TRUE(Navigator::instance().isOverlayOpen()) << c.name;
        EXPECT_TRUE(c.kept()) << c.name;
        // Confirmed the second time: the dialog closes.
        backend.reply(c.action, ok());
        const int sent = backend.count(c.action);
        c.confirm();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); })) << c.name;
        EXPECT_EQ(backend.count(c.action), sent + 1) << c.name;
    }
}

// A dialog whose write is confirmed while the user has opened another dialog over it closes
// neither (it closed the top one, whatever it was).
TEST_F(ClassroomScreensTest, AWriteConfirmedUnderAnotherDialogClosesNeither) {
    auto *page = openManagementWithAClass();
    ASSERT_TRUE(page);
    struct Case {
        const char *name, *action;
        std::function<void()> open;
        const char *confirm;
    } cases[] = {
        {"add learner", "addLearner",
         [&] {
             page->openAddLearnerDialog();
             inOverlay<QLineEdit>("firstNameField")->setText("Sipho");
             inOverlay<QLineEdit>("surnameField")->setText("Dube");
             fieldInOverlay("admissionField")->setText("4567");
         },
         "addLearnerConfirm"},
        {"rename class", "updateClasses",
         [&] {
             KClassMenuPopUp::openRenameDialog();
             fieldInOverlay("renameField")->setText("7A Maths");
         },
         "renameConfirm"},
        {"add learners to the class", "addLearnerToClass",
         [&] {
             KClassMenuPopUp::openAddLearnerSheet();
             auto *sheet = inOverlay<AddLearnerSheet>("addLearnerSheet");
             ASSERT_TRUE(sheet);
             sheet->append(learner("21", "Has", "Number", "1001"));
         },
         "addChosenButton"},
        {"admission number", "updateLearner",
         [&] {
             const QList<QWidget *> kids{new AdmissionNumberPrompt(learner("22", "No", "Number", ""))};
             fireAndForget(KPopup::popUp("Missing Admission Number", kids), "prompt");
             fieldInOverlay("admissionField")->setText("2201");
         },
         "admissionSave"},
    };
    Navigator &nav = Navigator::instance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply(c.action, ok());
        backend.hold(c.action); // confirmed only once another dialog is on top
        c.open();
        ASSERT_TRUE(nav.isOverlayOpen());
        const QPointer<QWidget> own = nav.topWidget();
        const int depth = nav.depth();
        const int sent = backend.count(c.action);
        ASSERT_TRUE(press(c.confirm));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == sent + 1; }));
        const QList<QWidget *> note{new QLabel("Opened while the write is out")};
        fireAndForget(KPopup::popUp("Meanwhile", note), "meanwhile");
        ASSERT_TRUE(testutil::waitUntil([&] { return nav.depth() == depth + 1; }));
        const QPointer<QWidget> meanwhile = nav.topWidget();
        backend.release(c.action);
        ASSERT_TRUE(waitForQuietLoads());
        QCoreApplication::processEvents();
        EXPECT_TRUE(meanwhile);
        EXPECT_EQ(nav.topWidget(), meanwhile.data());
        EXPECT_EQ(nav.depth(), depth + 1);
        EXPECT_TRUE(own);
        EXPECT_EQ(nav.currentPage(), page);
        while (nav.isOverlayOpen())
            KPopup::closeTop();
        ASSERT_TRUE(waitForQuietLoads());
    }
}

// The class and add-learners popups stay open while their write is out: pressed again then, they
// send nothing; once the write is refused the same press sends again.
TEST_F(ClassroomScreensTest, APressWhileTheWriteIsOutSendsNothingAndARefusalFreesIt) {
    auto *page = openManagementWithAClass();
    ASSERT_TRUE(page);
    TeachersModel teacher;
    teacher.id = "2001";
    teacher.fullName = "Mr Sipho Dube";
    classes->selectedTeacher.set(teacher);
    struct Case {
        const char *name, *action, *button;
        std::function<void()> open;
        const char *refusal;
    } cases[] = {
        {"create class", "addClassesV2", "createClassButton",
         [&] {
             page->openAddClassPopup(0);
             inOverlay<QLineEdit>("classNameField")->setText("9A Maths");
         },
         "Error: Failed to add class: Not allowed"},
        {"add learners to the class", "addLearnerToClass", "addChosenButton",
         [&] {
             KClassMenuPopUp::openAddLearnerSheet();
             auto *sheet = inOverlay<AddLearnerSheet>("addLearnerSheet");
             ASSERT_TRUE(sheet);
             sheet->append(learner("21", "Has", "Number", "1001"));
         },
         "Error: The learners were not added to the class"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply(c.action, refused("Not allowed"));
        c.open();
        QPointer<QAbstractButton> b = inOverlay(c.button);
        ASSERT_TRUE(b);
        for (const int sent : {1, 2}) {
            toaster.shown.clear();
            backend.hold(c.action); // refused only after the press made while it is out
            b->click();
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == sent; }));
            // Off while the reply is out: a plain button disabled, the kit's one busy.
            auto *kit = qobject_cast<KButton *>(b.data());
            EXPECT_TRUE(kit ? kit->isBusy() : !b->isEnabled());
            b->click(); // while the reply is out
            backend.release(c.action);
            ASSERT_TRUE(toasted(c.refusal));
            ASSERT_TRUE(b);
            EXPECT_TRUE(b->isEnabled());
            EXPECT_FALSE(kit && kit->isBusy());
            EXPECT_EQ(backend.count(c.action), sent);
        }
        KPopup::closeTop();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

// The classes a new class may copy from: a read that failed is said so with Retry (not "No classes
// found", as if the school had none), and Retry reads them again.
TEST_F(ClassroomScreensTest, DuplicateSourcesThatCouldNotBeReadOfferRetry) {
    auto *page = openManagementWithAClass();
    ASSERT_TRUE(page);
    const auto shownText = [&](const char *name) {
        auto *l = inOverlay<QLabel>(name);
        return l ? l->text() : QString();
    };
    const auto shownNow = [](const char *name) { return Navigator::instance().topWidget()->findChild<QWidget *>(name) != nullptr; };
    const auto saysNone = [&] {
        for (QLabel *l : Navigator::instance().topWidget()->findChildren<QLabel *>())
            if (l->text() == "No classes found")
                return true;
        return false;
    };
    backend.reply("getClasses", ok(), 500);
    page->openAddClassPopup(0);
    ASSERT_TRUE(testutil::waitUntil([&] { return shownText("duplicateFailedText") == "Classes could not be loaded"; }));
    EXPECT_FALSE(saysNone());
    EXPECT_FALSE(shownNow("duplicateDrop"));
    backend.reply("getClasses", ok(Json::array({Json{{"ID", "500"}, {"VakPrefix", "Gr 8A"}}})));
    const int reads = backend.count("getClasses");
    ASSERT_TRUE(press("duplicateRetry"));
    ASSERT_TRUE(testutil::waitUntil([&] { return inOverlay<KDropDown>("duplicateDrop") != nullptr; }));
    EXPECT_EQ(backend.count("getClasses"), reads + 1);
    EXPECT_EQ(inOverlay<KDropDown>("duplicateDrop")->items().size(), 2); // "Please select" and the class
    EXPECT_FALSE(shownNow("duplicateFailed"));
    KPopup::closeTop();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    backend.reply("getClasses", ok(Json::array()));
    page->openAddClassPopup(0);
    ASSERT_TRUE(testutil::waitUntil(saysNone));
    EXPECT_FALSE(shownNow("duplicateFailed"));
}

// Classes with equal names each get their own entry, and the entry picked is the class copied from.
TEST_F(ClassroomScreensTest, DuplicateFromCopiesTheClassWhoseEntryWasPicked) {
    replyLearners(ok(learnersJson(1, 3)));
    backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "401"}, {"VakPrefix", "7A Maths"}}})));
    Json same = Json::array(); // thirty names alike, so random numbers from 0 to 99 would clash
    for (int i = 0; i < 30; ++i)
        same.push_back(Json{{"ID", QString::number(500 + i)}, {"VakPrefix", "Gr 8A"}});
    backend.reply("getClasses", ok(same));
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->tabs()->count() == 3; }));
    ASSERT_TRUE(waitForQuietLoads());
    TeachersModel teacher;
    teacher.id = "2001";
    teacher.fullName = "Mr Sipho Dube";
    classes->selectedTeacher.set(teacher);
    page->openAddClassPopup(0);
    inOverlay<QLineEdit>("classNameField")->setText("9A Maths");
    auto *drop = inOverlay<KDropDown>("duplicateDrop");
    ASSERT_TRUE(drop);
    const QStringList entries = drop->items().mid(1); // after "Please select"
    ASSERT_EQ(entries.size(), 30);
    EXPECT_EQ(QSet<QString>(entries.begin(), entries.end()).size(), 30);
    for (const QString &e : entries)
        EXPECT_TRUE(e.startsWith("Gr 8A - ")) << e.toStdString();
    drop->pick(entries.at(17));
    backend.reply("addClassesV2", ok(Json{{"ID", "620"}}));
    ASSERT_TRUE(press("createClassButton"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addClassesV2") == 1; }));
    EXPECT_EQ(backend.last("addClassesV2")->field("duplicateClassId"), "517");
    ASSERT_TRUE(press("createdClose"));
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
}

// A class created after the teacher left the page (the add popup closed, another page opened):
// "Class Created!" with its Go to Class came up over that page. Only the success message is told.
TEST_F(ClassroomScreensTest, AClassCreatedAfterThePageWasLeftOpensNoSuccessPopup) {
    replyLearners(ok(learnersJson(1, 3)));
    backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "401"}, {"VakPrefix", "7A Maths"}}})));
    backend.reply("addClassesV2", ok(Json{{"ID", "620"}}));
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->tabs()->count() == 3; }));
    ASSERT_TRUE(waitForQuietLoads());
    TeachersModel teacher;
    teacher.id = "2001";
    teacher.fullName = "Mr Sipho Dube";
    classes->selectedTeacher.set(teacher);
    backend.hold("addClassesV2");
    page->openAddClassPopup(0);
    inOverlay<QLineEdit>("classNameField")->setText("9A Maths");
    ASSERT_TRUE(press("createClassButton"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addClassesV2") == 1; }));
    KPopup::closeTop();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    ASSERT_TRUE(pushBlankPage("elsewhere"));
    toaster.shown.clear();
    backend.release("addClassesV2");
    ASSERT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty(); }));
    EXPECT_TRUE(testutil::settle());
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    EXPECT_EQ(Navigator::instance().currentPage()->objectName(), "elsewhere");
    EXPECT_EQ(toastTexts(), QStringList{"Success: Class added successfully"});
}

// The add popup closed while its class is created: "Close" and "Go to Class" on the success popup
// then close only what is still open, and the page stays.
TEST_F(ClassroomScreensTest, AddPopupClosedDuringCreateLeavesThePageOpenAfterTheSuccessPopup) {
    replyLearners(ok(learnersJson(1, 3)));
    backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "401"}, {"VakPrefix", "7A Maths"}}})));
    backend.reply("addClassesV2", ok(Json{{"ID", "620"}}));
    fireAndForget(Navigator::instance().push([] { return new QWidget; }), "page below");
    fireAndForget(Navigator::instance().toNamed("/LearnerManagementPage"), "open");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<LearnerManagementPage *>(Navigator::instance().currentPage()); }));
    QPointer<LearnerManagementPage> page = qobject_cast<LearnerManagementPage *>(Navigator::instance().currentPage());
    ASSERT_TRUE(testutil::waitUntil([&] { return page->tabs()->count() == 3; }));
    ASSERT_TRUE(waitForQuietLoads());
    TeachersModel teacher;
    teacher.id = "2001";
    teacher.fullName = "Mr Sipho Dube";
    classes->selectedTeacher.set(teacher);
    const int depth = Navigator::instance().depth();
    struct Case {
        const char *button;
        const char *route; // the page shown afterwards
    } cases[] = {{"createdClose", "/LearnerManagementPage"}, {"goToClass", "/ClassManagementPage"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        const int sent = backend.count("addClassesV2");
        backend.hold("addClassesV2"); // answered only after Escape
        page->openAddClassPopup(0);
        inOverlay<QLineEdit>("classNameField")->setText("9A Maths");
        ASSERT_TRUE(press("createClassButton"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addClassesV2") == sent + 1; }));
        KPopup::closeTop(); // Escape while the class is created
        backend.release("addClassesV2");
        const int rosterLoads = backend.count("getChildrenDetails");
        ASSERT_TRUE(press(c.button)); // on "Class Created!"
        ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentRoute() == c.route; }));
        // The class page loads its list, and asks for a fresh one a moment after it opens: both
        // within this test, not in the next one's.
        if (c.route == QLatin1String("/ClassManagementPage")) {
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getChildrenDetails") >= rosterLoads + 2; }));
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(Navigator::instance().isOverlayOpen());
        ASSERT_TRUE(page);
        EXPECT_TRUE(Navigator::instance().currentPage() == page || Navigator::instance().hasPageBelow(page));
    }
    EXPECT_EQ(Navigator::instance().previousRoute(), "/LearnerManagementPage");
    EXPECT_EQ(Navigator::instance().depth(), depth + 1);
}

TEST_F(ClassroomScreensTest, ScannedCodeLookup) {
    classes->gLearnesList.set({learner("11", "Zoe", "Steyn", "1101")});
    backend.reply("getLeerdersSpecific", ok(Json::array()));
    const auto known = await(LearnerManagement::lookupCode(" 1101 "));
    ASSERT_TRUE(known.has_value());
    EXPECT_EQ(known->id, "11");
    EXPECT_EQ(backend.count("getLeerdersSpecific"), 0);
    EXPECT_EQ(await(LearnerManagement::lookupCode("NOT-A-LEARNER")), std::nullopt);
    EXPECT_TRUE(toasted("Not Found: No learner found for code: NOT-A-LEARNER"));
    EXPECT_EQ(await(LearnerManagement::lookupCode("  ")), std::nullopt);
    // A look-up with no answer says so rather than that no learner has the code.
    backend.reply("getLeerdersSpecific", Json{{"success", true}}, 500);
    EXPECT_EQ(await(LearnerManagement::lookupCode("1109")), std::nullopt);
    EXPECT_TRUE(toasted("Lookup Failed: Could not look up code 1109. Check your connection and try again."));
    EXPECT_FALSE(toastTexts().contains("Not Found: No learner found for code: 1109")); // the look-up has ended
}

// A scanned code's outcome is told where the page's other results are: at the top, for 3 s.
TEST_F(ClassroomScreensTest, ScannedCodeOutcomeBarsAtTheTop) {
    struct Case {
        const char *code;
        Json body;
        int status;
        const char *title;
    } cases[] = {{"NOT-A-LEARNER", ok(Json::array()), 200, "Not Found"},
                 {"1109", Json{{"success", true}}, 500, "Lookup Failed"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        backend.reply("getLeerdersSpecific", c.body, c.status);
        toaster.shown.clear();
        EXPECT_EQ(await(LearnerManagement::lookupCode(c.code)), std::nullopt);
        ASSERT_EQ(toaster.shown.size(), 1);
        EXPECT_EQ(toaster.shown[0].title, c.title);
        EXPECT_EQ(toaster.shown[0].position, ToastRequest::Position::Top);
        EXPECT_EQ(toaster.shown[0].durationMs, 3000);
    }
}

// Cards carry admission numbers, and ids are numbers in the same range: a code that is one
// learner's id and another's admission number names the second.
TEST_F(ClassroomScreensTest, ScannedCodeIsAnAdmissionNumberBeforeAnId) {
    classes->gLearnesList.set({learner("20417", "Sipho", "Dube", "A1"), learner("31", "Lerato", "Nkosi", "20417")});
    backend.reply("getLeerdersSpecific", ok(Json::array()));
    const struct {
        const char *code, *id;
    } cases[] = {{"20417", "31"}, {"31", "31"}, {"A1", "20417"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const auto found = await(LearnerManagement::lookupCode(QString::fromLatin1(c.code)));
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->id, c.id);
    }
    EXPECT_EQ(backend.count("getLeerdersSpecific"), 0);
}

// On a desktop without a camera "Scan Learner" takes typed codes (or a reader that types): each
// code with Enter is taken as a scan and the field is emptied for the next; the scanner stays
// open, and closing it opens the last code's learner.
TEST_F(ClassroomScreensTest, ScanLearnerTakesTypedCodesAndOpensTheLastOnClose) {
    Clock::setManual(QDateTime(QDate(2026, 3, 9), QTime(10, 15)));
    auto *page = openManagementWithAClass();
    ASSERT_TRUE(page);
    backend.reply("getLeerdersSpecific", ok(Json::array()));
    auto *scan = page->findChild<QToolButton *>("scanButton");
    ASSERT_TRUE(scan);
    scan->click();
    UniversalLearnerScanner *scanner = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (scanner = qobject_cast<UniversalLearnerScanner *>(Navigator::instance().currentPage())); }));
    QLineEdit *code = scanner->codeField();
    ASSERT_TRUE(code);
    EXPECT_TRUE(code->isVisibleTo(scanner));
    EXPECT_FALSE(code->accessibleName().isEmpty());
    for (const char *typed : {"1002", " 1003 "}) {
        SCOPED_TRACE(typed);
        code->setText(QString::fromLatin1(typed));
        QTest::keyClick(code, Qt::Key_Return);
        EXPECT_TRUE(code->text().isEmpty());
        EXPECT_TRUE(scanner->isProcessing());
        // The scanner re-arms a moment after the code is handled.
        ASSERT_TRUE(testutil::waitUntil([&] {
            Clock::advance(UniversalLearnerScanner::kRearmMs);
            return !scanner->isProcessing();
        }));
        EXPECT_EQ(Navigator::instance().currentPage(), scanner);
    }
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    Navigator::instance().back();
    ASSERT_TRUE(overlay());
    EXPECT_EQ(classes->selectedLearner.get().id, "3");
}

// The reply to a create names no id: the class selected afterwards is the one named so, the one
// new since the create, or only then one whose name merely contains the name.
TEST_F(ClassroomScreensTest, CreatingAClassSelectsTheClassJustCreated) {
    auto cls = [](const char *id, const char *name) { return Json{{"ID", id}, {"VakPrefix", name}}; };
    const struct {
        const char *name;
        Json before, after;
        const char *selected;
    } cases[] = {
        {"the same name", Json::array({cls("500", "Rugby U13A")}), Json::array({cls("500", "Rugby U13A"), cls("501", "u13")}), "501"},
        {"the same name twice: the new one", Json::array({cls("500", "Rugby U13A"), cls("501", "U13")}),
         Json::array({cls("500", "Rugby U13A"), cls("501", "U13"), cls("502", "U13")}), "502"},
        {"renamed by the school: the new one", Json::array({cls("500", "Rugby U13A")}),
         Json::array({cls("500", "Rugby U13A"), cls("503", "Netball U13 B")}), "503"},
    };
    TeachersModel t;
    t.id = "2001";
    t.fullName = "Mr Sipho Dube";
    backend.reply("addClassesV2", ok(Json{{"ID", "0"}}));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LearnerManagement work;
        backend.reply("getClassesTeacher", ok(c.before));
        await(work.chooseTeacher(t, "3"));
        backend.reply("getClassesTeacher", ok(c.after));
        EXPECT_TRUE(await(work.createClass("U13", "3", "")));
        EXPECT_EQ(classes->selectedClass.get().id, c.selected);
    }
}

// Created without the learners to copy: the class exists, so the teacher's classes are read again
// and it is offered and chosen (the answer stays false: no "Class Created!"); a class not created
// reads nothing again.
TEST_F(ClassroomScreensTest, AClassCreatedWithoutItsLearnersIsOfferedAndChosen) {
    auto cls = [](const char *id, const char *name) { return Json{{"ID", id}, {"VakPrefix", name}}; };
    TeachersModel t;
    t.id = "2001";
    LearnerManagement work;
    backend.reply("getClassesTeacher", ok(Json::array({cls("500", "Rugby U13A")})));
    await(work.chooseTeacher(t, "3"));
    backend.reply("getClassesTeacher", ok(Json::array({cls("500", "Rugby U13A"), cls("501", "U13")})));
    backend.reply("addClassesV2", Json{{"success", true}, {"learnersError", "copy failed"}});
    const int reads = backend.count("getClassesTeacher");
    EXPECT_FALSE(await(work.createClass("U13", "3", "404")));
    EXPECT_TRUE(toastTexts().contains("Warning: Class created but failed to add learners"));
    EXPECT_EQ(backend.count("getClassesTeacher"), reads + 1);
    EXPECT_EQ(classes->selectedClass.get().id, "501");
    EXPECT_TRUE(work.teacherClasses().contains("U13"));

    backend.reply("addClassesV2", refused("Grade missing"));
    EXPECT_FALSE(await(work.createClass("U14", "3", "")));
    EXPECT_EQ(backend.count("getClassesTeacher"), reads + 1);
    EXPECT_EQ(classes->selectedClass.get().id, "501");
}

// A class whose request got no reply may have been created: it is not told as failed, and the
// teacher's classes are read again so "Create" is not pressed twice for it; it is chosen only when
// a new class of that name is there.
TEST_F(ClassroomScreensTest, AClassCreatedWithoutAReplyIsLookedForNotToldAsFailed) {
    auto cls = [](const char *id, const char *name) { return Json{{"ID", id}, {"VakPrefix", name}}; };
    TeachersModel t;
    t.id = "2001";
    struct Case {
        const char *name;
        Json after;
        const char *selected;
    } cases[] = {
        {"it was created", Json::array({cls("500", "Rugby U13A"), cls("501", "U13")}), "501"},
        {"it is not there", Json::array({cls("500", "Rugby U13A")}), "500"},
    };
    backend.reply("addClassesV2", ok(), 504);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        toaster.shown.clear();
        LearnerManagement work;
        backend.reply("getClassesTeacher", ok(Json::array({cls("500", "Rugby U13A")})));
        await(work.chooseTeacher(t, "3"));
        classes->selectedClass.set(classes->classesList.get().first());
        backend.reply("getClassesTeacher", ok(c.after));
        const int reads = backend.count("getClassesTeacher");
        EXPECT_FALSE(await(work.createClass("U13", "3", "")));
        EXPECT_TRUE(toasted("Error: No reply came in time: the class may have been created. Please check the classes before creating "
                            "it again."))
            << toastTexts().join(" | ").toStdString();
        EXPECT_FALSE(toastTexts().join(" | ").contains("Failed to add class"));
        EXPECT_EQ(backend.count("getClassesTeacher"), reads + 1);
        EXPECT_EQ(classes->selectedClass.get().id, c.selected);
    }
}

TEST_F(ClassroomScreensTest, LongPressHoldsACopyOfTheClassWithIdZero) {
    classes->classesList.set({classes->selectedClass.get()});
    backend.reply("getChildStatus", ok(Json::array({Json{{"ID", "11"}, {"FullName", "Zoe Steyn"}, {"_isAbsent", true}}})));
    const LearnersModal l = await(LearnerManagement::prepareSheet(inList("11")));
    EXPECT_EQ(l.isAbsent, true); // the current record replaced the tapped one
    EXPECT_EQ(classes->selectedLearner.get().id, "11");
    EXPECT_EQ(classes->selectedClass.get().id, "0");
    EXPECT_EQ(classes->classesList.get().first().id, "401"); // the list keeps its own record
}

TEST_F(ClassroomScreensTest, AddRemoveAndCreateRequests) {
    backend.reply("addLearner", refused("Admission number in use"));
    NewSchoolLearner l;
    l.name = "  Sipho ";
    l.surname = "Dube";
    l.admissionNumber = "  4567 ";
    EXPECT_FALSE(await(LearnerManagement::addLearner(l)));
    StandInRequest sent = *backend.last("addLearner");
    EXPECT_EQ(sent.field("Name"), "Sipho");
    EXPECT_EQ(sent.field("Toelatingsnommer"), "4567");
    EXPECT_EQ(sent.field("SamsNr"), "4567");
    EXPECT_EQ(sent.field("Graad"), "Grade 1");
    EXPECT_EQ(sent.field("Geslag"), "Seun");
    EXPECT_EQ(sent.field("IDNumber"), "");
    EXPECT_TRUE(toasted("Error: Admission number in use"));
    NewSchoolLearner blank;
    blank.name = "  ";
    EXPECT_EQ(LearnerManagement::checkNewLearner(blank), "Please enter first name");

    EXPECT_EQ(LearnerManagement::checkRemoval(), "Please select a learner from the list first");
    classes->selectedLearners.set({inList("12"), inList("13")});
    backend.reply("deleteLearner", refused("Learner has fees"));
    EXPECT_FALSE(await(LearnerManagement::removeSelected()));
    EXPECT_EQ(backend.last("deleteLearner")->field("ID"), "12"); // only the first
    EXPECT_EQ(classes->selectedLearners.get().size(), 2);      // kept after a failure
    EXPECT_TRUE(toasted("Error: Learner has fees"));

    LearnerManagement work;
    EXPECT_EQ(LearnerManagement::checkCreate("", "3"), "Please enter a class name");
    EXPECT_EQ(LearnerManagement::checkCreate("7C", "3"), "Please select a teacher first");
    TeachersModel t;
    t.id = "2001";
    t.fullName = "Mr Sipho Dube";
    backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "420"}, {"VakPrefix", "Grade 4 Blue"}}, Json{{"ID", "421"}, {"VakPrefix", "7C"}}})));
    await(work.chooseTeacher(t, "3"));
    EXPECT_EQ(work.teacherClasses(), (QStringList{"Grade 4 Blue", "7C", "+ Add New Class"}));
    EXPECT_EQ(backend.last("getClassesTeacher")->field("classType"), "3");
    backend.reply("addClassesV2", Json{{"success", false}, {"desc", "Not allowed"}});
    EXPECT_FALSE(await(work.createClass("grade 4 blue", "3", "")));
    backend.reply("addClassesV2", ok(Json{{"ID", "420"}}));
    EXPECT_TRUE(await(work.createClass("grade 4 blue", "3", "406")));
    EXPECT_EQ(backend.last("addClassesV2")->field("duplicateClassId"), "406");
    EXPECT_EQ(classes->selectedClass.get().id, "420");
    TeachersModel none;
    await(work.chooseTeacher(none, "3"));
    EXPECT_TRUE(toasted("Error: Invalid teacher ID"));
}

TEST_F(ClassroomScreensTest, ClassCreationErrorsAreInTheUsersLanguage) {
    auto &loc = Di::putPermanent<LocalizationController>();
    ASSERT_TRUE(testutil::waitUntil([&] { return loc.startupDone(); }, testutil::scaledWaitMs(8000)));
    loc.appliedLocale.set(QLocale(QLocale::Afrikaans));
    LearnerManagement work;
    TeachersModel none;
    await(work.chooseTeacher(none, "3"));
    EXPECT_TRUE(toasted("Fout: Ongeldige onderwyser ID"));
    struct Case {
        const char *name, *teacherId, *typeId, *shown;
    } cases[] = {
        {"", "2001", "3", "Fout: Voer asseblief 'n klas naam in"},
        {"7C", "", "3", "Fout: Kies asseblief eers 'n onderwyser"},
        {"7C", "2001", "", "Fout: Ongeldige klas tipe"},
    };
    for (const Case &c : cases) {
        TeachersModel t;
        t.id = c.teacherId;
        classes->selectedTeacher.set(t);
        EXPECT_FALSE(await(work.createClass(c.name, c.typeId, ""))) << c.shown;
        EXPECT_TRUE(toasted(QString::fromUtf8(c.shown))) << c.shown;
    }
    EXPECT_EQ(backend.count("addClassesV2"), 0);
}

TEST_F(ClassroomScreensTest, OddLearnerRecordsAreShownAsTheyRead) {
    backend.reply("getChildrenDetails", ok(Json::array({Json{{"ID", 77}, {"Surname", "Mokoena"}, {"_isAbsent", nullptr}},
                                                        Json{{"ID", "78"}, {"FullName", "Thabo Nkosi"}}})));
    auto *page = openRoute<ClassManagementPage>("/ClassManagementPage");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getChildrenDetails") == 1 && !page->roster()->loading(); }));
    const QList<LearnersModal> &shown = page->grid()->gridModel()->rows();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].id, "77");
    EXPECT_EQ(LearnerManagementStatusOps::learnerDisplayName(shown[0]), "Mokoena");
    EXPECT_EQ(LearnerStatusOps::getLearnerStatusText(shown[0]), "Not Signed In Today");

    // A flag sent as text or a number: the reply is not read as learners; the page stays usable.
    for (const Json &flag : {Json("1"), Json("true"), Json(1)}) {
        backend.reply("getChildrenDetails", ok(Json::array({Json{{"ID", "79"}, {"_isPresent", flag}}})));
        await(page->roster()->triggerRefresh(false));
        EXPECT_FALSE(page->roster()->loading());
    }
    emit page->grid()->tapped(5); // no such row: nothing happens
}


// While the school's learners are still being read, "Loading" reads on the page (it read at 4.0:1).
TEST_F(ClassroomScreensTest, LearnerManagementLoadingReads) {
    replyLearners(ok(learnersJson(1, 3)));
    backend.delay("getAllLearners", 1500);
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(page);
    auto *loading = page->findChild<QLabel *>("loadingText");
    ASSERT_TRUE(loading);
    ASSERT_TRUE(testutil::waitUntil([&] { return loading->isVisible(); }));
    EXPECT_EQ(testutil::faintTexts(page).join("; ").toStdString(), "");
    backend.delay("getAllLearners", 0);
}

// While the class types are being read the page shows a running indicator above "Loading".
TEST_F(ClassroomScreensTest, LearnerManagementLoadingShowsItsIndicatorAboveTheText) {
    replyLearners(ok(learnersJson(1, 3)));
    backend.delay("getClassesTypes", 1500);
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(page);
    auto *loading = page->findChild<QLabel *>("loadingText");
    auto *indicator = page->findChild<QProgressBar *>("loadingIndicator");
    ASSERT_TRUE(loading && indicator);
    ASSERT_TRUE(testutil::waitUntil([&] { return loading->isVisible(); }));
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(indicator->maximum(), 0); // running, no share of a whole
    EXPECT_LT(indicator->mapTo(page, QPoint(0, 0)).y(), loading->mapTo(page, QPoint(0, 0)).y());
    backend.delay("getClassesTypes", 0);
}

// A permanent removal goes to the learner the dialog named, and once: a learner picked while the
// dialog is open is not the one removed, and the dialog asked again while the removal is out
// sends nothing.
TEST_F(ClassroomScreensTest, RemoveLearnerRemovesTheLearnerNamedAndOnce) {
    replyLearners(ok(learnersJson(1, 3)));
    backend.reply("deleteLearner", ok());
    backend.hold("deleteLearner"); // answered only after the second ask
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->grid()->gridModel()->rowCount() == 3; }));
    ASSERT_TRUE(waitForQuietLoads());
    page->onTap(0);
    const QString named = classes->selectedLearners.get().first().id;
    page->openRemoveLearnerDialog();
    page->onTap(1); // another learner picked while the question is up
    ASSERT_TRUE(press("removeConfirm"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("deleteLearner") == 1; }));
    EXPECT_EQ(backend.last("deleteLearner")->field("ID"), named);
    toaster.shown.clear();
    page->openRemoveLearnerDialog(); // while the first removal is out
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    EXPECT_TRUE(toasted("Please wait: A learner is being removed"));
    backend.release("deleteLearner");
    ASSERT_TRUE(toasted("Success: Learner removed successfully"));
    EXPECT_EQ(backend.count("deleteLearner"), 1);
    // Once it is done another removal can be asked for.
    ASSERT_TRUE(waitForQuietLoads());
    page->onTap(0);
    page->openRemoveLearnerDialog();
    EXPECT_TRUE(Navigator::instance().isOverlayOpen());
    KPopup::closeTop();
}

// A teacher's classes that could not be read (a server error, a broken reply) are not
// offered as none, with only "+ Add New Class" (which would add a class the teacher may have):
// the tab says they could not be loaded, and Retry reads them.
TEST_F(ClassroomScreensTest, ATeachersClassesThatCouldNotBeReadAreNotNone) {
    replyLearners(ok(Json::array()));
    auto *page = openRoute<LearnerManagementPage>("/LearnerManagementPage");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->tabs()->count() == 3; }));
    page->tabs()->setCurrentIndex(1);
    QWidget *tab = page->findChild<QWidget *>("typeTab0");
    ASSERT_TRUE(tab);
    TeachersModel t;
    t.id = "2001";
    t.fullName = "Mr Sipho Dube";
    struct Case {
        const char *name;
        StandInReply reply;
    };
    const Case cases[] = {
        {"server error", StandInReply::json(Json{{"success", false}}, 500)},
        {"broken", StandInReply{.status = 200, .body = "{\"success\":tr", .truncate = true}},
    };
    for (const Case &c : cases) {
        backend.replyWith("getClassesTeacher", [r = c.reply](const StandInRequest &) { return r; });
        await(page->management()->chooseTeacher(t, "3"));
        EXPECT_TRUE(page->management()->teacherClasses().isEmpty()) << c.name;
        EXPECT_TRUE(page->management()->teacherClassesFailed()) << c.name;
        auto *failed = tab->findChild<LoadFailedView *>("teacherClassesFailed");
        ASSERT_TRUE(failed) << c.name;
        EXPECT_TRUE(failed->isVisibleTo(page)) << c.name;
        EXPECT_EQ(failed->message(), "Classes could not be loaded") << c.name;
        EXPECT_FALSE(tab->findChild<QWidget *>("teacherClassDrop")->isVisibleTo(page)) << c.name;
        EXPECT_FALSE(tab->findChild<QLabel *>("selectTeacherHint")->isVisibleTo(page)) << c.name;
    }
    backend.reply("getClassesTeacher", ok(Json::array({Json{{"ID", "420"}, {"VakPrefix", "7C"}}})));
    const int before = backend.count("getClassesTeacher");
    tab->findChild<LoadFailedView *>("teacherClassesFailed")->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->management()->teacherClasses().size() == 2; }));
    EXPECT_EQ(backend.count("getClassesTeacher"), before + 1);
    EXPECT_EQ(backend.last("getClassesTeacher")->field("TID"), "2001");
    EXPECT_EQ(backend.last("getClassesTeacher")->field("classType"), "3");
    EXPECT_EQ(page->management()->teacherClasses(), (QStringList{"7C", "+ Add New Class"}));
    EXPECT_FALSE(page->management()->teacherClassesFailed());
    EXPECT_FALSE(tab->findChild<LoadFailedView *>("teacherClassesFailed")->isVisibleTo(page));
    EXPECT_TRUE(tab->findChild<QWidget *>("teacherClassDrop")->isVisibleTo(page));
}

// The class cards are made anew when a class is chosen: a keyboard user stays on the card of the
// class they were on (not thrown off the page), and the cards sit in the Tab order where they
// are drawn, before the roster.
TEST_F(ClassroomScreensTest, ChoosingAClassByKeyboardKeepsTheKeyboardOnItsCard) {
    backend.reply("getChildrenDetails", ok(learnersJson(1, 3)));
    ClassesModel other = classes->selectedClass.get();
    other.id = "402";
    other.vakPrefix = "Grade 8B Science";
    classes->classesList.set({classes->selectedClass.get(), other});
    auto *page = openRoute<ClassManagementPage>("/ClassManagementPage");
    ASSERT_TRUE(page);
    // The cards the last load made are shown by their layout a turn later; one not shown yet
    // takes no focus.
    ASSERT_TRUE(testutil::waitUntil([&] {
        const QList<ClassSummaryCard *> cards = page->cards();
        return !page->roster()->loading() && cards.size() == 2 &&
               std::all_of(cards.begin(), cards.end(), [](const ClassSummaryCard *c) { return c->isVisible(); });
    }));
    const auto cardOf = [&](const QString &id) -> ClassSummaryCard * {
        for (ClassSummaryCard *c : page->cards())
            if (c->property("classId").toString() == id)
                return c;
        return nullptr;
    };
    ASSERT_TRUE(cardOf("402"));
    cardOf("402")->setFocus();
    ASSERT_EQ(host.focusWidget(), cardOf("402"));
    QPointer<ClassSummaryCard> old = cardOf("402");
    QTest::keyClick(old, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return classes->selectedClass.get().id == "402" && !page->roster()->loading(); }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(cardOf("402"));
    EXPECT_TRUE(cardOf("402")->isSelectedCard());
    EXPECT_EQ(host.focusWidget(), cardOf("402"));
    // Tab from the cards goes on to the roster.
    QList<ClassSummaryCard *> cards = page->cards();
    QWidget *next = cards.last()->nextInFocusChain();
    for (ClassSummaryCard *c : cards)
        if (next == c)
            next = next->nextInFocusChain();
    while (next->focusPolicy() == Qt::NoFocus || !next->isVisibleTo(page))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, page->grid());

    // The cards made anew while another window is active (an answer that came while the user
    // looked away): the window keeps its keyboard on the class's card for when they come back.
    QWidget away;
    away.show();
    away.activateWindow();
    ASSERT_TRUE(testutil::waitUntil([&] { return away.isActiveWindow() && !host.isActiveWindow(); }));
    old = cardOf("402");
    classes->classesList.mutate([](QList<ClassesModel> &l) { l[0].vakPrefix += QStringLiteral(" (renamed)"); });
    ASSERT_TRUE(old.isNull() || !page->cards().contains(old.data())); // the cards were made anew
    ASSERT_TRUE(cardOf("402"));
    EXPECT_EQ(host.focusWidget(), cardOf("402"));
    away.hide();
    host.activateWindow();
    ASSERT_TRUE(testutil::waitUntil([&] { return host.isActiveWindow(); }));
    EXPECT_EQ(QApplication::focusWidget(), cardOf("402"));
}

// Chat with Learner, Contact Parents, Late For Class's demerit and the absence forms open only once
// an answer (or the forms' pause) is in. Answered after a sign-out or once another school was
// chosen, they opened the last user's learner over whoever or whichever school came next: the chat,
// the parents' numbers, a demerit or an absence form sending for the learner of that id there.
// Now nothing opens there and nothing is said; while nothing changed each still opens.
TEST_F(ClassroomScreensTest, WhatTheLearnerDialogWaitedForOpensOnlyForTheSameUserAtTheSameSchool) {
    followSessionAndSchool();
    backend.reply("backAtSchool", ok());
    backend.reply("chat_createDirectChat", Json{{"success", true}, {"data", Json{{"room_id", 88}, {"room_name", "Zoe Steyn"}}}});
    backend.reply("getParent_v2", ok(Json::array({Json{{"ID", "81"}, {"Name", "Mary"}, {"Surname", "Steyn"}, {"Cell", "0825550101"}}})));
    backend.reply("SAMS_getAbsentReasonsDropdown", ok(Json::array({Json{{"ID", "1"}, {"ReasonID", "4"}, {"Reason", "Illness"}}})));
    struct Opener {
        const char *name;
        const char *action; // the answer it waits for; none: the form's own pause
        const char *shown;  // what it opens over the page ("": the chat page)
        std::function<void()> start;
    } openers[] = {
        {"chat with learner", "chat_createDirectChat", "",
         [this] {
             LearnersModal l = inList("11");
             l.uid = QStringLiteral("5011");
             for (QWidget *w : LearnerDialog::aboutButtons(l)) {
                 if (w->objectName() == QLatin1String("chatWithLearnerButton"))
                     qobject_cast<QAbstractButton *>(w)->click();
                 w->deleteLater();
             }
         }},
        {"contact parents", "getParent_v2", "contactParents", [this] { LearnerDialog::openContactParents(inList("11")); }},
        {"late for class", "getAllDiscipline", "meritDialog",
         [this] {
             LearnerDialog::openBackInClassSheet("11");
             ASSERT_TRUE(press("sheetLateForClass"));
         }},
        {"absent with a reason", "SAMS_getAbsentReasonsDropdown", "absentWithReasonForm", [] { LearnerDialog::openAbsentWithReason("12"); }},
        {"absent without a reason", nullptr, "absentWithoutReasonForm", [] { LearnerDialog::openAbsentWithoutReason("12"); }},
    };
    auto &users = Di::find<UserController>();
    const TeachersModel teacher = users.teacherRecord.get();
    const ClassesModel cls = classes->selectedClass.get();
    const QList<LearnersModal> list = classes->gLearnesList.get();
    const auto opened = [](const Opener &o) {
        if (!*o.shown)
            return qobject_cast<ChatViewPage *>(Navigator::instance().currentPage()) != nullptr;
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return top && (top->objectName() == QLatin1String(o.shown) || top->findChild<QWidget *>(o.shown));
    };
    std::vector<Leave> ways = leavings();
    ways.insert(ways.begin(), Leave{"nothing changed", [] {}});
    for (const Leave &leave : ways)
        for (const Opener &o : openers) {
            SCOPED_TRACE(std::string(leave.name) + ", " + o.name);
            KvStore::instance().setString("TOKEN", kToken);
            users.teacherRecord.set(teacher);
            users.isLoggedIn.set(true);
            chooseSchool(QStringLiteral("77"));
            classes->selectedClass.set(cls);
            classes->gLearnesList.set(list);
            Navigator::instance().resetForTests();
            showAppOn(host, 1100, 900);
            toaster.shown.clear();
            const int before = o.action ? backend.count(o.action) : 0;
            if (o.action)
                backend.hold(o.action); // answered only once the user or school has changed
            o.start();
            if (o.action) {
                ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(o.action) == before + 1; }));
            }
            leave.go();
            if (o.action)
                backend.release(o.action);
            // The answer is in (and what it opens, when nothing changed, is open by then). A form
            // without one opens after its own pause of half a second when nothing changed; else
            // the pause is let pass.
            if (o.action)
                EXPECT_TRUE(testutil::waitForAnswers());
            else if (std::string(leave.name) == "nothing changed")
                testutil::waitUntil([&] { return opened(o); });
            else
                testutil::waitUntil([] { return false; }, 900);
            EXPECT_EQ(opened(o), std::string(leave.name) == "nothing changed");
            if (std::string(leave.name) != "nothing changed") {
                for (const QString &t : toastTexts())
                    EXPECT_FALSE(t.startsWith("Error")) << t.toStdString();
            }
        }
}

// On Learner Management a learner pressed long, a card scanned or the list read, answered after
// another school was chosen, opened the last school's learner there, told its "Not Found" or
// listed its learners; nothing is opened, said or listed then.
TEST_F(ClassroomScreensTest, LearnerManagementActsOnNoAnswerOfTheLastSchool) {
    QStringList opened;
    LearnerManagementPage::setSheetOpener([&](const LearnersModal &l) { opened << l.id; });
    const auto restore = qScopeGuard([] { LearnerManagementPage::setSheetOpener(&LearnerSheet::showLearnerManagementDialog); });
    enum Asked { LongPress, KnownCard, UnknownCard, List };
    for (Asked asked : {LongPress, KnownCard, UnknownCard, List}) {
        SCOPED_TRACE(int(asked));
        signIn();
        auto *page = openManagementWithAClass();
        ASSERT_TRUE(page);
        opened.clear();
        toaster.shown.clear();
        const char *action = asked == LongPress ? "getChildStatus" : asked == List ? "getAllLearners" : "getLeerdersSpecific";
        StandInReply late = StandInReply::json(
            asked == LongPress   ? ok(Json::array({learnersJson(1, 1)[0]}))
            : asked == KnownCard ? ok(Json{{"ID", "77"}, {"FullName", "Last School Learner"}, {"Toelatingsnommer", "7777"}})
            : asked == List      ? ok(learnersJson(50, 2))
                                 : ok(Json::object()));
        late.delayMs = 300;
        backend.replySequence(QString::fromLatin1(action), {late});
        const int before = backend.count(QString::fromLatin1(action));
        if (asked == LongPress)
            fireAndForget(page->onLongPress(0), "long press");
        else if (asked == List)
            fireAndForget(page->firstPage(), "list");
        else
            fireAndForget(page->lookupCode(QStringLiteral("7777")), "scanned card");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(QString::fromLatin1(action)) > before; }));
        signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        EXPECT_TRUE(testutil::waitForAnswers()); // the late answer lands at the other school
        EXPECT_TRUE(opened.isEmpty()) << opened.join(", ").toStdString();
        EXPECT_FALSE(toastTexts().join('|').contains("7777")) << toastTexts().join('|').toStdString();
        ASSERT_EQ(page->grid()->gridModel()->rowCount(), 3);
        EXPECT_EQ(page->grid()->gridModel()->at(0).id, "1");
    }
}

// A first or next page of Learner Management answered once another school was chosen: the list
// shown stays, but it says the learners could not be loaded, and Retry reads the list from its
// first page for the school chosen now (paging was left waiting for an answer it had dropped).
TEST_F(ClassroomScreensTest, LearnerManagementPagingWorksAgainAfterALateListPage) {
    for (const bool next : {false, true}) {
        SCOPED_TRACE(next ? "next page" : "first page");
        signIn();
        auto *page = openManagementWithAClass();
        ASSERT_TRUE(page);
        StandInReply late = StandInReply::json(ok(learnersJson(50, 2)));
        late.delayMs = 300;
        // The list read again; for the next page, the page after it is the one answered late (asked
        // for as the first does not fill the window).
        if (next)
            backend.replyWith("getAllLearners", [late](const StandInRequest &r) {
                return r.field("pageIndex") == "0" ? StandInReply::json(ok(learnersJson(1, 3))) : late;
            });
        else
            backend.replySequence("getAllLearners", {late});
        const int before = backend.count("getAllLearners");
        fireAndForget(page->firstPage(), "list");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getAllLearners") > before + (next ? 1 : 0); }));
        signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        ASSERT_TRUE(testutil::waitUntil([&] { return page->loadFailed()->isVisible(); }));
        EXPECT_EQ(page->grid()->gridModel()->rowCount(), 3);
        ASSERT_TRUE(page->loadFailed()->retryButton());
        replyLearners(ok(learnersJson(900, 1)));
        page->loadFailed()->retryButton()->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->loadFailed()->isVisible() && page->grid()->gridModel()->rowCount() == 1; }));
        EXPECT_EQ(backend.last("getAllLearners")->field("SID"), "78");
    }
}

// Pages the class pages (and pages pushed by key) open without a route of their own are held to
// the rule of the route whose work they do, as the menu's routes are: the manual timetable, which
// edits a teacher's timetable, however it is opened; the class menu's mark capture, that of
// "/MarksPage" (a role the school's menu gives the class pages to, a coach's team, was let in
// there while "/MarksPage" refused it); and a teacher's timetable pushed by its route's key. A role
// refused sees the menu's "Permission needed" notice and nothing is read for it; staff see the
// page, its reads sent as before.
TEST_F(ClassroomScreensTest, PagesOpenedFromPagesKeepTheirRoutesRules) {
    TeachersModel teacher;
    teacher.id = QStringLiteral("2001");
    teacher.fullName = QStringLiteral("Mr Sipho Dube");
    classes->selectedTeacher.set(teacher);
    Di::putPermanent<TimeTableController>();
    backend.reply("getLearnersTimeTable", Json{{"success", true}, {"data", Json::array()}});
    backend.reply("getAdminPanelDetails", ok(Json{{"timeTableDays", "5"}, {"timeTablePeriods", "8"}}));
    backend.reply("getClassesTeacher", ok(Json::array()));
    const QStringList pageReads{"getLearnersTimeTable", "getAdminPanelDetails", "getClassesTeacher", "getSchoolMarksConfig",
                                "getSubjectsFromKlas"};
    Navigator &nav = Navigator::instance();
    const auto fromClassMenu = [this](const char *button) {
        return [this, button] {
            KClassMenuPopUp::open(QStringLiteral("Options"), {}, [] {}, {});
            if (QAbstractButton *b = inOverlay(QString::fromLatin1(button)))
                b->click();
        };
    };
    struct Opener {
        const char *what;
        const char *route; // whose rule holds
        std::function<void()> open;
        std::function<bool(QWidget *)> isPage;
        const char *read; // what the page asks for when it opens
    };
    const auto manual = [](QWidget *w) { return qobject_cast<TimeTableManualPage *>(w) != nullptr; };
    const Opener openers[] = {
        {"the class menu's TimeTable Manual", "/TimeTableManualPage", fromClassMenu("timetableButton"), manual, "getLearnersTimeTable"},
        {"the manual timetable pushed as a page", "/TimeTableManualPage",
         [&nav] { fireAndForget(nav.push([] { return new TimeTableManualPage; }), "open"); }, manual, "getLearnersTimeTable"},
        {"the manual timetable pushed by its key", "/TimeTableManualPage", [] { HomePanelUi::openPage("/TimeTableManualPage"); }, manual,
         "getLearnersTimeTable"},
        {"the class menu's Marks", "/MarksPage", fromClassMenu("marksButton"),
         [](QWidget *w) { return qobject_cast<MarksV2Page *>(w) != nullptr; }, "getSchoolMarksConfig"},
        {"a teacher's timetable pushed by its key", "/teacherTimeTablePage", [] { HomePanelUi::openPage("/teacherTimeTablePage"); },
         [](QWidget *w) { return qobject_cast<TeacherTimeTablePage *>(w) != nullptr; }, "getLearnersTimeTable"},
    };
    MenuModel classPages; // the school's menu gives its coaches "My Classes"
    classPages.pageName = QStringLiteral("/teacherClasses");
    classPages.needRole = QStringLiteral("8");
    struct Role {
        const char *who, *roleId;
        QList<MenuModel> menu;
        QStringList opens; // routes whose pages open
    };
    const QStringList every{"/TimeTableManualPage", "/MarksPage", "/teacherTimeTablePage"};
    const Role roles[] = {{"a learner", "4", {}, {}},
                          {"a parent", "3", {}, {}},
                          {"a teacher", "2", {}, every},
                          {"the principal", "1", {}, every},
                          {"a coach given the class pages", "8", {classPages}, {"/TimeTableManualPage", "/teacherTimeTablePage"}}};
    auto &channels = Di::find<ChannelController>();
    fireAndForget(nav.push([] {
        auto *w = new QLabel("base");
        w->setObjectName(QStringLiteral("accessBase"));
        return w;
    }), "base");
    ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentRoute() == "/accessBase"; }));
    for (const Role &role : roles) {
        channels.selectedChannel.mutate([&role](ChannelsModel &m) { m.roleId = QString::fromLatin1(role.roleId); });
        channels.menuList.set(role.menu);
        for (const Opener &o : openers) {
            SCOPED_TRACE(std::string(o.what) + " as " + role.who);
            const bool opens = role.opens.contains(QString::fromLatin1(o.route));
            backend.clearRequests();
            o.open();
            QWidget *page = nullptr;
            const auto refusal = [](QWidget *w) -> QWidget * {
                if (!w)
                    return nullptr;
                return w->objectName() == "permissionNeededPage" ? w : w->findChild<QWidget *>("permissionNeededPage");
            };
            ASSERT_TRUE(testutil::waitUntil([&] {
                page = nav.currentPage();
                return page && (o.isPage(page) || refusal(page));
            })) << (nav.currentPage() ? nav.currentPage()->metaObject()->className() : "no page");
            EXPECT_TRUE(testutil::waitForAnswers());
            QWidget *notice = refusal(page);
            if (opens) {
                EXPECT_TRUE(o.isPage(page));
                EXPECT_FALSE(notice);
                EXPECT_TRUE(testutil::waitUntil([&] { return backend.count(QString::fromLatin1(o.read)) > 0; }));
            } else {
                ASSERT_TRUE(notice);
                EXPECT_EQ(notice->findChild<QLabel *>("notAvailableHeading")->text(), "Permission needed");
                EXPECT_EQ(notice->findChild<QLabel *>("notAvailableText")->text(), "You need a permission of Admin,Teacher,");
                auto *back = notice->findChild<QPushButton *>("notAvailableBack"); // not "Log Out"
                ASSERT_TRUE(back);
                EXPECT_TRUE(testutil::waitUntil([&] { return back->isVisible(); }));
                for (const QString &read : pageReads)
                    EXPECT_EQ(backend.count(read), 0) << read.toStdString();
            }
            nav.backUntil(QStringLiteral("/accessBase"));
            ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentRoute() == "/accessBase" && !nav.isOverlayOpen(); }));
        }
    }
}

// The bar turning while a learner's activities were read had no name: a screen reader met an
// unnamed element where the list goes. It is read as "Loading…" and goes once the answer is in.
TEST_F(ClassroomScreensTest, TheActivitiesSpinnerIsSaidAsLoading) {
    backend.reply("getDailyActivitiesRange", ok(Json::array({Json{{"description", "Late for class"}, {"startTime", "2026-03-10 08:05:00"}}})));
    backend.hold("getDailyActivitiesRange"); // answered once the spinner has been read
    DailyActivitiesView view(31);
    ASSERT_TRUE(testutil::waitUntil([&] { return view.findChild<QWidget *>("activitiesSpinner"); }));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view.findChild<QWidget *>("activitiesSpinner"))->text(QAccessible::Name),
              QStringLiteral("Loading…"));
    backend.release("getDailyActivitiesRange");
    EXPECT_TRUE(testutil::waitUntil([&] { return !view.isLoading() && !view.findChild<QWidget *>("activitiesSpinner"); }));
}
