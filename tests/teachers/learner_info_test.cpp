// The learner info screen: its items per role and grid columns, the medical aid summary from the
// parent record and the retry of its read on the test clock.
#include "teachers_fixture.h"
#include "answers_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QAccessible>
#include <QComboBox>
#include <QDateTime>
#include <algorithm>
#include <stdexcept>

#include "core/async.h"
#include "core/clock.h"
#include "models/identity/parents_details_model.h"
#include "services/home/medical_aid_summary.h"
#include "controllers/home/home_panel_items.h"
#include "controllers/home/recent_actions_controller.h"
#include "views/home/panels/learner_info.h"
#include "views/home/recent_actions_widget.h"
#include "views/home/panels/teachers_panel.h"
#include "ui/navigator.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/kit_accessibility.h"
#include "accessibility_audit.h"

class LearnerInfoTest : public TeachersFixture {};

TEST_F(LearnerInfoTest, ItemsPerRoleAndColumns) {
    auto names = [](const QList<QPair<QString, QString>> &items) {
        QStringList out;
        for (const auto &i : items)
            out << i.first;
        return out;
    };
    EXPECT_EQ(names(LearnerInfo::itemsForRole("3")),
              QStringList({"Classes", "Marks", "Raport", "TimeTable", "DailyActivities", "LearnerNotes", "Merits", "BooksOut"}));
    const QStringList staff{"Classes", "Marks", "Raport", "TimeTable", "SportTimeTable", "DailyActivities", "LearnerNotes",
                            "Merits", "BooksOut", "GoingHome", "Absent"};
    EXPECT_EQ(names(LearnerInfo::itemsForRole("2")), staff);
    EXPECT_EQ(names(LearnerInfo::itemsForRole("1")), staff);
    for (const char *role : {"4", "0", ""})
        EXPECT_TRUE(LearnerInfo::itemsForRole(QString::fromLatin1(role)).isEmpty()) << role;
    // Several roles at the school: staff among them see the staff items, a parent the parent's.
    for (const char *role : {"2,1", "3,2", "1,3", "4,2"})
        EXPECT_EQ(names(LearnerInfo::itemsForRole(QString::fromLatin1(role))), staff) << role;
    EXPECT_EQ(names(LearnerInfo::itemsForRole("4,3")).size(), 8);
    EXPECT_EQ(LearnerInfo::itemsForRole("2").at(2).second, "Report");
    EXPECT_EQ(LearnerInfo::columnsFor(850), 5);
    EXPECT_EQ(LearnerInfo::columnsFor(700), 4);
    EXPECT_EQ(LearnerInfo::columnsFor(600), 3);
}

// The tiles as the window's width lays them out: the labels are 12 in a window wider than 800 and
// 11 otherwise, the icons 45 % of the tile between 20 and 32 (they were the teachers panel's 13
// and 12, and half the tile, up to 35).
TEST_F(LearnerInfoTest, TileLabelsAndIconsFollowTheWindowsWidth) {
    classes->selectedLearner.set(LearnersModal::fromJson(Json{{"ID", "7001"}, {"Name", "Zoe"}, {"Surname", "Steyn"}}));
    const struct {
        int width;
        int columns;
        int label;
    } cases[] = {{850, 5, 12}, {700, 4, 11}, {600, 3, 11}, {1920, 5, 12}};
    QWidget host;
    showAppOn(host, 900, 800);
    auto *screen = new LearnerInfo;
    fireAndForget(Navigator::instance().push([screen] { return screen; }), "learner info");
    ASSERT_TRUE(testutil::waitUntil([screen] { return screen->isVisible() && screen->tiles().size() == 11; }));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        host.resize(c.width, 800);
        ASSERT_TRUE(testutil::waitUntil([&] { return screen->width() == c.width && screen->tiles().size() == 11; }));
        testutil::drainEvents(); // built again at the new width: the columns change with each case
        int columns = 0;
        for (TeacherMenuTile *tile : screen->tiles()) {
            EXPECT_EQ(tile->labelPixelSize(), c.label) << tile->item().title.toStdString();
            EXPECT_GE(tile->iconPixelSize(), 20);
            EXPECT_LE(tile->iconPixelSize(), 32);
            if (tile->y() == screen->tiles().first()->y())
                ++columns;
        }
        EXPECT_EQ(columns, c.columns);
    }
    Navigator::instance().back();
}

