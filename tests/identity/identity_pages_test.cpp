// The role, profile, invitation and editor pages through the real widgets and navigator.
#include "answers_util.h"
#include "recording_offline_queue.h"
#include "sample_session.h"
#include "language_switch.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTabBar>
#include <QVBoxLayout>
#include <QTest>
#include <functional>
#include <optional>
#include <qcoro/qcorotimer.h>

#include "controllers/forms/k_text_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/parents_controller.h"
#include "controllers/identity/universal_permission_manager.h"
#include "controllers/settings/theme_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/learners/learner_controller.h"
#include "plugins/i_camera.h"
#include "plugins/i_file_picker.h"
#include "plugins/i_updater.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "core/async.h"
#include "services/settings/version_manager.h"
#include "ui/navigator.h"
#include "utils/http_service.h"
#include "views/identity/complete_parent_profile.h"
#include "views/identity/edit_user.h"
#include "views/identity/identity_ui.h"
#include "views/identity/my_profile.h"
#include "views/identity/parent_to_learner_sheet.h"
#include "views/identity/provider_icon_painters.h"
#include "views/identity/request_role_accept.h"
#include "views/identity/request_role_screen.h"
#include "views/identity/role_list.h"
#include "views/identity/role_select.h"
#include "views/identity/users_pages.h"
#include "views/news/contact_us_page.h"
#include "views/identity/teacher_invitation_qr_dialog.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/cards/k_student_card.h"
#include "widgets/static/k_divider_with_text.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_accessibility.h"
#include "widgets/builders/k_network_fade_image.h"
#include "widgets/builders/k_pagination_with_custom_app_bar.h"
#include "widgets/builders/k_tab_controller.h"
#include "widgets/qr/k_qr_code.h"
#include "widgets/safe_image.h"
#include "widgets/settings/dark_mode.h"
#include "views/identity/login_screen.h"
#include "widgets/style/app_style.h"
#include "widgets/text/k_info_text.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/material_icons.h"
#include "models/identity/roles_all_model.h"
#include "models/identity/roles_model.h"
#include "accessibility_audit.h"
#include "test_pictures.h"

namespace identity_pages_test_detail {
class OnePhoto : public IFilePicker {
public:
    explicit OnePhoto(QString name = QStringLiteral("portrait.png")) : m_name(std::move(name)) {}
    QCoro::Task<QList<PickedFile>> pickFiles(FilePickRequest) override {
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
        PickedFile f{m_name, QStringLiteral("/tmp/") + m_name, png.size(), png};
        co_return QList<PickedFile>{f};
    }

private:
    QString m_name;
};
class NoCamera : public ICamera {
public:
    bool isAvailable() const override { return false; }
    QCoro::Task<CapturedImage> takePicture() override {
        throw PluginError::unavailable(QStringLiteral("The camera"));
        co_return CapturedImage{};
    }
};
class BrokenFeed : public IUpdater {
public:
    explicit BrokenFeed(std::function<void()> fail) : m_fail(std::move(fail)) {}
    QCoro::Task<> setFeedURL(QUrl) override { co_return; }
    QCoro::Task<> setScheduledCheckInterval(int) override { co_return; }
    QCoro::Task<std::optional<UpdateInfo>> checkForUpdates(bool) override {
        m_fail();
        co_return std::nullopt;
    }

private:
    std::function<void()> m_fail;
};
class SlowFeed : public IUpdater {
public:
    QCoro::Task<> setFeedURL(QUrl) override { co_return; }
    QCoro::Task<> setScheduledCheckInterval(int) override { co_return; }
    QCoro::Task<std::optional<UpdateInfo>> checkForUpdates(bool) override {
        ++checks;
        co_await QCoro::sleepFor(std::chrono::milliseconds(300));
        co_return found;
    }
    int checks = 0;
    std::optional<UpdateInfo> found;
};
} // namespace identity_pages_test_detail

class IdentityPagesTest : public IdentityFixture {
protected:
    void SetUp() override {
        IdentityFixture::SetUp();
        users = &startControllers();
        channels = &Di::find<ChannelController>();
        parents = &Di::put<ParentsController>();
        users->sessionUser.set(UserModel::fromJson(userRecord()));
        selectSchool("1");
        showAppOn(host, 900, 800);
        backend.reply("getPermCategories",
                      Json{{"success", true},
                           {"data", Json::array({Json{{"ID", "1"}, {"RolDesc", "Teacher"}, {"RoleID", "2"}},
                                                 Json{{"ID", "2"}, {"RolDesc", ""}, {"RoleID", "6"}},
                                                 Json{{"ID", "3"}, {"RolDesc", "Secretary"}, {"RoleID", "5"}}})}});
    }
    void selectSchool(const char *role) {
        Json school = channel("501", role);
        school["linkToUser"] = "3001";
        channels->selectedChannel.set(ChannelsModel::fromJson(school));
    }
    template <class P>
    P *open(const QString &route) {
        fireAndForget(Navigator::instance().offAllNamed(route), "open");
        testutil::waitOrEnd([] { return qobject_cast<P *>(Navigator::instance().currentPage()); }, "the page of " + route.toStdString());
        return qobject_cast<P *>(Navigator::instance().currentPage());
    }
    // Edit Learner for learner 77 (Lebo Khumalo), pushed over a base page so it can close back to it.
    EditLearner *openEditLearner(LearnerController &learners) {
        learners.selectedLearner.set(
            LearnersModal::fromJson(Json{{"ID", "77"}, {"Name", "Lebo"}, {"Surname", "Khumalo"}, {"Toelatingsnommer", "A-0077"}}));
        fireAndForget(Navigator::instance().offAllNamed("/QRCodeGene"), "base");
        EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/QRCodeGene"; }));
        fireAndForget(Navigator::instance().toNamed("/EditLearner"), "open");
        testutil::waitOrEnd([] { return qobject_cast<EditLearner *>(Navigator::instance().currentPage()); }, "the Edit Learner page");
        return qobject_cast<EditLearner *>(Navigator::instance().currentPage());
    }
    QWidget *overlay() {
        if (!testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }))
            return nullptr;
        return Navigator::instance().topWidget();
    }
    // The request role page with the teacher role chosen, for the school e-mail steps.
    RequestRolePage *openAsTeacher() {
        auto *page = open<RequestRolePage>("/requestRole");
        channels->selectedRole.set(RolesModel::fromJson(Json{{"RolDesc", "Teacher"}, {"RoleID", "2"}}));
        return page;
    }
    // A reply broken off: the request went out in full and no readable reply came.
    static StandInReply brokenOff(const Json &body = Json{{"success", true}}) {
        StandInReply r = StandInReply::json(body);
        r.truncate = true;
        return r;
    }
    // A proxy's time-out: the request went out and no reply of the backend's came.
    static StandInReply proxyTimeout() {
        StandInReply r;
        r.status = 504;
        r.body = "<html>Gateway Timeout</html>";
        r.contentType = "text/html";
        return r;
    }
    static Json request(const char *uPerm, const char *role, const char *status, const char *uid = "1002") {
        return Json{{"RolDesc", "Teacher"}, {"RoleID", role}, {"uPermissionID", uPerm}, {"UID", uid},
                    {"Name", "Sipho"},      {"Surname", "Dube"}, {"Email", "s@x"},        {"Status", status}};
    }

    UserController *users = nullptr;
    ChannelController *channels = nullptr;
    ParentsController *parents = nullptr;
    QWidget host;
};

// The identity pages' coloured buttons read at 4.5:1: white on the plain green ('Show', 'Assign
// Menus', 'Update', the profile's 'Yes'), red ('Decline', 'Delete Account'), grey ('Close',
// 'Block'), teal ('Scan Teacher Invitation') and the reminders' orange read at 2.2 to 3.7:1. A fill
// that reads already keeps its colour, and a light one keeps its black label.
TEST(IdentityButtons, EveryFillReadsUnderItsLabel) {
    const quint32 fills[] = {0xFF4CAF50, 0xFFF44336, 0xFF9E9E9E, 0xFF009688, 0xFFFF9800, 0xFF3279B6, 0xFF57607A, 0xFFF2F2F2};
    for (quint32 argb : fills) {
        SCOPED_TRACE(QColor::fromRgba(argb).name().toStdString());
        std::unique_ptr<KButton> b(IdentityUi::button("Show", argb, "b", [] {}));
        EXPECT_GE(KitColors::contrastRatio(b->fillColor(), b->labelColor()), 4.5) << b->fillColor().name().toStdString();
        if (KitColors::contrastRatio(QColor::fromRgba(argb), b->labelColor()) >= 4.5) {
            EXPECT_EQ(b->fillColor(), QColor::fromRgba(argb));
        }
        EXPECT_EQ(b->fillColor().hue(), QColor::fromRgba(argb).hue());
    }
}

// The provider marks in an area wider than high: the Microsoft squares keep square, sized by the
// width (0.45 w with a 0.1 w gap); the Google G is stretched to the whole area.
TEST(ProviderMarks, MicrosoftStaysSquareByTheWidthAndGoogleStretches) {
    const auto draw = [](bool google, QSize size) {
        QImage img(size, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        google ? GoogleIconPainter::paint(p, QSizeF(size)) : MicrosoftIconPainter::paint(p, QSizeF(size));
        p.end();
        return img;
    };
    const QImage ms = draw(false, QSize(100, 40));
    const struct {
        QPoint at;
        quint32 argb; // 0: nothing drawn
    } squares[] = {{{10, 10}, 0xFFF35325}, {{44, 10}, 0xFFF35325}, {{50, 10}, 0}, {{60, 10}, 0xFF81BC06}, {{99, 30}, 0xFF81BC06}};
    for (const auto &s : squares)
        EXPECT_EQ(ms.pixel(s.at), s.argb) << s.at.x() << "," << s.at.y();
    // The G on 48 units, 96 wide and 48 high: the crossbar reaches the centre across and is one
    // blue area with the right arc (where they meet it was left open), the red upper arc is at the
    // top, the green lower arc at the foot, the yellow on the left.
    const QImage g = draw(true, QSize(96, 48));
    for (const QPoint at : {QPoint(52, 24), QPoint(80, 24), QPoint(80, 26), QPoint(76, 27), QPoint(84, 30)})
        EXPECT_EQ(g.pixel(at), 0xFF4285F4u) << at.x() << "," << at.y();
    EXPECT_EQ(g.pixel(48, 6), 0xFFEA4335u);
    EXPECT_EQ(g.pixel(48, 42), 0xFF34A853u);
    EXPECT_EQ(g.pixel(14, 24), 0xFFFBBC05u);
    EXPECT_EQ(qAlpha(g.pixel(36, 24)), 0) << "the middle of the G is open";
}

TEST(RoleChoice, RequestModeAddsLearnerAndBusDriverOnceAndSkipsEmptyNames) {
    auto entry = [](const char *desc, const char *id) { return RolesAllModel::fromJson(Json{{"RolDesc", desc}, {"RoleID", id}}); };
    struct Case {
        QList<RolesAllModel> catalogue;
        bool isUser;
        QStringList texts;
    };
    const Case cases[] = {
        {{entry("Teacher", "2")}, true, {"Teacher", "Learner", "Bus Driver"}},
        {{entry("Pupil", "4"), entry("Teacher", "2")}, true, {"Pupil", "Teacher", "Bus Driver"}},
        {{entry("Driver", "9"), entry("Pupil", "4")}, true, {"Driver", "Pupil"}},
        {{entry("Teacher", "2"), entry("", "6"), entry("Clerk", "5")}, false, {"Teacher", "Clerk"}},
        {{}, false, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RoleSelect::choiceTexts(RoleSelect::offered(c.catalogue, c.isUser)), c.texts) << c.texts.join(",").toStdString();
}

// Every request card has the same Approve and Decline (or Remove): each is said with the person
// and role it decides on, so a blind administrator moving by Tab approves the request meant.
TEST_F(IdentityPagesTest, RequestCardButtonsAreSaidWithTheirRequester) {
    auto person = [](const char *uPerm, const char *status, const char *name, const char *surname, const char *email,
                     const char *role) {
        return RolesModel::fromJson(Json{{"RolDesc", role}, {"RoleID", "2"}, {"uPermissionID", uPerm}, {"UID", uPerm},
                                         {"Name", name}, {"Surname", surname}, {"Email", email}, {"Status", status}});
    };
    users->roleRequests.set({person("81", "0", "Lerato", "Nkosi", "l@x", "Teacher"), person("82", "0", "Johan", "van Wyk", "j@x", "Teacher"),
                             person("83", "0", "", "", "anon@x", "Teacher"), person("84", "1", "Sipho", "Dube", "s@x", "Teacher"),
                             person("85", "1", "Anele", "Zulu", "a@x", "Secretary")});
    RoleList pending(false, &host);
    RoleList existing(true, &host);
    const struct {
        RoleList *list;
        const char *button;
        QStringList names;
    } cases[] = {
        {&pending, "approveRole", {"Approve Lerato Nkosi, Teacher", "Approve Johan van Wyk, Teacher", "Approve anon@x, Teacher"}},
        {&pending, "declineRole", {"Decline Lerato Nkosi, Teacher", "Decline Johan van Wyk, Teacher", "Decline anon@x, Teacher"}},
        {&existing, "removeRole", {"Remove Sipho Dube, Teacher", "Remove Anele Zulu, Secretary"}},
    };
    for (const auto &c : cases) {
        QStringList names;
        for (KButton *b : c.list->findChildren<KButton *>(c.button))
            names << b->accessibleName();
        EXPECT_EQ(names.join(" | ").toStdString(), c.names.join(" | ").toStdString()) << c.button;
    }
    EXPECT_EQ(testutil::alikeNamedControls(&pending).join("; ").toStdString(), "");
    EXPECT_EQ(testutil::alikeNamedControls(&existing).join("; ").toStdString(), "");
}

// The signed-in administrator's own role shows an inactive "Admin Account": not reached by Tab and
// said as unavailable, rather than a button that does nothing when pressed.
TEST_F(IdentityPagesTest, TheAdministratorsOwnRoleShowsAnInactiveAdminAccount) {
    users->roleRequests.set({RolesModel::fromJson(request("72", "1", "1", "1001"))});
    RoleList existing(true, &host);
    auto *own = existing.findChild<KButton *>("adminAccount");
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->isEnabled());
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(own);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->state().disabled);
    EXPECT_TRUE(existing.findChildren<KButton *>("removeRole").isEmpty());
}

// No request before the first page has come shows nothing; a school that answered with none, and
// requests of which none belongs in a tab (under the heading), show "No content found".
TEST_F(IdentityPagesTest, RoleListsShowNothingWithoutRequestsAndThePlaceholderUnderTheHeading) {
    const struct {
        const char *name;
        QList<RolesModel> held;
        bool read; // the list is the answer of the newest read
        bool existing;
        bool heading;
        bool placeholder;
        int cards;
    } cases[] = {
        {"none, pending", {}, false, false, false, false, 0},
        {"none, existing", {}, false, true, false, false, 0},
        {"none read, pending", {}, true, false, false, true, 0},
        {"none read, existing", {}, true, true, false, true, 0},
        {"only granted, pending", {RolesModel::fromJson(request("71", "2", "1"))}, true, false, true, true, 0},
        {"only waiting, existing", {RolesModel::fromJson(request("71", "2", "0"))}, true, true, true, true, 0},
        {"one waiting, pending", {RolesModel::fromJson(request("71", "2", "0"))}, true, false, true, false, 1},
    };
    for (const auto &c : cases) {
        users->roleRequests.set(c.held);
        users->roleRequestsRead.set(c.read);
        RoleList list(c.existing, &host);
        auto *heading = list.findChild<QLabel *>("roleListHeading");
        EXPECT_EQ(heading != nullptr, c.heading) << c.name;
        if (heading) {
            EXPECT_EQ(heading->text(), "Existing Role Requests ") << c.name;
        }
        EXPECT_EQ(list.findChild<QWidget *>("contentNotFound") != nullptr, c.placeholder) << c.name;
        EXPECT_EQ(list.cardCount(), c.cards) << c.name;
    }
}

// The review page of a role nobody has asked for (the first role, Administrator, at the sample
// school) was blank under the role picker, as if still reading. Once the school answers with
// none, both tabs say "No content found"; while the answer is on its way they say nothing.
TEST_F(IdentityPagesTest, ReviewPageOfARoleWithoutRequestsSaysSoOnceRead) {
    await(channels->fetchAllRolesOnce());
    users->roleRequests.set({});
    backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array()}});
    backend.hold("requestRoleExisting");
    auto *page = open<RequestRoleAccept>("/requestRoleAccept");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("requestRoleExisting") >= 1; }));
    EXPECT_FALSE(page->pendingList()->findChild<QWidget *>("contentNotFound"));
    backend.release("requestRoleExisting");
    for (RoleList *list : {page->pendingList(), page->existingList()})
        EXPECT_TRUE(testutil::waitUntil([&] { return list->findChild<QWidget *>("contentNotFound") != nullptr; })) << list->objectName().toStdString();
}

TEST_F(IdentityPagesTest, ReviewPageEmptiesOldRequestsLoadsTheChosenRoleAndApproves) {
    await(channels->fetchAllRolesOnce());
    users->roleRequests.set({RolesModel::fromJson(request("1", "2", "0"))});
    backend.reply("requestRoleExisting", Json{{"success", true},
                                              {"data", Json::array({request("71", "2", "0"), request("72", "1", "1", "1001"),
                                                                    request("73", "2", "1")})}});
    auto *page = open<RequestRoleAccept>("/requestRoleAccept");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("requestRoleExisting") >= 1 && page->pendingList()->cardCount() == 1; }));
    // The first catalogue entry is chosen without any user action and its requests are asked for.
    const auto first = backend.last("requestRoleExisting");
    EXPECT_EQ(first->field("Role"), "2");
    EXPECT_EQ(first->field("SID"), "501");
    EXPECT_EQ(page->existingList()->cardCount(), 2);
    // The signed-in administrator's own role cannot be removed.
    EXPECT_EQ(page->existingList()->findChildren<KButton *>("adminAccount").size(), 1);
    EXPECT_EQ(page->existingList()->findChildren<KButton *>("removeRole").size(), 1);

    backend.clearRequests();
    backend.reply("requestRoleApprove", Json{{"success", true}, {"data", Json::object()}});
    backend.hold("requestRoleApprove"); // answered only once Approve and Decline have been pressed again
    page->pendingList()->findChild<KButton *>("approveRole")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("requestRoleApprove") == 1; }));
    // Approve again, or Decline, on the same card while the approval is out: nothing more is sent.
    await(users->requestRoleApprove(QStringLiteral("71"), QStringLiteral("2")));
    await(users->requestRoleDelete(QStringLiteral("71"), QStringLiteral("2")));
    backend.release("requestRoleApprove");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("requestRoleExisting") == 1; }));
    EXPECT_EQ(backend.count("requestRoleApprove"), 1);
    EXPECT_EQ(backend.count("requestRoleDelete"), 0);
    EXPECT_EQ(backend.last("requestRoleApprove")->field("uPermissionID"), "71");
    const auto reload = backend.last("requestRoleExisting");
    EXPECT_EQ(reload->field("pageIndex"), "0");
    EXPECT_EQ(reload->field("pageSize"), "10");

    // Choosing a role by its name loads that role's first page.
    backend.clearRequests();
    page->roleSelect()->dropDown()->pick("Secretary");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("requestRoleExisting") == 1; }));
    EXPECT_EQ(backend.last("requestRoleExisting")->field("Role"), "5");
    EXPECT_EQ(channels->selectedRole.get().RoleID, "5");
}

// Request Role and the role request review left (Back) while the request or the decision is out:
// what became of it is still said, or one not sent would pass for sent; once another school is
// chosen it is said to no one there.
TEST_F(IdentityPagesTest, RoleRequestsAndDecisionsLeftWhileOutStillSayWhatBecameOfThem) {
    await(channels->fetchAllRolesOnce());
    KvStore::instance().setString("TOKEN", kToken);
    const StandInReply notReached = StandInReply::json(Json{{"success", true}}, 503);
    const QString requestNotSent = "Error: Your request could not be sent. Please try again.";
    const QString decisionNotSent = "Error: The decision could not be sent. Please try again.";
    const struct {
        const char *name;
        bool review;
        StandInReply reply;
        bool otherSchool;
        QString toast; // empty: none of the page's own
    } cases[] = {
        {"request not sent", false, notReached, false, requestNotSent},
        {"request, other school", false, notReached, true, {}},
        {"request without a reply", false, proxyTimeout(), false,
         "No reply: No reply came in time: your request may have reached the school. Please check before asking again: "
         "Request first looks for it among your requests."},
        {"decision not sent", true, notReached, false, decisionNotSent},
        {"decision, other school", true, notReached, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        selectSchool("1");
        fireAndForget(Navigator::instance().offAllNamed("/QRCodeGene"), "base");
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/QRCodeGene"; }));
        const char *action = c.review ? "requestRoleApprove" : "requestRole";
        backend.replySequence(action, {c.reply});
        backend.hold(action); // answered only once the page has gone (and the school, where it changes)
        const int sent = backend.count(action);
        QPointer<QWidget> page;
        if (c.review) {
            backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array({request("71", "2", "0")})}});
            fireAndForget(Navigator::instance().toNamed("/requestRoleAccept"), "open");
            ASSERT_TRUE(testutil::waitUntil([] {
                auto *p = qobject_cast<RequestRoleAccept *>(Navigator::instance().currentPage());
                return p && p->pendingList()->cardCount() == 1;
            }));
            auto *review = qobject_cast<RequestRoleAccept *>(Navigator::instance().currentPage());
            page = review;
            review->pendingList()->findChild<KButton *>("approveRole")->handleTap();
        } else {
            fireAndForget(Navigator::instance().toNamed("/requestRole"), "open");
            ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<RequestRolePage *>(Navigator::instance().currentPage()); }));
            auto *asking = qobject_cast<RequestRolePage *>(Navigator::instance().currentPage());
            page = asking;
            ASSERT_TRUE(testutil::waitUntil([&] { return asking->block()->roleSelect()->dropDown()->items().contains("Secretary"); }));
            asking->block()->roleSelect()->dropDown()->pick("Secretary");
            asking->block()->requestButton()->handleTap();
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(action) == sent + 1; }));
        Navigator::instance().back();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // as the window's loop does next
        ASSERT_TRUE(page.isNull());
        if (c.otherSchool)
            channels->selectedChannel.set(ChannelsModel::fromJson(channel("502", "1")));
        toaster.shown.clear();
        backend.release(action);
        EXPECT_TRUE(testutil::waitForAnswers()); // the late answer lands
        const QStringList shown = toastTexts();
        if (c.toast.isEmpty()) {
            EXPECT_FALSE(shown.contains(requestNotSent) || shown.contains(decisionNotSent)) << shown.join(" | ").toStdString();
        } else {
            EXPECT_TRUE(shown.contains(c.toast)) << shown.join(" | ").toStdString();
        }
    }
}

// A school with more requests than one page holds: the review shows them all, both when the page
// opens (pages of 20) and once a decision reads the list again (pages of 10), not only the first
// page's; a backend that answers every page with the same requests shows each of them once.
TEST_F(IdentityPagesTest, ReviewShowsEveryPageOfRequests) {
    await(channels->fetchAllRolesOnce());
    QList<Json> held; // outlives the backend's handler
    bool paged = true;
    for (int i = 0; i < 27; ++i)
        held << request(QByteArray::number(7000 + i).constData(), "2", "0");
    backend.replyWith("requestRoleExisting", [&held, &paged](const StandInRequest &r) {
        const int size = r.field("pageSize").toInt();
        const int from = paged ? r.field("pageIndex").toInt() * size : 0;
        Json out = Json::array();
        for (int i = from; i < held.size() && i < from + size; ++i)
            out.push_back(held[i]);
        return StandInReply::json(Json{{"success", true}, {"data", out}});
    });
    backend.reply("requestRoleApprove", Json{{"success", true}, {"data", Json::object()}});
    auto *page = open<RequestRoleAccept>("/requestRoleAccept");
    ASSERT_TRUE(page);
    EXPECT_TRUE(testutil::waitUntil([&] { return page->pendingList()->cardCount() == 27; })) << page->pendingList()->cardCount();

    // Approving one reads the list again, by pages of 10: the other 26 stay on show.
    held[0]["Status"] = "1";
    page->pendingList()->findChild<KButton *>("approveRole")->handleTap();
    EXPECT_TRUE(testutil::waitUntil([&] { return page->existingList()->cardCount() == 1 && page->pendingList()->cardCount() == 26; }))
        << page->pendingList()->cardCount();
    EXPECT_FALSE(users->roleRequestsFailed.get());

    // Every page answered with the first page's requests: each is shown once, and the reading ends.
    paged = false;
    backend.clearRequests();
    await(users->requestRoleExisting(10, 0, QString(), QStringLiteral("2")));
    EXPECT_EQ(users->roleRequests.get().size(), 10);
    EXPECT_EQ(backend.count("requestRoleExisting"), 2);
}

