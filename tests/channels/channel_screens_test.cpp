// The school picker, its search and create tabs, the role chooser and the drawer's school header
// through the real widgets.
#include "answers_util.h"
#include "channels_fixture.h"
#include "language_switch.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <functional>

#include "controllers/forms/k_text_controller.h"
#include "controllers/identity/parents_controller.h"
#include "core/async.h"
#include <qcoro/qcorotimer.h>
#include "core/clock.h"
#include "core/settings.h"
#include "plugins/i_file_picker.h"
#include "plugins/plugins.h"
#include "utils/http_service.h"
#include "utils/urls.h"
#include "ui/navigator.h"
#include "widgets/static/load_failed_view.h"
#include "views/channels/channel_create_view.h"
#include "views/channels/channel_search_join_view.h"
#include "views/channels/k_channels_card.h"
#include "views/channels/menu_drawer.h"
#include "views/channels/switch_channels.h"
#include "views/home/keyboard_back.h"
#include "widgets/input/k_small_spinner.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/buttons/k_button_rows.h"
#include "widgets/input/k_text_field.h"
#include "widgets/toasts/form_checks.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/text/kit_text.h"

namespace channel_screens_test_detail {
class OnePicture : public IFilePicker {
public:
    QCoro::Task<QList<PickedFile>> pickFiles(FilePickRequest) override {
        const QByteArray png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
        PickedFile f{"crest.png", "/tmp/crest.png", png.size(), png};
        co_return QList<PickedFile>{f};
    }
};
// Picks the file it is given, and keeps the request it was asked with.
class GivenFile : public IFilePicker {
public:
    PickedFile file;
    FilePickRequest asked;
    QCoro::Task<QList<PickedFile>> pickFiles(FilePickRequest request) override {
        asked = request;
        co_return QList<PickedFile>{file};
    }
};
// A parent-details check during which another school is chosen, or the user signs out (which
// `moveOn` does), answering "incomplete".
enum class DuringCheck { Nothing, OtherSchool, SignedOut };
inline DuringCheck g_duringCheck = DuringCheck::Nothing;
QCoro::Task<bool> incompleteAfterAMove() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    if (g_duringCheck == DuringCheck::OtherSchool)
        Di::find<ChannelController>().selectedChannel.set(ChannelsModel::fromJson(Json{{"ChannelID", "502"}, {"roleId", "3"}}));
    else if (g_duringCheck == DuringCheck::SignedOut)
        KvStore::instance().setString("TOKEN", "");
    co_return true;
}
// Runs `task` and marks `ended` once it has returned.
QCoro::Task<> markEnded(QCoro::Task<> task, std::shared_ptr<bool> ended) {
    co_await std::move(task);
    *ended = true;
}
} // namespace channel_screens_test_detail

class ChannelScreensTest : public ChannelsFixture {
protected:
    void SetUp() override {
        ChannelsFixture::SetUp();
        showAppOn(host, 900, 800);
        backend.reply("searchChannels", Json{{"success", true}, {"data", Json{{"channels", Json::array()}, {"total", 0}}}});
    }
    void TearDown() override {
        Settings::setOverride("school_creator_accounts", "");
        ChannelsFixture::TearDown();
    }
    SwitchChannels *openPicker() {
        fireAndForget(Navigator::instance().offAllNamed("/SwitchChannels"), "open");
        const bool shown = testutil::waitUntil([] { return qobject_cast<SwitchChannels *>(Navigator::instance().currentPage()); });
        EXPECT_TRUE(shown) << Navigator::instance().currentRoute().toStdString();
        auto *p = qobject_cast<SwitchChannels *>(Navigator::instance().currentPage());
        if (p) {
            testutil::waitOrEnd([p] { return p->hasLoaded(); }, "the school list", testutil::scaledWaitMs(8000));
        }
        return p;
    }
    static QStringList actionTexts(SwitchChannels *p) {
        QStringList out;
        for (KChannelsCard *c : p->cards())
            out << c->title() + ": " + c->actionButton()->text();
        return out;
    }
    // Titles of the tab pages drawn on the page: only the current tab's page may be, the others
    // would show through under it.
    static QStringList shownTabPages(SwitchChannels *p) {
        QStringList out;
        const QList<QPair<QString, QWidget *>> pages{{"Switch", p->switchTab()}, {"Join", p->joinView()}, {"Create", p->createView()}};
        for (const auto &[title, page] : pages)
            if (page->isVisibleTo(p))
                out << title;
        return out;
    }
    QWidget *dialog() {
        if (!testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }))
            return nullptr;
        return Navigator::instance().topWidget();
    }
    QWidget host;
};

TEST_F(ChannelScreensTest, PickerShowsTheSchoolsSortedWithTheirStateAndTabsFollowTheList) {
    Json closed = school("503", "2");
    closed["SchoolName"] = "charlie college";
    closed["Active"] = "0";
    Json several = school("504", "", "2,3", "Teacher,Parent", "3001,4001");
    several["SchoolName"] = "Beta Academy";
    Json one = school("501", "1");
    one["SchoolName"] = "alpha school";
    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({closed, several, one})}});
    start();
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->tabTitles(), QStringList({"Switch", "Join"}));
    EXPECT_EQ(shownTabPages(p), QStringList({"Switch"}));
    EXPECT_EQ(actionTexts(p), QStringList({"alpha school: Go >", "Beta Academy: Choose Permission >",
                                           "charlie college: Access Code Needed >"}));
    EXPECT_EQ(p->cards()[2]->actionButton()->fillColor(), QColor::fromRgba(0xFFE0E0E0));
    EXPECT_EQ(p->cards()[1]->actionButton()->fillColor(), QColor::fromRgba(0xFFEEAD4D));
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("searchChannels") == 1; })); // the join tab's first page

    // A school with several roles opens the chooser; its second role enters as a parent.
    p->cards()[1]->actionButton()->handleTap();
    QWidget *chooser = dialog();
    ASSERT_TRUE(chooser);
    QStringList labels;
    for (KButton *b : chooser->findChildren<KButton *>("roleChoice"))
        labels << b->text();
    EXPECT_EQ(labels, QStringList({"Teacher", "Parent"}));
    chooser->findChildren<KButton *>("roleChoice")[1]->handleTap();
    auto &channels = Di::find<ChannelController>();
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentRoute() == "/homeSR"; }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(channels.selectedChannel.get().ChannelID, "504");
    EXPECT_EQ(channels.selectedChannel.get().roleId, "3");
    EXPECT_EQ(channels.selectedChannel.get().linkToUser, "4001");
    EXPECT_EQ(backend.last("getUserMenu")->field("UserPerms"), "3");
}

TEST_F(ChannelScreensTest, WithoutSchoolsJoinComesFirstAndCreatorsGetTheCreateTab) {
    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array()}});
    Settings::setOverride("school_creator_accounts", "someone@else.org, principal@sample.school");
    start();
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->tabTitles(), QStringList({"Join", "Switch", "Create"}));
    EXPECT_EQ(shownTabPages(p), QStringList({"Join"}));
    auto *empty = p->switchTab()->findChild<QLabel *>("switchEmptyText");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), "No channels found. Please tap Retry or join a channel.");

    // A school joined elsewhere: the "Switch" marker reorders the tabs.
    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({school("501", "1")})}});
    await(Di::find<ChannelController>().fetchChannels());
    Di::find<MiscellaneousController>().pagesToRefresh.mutate([](QStringList &l) { l << "Switch"; });
    ASSERT_TRUE(testutil::waitUntil([&] { return p->tabTitles().first() == "Switch"; }));
    EXPECT_FALSE(Di::find<MiscellaneousController>().pagesToRefresh.get().contains("Switch"));
    EXPECT_EQ(p->cards().size(), 1);
    EXPECT_EQ(shownTabPages(p), QStringList({"Switch"}));
    p->frame()->tabStrip()->setCurrentIndex(2);
    EXPECT_EQ(shownTabPages(p), QStringList({"Create"}));
    p->frame()->tabStrip()->setCurrentIndex(0);

    // No school selected and nothing below: the back button opens the drawer.
    p->frame()->pressLeftButton();
    EXPECT_TRUE(p->frame()->isDrawerOpen());
}

// Schools that could not be read (no answer) are not "No channels found": the empty state says
// they could not be loaded; a Retry that reads an empty list says there are none. (A refusal is
// the backend's own answer and reads as none.)
TEST_F(ChannelScreensTest, SchoolsThatGotNoAnswerAreNotShownAsNone) {
    backend.replyRaw("getUserChannelV2", 500, "Server error", "text/plain");
    start();
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    auto *empty = p->switchTab()->findChild<QLabel *>("switchEmptyText");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), "Your channels could not be loaded. Please tap Retry or join a channel.");
    // The picker opens on that message, not on Join as for a user without schools.
    EXPECT_EQ(p->tabTitles(), QStringList({"Switch", "Join"}));
    EXPECT_EQ(shownTabPages(p), QStringList({"Switch"}));

    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array()}});
    auto *retry = p->switchTab()->findChild<KButton *>("switchRetry");
    ASSERT_TRUE(retry);
    retry->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] {
        auto *now = p->switchTab()->findChild<QLabel *>("switchEmptyText");
        return p->hasLoaded() && now && now->text() == "No channels found. Please tap Retry or join a channel.";
    }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(p->tabTitles(), QStringList({"Join", "Switch"}));
    EXPECT_EQ(shownTabPages(p), QStringList({"Join"}));
}

// The picker stops waiting for the lists after 15 seconds while their read goes on: with nothing
// stored it said "No channels found" (and opened on Join) though the school had not answered yet.
// It says they could not be loaded until the answer comes, which then decides (the tab the user is
// on staying in front).
TEST_F(ChannelScreensTest, ListsStillOutWhenThePickerStopsWaitingAreNotShownAsNone) {
    const struct {
        const char *name;
        Json schools;
        bool onJoin; // the user went to Join and typed there before the answer came
        QStringList tabs;
        const char *text; // the empty state once answered; none when the schools are shown
    } cases[] = {
        {"none", Json::array(), false, {"Join", "Switch"}, "No channels found. Please tap Retry or join a channel."},
        {"none, typing on Join", Json::array(), true, {"Join", "Switch"}, "No channels found. Please tap Retry or join a channel."},
        {"one", Json::array({school("501", "1")}), false, {"Switch", "Join"}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Clock::setManual(QDateTime::currentDateTimeUtc());
        backend.reply("getUserChannelV2", Json{{"success", true}, {"data", c.schools}});
        backend.delay("getUserChannelV2", 1500);
        start();
        fireAndForget(Navigator::instance().offAllNamed("/SwitchChannels"), "open");
        ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<SwitchChannels *>(Navigator::instance().currentPage()); }));
        QPointer<SwitchChannels> p = qobject_cast<SwitchChannels *>(Navigator::instance().currentPage());
        ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("getUserChannelV2") > 0; }));
        Clock::advance(15000);
        ASSERT_TRUE(testutil::waitUntil([p] { return p && p->hasLoaded(); }));
        auto emptyText = [p] {
            auto *l = p ? p->switchTab()->findChild<QLabel *>("switchEmptyText") : nullptr;
            return l ? l->text() : QString();
        };
        EXPECT_EQ(emptyText(), "Your channels could not be loaded. Please tap Retry or join a channel.");
        EXPECT_EQ(p->tabTitles(), QStringList({"Switch", "Join"}));
        EXPECT_EQ(shownTabPages(p), QStringList({"Switch"}));
        QLineEdit *field = p->joinView()->searchField();
        ASSERT_TRUE(field);
        if (c.onJoin) {
            p->window()->activateWindow();
            p->frame()->tabStrip()->setCurrentIndex(1);
            field->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(testutil::waitUntil([&] { return p->window()->focusWidget() == field; }));
        }

        ASSERT_TRUE(testutil::waitUntil([&] { return p && p->tabTitles() == c.tabs && emptyText() == QString(c.text ? c.text : ""); }, testutil::scaledWaitMs(5000)))
            << emptyText().toStdString();
        EXPECT_EQ(p->cards().size(), int(c.schools.size()));
        EXPECT_EQ(shownTabPages(p), QStringList({c.onJoin ? "Join" : "Switch"}));
        if (c.onJoin) {
            EXPECT_EQ(p->window()->focusWidget(), field);
        }
        backend.delay("getUserChannelV2", 0);
        Clock::reset();
        Di::resetForTests();
        backend.clearRequests();
    }
}