TEST_F(LearnerInfoTest, MedicalAidSummaryFromTheParentRecord) {
    const ParentsDetailsModel parent = ParentsDetailsModel::fromJson(Json{{"ID", "4001"},
                                                                          {"learnerNames", "Anna Botha,Ben Botha"},
                                                                          {"LIDs", "7001,7002"},
                                                                          {"medical_aid_names", "Discovery,Bonitas"}});
    const MedicalAidSummary ben = MedicalAidInfo::fromParent(parent, 7002, "Ben Botha");
    EXPECT_EQ(ben.medicalAidName, "Bonitas");
    EXPECT_EQ(ben.medicalAidSchema, "Not available"); // a list the record lacks
    EXPECT_EQ(ben.medicalAidCardFront, "");
    EXPECT_EQ(ben.LID, 7002);
    // The contact numbers hold one entry: the second child's read fails.
    EXPECT_THROW(MedicalAidInfo::fromParent(
                     ParentsDetailsModel::fromJson(Json{{"LIDs", "7001,7002"}, {"medical_aid_contact_numbers", "0860998877"}}), 7002, "Ben"),
                 std::runtime_error);
    const MedicalAidSummary stranger = MedicalAidInfo::fromParent(parent, 9999, "Zoe Steyn");
    EXPECT_EQ(stranger.learnerName, "Zoe Steyn");
    for (const QString &v : {stranger.medicalAidName, stranger.medicalAidContactName, stranger.medicalAidContactNumber, stranger.medicalAidSchema})
        EXPECT_EQ(v, "Not available");
    EXPECT_TRUE(consoleHas("Learner not found in ParentsController. Using default values."));
}

TEST_F(LearnerInfoTest, MedicalAidRetryWaitsTwoThenFourSeconds) {
    Clock::setManual(QDateTime(QDate(2026, 3, 7), QTime(9, 0)));
    auto calls = std::make_shared<int>(0);
    auto result = std::make_shared<std::optional<MedicalAidSummary>>();
    fireAndForget([](std::shared_ptr<int> n, std::shared_ptr<std::optional<MedicalAidSummary>> out) -> QCoro::Task<> {
        // Named: GCC 12 destroys the captures of a lambda made inside a co_await expression twice.
        const auto attempt = [n]() -> MedicalAidSummary {
            if (++*n < 3)
                throw std::runtime_error("list too short");
            MedicalAidSummary s;
            s.medicalAidName = "Discovery";
            return s;
        };
        *out = co_await MedicalAidInfo::retryFuture(attempt);
    }(calls, result),
                  "retry");
    auto settle = [] { EXPECT_TRUE(testutil::waitForAnswers()); };
    settle();
    EXPECT_EQ(*calls, 1);
    Clock::advance(1999);
    settle();
    EXPECT_EQ(*calls, 1);
    Clock::advance(1);
    settle();
    EXPECT_EQ(*calls, 2);
    Clock::advance(3999);
    settle();
    EXPECT_EQ(*calls, 2);
    Clock::advance(1);
    settle();
    EXPECT_EQ(*calls, 3);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->medicalAidName, "Discovery");
    EXPECT_EQ(capture->lines().filter("Error in _fetchMedicalAidInfo: ").size(), 2);

    // Three failures reach the caller.
    auto failed = std::make_shared<bool>(false);
    fireAndForget([](std::shared_ptr<bool> f) -> QCoro::Task<> {
        try {
            co_await MedicalAidInfo::retryFuture([]() -> MedicalAidSummary { throw std::runtime_error("no record"); });
        } catch (const std::exception &) {
            *f = true;
        }
    }(failed),
                  "retry");
    settle();
    Clock::advance(2000);
    settle();
    Clock::advance(4000);
    settle();
    EXPECT_TRUE(*failed);
    Clock::reset();
}

TEST_F(LearnerInfoTest, ScreenPublishesTheRoleItems) {
    classes->selectedLearner.set(LearnersModal::fromJson(Json{{"ID", "7001"}, {"Name", "Zoe"}, {"Surname", "Steyn"}, {"Toelatingsnommer", "2024015"}}));
    LearnerInfo screen;
    testutil::waitUntil([] { return Di::find<MiscellaneousController>().menuItems.get().size() == 11; });
    EXPECT_EQ(Di::find<MiscellaneousController>().menuItems.get().size(), 11);
    EXPECT_EQ(screen.tiles().size(), 11);
    EXPECT_FALSE(screen.isParent());
    EXPECT_EQ(screen.goingHomeReasons(), QStringList({"Going Home", "Doctor", "Private", "Coming Back"}));
    // A parent with another role at the school has the parent's options, unless that role is staff.
    for (auto [role, parent] : {std::pair{"4,3", true}, std::pair{"3,2", false}}) {
        channels->selectedChannel.set(ChannelsModel::fromJson(school("501", role)));
        EXPECT_EQ(LearnerInfo().isParent(), parent) << role;
    }
    // A recent action of an item this screen does not list does nothing.
    RecentActionModel other;
    other.iconName = "ChatMessages";
    screen.onRecentActionTap(other);
    EXPECT_EQ(Di::find<MiscellaneousController>().selectedMenuItem.get(), -1);
}