// A read of the requests signals the list, then the session controller; any other change of the
// session controller signals too. Each built every card of both lists again, a school's hundreds of
// requests each time. The cards are built once for each read that changes them, and not for a
// change that leaves them as they are.
TEST_F(IdentityPagesTest, RoleListsBuildTheirCardsOncePerChangedRead) {
    QList<Json> held;
    for (int i = 0; i < 40; ++i)
        held << request(QByteArray::number(7100 + i).constData(), "2", i % 4 == 0 ? "1" : "0");
    backend.replyWith("requestRoleExisting", [&held](const StandInRequest &) {
        Json out = Json::array();
        for (const Json &r : held)
            out.push_back(r);
        return StandInReply::json(Json{{"success", true}, {"data", out}});
    });
    RoleList pending(false, &host);
    RoleList existing(true, &host);
    ASSERT_EQ(pending.buildCount(), 1);
    ASSERT_EQ(existing.buildCount(), 1);

    await(users->requestRoleExisting(100, 0, QString(), QStringLiteral("2")));
    EXPECT_EQ(pending.cardCount(), 30);
    EXPECT_EQ(existing.cardCount(), 10);
    EXPECT_EQ(pending.buildCount(), 2);
    EXPECT_EQ(existing.buildCount(), 2);
    const QPointer<QWidget> card = pending.findChild<QWidget *>("roleRequestCard");
    ASSERT_TRUE(card);

    // The same requests read again, and a change of the session controller of its own: the cards stay.
    await(users->requestRoleExisting(100, 0, QString(), QStringLiteral("2")));
    users->update();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pending.buildCount(), 2);
    EXPECT_EQ(existing.buildCount(), 2);
    EXPECT_TRUE(card);

    // One request granted: both lists show it, built once more each.
    held[1]["Status"] = "1";
    await(users->requestRoleExisting(100, 0, QString(), QStringLiteral("2")));
    EXPECT_EQ(pending.cardCount(), 29);
    EXPECT_EQ(existing.cardCount(), 11);
    EXPECT_EQ(pending.buildCount(), 3);
    EXPECT_EQ(existing.buildCount(), 3);
}

// The review cards are drawn by their list's one style sheet, as they were by a sheet of each card's
// own and its title's: a white card, its role's name bold at 16 pixels, as the list's heading.
TEST_F(IdentityPagesTest, RoleCardsAreStyledByTheirListsOneSheet) {
    QList<RolesModel> held;
    for (int i = 0; i < 3; ++i)
        held << RolesModel::fromJson(request(std::to_string(71 + i).c_str(), "2", "0"));
    users->roleRequests.set(held);
    host.resize(600, 900);
    RoleList list(false, &host);
    list.resize(600, 900);
    host.show();
    ASSERT_EQ(list.cardCount(), 3);
    QList<QLabel *> bold{list.findChild<QLabel *>("roleListHeading")};
    for (QFrame *card : list.findChildren<QFrame *>("roleRequestCard")) {
        EXPECT_TRUE(card->styleSheet().isEmpty());
        auto *title = card->findChild<QLabel *>("roleRequestTitle");
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), "Teacher");
        bold << title;
        EXPECT_EQ(card->grab().toImage().pixelColor(card->width() / 2, card->height() - 4), QColor(Qt::white));
    }
    for (QLabel *label : bold) {
        ASSERT_TRUE(label);
        label->ensurePolished();
        EXPECT_TRUE(label->styleSheet().isEmpty()) << label->objectName().toStdString();
        EXPECT_EQ(label->font().weight(), QFont::DemiBold) << label->objectName().toStdString();
        EXPECT_EQ(label->font().pixelSize(), 16) << label->objectName().toStdString();
    }
}

// An approval or a decline that went out and got no reply may have been taken: the list is read
// again (an approved request leaves it) and the administrator is told, instead of nothing at all.
TEST_F(IdentityPagesTest, ReviewDecisionWithoutAReplyReadsTheListAgainAndSaysSo) {
    await(channels->fetchAllRolesOnce());
    auto *page = open<RequestRoleAccept>("/requestRoleAccept");
    ASSERT_TRUE(page);
    for (const char *button : {"approveRole", "declineRole"}) {
        SCOPED_TRACE(button);
        const char *action = QByteArray(button) == "approveRole" ? "requestRoleApprove" : "requestRoleDelete";
        backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array({request("71", "2", "0")})}});
        await(users->retryRoleRequests());
        ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingList()->cardCount() == 1; }));
        backend.clearRequests();
        toaster.shown.clear();
        backend.reply(action, Json{{"success", true}}, 504);
        backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array()}});
        page->pendingList()->findChild<KButton *>(button)->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingList()->cardCount() == 0; }));
        EXPECT_EQ(backend.count(action), 1);
        EXPECT_EQ(backend.count("requestRoleExisting"), 1);
        EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().join("|").contains("No reply came in time: the decision may have been taken"); }))
            << toastTexts().join("|").toStdString();
    }
}

// A decision pressed from the keyboard: the cards are built again (the list read again, or only
// redrawn), and the keyboard goes to the same button of the card decided on when it stays (a
// refusal), else to that button of the card now at its place (the one before, when it was the
// last), instead of being left on the list, from where Tab begins again at the top.
TEST_F(IdentityPagesTest, ADecisionFromTheKeyboardLeavesItOnTheCardsThatStay) {
    await(channels->fetchAllRolesOnce());
    auto *page = open<RequestRoleAccept>("/requestRoleAccept");
    ASSERT_TRUE(page);
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    const Json three = Json::array({request("71", "2", "0"), request("72", "2", "0"), request("73", "2", "0")});
    const struct {
        const char *button, *action, *pressOn;
        Json reply;
        Json after; // the requests read again
        const char *then; // whose button has the keyboard then
    } cases[] = {
        {"declineRole", "requestRoleDelete", "72", Json{{"success", true}, {"data", Json::object()}},
         Json::array({request("71", "2", "0"), request("73", "2", "0")}), "73"},
        {"approveRole", "requestRoleApprove", "73", Json{{"success", true}, {"data", Json::object()}},
         Json::array({request("71", "2", "0"), request("72", "2", "0")}), "72"},
        {"approveRole", "requestRoleApprove", "72", Json{{"success", false}}, three, "72"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.button) + " on " + c.pressOn);
        backend.reply("requestRoleExisting", Json{{"success", true}, {"data", three}});
        await(users->retryRoleRequests());
        ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingList()->cardCount() == 3; }));
        QPointer<KButton> pressed;
        for (KButton *b : page->pendingList()->findChildren<KButton *>(c.button))
            if (b->property("uPermissionID").toString() == QLatin1String(c.pressOn))
                pressed = b;
        ASSERT_TRUE(pressed);
        ASSERT_TRUE(testutil::giveKeyboard(pressed));
        backend.clearRequests();
        backend.reply(c.action, c.reply);
        backend.reply("requestRoleExisting", Json{{"success", true}, {"data", c.after}});
        QSignalSpy decided(users, &Notifier::changed);
        QTest::keyClick(pressed, Qt::Key_Space);
        // The decision ends with the session controller's change. A list read again with other
        // requests builds new cards; a refused one leaves the cards as they were.
        const bool changed = c.after != three;
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == 1 && decided.count() > 0 && (!changed || !pressed); }));
        EXPECT_EQ(pressed.isNull(), changed);
        ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingList()->cardCount() == int(c.after.size()); }));
        QWidget *now = nullptr;
        EXPECT_TRUE(testutil::waitUntil([&] {
            now = host.window()->focusWidget();
            return now && now->objectName() == QLatin1String(c.button) && now->property("uPermissionID").toString() == QLatin1String(c.then);
        })) << (now ? (now->objectName() + " of " + now->property("uPermissionID").toString()).toStdString() : std::string("nothing"));
    }
}

// The last request approved from the keyboard leaves no card: the keyboard waits on the list, the
// role drop-down the next stop back; each is said by its visible label (its tab, its title).
TEST_F(IdentityPagesTest, TheLastDecisionLeavesTheKeyboardOnNamedControls) {
    await(channels->fetchAllRolesOnce());
    backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array({request("71", "2", "0")})}});
    auto *page = open<RequestRoleAccept>("/requestRoleAccept");
    ASSERT_TRUE(page);
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingList()->cardCount() == 1; }));
    QPointer<KButton> approve = page->pendingList()->findChild<KButton *>("approveRole");
    ASSERT_TRUE(testutil::giveKeyboard(approve));
    backend.reply("requestRoleApprove", Json{{"success", true}, {"data", Json::object()}});
    backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array({request("71", "2", "1")})}});
    QTest::keyClick(approve, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return !approve && page->pendingList()->cardCount() == 0; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return host.window()->focusWidget() == page->pendingList(); }));
    EXPECT_EQ(page->pendingList()->accessibleName(), "Pending");
    EXPECT_EQ(page->existingList()->accessibleName(), "Existing");
    EXPECT_EQ(page->roleSelect()->dropDown()->combo()->accessibleName(), "Display Pending");
}

// A role request, approval or decline that did not go through (a server error, a refusal without
// a reason) said nothing, the button as if nothing had been pressed; it is said once, and a refusal
// with the school's reason is left to the gateway's toast alone.
TEST_F(IdentityPagesTest, RoleRequestsAndDecisionsThatDidNotGoThroughSaySoOnce) {
    const StandInReply serverError{500, "Internal Server Error", "text/plain"};
    const StandInReply noReason = StandInReply::json(Json{{"success", false}});
    const StandInReply reason = StandInReply::json(Json{{"success", false}, {"desc", "Not now"}});
    const std::pair<StandInReply, bool> replies[] = {{serverError, false}, {noReason, false}, {reason, true}};

    await(channels->fetchAllRolesOnce());
    auto *review = open<RequestRoleAccept>("/requestRoleAccept");
    ASSERT_TRUE(review);
    for (const char *button : {"approveRole", "declineRole"}) {
        const char *action = QByteArray(button) == "approveRole" ? "requestRoleApprove" : "requestRoleDelete";
        for (const auto &[reply, hasReason] : replies) {
            SCOPED_TRACE(std::string(button) + (hasReason ? " with a reason" : " without one"));
            backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array({request("71", "2", "0")})}});
            await(users->retryRoleRequests());
            ASSERT_TRUE(testutil::waitUntil([&] { return review->pendingList()->cardCount() == 1; }));
            toaster.shown.clear();
            backend.replySequence(action, {reply});
            const int sent = backend.count(action);
            review->pendingList()->findChild<KButton *>(button)->handleTap();
            ASSERT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty(); })) << backend.count(action);
            ASSERT_TRUE(testutil::waitForAnswers());
            EXPECT_EQ(backend.count(action), sent + 1);
            EXPECT_EQ(toastTexts(), QStringList{hasReason ? "Error: Not now" : "Error: The decision could not be sent. Please try again."});
        }
    }

    auto *page = open<RequestRolePage>("/requestRole");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->block()->roleSelect()->dropDown()->items().contains("Secretary"); }));
    page->block()->roleSelect()->dropDown()->pick("Secretary");
    for (const auto &[reply, hasReason] : replies) {
        SCOPED_TRACE(hasReason ? "request with a reason" : "request without one");
        toaster.shown.clear();
        backend.replySequence("requestRole", {reply});
        page->block()->requestButton()->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->block()->requestButton()->isBusy(); }));
        ASSERT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(toastTexts(), QStringList{hasReason ? "Error: Not now" : "Error: Your request could not be sent. Please try again."});
    }
}

// A role request, approval or decline kept offline to be sent later said nothing at all, as after a
// request sent (and a decision cleared the requests, read again in vain); each is said as kept, and
// the request decided on stays on show.
TEST_F(IdentityPagesTest, RoleRequestsAndDecisionsKeptOfflineAreSaidAsKept) {
    RecordingOfflineQueue queue;
    await(channels->fetchAllRolesOnce());
    auto *review = open<RequestRoleAccept>("/requestRoleAccept");
    ASSERT_TRUE(review);
    backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array({request("71", "2", "0")})}});
    await(users->retryRoleRequests());
    ASSERT_TRUE(testutil::waitUntil([&] { return review->pendingList()->cardCount() == 1; }));
    setOnline(false);
    for (const char *button : {"approveRole", "declineRole"}) {
        SCOPED_TRACE(button);
        toaster.shown.clear();
        backend.clearRequests();
        review->pendingList()->findChild<KButton *>(button)->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return !toastTexts().isEmpty(); }));
        ASSERT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(toastTexts(), QStringList{"Saved offline: The decision will be sent once you are back online."});
        EXPECT_EQ(review->pendingList()->cardCount(), 1);
        EXPECT_EQ(backend.count("requestRoleExisting"), 0);
    }
    EXPECT_EQ(queue.endpoints, (QStringList{"requestRoleApprove", "requestRoleDelete"}));

    setOnline(true);
    auto *page = open<RequestRolePage>("/requestRole");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->block()->roleSelect()->dropDown()->items().contains("Secretary"); }));
    page->block()->roleSelect()->dropDown()->pick("Secretary");
    setOnline(false);
    toaster.shown.clear();
    page->block()->requestButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->block()->requestButton()->isBusy(); }));
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(toastTexts(), QStringList{"Saved offline: Your request will be sent once you are back online."});
    EXPECT_EQ(queue.endpoints.last(), "requestRole");
    setOnline(true);
}

// Another role chosen whose requests fail to load: the last role's cards do not stay under the
// failure notice, where they read as the new role's. A failed reload of the same role keeps them.
TEST_F(IdentityPagesTest, ReviewPageShowsNoneOfTheLastRolesRequestsWhenTheChosenRolesFailToLoad) {
    await(channels->fetchAllRolesOnce());
    backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array({request("71", "2", "0")})}});
    auto *page = open<RequestRoleAccept>("/requestRoleAccept");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingList()->cardCount() == 1; }));

    backend.reply("requestRoleExisting", Json{{"success", false}, {"desc", "No access"}});
    page->roleSelect()->dropDown()->pick("Secretary");
    ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingList()->findChild<LoadFailedView *>("roleRequestsLoadFailed"); }));
    EXPECT_EQ(backend.last("requestRoleExisting")->field("Role"), "5");
    EXPECT_EQ(page->pendingList()->cardCount(), 0);
    EXPECT_TRUE(page->pendingList()->findChildren<KButton *>("approveRole").isEmpty());
    EXPECT_TRUE(users->roleRequests.get().isEmpty());

    // Secretary's requests read, then a reload of Secretary fails: its own cards stay.
    backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array({request("75", "5", "0")})}});
    page->pendingList()->findChild<LoadFailedView *>("roleRequestsLoadFailed")->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->pendingList()->cardCount() == 1; }));
    backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array()}}, 500);
    await(users->retryRoleRequests());
    EXPECT_TRUE(page->pendingList()->findChild<LoadFailedView *>("roleRequestsLoadFailed"));
    EXPECT_EQ(page->pendingList()->cardCount(), 1);
}

// The role catalogue arriving after the page asked for role "0": the selector then shows its first
// role, and the list is that role's requests, not all of them under its name.
TEST_F(IdentityPagesTest, ReviewPageListsTheRoleItShowsOnceTheCatalogueArrives) {
    backend.hold("getPermCategories"); // the catalogue answered only once the page has asked for role "0"
    backend.replyWith("requestRoleExisting", [](const StandInRequest &req) {
        const bool all = req.field("Role") == "0";
        return StandInReply::json(Json{{"success", true},
                                       {"data", all ? Json::array({request("71", "2", "0"), request("74", "5", "0")})
                                                    : Json::array({request("71", "2", "0")})}});
    });
    auto *page = open<RequestRoleAccept>("/requestRoleAccept");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("requestRoleExisting") == 1; }));
    EXPECT_EQ(backend.last("requestRoleExisting")->field("Role"), "0");
    backend.release("getPermCategories");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("requestRoleExisting") == 2; }));
    EXPECT_EQ(backend.last("requestRoleExisting")->field("Role"), "2");
    EXPECT_EQ(page->roleSelect()->dropDown()->shownValue(), "Teacher");
    EXPECT_TRUE(testutil::waitUntil([&] { return page->pendingList()->cardCount() == 1; }));
}

TEST_F(IdentityPagesTest, ReviewPageAsksForRoleZeroWithoutACatalogue) {
    backend.reply("getPermCategories", Json{{"success", true}, {"data", Json::array()}});
    backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array()}});
    auto *page = open<RequestRoleAccept>("/requestRoleAccept");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("requestRoleExisting") >= 1; }));
    EXPECT_EQ(backend.last("requestRoleExisting")->field("Role"), "0");
    EXPECT_EQ(page->roleSelect()->dropDown()->shownValue(), "Please select");
}

// A decision reads again the list on show: a granted role removed on Existing left the chosen
// role's list for the administrator's own requests, and a decline with no role chosen left all
// roles' requests for the declined card's role alone.
TEST_F(IdentityPagesTest, ReviewDecisionReadsAgainTheRoleOnShow) {
    struct Case {
        const char *label;
        bool catalogue;
        bool existing;
        const char *button;
        const char *role;
    };
    const Case cases[] = {{"remove a granted teacher", true, true, "removeRole", "2"},
                          {"decline with no role chosen", false, false, "declineRole", "0"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        channels->selectedRole.set(RolesModel{});
        channels->roleCatalogue.set({});
        channels->rolesLoaded.set(false);
        if (!c.catalogue)
            backend.reply("getPermCategories", Json{{"success", true}, {"data", Json::array()}});
        auto held = std::make_shared<Json>(Json::array({request("71", "2", c.existing ? "1" : "0"), request("72", "1", "1", "1001"),
                                                        request("73", c.existing ? "2" : "5", c.existing ? "1" : "0", "1003")}));
        backend.replyWith("requestRoleExisting", [held](const StandInRequest &req) {
            Json out = Json::array();
            for (const Json &q : *held)
                if ((req.field("Role") == "0" || req.field("Role") == QString::fromStdString(q["RoleID"].get<std::string>())) &&
                    (req.field("UID").isEmpty() || req.field("UID") == QString::fromStdString(q["UID"].get<std::string>())))
                    out.push_back(q);
            return StandInReply::json(Json{{"success", true}, {"data", out}});
        });
        backend.replyWith("requestRoleDelete", [held](const StandInRequest &req) {
            for (auto it = held->begin(); it != held->end(); ++it)
                if (QString::fromStdString((*it)["uPermissionID"].get<std::string>()) == req.field("uPermissionID")) {
                    held->erase(it);
                    break;
                }
            return StandInReply::json(Json{{"success", true}, {"data", Json::object()}});
        });
        if (c.catalogue)
            await(channels->fetchAllRolesOnce());
        auto *page = open<RequestRoleAccept>("/requestRoleAccept");
        ASSERT_TRUE(page);
        RoleList *list = c.existing ? page->existingList() : page->pendingList();
        ASSERT_TRUE(testutil::waitUntil([&] { return list->cardCount() == 2; }));
        EXPECT_EQ(channels->selectedRole.get().RoleID, c.catalogue ? "2" : "");
        backend.clearRequests();
        list->findChildren<KButton *>(c.button).first()->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("requestRoleExisting") == 1; }));
        const auto reload = backend.last("requestRoleExisting");
        EXPECT_EQ(reload->field("Role"), c.role);
        EXPECT_EQ(reload->field("UID"), "");
        // The other card of the role on show stays; the one decided on is gone.
        ASSERT_TRUE(testutil::waitUntil([&] { return list->cardCount() == 1; }));
        QStringList left;
        for (const RolesModel &r : users->roleRequests.get())
            left << r.uPermissionID;
        EXPECT_EQ(left, c.existing ? QStringList{"73"} : QStringList({"72", "73"}));
    }
}

TEST_F(IdentityPagesTest, RolesThatCouldNotBeReadAreSaidWithRetryOnTheReviewAndRequestPages) {
    backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array()}});
    const Json catalogue{{"success", true}, {"data", Json::array({Json{{"ID", "1"}, {"RolDesc", "Teacher"}, {"RoleID", "2"}}})}};
    for (const char *route : {"/requestRoleAccept", "/requestRole"}) {
        channels->roleCatalogue.set({}); // the catalogue the last page read goes
        channels->rolesLoaded.set(false);
        channels->selectedRole.set(RolesModel{});
        backend.reply("getPermCategories", Json{{"success", false}, {"desc", "No access"}});
        fireAndForget(Navigator::instance().offAllNamed(route), "open");
        RoleSelect *select = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            auto *page = Navigator::instance().currentPage();
            select = page ? page->findChild<RoleSelect *>() : nullptr;
            return select && select->loadFailed()->isVisible();
        })) << route;
        EXPECT_EQ(select->loadFailed()->message(), "The school's roles could not be loaded.") << route;
        const int asked = backend.count("getPermCategories");
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(backend.count("getPermCategories"), asked) << route << ": a failed read is not asked again by itself";

        backend.reply("getPermCategories", catalogue);
        select->loadFailed()->retryButton()->click();
        EXPECT_TRUE(testutil::waitUntil([&] { return select->dropDown()->items().contains("Teacher"); })) << route;
        EXPECT_FALSE(select->loadFailed()->isVisible()) << route;
    }
}

TEST_F(IdentityPagesTest, RequestSendsTheChosenRoleAndTheLearnerSheetLinksByIdNumber) {
    backend.reply("requestRole", Json{{"success", true}, {"data", Json::object()}});
    backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array()}});
    auto *page = open<RequestRolePage>("/requestRole");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->block()->roleSelect()->dropDown()->items().contains("Secretary"); }))
        << page->block()->roleSelect()->dropDown()->items().join(",").toStdString();
    page->block()->roleSelect()->dropDown()->pick("Secretary");
    backend.delay("requestRole", 150);
    page->block()->requestButton()->handleTap();
    // Pressed again while the request is out: the administrators get one request, not two.
    page->block()->requestButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("requestRoleExisting") == 1; }));
    EXPECT_EQ(backend.count("requestRole"), 1);
    const auto req = backend.last("requestRole");
    EXPECT_EQ(req->field("Role"), "5");
    EXPECT_EQ(req->field("SID"), "501");
    EXPECT_EQ(req->field("UID"), "1001");
    // Once it is answered, Request asks again.
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->block()->requestButton()->isBusy(); }));
    page->block()->requestButton()->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("requestRoleExisting") == 2; }));
    EXPECT_EQ(backend.count("requestRole"), 2);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->block()->requestButton()->isBusy(); }));

    page->block()->roleSelect()->dropDown()->pick("Learner");
    page->block()->requestButton()->handleTap();
    auto *sheet = overlay() ? Navigator::instance().topWidget()->findChild<LearnerLinkSheet *>() : nullptr;
    ASSERT_TRUE(sheet);
    sheet->idField()->controller()->setText("   ");
    await(sheet->link());
    EXPECT_EQ(sheet->errorLine()->text(), "Please enter your ID number");
    EXPECT_EQ(backend.count("quickLinkLearner"), 0);

    backend.reply("quickLinkLearner", Json{{"success", false}, {"message", "No learner with that ID"}});
    sheet->idField()->controller()->setText(" 0801015009087 ");
    await(sheet->link());
    EXPECT_EQ(backend.last("quickLinkLearner")->field("id_number"), "0801015009087");
    EXPECT_EQ(sheet->errorLine()->text(), "No learner with that ID");

    {
        // Seen as offline, the link is still asked for at once and answered there: never kept
        // for later behind a stand-in answer that read as "Linked to".
        RecordingOfflineQueue queue;
        setOnline(false);
        const int asked = backend.count("quickLinkLearner");
        await(sheet->link());
        EXPECT_TRUE(queue.endpoints.isEmpty()) << queue.endpoints.join(',').toStdString();
        EXPECT_EQ(backend.count("quickLinkLearner"), asked + 1);
        EXPECT_FALSE(toastTexts().join(" | ").contains("Linked to"));
        setOnline(true);
    }

    backend.reply("quickLinkLearner", Json{{"success", true}, {"data", Json{{"learner_name", "Anna Botha"}}}});
    await(sheet->link());
    EXPECT_TRUE(toastTexts().contains("Success: Linked to Anna Botha")) << toastTexts().join(" | ").toStdString();
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/SwitchChannels"; }));
}

// The link sheet ends with the selected school's contact page, under the note that says to reach
// out to the school listed below.
TEST_F(IdentityPagesTest, LinkSheetEndsWithTheSchoolsContactPage) {
    ParentToLearnerSheet sheet(nullptr, false);
    auto *contact = sheet.findChild<ContactUsPage *>();
    ASSERT_TRUE(contact);
    auto *name = contact->findChild<QLabel *>("contactSchoolName");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "School 501");
    QLayout *column = sheet.layout();
    ASSERT_GE(column->count(), 2);
    EXPECT_EQ(column->itemAt(column->count() - 1)->widget(), contact);
    auto *note = qobject_cast<QLabel *>(column->itemAt(column->count() - 2)->widget());
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), "Please reach out to the school listed below if you are having trouble connecting your account.");
}

// The link form takes the window's height less 30 pixels at the top, in a small window and a
// large one and as the window is resized: in the standard sheet's share (9/16) a parent who must
// link saw the first three fields, the rest to be scrolled to.
TEST_F(IdentityPagesTest, LinkSheetStandsTheWindowsHeightLessThirty) {
    ParentToLearnerSheet::open(nullptr, false);
    QWidget *top = overlay();
    ASSERT_TRUE(top);
    ASSERT_TRUE(top->findChild<ParentToLearnerSheet *>());
    for (const QSize size : {QSize(900, 800), QSize(800, 600), QSize(1920, 1080)}) {
        host.resize(size);
        ASSERT_TRUE(testutil::waitUntil([&] { return top->height() == size.height() - 30 && top->mapTo(&host, QPoint(0, 0)).y() == 30; }))
            << size.height() << ": " << top->height() << " at " << top->mapTo(&host, QPoint(0, 0)).y();
    }
    KPopup::closeTop();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
}

