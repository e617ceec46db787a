#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include "accessibility_audit.h"
#include "answers_util.h"
#include "plugins/plugins.h"
#include "recording_url_launcher.h"
#include "services/settings/remote_config_service.h"
#include "settings_fixture.h"
#include "views/settings/remote_config_notice.h"
#include "widgets/style/material_icons.h"

namespace remote_config_test_detail {
constexpr const char *kPath = "/api_web/services/app_config/getAppConfig.php";
Json reply(Json data) { return Json{{"success", true}, {"data", std::move(data)}}; }
} // namespace remote_config_test_detail

class RemoteConfigTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        VersionManager::setPackageInfoReader([] { return PackageInfo{"1.9.62", "434"}; });
    }
    RemoteConfigService &load() {
        testutil::await(RemoteConfigService::initialize());
        return Di::find<RemoteConfigService>();
    }
    // Loads `data` with the notice layer over an 800x600 `host`; the notice once it shows.
    RemoteConfigNotice *showNotice(QWidget &host, const Json &data) {
        backend.reply(remote_config_test_detail::kPath, remote_config_test_detail::reply(data));
        host.resize(800, 600);
        auto *pages = new QWidget(&host);
        pages->setObjectName("pages");
        host.show();
        Di::putPermanent<RemoteConfigService>();
        auto *notice = RemoteConfigNotice::attach(&host, pages);
        load();
        testutil::waitOrEnd([&] { return notice->isVisible() && notice->card(); }, "the notice");
        return notice;
    }
};

TEST(RemoteConfigRecord, ReadsLoosely) {
    const RemoteConfig defaults = RemoteConfig::fromJson(Json::object());
    EXPECT_EQ(defaults.minVersion, "1.0.0");
    EXPECT_EQ(defaults.maintenanceTitle, "Maintenance");
    EXPECT_EQ(defaults.maintenanceMessage, "The app is under maintenance.");
    EXPECT_FALSE(defaults.estimatedEnd.has_value());

    const RemoteConfig c = RemoteConfig::fromJson(
        Json{{"min_version", 2},
             {"features", Json{{"a", false}, {"b", "false"}, {"c", true}}},
             {"maintenance", Json{{"enabled", "true"}, {"estimated_end", 6}}}});
    EXPECT_EQ(c.minVersion, "2");
    EXPECT_EQ(c.features, (QMap<QString, bool>{{"a", false}, {"c", true}}));
    EXPECT_FALSE(c.maintenanceEnabled);
    EXPECT_EQ(c.estimatedEnd.value_or(""), "6");
    EXPECT_THROW(RemoteConfig::fromJson(Json{{"maintenance", "on"}}), std::runtime_error);
}

// A notice's texts left blank on the backend (an empty field of its form) showed a blank card, with
// no title to read and Retry alone: a blank text counts as absent and the notice keeps its own.
TEST(RemoteConfigRecord, BlankNoticeTextsKeepTheDefaults) {
    const RemoteConfig c = RemoteConfig::fromJson(
        Json{{"force_update_title", ""},
             {"force_update_message", "  "},
             {"maintenance", Json{{"enabled", true}, {"title", ""}, {"message", " \n "}, {"estimated_end", ""}}}});
    const RemoteConfig defaults = RemoteConfig::fromJson(Json::object());
    EXPECT_TRUE(c.maintenanceEnabled);
    EXPECT_EQ(c.maintenanceTitle, defaults.maintenanceTitle);
    EXPECT_EQ(c.maintenanceMessage, defaults.maintenanceMessage);
    EXPECT_FALSE(c.estimatedEnd.has_value());
    EXPECT_EQ(c.forceUpdateTitle, defaults.forceUpdateTitle);
    EXPECT_EQ(c.forceUpdateMessage, defaults.forceUpdateMessage);
    // Texts with words stay as sent.
    const RemoteConfig s = RemoteConfig::fromJson(Json{{"maintenance", Json{{"title", " Upgrade "}, {"estimated_end", 0}}}});
    EXPECT_EQ(s.maintenanceTitle, " Upgrade ");
    EXPECT_EQ(s.estimatedEnd.value_or(""), "0");
}

TEST(RemoteConfigVersions, Comparisons) {
    const QList<std::tuple<QString, QString, bool>> cases{
        {"1.9.62", "1.10.0", true}, {"2.0", "1.9.9", false},    {"1.9", "1.9.0", false},
        {"1.9.62", "1.9.62.5", false}, {"1.9.62", "1.9.x", false}, {"1.9.61", "1.9.62", true},
    };
    for (const auto &[current, required, lower] : cases)
        EXPECT_EQ(RemoteConfigService::isVersionLower(current, required), lower)
            << current.toStdString() << " vs " << required.toStdString();
}