TEST_F(ChannelScreensTest, LeavingAsksFirstAndTheCardGoesWhenTheBackendTookIt) {
    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({school("501", "1"), school("502", "2")})}});
    backend.reply("unfollowChannel", Json{{"success", true}});
    start();
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->cards().size(), 2);
    p->cards()[1]->closeButton()->click();
    QWidget *ask = dialog();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->findChild<QLabel *>("unfollowMessage")->text(), "Are you sure you want to unfollow School 502?");
    ask->findChild<KButton *>("unfollowCancel")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    settle(50); // the question's answer reaches the picker
    EXPECT_EQ(backend.count("unfollowChannel"), 0);

    backend.hold("unfollowChannel"); // answered only once the cross has been pressed again
    p->cards()[1]->closeButton()->click();
    ask = dialog();
    ASSERT_TRUE(ask);
    ask->findChild<KButton *>("unfollowConfirm")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("unfollowChannel") == 1; }));
    // The cross pressed again while the leave is out: no second question, no second leave.
    p->cards()[1]->closeButton()->click();
    settle(100);
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    backend.release("unfollowChannel");
    ASSERT_TRUE(testutil::waitUntil([&] { return p->cards().size() == 1; }));
    EXPECT_EQ(backend.count("unfollowChannel"), 1);
    EXPECT_EQ(backend.last("unfollowChannel")->field("ChannelID"), "502");
}

// Left from the keyboard, the focus goes to the card that took the left one's place (the one
// before when the last went), not to the top of the page.
TEST_F(ChannelScreensTest, AfterLeavingTheFocusGoesToTheNextCard) {
    backend.reply("getUserChannelV2",
                  Json{{"success", true}, {"data", Json::array({school("501", "1"), school("502", "1"), school("503", "1")})}});
    backend.reply("unfollowChannel", Json{{"success", true}});
    start();
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    p->window()->activateWindow();
    const struct {
        int pressed;
        const char *focused; // the card whose cross has the focus afterwards
    } cases[] = {{0, "School 502"}, {1, "School 502"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pressed);
        const qsizetype cards = p->cards().size();
        QToolButton *cross = p->cards()[c.pressed]->closeButton();
        cross->setFocus(Qt::TabFocusReason);
        QTest::keyClick(cross, Qt::Key_Space);
        QWidget *ask = dialog();
        ASSERT_TRUE(ask);
        ask->findChild<KButton *>("unfollowConfirm")->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return p->cards().size() == cards - 1; }));
        // The window's focus: the window may not be the active one yet on a loaded machine.
        testutil::waitUntil([&] {
            QWidget *f = p->window()->focusWidget();
            return f && f->accessibleName() == QStringLiteral("Unfollow ") + c.focused;
        });
        QWidget *focused = p->window()->focusWidget();
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->accessibleName(), QStringLiteral("Unfollow ") + c.focused);
    }
}

// The cards are built again while the question is open (a read of the lists landed): after Cancel
// the focus goes back to the cross of the same school, not to the top of the page.
TEST_F(ChannelScreensTest, CancelAfterTheCardsWereRebuiltGivesTheFocusBackToTheCross) {
    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({school("501", "1"), school("502", "1")})}});
    start();
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    p->window()->activateWindow();
    QToolButton *cross = p->cards()[1]->closeButton();
    cross->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cross, Qt::Key_Space);
    QWidget *ask = dialog();
    ASSERT_TRUE(ask);
    auto &channels = Di::find<ChannelController>();
    channels.userChannels.notify();
    ASSERT_TRUE(testutil::waitUntil([&] { return !p->cards().isEmpty() && p->cards()[1]->closeButton() != cross; }));
    ask->findChild<KButton *>("unfollowCancel")->handleTap();
    testutil::waitUntil([&] {
        QWidget *f = p->window()->focusWidget();
        return f && f->accessibleName() == QStringLiteral("Unfollow School 502");
    });
    QWidget *focused = p->window()->focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->accessibleName(), QStringLiteral("Unfollow School 502"));
}

// A leave the backend did not take keeps the card and says so once: a refusal's reason is the
// gateway's toast; a server error or a refusal without one is said by the picker. One that got
// no reply may have gone through: not called failed, and the lists are read again.
TEST_F(ChannelScreensTest, ALeaveThatFailedOrGotNoReplySaysSoOnce) {
    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({school("501", "1"), school("502", "2")})}});
    start();
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    const QString failed = "Error: Could not leave School 502. Please try again.";
    StandInReply broken = StandInReply::json(Json{{"success", true}});
    broken.truncate = true;
    const struct {
        const char *name;
        StandInReply reply;
        QStringList toasts;
        int listsRead;
    } cases[] = {
        {"server error", StandInReply::json(Json{{"success", true}}, 500), {failed}, 0},
        {"refused without a reason", StandInReply::json(Json{{"success", false}}), {failed}, 0},
        {"refused with a reason", StandInReply::json(Json{{"success", false}, {"desc", "Not a member"}}), {"Error: Not a member"}, 0},
        {"no reply", broken,
         {"Error: No reply came in time: you may have left School 502. Please check your schools before leaving it again."}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.replySequence("unfollowChannel", {c.reply});
        const int sent = backend.count("unfollowChannel");
        const int listed = backend.count("getUserChannelV2");
        toaster.shown.clear();
        p->cards()[1]->closeButton()->click();
        QWidget *ask = dialog();
        ASSERT_TRUE(ask);
        ask->findChild<KButton *>("unfollowConfirm")->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("unfollowChannel") == sent + 1; }));
        EXPECT_TRUE(testutil::waitUntil([&] {
            return toastTexts().size() >= c.toasts.size() && backend.count("getUserChannelV2") >= listed + c.listsRead;
        }));
        settle(100); // room for a second toast or list read that must not come
        EXPECT_EQ(toastTexts(), c.toasts);
        EXPECT_EQ(p->cards().size(), 2);
        EXPECT_EQ(backend.count("getUserChannelV2"), listed + c.listsRead);
    }
}

TEST_F(ChannelScreensTest, SchoolEnteredWhileAnotherLoadsKeepsOnlyItsOwnData) {
    Json alpha = school("501", "1");
    alpha["SchoolName"] = "Alpha";
    Json beta = school("502", "1");
    beta["SchoolName"] = "Beta";
    beta["linkToUser"] = "2002";
    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({alpha, beta})}});
    // Every reply names its school (the teacher record its link); Alpha's replies to the held
    // actions come late.
    QStringList held;
    auto answer = [&held](QString action, QString key, QString alphaKey, QString field) {
        return [&held, action, key, alphaKey, field](const StandInRequest &req) {
            Json data{{"ID", req.field(key)}, {field.toStdString(), req.field(key)}};
            StandInReply r = StandInReply::json(Json{{"success", true}, {"data", action == "getUserMenu" ? Json::array({data}) : data}});
            r.delayMs = held.contains(action) && req.field(key) == alphaKey ? 500 : 0;
            return r;
        };
    };
    backend.replyWith("getChannelInfo", answer("getChannelInfo", "SID", "501", "SchoolName"));
    backend.replyWith("getUserMenu", answer("getUserMenu", "SID", "501", "Naam"));
    backend.replyWith("getTeacherDetails", answer("getTeacherDetails", "TID", "2001", "Name"));
    start();
    auto &channels = Di::find<ChannelController>();
    auto &users = Di::find<UserController>();
    struct Case {
        QStringList slow;
        const char *lastAsked, *key, *alphaKey; // Alpha's last held request
    };
    const Case cases[] = {{{"getChannelInfo", "getUserMenu"}, "getUserMenu", "SID", "501"},
                          {{"getTeacherDetails"}, "getTeacherDetails", "TID", "2001"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slow.join(", ").toStdString());
        held = c.slow;
        SwitchChannels *p = openPicker();
        ASSERT_TRUE(p);
        ASSERT_EQ(p->cards().size(), 2);
        backend.clearRequests();
        p->cards()[0]->actionButton()->handleTap(); // Alpha
        ASSERT_TRUE(testutil::waitUntil([&] {
            const auto asked = backend.last(c.lastAsked);
            return asked && asked->field(c.key) == c.alphaKey;
        }));
        p->cards()[1]->actionButton()->handleTap(); // Beta, before Alpha's replies are in
        ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().currentRoute() == "/homeSR"; }, testutil::scaledWaitMs(8000)));
        EXPECT_TRUE(testutil::waitForAnswers()); // Alpha's late replies land
        EXPECT_EQ(channels.selectedChannel.get().ChannelID, "502");
        EXPECT_EQ(channels.channelInfo.get().ID, "502");
        ASSERT_EQ(channels.channelMenu.get().size(), 1);
        EXPECT_EQ(channels.channelMenu.get().first().ID, "502");
        EXPECT_EQ(users.teacherRecord.get().id, "2002");
        EXPECT_EQ(Navigator::instance().currentRoute(), "/homeSR");
    }
}