// A link that went out and got no reply may have been made: neither sheet calls it failed (Link
// pressed again would ask a second time); each keeps what was typed and reads the schools again.
TEST_F(IdentityPagesTest, ALinkWithoutAReplyIsNotToldAsFailedAndTheSchoolsAreReadAgain) {
    const StandInReply broken = brokenOff();
    backend.replySequence("linkParentWithLearnersMultiple", {broken});
    backend.replySequence("quickLinkLearner", {broken});
    users->isLoggedIn.set(true); // the schools are read for a signed-in user
    channels->userId = users->sessionUser.get().id;

    ParentToLearnerSheet parent(nullptr, true);
    parent.learnerFields().first()->controller()->setText("0801015009087");
    for (const char *own : {"Your Name", "Your Surname", "Your ID / Passport Number", "Your Cell Number", "Your Email"})
        parent.field(own)->controller()->setText("x");
    parent.relationshipDropDown()->pick("Mother");
    ASSERT_TRUE(parent.check().isEmpty()) << parent.check().toStdString();
    int schools = backend.count("getUserChannelV2");
    const qsizetype shown = toastTexts().size();
    await(parent.link());
    EXPECT_EQ(backend.count("linkParentWithLearnersMultiple"), 1);
    const QString told = toastTexts().mid(shown).join(" | ");
    EXPECT_TRUE(told.contains("No reply came in time: your account may have been linked")) << told.toStdString();
    EXPECT_FALSE(told.contains("Failed to link") || told.contains("Could not reach")) << told.toStdString();
    EXPECT_EQ(parent.learnerFields().first()->text(), "0801015009087");
    EXPECT_GT(backend.count("getUserChannelV2"), schools);
    EXPECT_FALSE(parent.linkButton()->isBusy());

    LearnerLinkSheet learner(QStringLiteral("501"));
    learner.idField()->controller()->setText("0801015009087");
    schools = backend.count("getUserChannelV2");
    await(learner.link());
    EXPECT_EQ(backend.count("quickLinkLearner"), 1);
    EXPECT_EQ(learner.errorLine()->text(), "No reply came in time: you may have been linked. Please check your schools before linking again.");
    EXPECT_EQ(learner.idField()->text(), "0801015009087");
    EXPECT_GT(backend.count("getUserChannelV2"), schools);
    EXPECT_FALSE(learner.linkButton()->isBusy());
}

// Link Learner Account says why nothing was linked under its field, in red: a screen reader is
// told it too (an empty ID number, a refusal, no reply, an answer that cannot be read).
TEST_F(IdentityPagesTest, TheLearnerLinkSheetSaysItsErrorToAScreenReader) {
    QStringList said;
    KitAccessibility::setAnnouncementObserver([&said](QWidget *, const QString &text) { said << text; });
    const auto stopListening = qScopeGuard([] { KitAccessibility::setAnnouncementObserver({}); });
    LearnerLinkSheet learner(QStringLiteral("501"));
    const struct {
        const char *idNumber;
        std::optional<Json> reply;
        const char *error;
    } cases[] = {
        {"", std::nullopt, "Please enter your ID number"},
        {"0801015009087", Json{{"success", false}, {"message", "Learner not at this school"}}, "Learner not at this school"},
        {"0801015009087", Json{{"success", false}}, "Learner not found with this ID number"},
        // A refusal in the school's "desc", and answers that say nothing about the learner, are
        // not told as the learner not being found.
        {"0801015009087", Json{{"success", false}, {"desc", "Linking is closed at this school"}}, "Linking is closed at this school"},
        {"0801015009087", Json{{"success", 1}}, "An error occurred. Please try again."},
        {"0801015009087", Json::array(), "An error occurred. Please try again."},
    };
    for (const auto &c : cases) {
        said.clear();
        learner.idField()->controller()->setText(c.idNumber);
        if (c.reply)
            backend.reply("quickLinkLearner", *c.reply);
        await(learner.link());
        EXPECT_EQ(learner.errorLine()->text(), c.error);
        EXPECT_EQ(said, QStringList{c.error}) << c.error;
    }
}

// The sheet's red line under the ID number reads on the sheet (#D32F2F read at 3.2:1 there).
TEST_F(IdentityPagesTest, TheLearnerLinkErrorReadsOnItsSheet) {
    host.resize(800, 600);
    fireAndForget(KPopup::kShowBottomSheet(new LearnerLinkSheet(QStringLiteral("501"))), "learner sheet");
    QWidget *top = overlay();
    ASSERT_TRUE(top);
    auto *sheet = top->findChild<LearnerLinkSheet *>();
    ASSERT_TRUE(sheet);
    await(sheet->link()); // no ID number: the line says so
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->errorLine()->isVisible(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(testutil::faintTexts(&host).join("; ").toStdString(), "");
    KPopup::closeTop();
}

// The school's words are said once: the gateway shows a reply's "desc", and the parent's link
// sheet adds its own text only when the school gave none (or other words of its own).
TEST_F(IdentityPagesTest, TheParentLinkSaysTheSchoolsWordsOnce) {
    struct Row {
        const char *name;
        Json reply;
        const char *told;
        bool emptyBody = false; // answered with nothing at all instead of the reply
    };
    const Row rows[] = {
        {"refused with words", Json{{"success", false}, {"desc", "Unknown ID number"}}, "Error: Unknown ID number"},
        {"refused with a message", Json{{"success", false}, {"message", "Learner not at this school"}},
         "Error: Learner not at this school"},
        {"refused without words", Json{{"success", false}}, "Error: An error occurred"},
        {"linked with words", Json{{"success", true}, {"desc", "Linked"}}, "Success: Linked"},
        {"linked with a message", Json{{"success", true}, {"message", "Linked 1 learner"}}, "Success: Linked 1 learner"},
        {"linked without words", Json{{"success", true}}, "Success: Successfully linked learner(s)"},
        // Answers that confirm nothing are no link.
        {"empty body", Json(), "Error: Failed to link learner(s)", true},
        {"error map at status 200", Json{{"error", "Internal server error"}}, "Error: Failed to link learner(s)"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        ParentToLearnerSheet sheet(nullptr, true);
        sheet.learnerFields().first()->controller()->setText("0801015009087");
        for (const char *own : {"Your Name", "Your Surname", "Your ID / Passport Number", "Your Cell Number", "Your Email"})
            sheet.field(own)->controller()->setText("x");
        sheet.relationshipDropDown()->pick("Mother");
        if (r.emptyBody)
            backend.replyRaw("linkParentWithLearnersMultiple", 200, QByteArray());
        else
            backend.reply("linkParentWithLearnersMultiple", r.reply);
        toaster.shown.clear();
        await(sheet.link());
        EXPECT_EQ(toastTexts().join(" | ").toStdString(), r.told);
    }
}

// Link Account answered after its sheet was closed: what became of the link is still said, to the
// same user at the same school only (another school chosen meanwhile hears nothing of it).
TEST_F(IdentityPagesTest, ALinkAnsweredAfterItsSheetClosedIsToldOnlyWhereItWasSent) {
    struct Case {
        const char *name;
        Json reply;
        bool otherSchool;
        const char *told;
    };
    const Case cases[] = {
        {"linked", Json{{"success", true}}, false, "Success: Successfully linked learner(s)"},
        {"refused", Json{{"success", false}, {"message", "Learner not at this school"}}, false, "Error: Learner not at this school"},
        {"linked, another school chosen meanwhile", Json{{"success", true}}, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(QString::fromLatin1(kToken), "501");
        QPointer<ParentToLearnerSheet> sheet = new ParentToLearnerSheet(nullptr, true);
        sheet->learnerFields().first()->controller()->setText("0801015009087");
        for (const char *own : {"Your Name", "Your Surname", "Your ID / Passport Number", "Your Cell Number", "Your Email"})
            sheet->field(own)->controller()->setText("x");
        sheet->relationshipDropDown()->pick("Mother");
        backend.reply("linkParentWithLearnersMultiple", c.reply);
        backend.hold("linkParentWithLearnersMultiple"); // answered only once the sheet has closed (and the school, where it changes)
        const int sent = backend.count("linkParentWithLearnersMultiple");
        QCoro::Task<> linking = sheet->link();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("linkParentWithLearnersMultiple") == sent + 1; }));
        toaster.shown.clear();
        delete sheet.data(); // closed (Escape) while the link is out
        if (c.otherSchool)
            signIn(QString::fromLatin1(kToken), "502");
        backend.release("linkParentWithLearnersMultiple");
        await(std::move(linking));
        EXPECT_EQ(toastTexts().join(" | ").toStdString(), c.told);
    }
}

// A request that went out and got no reply may be at the school: the page says so rather than
// inviting a second press, and the next press looks among the user's own requests before it asks
// again: found there, or not readable, nothing is sent; not there, it is asked for.
TEST_F(IdentityPagesTest, ARoleRequestWithoutAReplyIsCheckedBeforeItIsSentAgain) {
    const Json mine = Json::array({Json{{"RoleID", "5"}, {"RolDesc", "Secretary"}, {"UID", "1001"}, {"Status", "0"}, {"uPermissionID", "77"}}});
    auto *page = open<RequestRolePage>("/requestRole");
    ASSERT_TRUE(page);
    ASSERT_TRUE(testutil::waitUntil([&] { return page->block()->roleSelect()->dropDown()->items().contains("Secretary"); }));
    page->block()->roleSelect()->dropDown()->pick("Secretary");
    // What the press showed.
    auto press = [&] {
        const qsizetype before = toastTexts().size();
        page->block()->requestButton()->handleTap();
        EXPECT_TRUE(testutil::waitUntil([&] { return !page->block()->requestButton()->isBusy(); }));
        return toastTexts().mid(before).join(" | ");
    };
    const StandInReply broken = brokenOff(Json{{"success", true}, {"data", Json::object()}});
    backend.replySequence("requestRole", {broken, StandInReply::json(Json{{"success", true}, {"data", Json::object()}})});
    const QString told = press();
    ASSERT_EQ(backend.count("requestRole"), 1);
    EXPECT_TRUE(told.contains("No reply came in time: your request may have reached the school")) << told.toStdString();
    EXPECT_FALSE(told.contains("Failed")) << told.toStdString();

    struct Case {
        const char *what;
        Json own;           // the reply to the user's own requests
        int sent;           // role requests sent by the press
        const char *told;
    };
    const std::vector<Case> cases{
        {"own requests refused", Json{{"success", false}, {"desc", "Try later"}}, 0, "could not be checked"},
        {"the request is there", Json{{"success", true}, {"data", mine}}, 0, "The school has your request for this role"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        backend.reply("requestRoleExisting", c.own);
        const int asked = backend.count("requestRoleExisting");
        const QString shown = press();
        EXPECT_EQ(backend.count("requestRoleExisting"), asked + 1);
        EXPECT_EQ(backend.last("requestRoleExisting")->field("UID"), "1001");
        EXPECT_EQ(backend.count("requestRole"), 1 + c.sent);
        EXPECT_TRUE(shown.contains(c.told)) << shown.toStdString();
    }
    // Found once, it is the school's answer that counts: a later press asks as usual.
    backend.reply("requestRoleExisting", Json{{"success", true}, {"data", Json::array()}});
    press();
    EXPECT_EQ(backend.count("requestRole"), 2);

    // Not among the user's requests after another lost reply: it is asked for again.
    backend.replySequence("requestRole", {broken, StandInReply::json(Json{{"success", true}, {"data", Json::object()}})});
    press();
    EXPECT_EQ(backend.count("requestRole"), 3);
    press();
    EXPECT_EQ(backend.count("requestRole"), 4);
}

// Each teacher step's sheet stays open while its request is out: pressed again then, nothing is
// sent (no second code mailed); after a refusal the same press sends again.
TEST_F(IdentityPagesTest, TeacherStepsPressedAgainWhileTheRequestIsOutSendOnce) {
    auto *page = openAsTeacher();
    ASSERT_TRUE(page);
    struct Case {
        const char *action, *button, *field;
        void (RequestRoleBlock::*open)();
    } cases[] = {
        {"linkAccSend", "sendCode", "schoolEmail", &RequestRoleBlock::openEmailStep1},
        {"linkAccVerify", "verifyCode", "verifyCodeField", &RequestRoleBlock::openEmailStep2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        backend.reply(c.action, Json{{"success", false}, {"desc", "Not now"}});
        (page->block()->*c.open)();
        QWidget *sheet = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            sheet = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
            return sheet && sheet->findChild<KButton *>(c.button);
        }));
        QPointer<KButton> button(sheet->findChild<KButton *>(c.button));
        sheet->findChild<KTextField *>(c.field)->controller()->setText("teacher@school.example");
        for (const int sent : {1, 2}) {
            toaster.shown.clear();
            backend.hold(c.action); // refused only once it has been pressed again
            button->click();
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == sent; }));
            EXPECT_TRUE(button->isBusy());
            button->click();
            backend.release(c.action);
            ASSERT_TRUE(testutil::waitUntil([&] { return button && !button->isBusy(); }));
            EXPECT_EQ(backend.count(c.action), sent);
        }
        while (Navigator::instance().isOverlayOpen())
            KPopup::closeTop();
    }
}

// A teacher step's sheet with its field left empty said so only in a dialog or the message bar,
// the keyboard left on the button: the field takes the keyboard (once the dialog is closed) and a
// screen reader hears why there. Nothing is sent.
TEST_F(IdentityPagesTest, ATeacherStepLeftEmptySendsTheKeyboardToItsField) {
    auto *page = openAsTeacher();
    ASSERT_TRUE(page);
    struct Case {
        const char *action, *button, *field, *reason;
        void (RequestRoleBlock::*open)();
        bool dialog;
    } cases[] = {
        {"linkAccSend", "sendCode", "schoolEmail", "Please enter Linked Email", &RequestRoleBlock::openEmailStep1, true},
        {"linkAccVerify", "verifyCode", "verifyCodeField", "Please enter code", &RequestRoleBlock::openEmailStep2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        (page->block()->*c.open)();
        QWidget *sheet = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            sheet = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
            return sheet && sheet->findChild<KButton *>(c.button);
        }));
        auto *button = sheet->findChild<KButton *>(c.button);
        button->setFocus();
        button->click();
        if (c.dialog) {
            ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().topWidget() != sheet; }));
            KPopup::closeTop();
            ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().topWidget() == sheet; }));
            ASSERT_TRUE(testutil::settle());
        }
        QWidget *field = sheet->findChild<KTextField *>(c.field)->editor();
        EXPECT_EQ(sheet->window()->focusWidget(), field);
        EXPECT_EQ(field->accessibleDescription().toStdString(), c.reason);
        EXPECT_EQ(backend.count(c.action), 0);
        while (Navigator::instance().isOverlayOpen())
            KPopup::closeTop();
    }
}

// A code that went out and got no reply may have linked the account (and been used up): the
// sheet says so rather than inviting a second Verify.
TEST_F(IdentityPagesTest, ATeacherCodeWithoutAReplyIsNotReportedAsWrong) {
    auto *page = openAsTeacher();
    ASSERT_TRUE(page);
    const StandInReply broken = brokenOff();
    backend.replySequence("linkAccVerify", {broken});
    page->block()->openEmailStep2();
    QWidget *sheet = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        sheet = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return sheet && sheet->findChild<KButton *>("verifyCode");
    }));
    sheet->findChild<KTextField *>("verifyCodeField")->controller()->setText("482913");
    const qsizetype shown = toastTexts().size();
    sheet->findChild<KButton *>("verifyCode")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().size() > shown; }));
    EXPECT_EQ(backend.count("linkAccVerify"), 1);
    EXPECT_TRUE(toastTexts().mid(shown).join(" | ").contains("No reply came in time: your account may have been linked"))
        << toastTexts().mid(shown).join(" | ").toStdString();
    EXPECT_EQ(Navigator::instance().topWidget(), sheet); // the sheet stays: nothing says it worked
    while (Navigator::instance().isOverlayOpen())
        KPopup::closeTop();
}

// A school e-mail code that could not be mailed, or a code that could not be checked, is said:
// failed on the way or refused without the school's words, the press seemed to do nothing. The
// school's own words are said once (by the gateway). A code that went out without a reply may be
// on its way: the user is told, and the code step follows for it.
TEST_F(IdentityPagesTest, TeacherEmailStepsThatDidNotGoThroughSaySoOnce) {
    auto *page = openAsTeacher();
    ASSERT_TRUE(page);
    const StandInReply broken = brokenOff();
    struct Row {
        const char *name, *action, *button, *field;
        void (RequestRoleBlock::*open)();
        StandInReply reply;
        const char *told;
        const char *next; // the button of the step shown afterwards
    };
    const Row rows[] = {
        {"code not mailed, server error", "linkAccSend", "sendCode", "schoolEmail", &RequestRoleBlock::openEmailStep1,
         StandInReply::json(Json{{"success", true}}, 500), "Error: The code could not be sent. Please try again.", "sendCode"},
        {"code not mailed, no reason", "linkAccSend", "sendCode", "schoolEmail", &RequestRoleBlock::openEmailStep1,
         StandInReply::json(Json{{"success", false}}), "Error: The code could not be sent. Please try again.", "sendCode"},
        {"code not mailed, the school's reason", "linkAccSend", "sendCode", "schoolEmail", &RequestRoleBlock::openEmailStep1,
         StandInReply::json(Json{{"success", false}, {"desc", "Unknown address"}}), "Error: Unknown address", "sendCode"},
        {"code perhaps mailed", "linkAccSend", "sendCode", "schoolEmail", &RequestRoleBlock::openEmailStep1, broken,
         "No reply: No reply came in time: the code may have been mailed. Please check your email before asking for another.",
         "verifyCode"},
        {"code not checked, server error", "linkAccVerify", "verifyCode", "verifyCodeField", &RequestRoleBlock::openEmailStep2,
         StandInReply::json(Json{{"success", true}}, 500), "Error: The code could not be checked. Please try again.", "verifyCode"},
        {"code not checked, no reason", "linkAccVerify", "verifyCode", "verifyCodeField", &RequestRoleBlock::openEmailStep2,
         StandInReply::json(Json{{"success", false}}), "Error: The code could not be checked. Please try again.", "verifyCode"},
        {"wrong code, the school's reason", "linkAccVerify", "verifyCode", "verifyCodeField", &RequestRoleBlock::openEmailStep2,
         StandInReply::json(Json{{"success", false}, {"desc", "Wrong code"}}), "Error: Wrong code", "verifyCode"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        backend.replySequence(r.action, {r.reply});
        (page->block()->*r.open)();
        QWidget *sheet = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            sheet = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
            return sheet && sheet->findChild<KButton *>(r.button);
        }));
        sheet->findChild<KTextField *>(r.field)->controller()->setText("teacher@school.example");
        toaster.shown.clear();
        const int sent = backend.count(r.action);
        sheet->findChild<KButton *>(r.button)->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(r.action) == sent + 1; }));
        EXPECT_TRUE(testutil::waitUntil([&] {
            QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
            return top && top->findChild<KButton *>(r.next) && !top->findChild<KButton *>(r.next)->isBusy();
        }, testutil::scaledWaitMs(5000)));
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(toastTexts().join(" | ").toStdString(), r.told);
        while (Navigator::instance().isOverlayOpen())
            KPopup::closeTop();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

// The pause after the code was mailed closes only itself: closed with Escape first, the page
// under it stays, and the next step opens.
TEST_F(IdentityPagesTest, TheMailedCodePauseClosesOnlyItself) {
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
    ASSERT_TRUE(open<RequestRolePage>("/requestRole"));
    fireAndForget(Navigator::instance().toNamed("/requestRole", {}, false), "the page over another");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().depth() == 2; }));
    auto *page = qobject_cast<RequestRolePage *>(Navigator::instance().currentPage());
    ASSERT_TRUE(page);
    channels->selectedRole.set(RolesModel::fromJson(Json{{"RolDesc", "Teacher"}, {"RoleID", "2"}}));
    backend.reply("linkAccSend", Json{{"success", true}});
    page->block()->openEmailStep1();
    QWidget *sheet = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        sheet = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return sheet && sheet->findChild<KButton *>("sendCode");
    }));
    sheet->findChild<KTextField *>("schoolEmail")->controller()->setText("teacher@school.example");
    sheet->findChild<KButton *>("sendCode")->click();
    QLabel *spinner = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        spinner = top ? top->findChild<QLabel *>("teacherStepSpinner") : nullptr;
        return spinner != nullptr;
    }));
    QTest::keyClick(spinner, Qt::Key_Escape);
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    Clock::advance(2000);
    ASSERT_TRUE(testutil::waitUntil([] {
        QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
        return top && top->findChild<KButton *>("verifyCode");
    }));
    while (Navigator::instance().isOverlayOpen())
        KPopup::closeTop();
    EXPECT_EQ(Navigator::instance().currentPage(), page) << "the page under the pause stays";
    EXPECT_EQ(Navigator::instance().depth(), 2);
    Clock::reset();
}

TEST_F(IdentityPagesTest, LeavingTheSchoolGoesBackOnlyOnceTheSchoolLetTheUserGo) {
    auto *page = open<OnboardingRequestRole>("/OnboardingRequestRole");
    ASSERT_TRUE(page);
    auto *leave = page->findChild<KButton *>("leaveSchool");
    ASSERT_TRUE(leave);

    backend.reply("unfollowChannel", Json{{"success", false}});
    leave->handleTap();
    ASSERT_TRUE(testutil::waitUntil([this] { return toastTexts().contains("Error: Could not leave this school. Please try again."); }))
        << toastTexts().join(" | ").toStdString();
    EXPECT_EQ(backend.last("unfollowChannel")->field("ChannelID"), "501");
    EXPECT_EQ(Navigator::instance().currentRoute(), "/OnboardingRequestRole");
    // Refused with the school's reason: that reason is the message, not a second one after it.
    backend.reply("unfollowChannel", Json{{"success", false}, {"desc", "Parents must leave through the office"}});
    const qsizetype shown = toastTexts().size();
    leave->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().size() > shown; }));
    ASSERT_TRUE(testutil::waitForAnswers()); // a second message, which must not come, would be in by now
    EXPECT_EQ(toastTexts().mid(shown), QStringList{"Error: Parents must leave through the office"});

    backend.reply("unfollowChannel", Json{{"success", true}});
    backend.delay("unfollowChannel", 300);
    leave->handleTap();
    leave->handleTap(); // pressed again while the leave is out: nothing more is sent
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/SwitchChannels"; }));
    EXPECT_EQ(backend.count("unfollowChannel"), 3);
    EXPECT_EQ(toastTexts().count("Error: Could not leave this school. Please try again."), 1);

    // Signed out while the leave is out: its answer does not open the picker over the sign-in screen.
    users->isLoggedIn.set(true);
    page = open<OnboardingRequestRole>("/OnboardingRequestRole");
    ASSERT_TRUE(page);
    backend.hold("unfollowChannel"); // answered only once the user has signed out
    page->findChild<KButton *>("leaveSchool")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("unfollowChannel") == 4; }));
    await(users->logOutUser());
    ASSERT_EQ(Navigator::instance().currentRoute(), "/loginScreen");
    backend.release("unfollowChannel");
    EXPECT_TRUE(testutil::waitForAnswers()); // the late answer lands
    EXPECT_EQ(Navigator::instance().currentRoute(), "/loginScreen");
}

// A leave that went out and got no reply may have gone through: not "Could not leave" (which invites
// a second leave), but that no reply came, on the picker, which shows the user's schools.
TEST_F(IdentityPagesTest, ALeaveWithoutAReplyIsNotCalledFailedAndShowsTheSchools) {
    auto *page = open<OnboardingRequestRole>("/OnboardingRequestRole");
    ASSERT_TRUE(page);
    const StandInReply broken = brokenOff();
    backend.replySequence("unfollowChannel", {broken});
    backend.clearRequests();
    page->findChild<KButton *>("leaveSchool")->handleTap();
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/SwitchChannels"; }));
    EXPECT_EQ(toastTexts(), QStringList{"Error: No reply came in time: you may have left this school. Please check your "
                                        "schools before leaving it again."});
    EXPECT_EQ(backend.count("unfollowChannel"), 1);
}

TEST_F(IdentityPagesTest, TeacherInvitationCountsDownAndExpires) {
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
    backend.reply("generateTeacherInvitation",
                  Json{{"success", true}, {"data", Json{{"qr_string", "QV-INV-501"}, {"expires_in_seconds", 61}}}});
    TeacherInvitationQRDialog dialog;
    ASSERT_TRUE(testutil::waitUntil([&] { return !dialog.isLoading(); }));
    ASSERT_TRUE(dialog.qrCode());
    EXPECT_EQ(dialog.qrCode()->text(), "QV-INV-501");
    EXPECT_TRUE(dialog.qrCode()->isValid());
    EXPECT_EQ(dialog.usesLabel()->text(), "Multiple teachers can scan this code\n(unlimited uses)");
    EXPECT_EQ(dialog.countdownLabel()->text(), "Expires in 01:01");
    Clock::advance(1000);
    EXPECT_EQ(dialog.countdownLabel()->text(), "Expires in 01:00");
    // Teal with a minute or more left, red in the last minute, each in the shade white reads on.
    const QString teal = KitColors::darkenedToRead(QColor(0x00, 0x96, 0x88), Qt::white).name();
    const QString red = KitColors::darkenedToRead(QColor(0xF4, 0x43, 0x36), Qt::white).name();
    for (const QString &fill : {teal, red})
        EXPECT_GE(KitColors::contrastRatio(QColor(fill), Qt::white), 4.5) << fill.toStdString();
    EXPECT_TRUE(dialog.countdownLabel()->styleSheet().contains(teal)) << dialog.countdownLabel()->styleSheet().toStdString();
    Clock::advance(1000);
    EXPECT_EQ(dialog.countdownLabel()->text(), "Expires in 00:59");
    EXPECT_TRUE(dialog.countdownLabel()->styleSheet().contains(red)) << dialog.countdownLabel()->styleSheet().toStdString();
    Clock::advance(60000);
    EXPECT_EQ(dialog.message(), "Invitation expired");
    EXPECT_TRUE(dialog.qrText().isEmpty());
    EXPECT_FALSE(dialog.countdownRunning());
    Clock::reset();
}