TEST_F(RemoteConfigTest, FeatureFlagsAreOnUntilTheDocumentSaysFalse) {
    EXPECT_TRUE(RemoteConfigService::getFeatureFlag("offline_queue_enabled")); // nothing registered
    EXPECT_TRUE(FeatureFlags::isOn("change_detection_enabled"));
    backend.reply(remote_config_test_detail::kPath,
                  remote_config_test_detail::reply(Json{{"features", Json{{"change_detection_enabled", false},
                                                                          {"offline_queue_enabled", "false"}}}}));
    load();
    EXPECT_FALSE(RemoteConfigService::getFeatureFlag("change_detection_enabled"));
    EXPECT_FALSE(FeatureFlags::isOn("change_detection_enabled")); // what the gateway and polling read
    EXPECT_TRUE(RemoteConfigService::getFeatureFlag("offline_queue_enabled"));
    EXPECT_TRUE(RemoteConfigService::getFeatureFlag("connectivity_monitoring_enabled"));
    const StandInRequest request = backend.requests(remote_config_test_detail::kPath).first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_TRUE(hasLine("[RemoteConfig] Config fetched and cached"));
}

TEST_F(RemoteConfigTest, CacheIsUsedWithinTheHourAndAsFallback) {
    backend.reply(remote_config_test_detail::kPath, remote_config_test_detail::reply(Json{{"features", Json{{"x", false}}}}));
    load();
    Di::resetForTests();
    load(); // within the hour: no request
    EXPECT_EQ(backend.count(remote_config_test_detail::kPath), 1);
    EXPECT_TRUE(hasLine("[RemoteConfig] Using cached config"));

    // An hour later the server fails: the old document still serves the flags.
    KvStore::instance().setInt("remote_config_last_check", Clock::nowMs() - 2 * 3600 * 1000);
    backend.reply(remote_config_test_detail::kPath, Json{{"success", false}}, 500);
    Di::resetForTests();
    load();
    EXPECT_TRUE(hasLine("[RemoteConfig] Server returned 500"));
    EXPECT_TRUE(hasLine("[RemoteConfig] Using cached fallback"));
    EXPECT_FALSE(RemoteConfigService::getFeatureFlag("x"));

    // A 200 without "success", or whose "data" is no document, changes nothing at all: the cached
    // copy stays for the next fallback.
    for (const Json &body : {Json{{"success", false}, {"data", Json::object()}}, Json{{"success", true}, {"data", Json::array()}},
                             Json{{"success", true}, {"data", "maintenance"}}}) {
        SCOPED_TRACE(body.dump());
        backend.reply(remote_config_test_detail::kPath, body);
        Di::resetForTests();
        auto &service = load();
        EXPECT_FALSE(service.config.get().has_value());
        EXPECT_TRUE(RemoteConfigService::getFeatureFlag("x"));
        EXPECT_EQ(KvStore::instance().getString("remote_app_config"), "{\"features\":{\"x\":false}}");
    }
}

// A reply past the size limit (a host sending without end) is a failed fetch: the cached copy
// keeps serving.
TEST_F(RemoteConfigTest, AReplyPastTheSizeLimitIsAFailedFetch) {
    backend.reply(remote_config_test_detail::kPath, remote_config_test_detail::reply(Json{{"features", Json{{"x", false}}}}));
    load();
    KvStore::instance().setInt("remote_config_last_check", Clock::nowMs() - 2 * 3600 * 1000);
    const std::string padding(RemoteConfigService::kMaxConfigBytes, 'x');
    backend.reply(remote_config_test_detail::kPath,
                  remote_config_test_detail::reply(Json{{"features", Json{{"x", true}}}, {"notes", padding}}));
    Di::resetForTests();
    load();
    EXPECT_TRUE(hasLine("[RemoteConfig] Using cached fallback"));
    EXPECT_FALSE(RemoteConfigService::getFeatureFlag("x"));
    EXPECT_EQ(KvStore::instance().getString("remote_app_config"), "{\"features\":{\"x\":false}}");
}