TEST_F(ChannelScreensTest, PagesUnderThePickerGoAsSoonAsAnotherSchoolIsChosen) {
    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({school("501", "1"), school("502", "1")})}});
    // The new school loads slowly: until it has, the switch leaves the stack as it is.
    auto &channels = start();
    channels.selectedChannel.set(ChannelsModel::fromJson(school("501", "1")));
    fireAndForget(Navigator::instance().offAllNamed("/addNotesPage"), "open");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/addNotesPage"; }));
    QPointer<QWidget> schoolsPage = Navigator::instance().currentPage();
    fireAndForget(Navigator::instance().toNamed("/SwitchChannels"), "picker");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<SwitchChannels *>(Navigator::instance().currentPage()); }));
    auto *picker = qobject_cast<SwitchChannels *>(Navigator::instance().currentPage());
    ASSERT_TRUE(testutil::waitUntil([picker] { return picker->hasLoaded() && picker->cards().size() == 2; }, testutil::scaledWaitMs(8000)));

    KChannelsCard *other = nullptr;
    for (KChannelsCard *c : picker->cards())
        if (c->title() == "School 502")
            other = c;
    ASSERT_TRUE(other);
    backend.hold("getChannelInfo"); // the new school loads only once Back has been pressed
    other->actionButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return channels.selectedChannel.get().ChannelID == "502"; }));
    // Before the new school has loaded, Back finds no page of the school left.
    EXPECT_FALSE(Navigator::instance().hasPage("/addNotesPage"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(schoolsPage.isNull());
    Navigator::instance().back();
    EXPECT_EQ(Navigator::instance().currentRoute(), "/SwitchChannels");
    backend.release("getChannelInfo");
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/homeSR"; }, testutil::scaledWaitMs(8000)));
}

TEST_F(ChannelScreensTest, EnteringASchoolOverUnsavedInputAsksFirst) {
    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({school("501", "1"), school("502", "1")})}});
    auto &channels = start();
    channels.selectedChannel.set(ChannelsModel::fromJson(school("501", "1")));
    fireAndForget(Navigator::instance().offAllNamed("/addNotesPage"), "open");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/addNotesPage"; }));
    QPointer<QWidget> notes = Navigator::instance().currentPage();
    auto *field = notes->findChild<KTextField *>("titleField");
    ASSERT_TRUE(field);
    auto *title = qobject_cast<QLineEdit *>(field->editor());
    ASSERT_TRUE(title);
    title->setText("Sports day kit");
    fireAndForget(Navigator::instance().toNamed("/SwitchChannels"), "picker");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<SwitchChannels *>(Navigator::instance().currentPage()); }));
    auto *picker = qobject_cast<SwitchChannels *>(Navigator::instance().currentPage());
    ASSERT_TRUE(testutil::waitUntil([picker] { return picker->hasLoaded() && picker->cards().size() == 2; }, testutil::scaledWaitMs(8000)));
    auto enterOther = [picker] {
        for (KChannelsCard *c : picker->cards())
            if (c->title() == "School 502")
                c->actionButton()->handleTap();
    };
    auto answer = [this](bool discard) {
        QWidget *d = dialog();
        ASSERT_TRUE(d);
        ASSERT_TRUE(d->findChild<QWidget *>("leaveInputMessage"));
        auto *rows = d->findChild<KButtonRows *>("leaveInputButtons");
        ASSERT_TRUE(rows);
        (discard ? rows->rightButton() : rows->leftButton())->handleTap();
    };

    enterOther();
    answer(false); // Keep Editing: nothing changes
    settle(300);
    EXPECT_EQ(channels.selectedChannel.get().ChannelID, "501");
    ASSERT_TRUE(notes);
    EXPECT_EQ(title->text(), "Sports day kit");
    EXPECT_FALSE(backend.last("getUserMenu") && backend.last("getUserMenu")->field("SID") == "502");

    enterOther();
    answer(true);
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/homeSR"; }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(channels.selectedChannel.get().ChannelID, "502");
}

// The directory is searched for the words typed: blanks around them are none and a run of them
// inside is one, so a name typed with two spaces finds the school; the marks a name may hold
// (an apostrophe, a quote, '%', '_', a backslash) and a long text go as typed.
TEST_F(ChannelScreensTest, TheDirectoryIsSearchedForTheWordsTyped) {
    start();
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    ChannelSearchJoinView *join = p->joinView();
    ASSERT_TRUE(testutil::waitUntil([&] { return !Di::find<ChannelController>().isSearching.get(); }));
    const QString longText = QString(500, QLatin1Char('k'));
    const std::pair<QString, QString> cases[] = {
        {"Sample  High", "Sample High"},
        {"  Sample High School ", "Sample High School"},
        {"Sample \t High", "Sample High"},
        {"St John's \"Hill\"", "St John's \"Hill\""},
        {"100% _club\\", "100% _club\\"},
        {"מכללת  הגליל", "מכללת הגליל"},
        {longText, longText},
    };
    for (const auto &[typed, words] : cases) {
        SCOPED_TRACE(typed.left(40).toStdString());
        const int before = backend.count("searchChannels");
        join->searchField()->setText(typed);
        join->performSearch();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("searchChannels") == before + 1; }));
        EXPECT_EQ(backend.last("searchChannels")->field("search"), words);
        ASSERT_TRUE(testutil::waitUntil([&] { return !Di::find<ChannelController>().isSearching.get(); }));
    }
}

TEST_F(ChannelScreensTest, SearchWaitsForTwoCharactersFiltersByTypeAndJoins) {
    start();
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    ChannelSearchJoinView *join = p->joinView();
    ASSERT_TRUE(testutil::waitUntil([&] {
        auto *t = join->findChild<QLabel *>("searchEmptyTitle");
        return t && t->text() == "No organizations in South Africa";
    }));
    backend.clearRequests();

    join->searchField()->setText("h");
    EXPECT_FALSE(join->isDebouncing());
    Json hits{{"success", true},
              {"data", Json{{"channels", Json::array({Json{{"ID", "513"}, {"SchoolName", "Hill Club"}, {"org_type", "club"}}})},
                            {"total", 1}}}};
    backend.reply("searchChannels", hits);
    join->searchField()->setText("hi");
    EXPECT_TRUE(join->isDebouncing());
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("searchChannels") == 1; }));
    EXPECT_EQ(backend.last("searchChannels")->field("search"), "hi");
    ASSERT_TRUE(testutil::waitUntil([&] { return join->header()->text() == "1 result"; }));
    auto cards = join->findChildren<KChannelsCard *>();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0]->title(), "Hill Club (Clubs)");

    // The chip of the chosen type toggles back to every type.
    QPushButton *clubs = nullptr;
    for (QPushButton *chip : join->typeChips())
        if (chip->property("orgType").toString() == "club")
            clubs = chip;
    ASSERT_TRUE(clubs);
    clubs->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("searchChannels") == 2; }));
    EXPECT_EQ(backend.last("searchChannels")->field("org_type"), "club");
    testutil::waitUntil([&] { return !Di::find<ChannelController>().isSearching.get(); });
    clubs->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("searchChannels") == 3; }));
    EXPECT_EQ(backend.last("searchChannels")->field("org_type"), "");
    testutil::waitUntil([&] { return !Di::find<ChannelController>().isSearching.get(); });

    // A country outside the table is named by its code.
    backend.reply("searchChannels", Json{{"success", true}, {"data", Json{{"channels", Json::array()}, {"total", 0}}}});
    Di::find<ChannelController>().searchCountry.set("XX");
    join->performSearch();
    ASSERT_TRUE(testutil::waitUntil([&] {
        auto *t = join->findChild<QLabel *>("searchEmptyTitle");
        return t && t->text() == "No organizations in XX";
    }));

    backend.reply("searchChannels", hits);
    join->performSearch();
    ASSERT_TRUE(testutil::waitUntil([&] { return join->findChildren<KChannelsCard *>().size() == 1; }));
    backend.reply("addChannel", Json{{"success", true}});
    join->findChildren<KChannelsCard *>()[0]->actionButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addChannel") == 1; }));
    EXPECT_EQ(backend.last("addChannel")->field("ID"), "513");
    ASSERT_TRUE(testutil::waitUntil([&] { return Di::find<ChannelController>().selectedChannel.get().ChannelID == "513"; }, testutil::scaledWaitMs(8000)));
}