// Staff's "Sport Timetable" item opens the sport timetable with the school's sport calendar in
// it, as the learner's own panel does: the page held an empty frame.
TEST_F(LearnerInfoTest, SportTimetableOpensWithTheSportCalendar) {
    classes->selectedLearner.set(LearnersModal::fromJson(Json{{"ID", "7001"}, {"Name", "Zoe"}, {"Surname", "Steyn"}, {"Toelatingsnommer", "2024015"}}));
    LearnerInfo screen;
    ASSERT_TRUE(testutil::waitUntil([] { return Di::find<MiscellaneousController>().menuItems.get().size() == 11; }));
    const QList<QPair<QString, QString>> items = Di::find<MiscellaneousController>().menuItems.get();
    int at = -1;
    for (int i = 0; i < items.size(); ++i)
        if (items[i].first == "SportTimeTable")
            at = i;
    ASSERT_GE(at, 0);
    screen.tapItem(at);
    QWidget *page = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&page] {
        page = Navigator::instance().topWidget();
        return page && page->objectName() == "sportTimeTablePage";
    }));
    EXPECT_TRUE(page->findChild<QWidget *>("sportCalendar"));
    Navigator::instance().back();
}

// Every tile of the screen, for a parent and for staff, shows an icon of its own: "Classes", the
// first tile, was drawn as a plain grey dot, the look of an icon that failed to load.
TEST_F(LearnerInfoTest, EveryTileHasAnIconOfItsOwn) {
    classes->selectedLearner.set(LearnersModal::fromJson(Json{{"ID", "7001"}, {"Name", "Zoe"}, {"Surname", "Steyn"}, {"Toelatingsnommer", "2024015"}}));
    for (auto [role, count] : {std::pair{"3", 8}, std::pair{"2", 11}}) {
        SCOPED_TRACE(role);
        channels->selectedChannel.set(ChannelsModel::fromJson(school("501", role)));
        LearnerInfo screen;
        ASSERT_TRUE(testutil::waitUntil([&] { return screen.tiles().size() == count; }));
        QStringList icons;
        for (TeacherMenuTile *tile : screen.tiles()) {
            EXPECT_NE(tile->item().icon, "circle") << tile->item().title.toStdString();
            EXPECT_FALSE(icons.contains(tile->item().icon)) << tile->item().title.toStdString();
            icons << tile->item().icon;
        }
    }
}

// The screen's "Recently Used" shares the learner panel's actions: a chip of an item the screen
// does not list (Chat Messages, recorded on the learner's own panel) stayed and opened nothing;
// only the screen's own items have chips.
TEST_F(LearnerInfoTest, RecentChipsAreOnlyThoseOfTheScreensItems) {
    classes->selectedLearner.set(LearnersModal::fromJson(Json{{"ID", "7001"}, {"Name", "Zoe"}, {"Surname", "Steyn"}}));
    Di::putPermanent<RecentActionsController>();
    for (const char *item : {"ChatMessages", "BooksOut"})
        HomePanelItems::track("learner", *PanelItemType::fromName(item), QString::fromLatin1(item));
    LearnerInfo screen;
    ASSERT_TRUE(testutil::waitUntil([&screen] { return screen.tiles().size() == 11; }));
    auto *strip = screen.findChild<RecentActionsWidget *>();
    ASSERT_TRUE(strip);
    EXPECT_TRUE(testutil::waitUntil([strip] { return strip->chipLabels() == QStringList({"BooksOut"}); }))
        << strip->chipLabels().join(',').toStdString();
}