// The countdown follows the clock, not the count of its ticks: a window that stalled (or a
// computer that slept) gets one late tick for many seconds, and shows the time truly left, and an
// expired code is not left on show as valid.
TEST_F(IdentityPagesTest, TeacherInvitationCountdownKeepsToTheClockThroughMissedTicks) {
    const QDateTime start(QDate(2026, 3, 2), QTime(8, 0));
    Clock::setManual(start);
    backend.reply("generateTeacherInvitation",
                  Json{{"success", true}, {"data", Json{{"qr_string", "QV-INV-501"}, {"expires_in_seconds", 61}}}});
    TeacherInvitationQRDialog dialog;
    ASSERT_TRUE(testutil::waitUntil([&] { return !dialog.isLoading(); }));
    ASSERT_EQ(dialog.qrText(), "QV-INV-501");
    // Held up until `secs` after the code came: the clock moves on, the timer fires once, late.
    const auto stallUntil = [&](int secs) {
        Clock::setManual(start.addSecs(secs));
        Clock::advance(0);
    };
    stallUntil(30);
    ASSERT_TRUE(dialog.countdownLabel());
    EXPECT_EQ(dialog.countdownLabel()->text(), "Expires in 00:31");
    EXPECT_EQ(dialog.qrText(), "QV-INV-501");
    stallUntil(62);
    EXPECT_EQ(dialog.message(), "Invitation expired")
        << (dialog.countdownLabel() ? dialog.countdownLabel()->text().toStdString() : std::string());
    EXPECT_TRUE(dialog.qrText().isEmpty());
    EXPECT_FALSE(dialog.countdownRunning());
}

// The pop-up is sized when it opens, while the code is still loading: the code that arrives then
// shows whole, not in a strip to be scrolled through.
TEST_F(IdentityPagesTest, TheInvitationCodeShowsWholeInItsPopUp) {
    backend.reply("generateTeacherInvitation",
                  Json{{"success", true}, {"data", Json{{"qr_string", "QV-INV-501"}, {"expires_in_seconds", 900}, {"max_uses", 5}}}});
    backend.delay("generateTeacherInvitation", 100);
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        host.resize(size);
        QCoreApplication::processEvents();
        TeacherInvitationQRDialog::open();
        TeacherInvitationQRDialog *dialog = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            dialog = overlay() ? overlay()->findChild<TeacherInvitationQRDialog *>() : nullptr;
            return dialog && dialog->qrCode() && dialog->qrCode()->isVisible();
        })) << size.width();
        QCoreApplication::processEvents();
        for (QWidget *part : {static_cast<QWidget *>(dialog->qrCode()), static_cast<QWidget *>(dialog->countdownLabel()),
                              dialog->findChild<QWidget *>("invitationRegenerate")})
            EXPECT_EQ(part->visibleRegion().boundingRect(), part->rect()) << size.width() << " " << part->objectName().toStdString();
        KPopup::closeTop();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

// Generate New Code (or Try Again) pressed from the keyboard goes with the code's part as it is
// built anew: the new part's button has the keyboard again, so a second Space asks again.
TEST_F(IdentityPagesTest, AskingForAnotherInvitationCodeFromTheKeyboardKeepsItOnTheButton) {
    const Json code{{"success", true}, {"data", Json{{"qr_string", "QV-INV-501"}, {"expires_in_seconds", 900}}}};
    const Json refused{{"success", false}, {"desc", "Invitations are closed"}};
    backend.replySequence("generateTeacherInvitation", {StandInReply{200, dumpJson(code)}, StandInReply{200, dumpJson(code)},
                                                        StandInReply{200, dumpJson(refused)}, StandInReply{200, dumpJson(code)}});
    host.activateWindow();
    TeacherInvitationQRDialog::open();
    TeacherInvitationQRDialog *dialog = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        dialog = overlay() ? overlay()->findChild<TeacherInvitationQRDialog *>() : nullptr;
        return dialog && dialog->qrCode();
    }));
    const struct {
        const char *press, *then;
        int asked;
    } steps[] = {{"invitationRegenerate", "invitationRegenerate", 2},
                 {"invitationRegenerate", "invitationTryAgain", 3},
                 {"invitationTryAgain", "invitationRegenerate", 4}};
    for (const auto &step : steps) {
        QPointer<KButton> pressed = dialog->findChild<KButton *>(step.press);
        ASSERT_TRUE(pressed) << step.press;
        ASSERT_TRUE(testutil::giveKeyboard(pressed)) << step.press;
        QTest::keyClick(pressed, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("generateTeacherInvitation") == step.asked && !dialog->isLoading(); }))
            << step.press;
        QCoreApplication::processEvents();
        QWidget *now = host.window()->focusWidget();
        EXPECT_TRUE(now && now != pressed && now->objectName() == step.then)
            << step.press << " -> " << (now ? now->objectName().toStdString() : std::string("nothing"));
    }
    KPopup::closeTop();
}

// A new code asked for while the old one runs out is shown, not "Invitation expired"; of two
// presses the later one's code is shown.
TEST_F(IdentityPagesTest, ANewInvitationCodeIsShownEvenWhenTheOldOneRunsOutMeanwhile) {
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
    const auto code = [](const char *qr, int seconds) {
        return Json{{"success", true}, {"data", Json{{"qr_string", qr}, {"expires_in_seconds", seconds}}}};
    };
    backend.reply("generateTeacherInvitation", code("QV-INV-OLD", 2));
    TeacherInvitationQRDialog dialog;
    ASSERT_TRUE(testutil::waitUntil([&] { return !dialog.isLoading(); }));
    ASSERT_EQ(dialog.qrText(), "QV-INV-OLD");
    backend.replySequence("generateTeacherInvitation",
                          {StandInReply{200, dumpJson(code("QV-INV-A", 600))}, StandInReply{200, dumpJson(code("QV-INV-B", 900))}});
    backend.holdNth("generateTeacherInvitation"); // the first press's code comes after the second's
    auto first = dialog.generateInvitation();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count("generateTeacherInvitation") == 2; }));
    Clock::advance(5000); // the old code's time is up while the new one loads
    auto second = dialog.generateInvitation();
    await(std::move(second));
    backend.release("generateTeacherInvitation");
    await(std::move(first));
    EXPECT_TRUE(dialog.message().isEmpty()) << dialog.message().toStdString();
    EXPECT_EQ(dialog.qrText(), "QV-INV-B");
    EXPECT_EQ(dialog.secondsLeft(), 900);
    EXPECT_TRUE(dialog.countdownRunning());
    Clock::reset();
}

TEST_F(IdentityPagesTest, CompleteProfileAsksOnlyForWhatIsMissingAndSendsRelationships) {
    selectSchool("3");
    backend.reply("getParentCompleteness",
                  Json{{"success", true},
                       {"data", Json{{"is_complete", false},
                                     {"missing_fields", Json::array({"cell", "email", "relationship"})},
                                     {"learners", Json::array({Json{{"learner_id", "42"}, {"learner_name", "Anna"}},
                                                               Json{{"learner_id", 43}, {"learner_name", "Ben"}, {"relationship", "Mother"}}})},
                                     {"unmigrated_learners", Json::array({Json{{"learner_id", "x"}, {"learner_name", "Cara"}}})}}}});
    CompleteParentProfile page;
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    EXPECT_FALSE(page.field("name"));
    ASSERT_TRUE(page.field("cell"));
    ASSERT_TRUE(page.field("email"));
    EXPECT_EQ(page.relationshipRows().size(), 2); // Anna and Cara; Ben has one
    EXPECT_EQ(page.check(), "Please enter your cell number");
    page.field("cell")->controller()->setText(" 0821234567 ");
    EXPECT_EQ(page.check(), "Please select a relationship for all learners");
    page.relationshipRows()[1]->pick("Guardian");
    page.relationshipRows()[0]->pick("Father");
    EXPECT_EQ(page.check(), "");

    backend.reply("updateParentProfile", Json{{"success", false}, {"message", "Cell in use"}});
    await(page.submit());
    EXPECT_TRUE(toastTexts().contains("Error: Cell in use")) << toastTexts().join(" | ").toStdString();
    EXPECT_EQ(page.field("cell")->text(), " 0821234567 ");
    const auto req = backend.last("updateParentProfile");
    ASSERT_TRUE(req);
    EXPECT_EQ(req->field("PID"), "3001");
    EXPECT_EQ(req->field("cell"), "0821234567");
    EXPECT_FALSE(req->hasField("email")); // empty: never required, not sent
    EXPECT_EQ(parseJson(req->field("relationships").toUtf8()),
              parseJson(R"([{"learner_id":0,"relationship":"Guardian"},{"learner_id":42,"relationship":"Father"}])"));

    backend.reply("updateParentProfile", Json{{"success", true}, {"message", "Saved"}});
    backend.reply("getParentDetailsWithMedical", Json{{"success", true}, {"data", Json::array()}});
    await(page.submit());
    EXPECT_TRUE(toastTexts().contains("Thank you: Your profile has been updated"));
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/home"; }));
}

// A detail the page refused was said only in the message bar, the keyboard left on Save & Continue:
// the first one missing, in the page's order, takes the keyboard and a screen reader hears why.
TEST_F(IdentityPagesTest, CompleteProfileSendsTheKeyboardToTheFirstDetailMissing) {
    selectSchool("3");
    backend.reply("getParentCompleteness",
                  Json{{"success", true},
                       {"data", Json{{"is_complete", false},
                                     {"missing_fields", Json::array({"name", "surname", "cell", "relationship"})},
                                     {"learners", Json::array({Json{{"learner_id", "42"}, {"learner_name", "Anna"}},
                                                               Json{{"learner_id", "44"}, {"learner_name", "Ben"}}})}}}});
    host.activateWindow();
    CompleteParentProfile::open();
    CompleteParentProfile *page = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        page = qobject_cast<CompleteParentProfile *>(Navigator::instance().currentPage());
        return page && !page->isLoading() && page->field("cell") && page->saveButton() && page->saveButton()->isVisible();
    }));
    const struct {
        const char *filled; // typed before Save & Continue, in the page's order
        const char *why;
        std::function<QWidget *()> refused;
    } cases[] = {
        {"", "Please enter your name", [&] { return page->field("name")->editor(); }},
        {"joiner", "Please enter your name", [&] { return page->field("name")->editor(); }}, // a zero-width joiner alone
        {"name", "Please enter your surname", [&] { return page->field("surname")->editor(); }},
        {"surname", "Please enter your cell number", [&] { return page->field("cell")->editor(); }},
        {"cell", "Please select a relationship for all learners", [&] { return page->relationshipRows()[0]->combo(); }},
        {"Anna", "Please select a relationship for all learners", [&] { return page->relationshipRows()[1]->combo(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const QString filled = QString::fromLatin1(c.filled);
        if (filled == "Anna")
            page->relationshipRows()[0]->pick("Mother");
        else if (filled == "joiner")
            page->field("name")->controller()->setText(QString(QChar(0x200D)));
        else if (!filled.isEmpty())
            page->field(filled)->controller()->setText("Thandi");
        page->saveButton()->setFocus();
        await(page->submit());
        QWidget *refused = c.refused();
        ASSERT_TRUE(refused);
        EXPECT_EQ(host.window()->focusWidget(), refused);
        EXPECT_EQ(refused->accessibleDescription().toStdString(), c.why);
    }
    EXPECT_EQ(backend.count("updateParentProfile"), 0);
}

// A save that did not go through says so once, in words: the school's reason shown by the gateway
// is not repeated, the gateway's own text (its address, a status line) is not shown, and a reply
// that confirms nothing is not taken as a save. The page keeps what was typed.
TEST_F(IdentityPagesTest, CompleteProfileSaysAFailedSaveOnceAndInWords) {
    selectSchool("3");
    backend.reply("getParentCompleteness",
                  Json{{"success", true}, {"data", Json{{"is_complete", false}, {"missing_fields", Json::array({"cell"})}}}});
    CompleteParentProfile page;
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    page.field("cell")->controller()->setText("0821234567");
    const std::pair<StandInReply, QString> failures[] = {
        {StandInReply::json(Json{{"success", false}, {"desc", "Cell in use"}, {"message", "Cell in use"}}), "Error: Cell in use"},
        {StandInReply{500, "Internal Server Error", "text/plain"}, "Error: The server had a problem. Please try again later."},
        {StandInReply::json(Json::array()), "Error: Failed to update profile"},
    };
    for (const auto &[reply, shown] : failures) {
        SCOPED_TRACE(shown.toStdString());
        toaster.shown.clear();
        backend.replySequence("updateParentProfile", {reply});
        await(page.submit());
        ASSERT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(toastTexts(), QStringList{shown});
        EXPECT_EQ(page.field("cell")->text(), "0821234567");
        EXPECT_NE(Navigator::instance().currentRoute(), "/home");
    }
}

// The form is built anew as a save starts and as it ends: after Enter in the last field (or Save &
// Continue pressed from the keyboard) and a refusal, the keyboard is back where it was, in the
// field to correct or on the button, not left on the page.
TEST_F(IdentityPagesTest, CompleteProfileKeepsTheKeyboardWhereItWasThroughARefusedSave) {
    selectSchool("3");
    backend.reply("getParentCompleteness",
                  Json{{"success", true}, {"data", Json{{"is_complete", false}, {"missing_fields", Json::array({"cell", "email"})}}}});
    backend.reply("updateParentProfile", Json{{"success", false}, {"desc", "Cell in use"}});
    host.activateWindow();
    CompleteParentProfile::open();
    CompleteParentProfile *page = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        page = qobject_cast<CompleteParentProfile *>(Navigator::instance().currentPage());
        return page && !page->isLoading() && page->field("email");
    }));
    page->field("cell")->controller()->setText("0821234567");
    const struct {
        const char *on;
        std::function<QWidget *()> control;
    } cases[] = {{"the last field", [&] { return page->field("email")->editor(); }},
                 {"Save & Continue", [&] { return static_cast<QWidget *>(page->saveButton()); }}};
    int sent = 0;
    for (const auto &c : cases) {
        // The form built anew is shown by a queued call of its layout: Enter in a field not shown
        // yet finds no Save & Continue to press.
        QWidget *control = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            control = c.control();
            return control && control->isVisible() && page->saveButton() && page->saveButton()->isVisible();
        })) << c.on;
        ASSERT_TRUE(testutil::giveKeyboard(control)) << c.on;
        QTest::keyClick(control, Qt::Key_Return);
        ++sent;
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("updateParentProfile") == sent && !page->isSaving(); })) << c.on;
        QCoreApplication::processEvents();
        QWidget *now = host.window()->focusWidget();
        EXPECT_EQ(now, c.control()) << c.on << ": " << (now ? now->objectName().toStdString() : std::string("nothing"));
        EXPECT_EQ(page->field("cell")->text(), "0821234567");
    }
}

// Unread, the missing details are unknown: the page says so with Retry instead of a form of no
// inputs whose save would send only the ids. A save that got no reply may have been taken: the
// details are read again, what was typed stays, and nothing is sent twice.
TEST_F(IdentityPagesTest, CompleteProfileUnreadOffersRetryAndASaveWithoutAReplyIsCheckedNotFailed) {
    selectSchool("3");
    const Json cellMissing{{"success", true},
                           {"data", Json{{"is_complete", false}, {"missing_fields", Json::array({"cell", "email"})}}}};
    const struct {
        const char *what;
        Json body;
        int status;
    } unread[] = {{"refused", Json{{"success", false}, {"desc", "Try later"}}, 200}, {"failed", Json{{"error", "down"}}, 500}};
    for (const auto &c : unread) {
        SCOPED_TRACE(c.what);
        backend.reply("getParentCompleteness", c.body, c.status);
        CompleteParentProfile page;
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
        auto *failed = page.findChild<LoadFailedView *>("completeProfileLoadFailed");
        ASSERT_TRUE(failed);
        EXPECT_FALSE(page.saveButton());
        backend.reply("getParentCompleteness", cellMissing);
        failed->retryButton()->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return page.field("cell") != nullptr; }));
        EXPECT_FALSE(page.findChild<LoadFailedView *>("completeProfileLoadFailed"));
        EXPECT_TRUE(page.saveButton());
    }

    backend.reply("getParentCompleteness", cellMissing);
    CompleteParentProfile page;
    ASSERT_TRUE(testutil::waitUntil([&] { return page.field("cell") != nullptr; }));
    page.field("cell")->controller()->setText("0821234567");
    backend.clearRequests();
    toaster.shown.clear();
    backend.reply("updateParentProfile", Json{{"success", true}}, 504);
    await(page.submit());
    EXPECT_EQ(backend.count("updateParentProfile"), 1);
    EXPECT_EQ(backend.count("getParentCompleteness"), 1);
    EXPECT_TRUE(toastTexts().join("|").contains("No reply came in time: your details may have been saved"))
        << toastTexts().join("|").toStdString();
    EXPECT_FALSE(toastTexts().join("|").contains("Error:"));
    EXPECT_FALSE(page.isSaving());
    ASSERT_TRUE(page.field("cell"));
    EXPECT_EQ(page.field("cell")->text(), "0821234567");

    // Offline the save is kept to be sent later: not "updated", and the page is not left.
    RecordingOfflineQueue queue;
    setOnline(false);
    toaster.shown.clear();
    await(page.submit());
    EXPECT_EQ(queue.endpoints, QStringList{"updateParentProfile"});
    EXPECT_EQ(toastTexts(), QStringList{"Saved offline: Your details will be sent once you are back online."});
    EXPECT_FALSE(page.isSaving());
    EXPECT_NE(Navigator::instance().currentRoute(), "/home");
    ASSERT_TRUE(page.field("cell"));
    EXPECT_EQ(page.field("cell")->text(), "0821234567");
    setOnline(true);
}

// The tiles row shows only for a school menu with a child named Learner Manage (in any case). Its
// switch stores the user's choice, and follows a change of the user's record made elsewhere.
TEST_F(IdentityPagesTest, TilesRowShowsForLearnerManageAndFollowsTheUsersRecord) {
    const auto menu = [](const char *child) {
        return QList<MenuModel>{MenuModel::fromJson(
            Json{{"ID", "1"}, {"Naam", "Learners"}, {"displayMenu", Json::array({Json{{"ID", "2"}, {"Naam", child}}})}})};
    };
    const struct {
        const char *child;
        bool row;
    } cases[] = {{"Learner Manage", true}, {"learner MANAGE", true}, {"Learner Management", false}, {"Learners", false}};
    for (const auto &c : cases) {
        channels->menuList.mutate([&](QList<MenuModel> &l) { l = menu(c.child); });
        ASSERT_TRUE(open<QRCodeGene>("/QRCodeGene")); // a new profile page each time
        auto *page = open<MyProfile>("/myProfile");
        ASSERT_TRUE(page) << c.child;
        EXPECT_EQ(page->findChild<QCheckBox *>("showTilesSwitch") != nullptr, c.row) << c.child;
    }
    channels->menuList.mutate([&](QList<MenuModel> &l) { l = menu("Learner Manage"); });
    ASSERT_TRUE(open<QRCodeGene>("/QRCodeGene"));
    auto *page = open<MyProfile>("/myProfile");
    ASSERT_TRUE(page);
    auto *tiles = page->findChild<QCheckBox *>("showTilesSwitch");
    ASSERT_TRUE(tiles);
    EXPECT_EQ(tiles->text(), "Show Tiles");
    EXPECT_FALSE(tiles->isChecked());
    tiles->click();
    EXPECT_TRUE(users->sessionUser.get().upShowTilesLearners);
    EXPECT_TRUE(users->sUserModel().upShowTilesLearners);
    // Turned off elsewhere (Learner Management's list switch): the profile's switch follows.
    UserModel u = users->sessionUser.get();
    u.upShowTilesLearners = false;
    users->updateUserModel(u);
    EXPECT_FALSE(tiles->isChecked());
}

// A language switch made while the profile is open rewords its title, tabs, code row and parent
// form at once; what the parent typed stays.
TEST_F(IdentityPagesTest, AnOpenProfileFollowsALanguageSwitch) {
    LocalizationController &loc = testutil::switchableLanguage();
    selectSchool("3");
    parents->parentRecord.set(ParentsDetailsModel::fromJson(Json{{"title", "Mr"}, {"name", "Pieter"}, {"surname", "Botha"}}));
    auto *page = open<MyProfile>("/myProfile");
    ASSERT_TRUE(page && page->hasParentTab());
    page->parentField(2)->controller()->setText("Botha-Smit");
    const auto tabs = [page] { return testutil::tabTitles(page->frame()->tabStrip()); };
    const struct {
        QLocale::Language language;
        const char *title, *tabs, *code, *surname, *update, *show;
    } cases[] = {
        {QLocale::Afrikaans, "My Profiel", "Rekening | Ouers Paneel", "Koppel Kode", "Van", "Opdateer", "Wys Koppel Kode"},
        {QLocale::Zulu, "Iphrofayili Yami", "I-akhawunti | Iphaneli Yabazali", "Ikhodi Yokuxhuma", "Isibongo", "Buyekeza", "Bonisa Ikhodi Yokuxhuma"},
        {QLocale::English, "My Profile", "Account | Parents Panel", "Link Code", "Surname", "Update", "Show Link Code"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        loc.appliedLocale.set(QLocale(c.language));
        EXPECT_EQ(page->frame()->titleLabel()->text(), c.title);
        EXPECT_EQ(tabs(), c.tabs);
        EXPECT_EQ(page->codeLabel()->text(), c.code);
        EXPECT_EQ(page->parentField(2)->editor()->accessibleName(), c.surname);
        auto *update = page->findChild<KButton *>("parentUpdate");
        ASSERT_TRUE(update);
        EXPECT_EQ(update->text(), c.update);
        EXPECT_EQ(update->accessibleName(), c.update);
        auto *show = page->findChild<KButton *>("showCode");
        ASSERT_TRUE(show);
        EXPECT_EQ(show->accessibleName(), c.show); // said after the code row, in the new language only
        EXPECT_EQ(page->parentField(2)->text(), "Botha-Smit");
        EXPECT_EQ(page->parentField(1)->text(), "Pieter");
    }
}

TEST_F(IdentityPagesTest, ProfileShowsTheParentTabOnlyToParentsAndChecksTheFields) {
    const std::pair<const char *, bool> phones[] = {{"0821234567", true}, {"+27 82 123 4567", true}, {"(012) 345-6789", true}, {"08212345", false},
                                                    {"08212345678901234", false}, {"08a2123456", false}};
    for (const auto &[phone, ok] : phones)
        EXPECT_EQ(MyProfile::phoneCheck(phone).isEmpty(), ok) << phone;
    EXPECT_TRUE(MyProfile::emailCheck("p@x.co.za").isEmpty());
    EXPECT_EQ(MyProfile::emailCheck("p@x"), "Please enter a valid email address");
    EXPECT_EQ(MyProfile::emailCheck(""), "This field is required");
    // A name is whatever a person types, blanks and invisible marks only excepted.
    const std::pair<const char *, bool> names[] = {{"O'Brien", true},        {"<b>x</b>", true},          {"زينب", true},
                                                   {"Zoë 😀", true},         {" Pieter ", true},          {"👨\u200d👩", true},
                                                   {"", false},              {"   ", false},               {" \t ", false},
                                                   {"\u200d", false},        {" \u200b\u2060 ", false}, {"\ufeff\u00ad", false}};
    for (const auto &[name, ok] : names)
        EXPECT_EQ(MyProfile::requiredCheck(QString::fromUtf8(name)), ok ? QString() : QString("This field is required")) << name;

    selectSchool("3,2");
    auto *teacherView = open<MyProfile>("/myProfile");
    ASSERT_TRUE(teacherView);
    EXPECT_FALSE(teacherView->hasParentTab());
    EXPECT_EQ(teacherView->codeLabel()->text(), "Link Code");

    selectSchool("3");
    parents->parentRecord.set(ParentsDetailsModel::fromJson(Json{{"title", "Mr"},   {"name", "Pieter"},      {"surname", "Botha"},
                                                                 {"email", "p@x.co.za"}, {"cell", "0821234567"}, {"is_verified", "1"}}));
    Json args{{"completeDetails", true}};
    fireAndForget(Navigator::instance().offAllNamed("/myProfile", RouteArgs(args)), "open");
    ASSERT_TRUE(testutil::waitUntil([&] {
        auto *p = qobject_cast<MyProfile *>(Navigator::instance().currentPage());
        return p && p != teacherView;
    }));
    auto *page = qobject_cast<MyProfile *>(Navigator::instance().currentPage());
    EXPECT_TRUE(page->hasParentTab());
    EXPECT_EQ(page->tabs()->index(), 1);
    EXPECT_EQ(page->parentField(1)->text(), "Pieter");
    // A reload of the record while the page is shown refills the fields.
    parents->parentRecord.mutate([](ParentsDetailsModel &r) { r.name = "Piet"; });
    EXPECT_EQ(page->parentField(1)->text(), "Piet");
    // What was typed stays: a reload (a late answer, a retry) refills only the fields left as they were.
    page->parentField(2)->controller()->setText("Botha-Smit");
    parents->parentRecord.mutate([](ParentsDetailsModel &r) {
        r.name = "Pieter";
        r.surname = "Bot";
    });
    EXPECT_EQ(page->parentField(2)->text(), "Botha-Smit");
    EXPECT_EQ(page->parentField(1)->text(), "Pieter");

    page->parentField(4)->controller()->setText("0821");
    await(page->update());
    EXPECT_EQ(backend.count("parentSelfUpdate"), 0);

    // One failure, one message: the school's reason (shown by the gateway) is neither repeated by
    // the controller nor followed by the page's own words; a server error is said once too.
    page->parentField(4)->controller()->setText("0831234567");
    const std::pair<StandInReply, QString> failures[] = {
        {StandInReply::json(Json{{"success", false}, {"desc", "Pending review exists"}}), "Error: Pending review exists"},
        {StandInReply{500, "Internal Server Error", "text/plain"}, "Error: The server had a problem. Please try again later."},
    };
    for (const auto &[reply, shown] : failures) {
        toaster.shown.clear();
        backend.replySequence("parentSelfUpdate", {reply});
        await(page->update());
        ASSERT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(toastTexts(), QStringList{shown});
        EXPECT_EQ(page->parentField(4)->text(), "0831234567");
    }

    backend.reply("parentSelfUpdate", Json{{"success", true}, {"desc", "ok"}});
    await(page->update());
    EXPECT_EQ(backend.last("parentSelfUpdate")->field("Cell"), "0831234567");
    EXPECT_TRUE(toastTexts().contains("Success: Your changes have been submitted for review"));
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/home"; }));
}

// The ID Number holds an ID or a passport number: a passport number is typed with its letters, an
// edit of a stored one keeps them, and the update sends it as typed. Read as digits only, the
// letters were dropped as they were typed and the number sent was another.
TEST_F(IdentityPagesTest, ProfileIdNumberTakesAPassportNumberAsTyped) {
    selectSchool("3");
    parents->parentRecord.set(ParentsDetailsModel::fromJson(Json{{"title", "Mr"},        {"name", "Pieter"},      {"surname", "Botha"},
                                                                 {"email", "p@x.co.za"}, {"cell", "0821234567"}, {"is_verified", "1"},
                                                                 {"idNum", "A1234567"}}));
    auto *page = open<MyProfile>("/myProfile");
    ASSERT_TRUE(page && page->hasParentTab());
    page->tabs()->setIndex(1);
    KTextField *id = page->parentField(5);
    ASSERT_TRUE(testutil::waitUntil([&] { return id->text() == "A1234567" && id->editor()->isVisible(); }));
    id->editor()->setFocus();
    QTest::keyClick(id->editor(), Qt::Key_End);
    QTest::keyClicks(id->editor(), "8");
    EXPECT_EQ(id->text(), "A12345678");
    QTest::keyClick(id->editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(id->editor(), "M98765432");
    EXPECT_EQ(id->text(), "M98765432");
    backend.reply("parentSelfUpdate", Json{{"success", true}, {"desc", "ok"}});
    await(page->update());
    ASSERT_EQ(backend.count("parentSelfUpdate"), 1);
    EXPECT_EQ(backend.last("parentSelfUpdate")->field("idNum"), "M98765432");
    EXPECT_EQ(parents->parentRecord.get().idNum, "M98765432");
}

// The parent's changes kept offline are not with the school for review yet: the profile says they
// will be sent, the held record and the typed fields stay, and the page asking for complete
// details is not left for home as if they were taken.
TEST_F(IdentityPagesTest, ProfileChangesKeptOfflineAreNotSaidAsSubmitted) {
    selectSchool("3");
    for (const bool completeDetails : {false, true}) {
        SCOPED_TRACE(completeDetails ? "complete details" : "profile");
        parents->parentRecord.set(ParentsDetailsModel::fromJson(Json{{"title", "Mr"},   {"name", "Pieter"},      {"surname", "Botha"},
                                                                     {"email", "p@x.co.za"}, {"cell", "0821234567"}, {"is_verified", "1"}}));
        Json args{{"completeDetails", completeDetails}};
        fireAndForget(Navigator::instance().offAllNamed("/myProfile", RouteArgs(args)), "open");
        MyProfile *page = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            page = qobject_cast<MyProfile *>(Navigator::instance().currentPage());
            return page && page->hasParentTab() && page->parentField(1)->text() == "Pieter";
        }));
        page->parentField(4)->controller()->setText("0831234567");
        RecordingOfflineQueue queue;
        setOnline(false);
        toaster.shown.clear();
        backend.reply("parentSelfUpdate", Json{{"success", true}, {"desc", "ok"}});
        await(page->update());
        ASSERT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(queue.endpoints, QStringList{"parentSelfUpdate"});
        EXPECT_EQ(toastTexts(), QStringList{"Saved offline: Your changes will be sent for review once you are back online."});
        EXPECT_TRUE(parents->lastSelfUpdateQueued());
        EXPECT_EQ(parents->parentRecord.get().cell, "0821234567");
        EXPECT_EQ(page->parentField(4)->text(), "0831234567");
        EXPECT_EQ(Navigator::instance().currentPage(), page);
        setOnline(true);
    }
}