// A press on the picker outside a field takes the keyboard from the search typed in; a press on the
// search field leaves it there.
TEST_F(ChannelScreensTest, APressOutsideAFieldTakesTheKeyboardFromTheSearch) {
    start();
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    ChannelSearchJoinView *join = p->joinView();
    p->window()->activateWindow();
    // hasFocus() below needs the window active, which the platform reports after a round trip.
    ASSERT_TRUE(QTest::qWaitForWindowActive(p->window()));
    p->frame()->tabStrip()->setCurrentIndex(1);
    QLineEdit *field = join->searchField();
    ASSERT_TRUE(field);
    const struct {
        const char *name;
        QWidget *pressed;
        bool keeps;
    } cases[] = {{"the search field", field, true},
                 {"the results", join->results()->viewport(), false},
                 {"the search panel", join->findChild<QWidget *>("searchPanel"), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.pressed);
        field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(testutil::waitUntil([&] { return p->window()->focusWidget() == field; }));
        QTest::mousePress(c.pressed, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseRelease(c.pressed, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(field->hasFocus(), c.keeps);
    }
}

// The filters stand in a white panel with a light shadow under it, as the cards have.
TEST_F(ChannelScreensTest, TheSearchPanelCastsALightShadow) {
    start();
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    p->frame()->tabStrip()->setCurrentIndex(1);
    ChannelSearchJoinView *join = p->joinView();
    auto *panel = join->findChild<QWidget *>("searchPanel");
    ASSERT_TRUE(panel);
    testutil::waitUntil([&] { return !Di::find<ChannelController>().isSearching.get(); });
    const QImage shot = join->grab().toImage();
    const QRect box = panel->geometry();
    const int x = box.center().x();
    const QColor under(shot.pixel(x, box.bottom() + 2)), away(shot.pixel(x, box.bottom() + 7));
    EXPECT_LT(under.lightness() + 3, away.lightness()) << under.name().toStdString() << " against " << away.name().toStdString();
    EXPECT_EQ(QColor(shot.pixel(x, box.bottom() - 4)), QColor(Qt::white));
}

// While the picker reads the user's lists, before its first search, the Join tab waits with a
// spinner: it said "No organizations in South Africa" for as long as the lists took. The first
// search is sent when it was (after the lists), and what it finds, none here, is said then.
TEST_F(ChannelScreensTest, TheJoinTabWaitsForItsFirstSearchRatherThanSayNoneIsThere) {
    start();
    backend.hold("getUserChannelV2");
    fireAndForget(Navigator::instance().offAllNamed("/SwitchChannels"), "open");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getUserChannelV2") == 1; }));
    auto *p = qobject_cast<SwitchChannels *>(Navigator::instance().currentPage());
    ASSERT_TRUE(p);
    ChannelSearchJoinView *join = p->joinView();
    const auto spins = [&] {
        for (KSmallSpinner *s : join->results()->findChildren<KSmallSpinner *>())
            if (s->isVisibleTo(join))
                return true;
        return false;
    };
    testutil::drainEvents();
    EXPECT_FALSE(join->findChild<QLabel *>("searchEmptyTitle"));
    EXPECT_TRUE(spins());
    EXPECT_EQ(backend.count("searchChannels"), 0);

    backend.release("getUserChannelV2");
    ASSERT_TRUE(testutil::waitUntil([&] {
        auto *t = join->findChild<QLabel *>("searchEmptyTitle");
        return t && t->text() == "No organizations in South Africa";
    }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(backend.count("searchChannels"), 1);
    EXPECT_FALSE(spins());
}

// A hit without an id is listed as found, but offers no Join: the backend could add no school for it.
TEST_F(ChannelScreensTest, ASearchHitWithoutAnIdOffersNoJoin) {
    start();
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    ChannelSearchJoinView *join = p->joinView();
    ASSERT_TRUE(testutil::waitUntil([&] { return join->findChild<QLabel *>("searchEmptyTitle"); }));
    testutil::waitUntil([&] { return !Di::find<ChannelController>().isSearching.get(); });
    backend.reply("searchChannels",
                  Json{{"success", true},
                       {"data", Json{{"channels", Json::array({Json{{"ID", "513"}, {"SchoolName", "Hill High"}},
                                                               Json{{"SchoolName", "Hill Primary"}}, Json{{"ID", " "}, {"SchoolName", "Hillside"}}})},
                                     {"total", 3}}}});
    join->searchField()->setText("hill");
    ASSERT_TRUE(testutil::waitUntil([&] { return join->findChildren<KChannelsCard *>().size() == 3; }));
    QStringList offered;
    for (KChannelsCard *card : join->findChildren<KChannelsCard *>())
        offered << card->title() + (card->actionButton() ? ": Join" : ": -");
    offered.sort();
    EXPECT_EQ(offered, (QStringList{"Hill High: Join", "Hill Primary: -", "Hillside: -"}));
}

// A parent with incomplete details is sent to the profile after a join that entered the school
// joined as a parent, and only then: a refused join, or one whose roles are chosen on the picker,
// leaves them where the join did, though the school selected before is theirs as a parent.
TEST_F(ChannelScreensTest, OnlyAJoinThatEnteredTheSchoolAsAParentOpensTheProfile) {
    struct Case {
        const char *name;
        Json joinReply;
        Json joined; // the school joined as listed afterwards
        const char *route;
    };
    const Case cases[] = {
        {"entered as a parent", Json{{"success", true}}, school("910", "3"), "/myProfile"},
        {"roles to choose", Json{{"success", true}}, school("910", "", "2,3", "Teacher,Parent", "3001,4001"), "/SwitchChannels"},
        {"refused", Json{{"success", false}}, Json(), "/SwitchChannels"},
    };
    auto &channels = start();
    channels.setParentDetailsCheck(&host, []() -> QCoro::Task<bool> { co_return true; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        channels.selectedChannel.set(ChannelsModel::fromJson(school("501", "3")));
        Json mine = Json::array({school("501", "3")});
        if (!c.joined.is_null())
            mine.push_back(c.joined);
        backend.reply("getUserChannelV2", Json{{"success", true}, {"data", mine}});
        SwitchChannels *p = openPicker();
        ASSERT_TRUE(p);
        ChannelSearchJoinView *join = p->joinView();
        auto &ctrl = Di::find<ChannelController>();
        testutil::waitUntil([&] { return !ctrl.isSearching.get(); });
        backend.reply("searchChannels", Json{{"success", true},
                                             {"data", Json{{"channels", Json::array({Json{{"ID", "910"}, {"SchoolName", "Hill School"}}})},
                                                           {"total", 1}}}});
        join->performSearch();
        ASSERT_TRUE(testutil::waitUntil([&] { return join->cards().size() == 1 && !ctrl.isSearching.get(); }));
        backend.reply("addChannel", c.joinReply);
        routes.clear();
        toaster.shown.clear();
        join->cards().first()->actionButton()->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty(); }, testutil::scaledWaitMs(8000))); // the join's outcome
        if (QLatin1String(c.route) == QLatin1String("/myProfile")) // after the join's last wait and the profile check
            testutil::waitUntil([&] { return Navigator::instance().currentRoute() == QLatin1String(c.route); }, testutil::scaledWaitMs(8000));
        else
            settle(1000); // its last wait, then room for a profile page that must not open
        EXPECT_EQ(Navigator::instance().currentRoute(), c.route) << routes.join(", ").toStdString();
    }
}

// A parent who enters a school as a parent with "Go" (the school's own role, or the first of its
// roles when none is chosen yet) ends on the profile when the parent record is incomplete; one who
// picks the parent role in Choose Role ends on the complete-profile page when the school says the
// profile is incomplete, and at home when it says it is complete. Another role ends at home.
TEST_F(ChannelScreensTest, EnteringASchoolAsAParentChecksTheParentsDetails) {
    struct Case {
        const char *name;
        Json school;
        int role;          // the chooser's button pressed, or -1 for "Go"
        bool complete;     // what the school says of the profile
        const char *where; // a route, or "complete profile"
    };
    const Case cases[] = {
        {"parent", school("601", "3"), -1, false, "/myProfile"},
        {"no role chosen: the first is the parent's", school("602", "", "3", "Parent", "4001"), -1, false, "/myProfile"},
        {"parent picked, profile incomplete", school("603", "", "2,3", "Teacher,Parent", "3001,4001"), 1, false, "complete profile"},
        {"parent picked, profile complete", school("605", "", "2,3", "Teacher,Parent", "3001,4001"), 1, true, "/homeSR"},
        {"teacher", school("604", "2"), -1, false, "/homeSR"},
    };
    auto &channels = start();
    Di::putPermanent<ParentsController>();
    channels.setParentDetailsCheck(&host, []() -> QCoro::Task<bool> { co_return true; }); // the record: incomplete
    auto where = [] {
        QWidget *page = Navigator::instance().currentPage();
        return page && page->objectName() == QLatin1String("completeParentProfile") ? QStringLiteral("complete profile")
                                                                                   : Navigator::instance().currentRoute();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({c.school})}});
        backend.reply("getParentCompleteness", Json{{"success", true}, {"data", Json{{"is_complete", c.complete}}}});
        backend.clearRequests();
        SwitchChannels *p = openPicker();
        ASSERT_TRUE(p);
        ASSERT_EQ(p->cards().size(), 1);
        p->cards().first()->actionButton()->handleTap();
        if (c.role >= 0) {
            QWidget *chooser = dialog();
            ASSERT_TRUE(chooser);
            const QList<KButton *> roles = chooser->findChildren<KButton *>("roleChoice");
            ASSERT_GT(roles.size(), c.role);
            roles[c.role]->handleTap();
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return where() == QLatin1String(c.where); }, testutil::scaledWaitMs(8000)))
            << where().toStdString();
        settle(300); // room for a profile page that must not open after home
        EXPECT_EQ(where(), c.where);
        EXPECT_EQ(channels.selectedChannel.get().ChannelID, QString::fromStdString(c.school["ChannelID"].get<std::string>()));
        if (c.role >= 0) {
            const auto asked = backend.last("getParentCompleteness");
            ASSERT_TRUE(asked);
            EXPECT_EQ(asked->field("PID"), "4001"); // the parent record of the role picked
        }
    }
}

// The profile check answered after another school was chosen, or after a sign-out, sends no one
// to the profile page: it was the last school's parent whose details were incomplete.
TEST_F(ChannelScreensTest, AProfileCheckAnsweredForTheSchoolLeftOpensNoProfile) {
    using namespace channel_screens_test_detail;
    auto &channels = start();
    channels.setParentDetailsCheck(&host, &incompleteAfterAMove);
    const struct {
        const char *name;
        DuringCheck during;
        bool opens;
    } cases[] = {{"nothing changed", DuringCheck::Nothing, true},
                 {"another school", DuringCheck::OtherSchool, false},
                 {"signed out", DuringCheck::SignedOut, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KvStore::instance().setString("TOKEN", kToken);
        channels.selectedChannel.set(ChannelsModel::fromJson(school("501", "3")));
        fireAndForget(Navigator::instance().offAllNamed("/SwitchChannels"), "open");
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/SwitchChannels"; }));
        g_duringCheck = c.during;
        EXPECT_EQ(testutil::await(channels.sendParentToProfileIfIncomplete()), c.opens);
        if (c.opens)
            testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/myProfile"; });
        else
            settle(100); // room for a profile page that must not open
        EXPECT_EQ(Navigator::instance().currentRoute() == "/myProfile", c.opens) << Navigator::instance().currentRoute().toStdString();
    }
    g_duringCheck = DuringCheck::Nothing;
    KvStore::instance().setString("TOKEN", kToken);
}

// A search that got no answer, or one of another shape, is not "No organizations in South Africa":
// it says so, with Retry. No hits at all still says none.
TEST_F(ChannelScreensTest, ASearchWithoutAnAnswerSaysSoAndRetries) {
    start();
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    ChannelSearchJoinView *join = p->joinView();
    ASSERT_TRUE(testutil::waitUntil([&] { return join->findChild<QLabel *>("searchEmptyTitle") != nullptr; }));
    auto &channels = Di::find<ChannelController>();
    // A server error, and a refusal (whose stand-in is no page of hits): neither is "none found".
    const StandInReply failures[] = {
        StandInReply::json(Json{{"success", true}, {"data", Json{{"channels", Json::array()}, {"total", 0}}}}, 500),
        StandInReply::json(Json{{"success", false}, {"desc", "Search is closed for maintenance"}}),
        // Of another shape: one hit's map for the hits, numbers for hits, a text for the page.
        StandInReply::json(Json{{"success", true}, {"data", Json{{"channels", Json{{"ID", "513"}, {"SchoolName", "Hill School"}}}, {"total", 1}}}}),
        StandInReply::json(Json{{"success", true}, {"data", Json{{"channels", Json::array({513, 514})}, {"total", 2}}}}),
        StandInReply::json(Json{{"success", true}, {"data", "Query failed"}})};
    for (const StandInReply &failure : failures) {
        SCOPED_TRACE(failure.body.toStdString());
        backend.replySequence("searchChannels", {failure});
        join->performSearch();
        LoadFailedView *failed = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            return !channels.isSearching.get() && (failed = join->findChild<LoadFailedView *>("searchLoadFailed")) != nullptr;
        }));
        EXPECT_FALSE(join->findChild<QLabel *>("searchEmptyTitle"));
        EXPECT_EQ(failed->message(), "Organizations could not be loaded.");

        backend.reply("searchChannels",
                      Json{{"success", true},
                           {"data", Json{{"channels", Json::array({Json{{"ID", "513"}, {"SchoolName", "Hill School"}}})}, {"total", 1}}}});
        const int asked = backend.count("searchChannels");
        failed->retryButton()->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return join->findChildren<KChannelsCard *>().size() == 1; }));
        EXPECT_EQ(backend.count("searchChannels"), asked + 1);
        EXPECT_FALSE(join->findChild<LoadFailedView *>("searchLoadFailed"));
    }
    for (const Json &none : {Json{{"channels", Json::array()}, {"total", 0}}, Json::array()}) {
        backend.reply("searchChannels", Json{{"success", true}, {"data", none}});
        join->performSearch();
        ASSERT_TRUE(testutil::waitUntil([&] { return !channels.isSearching.get() && join->findChild<QLabel *>("searchEmptyTitle"); }))
            << dumpJsonText(none).toStdString();
        EXPECT_FALSE(join->findChild<LoadFailedView *>("searchLoadFailed"));
    }
}