TEST_F(RemoteConfigTest, MaintenanceBlocksTheAppUntilRetryFindsItOff) {
    backend.reply(remote_config_test_detail::kPath,
                  remote_config_test_detail::reply(Json{{"min_version", "9.0.0"}, {"maintenance", Json{{"enabled", true}}}}));
    QWidget host;
    host.resize(800, 600);
    auto *pages = new QWidget(&host);
    auto *pageButton = new QPushButton("Open", pages);
    int opened = 0;
    QObject::connect(pageButton, &QPushButton::clicked, [&] { ++opened; });
    host.show();
    Di::putPermanent<RemoteConfigService>();
    auto *notice = RemoteConfigNotice::attach(&host, pages);
    ASSERT_NE(notice, nullptr);
    auto &service = load();
    ASSERT_TRUE(testutil::waitUntil([&] { return notice->isVisible(); }));
    EXPECT_EQ(service.blockingNotice.get(), RemoteConfigService::Notice::Maintenance); // not the forced update
    EXPECT_EQ(notice->findChild<QLabel *>("noticeTitle")->text(), "Maintenance");
    EXPECT_EQ(notice->findChild<QLabel *>("noticeMessage")->text(), "The app is under maintenance.");
    EXPECT_EQ(notice->findChild<QLabel *>("noticeExpectedBack"), nullptr);

    // The pages below take no input; Escape does not close the notice.
    EXPECT_FALSE(pages->isEnabled());
    QTest::mouseClick(pageButton, Qt::LeftButton);
    QTest::keyClick(notice, Qt::Key_Escape);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(notice->isVisible());

    // Retry while maintenance goes on: the notice comes back.
    QTest::mouseClick(notice->findChild<QPushButton *>("noticeRetry"), Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] {
        auto *retry = notice->findChild<QPushButton *>("noticeRetry");
        return backend.count(remote_config_test_detail::kPath) == 2 && notice->isVisible() && retry && retry->isEnabled();
    }));

    // Retry once it is over (version high enough): the application is usable again.
    backend.reply(remote_config_test_detail::kPath, remote_config_test_detail::reply(Json{{"min_version", "1.0.0"}}));
    QTest::mouseClick(notice->findChild<QPushButton *>("noticeRetry"), Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(remote_config_test_detail::kPath) == 3; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return !notice->isVisible(); }));
    EXPECT_TRUE(pages->isEnabled());
    QTest::mouseClick(pageButton, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
}

// A slow server must not open the application while Retry waits for it, nor take a second fetch.
TEST_F(RemoteConfigTest, RetryKeepsTheAppBlockedWhileItsFetchIsOut) {
    using remote_config_test_detail::kPath;
    QWidget host;
    auto *notice = showNotice(host, Json{{"maintenance", Json{{"enabled", true}}}});
    ASSERT_TRUE(notice->isVisible());
    auto *pages = host.findChild<QWidget *>("pages");

    backend.reply(kPath, remote_config_test_detail::reply(Json{{"maintenance", Json{{"enabled", true}, {"message", "Back at six."}}}}));
    backend.hold(kPath); // the fetch stays out until the checks below are done
    auto *retry = notice->findChild<QPushButton *>("noticeRetry");
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(kPath) == 2; }, testutil::scaledWaitMs(3000)));
    QTest::qWait(testutil::scaledWaitMs(700)); // past the notice's own 500 ms
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(pages->isEnabled());
    EXPECT_FALSE(retry->isEnabled());
    QTest::mouseClick(retry, Qt::LeftButton);
    testutil::serveEvents();
    backend.release(kPath);

    // Still on: the notice stays, with the texts just read and Retry pressable again.
    ASSERT_TRUE(testutil::waitUntil([&] {
        auto *msg = notice->findChild<QLabel *>("noticeMessage");
        return msg && msg->text() == "Back at six.";
    }, testutil::scaledWaitMs(5000)));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(pages->isEnabled());
    EXPECT_TRUE(testutil::waitUntil([&] {
        auto *b = notice->findChild<QPushButton *>("noticeRetry");
        return b && b->isEnabled();
    }));
    EXPECT_EQ(backend.count(kPath), 2); // the second press sent nothing

    // Over: the application opens once the answer says so.
    backend.reply(kPath, remote_config_test_detail::reply(Json::object()));
    QTest::mouseClick(notice->findChild<QPushButton *>("noticeRetry"), Qt::LeftButton);
    EXPECT_TRUE(testutil::waitUntil([&] { return !notice->isVisible() && pages->isEnabled(); }));
}