// The parent's changes answered once another school was chosen are the last school's record's:
// neither their outcome is said there nor is home opened for them.
TEST_F(IdentityPagesTest, ProfileChangesAnsweredAfterASwitchAreNotToldThere) {
    selectSchool("3");
    StandInReply noReply;
    noReply.status = 504;
    noReply.body = "<html>Gateway Timeout</html>";
    noReply.contentType = "text/html";
    const struct {
        const char *name;
        StandInReply reply;
    } cases[] = {
        {"taken", StandInReply::json(Json{{"success", true}})},
        {"refused", StandInReply::json(Json{{"success", false}})},
        {"no reply", noReply},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        parents->parentRecord.set(ParentsDetailsModel::fromJson(Json{{"title", "Mr"},   {"name", "Pieter"},      {"surname", "Botha"},
                                                                     {"email", "p@x.co.za"}, {"cell", "0821234567"}, {"is_verified", "1"}}));
        Json args{{"completeDetails", true}};
        fireAndForget(Navigator::instance().offAllNamed("/myProfile", RouteArgs(args)), "open");
        MyProfile *page = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            page = qobject_cast<MyProfile *>(Navigator::instance().currentPage());
            return page && page->hasParentTab() && page->parentField(1)->text() == "Pieter";
        }));
        page->parentField(4)->controller()->setText("0831234567");
        backend.replySequence("parentSelfUpdate", {c.reply});
        backend.hold("parentSelfUpdate"); // answered only once another school is chosen
        const int sent = backend.count("parentSelfUpdate");
        auto updating = page->update();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("parentSelfUpdate") == sent + 1; }));
        signIn(QString::fromLatin1(kToken), QStringLiteral("502"));
        backend.release("parentSelfUpdate");
        toaster.shown.clear();
        await(std::move(updating));
        ASSERT_TRUE(testutil::waitForAnswers());
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();
        EXPECT_EQ(Navigator::instance().currentPage(), page);
    }
}

TEST_F(IdentityPagesTest, ProfileSaysWhenTheParentRecordCouldNotBeReadAndRetries) {
    selectSchool("3");
    // Refused, then a server error: neither is a parent without details.
    for (const bool refused : {true, false}) {
        if (refused)
            backend.reply("getParentDetailsWithMedical", Json{{"success", false}, {"desc", "No access"}});
        else
            backend.replyRaw("getParentDetailsWithMedical", 500, "Internal Server Error");
        await(parents->fetchParentDetailsWithoutRedirect());
        ASSERT_TRUE(parents->recordUnread.get()) << refused;
        auto *page = open<MyProfile>("/myProfile");
        ASSERT_TRUE(page);
        page->tabs()->animateTo(1);
        auto *failed = page->parentRecordFailed();
        ASSERT_TRUE(failed);
        EXPECT_TRUE(testutil::waitUntil([&] { return failed->isVisible(); })) << refused;
        EXPECT_EQ(failed->message(), "Your details could not be loaded.");

        backend.reply("getParentDetailsWithMedical",
                      Json{{"success", true},
                           {"data", Json::array({Json{{"title", "Mr"}, {"name", "Pieter"}, {"surname", "Botha"}, {"email", "p@x.co.za"},
                                                      {"cell", "0821234567"}, {"is_verified", "1"}}})}});
        failed->retryButton()->click();
        EXPECT_TRUE(testutil::waitUntil([&] { return page->parentField(1)->text() == "Pieter"; })) << refused;
        EXPECT_FALSE(failed->isVisible()) << refused;
        parents->forgetSchool();
    }
}

TEST_F(IdentityPagesTest, ProfileUpdatePressedAgainWhileItIsOutSendsOnce) {
    selectSchool("3");
    parents->parentRecord.set(ParentsDetailsModel::fromJson(Json{{"title", "Mr"},   {"name", "Pieter"},      {"surname", "Botha"},
                                                                 {"email", "p@x.co.za"}, {"cell", "0821234567"}, {"is_verified", "1"}}));
    Json args{{"completeDetails", true}};
    fireAndForget(Navigator::instance().offAllNamed("/myProfile", RouteArgs(args)), "open");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<MyProfile *>(Navigator::instance().currentPage()); }));
    auto *page = qobject_cast<MyProfile *>(Navigator::instance().currentPage());
    ASSERT_TRUE(page->hasParentTab());
    auto *update = page->findChild<KButton *>("parentUpdate");
    ASSERT_TRUE(update);
    backend.reply("parentSelfUpdate", Json{{"success", false}, {"desc", "Pending review exists"}});
    backend.hold("parentSelfUpdate");
    // Enter in the last field presses Update; pressed again while the request is out, nothing more goes.
    QWidget *idNumber = page->parentField(5)->editor();
    idNumber->setFocus();
    QTest::keyClick(idNumber, Qt::Key_Return);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("parentSelfUpdate") == 1; }));
    EXPECT_TRUE(update->isBusy());
    QTest::keyClick(idNumber, Qt::Key_Return);
    fireAndForget(page->update(), "second press");
    backend.release("parentSelfUpdate");
    ASSERT_TRUE(testutil::waitUntil([&] { return !update->isBusy(); }));
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("parentSelfUpdate"), 1);
    EXPECT_EQ(toastTexts(), QStringList{"Error: Pending review exists"});
}

TEST_F(IdentityPagesTest, ProfileVersionLineShowsTheAppVersion) {
    auto *page = open<MyProfile>("/myProfile");
    ASSERT_TRUE(page);
    const QString version = await(VersionManager::getVersion());
    ASSERT_FALSE(version.isEmpty());
    auto *line = page->findChild<QLabel *>("versionLine");
    ASSERT_TRUE(line);
    EXPECT_TRUE(testutil::waitUntil([&] { return line->text() == "V " + version; })) << line->text().toStdString();
    // Lined up with the rows above and below it (it stood their margin further left).
    auto *tab = page->findChild<QWidget *>("accountTab");
    auto *code = page->findChild<QLabel *>("codeLabel");
    ASSERT_TRUE(tab && code);
    const auto left = [tab](QWidget *w) { return w->mapTo(tab, QPoint(0, 0)).x(); };
    EXPECT_TRUE(testutil::waitUntil([&] { return line->isVisible() && left(line) == left(code); }))
        << "version line at x=" << left(line) << ", the link code at x=" << left(code);
}

// A failed check is told in words; the updater's own text (its kind, the network's error) is logged.
TEST_F(IdentityPagesTest, UpdateCheckFailureIsToldInWords) {
    auto *page = open<MyProfile>("/myProfile");
    ASSERT_TRUE(page);
    const QString prefix = "Update Check: Could not check for updates: ";
    const struct {
        std::function<void()> fail;
        const char *told;
    } cases[] = {
        {[] { throw PluginError(PluginError::kFailed, "update feed: Connection refused"); },
         "the update information could not be fetched. Check your connection and try again."},
        {[] { throw std::runtime_error("bad_alloc in QXmlStreamReader"); },
         "the update information could not be fetched. Check your connection and try again."},
        {[] { throw PluginError::unavailable("The updater"); }, "updates are not offered on this computer."},
    };
    for (const auto &c : cases) {
        Plugins::registerPlugin<IUpdater>(std::make_shared<identity_pages_test_detail::BrokenFeed>(c.fail));
        await(page->checkForUpdates());
        EXPECT_TRUE(toastTexts().contains(prefix + c.told)) << toastTexts().join(" | ").toStdString();
    }
    for (const QString &t : toastTexts())
        EXPECT_FALSE(t.contains("failed:") || t.contains("Connection refused") || t.contains("bad_alloc")) << t.toStdString();
    EXPECT_TRUE(consoleHas("Update check failed: failed: update feed: Connection refused"));
}

// Check for Updates pressed three times while the first check is out: one check, one answer.
TEST_F(IdentityPagesTest, UpdateCheckPressedAgainWhileItIsOutChecksOnce) {
    auto *page = open<MyProfile>("/myProfile");
    ASSERT_TRUE(page);
    auto feed = std::make_shared<identity_pages_test_detail::SlowFeed>();
    Plugins::registerPlugin<IUpdater>(feed);
    auto *button = page->findChild<KButton *>("checkUpdates");
    ASSERT_TRUE(button);
    for (int i = 0; i < 3; ++i)
        button->handleTap();
    EXPECT_TRUE(button->isBusy());
    ASSERT_TRUE(testutil::waitUntil([&] { return !button->isBusy(); }));
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(feed->checks, 1);
    EXPECT_EQ(toastTexts(), QStringList{"Update Check: You have the latest version."}) << toastTexts().join(" | ").toStdString();
}

// A version the check finds is offered with its download, not only named in a snack bar.
TEST_F(IdentityPagesTest, UpdateCheckOffersTheVersionItFinds) {
    auto *page = open<MyProfile>("/myProfile");
    ASSERT_TRUE(page);
    auto feed = std::make_shared<identity_pages_test_detail::SlowFeed>();
    feed->found = UpdateInfo{"1.9.63+440", QUrl("https://www.quorvale.co.za/download/quorvale-1.9.63.deb")};
    Plugins::registerPlugin<IUpdater>(feed);
    await(page->checkForUpdates());
    QWidget *offer = overlay();
    ASSERT_TRUE(offer);
    auto *text = offer->findChild<QLabel *>("dialogText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "Quorvale 1.9.63+440 is available. Download it now?");
    auto *later = offer->findChild<QPushButton *>("dialogButton_Later");
    ASSERT_TRUE(later);
    QTest::mouseClick(later, Qt::LeftButton);
    EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
}

TEST_F(IdentityPagesTest, LinkCodePopUpShowsTheUserIdAsQr) {
    auto *page = open<MyProfile>("/myProfile");
    ASSERT_TRUE(page);
    page->showCode();
    QWidget *popup = overlay();
    ASSERT_TRUE(popup);
    auto *qr = popup->findChild<KQrCode *>("qrImage");
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->text(), "1001");
    EXPECT_EQ(popup->findChild<QLabel *>("qrCodeText")->text(), "1001");
    EXPECT_TRUE(consoleHas("User Code data: 1001"));
    KPopup::closeTop();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    // The code, its image and the words under it show whole in the 300-wide pop-up, in a small
    // window and a large one: none cut off at the side or to be scrolled to.
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        host.resize(size);
        QCoreApplication::processEvents();
        page->showCode();
        popup = overlay();
        ASSERT_TRUE(popup) << size.width();
        ASSERT_TRUE(testutil::waitUntil([&] { return popup->findChild<QLabel *>("codeCaption")->isVisible(); }));
        QCoreApplication::processEvents();
        for (const char *part : {"qrImage", "qrCodeText", "codeCaption"}) {
            auto *w = popup->findChild<QWidget *>(part);
            EXPECT_EQ(w->visibleRegion().boundingRect(), w->rect()) << size.width() << " " << part;
        }
        KPopup::closeTop();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

// A code longer than two lines shows two whole lines in the header box, the second ending with an
// ellipsis; the QR image holds the whole code.
TEST_F(IdentityPagesTest, CodeViewCutsALongCodeToTwoWholeLines) {
    const QString code = "ADMISSION 7003 FOR THANDIWE NOMVULA MTHEMBU-VAN DER MERWE GRADE 10B HOSTEL NORTH WING";
    std::unique_ptr<QWidget> view(qrWithCode(code));
    view->setFixedWidth(280);
    view->show();
    testutil::drainEvents();
    auto *header = view->findChild<QLabel *>("qrCodeText");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text().count('\n'), 1) << header->text().toStdString();
    EXPECT_TRUE(header->text().endsWith(QChar(0x2026))) << header->text().toStdString();
    EXPECT_GE(header->height(), 2 * header->fontMetrics().lineSpacing() + 40);
    EXPECT_EQ(view->findChild<KQrCode *>("qrImage")->text(), code);
}

// The code above its image is written in the heading style (Poppins, 20, semi-bold), in white.
TEST_F(IdentityPagesTest, CodeViewWritesTheCodeInTheHeadingStyle) {
    std::unique_ptr<QWidget> view(qrWithCode("A-0077"));
    view->show();
    testutil::drainEvents();
    auto *header = view->findChild<QLabel *>("qrCodeText");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->font().family(), AppFonts::poppinsFamily());
    EXPECT_EQ(header->font().pixelSize(), 20);
    EXPECT_EQ(header->font().weight(), kitFontWeight(600));
    EXPECT_EQ(header->palette().color(QPalette::WindowText), QColor(Qt::white));
}

// A learner whose record could not be read has no admission code to show: Show reads the record
// again and shows the code, or says it could not be loaded (it did nothing at all).
TEST_F(IdentityPagesTest, AdmissionCodeNotReadIsReadAgainWhenShowIsPressed) {
    Json school = channel("501", "4");
    school["linkToUser"] = "7003";
    channels->selectedChannel.set(ChannelsModel::fromJson(school));
    backend.reply("getLearnerDetails", Json::object(), 500);
    await(users->getLearnerDetails());
    ASSERT_TRUE(users->learnerRecordFailed.get());
    auto *page = open<MyProfile>("/myProfile");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->codeLabel()->text(), "Admission Code");

    const int asked = backend.count("getLearnerDetails");
    page->showCode();
    ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Admission Code: Your admission code could not be loaded. "
                                                                       "Please check your connection and try again."); }))
        << toastTexts().join(" | ").toStdString();
    EXPECT_EQ(backend.count("getLearnerDetails"), asked + 1);
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());

    backend.reply("getLearnerDetails", Json{{"success", true}, {"data", Json{{"ID", "7003"}, {"Name", "Zoe"}, {"Toelatingsnommer", "SPS7003"}}}});
    page->showCode();
    QWidget *popup = overlay();
    ASSERT_TRUE(popup);
    ASSERT_TRUE(popup->findChild<KQrCode *>("qrImage"));
    EXPECT_EQ(popup->findChild<KQrCode *>("qrImage")->text(), "SPS7003");
    KPopup::closeTop();
}

// The generator's image follows the window's width (at most 600), and in a low window keeps to
// the room under the field, so that the whole code shows and can be scanned.
TEST_F(IdentityPagesTest, GeneratedCodeShowsWholeInSmallAndLargeWindows) {
    EXPECT_EQ(QRCodeGene::sideFor(480), 480);
    EXPECT_EQ(QRCodeGene::sideFor(1000), 600);
    auto *page = open<QRCodeGene>("/QRCodeGene");
    ASSERT_TRUE(page);
    page->code()->setText("HELLO-12345");
    const struct {
        QSize window;
        int side; // 0: whatever fits
    } cases[] = {{{1920, 1080}, 600}, {{800, 600}, 0}, {{900, 800}, 600}};
    for (const auto &c : cases) {
        host.resize(c.window);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const QPixmap shown = page->image()->pixmap();
        ASSERT_FALSE(shown.isNull());
        if (c.side) {
            EXPECT_EQ(shown.width(), c.side) << c.window.width();
        }
        EXPECT_GT(shown.width(), 300) << c.window.width();
        const QRect visible = page->image()->visibleRegion().boundingRect();
        EXPECT_GE(visible.height(), shown.height()) << c.window.width() << "x" << c.window.height();
        EXPECT_GE(visible.width(), shown.width()) << c.window.width();
    }
}

// The generator's code carries the school logo in its centre at 100 x 100, whatever the code's size.
TEST_F(IdentityPagesTest, GeneratedCodeCarriesTheLogoAtAHundredPixels) {
    const QImage logo(":/assets/images/only_logo_trans.png");
    ASSERT_FALSE(logo.isNull());
    const auto bluish = [](const QImage &img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                n += c.blue() > 150 && c.red() < 120 && c.alpha() > 200;
            }
        return n;
    };
    QImage expected(100, 100, QImage::Format_ARGB32);
    expected.fill(Qt::white);
    {
        QPainter p(&expected);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize scaled = logo.size().scaled(100, 100, Qt::KeepAspectRatio);
        p.drawImage(QRect(QPoint((100 - scaled.width()) / 2, (100 - scaled.height()) / 2), scaled), logo);
    }
    const int want = bluish(expected);
    ASSERT_GT(want, 1000);
    auto *page = open<QRCodeGene>("/QRCodeGene");
    ASSERT_TRUE(page);
    host.resize(1000, 1000);
    for (const char *code : {"HELLO-12345", "A much longer code: https://school.example/learners/7003?grade=10B&term=2"}) {
        page->code()->setText(code);
        QCoreApplication::processEvents();
        const QImage shown = page->image()->pixmap().toImage();
        ASSERT_EQ(shown.width(), 600) << code;
        const int got = bluish(shown);
        EXPECT_NEAR(double(got) / want, 1.0, 0.1) << code << ": " << got << " of " << want;
    }
}

// An empty "Code" field shows the code of the empty text, not an empty space.
TEST_F(IdentityPagesTest, GeneratorShowsTheCodeOfAnEmptyText) {
    const auto empty = QrCode::encode(QString(), QrStyle::Correction::High);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size, 21);
    auto *page = open<QRCodeGene>("/QRCodeGene");
    ASSERT_TRUE(page);
    host.resize(800, 900);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->code()->text().isEmpty());
    EXPECT_FALSE(page->image()->pixmap().isNull());
    page->code()->setText("A");
    page->code()->setText("");
    EXPECT_FALSE(page->image()->pixmap().isNull());
}

// In dark mode the generated code keeps dark modules on a light ground: an inverted code does not
// scan. The quiet zone at the image's corner stays white.
TEST_F(IdentityPagesTest, GeneratedCodeIsNotInvertedInDarkMode) {
    auto *theme = Di::tryFind<ThemeController>();
    if (!theme)
        theme = &Di::putPermanent<ThemeController>();
    QWidget window;
    window.resize(700, 900);
    auto *page = new QRCodeGene();
    auto *overlay = new DarkModeOverlay(page, &window, &window);
    (new QVBoxLayout(&window))->addWidget(overlay);
    window.show();
    page->code()->setText("HELLO-12345");
    await(theme->setMode(ThemeController::Mode::Dark));
    testutil::drainEvents();
    ASSERT_TRUE(overlay->inverting());
    const QLabel *image = page->image();
    QRect code(QPoint(0, 0), image->pixmap().size());
    code.moveCenter(image->rect().center());
    const QImage shot = window.grab().toImage();
    const QPoint corner = image->mapTo(&window, code.topLeft() + QPoint(3, 3));
    EXPECT_EQ(shot.pixelColor(corner * shot.devicePixelRatio()), QColor(Qt::white));
    await(theme->setMode(ThemeController::Mode::Light));
}

// The product logo keeps its true colours in dark mode and, made for a light page, stands on a
// white plate there (on the sign-in screen and at the head of the onboarding role choice): its
// deep indigo lettering all but vanished on the dark page. In light mode there is no plate.
TEST_F(IdentityPagesTest, TheLogoReadsInDarkMode) {
    auto *theme = Di::tryFind<ThemeController>();
    if (!theme)
        theme = &Di::putPermanent<ThemeController>();
    const struct {
        std::function<QWidget *()> make;
        const char *logoName;
    } cases[] = {{[] { return new LoginScreen(); }, "loginLogo"}, {[] { return new OnboardingRequestRole(); }, "onboardingLogo"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.logoName);
        QWidget window;
        window.resize(800, 600);
        auto *page = c.make();
        auto *overlay = new DarkModeOverlay(page, &window, &window);
        (new QVBoxLayout(&window))->addWidget(overlay);
        window.show();
        testutil::drainEvents();
        auto *logo = page->findChild<SafeImageView *>(c.logoName);
        ASSERT_TRUE(logo);
        ASSERT_FALSE(logo->pixmap().isNull());
        // Just above the drawn picture, half-way across: the plate in dark mode, the page in light.
        const auto besideThePicture = [&] {
            const QSize drawn = logo->pixmap().deviceIndependentSize().toSize().scaled(logo->size(), Qt::KeepAspectRatio);
            const QPoint at = logo->mapTo(&window, QPoint(logo->width() / 2, (logo->height() - drawn.height()) / 2 - 4));
            const QImage shot = window.grab().toImage();
            return shot.pixelColor(at * shot.devicePixelRatio());
        };
        const QColor light = besideThePicture();
        await(theme->setMode(ThemeController::Mode::Dark));
        testutil::drainEvents();
        ASSERT_TRUE(overlay->inverting());
        EXPECT_EQ(besideThePicture().name().toStdString(), QColor(Qt::white).name().toStdString());
        await(theme->setMode(ThemeController::Mode::Light));
        testutil::drainEvents();
        EXPECT_EQ(besideThePicture().name().toStdString(), light.name().toStdString());
    }
}

// "Yes" under "Caution!" pressed again while the deletion is out sends nothing more; once the
// refusal is in, the pop-up is still there and Yes asks again.
TEST_F(IdentityPagesTest, AccountDeletionPressedAgainWhileItIsOutSendsOnce) {
    auto *page = open<MyProfile>("/myProfile");
    ASSERT_TRUE(page);
    page->findChild<KButton *>("deleteAccount")->handleTap();
    QWidget *popup = overlay();
    ASSERT_TRUE(popup);
    auto *yes = popup->findChild<KButton *>("deleteYes");
    ASSERT_TRUE(yes);
    backend.reply("deleteAccount", Json{{"success", false}, {"desc", "Not allowed"}});
    backend.hold("deleteAccount"); // refused only once Yes has been pressed again
    yes->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("deleteAccount") == 1; }));
    yes->handleTap();
    yes->handleTap();
    backend.release("deleteAccount");
    ASSERT_TRUE(testutil::waitUntil([&] { return !yes->isBusy(); }));
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(backend.count("deleteAccount"), 1);
    EXPECT_EQ(backend.last("deleteAccount")->field("id"), "1001");
    yes->handleTap();
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("deleteAccount") == 2; }));
    EXPECT_TRUE(testutil::waitForAnswers()); // its refusal is told here, not in the test after
}