TEST_F(ChannelScreensTest, AFurtherPageAddsItsCardsAmongThoseShownAndKeepsThem) {
    start();
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    ChannelSearchJoinView *join = p->joinView();
    // 40 schools in two pages: the even numbers first, the odd ones second (slow), so that the
    // second page's cards go in between the first page's.
    backend.replyWith("searchChannels", [](const StandInRequest &req) {
        const int page = req.field("page").toInt();
        Json hits = Json::array();
        for (int i = page - 1; i < 40; i += 2)
            hits.push_back(
                Json{{"ID", std::to_string(700 + i)}, {"SchoolName", QStringLiteral("School %1").arg(i, 2, 10, QLatin1Char('0'))}});
        StandInReply r = StandInReply::json(Json{{"success", true}, {"data", Json{{"channels", hits}, {"total", 40}}}});
        r.delayMs = page == 2 ? 300 : 0;
        return r;
    });
    auto &channels = Di::find<ChannelController>();
    testutil::waitUntil([&] { return !channels.isSearching.get(); });
    join->performSearch();
    ASSERT_TRUE(testutil::waitUntil([&] { return join->cards().size() == 20 && !channels.isSearching.get(); }));
    QList<QPointer<KChannelsCard>> firstPage;
    for (KChannelsCard *c : join->cards())
        firstPage << c;
    auto *more = join->findChild<QWidget *>("moreResultsRow");
    ASSERT_TRUE(more);
    EXPECT_FALSE(more->isHidden());

    fireAndForget(channels.loadMoreSearchResults(), "next page");
    ASSERT_TRUE(testutil::waitUntil([&] { return channels.isSearching.get(); }));
    EXPECT_EQ(join->cards(), (QList<KChannelsCard *>(firstPage.cbegin(), firstPage.cend()))); // searching only shows the spinner
    EXPECT_FALSE(more->findChild<KSmallSpinner *>()->isHidden());

    ASSERT_TRUE(testutil::waitUntil([&] { return !channels.isSearching.get(); }));
    ASSERT_EQ(join->cards().size(), 40);
    EXPECT_EQ(join->findChildren<KChannelsCard *>().size(), 40);
    EXPECT_EQ(join->cards().first(), firstPage.first().data());
    for (const QPointer<KChannelsCard> &c : firstPage)
        EXPECT_TRUE(c);
    QStringList titles, sorted;
    for (KChannelsCard *c : join->cards())
        titles << c->title();
    for (int i = 0; i < 40; ++i)
        sorted << QStringLiteral("School %1").arg(i, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(titles, sorted);
    EXPECT_EQ(join->header()->text(), "40 results");
    EXPECT_TRUE(more->isHidden()); // all 40 are in

    // A new search replaces the cards.
    backend.reply("searchChannels", Json{{"success", true},
                                         {"data", Json{{"channels", Json::array({Json{{"ID", "513"}, {"SchoolName", "Hill Club"}}})},
                                                       {"total", 1}}}});
    join->performSearch();
    ASSERT_TRUE(testutil::waitUntil([&] { return join->cards().size() == 1 && !channels.isSearching.get(); }));
    EXPECT_EQ(join->cards().first()->title(), "Hill Club");
    EXPECT_EQ(join->findChildren<KChannelsCard *>().size(), 1);
}

// A further page that got no answer is said under the cards, with Retry, which asks for it again:
// the cards shown are not all the organizations there are.
TEST_F(ChannelScreensTest, AFurtherPageWithoutAnAnswerSaysSoUnderTheCardsAndRetries) {
    start();
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    ChannelSearchJoinView *join = p->joinView();
    auto &channels = Di::find<ChannelController>();
    testutil::waitUntil([&] { return !channels.isSearching.get(); });
    auto pageOf = [](int from, int count) {
        Json hits = Json::array();
        for (int i = from; i < from + count; ++i)
            hits.push_back(Json{{"ID", std::to_string(700 + i)}, {"SchoolName", QStringLiteral("School %1").arg(i, 2, 10, QLatin1Char('0'))}});
        return StandInReply::json(Json{{"success", true}, {"data", Json{{"channels", hits}, {"total", 35}}}});
    };
    StandInReply broken = pageOf(20, 15);
    broken.truncate = true;
    backend.replySequence("searchChannels", {pageOf(0, 20), broken, pageOf(20, 15)});
    join->performSearch();
    ASSERT_TRUE(testutil::waitUntil([&] { return join->cards().size() == 20 && !channels.isSearching.get(); }));
    auto *more = join->findChild<QWidget *>("moreResultsRow");
    ASSERT_TRUE(more);
    auto *failed = more->findChild<LoadFailedView *>("moreResultsFailed");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isHidden());

    await(channels.loadMoreSearchResults());
    EXPECT_EQ(join->cards().size(), 20);
    EXPECT_FALSE(more->isHidden());
    EXPECT_FALSE(failed->isHidden());
    EXPECT_EQ(failed->message(), "More organizations could not be loaded.");

    failed->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return join->cards().size() == 35 && !channels.isSearching.get(); }));
    EXPECT_EQ(backend.last("searchChannels")->field("page"), "2");
    EXPECT_TRUE(more->isHidden());
    EXPECT_TRUE(failed->isHidden());
}

// Where the hits shown do not fill the results (a tall window, or one made taller), there is no
// scroll bar to reach the rest: the next page is asked for while the list's end is in sight, one
// page at a time, each after the one before is shown, until the view fills; a page that adds no
// hits stops it, though the backend still says there are more.
TEST_F(ChannelScreensTest, FurtherPagesFillAViewTheFirstDoesNotAndStopAtAnEmptyPage) {
    start();
    host.resize(900, 1500);
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    p->frame()->tabStrip()->setCurrentIndex(1);
    ChannelSearchJoinView *join = p->joinView();
    auto &channels = Di::find<ChannelController>();
    testutil::waitUntil([&] { return !channels.isSearching.get(); });
    QScrollBar *bar = join->results()->verticalScrollBar();
    for (const int lastFull : {1000, 2}) {
        SCOPED_TRACE(lastFull);
        // Pages of one of 90 schools, each after a while; past page lastFull a page holds none.
        QList<std::pair<int, qsizetype>> asked; // each request's page, and the cards shown when it was sent
        backend.replyWith("searchChannels", [&](const StandInRequest &req) {
            const int page = req.field("page").toInt();
            asked.append({page, join->cards().size()});
            Json hits = Json::array();
            for (int i = page - 1; page <= lastFull && i < page && i < 90; ++i)
                hits.push_back(Json{{"ID", std::to_string(700 + i)}, {"SchoolName", QStringLiteral("School %1").arg(i, 2, 10, QLatin1Char('0'))}});
            StandInReply r = StandInReply::json(Json{{"success", true}, {"data", Json{{"channels", hits}, {"total", 90}}}});
            r.delayMs = 40;
            return r;
        });
        join->performSearch();
        if (lastFull == 2) {
            ASSERT_TRUE(testutil::waitUntil([&] { return asked.size() >= 3 && !channels.isSearching.get(); }));
            testutil::waitUntil([] { return false; }, 500);
            EXPECT_EQ(asked.size(), 3);
            EXPECT_EQ(join->cards().size(), 2);
            EXPECT_EQ(backend.last("searchChannels")->field("page"), "3");
            continue;
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return bar->maximum() > 0 && !channels.isSearching.get(); }))
            << join->cards().size() << " cards";
        testutil::waitUntil([] { return false; }, 300); // no more pages once the view is full
        EXPECT_TRUE(testutil::settle());                 // and any asked for before it filled is shown
        const qsizetype filled = asked.size();
        EXPECT_GT(filled, 2);
        EXPECT_LT(join->cards().size(), 90); // it stops once the view is full
        for (qsizetype k = 0; k < asked.size(); ++k) {
            EXPECT_EQ(asked[k].first, k + 1);
            EXPECT_EQ(asked[k].second, k) << "page " << k + 1 << " asked for while one was out";
        }
        // The window made taller brings the end into sight again: more pages until it fills.
        host.resize(900, 2600);
        ASSERT_TRUE(testutil::waitUntil([&] { return asked.size() > filled && bar->maximum() > 0 && !channels.isSearching.get(); }));
        testutil::waitUntil([] { return false; }, 300);
        EXPECT_TRUE(testutil::settle());
        for (qsizetype k = 0; k < asked.size(); ++k) {
            EXPECT_EQ(asked[k].first, k + 1);
            EXPECT_EQ(asked[k].second, k);
        }
        EXPECT_EQ(join->cards().size(), asked.size());
    }
}

// At 800x600 the type chips' line scrolls sideways: every chip shows whole above its scroll bar.
TEST_F(ChannelScreensTest, TypeChipsShowWholeOnASmallWindow) {
    start();
    host.resize(800, 600);
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    p->frame()->tabStrip()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    const QList<QPushButton *> chips = p->joinView()->typeChips();
    ASSERT_FALSE(chips.isEmpty());
    QWidget *viewport = chips.first()->parentWidget()->parentWidget();
    auto *area = qobject_cast<QScrollArea *>(viewport->parentWidget());
    ASSERT_TRUE(area);
    ASSERT_TRUE(testutil::waitUntil([&] { return area->horizontalScrollBar()->maximum() > 0; }));
    QCoreApplication::processEvents();
    for (QPushButton *chip : chips) {
        SCOPED_TRACE(chip->accessibleName().toStdString());
        EXPECT_LE(chip->mapTo(viewport, QPoint(0, chip->height())).y(), viewport->height());
    }
}

// The type chips are filters that are on or off: each is said as a toggle, checked while its type is
// chosen and only then, and Space on the focused chip switches it on and off as a click does. They
// were plain buttons whose state a screen reader heard only as a description.
TEST_F(ChannelScreensTest, TypeChipsAreTogglesThatSpaceSwitches) {
    auto &channels = start();
    backend.reply("searchChannels", Json{{"success", true}, {"data", Json{{"channels", Json::array()}, {"total", 0}}}});
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *join = new ChannelSearchJoinView;
    layout->addWidget(join);
    window.resize(1000, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QList<QPushButton *> chips = join->typeChips();
    ASSERT_GE(chips.size(), 2);
    const auto chip = [&](const char *type) -> QPushButton * {
        for (QPushButton *c : chips)
            if (c->property("orgType").toString() == QLatin1String(type))
                return c;
        return nullptr;
    };
    const auto checkedTypes = [&] {
        QStringList on;
        for (QPushButton *c : chips) {
            QAccessibleInterface *said = QAccessible::queryAccessibleInterface(c);
            EXPECT_TRUE(said && said->state().checkable) << c->accessibleName().toStdString();
            EXPECT_EQ(said && said->state().checked, c->isChecked()) << c->accessibleName().toStdString();
            if (c->isChecked())
                on << c->accessibleName();
        }
        return on.join(',');
    };
    QPushButton *all = chip("");
    QPushButton *clubs = chip("club");
    QPushButton *schools = chip("school");
    ASSERT_TRUE(all && clubs && schools);
    EXPECT_EQ(checkedTypes(), "All"); // no type chosen: every type

    const struct {
        QPushButton *pressed;
        const char *checked; // the types said on afterwards
        const char *sent;    // the type the search asked for
    } steps[] = {{clubs, "Clubs", "club"}, {schools, "Schools", "school"}, {schools, "All", ""}, {clubs, "Clubs", "club"}, {all, "All", ""}};
    int searches = backend.count("searchChannels");
    for (const auto &step : steps) {
        SCOPED_TRACE(step.pressed->accessibleName().toStdString() + " -> '" + step.checked + "'");
        step.pressed->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(testutil::waitUntil([&] { return step.pressed->hasFocus(); }));
        QTest::keyClick(step.pressed, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("searchChannels") == searches + 1; }));
        searches = backend.count("searchChannels");
        EXPECT_EQ(backend.last("searchChannels")->field("org_type"), step.sent);
        EXPECT_EQ(channels.searchOrgType.get(), step.sent);
        EXPECT_EQ(checkedTypes(), step.checked);
        testutil::waitUntil([&] { return !channels.isSearching.get(); });
    }
}