// The notices' texts come from the backend: one longer than a small window has room for was cut
// off mid-line (the message), or pushed the button out of sight (the title, "Expected back"); each
// scrolls now, with the button still in reach.
TEST_F(RemoteConfigTest, ALongNoticeTextScrollsInASmallWindow) {
    QString message;
    for (int i = 0; i < 60; ++i)
        message += QStringLiteral("The school's servers are moving to a new home this weekend. ");
    const struct {
        const char *name;
        Json data;
        const char *label;
        const char *button;
    } cases[] = {
        {"maintenance", Json{{"maintenance", Json{{"enabled", true}, {"message", message}}}}, "noticeMessage", "noticeRetry"},
        {"forced update", Json{{"min_version", "2.0.0"}, {"force_update_message", message}}, "noticeMessage", "noticeUpdateNow"},
        {"maintenance title", Json{{"maintenance", Json{{"enabled", true}, {"title", message}}}}, "noticeTitle", "noticeRetry"},
        {"expected back", Json{{"maintenance", Json{{"enabled", true}, {"estimated_end", message}}}}, "noticeExpectedBack",
         "noticeRetry"},
        {"forced update title", Json{{"min_version", "2.0.0"}, {"force_update_title", message}}, "noticeTitle", "noticeUpdateNow"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        Di::resetForTests();
        KvStore::instance().clear();
        QWidget host;
        auto *notice = showNotice(host, k.data);
        ASSERT_TRUE(notice->isVisible());
        QCoreApplication::processEvents();
        auto *text = notice->findChild<QLabel *>(k.label);
        ASSERT_TRUE(text);
        EXPECT_GE(text->height(), text->heightForWidth(text->width())); // laid out whole, not squeezed
        QWidget *view = text->parentWidget();                             // the part of it in sight
        EXPECT_LT(view->height(), text->height());
        auto *area = qobject_cast<QScrollArea *>(view->parentWidget());
        ASSERT_TRUE(area);
        EXPECT_TRUE(area->focusPolicy() & Qt::TabFocus); // the keyboard scrolls it too
        auto *button = notice->findChild<QPushButton *>(k.button);
        ASSERT_TRUE(button);
        EXPECT_TRUE(host.rect().contains(QRect(button->mapTo(&host, QPoint(0, 0)), button->size())));
    }
}

TEST_F(RemoteConfigTest, ForcedUpdateShowsBothVersions) {
    backend.reply(remote_config_test_detail::kPath, remote_config_test_detail::reply(Json{{"min_version", "2.0.0"}}));
    QWidget host;
    auto *pages = new QWidget(&host);
    Di::putPermanent<RemoteConfigService>();
    auto *notice = RemoteConfigNotice::attach(&host, pages);
    load();
    ASSERT_TRUE(testutil::waitUntil([&] { return notice->card() != nullptr; }));
    EXPECT_EQ(notice->findChild<QLabel *>("noticeTitle")->text(), "Update Required");
    EXPECT_EQ(notice->findChild<QLabel *>("noticeYourVersion")->text(), "Your version: 1.9.62");
    EXPECT_EQ(notice->findChild<QLabel *>("noticeRequired")->text(), "Required: 2.0.0+");
    auto *update = notice->findChild<QPushButton *>("noticeUpdateNow");
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->text(), "Update Now");
    EXPECT_FALSE(update->icon().isNull()); // its download sign
    ASSERT_NE(MaterialIcons::byName("download"), 0);
    // "Update Now" opens the download page; when no browser takes it, the notice gives the address.
    auto *failed = notice->findChild<QLabel *>("noticeOpenFailed");
    ASSERT_NE(failed, nullptr);
    auto launcher = std::make_shared<RecordingUrlLauncher>();
    Plugins::registerPlugin<IUrlLauncher>(launcher);
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        launcher->accept = accept;
        update->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return failed->isHidden() == accept; }));
        EXPECT_TRUE(failed->text().contains(RemoteConfigNotice::downloadPageUrl()));
    }
    EXPECT_EQ(launcher->opened.size(), 2);
    Plugins::resetForTests();
}

TEST_F(RemoteConfigTest, StaleCacheFallbackShowsNoNotice) {
    KvStore::instance().setString("remote_app_config", "{\"maintenance\":{\"enabled\":true}}");
    KvStore::instance().setInt("remote_config_last_check", Clock::nowMs() - 5 * 3600 * 1000);
    backend.dropConnection(remote_config_test_detail::kPath);
    auto &service = load();
    ASSERT_TRUE(testutil::settle());
    ASSERT_TRUE(service.config.get().has_value());
    EXPECT_TRUE(service.config.get()->maintenanceEnabled);
    EXPECT_FALSE(service.blockingNotice.get().has_value());
}