TEST_F(IdentityPagesTest, UserEditorKeepsWhatWasTypedWhenTheSaveFails) {
    users->editedUser.set(UserModel::fromJson(Json{{"ID", "1002"}, {"Name", "Sipho"}, {"Surname", "Dube"}, {"Geslag", ""}}));
    fireAndForget(Navigator::instance().offAllNamed("/QRCodeGene"), "base");
    testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/QRCodeGene"; });
    fireAndForget(Navigator::instance().toNamed("/EditUser"), "open");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<EditUser *>(Navigator::instance().currentPage()); }));
    auto *page = qobject_cast<EditUser *>(Navigator::instance().currentPage());

    // No gender yet: nothing is sent.
    await(page->save());
    EXPECT_EQ(backend.count("updateUser"), 0);
    ASSERT_TRUE(overlay()); // the check's dialog
    Navigator::instance().back();
    page->genderDropDown()->pick("Male");
    page->name()->setText("Sipho Jnr");

    // Refused with the school's reason: it is shown once (by the gateway), not followed by the
    // page's own words. Refused without one, the page says it.
    toaster.shown.clear();
    backend.reply("updateUser", Json{{"success", false}, {"desc", "Locked"}});
    await(page->save());
    EXPECT_EQ(backend.last("updateUser")->field("Geslag"), "Male");
    EXPECT_EQ(backend.last("updateUser")->field("Name"), "Sipho Jnr");
    EXPECT_EQ(Navigator::instance().currentPage(), page);
    EXPECT_EQ(page->name()->text(), "Sipho Jnr");
    EXPECT_EQ(toastTexts(), QStringList{"Error: Locked"});
    toaster.shown.clear();
    backend.reply("updateUser", Json{{"success", true}, {"data", Json{{"success", false}}}});
    await(page->save());
    EXPECT_EQ(Navigator::instance().currentPage(), page);
    EXPECT_EQ(toastTexts(), QStringList{"Update Failed: The user could not be updated. Please try again."});

    // Sent and no reply came: it may have been saved, so it is not told as failed; the page stays.
    toaster.shown.clear();
    backend.reply("updateUser", Json{{"success", true}}, 504);
    await(page->save());
    EXPECT_EQ(Navigator::instance().currentPage(), page);
    EXPECT_EQ(page->name()->text(), "Sipho Jnr");
    EXPECT_TRUE(toastTexts().contains("No reply: No reply came in time: the changes may have been saved. Please check the user before "
                                      "saving again."))
        << toastTexts().join(" | ").toStdString();
    EXPECT_FALSE(toastTexts().join(" | ").contains("Update Failed"));

    backend.reply("updateUser", Json{{"success", true}, {"data", Json{{"success", true}}}});
    await(page->save());
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/QRCodeGene"; }))
        << Navigator::instance().currentRoute().toStdString() << " " << toastTexts().join(" | ").toStdString();
    EXPECT_TRUE(toastTexts().contains("Success: User updated successfully"));
}

// Enter in the user editor's fields goes on through them and, in the last one (the cell number),
// presses Update: it sends the change and does not start a change of photo.
TEST_F(IdentityPagesTest, EnterInTheUserEditorsLastFieldPressesUpdate) {
    users->editedUser.set(UserModel::fromJson(Json{{"ID", "1002"}, {"Name", "Sipho"}, {"Surname", "Dube"}, {"Geslag", "Male"}}));
    fireAndForget(Navigator::instance().offAllNamed("/QRCodeGene"), "base");
    testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/QRCodeGene"; });
    fireAndForget(Navigator::instance().toNamed("/EditUser"), "open");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<EditUser *>(Navigator::instance().currentPage()); }));
    auto *page = qobject_cast<EditUser *>(Navigator::instance().currentPage());
    const auto editor = [page](const char *name) { return page->findChild<QWidget *>(name)->findChild<QLineEdit *>("input"); };
    auto *photo = page->findChild<QAbstractButton *>("editUserChangePhoto");
    ASSERT_TRUE(photo);
    int photoPresses = 0;
    QObject::connect(photo, &QAbstractButton::clicked, [&photoPresses] { ++photoPresses; });
    backend.reply("updateUser", Json{{"success", true}, {"data", Json{{"success", true}}}});
    editor("editUserName")->setFocus();
    QTest::keyClick(editor("editUserName"), Qt::Key_Return);
    EXPECT_EQ(page->window()->focusWidget(), editor("editUserSurname")) << "Enter in the name did not go on to the surname";
    QTest::keyClick(editor("editUserCell"), Qt::Key_Return);
    EXPECT_TRUE(testutil::waitUntil([this] { return backend.count("updateUser") == 1; })) << "Enter in the cell number sent nothing";
    EXPECT_EQ(photoPresses, 0) << "Enter in the cell number started a change of photo";
}

// The user editor left (Back) while its change is out: what became of it is still said, or a
// refused change would pass for saved; after a sign-out or a move to another school it is said to
// no one there.
TEST_F(IdentityPagesTest, UserEditorLeftWhileSavingStillSaysWhatBecameOfTheChange) {
    const struct {
        const char *name;
        Json reply;
        int meanwhile; // 0 nothing, 1 another session, 2 another school
        QStringList toasts;
    } cases[] = {
        {"saved", Json{{"success", true}, {"data", Json{{"success", true}}}}, 0, {"Success: User updated successfully"}},
        {"not taken", Json{{"success", true}, {"data", Json{{"success", false}}}}, 0,
         {"Update Failed: The user could not be updated. Please try again."}},
        {"not taken, signed in anew", Json{{"success", true}, {"data", Json{{"success", false}}}}, 1, {}},
        {"not taken, other school", Json{{"success", true}, {"data", Json{{"success", false}}}}, 2, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KvStore::instance().setString("TOKEN", kToken);
        selectSchool("1");
        users->editedUser.set(UserModel::fromJson(Json{{"ID", "1002"}, {"Name", "Sipho"}, {"Surname", "Dube"}, {"Geslag", "Male"}}));
        fireAndForget(Navigator::instance().offAllNamed("/QRCodeGene"), "base");
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/QRCodeGene"; }));
        fireAndForget(Navigator::instance().toNamed("/EditUser"), "open");
        ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<EditUser *>(Navigator::instance().currentPage()); }));
        QPointer<EditUser> page = qobject_cast<EditUser *>(Navigator::instance().currentPage());
        backend.reply("updateUser", c.reply);
        backend.hold("updateUser"); // answered only once the editor has gone (and the session or school, where they change)
        const int sent = backend.count("updateUser");
        fireAndForget(page->save(), "save");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("updateUser") == sent + 1; }));
        Navigator::instance().back();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // as the window's loop does next
        ASSERT_TRUE(page.isNull());
        if (c.meanwhile == 1)
            KvStore::instance().setString("TOKEN", "another-session");
        if (c.meanwhile == 2) {
            Json other = channel("502", "1");
            channels->selectedChannel.set(ChannelsModel::fromJson(other));
        }
        toaster.shown.clear();
        backend.release("updateUser");
        EXPECT_TRUE(testutil::waitForAnswers()); // the late answer lands
        EXPECT_EQ(toastTexts(), c.toasts);
        EXPECT_EQ(Navigator::instance().currentRoute(), "/QRCodeGene");
    }
}

// A name or surname of blanks is missing: the check's dialog names it and nothing is sent. Once it
// is closed the first field named has the keyboard (it went back to where the save was pressed),
// and says why.
TEST_F(IdentityPagesTest, UserAndLearnerEditorsRefuseBlankNames) {
    const auto dialogText = [this] {
        QWidget *dialog = overlay();
        auto *message = dialog ? dialog->findChild<KInfoText *>("dialogMessage") : nullptr;
        return message ? message->text() : QString();
    };
    users->editedUser.set(UserModel::fromJson(Json{{"ID", "1002"}, {"Name", "Sipho"}, {"Surname", "Dube"}, {"Geslag", "Male"}}));
    auto *user = open<EditUser>("/EditUser");
    ASSERT_TRUE(user);
    user->name()->setText("   ");
    user->surname()->setText("\t");
    const auto editorOf = [](QWidget *page, const char *name) { return page->findChild<KTextField *>(name)->editor(); };
    user->setFocus();
    await(user->save());
    EXPECT_EQ(backend.count("updateUser"), 0);
    EXPECT_TRUE(dialogText().contains("Please enter 'Name'\nPlease enter 'Surname'")) << dialogText().toStdString();
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    EXPECT_EQ(user->window()->focusWidget(), editorOf(user, "editUserName"));
    EXPECT_EQ(editorOf(user, "editUserName")->accessibleDescription(), "Please enter 'Name'");

    Di::put<LearnerController>().selectedLearner.set(LearnersModal::fromJson(Json{{"ID", "77"}, {"Name", "Lebo"}, {"Surname", "Khumalo"}}));
    auto *learner = open<EditLearner>("/EditLearner");
    ASSERT_TRUE(learner);
    learner->name()->setText("Lebo");
    learner->surname()->setText("  ");
    learner->setFocus();
    await(learner->save());
    EXPECT_EQ(backend.count("updateLearner"), 0);
    EXPECT_FALSE(toastTexts().join("|").contains("Updating")) << "nothing is being updated";
    EXPECT_TRUE(dialogText().contains("Please enter 'Surname'")) << dialogText().toStdString();
    EXPECT_FALSE(dialogText().contains("Please enter 'Name'")) << dialogText().toStdString();
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    EXPECT_EQ(learner->window()->focusWidget(), editorOf(learner, "editLearnerSurname"));
}

TEST_F(IdentityPagesTest, UserPhotoThatWasNotStoredSaysSo) {
    Plugins::registerPlugin<IFilePicker>(std::make_shared<identity_pages_test_detail::OnePhoto>());
    Di::put<MiscellaneousController>();
    users->editedUser.set(UserModel::fromJson(Json{{"ID", "1002"}, {"Name", "Sipho"}, {"Surname", "Dube"}}));
    auto *page = open<EditUser>("/EditUser");
    ASSERT_TRUE(page);
    const QString failed = "Upload Failed: Failed to upload photo. Please try again.";
    const QString noReply = "No reply: No reply came in time: the photo may have been uploaded. Please check your connection "
                            "before uploading it again.";
    const struct {
        const char *what;
        Json body;
        int status;
        const QString *told; // nullptr: stored, nothing said
    } cases[] = {{"refused without a reason", Json{{"success", false}}, 200, &failed},
                 {"server error", Json{{"error", "down"}}, 500, &failed},
                 {"the proxy gave up waiting", Json{{"success", true}}, 504, &noReply},
                 {"stored", Json{{"success", true}, {"data", Json{{"filename", "1002.png"}}}}, 200, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        backend.reply("UPLOAD_IMAGE", c.body, c.status);
        const int sent = backend.count("UPLOAD_IMAGE");
        const qsizetype failedBefore = toastTexts().count(failed);
        const qsizetype noReplyBefore = toastTexts().count(noReply);
        await(page->changePhoto());
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("UPLOAD_IMAGE") == sent + 1; }));
        testutil::waitUntil([&] { return c.told && toastTexts().count(*c.told) > (c.told == &failed ? failedBefore : noReplyBefore); },
                            c.told ? 5000 : 300);
        EXPECT_EQ(toastTexts().count(failed) - failedBefore, c.told == &failed ? 1 : 0) << toastTexts().join("|").toStdString();
        EXPECT_EQ(toastTexts().count(noReply) - noReplyBefore, c.told == &noReply ? 1 : 0) << toastTexts().join("|").toStdString();
    }
    // The card that says "Tap to change the photo" starts a change when clicked.
    const int sent = backend.count("UPLOAD_IMAGE");
    QTest::mouseClick(page->photo(), Qt::LeftButton);
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("UPLOAD_IMAGE") == sent + 1; }));
}

// A photo upload that failed after the user editor had gone (Back) is still said, but not once
// another school is chosen.
TEST_F(IdentityPagesTest, UserPhotoNotStoredAfterThePageWentIsStillSaid) {
    Plugins::registerPlugin<IFilePicker>(std::make_shared<identity_pages_test_detail::OnePhoto>());
    Di::put<MiscellaneousController>();
    KvStore::instance().setString("TOKEN", kToken);
    const QString failed = "Upload Failed: Failed to upload photo. Please try again.";
    for (const bool otherSchool : {false, true}) {
        SCOPED_TRACE(otherSchool ? "other school" : "same school");
        selectSchool("1");
        users->editedUser.set(UserModel::fromJson(Json{{"ID", "1002"}, {"Name", "Sipho"}, {"Surname", "Dube"}}));
        fireAndForget(Navigator::instance().offAllNamed("/QRCodeGene"), "base");
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/QRCodeGene"; }));
        fireAndForget(Navigator::instance().toNamed("/EditUser"), "open");
        ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<EditUser *>(Navigator::instance().currentPage()); }));
        QPointer<EditUser> page = qobject_cast<EditUser *>(Navigator::instance().currentPage());
        backend.reply("UPLOAD_IMAGE", Json{{"error", "down"}}, 500);
        backend.hold("UPLOAD_IMAGE"); // answered only once the page has gone (and the school, where it changes)
        const int sent = backend.count("UPLOAD_IMAGE");
        fireAndForget(page->changePhoto(), "photo");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("UPLOAD_IMAGE") == sent + 1; }));
        Navigator::instance().back();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // as the window's loop does next
        ASSERT_TRUE(page.isNull());
        if (otherSchool)
            channels->selectedChannel.set(ChannelsModel::fromJson(channel("502", "1")));
        toaster.shown.clear();
        backend.release("UPLOAD_IMAGE");
        EXPECT_TRUE(testutil::waitForAnswers()); // the late answer lands
        EXPECT_EQ(toastTexts().contains(failed), !otherSchool) << toastTexts().join(" | ").toStdString();
    }
}

// Cameras and phones write the extension in capitals; the upload keeps it as picked.
TEST_F(IdentityPagesTest, UserPhotoWithACapitalExtensionIsUploaded) {
    Di::put<MiscellaneousController>();
    users->editedUser.set(UserModel::fromJson(Json{{"ID", "1002"}, {"Name", "Sipho"}, {"Surname", "Dube"}}));
    auto *page = open<EditUser>("/EditUser");
    ASSERT_TRUE(page);
    backend.reply("UPLOAD_IMAGE", Json{{"success", true}, {"data", Json{{"filename", "1002.JPG"}}}});
    const struct {
        const char *picked;
        const char *sent; // empty: nothing is uploaded
    } cases[] = {{"Photo.JPG", "1002.JPG"}, {"Screenshot.Png", "1002.Png"}, {"IMG_0412.jpeg", "1002.jpeg"}, {"Scan.PDF", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.picked);
        Plugins::registerPlugin<IFilePicker>(std::make_shared<identity_pages_test_detail::OnePhoto>(QString::fromLatin1(c.picked)));
        backend.clearRequests();
        await(page->changePhoto());
        if (*c.sent) {
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("UPLOAD_IMAGE") == 1; }));
            EXPECT_EQ(backend.last("UPLOAD_IMAGE")->field("fileExtention"), QString::fromLatin1(c.sent));
        } else {
            EXPECT_EQ(backend.count("UPLOAD_IMAGE"), 0);
        }
    }
}

TEST_F(IdentityPagesTest, TeacherDialogKeepsWhatWasTypedUntilTheTeacherIsSaved) {
    fireAndForget(Navigator::instance().offAllNamed("/QRCodeGene"), "base");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/QRCodeGene"; }));
    RoleManagement::onTeachersEC(dumpJsonText(Json::object()), false);
    QWidget *dialog = overlay();
    ASSERT_TRUE(dialog);
    auto field = [dialog](const char *label) { return dialog->findChild<KTextField *>(QString("formField_") + label)->controller(); };
    field("Email")->setText("n@x");
    field("Name")->setText("Nomsa");
    field("Surname")->setText("Zulu");
    auto *save = dialog->findChild<KButton *>("saveTeacher");
    ASSERT_TRUE(save);

    backend.reply("addTeacher", Json{{"success", false}});
    save->handleTap();
    ASSERT_TRUE(testutil::waitUntil([this] { return toastTexts().contains("Error: The teacher was not saved. Please try again."); }))
        << toastTexts().join("|").toStdString();
    EXPECT_EQ(backend.last("addTeacher")->field("Name"), "Nomsa");
    ASSERT_TRUE(Navigator::instance().isOverlayOpen());
    EXPECT_EQ(field("Name")->text(), "Nomsa");

    // Refused with the school's reason: the reason is said once (by the gateway), not followed by
    // the dialog's own words, and the dialog keeps what was typed.
    toaster.shown.clear();
    backend.reply("addTeacher", Json{{"success", false}, {"desc", "Email in use"}});
    save->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("addTeacher") == 2 && !save->isBusy(); }));
    ASSERT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(toastTexts(), QStringList{"Error: Email in use"});
    ASSERT_TRUE(Navigator::instance().isOverlayOpen());
    EXPECT_EQ(field("Name")->text(), "Nomsa");

    backend.reply("addTeacher", Json{{"success", true}});
    save->handleTap();
    EXPECT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    EXPECT_EQ(backend.count("addTeacher"), 3);
}

// An e-mail, name or surname of blanks alone is missing: the dialog names each, sends nothing and
// stays open with what was typed.
TEST_F(IdentityPagesTest, TeacherDialogRefusesBlankFields) {
    fireAndForget(Navigator::instance().offAllNamed("/QRCodeGene"), "base");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/QRCodeGene"; }));
    backend.reply("addTeacher", Json{{"success", true}});
    backend.reply("updateTeacher", Json{{"success", true}});
    const struct {
        const char *email, *name, *surname;
        QString lines;
    } cases[] = {
        {"  ", "Nomsa", "Zulu", "Email required"},
        {"n@x", "\t", "Zulu", "Name required"},
        {"n@x", "Nomsa", "   ", "Surame required"},
        {" ", " ", " ", "Email required\nName required\nSurame required"},
    };
    for (bool edit : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(edit ? "edit " : "new ") + c.lines.toStdString());
            const Json teacher = edit ? Json{{"ID", "31"}, {"Email", "t@x"}, {"Name", "Thabo"}, {"Surname", "Mokoena"}} : Json::object();
            RoleManagement::onTeachersEC(dumpJsonText(teacher), edit);
            QWidget *dialog = overlay();
            ASSERT_TRUE(dialog);
            auto field = [dialog](const char *label) { return dialog->findChild<KTextField *>(QString("formField_") + label)->controller(); };
            field("Email")->setText(c.email);
            field("Name")->setText(c.name);
            field("Surname")->setText(c.surname);
            dialog->findChild<KButton *>("saveTeacher")->handleTap();
            QWidget *check = nullptr;
            ASSERT_TRUE(testutil::waitUntil([&] {
                check = Navigator::instance().topWidget();
                return check && check != dialog && !dialog->isAncestorOf(check);
            }));
            auto *message = check->findChild<KInfoText *>("dialogMessage");
            ASSERT_TRUE(message);
            EXPECT_EQ(message->text(), c.lines);
            ASSERT_TRUE(testutil::waitForAnswers());
            EXPECT_EQ(backend.count("addTeacher"), 0);
            EXPECT_EQ(backend.count("updateTeacher"), 0);
            while (Navigator::instance().isOverlayOpen())
                KPopup::closeTop();
        }
    }
}

// Enter in the last field of a pop-up or sheet form sends it, as its button does: the new
// teacher, the user's new name (never the block beside it), the school e-mail for the code, the
// code, the learner's ID number.
TEST_F(IdentityPagesTest, EnterInAFormsLastFieldSendsIt) {
    backend.reply("addTeacher", Json{{"success", true}});
    backend.reply("updateUser", Json{{"success", true}, {"data", Json{{"success", true}}}});
    // Refused, so that no step opens later over the next case.
    backend.reply("linkAccSend", Json{{"success", false}, {"desc", "Unknown address"}});
    backend.reply("linkAccVerify", Json{{"success", false}, {"desc", "Wrong code"}});
    backend.reply("quickLinkLearner", Json{{"success", false}, {"message", "No learner with that ID"}});
    auto *page = open<RequestRolePage>("/requestRole");
    ASSERT_TRUE(page);
    const struct {
        const char *form, *field, *text, *action;
        std::function<void()> openIt;
    } cases[] = {
        {"teacher", "formField_Class", "7B", "addTeacher", [] { RoleManagement::onTeachersEC(dumpJsonText(Json::object()), false); }},
        {"user", "formField_Surname", "Dlamini", "updateUser",
         [] { RoleManagement::onUserEdit(dumpJsonText(Json{{"ID", "1002"}, {"Name", "Sipho"}, {"Surname", "Dube"}})); }},
        {"school e-mail", "schoolEmail", "teacher@school.example", "linkAccSend", [page] { page->block()->openEmailStep1(); }},
        {"code", "verifyCodeField", "482913", "linkAccVerify", [page] { page->block()->openEmailStep2(); }},
        {"learner", "learnerIdNumber", "0801015009087", "quickLinkLearner",
         [] { fireAndForget(KPopup::kShowBottomSheet(new LearnerLinkSheet(QStringLiteral("501"))), "learner sheet"); }},
    };
    for (const auto &c : cases) {
        c.openIt();
        KTextField *field = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            QWidget *top = Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : nullptr;
            field = top ? top->findChild<KTextField *>(c.field) : nullptr;
            return field && field->isVisible();
        })) << c.form;
        if (QString(c.form) == "teacher")
            for (const char *label : {"Email", "Name", "Surname"})
                Navigator::instance().topWidget()->findChild<KTextField *>(QString("formField_") + label)->controller()->setText("x");
        field->controller()->setText(c.text);
        field->editor()->setFocus();
        QTest::keyClick(field->editor(), Qt::Key_Return);
        EXPECT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == 1; })) << c.form;
        if (QString(c.action) == "updateUser") {
            EXPECT_EQ(backend.last("updateUser")->field("Surname"), "Dlamini");
            EXPECT_EQ(backend.last("updateUser")->field("Status"), "");
        }
        EXPECT_TRUE(testutil::waitForAnswers());
        while (Navigator::instance().isOverlayOpen())
            KPopup::closeTop();
    }
}

// "Update" in a user's pop-up pressed again while the change is out sends it once; "Block" sends
// the id and "Status" "-1" with the other keys empty.
TEST_F(IdentityPagesTest, RoleUserUpdatePressedTwiceSendsOnceAndBlockSendsTheStatus) {
    fireAndForget(Navigator::instance().offAllNamed("/QRCodeGene"), "base");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/QRCodeGene"; }));
    const QString user = dumpJsonText(Json{{"ID", "1002"}, {"Title", "Mr"}, {"Name", "Sipho"}, {"Surname", "Dube"}, {"Email", "s@x"}});
    RoleManagement::onUserEdit(user);
    QWidget *dialog = overlay();
    ASSERT_TRUE(dialog);
    // The update sends no title: the title shows, and takes no typing that would be dropped.
    auto *title = dialog->findChild<KTextField *>("formField_Title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Mr");
    EXPECT_FALSE(title->editor()->isEnabled());
    dialog->findChild<KTextField *>("formField_Surname")->controller()->setText("Dlamini");
    backend.reply("updateUser", Json{{"success", true}, {"data", Json{{"success", true}}}});
    backend.hold("updateUser"); // answered only once Update has been pressed again
    auto *update = dialog->findChild<KButton *>("updateRoleUser");
    update->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("updateUser") == 1; }));
    update->handleTap();
    backend.release("updateUser");
    ASSERT_TRUE(testutil::waitUntil([&] { return !update->isBusy(); }));
    EXPECT_EQ(backend.count("updateUser"), 1);
    const auto sent = backend.last("updateUser");
    EXPECT_EQ(sent->field("ID"), "1002");
    EXPECT_EQ(sent->field("Name"), "Sipho");
    EXPECT_EQ(sent->field("Surname"), "Dlamini");
    EXPECT_EQ(sent->field("Status"), "");

    dialog->findChild<KButton *>("blockUser")->handleTap();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("updateUser") == 2; }));
    const auto block = backend.last("updateUser");
    EXPECT_EQ(block->field("Status"), "-1");
    EXPECT_EQ(block->field("Name"), "");
    EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains("Success: User blocked"); })) << toastTexts().join("|").toStdString();
}

// Update and Block in All Roles say what they came to: a change the backend did not take, or that
// got no reply, showed nothing, as if it had been made; one made (or perhaps made) has the list
// read again, so that the card shows the name the backend holds.
TEST_F(IdentityPagesTest, RoleUserChangesSayWhatTheyCameToAndReadTheListAgain) {
    auto &misc = Di::putPermanent<MiscellaneousController>();
    const StandInReply gatewayTimeout = proxyTimeout();
    const StandInReply saved = StandInReply::json(Json{{"success", true}, {"data", Json{{"success", true}}}});
    const StandInReply notTaken = StandInReply::json(Json{{"success", true}, {"data", Json{{"success", false}}}});
    const struct {
        const char *name;
        bool block;
        StandInReply reply;
        QString toast;
        bool reread;
    } cases[] = {
        {"updated", false, saved, "Success: User updated successfully", true},
        {"update not taken", false, notTaken, "Update Failed: The user could not be updated. Please try again.", false},
        // The school's reason, shown by the gateway, is not followed by the dialog's own words.
        {"update refused with a reason", false, StandInReply::json(Json{{"success", false}, {"desc", "Not allowed"}}), "Error: Not allowed", false},
        {"update without a reply", false, gatewayTimeout,
         "No reply: No reply came in time: the changes may have been saved. Please check the user before saving again.", true},
        {"blocked", true, saved, "Success: User blocked", true},
        {"block not taken", true, notTaken, "Block Failed: The user could not be blocked. Please try again.", false},
    };
    fireAndForget(Navigator::instance().offAllNamed("/QRCodeGene"), "base");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/QRCodeGene"; }));
    const QString user = dumpJsonText(Json{{"ID", "1002"}, {"Title", "Mr"}, {"Name", "Sipho"}, {"Surname", "Dube"}, {"Email", "s@x"}});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        toaster.shown.clear();
        misc.pagesToRefresh.set({});
        RoleManagement::onUserEdit(user);
        QWidget *dialog = overlay();
        ASSERT_TRUE(dialog);
        backend.replySequence("updateUser", {c.reply});
        const int sent = backend.count("updateUser");
        dialog->findChild<KButton *>(c.block ? "blockUser" : "updateRoleUser")->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(c.toast); })) << toastTexts().join("|").toStdString();
        ASSERT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(toastTexts(), QStringList{c.toast});
        EXPECT_EQ(backend.count("updateUser"), sent + 1);
        EXPECT_EQ(misc.pagesToRefresh.get().contains("All Roles"), c.reread);
        if (Navigator::instance().isOverlayOpen())
            KPopup::closeTop();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