// A parent's options for the learner: the going-home reason picker is named for a screen reader
// (it has no title of its own), and the code it leads to is the learner's.
TEST_F(LearnerInfoTest, TheGoingHomeReasonPickerIsNamed) {
    KitAccessibility::ensureInstalled();
    QWidget host;
    showAppOn(host, 900, 800);
    Json s = school("501", "3");
    s["linkToUser"] = "4001";
    channels->selectedChannel.set(ChannelsModel::fromJson(s));
    classes->selectedLearner.set(LearnersModal::fromJson(Json{{"ID", "7001"}, {"Name", "Zoe"}, {"Surname", "Steyn"}, {"Toelatingsnommer", "2024015"}}));
    auto *screen = new LearnerInfo;
    fireAndForget(Navigator::instance().push([screen] { return screen; }), "learner info");
    ASSERT_TRUE(testutil::waitUntil([screen] { return screen->isVisible(); }));
    ASSERT_TRUE(screen->isParent());
    screen->showLearnerOptionsDialog();
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                               Navigator::instance().topWidget()->findChild<QAbstractButton *>("optionGoingHome"); }));
    Navigator::instance().topWidget()->findChild<QAbstractButton *>("optionGoingHome")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                               Navigator::instance().topWidget()->findChild<KDropDown *>("goingHomeReason"); }));
    QWidget *dialog = Navigator::instance().topWidget();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(testutil::accessibilityProblems(dialog).join("\n").toStdString(), "");
    // Read by the reason it shows and labelled by what it asks.
    auto *combo = dialog->findChild<KDropDown *>("goingHomeReason")->findChild<QComboBox *>();
    ASSERT_TRUE(combo);
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(combo);
    ASSERT_TRUE(read);
    QStringList labels;
    for (const auto &rel : read->relations(QAccessible::Label))
        labels << rel.first->text(QAccessible::Name);
    EXPECT_EQ(labels, QStringList{"Reason for going home"});
    Navigator::instance().back();
}

// A parent's Going Home for a learner record without a valid id (none chosen, or an id that is not
// a number) asks for no reason and shows no code: the code would name nobody at the sign-out point.
TEST_F(LearnerInfoTest, NoGoingHomeCodeForALearnerWithoutAValidId) {
    QWidget host;
    showAppOn(host, 900, 800);
    Json s = school("501", "3");
    s["linkToUser"] = "4001";
    channels->selectedChannel.set(ChannelsModel::fromJson(s));
    for (const char *id : {"", "abc", "0"}) {
        SCOPED_TRACE(id);
        classes->selectedLearner.set(LearnersModal::fromJson(Json{{"ID", id}, {"Name", "Zoe"}, {"Surname", "Steyn"}}));
        auto *screen = new LearnerInfo;
        fireAndForget(Navigator::instance().push([screen] { return screen; }), "learner info");
        ASSERT_TRUE(testutil::waitUntil([screen] { return screen->isVisible(); }));
        screen->showLearnerOptionsDialog();
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                                   Navigator::instance().topWidget()->findChild<QAbstractButton *>("optionGoingHome"); }));
        toaster.shown.clear();
        Navigator::instance().topWidget()->findChild<QAbstractButton *>("optionGoingHome")->click();
        EXPECT_TRUE(testutil::waitUntil([this] { return toastTexts().contains("Error: This learner's record has no valid learner id."); }))
            << toastTexts().join("|").toStdString();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(Navigator::instance().topWidget(), screen);
        Navigator::instance().back();
    }
}

// The items that read the learner by id open nothing for a record without a valid one (none
// chosen, an id that is not a number): they showed learner "0" as having no classes, books,
// notes or marks. The sport timetable, which takes no learner, still opens.
TEST_F(LearnerInfoTest, ItemsReadingTheLearnerOpenNothingWithoutAValidId) {
    QWidget host;
    showAppOn(host, 900, 800);
    for (const char *id : {"", "abc"}) {
        SCOPED_TRACE(id);
        classes->selectedLearner.set(LearnersModal::fromJson(Json{{"ID", id}, {"Name", "Zoe"}, {"Surname", "Steyn"}}));
        auto *screen = new LearnerInfo;
        fireAndForget(Navigator::instance().push([screen] { return screen; }), "learner info");
        ASSERT_TRUE(testutil::waitUntil([screen] { return screen->isVisible(); }));
        ASSERT_TRUE(testutil::waitUntil([] { return Di::find<MiscellaneousController>().menuItems.get().size() == 11; }));
        const QList<QPair<QString, QString>> items = Di::find<MiscellaneousController>().menuItems.get();
        for (int i = 0; i < items.size(); ++i) {
            const QString label = items[i].second;
            if (label == "Going Home" || label == "Absent" || label == "Sport Timetable")
                continue; // the parent's children, the form's own refusal, no learner
            SCOPED_TRACE(label.toStdString());
            toaster.shown.clear();
            screen->tapItem(i);
            EXPECT_TRUE(testutil::waitUntil([this] { return toastTexts().contains("Error: This learner's record has no valid learner id."); }))
                << toastTexts().join("|").toStdString();
            testutil::drainEvents(); // and no page opened meanwhile
            EXPECT_EQ(Navigator::instance().topWidget(), screen);
            EXPECT_EQ(Di::find<MiscellaneousController>().selectedMenuItem.get(), -1);
        }
        EXPECT_EQ(backend.count("getSpecificUserBooks"), 0);
        const int sport = int(std::find_if(items.begin(), items.end(), [](const auto &p) { return p.second == "Sport Timetable"; }) -
                              items.begin());
        screen->tapItem(sport);
        EXPECT_TRUE(testutil::waitUntil([screen] { return Navigator::instance().topWidget() != screen; }));
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([screen] { return Navigator::instance().topWidget() == screen; }));
        Navigator::instance().back();
    }
}