// An e-mail address is the same in any case: a creator listed as "Principal@Sample.School" who
// signs in as principal@sample.school gets the Create tab.
TEST_F(ChannelScreensTest, SchoolCreatorsAreKnownByTheirAddressInAnyCase) {
    Settings::setOverride("school_creator_accounts", "someone@else.org, Principal@Sample.School ");
    const std::pair<const char *, bool> rows[] = {{"principal@sample.school", true}, {"PRINCIPAL@SAMPLE.SCHOOL", true},
                                                  {"someone@ELSE.org", true},        {"principal@sample.schools", false},
                                                  {"", false}};
    for (const auto &[email, may] : rows)
        EXPECT_EQ(SwitchChannels::maySchoolsBeCreatedBy(QString::fromLatin1(email)), may) << email;
    start();
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->tabTitles().last(), "Create");
}

TEST_F(ChannelScreensTest, CreateChecksTheFormNeedsALogoAndKeepsTheInputOnRefusal) {
    Settings::setOverride("school_creator_accounts", "principal@sample.school");
    start();
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->tabTitles().last(), "Create");
    p->tabController()->setIndex(2);
    ChannelCreateView *form = p->createView();

    await(form->add());
    ASSERT_TRUE(FormChecks::openDialog());
    FormChecks::closeDialog();
    const QStringList values{"Hill School", "0123", "office@hill.org", "hill.org", "PO 1", "1 Road", "0124", "0125"};
    for (int i = 0; i < values.size(); ++i)
        form->fields()[i]->controller()->setText(values[i]);
    toaster.shown.clear();
    await(form->add());
    EXPECT_TRUE(toastTexts().join("|").contains("Please select a logo")) << toastTexts().join("|").toStdString();
    EXPECT_EQ(backend.count("createChannel"), 0);
    // No field holds the logo: Choose Logo takes the keyboard and a screen reader there hears why.
    EXPECT_EQ(form->window()->focusWidget(), form->chooseLogoButton());
    EXPECT_EQ(form->chooseLogoButton()->accessibleDescription(), "Please select a logo");

    form->defaultLogoButton()->handleTap();
    EXPECT_EQ(form->chosenLogoPath(), "logos/Default.jpg");
    backend.reply("createChannel", Json{{"success", false}, {"desc", "Name in use"}});
    toaster.shown.clear();
    await(form->add());
    EXPECT_EQ(backend.last("createChannel")->field("Logo"), "logos/Default.jpg");
    EXPECT_EQ(backend.last("createChannel")->field("Tel"), "0125");
    EXPECT_FALSE(toastTexts().join("|").contains("School created successfully!"));
    EXPECT_EQ(form->fields()[0]->text(), "Hill School");

    backend.reply("createChannel", Json{{"success", true}, {"data", Json{{"ID", "600"}}}});
    await(form->add());
    EXPECT_TRUE(toastTexts().join("|").contains("School created successfully!"));
    EXPECT_TRUE(form->fields()[0]->text().isEmpty());
    EXPECT_TRUE(form->chosenLogoPath().isEmpty());
    EXPECT_EQ(p->tabController()->index(), 0);
}

// The form stands taller than its tab (at 800 x 600, and at 1280 x 720 too): moving through it
// with Tab brings each part into view, down to "Add".
TEST_F(ChannelScreensTest, TabBringsEveryPartOfTheCreateFormIntoViewOnASmallWindow) {
    Settings::setOverride("school_creator_accounts", "principal@sample.school");
    start();
    host.resize(800, 600);
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    p->tabController()->setIndex(2);
    QCoreApplication::processEvents();
    ChannelCreateView *form = p->createView();
    ASSERT_TRUE(testutil::waitUntil([&] { return form->isVisible() && form->height() > 0; }));
    QList<QWidget *> parts;
    for (KTextField *f : form->fields())
        parts << f->editor();
    parts << form->chooseLogoButton() << form->defaultLogoButton() << form->addButton();
    parts.first()->setFocus(Qt::TabFocusReason);
    for (QWidget *part : parts) {
        SCOPED_TRACE(part->accessibleName().toStdString());
        for (int presses = 0; presses < 40 && host.focusWidget() != part && host.focusWidget(); ++presses)
            QTest::keyClick(host.focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(host.focusWidget(), part);
        QCoreApplication::processEvents();
        const QRect shown(part->mapTo(&host, QPoint(0, 0)), part->size());
        EXPECT_TRUE(host.rect().contains(shown)) << shown.y() << "+" << shown.height() << " in " << host.height();
    }
}

// A create that fails says so once: the gateway shows a refusal's reason, the form says the rest;
// one without a reply is not called failed.
TEST_F(ChannelScreensTest, AFailedCreateSaysSoOnceAndKeepsTheForm) {
    start();
    ChannelCreateView form;
    const QStringList values{"Hill School", "0123", "office@hill.org", "hill.org", "PO 1", "1 Road", "0124", "0125"};
    for (int i = 0; i < values.size(); ++i)
        form.fields()[i]->controller()->setText(values[i]);
    form.defaultLogoButton()->handleTap();
    const QString failed = "Error: Failed to create school. Please try again.";
    StandInReply slow = StandInReply::json(Json{{"success", true}});
    slow.delayMs = 3000;
    const struct {
        const char *name;
        StandInReply reply;
        QStringList toasts;
    } cases[] = {
        // It may have been created: a second "Add" would make a second school.
        {"no reply in time", slow,
         {"Error: No reply came in time: the school may have been created. Please check your schools before creating it again."}},
        {"server error", StandInReply::json(Json{{"success", true}}, 500), {failed}},
        {"refused without a reason", StandInReply::json(Json{{"success", false}}), {failed}},
        {"refused with a reason", StandInReply::json(Json{{"success", false}, {"desc", "Name in use"}}), {"Error: Name in use"}},
        // Answers that confirm nothing: no school was said to be made.
        {"empty body", StandInReply{}, {failed}},
        {"error map at status 200", StandInReply::json(Json{{"error", "Internal server error"}}), {failed}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.replySequence("createChannel", {c.reply});
        if (c.reply.delayMs) { // the others are answered however slow the machine
            replyLimitUntilSent("createChannel");
        }
        toaster.shown.clear();
        await(form.add());
        EXPECT_EQ(toastTexts(), c.toasts);
        EXPECT_EQ(form.fields()[0]->text(), "Hill School");
        EXPECT_EQ(form.chosenLogoPath(), "logos/Default.jpg");
    }
}

// An email the form refuses was said only in the message bar, with the keyboard left on Add: the
// email field takes the keyboard, shows the reason under it and says it to a screen reader; the
// email typed stays and nothing is sent.
TEST_F(ChannelScreensTest, AnEmailRefusedTakesTheKeyboardAndSaysWhy) {
    start();
    ChannelCreateView form;
    form.resize(800, 600);
    form.show();
    const QStringList values{"Hill School", "0123", "office at hill", "hill.org", "PO 1", "1 Road", "0124", "0125"};
    for (int i = 0; i < values.size(); ++i)
        form.fields()[i]->controller()->setText(values[i]);
    form.defaultLogoButton()->handleTap();
    form.addButton()->setFocus(Qt::TabFocusReason);
    await(form.add());
    EXPECT_EQ(toastTexts(), QStringList{"Error: Please add valid email address"});
    QWidget *email = form.fields()[2]->editor();
    EXPECT_EQ(form.focusWidget(), email);
    EXPECT_EQ(email->accessibleDescription(), "Please add valid email address");
    EXPECT_EQ(form.fields()[2]->text(), "office at hill");
    EXPECT_EQ(backend.count("createChannel"), 0);
}

// A school's name of invisible marks alone (a zero-width space and a word joiner pasted from a web
// page) is no name: the form asks for one and creates nothing.
TEST_F(ChannelScreensTest, ANameOfInvisibleMarksIsAskedFor) {
    start();
    ChannelCreateView form;
    form.resize(800, 600);
    form.show();
    const QStringList values{QString::fromUtf8("\u200B \u2060"), "0123", "office@hill.org", "hill.org", "PO 1", "1 Road", "0124", "0125"};
    for (int i = 0; i < values.size(); ++i)
        form.fields()[i]->controller()->setText(values[i]);
    form.defaultLogoButton()->handleTap();
    await(form.add());
    ASSERT_TRUE(FormChecks::openDialog());
    EXPECT_EQ(FormChecks::openDialog()->findChild<QLabel *>("whoopsLines")->text(), QString::fromUtf8("· Please enter the name\n"));
    FormChecks::closeDialog();
    EXPECT_EQ(backend.count("createChannel"), 0);
}

// A name longer than the card's lines is cut with an ellipsis, its lines shown whole; a short one as
// it is. A screen reader gets the whole name.
TEST_F(ChannelScreensTest, ALongSchoolNameIsCutWithAnEllipsisAfterItsLines) {
    const QString longName = "Hoërskool Sample High School of the Northern Suburbs and the Greater Metropolitan District "
                             "Combined Academy Number One for Boys and Girls";
    for (const QString &name : {longName, QStringLiteral("Beta Academy"), "<b>" + longName + "</b>"}) {
        SCOPED_TRACE(name.toStdString());
        KChannelsCardOptions o;
        o.actionText = "Go >";
        KChannelsCard card(name, o, &host);
        card.resize(500, card.height());
        card.show();
        QCoreApplication::processEvents();
        QLabel *title = card.titleLabel();
        const QStringList lines = title->text().split('\n');
        EXPECT_EQ(title->accessibleName(), name);
        EXPECT_LE(title->heightForWidth(title->width()), title->maximumHeight());
        EXPECT_GE(title->height(), title->heightForWidth(title->width())); // not squeezed under the button
        if (name != "Beta Academy") {
            EXPECT_EQ(lines.size(), 2);
            EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
            EXPECT_EQ(title->toolTip(), KitText::plainToolTip(name)); // markup shown as written
        } else {
            EXPECT_EQ(title->text(), name);
        }
    }
}

TEST_F(ChannelScreensTest, DrawerHeaderShowsTheSchoolUserAndRoleInForce) {
    auto &channels = start();
    struct Case {
        const char *roleId, *roleDesc;
    };
    // A school's own role names may hold "&": shown and said as written, not taken as the mark of
    // an Alt shortcut letter ("R&D Lead" drawn "RD Lead" with the D underlined).
    const Case cases[] = {{"0", "Guest"}, {"1", "Administrator"}, {"2", "Teacher"},         {"3", "Parent"},
                          {"4", "Learner"}, {"9", "Driver"},      {"12", "R&D Lead"},       {"13", "Sport & Culture"}};
    MenuDrawer header;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.roleId);
        Json s = school("501", c.roleId);
        s["roleDesc"] = c.roleDesc;
        s["SchoolName"] = "Sample High";
        channels.selectedChannel.set(ChannelsModel::fromJson(s));
        EXPECT_EQ(header.roleChip()->text().toStdString(), (QString(c.roleDesc).replace("&", "&&") + " >").toStdString());
        EXPECT_TRUE(QKeySequence::mnemonic(header.roleChip()->text()).isEmpty());
        EXPECT_EQ(header.roleChip()->accessibleName(), QString("Role: ") + c.roleDesc + ". Choose role");
        EXPECT_EQ(header.schoolLabel()->accessibleName(), "SAMPLE HIGH");
        EXPECT_EQ(header.userLabel()->accessibleName(), "Thandi Mokoena");
    }
    // A school without a name: an empty first line.
    Json nameless = school("501", "1");
    nameless.erase("SchoolName");
    channels.selectedChannel.set(ChannelsModel::fromJson(nameless));
    EXPECT_TRUE(header.schoolLabel()->accessibleName().isEmpty());

    // The chip opens the chooser for the selected school's roles.
    fireAndForget(Navigator::instance().offAllNamed("/loginScreen"), "open");
    testutil::waitUntil([] { return Navigator::instance().currentPage() != nullptr; });
    channels.selectedChannel.set(ChannelsModel::fromJson(school("501", "1", "1,2,2", "Administrator,Teacher,Coach", "2001,3001,3002")));
    header.roleChip()->click();
    QWidget *chooser = dialog();
    ASSERT_TRUE(chooser);
    QStringList labels;
    for (KButton *b : chooser->findChildren<KButton *>("roleChoice"))
        labels << b->text();
    EXPECT_EQ(labels, QStringList({"Administrator", "Teacher"}));

    MenuDrawer hidden({}, false);
    EXPECT_FALSE(hidden.isVisibleTo(&host));
}