// A block (or an update) of a user answered after the administrator signed out or moved to another
// school is not told there ("User blocked" on the sign-in screen), nor is that list read again.
TEST_F(IdentityPagesTest, RoleUserChangesAnsweredAfterASignOutOrASwitchAreNotToldThere) {
    auto &misc = Di::putPermanent<MiscellaneousController>();
    // The gateway's school, as the first controller of a run wires it (the hooks are reset per test).
    HttpService::instance().hooks().schoolId = [this] { return channels->selectedChannel.get().ChannelID; };
    fireAndForget(Navigator::instance().offAllNamed("/QRCodeGene"), "base");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/QRCodeGene"; }));
    const QString user = dumpJsonText(Json{{"ID", "1002"}, {"Title", "Mr"}, {"Name", "Sipho"}, {"Surname", "Dube"}, {"Email", "s@x"}});
    for (const bool signOut : {true, false}) {
        SCOPED_TRACE(signOut ? "signed out meanwhile" : "another school chosen meanwhile");
        KvStore::instance().setString("TOKEN", kToken);
        selectSchool("1");
        toaster.shown.clear();
        misc.pagesToRefresh.set({});
        RoleManagement::onUserEdit(user);
        QWidget *dialog = overlay();
        ASSERT_TRUE(dialog);
        backend.reply("updateUser", Json{{"success", true}, {"data", Json{{"success", true}}}});
        backend.hold("updateUser"); // answered only after the sign-out or the switch
        const int sent = backend.count("updateUser");
        dialog->findChild<KButton *>("blockUser")->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("updateUser") == sent + 1; }));
        if (signOut) {
            users->clearLoginData();
        } else {
            Json other = channel("502", "1");
            channels->selectedChannel.set(ChannelsModel::fromJson(other));
        }
        backend.release("updateUser");
        EXPECT_TRUE(testutil::waitForAnswers()); // the late answer lands
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join("|").toStdString();
        EXPECT_FALSE(misc.pagesToRefresh.get().contains("All Roles"));
    }
}

// A change of a user kept offline to be sent later is said as kept, never as made: the school
// does not have it yet. The user editor closes, as the save will send what was typed; the list
// is not read again.
TEST_F(IdentityPagesTest, UserChangesKeptOfflineAreNotSaidAsMade) {
    auto &misc = Di::putPermanent<MiscellaneousController>();
    RecordingOfflineQueue queue;
    fireAndForget(Navigator::instance().offAllNamed("/QRCodeGene"), "base");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/QRCodeGene"; }));
    setOnline(false);
    users->editedUser.set(UserModel::fromJson(Json{{"ID", "1002"}, {"Name", "Sipho"}, {"Surname", "Dube"}, {"Geslag", "Male"}}));
    fireAndForget(Navigator::instance().toNamed("/EditUser"), "open");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<EditUser *>(Navigator::instance().currentPage()); }));
    auto *page = qobject_cast<EditUser *>(Navigator::instance().currentPage());
    page->surname()->setText("Dlamini");
    await(page->save());
    EXPECT_EQ(queue.endpoints, QStringList{"updateUser"});
    EXPECT_EQ(toastTexts(), QStringList{"Saved offline: The user's details will be sent once you are back online."});
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/QRCodeGene"; }));

    const QString user = dumpJsonText(Json{{"ID", "1002"}, {"Title", "Mr"}, {"Name", "Sipho"}, {"Surname", "Dube"}, {"Email", "s@x"}});
    const struct {
        bool block;
        QString toast;
    } cases[] = {{false, "Saved offline: The changes will be sent once you are back online."},
                 {true, "Saved offline: The user will be blocked once you are back online."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.block ? "block" : "update");
        toaster.shown.clear();
        misc.pagesToRefresh.set({});
        RoleManagement::onUserEdit(user);
        QWidget *dialog = overlay();
        ASSERT_TRUE(dialog);
        dialog->findChild<KButton *>(c.block ? "blockUser" : "updateRoleUser")->handleTap();
        ASSERT_TRUE(testutil::waitUntil([&] { return !toaster.shown.empty(); }));
        ASSERT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(toastTexts(), QStringList{c.toast});
        EXPECT_FALSE(misc.pagesToRefresh.get().contains("All Roles"));
        while (Navigator::instance().isOverlayOpen())
            KPopup::closeTop();
    }
    EXPECT_EQ(queue.endpoints.size(), 3);
    EXPECT_EQ(backend.count("updateUser"), 0);
    setOnline(true);
}

// A save whose reply was lost (a proxy's time-out, a reply broken off) may have added the teacher:
// it is not reported as "not saved" with Create offered again, which would add them twice.
TEST_F(IdentityPagesTest, TeacherWhoseSaveGotNoReplyIsNotOfferedAgain) {
    auto &misc = Di::putPermanent<MiscellaneousController>();
    const StandInReply gatewayTimeout = proxyTimeout();
    const StandInReply broken = brokenOff();
    fireAndForget(Navigator::instance().offAllNamed("/QRCodeGene"), "base");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/QRCodeGene"; }));
    for (const StandInReply &lost : {gatewayTimeout, broken}) {
        SCOPED_TRACE(lost.status);
        toaster.shown.clear();
        misc.pagesToRefresh.set({});
        RoleManagement::onTeachersEC(dumpJsonText(Json::object()), false);
        QWidget *dialog = overlay();
        ASSERT_TRUE(dialog);
        auto field = [dialog](const char *label) { return dialog->findChild<KTextField *>(QString("formField_") + label)->controller(); };
        field("Email")->setText("n@x");
        field("Name")->setText("Nomsa");
        field("Surname")->setText("Zulu");
        backend.replySequence("addTeacher", {lost});
        const int sent = backend.count("addTeacher");
        dialog->findChild<KButton *>("saveTeacher")->handleTap();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        EXPECT_EQ(backend.count("addTeacher"), sent + 1);
        EXPECT_TRUE(toastTexts().contains("No reply: " + GatewayReply::stillRunningText("saving the teacher")))
            << toastTexts().join("|").toStdString();
        EXPECT_FALSE(toastTexts().contains("Error: The teacher was not saved. Please try again."));
        EXPECT_TRUE(misc.pagesToRefresh.get().contains("All Roles"));
    }
}

// A teacher kept offline to be sent later is said as kept: the dialog closed without a word, as
// after a save, though the school did not have the teacher yet.
TEST_F(IdentityPagesTest, TeacherKeptOfflineIsSaidAsKept) {
    auto &misc = Di::putPermanent<MiscellaneousController>();
    RecordingOfflineQueue queue;
    fireAndForget(Navigator::instance().offAllNamed("/QRCodeGene"), "base");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/QRCodeGene"; }));
    setOnline(false);
    for (bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "update" : "create");
        toaster.shown.clear();
        misc.pagesToRefresh.set({});
        const Json teacher = edit ? Json{{"ID", "31"}, {"Email", "t@x"}, {"Name", "Thabo"}, {"Surname", "Mokoena"}} : Json::object();
        RoleManagement::onTeachersEC(dumpJsonText(teacher), edit);
        QWidget *dialog = overlay();
        ASSERT_TRUE(dialog);
        auto field = [dialog](const char *label) { return dialog->findChild<KTextField *>(QString("formField_") + label)->controller(); };
        field("Email")->setText("n@x");
        field("Name")->setText("Nomsa");
        field("Surname")->setText("Zulu");
        dialog->findChild<KButton *>("saveTeacher")->handleTap();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        EXPECT_EQ(toastTexts(), QStringList{"Saved offline: The teacher will be saved once you are back online."});
        EXPECT_FALSE(misc.pagesToRefresh.get().contains("All Roles"));
    }
    EXPECT_EQ(queue.endpoints, (QStringList{"addTeacher", "updateTeacher"}));
    setOnline(true);
}

// A page that could not be read (refused, no reply, of another shape) is not an empty one. A first page says so,
// with Retry, instead of "No content found"; a later one keeps the rows, is not asked for again
// on scrolling, and offers Retry instead of "You have fetched all of the content".
TEST_F(IdentityPagesTest, PagedListsTellAFailedPageFromAnEmptyOne) {
    const Json empty{{"success", true}, {"data", Json::array()}};
    const struct {
        const char *what;
        Json body;
        int status;
        bool failed;
    } kinds[] = {{"empty", empty, 200, false},
                 {"refused", Json{{"error", "down"}}, 500, true},
                 {"refused by the school", Json{{"success", false}, {"desc", "No access"}}, 200, true},
                 {"no reply", Json{{"success", true}}, 504, true},
                 // A page of another shape: blank rows that open no one.
                 {"a map taken as one row", Json{{"data", Json{{"message", "Query failed"}}}}, 200, true},
                 {"numbers", Json{{"success", true}, {"data", Json::array({1007, 1008})}}, 200, true},
                 {"rows without their ID", Json{{"success", true}, {"data", Json::array({Json{{"Name", "Jane"}, {"Surname", "Mokoena"}}})}}, 200, true}};
    const auto people = [](const QString &from, int n) {
        Json page = Json::array();
        for (int i = 1; i <= n; ++i)
            page.push_back(Json{{"ID", from + QString::number(i)}, {"Name", "Person"}, {"Surname", QString::number(i)},
                                {"Email", "p" + QString::number(i) + "@x"}});
        return Json{{"success", true}, {"data", page}};
    };
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.what);
        {
            SCOPED_TRACE("first page");
            backend.clearRequests();
            backend.replySequence("getAllUsers", {StandInReply::json(k.body, k.status), StandInReply::json(people("u", 1))});
            auto *page = open<AllVerifiedUsers>("/allVerifiedUsers");
            ASSERT_TRUE(page);
            KPagiantionWithCustomAppBar *list = page->list();
            ASSERT_TRUE(testutil::waitUntil([&] { return !list->isFirstLoadRunning(); }, testutil::scaledWaitMs(5000)));
            EXPECT_TRUE(list->records().isEmpty());
            EXPECT_EQ(list->endNotice(), k.failed ? QString() : QStringLiteral("No content found"));
            EXPECT_EQ(list->failedPage(), k.failed ? 0 : -1);
            ASSERT_EQ(bool(list->loadFailedView()), k.failed);
            if (k.failed) {
                EXPECT_EQ(list->loadFailedView()->message(), "The list could not be loaded.");
                list->loadFailedView()->retryButton()->click();
                ASSERT_TRUE(testutil::waitUntil([&] { return !list->isFirstLoadRunning(); }, testutil::scaledWaitMs(5000)));
                EXPECT_EQ(list->records().size(), 1);
                EXPECT_EQ(list->failedPage(), -1);
            }
        }
        {
            SCOPED_TRACE("later page");
            backend.clearRequests();
            int asked = 0;
            backend.replyWith("getTeachersChannel", [&](const StandInRequest &r) {
                if (r.field("pageIndex") == "0")
                    return StandInReply::json(people("t", 10));
                return ++asked == 1 ? StandInReply::json(k.body, k.status) : StandInReply::json(people("s", 2));
            });
            auto *page = open<RoleManagement>("/roleManagement");
            ASSERT_TRUE(page);
            KPagiantionWithCustomAppBar *list = page->list();
            ASSERT_TRUE(testutil::waitUntil([&] { return !list->isFirstLoadRunning(); }, testutil::scaledWaitMs(5000)));
            ASSERT_EQ(list->records().size(), 10);
            QScrollBar *bar = list->recordsScrollArea()->verticalScrollBar();
            for (int i = 0; i < 3; ++i) {
                if (bar->value() != bar->maximum())
                    bar->setValue(bar->maximum()); // the scroll listener asks
                else
                    list->onScrolled();
                ASSERT_TRUE(testutil::waitUntil([&] { return !list->isNextPageLoading(); }));
                QCoreApplication::processEvents();
            }
            EXPECT_EQ(backend.count("getTeachersChannel"), 2);
            EXPECT_EQ(list->records().size(), 10);
            EXPECT_EQ(list->hasMore(), k.failed);
            EXPECT_EQ(list->endNotice(), k.failed ? QString() : QStringLiteral("You have fetched all of the content"));
            ASSERT_EQ(bool(list->loadFailedView()), k.failed);
            if (k.failed) {
                EXPECT_EQ(list->loadFailedView()->message(), "The next page could not be loaded.");
                list->loadFailedView()->retryButton()->click();
                ASSERT_TRUE(testutil::waitUntil([&] { return !list->isNextPageLoading() && list->records().size() == 12; }, testutil::scaledWaitMs(5000)));
                EXPECT_EQ(backend.last("getTeachersChannel")->field("pageIndex"), "1");
                EXPECT_EQ(list->failedPage(), -1);
            }
        }
    }
}

// A list of the school's people still open once another school has been entered (a full switch,
// its steps run) shows that school's people: its first page still out when the switch came left
// the list empty ("No content found"), and one read before kept the last school's rows.
TEST_F(IdentityPagesTest, PeopleListsOpenOverASchoolSwitchShowTheNextSchools) {
    struct Case {
        const char *what;
        bool roles; // "All Roles" (its Teachers list) or "All Verified Users"
        bool heldOverTheSwitch; // the first page is answered after the switch, or before it
    };
    const Case cases[] = {{"verified users, answered late", false, true},
                          {"verified users, read before", false, false},
                          {"roles' teachers, answered late", true, true},
                          {"roles' teachers, read before", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        selectSchool("1");
        backend.clearRequests();
        const auto person = [](const StandInRequest &r) {
            const bool first = r.field("SID") == "501";
            return StandInReply::json(
                Json{{"success", true},
                     {"data", Json::array({Json{{"ID", first ? "1007" : "2008"}, {"Name", first ? "Jane" : "Sipho"}, {"Surname", "Mokoena"},
                                                {"Email", first ? "jane@x" : "sipho@x"}}})}});
        };
        const char *action = c.roles ? "getTeachersChannel" : "getAllUsers";
        backend.replyWith(QString::fromLatin1(action), person);
        if (c.heldOverTheSwitch) // school 501's first page answered only once the switch is made
            backend.hold(QString::fromLatin1(action), [](const StandInRequest &r) { return r.field("SID") == "501"; });
        std::unique_ptr<QWidget> page;
        KPagiantionWithCustomAppBar *list = nullptr;
        if (c.roles) {
            auto p = std::make_unique<RoleManagement>();
            list = p->list();
            page = std::move(p);
        } else {
            auto p = std::make_unique<AllVerifiedUsers>();
            list = p->list();
            page = std::move(p);
        }
        page->resize(800, 600);
        page->show();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(QString::fromLatin1(action)) == 1; }, testutil::scaledWaitMs(5000)));
        if (!c.heldOverTheSwitch) {
            ASSERT_TRUE(testutil::waitUntil([&] { return list->records().size() == 1 && !list->isFirstLoadRunning(); }));
        }
        Json next = channel("502", "1");
        next["linkToUser"] = "3001";
        await(channels->addSelectedChannel(ChannelsModel::fromJson(next)));
        testutil::drainEvents(); // the next school's read, where the list sends it at once, is answered first
        backend.release(QString::fromLatin1(action));
        EXPECT_TRUE(testutil::waitUntil([&] {
            return !list->isFirstLoadRunning() && list->records().size() == 1 && list->records()[0].toString().contains("Sipho");
        })) << list->records().size() << " " << list->endNotice().toStdString();
        // The last school's page, answered after all this, is not listed either.
        if (c.heldOverTheSwitch) {
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(QString::fromLatin1(action)) >= 2; }));
        }
        EXPECT_TRUE(testutil::waitForAnswers());
        ASSERT_EQ(list->records().size(), 1);
        EXPECT_TRUE(list->records()[0].toString().contains("Sipho"));
        EXPECT_EQ(backend.last(QString::fromLatin1(action))->field("SID"), "502");
    }
}

TEST_F(IdentityPagesTest, AVerifiedUsersMenusAreHisNotARoleLeftChosen) {
    selectSchool("1");
    RolesModel teacher;
    teacher.RolDesc = QStringLiteral("Teacher");
    channels->selectedRole.set(teacher); // left by a role picker on another page
    backend.reply("getAllUsers", Json{{"success", true},
                                      {"data", Json::array({Json{{"ID", "1007"}, {"Name", "Jane"}, {"Surname", "Mokoena"},
                                                                 {"Email", "jane.mokoena@example.org"}}})}});
    auto *page = open<AllVerifiedUsers>("/allVerifiedUsers");
    ASSERT_TRUE(page);
    // The user's row is the learner-style card: a default picture, the name and the e-mail; a tap
    // on the card opens the menu assignment.
    KStudentCard *card = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (card = page->findChild<KStudentCard *>("verifiedUserCard")) != nullptr; }));
    EXPECT_EQ(card->nameText(), "Jane Mokoena");
    EXPECT_EQ(card->detailText(), "jane.mokoena@example.org");
    EXPECT_TRUE(KitAccessibility::press(card));
    EXPECT_TRUE(channels->selectedRole.get().RolDesc.isEmpty());
    EXPECT_EQ(channels->selectedUser.get().id, "1007");
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/menuAssign"; }));
}

TEST_F(IdentityPagesTest, AdminPortalAsksForTheListsToReload) {
    Di::put<MiscellaneousController>();
    auto *page = open<AdminPortalAuth>("/adminPortal");
    ASSERT_TRUE(page);
    EXPECT_TRUE(testutil::waitUntil([] {
        auto *m = Di::tryFind<MiscellaneousController>();
        return m && m->pagesToRefresh.get().contains("token");
    }));
}

// A saved learner edit asks the class lists to reload; a refused one keeps the page and asks nothing.
// Refused with the school's reason, that reason is said once (by the gateway), not followed by the
// page's own words; refused without one, the page says it.
TEST_F(IdentityPagesTest, LearnerEditSavedReloadsTheClassLists) {
    auto &classes = Di::put<ClassController>();
    EditLearner *page = openEditLearner(Di::put<LearnerController>());
    ASSERT_TRUE(page);
    page->surname()->setText("Khumalo-Dube");
    const QString failed = "Update Failed: Failed to update learner information. Please try again.";
    const struct {
        Json reply;
        QStringList said;
    } refusals[] = {{Json{{"success", false}, {"desc", "Locked"}}, {"Error: Locked"}}, {Json{{"success", false}}, {failed}}};
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.said.join("").toStdString());
        toaster.shown.clear();
        backend.reply("updateLearner", r.reply);
        await(page->save());
        EXPECT_FALSE(classes.refreshRequested.get());
        EXPECT_EQ(Navigator::instance().currentPage(), page);
        EXPECT_EQ(page->surname()->text(), "Khumalo-Dube");
        QStringList said = toastTexts();
        said.removeIf([](const QString &t) { return t.startsWith("Updating:"); }); // the progress line while it runs
        EXPECT_EQ(said.join(" | ").toStdString(), r.said.join(" | ").toStdString());
    }

    // Sent and no reply came: it may have been saved, so it is not told as failed; the page stays
    // with what was typed and the class lists are read again.
    toaster.shown.clear();
    backend.reply("updateLearner", Json{{"success", true}}, 504);
    await(page->save());
    EXPECT_EQ(Navigator::instance().currentPage(), page);
    EXPECT_EQ(page->surname()->text(), "Khumalo-Dube");
    EXPECT_TRUE(toastTexts().contains("No reply: No reply came in time: the changes may have been saved. Please check the learner "
                                      "before saving again."))
        << toastTexts().join(" | ").toStdString();
    EXPECT_FALSE(toastTexts().join(" | ").contains("Update Failed"));
    EXPECT_TRUE(classes.refreshRequested.get());
    classes.refreshRequested.set(false);

    backend.reply("updateLearner", Json{{"success", true}, {"data", Json{{"success", true}}}});
    await(page->save());
    EXPECT_EQ(backend.last("updateLearner")->field("ID"), "77");
    EXPECT_EQ(backend.last("updateLearner")->field("Surname"), "Khumalo-Dube");
    EXPECT_TRUE(classes.refreshRequested.get());
    EXPECT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentRoute() == "/QRCodeGene"; }));
    EXPECT_TRUE(toastTexts().contains("Success: Learner information updated successfully!")) << toastTexts().join("|").toStdString();

    // Kept offline to be sent later: the school does not have the new name yet, so it is said as
    // saved offline, never as updated.
    RecordingOfflineQueue queue;
    setOnline(false);
    toaster.shown.clear();
    fireAndForget(Navigator::instance().toNamed("/EditLearner"), "open");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<EditLearner *>(Navigator::instance().currentPage()); }));
    page = qobject_cast<EditLearner *>(Navigator::instance().currentPage());
    page->surname()->setText("Dube");
    await(page->save());
    EXPECT_EQ(queue.endpoints, QStringList{"updateLearner"});
    EXPECT_TRUE(toastTexts().contains("Saved offline: The learner's details will be sent once you are back online."))
        << toastTexts().join("|").toStdString();
    EXPECT_FALSE(toastTexts().join("|").contains("updated successfully"));
    setOnline(true);
}

// While the update runs the page says so at the top with a progress mark.
TEST_F(IdentityPagesTest, LearnerEditSaysItIsUpdatingWhileTheUpdateRuns) {
    Di::put<ClassController>();
    EditLearner *page = openEditLearner(Di::put<LearnerController>());
    ASSERT_TRUE(page);
    const auto updating = [this]() -> const ToastRequest * {
        for (const ToastRequest &t : toaster.shown)
            if (t.title == "Updating")
                return &t;
        return nullptr;
    };
    page->surname()->setText("Khumalo-Dube");
    backend.reply("updateLearner", Json{{"success", true}, {"data", Json{{"success", true}}}});
    backend.hold("updateLearner"); // answered only once the notice shown meanwhile has been looked at
    fireAndForget(page->save(), "save learner");
    ASSERT_TRUE(testutil::waitUntil([&] { return updating() != nullptr; }));
    EXPECT_FALSE(toastTexts().join("|").contains("updated successfully")) << "said before the reply";
    const ToastRequest *t = updating();
    EXPECT_EQ(t->message, "Updating learner information...");
    EXPECT_TRUE(t->busy);
    EXPECT_EQ(t->position, ToastRequest::Position::Top);
    EXPECT_EQ(t->durationMs, 2000);
    EXPECT_EQ(t->textArgb, 0xFFFFFFFFu);
    EXPECT_GT(QColor::fromRgba(t->argb).blue(), QColor::fromRgba(t->argb).red());
    backend.release("updateLearner");
    EXPECT_TRUE(testutil::waitUntil([this] { return toastTexts().contains("Success: Learner information updated successfully!"); }));
}

// Work that ends after a wait closes only its own page or sheet, and only while it is on top: a
// dialog opened over it meanwhile stays, and so does the page or sheet under that dialog.
TEST_F(IdentityPagesTest, WorkEndingLateClosesNothingOpenedOverItsEntry) {
    Plugins::registerPlugin<IFilePicker>(std::make_shared<identity_pages_test_detail::OnePhoto>());
    Di::put<MiscellaneousController>();
    Di::put<ClassController>();
    Di::put<LearnerController>().selectedLearner.set(
        LearnersModal::fromJson(Json{{"ID", "77"}, {"Name", "Lebo"}, {"Surname", "Khumalo"}, {"Toelatingsnommer", "A-0077"}}));
    users->editedUser.set(UserModel::fromJson(Json{{"ID", "1002"}, {"Name", "Sipho"}, {"Surname", "Dube"}, {"Geslag", "Male"}}));
    channels->selectedRole.set(RolesModel::fromJson(Json{{"RolDesc", "Teacher"}, {"RoleID", "2"}}));
    Navigator &nav = Navigator::instance();
    // The page of the route over a first page, as when it is opened from another.
    const auto pageOverAnother = [&nav](const QString &route) {
        fireAndForget(nav.offAllNamed("/QRCodeGene"), "base");
        EXPECT_TRUE(testutil::waitUntil([&] { return nav.currentRoute() == "/QRCodeGene"; }));
        fireAndForget(nav.toNamed(route), "open");
        EXPECT_TRUE(testutil::waitUntil([&] { return nav.currentRoute() == route && nav.depth() == 2; }));
        return nav.currentPage();
    };
    const auto toasted = [this](const char *text) { return [this, text] { return toastTexts().contains(QString::fromUtf8(text)); }; };
    struct Case {
        const char *name;
        const char *action; // the request whose reply is on its way while the dialog opens
        Json reply;
        std::function<QWidget *()> start; // starts the work; answers the entry it would close
        std::function<bool()> ended;
        int afterMs; // how long after its end the work may still close something
    } cases[] = {
        {"user saved", "updateUser", Json{{"success", true}, {"data", Json{{"success", true}}}},
         [&] {
             auto *page = qobject_cast<EditUser *>(pageOverAnother("/EditUser"));
             fireAndForget(page->save(), "save user");
             return page;
         },
         toasted("Success: User updated successfully"), 50},
        {"learner saved", "updateLearner", Json{{"success", true}, {"data", Json{{"success", true}}}},
         [&] {
             auto *page = qobject_cast<EditLearner *>(pageOverAnother("/EditLearner"));
             fireAndForget(page->save(), "save learner");
             return page;
         },
         toasted("Success: Learner information updated successfully!"), 50},
        {"learner photo uploaded", "UPLOAD_IMAGE", Json{{"success", true}, {"data", Json{{"filename", "A-0077.png"}}}},
         [&] {
             auto *page = qobject_cast<EditLearner *>(pageOverAnother("/EditLearner"));
             QTest::mouseClick(page->photo(), Qt::LeftButton);
             QWidget *sheet = overlay();
             if (auto *library = sheet ? sheet->findChild<KButton *>("editLearnerPhotoLibrary") : nullptr)
                 library->click();
             return page;
         },
         toasted("Success: Photo uploaded successfully!"), 800},
        {"teacher code mailed", "linkAccSend", Json{{"success", true}},
         [&]() -> QWidget * {
             auto *page = open<RequestRolePage>("/requestRole");
             page->block()->openEmailStep1();
             QWidget *sheet = overlay();
             if (!sheet || !sheet->findChild<KButton *>("sendCode"))
                 return nullptr;
             sheet->findChild<KTextField *>("schoolEmail")->controller()->setText("teacher@school.example");
             sheet->findChild<KButton *>("sendCode")->click();
             return sheet;
         },
         [] {
             QWidget *top = Navigator::instance().topWidget();
             return top && top->findChild<QLabel *>("teacherStepSpinner");
         },
         50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply(c.action, c.reply);
        backend.hold(c.action); // answered once the dialog is open, however slow the machine
        const int sent = backend.count(c.action);
        QPointer<QWidget> entry(c.start());
        ASSERT_TRUE(entry);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == sent + 1; }));
        auto *over = new QLabel("over");
        QPointer<QWidget> overShown(over);
        fireAndForget(nav.showDialog(over), "dialog over");
        ASSERT_TRUE(testutil::waitUntil([&] { return overShown && overShown->isVisible(); }));
        backend.release(c.action);
        ASSERT_TRUE(testutil::waitUntil(c.ended));
        QTest::qWait(testutil::scaledWaitMs(c.afterMs));
        EXPECT_TRUE(overShown) << "the dialog opened over the entry stays";
        EXPECT_TRUE(entry) << "the entry under the dialog stays";
    }
}