// A notice takes the keyboard as it opens, and a screen reader said nothing for it (a container
// without a name): each is a dialog named by its title.
TEST_F(RemoteConfigTest, ANoticeIsReadAsADialogByItsTitle) {
    const struct {
        const char *name;
        Json data;
        const char *title;
    } cases[] = {
        {"maintenance", Json{{"maintenance", Json{{"enabled", true}, {"title", "Down for upgrades"}}}}, "Down for upgrades"},
        {"maintenance, blank title", Json{{"maintenance", Json{{"enabled", true}, {"title", ""}}}}, "Maintenance"},
        {"forced update", Json{{"min_version", "2.0.0"}}, "Update Required"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        Di::resetForTests();
        KvStore::instance().clear();
        QWidget host;
        auto *notice = showNotice(host, k.data);
        ASSERT_TRUE(notice->isVisible());
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(notice);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->role(), QAccessible::Dialog);
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), k.title);
        EXPECT_EQ(testutil::accessibilityProblems(&host).join("\n").toStdString(), "");
    }
}

// The notice holds the keyboard as it opens: Enter or Space presses its action (Retry, Update
// Now) without a Tab to the button first; Escape still closes nothing.
TEST_F(RemoteConfigTest, EnterOnANoticePressesItsAction) {
    const struct {
        const char *name;
        Json data;
        const char *action;
        Qt::Key key;
    } cases[] = {
        {"maintenance, Enter", Json{{"maintenance", Json{{"enabled", true}}}}, "noticeRetry", Qt::Key_Return},
        {"maintenance, Space", Json{{"maintenance", Json{{"enabled", true}}}}, "noticeRetry", Qt::Key_Space},
        {"forced update, Enter", Json{{"min_version", "2.0.0"}}, "noticeUpdateNow", Qt::Key_Enter},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        Di::resetForTests();
        KvStore::instance().clear();
        QWidget host;
        auto *notice = showNotice(host, k.data);
        ASSERT_TRUE(notice->isVisible());
        auto *action = notice->findChild<QPushButton *>(QString::fromLatin1(k.action));
        ASSERT_TRUE(action);
        QSignalSpy pressed(action, &QPushButton::clicked);
        QTest::keyClick(notice, Qt::Key_Escape);
        EXPECT_EQ(pressed.count(), 0);
        QTest::keyClick(notice, k.key);
        EXPECT_EQ(pressed.count(), 1);
        EXPECT_TRUE(testutil::waitUntil([&] { return !notice->findChild<QPushButton *>("noticeRetry") ||
                                                     notice->findChild<QPushButton *>("noticeRetry")->isEnabled(); }));
    }
}

// The notice takes the keyboard from the page; once Retry finds the application usable again the
// hidden notice kept it and swallowed every key. The keyboard goes back to the control that had it
// (or, when that control has gone meanwhile, to the page, so Tab goes on there).
TEST_F(RemoteConfigTest, TheKeyboardGoesBackToThePageWhenTheNoticeCloses) {
    using remote_config_test_detail::kPath;
    for (const bool controlStays : {true, false}) {
        SCOPED_TRACE(controlStays ? "the control stays" : "the control went");
        Di::resetForTests();
        KvStore::instance().clear();
        backend.reply(kPath, remote_config_test_detail::reply(Json{{"maintenance", Json{{"enabled", true}}}}));
        QWidget host;
        host.resize(800, 600);
        auto *pages = new QWidget(&host);
        pages->resize(800, 600);
        auto *open = new QPushButton("Open", pages);
        int opened = 0;
        QObject::connect(open, &QPushButton::clicked, [&] { ++opened; });
        host.show();
        QApplication::setActiveWindow(&host);
        open->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), open);
        Di::putPermanent<RemoteConfigService>();
        auto *notice = RemoteConfigNotice::attach(&host, pages);
        load();
        ASSERT_TRUE(testutil::waitUntil([&] { return notice->isVisible(); }));
        ASSERT_TRUE(notice->hasFocus());
        if (!controlStays)
            delete open;

        backend.reply(kPath, remote_config_test_detail::reply(Json::object()));
        QTest::keyClick(notice, Qt::Key_Return); // Retry
        ASSERT_TRUE(testutil::waitUntil([&] { return !notice->isVisible() && pages->isEnabled(); }));
        QWidget *focused = QApplication::focusWidget();
        EXPECT_NE(focused, notice);
        if (controlStays) {
            EXPECT_EQ(focused, open);
            QTest::keyClick(focused, Qt::Key_Space);
            EXPECT_EQ(opened, 1);
        } else {
            EXPECT_EQ(focused, pages);
        }
    }
}