// The role chip is the kit's info chip, pressable: it casts the chip's soft shadow on the header.
TEST_F(ChannelScreensTest, DrawerRoleChipCastsTheInfoChipsShadow) {
    auto &channels = start();
    channels.selectedChannel.set(ChannelsModel::fromJson(school("501", "1")));
    MenuDrawer header([](QPainter &p, const QRectF &r) { p.fillRect(r, QColor::fromRgba(0xFF3279B6)); }, true, &host);
    header.resize(400, 140);
    header.show();
    const QImage shot = header.grab().toImage();
    const QRect chip = header.roleChip()->geometry();
    const int x = chip.center().x();
    const QColor under(shot.pixel(x, chip.bottom() + 2)), away(shot.pixel(x, chip.bottom() + 10));
    EXPECT_LT(under.lightness() + 3, away.lightness()) << under.name().toStdString() << " against " << away.name().toStdString();
}

// The picker's arrow goes back, to the page below or the chosen school's home screen, or
// (straight after sign-in, with neither) opens the drawer: there a screen reader says so, and the
// keyboard's Back does not open the drawer.
TEST_F(ChannelScreensTest, ThePickersArrowIsNamedAfterWhatItDoes) {
    backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({school("501", "1")})}});
    auto &channels = start();
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->frame()->leftButton()->accessibleName(), "Open menu");
    EXPECT_FALSE(KeyboardBack::pressBack());
    EXPECT_FALSE(p->frame()->isDrawerOpen());
    p->frame()->pressLeftButton();
    EXPECT_TRUE(p->frame()->isDrawerOpen());
    p->frame()->closeDrawer();

    channels.selectedChannel.set(ChannelsModel::fromJson(school("501", "1")));
    p = openPicker();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->frame()->leftButton()->accessibleName(), "Back");

    fireAndForget(Navigator::instance().toNamed("/SwitchChannels", {}, false), "over a page");
    ASSERT_TRUE(testutil::waitUntil([p] { return Navigator::instance().currentPage() != p; }));
    auto *over = qobject_cast<SwitchChannels *>(Navigator::instance().currentPage());
    ASSERT_TRUE(over);
    EXPECT_EQ(over->frame()->leftButton()->accessibleName(), "Back");
}

// The drawer of the school picker, before a school is chosen: there is no role in force to show or
// change, so no chip (it read " >", a screen reader said "Role: . Choose role", and a press did
// nothing); it comes once a school is chosen.
TEST_F(ChannelScreensTest, DrawerHeaderWithoutASchoolOffersNoRoleChip) {
    auto &channels = start();
    channels.selectedChannel.set(ChannelsModel{});
    MenuDrawer header;
    header.resize(400, 140);
    header.show();
    QApplication::processEvents();
    EXPECT_FALSE(header.roleChip()->isVisible());
    EXPECT_FALSE(header.roleChip()->isEnabled());
    Json s = school("501", "1");
    s["roleDesc"] = "Administrator";
    channels.selectedChannel.set(ChannelsModel::fromJson(s));
    EXPECT_TRUE(header.roleChip()->isVisible());
    EXPECT_EQ(header.roleChip()->accessibleName(), "Role: Administrator. Choose role");
}