// A tile pressed from the keyboard is built again (the selection, the busy spinner), and its item
// dialog takes the keyboard: once the dialog closes the keyboard is back on that tile, not left on
// the page with Tab starting again at its top.
TEST_F(LearnerInfoTest, TheKeyboardComesBackToThePressedTile) {
    QWidget host;
    showAppOn(host, 900, 800);
    classes->selectedLearner.set(LearnersModal::fromJson(Json{{"ID", "7001"}, {"Name", "Zoe"}, {"Surname", "Steyn"}}));
    backend.reply("getSpecificUserBooks", Json{{"success", true}, {"data", Json::array()}});
    auto *screen = new LearnerInfo;
    fireAndForget(Navigator::instance().push([screen] { return screen; }), "learner info");
    ASSERT_TRUE(testutil::waitUntil([screen] { return screen->isVisible() && screen->tiles().size() == 11; }));
    const auto tileNamed = [screen](const QString &name) -> TeacherMenuTile * {
        for (TeacherMenuTile *t : screen->tiles())
            if (t->accessibleName() == name)
                return t;
        return nullptr;
    };
    ASSERT_TRUE(tileNamed("Books Out"));
    tileNamed("Books Out")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tileNamed("Books Out"), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([screen] { return Navigator::instance().topWidget() != screen; }));
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([screen] { return Navigator::instance().topWidget() == screen && !screen->tiles().isEmpty(); }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(tileNamed("Books Out"));
    EXPECT_EQ(QApplication::focusWidget(), tileNamed("Books Out"))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"));
}

// A learner's name of one word longer than the dialog's line (a name and surname run together) was
// cut at the edge of the learner's options dialog, its end lost. The word is broken where the line
// ends and shown whole.
TEST_F(LearnerInfoTest, ALongLearnerNameIsWholeInTheOptionsDialog) {
    QWidget host;
    showAppOn(host, 800, 600);
    Json s = school("501", "3");
    s["linkToUser"] = "4001";
    channels->selectedChannel.set(ChannelsModel::fromJson(s));
    const std::string surname = "Steyn" + std::string(120, 'n');
    classes->selectedLearner.set(
        LearnersModal::fromJson(Json{{"ID", "7001"}, {"Name", "Zoe"}, {"Surname", surname}, {"FullName", "Zoe " + surname}}));
    auto *screen = new LearnerInfo;
    fireAndForget(Navigator::instance().push([screen] { return screen; }), "learner info");
    ASSERT_TRUE(testutil::waitUntil([screen] { return screen->isVisible(); }));
    screen->showLearnerOptionsDialog();
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().topWidget() &&
                                               Navigator::instance().topWidget()->findChild<QAbstractButton *>("optionGoingHome"); }));
    QWidget *dialog = Navigator::instance().topWidget();
    testutil::drainEvents();
    auto *title = dialog->findChild<QLabel *>("dialogTitle");
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->text().endsWith(QString::fromStdString(surname))) << title->text().toStdString();
    EXPECT_LE(title->minimumSizeHint().width(), title->width()); // else its word is cut at its edge
    EXPECT_GE(title->height(), title->heightForWidth(title->width()));
    EXPECT_EQ(testutil::cutTexts(dialog).join("\n").toStdString(), "");
    Navigator::instance().back();
}