TEST_F(IdentityPagesTest, LearnerPhotoComesFromTheSourceSheetAndAnUploadRenewsClassPhotos) {
    Plugins::registerPlugin<IFilePicker>(std::make_shared<identity_pages_test_detail::OnePhoto>());
    Plugins::registerPlugin<ICamera>(std::make_shared<identity_pages_test_detail::NoCamera>());
    Di::put<MiscellaneousController>();
    auto &classes = Di::put<ClassController>();
    auto &learners = Di::put<LearnerController>();
    learners.selectedLearner.set(LearnersModal::fromJson(Json{{"ID", "77"}, {"Name", "Lebo"}, {"Surname", "Khumalo"},
                                                               {"Toelatingsnommer", "A-0077"}}));
    signIn("tok", "501"); // the photo address needs the school
    auto *page = open<EditLearner>("/EditLearner");
    ASSERT_TRUE(page);
    // The card shows the learner's stored photo (by admission number) until a new one is picked.
    auto *stored = page->photo()->findChild<SafeImageView *>("storedPhoto");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(testutil::waitUntil([this] { return backend.count("/api_web/services/proxy/learnerPhoto.php") > 0; }));
    EXPECT_EQ(backend.last("/api_web/services/proxy/learnerPhoto.php")->field("id"), "A-0077");
    auto choose = [this, page](const char *entry) {
        QTest::mouseClick(page->photo(), Qt::LeftButton); // the card itself opens the sheet
        QWidget *sheet = overlay();
        ASSERT_TRUE(sheet);
        auto *button = sheet->findChild<KButton *>(entry);
        ASSERT_TRUE(button);
        button->click();
    };

    // No camera on this machine: the error says so and nothing is uploaded.
    choose("editLearnerCamera");
    EXPECT_TRUE(testutil::waitUntil([this] { return toastTexts().join("|").contains("Camera Error: Unable to access camera: "); }))
        << toastTexts().join("|").toStdString();
    EXPECT_EQ(backend.count("UPLOAD_IMAGE"), 0);

    backend.reply("UPLOAD_IMAGE", Json{{"success", false}, {"desc", "Disk full"}});
    choose("editLearnerPhotoLibrary");
    EXPECT_TRUE(testutil::waitUntil([this] { return toastTexts().contains("Upload Failed: Failed to upload photo. Please try again."); }));
    EXPECT_EQ(classes.photoVersion.get(), 0);
    EXPECT_FALSE(page->processed().isEmpty()); // the new photo stays on the card
    EXPECT_TRUE(testutil::waitUntil([page] { return !page->photo()->findChild<SafeImageView *>("storedPhoto"); }));
    EXPECT_FALSE(page->photo()->pixmap().isNull());

    backend.reply("UPLOAD_IMAGE", Json{{"success", true}, {"data", Json{{"filename", "A-0077.png"}}}});
    choose("editLearnerPhotoLibrary");
    EXPECT_TRUE(testutil::waitUntil([this] { return toastTexts().contains("Success: Photo uploaded successfully!"); }))
        << toastTexts().join("|").toStdString() << " uploads " << backend.count("UPLOAD_IMAGE");
    EXPECT_GT(classes.photoVersion.get(), 0);
    EXPECT_TRUE(classes.refreshRequested.get());
    EXPECT_EQ(backend.count("UPLOAD_IMAGE"), 2);
    // Stored under the admission number the photo address asks for, never under the record id.
    EXPECT_EQ(backend.last("UPLOAD_IMAGE")->field("userSpesificID"), "A-0077");
    EXPECT_EQ(backend.last("UPLOAD_IMAGE")->field("case"), "learners");
    // The console tells the photo's preparation, then the name it goes under (id and the file's extension).
    const int preparing = consoleIndex("📸 Processing image with orientation fix and resize...");
    const int uploading = consoleIndex("Uploading photo: 77.png");
    EXPECT_GE(preparing, 0);
    EXPECT_GT(uploading, preparing);
}

// Learner photos are kept under the admission number. A learner without one (none, empty, blanks)
// gets no photo sent, which would go under the empty number shared by every such learner and
// never show; the page says why. Blanks around a number are no part of it.
TEST_F(IdentityPagesTest, LearnerPhotoWithoutAnAdmissionNumberIsRefused) {
    Plugins::registerPlugin<IFilePicker>(std::make_shared<identity_pages_test_detail::OnePhoto>());
    Di::put<MiscellaneousController>();
    Di::put<ClassController>();
    auto &learners = Di::put<LearnerController>();
    signIn("tok", "501");
    backend.reply("UPLOAD_IMAGE", Json{{"success", true}, {"data", Json{{"filename", "x.jpg"}}}});
    const QString refusal = "Upload Failed: This learner has no admission number, so no photo can be stored. Please add the "
                            "admission number first.";
    const auto learner = [](const Json &number) {
        return LearnersModal::fromJson(Json{{"ID", "78"}, {"Name", "Sipho"}, {"Surname", "Dlamini"}, {"Toelatingsnommer", number}});
    };
    for (const Json &number : {Json(), Json(""), Json("   ")}) {
        SCOPED_TRACE(number.dump());
        learners.selectedLearner.set(learner(number));
        auto *page = open<EditLearner>("/EditLearner");
        ASSERT_TRUE(page);
        toaster.shown.clear();
        QTest::mouseClick(page->photo(), Qt::LeftButton);
        EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(refusal); })) << toastTexts().join("|").toStdString();
        EXPECT_FALSE(Navigator::instance().isOverlayOpen()); // no source sheet to pick a photo for nothing
        toaster.shown.clear();
        await(page->processSelectedImage(testutil::pictureBytes(Qt::darkCyan, QSize(40, 30)), "portrait.jpg"));
        EXPECT_TRUE(toastTexts().contains(refusal)) << toastTexts().join("|").toStdString();
        EXPECT_EQ(backend.count("UPLOAD_IMAGE"), 0);
    }
    learners.selectedLearner.set(learner(" A-0078 "));
    auto *page = open<EditLearner>("/EditLearner");
    ASSERT_TRUE(page);
    await(page->processSelectedImage(testutil::pictureBytes(Qt::darkCyan, QSize(40, 30)), "portrait.jpg"));
    ASSERT_EQ(backend.count("UPLOAD_IMAGE"), 1);
    EXPECT_EQ(backend.last("UPLOAD_IMAGE")->field("userSpesificID"), "A-0078");
}

// A new photo stored closes the page, as a saved name does; but not over a name or surname typed
// and not yet saved, which would be lost with it.
TEST_F(IdentityPagesTest, LearnerPhotoStoredKeepsTheEditorOpenOverUnsavedNames) {
    Plugins::registerPlugin<IFilePicker>(std::make_shared<identity_pages_test_detail::OnePhoto>());
    Di::put<MiscellaneousController>();
    Di::put<ClassController>();
    auto &learners = Di::put<LearnerController>();
    signIn("tok", "501");
    backend.reply("UPLOAD_IMAGE", Json{{"success", true}, {"data", Json{{"filename", "A-0077.png"}}}});
    struct Row {
        const char *name;
        const char *typedName; // null: left as it was
        const char *typedSurname;
        bool closes;
    };
    const Row rows[] = {
        {"nothing typed", nullptr, nullptr, true},
        {"a new name typed", "Lebogang", nullptr, false},
        {"a new surname typed", nullptr, "Khumalo-Dube", false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        QPointer<EditLearner> page = openEditLearner(learners);
        ASSERT_TRUE(page);
        if (r.typedName)
            page->name()->setText(QString::fromUtf8(r.typedName));
        if (r.typedSurname)
            page->surname()->setText(QString::fromUtf8(r.typedSurname));
        toaster.shown.clear();
        QTest::mouseClick(page->photo(), Qt::LeftButton);
        QWidget *sheet = overlay();
        ASSERT_TRUE(sheet);
        sheet->findChild<KButton *>("editLearnerPhotoLibrary")->click();
        ASSERT_TRUE(testutil::waitUntil([this] { return toastTexts().contains("Success: Photo uploaded successfully!"); }))
            << toastTexts().join("|").toStdString();
        const bool closed = testutil::waitUntil([&] { return !page || Navigator::instance().currentPage() != page; }, 1500);
        EXPECT_EQ(closed, r.closes);
        if (!r.closes) {
            ASSERT_TRUE(page);
            EXPECT_EQ(page->name()->text(), r.typedName ? r.typedName : "Lebo");
            EXPECT_EQ(page->surname()->text(), r.typedSurname ? r.typedSurname : "Khumalo");
        }
    }
}

// The profile's captions ("Not linked", the rows' lines) lie on the page's grey-blue background:
// they read there.
TEST_F(IdentityPagesTest, ProfileCaptionsReadOnThePage) {
    auto *page = open<MyProfile>("/myProfile");
    ASSERT_TRUE(page);
    QCoreApplication::processEvents();
    auto *account = page->findChild<QWidget *>("accountTab");
    ASSERT_TRUE(account && account->isVisibleTo(&host));
    EXPECT_EQ(testutil::faintTexts(&host, account).join("\n").toStdString(), "");
}

// In a window 800 x 600 the parent form, its load failure said and every check's message shown,
// stands taller than its tab: the fields keep their height (their labels whole, not squeezed to a
// strip) and the tab scrolls down to Update.
TEST_F(IdentityPagesTest, ProfileParentFormKeepsItsFieldsWholeIn800x600) {
    host.resize(800, 600);
    selectSchool("3");
    parents->recordUnread.set(true);
    auto *page = open<MyProfile>("/myProfile");
    ASSERT_TRUE(page);
    page->findChild<KTabController *>()->animateTo(1);
    auto *update = page->findChild<KButton *>("parentUpdate");
    ASSERT_TRUE(update);
    ASSERT_TRUE(testutil::waitUntil([&] { return update->isVisible(); }));
    update->handleTap(); // the fields are empty: each required one says so
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->findChildren<KTextField *>().isEmpty(); }));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    for (int i = 0; i < 6; ++i) {
        auto *field = page->findChild<KTextField *>(QStringLiteral("parentDetail%1").arg(i));
        ASSERT_TRUE(field) << i;
        EXPECT_GE(field->height(), field->sizeHint().height()) << i;
    }
    auto *scroll = page->findChild<QScrollArea *>("parentTabScroll");
    ASSERT_TRUE(scroll);
    scroll->ensureWidgetVisible(update);
    QCoreApplication::processEvents();
    EXPECT_EQ(update->visibleRegion().boundingRect(), update->rect());
}

// The camera's two prompts as the scanners meet them: why the camera is needed, with its four
// uses, and the way to the system settings; each answers by the button pressed.
TEST_F(IdentityPagesTest, CameraPromptsSayWhyAndOfferTheSettings) {
    const UniversalPermissionManager::Prompts real = UniversalPermissionManager::prompts();
    ASSERT_TRUE(real.cameraExplanation && real.cameraSettings);
    const QStringList why = {"Scan tickets", "Camera access is required for:", "Scanning QR codes", "Taking photos for assignments",
                             "Scanning tickets and passes", "Attendance and check-ins"};
    struct Case {
        bool settings;
        QString title;
        QStringList lines;
        QString button;
        bool answer;
    };
    const Case cases[] = {
        {false, "Camera Access Needed", why, "cameraAllow", true},
        {false, "Camera Access Needed", why, "cameraNotNow", false},
        {true, "Camera Permission Required", {"Scan tickets", "To use this feature, please:"}, "cameraSettingsOpen", true},
        {true, "Camera Permission Required", {"Scan tickets", "To use this feature, please:"}, "cameraSettingsCancel", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        QCoro::Task<bool> shown = c.settings ? real.cameraSettings("Scan tickets") : real.cameraExplanation("Scan tickets");
        QWidget *box = overlay();
        ASSERT_NE(box, nullptr);
        QStringList texts;
        for (auto *l : box->findChildren<QLabel *>())
            texts << l->text();
        EXPECT_TRUE(texts.contains(c.title)) << texts.join(" | ").toStdString();
        for (const QString &line : c.lines)
            EXPECT_TRUE(texts.contains(line)) << line.toStdString();
        auto *b = box->findChild<QAbstractButton *>(c.button);
        ASSERT_NE(b, nullptr);
        b->click();
        EXPECT_EQ(await(std::move(shown)), c.answer);
    }
}

// The onboarding page parts its three ways with the kit's dividers: "OR" before the request block
// and "WRONG SCHOOL?" before the way out of the school.
TEST_F(IdentityPagesTest, OnboardingPartsItsWaysWithTextDividers) {
    auto *page = open<OnboardingRequestRole>("/OnboardingRequestRole");
    ASSERT_TRUE(page);
    const std::pair<const char *, const char *> dividers[] = {{"orDivider", "OR"}, {"wrongSchoolDivider", "WRONG SCHOOL?"}};
    for (const auto &[name, text] : dividers) {
        auto *d = page->findChild<KDividerWithText *>(name);
        ASSERT_TRUE(d) << name;
        auto *t = d->findChild<KInfoText *>();
        ASSERT_TRUE(t) << name;
        EXPECT_EQ(t->text(), text);
    }
    auto *leave = page->findChild<KButton *>("leaveSchool");
    auto *wrong = page->findChild<QWidget *>("wrongSchoolDivider");
    ASSERT_TRUE(leave && wrong);
    EXPECT_LT(wrong->mapTo(page, QPoint()).y(), leave->mapTo(page, QPoint()).y());
    // On the page's light grey-blue, below its last control as beside its column.
    const QImage shot = page->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, shot.height() - 5)), QColor(0xCB, 0xD0, 0xD6));
}

// The onboarding page's pictures: the logo with its line in the top right corner, 100 wide, and the
// welcome picture, 350 wide, under the title and above the way on.
TEST_F(IdentityPagesTest, OnboardingShowsItsLogoAndWelcomePicture) {
    auto *page = open<OnboardingRequestRole>("/OnboardingRequestRole");
    ASSERT_TRUE(page);
    auto *logo = page->findChild<SafeImageView *>("onboardingLogo");
    auto *picture = page->findChild<SafeImageView *>("onboardingImage");
    ASSERT_TRUE(logo && picture);
    for (auto *image : {logo, picture})
        EXPECT_TRUE(testutil::waitUntil([image] { return image->state() == SafeImageView::State::Shown; })) << image->objectName().toStdString();
    EXPECT_EQ(logo->width(), 100);
    EXPECT_EQ(picture->width(), 350);
    EXPECT_FALSE(picture->pixmap().isNull());
    const auto y = [page](QWidget *w) { return w->mapTo(page, QPoint()).y(); };
    EXPECT_LT(y(logo), y(picture));
    EXPECT_LT(y(picture), y(page->continueButton()));
    // The logo's right edge at the column's right, where the buttons end.
    const auto right = [page](QWidget *w) { return w->mapTo(page, QPoint(w->width(), 0)).x(); };
    EXPECT_EQ(right(logo), right(page->continueButton()));
    // In a window tall enough, as high as its picture at that width, not stretched down the page.
    page->window()->resize(900, 1100);
    EXPECT_TRUE(testutil::waitUntil([picture] { return picture->height() == 250; })) << picture->height();
    // In an 800x600 window the picture gives way, so the way on stays in sight.
    page->window()->resize(800, 600);
    EXPECT_TRUE(testutil::waitUntil([picture] { return picture->isHidden(); }));
    EXPECT_LE(page->continueButton()->mapTo(page, QPoint(0, page->continueButton()->height())).y(), page->height());
    page->window()->resize(900, 1100);
    EXPECT_TRUE(testutil::waitUntil([picture] { return picture->isVisible(); }));
}

// The invitation dialog's states as drawn: its title with the person-add mark, a spinner while the
// code is asked for, a red error mark over a failure, and the refresh mark on Try Again and on
// Generate New Code.
TEST_F(IdentityPagesTest, TeacherInvitationDrawsItsStatesWithTheirMarks) {
    backend.reply("generateTeacherInvitation", Json{{"success", false}, {"message", "Invitations are switched off"}});
    backend.hold("generateTeacherInvitation");
    TeacherInvitationQRDialog dialog;
    auto *mark = dialog.findChild<QLabel *>("invitationTitleIcon");
    ASSERT_TRUE(mark);
    EXPECT_FALSE(mark->text().isEmpty());
    EXPECT_TRUE(dialog.findChild<LoadingIndicator *>("invitationLoading"));
    backend.release("generateTeacherInvitation");
    ASSERT_TRUE(testutil::waitUntil([&] { return !dialog.isLoading(); }));
    EXPECT_EQ(dialog.message(), "Invitations are switched off");
    EXPECT_TRUE(dialog.findChild<QLabel *>("invitationErrorIcon"));
    auto *again = dialog.findChild<KButton *>("invitationTryAgain");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->options().icon, MaterialIcons::refresh);

    backend.reply("generateTeacherInvitation", Json{{"success", true}, {"data", Json{{"qr_string", "QV-INV-501"}}}});
    again->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return dialog.qrCode() != nullptr; }));
    EXPECT_FALSE(dialog.findChild<QLabel *>("invitationErrorIcon"));
    auto *fresh = dialog.findChild<KButton *>("invitationRegenerate");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->options().icon, MaterialIcons::refresh);
}

// The choice sheets' buttons carry their marks: the teacher's verification choice the QR-scanner
// and e-mail marks, the learner editor's photo sources the photo-library and camera marks.
TEST_F(IdentityPagesTest, ChoiceSheetButtonsCarryTheirMarks) {
    struct Case {
        const char *button;
        char16_t icon;
    };
    auto *page = open<RequestRolePage>("/requestRole");
    ASSERT_TRUE(page);
    page->block()->openTeacherChoice();
    QWidget *sheet = overlay();
    ASSERT_TRUE(sheet);
    const Case teacher[] = {{"scanInvitation", MaterialIcons::qrCodeScanner}, {"emailVerification", MaterialIcons::byName("email")}};
    for (const Case &c : teacher) {
        auto *b = sheet->findChild<KButton *>(c.button);
        ASSERT_TRUE(b) << c.button;
        EXPECT_NE(c.icon, 0) << c.button;
        EXPECT_EQ(b->options().icon, c.icon) << c.button;
    }
    KPopup::closeTop();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));

    LearnerController &learners = Di::put<LearnerController>();
    auto *editor = openEditLearner(learners);
    ASSERT_TRUE(editor);
    QTest::mouseClick(editor->photo(), Qt::LeftButton);
    sheet = overlay();
    ASSERT_TRUE(sheet);
    const Case sources[] = {{"editLearnerPhotoLibrary", MaterialIcons::byName("photo_library")},
                            {"editLearnerCamera", MaterialIcons::byName("camera_alt")}};
    for (const Case &c : sources) {
        auto *b = sheet->findChild<KButton *>(c.button);
        ASSERT_TRUE(b) << c.button;
        EXPECT_NE(c.icon, 0) << c.button;
        EXPECT_EQ(b->options().icon, c.icon) << c.button;
    }
    KPopup::closeTop();
}

// After "Enable Notifications": allowed says so at the top in light green with dark green words and
// a check mark; the way on in the settings is a hint at the bottom in light orange with a settings
// mark, not a red failure. Each reads at 4.5:1.
TEST_F(IdentityPagesTest, NotificationOutcomesAreTintedBarsWithTheirMarks) {
    const UniversalPermissionManager::Prompts real = UniversalPermissionManager::prompts();
    ASSERT_TRUE(real.notificationsEnabled && real.openedSettingsHint);
    struct Case {
        std::function<void()> post;
        QString text;
        ToastRequest::Position position;
        int durationMs;
        char16_t icon;
        int hue; // green or orange
    };
    const Case cases[] = {
        {real.notificationsEnabled, "Notifications Enabled!: You'll now receive important school updates", ToastRequest::Position::Top,
         3000, MaterialIcons::checkCircle, 120},
        {real.openedSettingsHint, "Enable Notifications: Tap \"Notifications\" and enable \"Show notifications\"",
         ToastRequest::Position::Bottom, 5000, MaterialIcons::settings, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        c.post();
        ASSERT_FALSE(toaster.shown.isEmpty());
        const ToastRequest t = toaster.shown.last();
        EXPECT_EQ(t.title + ": " + t.message, c.text);
        EXPECT_EQ(t.position, c.position);
        EXPECT_EQ(t.durationMs, c.durationMs);
        EXPECT_EQ(t.icon, c.icon);
        const QColor bar = QColor::fromRgba(t.argb), words = QColor::fromRgba(t.textArgb);
        EXPECT_GT(bar.lightness(), 180);
        EXPECT_LT(words.lightness(), 100);
        EXPECT_NEAR(bar.hue(), c.hue, 25);
        EXPECT_GE(KitColors::contrastRatio(bar, words), 4.5);
    }
}

// "Scan Teacher Invitation" on the desktop: the screen says scanning is not available here, under
// a large grey desktop mark drawn from the icon face (not a coloured emoji).
TEST_F(IdentityPagesTest, ScanTeacherInvitationSaysScanningIsNotAvailableOnDesktop) {
    auto *page = open<RequestRolePage>("/requestRole");
    ASSERT_TRUE(page);
    page->block()->openTeacherChoice();
    QWidget *sheet = overlay();
    ASSERT_TRUE(sheet);
    sheet->findChild<KButton *>("scanInvitation")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<RequestTeacherRoleQR *>(Navigator::instance().currentPage()); }));
    auto *qr = qobject_cast<RequestTeacherRoleQR *>(Navigator::instance().currentPage());
    auto *text = qr->findChild<QLabel *>("qrNotAvailable");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "QR scanning is not available on desktop");
    auto *icon = qr->findChild<QLabel *>("qrDesktopIcon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->text(), MaterialIcons::glyph(MaterialIcons::byName("desktop_windows")));
    EXPECT_EQ(icon->font().family(), MaterialIcons::family());
    EXPECT_GE(icon->font().pixelSize(), 64);
}

// Edit User shows the user's stored photo ("/users/" and its file name) on the photo card until a
// new one is picked; a user without one keeps the card's "Tap to change the photo".
TEST_F(IdentityPagesTest, EditUserShowsTheStoredPhotoUntilANewOneIsPicked) {
    Plugins::registerPlugin<IFilePicker>(std::make_shared<identity_pages_test_detail::OnePhoto>());
    backend.reply("UPLOAD_IMAGE", Json{{"success", true}, {"data", Json{{"filename", "1002.png"}}}});
    struct Case {
        const char *foto;
        QString path; // empty: no stored photo shown
    };
    const Case cases[] = {{"1002_portrait.jpg", "/users/1002_portrait.jpg"}, {"../secrets/x.jpg", "/users/..%2Fsecrets%2Fx.jpg"}, {"", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.foto);
        users->editedUser.set(UserModel::fromJson(Json{{"ID", "1002"}, {"Name", "Sipho"}, {"Surname", "Dube"}, {"Foto", c.foto}}));
        auto *user = open<EditUser>("/EditUser");
        ASSERT_TRUE(user);
        auto *stored = user->photo()->findChild<KNetworkFadeImage *>("storedPhoto");
        if (c.path.isEmpty()) {
            EXPECT_FALSE(stored);
            EXPECT_EQ(user->photo()->text(), "Tap to change the photo");
            continue;
        }
        ASSERT_TRUE(stored);
        EXPECT_TRUE(testutil::waitUntil([&] { return stored->resolvedUrl() == c.path; })) << stored->resolvedUrl().toStdString();
    }
    // A picked photo takes the stored one's place.
    users->editedUser.set(UserModel::fromJson(Json{{"ID", "1002"}, {"Name", "Sipho"}, {"Surname", "Dube"}, {"Foto", "1002_portrait.jpg"}}));
    auto *user = open<EditUser>("/EditUser");
    ASSERT_TRUE(user);
    await(user->changePhoto());
    EXPECT_TRUE(testutil::waitUntil([&] { return !user->photo()->findChild<KNetworkFadeImage *>("storedPhoto"); }));
    EXPECT_FALSE(user->photo()->pixmap().isNull());
}