// The drawer is at most 400 pixels wide: a long school or user name is cut with an ellipsis, and
// its tool tip shows it whole (a name that fits has none).
TEST_F(ChannelScreensTest, DrawerHeaderNamesCutShortAreWholeInTheirToolTips) {
    auto &channels = start();
    const QString longName = "Hoërskool Die Wonderlike Langnaam van die Noordelike Voorstede";
    const struct {
        const char *name;
        QString school;
        bool cut;
    } cases[] = {{"long", longName, true}, {"short", "Hill", false}, {"long, looking like markup", "<b>" + longName + "</b>", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Json s = school("501", "1");
        s["SchoolName"] = c.school.toStdString();
        channels.selectedChannel.set(ChannelsModel::fromJson(s));
        MenuDrawer header;
        header.resize(400, 140);
        header.show();
        QApplication::processEvents();
        auto *label = qobject_cast<KElidedLabel *>(header.schoolLabel());
        ASSERT_TRUE(label);
        EXPECT_EQ(label->shownText() != c.school.toUpper(), c.cut) << label->shownText().toStdString();
        EXPECT_EQ(label->toolTip(), c.cut ? KitText::plainToolTip(c.school.toUpper()) : QString());
        EXPECT_EQ(header.userLabel()->toolTip(), QString());
    }
}

TEST_F(ChannelScreensTest, DrawerHeaderShowsMarkupInNamesAsWritten) {
    auto &channels = start();
    Json s = school("501", "1");
    s["SchoolName"] = "<b>Bold</b> <img src=x>";
    channels.selectedChannel.set(ChannelsModel::fromJson(s));
    Json u = user();
    u["Name"] = "<font size=7>Bob";
    Di::find<UserController>().sessionUser.set(UserModel::fromJson(u));
    MenuDrawer header;
    // Left to decide, a label would draw both as markup: "BOLD" with an image, a large "Bob".
    for (QLabel *l : {header.schoolLabel(), header.userLabel()}) {
        SCOPED_TRACE(l->accessibleName().toStdString());
        EXPECT_EQ(l->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(header.schoolLabel()->accessibleName(), "<B>BOLD</B> <IMG SRC=X>");
    EXPECT_EQ(header.userLabel()->accessibleName(), "<font size=7>Bob Mokoena");
}

// The create form gone (Back) while the school is out: what became of it is still said, or a school
// not created would pass for created; once another school is chosen it is said to no one there.
TEST_F(ChannelScreensTest, ASchoolCreatedAfterTheFormWentIsStillSaid) {
    start();
    KvStore::instance().setString("TOKEN", kToken);
    const QString failed = "Failed to create school. Please try again.";
    const struct {
        const char *name;
        StandInReply reply;
        bool otherSchool;
        QString said; // empty: none of the form's own
    } cases[] = {
        {"created", StandInReply::json(Json{{"success", true}, {"data", Json::object()}}), false, "School created successfully!"},
        {"not created", StandInReply::json(Json{{"success", true}}, 500), false, failed},
        {"no reply", StandInReply::json(Json{{"success", true}}, 504), false,
         "No reply came in time: the school may have been created. Please check your schools before creating it again."},
        {"not created, other school", StandInReply::json(Json{{"success", true}}, 500), true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Di::find<ChannelController>().selectedChannel.set(ChannelsModel::fromJson(school("501", "1")));
        auto *form = new ChannelCreateView;
        const QStringList values{"Hill School", "0123", "office@hill.org", "hill.org", "PO 1", "1 Road", "0124", "0125"};
        for (int i = 0; i < values.size(); ++i)
            form->fields()[i]->controller()->setText(values[i]);
        form->defaultLogoButton()->handleTap();
        backend.replySequence("createChannel", {c.reply});
        backend.hold("createChannel"); // answered only once the form has gone (and the school, where it changes)
        const int sent = backend.count("createChannel");
        auto added = std::make_shared<bool>(false);
        fireAndForget(channel_screens_test_detail::markEnded(form->add(), added), "add");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("createChannel") == sent + 1; }));
        delete form;
        if (c.otherSchool)
            Di::find<ChannelController>().selectedChannel.set(ChannelsModel::fromJson(school("502", "1")));
        toaster.shown.clear();
        backend.release("createChannel");
        // The add ends once what became of the school is said (or, at another school, left unsaid).
        ASSERT_TRUE(testutil::waitUntil([&] { return *added; }, testutil::scaledWaitMs(10000)));
        testutil::drainEvents();
        const QString shown = toastTexts().join(" | ");
        if (c.said.isEmpty())
            EXPECT_FALSE(shown.contains(failed)) << shown.toStdString();
        else
            EXPECT_TRUE(shown.contains(c.said)) << shown.toStdString();
    }
}

// A refused create after the logo went up: trying again sends the stored logo rather than
// uploading another copy; a newly picked logo is uploaded again.
TEST_F(ChannelScreensTest, TryingAgainAfterARefusedCreateUploadsTheLogoOnce) {
    Plugins::registerPlugin<IFilePicker>(std::make_shared<channel_screens_test_detail::OnePicture>());
    start();
    KvStore::instance().setString("TOKEN", kToken); // uploads need the session's token
    ChannelCreateView form;
    const QStringList values{"Hill School", "0123", "office@hill.org", "hill.org", "PO 1", "1 Road", "0124", "0125"};
    for (int i = 0; i < values.size(); ++i)
        form.fields()[i]->controller()->setText(values[i]);
    await(form.chooseLogo());
    ASSERT_TRUE(form.hasPickedFile());
    backend.reply("universalUpload", Json{{"success", true}, {"data", Json{{"fileName", "stored-crest.png"}}}});
    backend.reply("createChannel", Json{{"success", false}, {"desc", "Name in use"}});
    await(form.add());
    await(form.add());
    EXPECT_EQ(backend.count("universalUpload"), 1);
    ASSERT_EQ(backend.count("createChannel"), 2);
    EXPECT_EQ(backend.last("createChannel")->field("Logo"), URLS::keyMedia() + "/logos/stored-crest.png");

    await(form.chooseLogo());
    await(form.add());
    EXPECT_EQ(backend.count("universalUpload"), 2);
}

// The name the server stored the logo under is one segment of the school's logo address: a "#",
// "?", "%" or blank in it neither ends the path nor starts a query.
TEST_F(ChannelScreensTest, TheStoredLogoNameIsEncodedInTheLogoAddress) {
    Plugins::registerPlugin<IFilePicker>(std::make_shared<channel_screens_test_detail::OnePicture>());
    start();
    KvStore::instance().setString("TOKEN", kToken);
    const struct {
        const char *stored;
        const char *sent; // after "/logos/"
    } cases[] = {
        {"crest 1.png", "crest%201.png"},
        {"crest#top.png", "crest%23top.png"},
        {"crest?v=2.png", "crest%3Fv%3D2.png"},
        {"100%.png", "100%25.png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        ChannelCreateView form;
        const QStringList values{"Hill School", "0123", "office@hill.org", "hill.org", "PO 1", "1 Road", "0124", "0125"};
        for (int i = 0; i < values.size(); ++i)
            form.fields()[i]->controller()->setText(values[i]);
        await(form.chooseLogo());
        backend.reply("universalUpload", Json{{"success", true}, {"data", Json{{"fileName", c.stored}}}});
        backend.reply("createChannel", Json{{"success", false}, {"desc", "Name in use"}});
        await(form.add());
        ASSERT_TRUE(backend.last("createChannel"));
        const QString logo = backend.last("createChannel")->field("Logo");
        EXPECT_EQ(logo, URLS::keyMedia() + "/logos/" + c.sent);
        EXPECT_EQ(QUrl(logo).fileName(), QString::fromUtf8(c.stored));
    }
}

// The logo chosen (the default one, or the user's own picture) is said as checked, not told by the
// button's blue alone: a blind user hears which logo the school will get, and that one is chosen.
TEST_F(ChannelScreensTest, TheChosenLogoIsSaidAsChecked) {
    Plugins::registerPlugin<IFilePicker>(std::make_shared<channel_screens_test_detail::OnePicture>());
    start();
    ChannelCreateView form;
    const auto checked = [](KButton *b) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(b);
        return a && a->state().checkable && a->state().checked;
    };
    const struct {
        const char *step;
        std::function<void()> act;
        bool own, byDefault;
    } steps[] = {
        {"nothing chosen yet", [] {}, false, false},
        {"default logo", [&form] { form.defaultLogoButton()->handleTap(); }, false, true},
        {"own picture", [&form, this] { await(form.chooseLogo()); }, true, false},
        {"default again", [&form] { form.defaultLogoButton()->handleTap(); }, false, true},
    };
    for (const auto &step : steps) {
        step.act();
        EXPECT_EQ(checked(form.chooseLogoButton()), step.own) << step.step;
        EXPECT_EQ(checked(form.defaultLogoButton()), step.byDefault) << step.step;
    }
}

// A logo goes up only when it is a picture of at most 10 MB: anything else is refused when it is
// picked, says why, and leaves no file chosen (nothing is uploaded at "Add").
TEST_F(ChannelScreensTest, APickedLogoMustBeAPictureOfASensibleSize) {
    auto picker = std::make_shared<channel_screens_test_detail::GivenFile>();
    Plugins::registerPlugin<IFilePicker>(picker);
    start();
    ChannelCreateView form;
    const QByteArray png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    const qint64 tenMb = 10 * 1024 * 1024;
    const struct {
        const char *name;
        PickedFile file;
        const char *told; // nullptr: taken
    } cases[] = {
        {"a picture", {"crest.png", "/tmp/crest.png", png.size(), png}, nullptr},
        {"text named .png", {"notes.png", "/tmp/notes.png", 11, QByteArray("hello world")}, "Error: The file is not a picture."},
        {"empty", {"blank.jpg", "/tmp/blank.jpg", 0, QByteArray()}, "Error: The picture is empty."},
        {"too large on disk", {"huge.png", "/tmp/huge.png", tenMb + 1, QByteArray()}, "Error: The picture is too large (at most 10 MB)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        picker->file = c.file;
        toaster.shown.clear();
        await(form.chooseLogo());
        EXPECT_EQ(picker->asked.maxBytes, tenMb);
        EXPECT_EQ(form.hasPickedFile(), c.told == nullptr);
        EXPECT_EQ(toastTexts(), c.told ? QStringList{c.told} : QStringList{});
    }
}

// A logo sent without a reply may be stored: the form says so, keeps what was typed and creates
// nothing.
TEST_F(ChannelScreensTest, LogoUploadWithoutAReplyIsNotCalledAFailure) {
    Plugins::registerPlugin<IFilePicker>(std::make_shared<channel_screens_test_detail::OnePicture>());
    start();
    KvStore::instance().setString("TOKEN", kToken);
    HttpService::instance().options().receiveTimeoutMs = 300;
    ChannelCreateView form;
    const QStringList values{"Hill School", "0123", "office@hill.org", "hill.org", "PO 1", "1 Road", "0124", "0125"};
    for (int i = 0; i < values.size(); ++i)
        form.fields()[i]->controller()->setText(values[i]);
    await(form.chooseLogo());
    ASSERT_TRUE(form.hasPickedFile());
    backend.reply("universalUpload", Json{{"success", true}});
    backend.delay("universalUpload", 3000);
    await(form.add());
    const QString told = toastTexts().join("|");
    EXPECT_TRUE(told.contains("No reply came in time: the logo may have been uploaded")) << told.toStdString();
    EXPECT_FALSE(told.contains("Failed")) << told.toStdString();
    EXPECT_EQ(backend.count("universalUpload"), 1);
    EXPECT_EQ(backend.count("createChannel"), 0);
    EXPECT_EQ(form.fields()[0]->controller()->text(), "Hill School");
    EXPECT_TRUE(form.hasPickedFile());
}

TEST_F(ChannelScreensTest, PickedLogoIsUploadedFirstAndAFailedUploadCreatesNothing) {
    Plugins::registerPlugin<IFilePicker>(std::make_shared<channel_screens_test_detail::OnePicture>());
    start();
    KvStore::instance().setString("TOKEN", kToken); // uploads need the session's token
    ChannelCreateView form;
    const QStringList values{"Hill School", "0123", "office@hill.org", "hill.org", "PO 1", "1 Road", "0124", "0125"};
    for (int i = 0; i < values.size(); ++i)
        form.fields()[i]->controller()->setText(values[i]);
    await(form.chooseLogo());
    ASSERT_TRUE(form.hasPickedFile());
    EXPECT_EQ(form.chooseLogoButton()->text(), "Chosen");

    backend.reply("universalUpload", Json{{"success", false}, {"desc", "Too large"}});
    await(form.add());
    EXPECT_TRUE(toastTexts().join("|").contains("Failed to upload logo. Please try again.")) << toastTexts().join("|").toStdString();
    EXPECT_EQ(backend.count("createChannel"), 0);

    backend.reply("universalUpload", Json{{"success", true}, {"data", Json{{"fileName", "stored-crest.png"}}}});
    backend.reply("createChannel", Json{{"success", true}});
    await(form.add());
    const auto upload = backend.last("universalUpload");
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->field("sid"), "0");
    EXPECT_TRUE(upload->file("file") && upload->file("file")->fileName.endsWith(".png"));
    EXPECT_EQ(backend.last("createChannel")->field("Logo"), URLS::keyMedia() + "/logos/stored-crest.png");
}

// A language switch made while the school picker is open rewords at once its title and tabs, the
// search's Join buttons and the create form; the search typed, its hits, the form's input and the
// keyboard focus stay.
TEST_F(ChannelScreensTest, AnOpenPickerFollowsALanguageSwitch) {
    Settings::setOverride("school_creator_accounts", "principal@sample.school");
    LocalizationController &loc = testutil::switchableLanguage();
    start();
    SwitchChannels *p = openPicker();
    ASSERT_TRUE(p);
    ChannelSearchJoinView *join = p->joinView();
    backend.reply("searchChannels", Json{{"success", true},
                                         {"data", Json{{"channels", Json::array({Json{{"ID", "513"}, {"SchoolName", "Hill High"}}})},
                                                       {"total", 1}}}});
    join->searchField()->setText("hi");
    ASSERT_TRUE(testutil::waitUntil([&] { return join->cards().size() == 1; }));
    ChannelCreateView *create = p->createView();
    auto *name = create->findChild<KTextField *>("createField0");
    ASSERT_TRUE(name);
    name->controller()->setText("Sample Academy");
    join->searchField()->setFocus();
    const bool focused = join->searchField()->hasFocus();
    const auto tabs = [p] { return testutil::tabTitles(p->frame()->tabStrip()); };
    const struct {
        QLocale::Language language;
        const char *tabs, *title, *join, *add, *email;
    } cases[] = {
        {QLocale::Afrikaans, "Wissel | Sluit Aan | Create", "Kanale", "Sluit Aan", "Voeg By", "E-pos"},
        {QLocale::Zulu, "Shintsha | Joyina | Create", "Amashaneli", "Joyina", "Engeza", "I-imeyili"},
        {QLocale::English, "Switch | Join | Create", "Channels", "Join", "Add", "Email"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        loc.appliedLocale.set(QLocale(c.language));
        EXPECT_EQ(tabs(), c.tabs);
        EXPECT_EQ(p->tabTitles().join(" | ").toStdString(), c.tabs);
        EXPECT_EQ(p->frame()->titleLabel()->text(), c.title);
        ASSERT_EQ(join->cards().size(), 1);
        EXPECT_EQ(join->cards()[0]->actionButton()->text(), c.join);
        EXPECT_EQ(join->cards()[0]->actionButton()->accessibleName(), QString(c.join) + " Hill High");
        EXPECT_EQ(create->findChild<KButton *>("createAdd")->text(), c.add);
        EXPECT_EQ(create->findChild<KTextField *>("createField2")->editor()->accessibleName(), QString::fromUtf8(c.email));
        EXPECT_EQ(join->searchField()->text(), "hi");
        EXPECT_EQ(name->controller()->text(), "Sample Academy");
        EXPECT_EQ(join->searchField()->hasFocus(), focused);
    }
}
