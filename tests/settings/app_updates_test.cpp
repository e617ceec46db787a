/*
 * Drives the desktop update check, the version lookup and the install failure path against
 * scripted inputs. The fixture registers a fake updater and a presenter that appends offered
 * versions to a list, so a test steers the feed through the fake and reads results from its
 * counter, that list and the captured log lines. Time is a manual clock, which lets a day pass
 * without waiting.
 */
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "services/settings/app_update_services.h"
#include "settings_fixture.h"

namespace desktop_update_test_detail {
class FakeUpdater : public IUpdater {
public:
    QCoro::Task<> setFeedURL(QUrl) override { co_return; }
    QCoro::Task<> setScheduledCheckInterval(int) override { co_return; }
    QCoro::Task<std::optional<UpdateInfo>> checkForUpdates(bool) override {
        ++checks;
        // The check is counted before this throw, so failed attempts show up in the counter too.
        // Thrown inside a coroutine, the error reaches the caller when it awaits the task.
        if (fail)
            throw PluginError(PluginError::kFailed, QStringLiteral("update feed is not valid XML"));
        co_return std::optional<UpdateInfo>(next); // a copy, not the member itself
    }
    // Empty by default, so a check reports no update until a test fills it in.
    std::optional<UpdateInfo> next;
    bool fail = false;
    int checks = 0;
};
} // namespace desktop_update_test_detail

class DesktopUpdateTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        Clock::setManual(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        updater = std::make_shared<desktop_update_test_detail::FakeUpdater>();
        Plugins::registerPlugin<IUpdater>(updater);
        // The presenter captures the fixture itself, so it must not be called once the fixture is
        // destroyed.
        DesktopUpdateService::setPresenter([this](const UpdateInfo &u) { offered << u.version; });
    }
    void TearDown() override {
        DesktopUpdateService::resetForTests();
        Plugins::resetForTests();
        SettingsFixture::TearDown();
    }
    std::shared_ptr<desktop_update_test_detail::FakeUpdater> updater;
    QStringList offered;
};

TEST_F(DesktopUpdateTest, ChecksDailyAndOffersEachVersionOnce) {
    updater->next = UpdateInfo{"1.9.63+440", QUrl("https://dl.example/q.deb")};
    DesktopUpdateService::instance().start();
    EXPECT_TRUE(testutil::waitUntil([&] { return updater->checks >= 1; }));
    EXPECT_EQ(offered, QStringList{"1.9.63+440"});
    // 24 * 3600 * 1000 = 86,400,000 ms, exactly one day.
    Clock::advance(24LL * 3600 * 1000);
    EXPECT_TRUE(testutil::waitUntil([&] { return updater->checks >= 2; })); // the daily check
    // The wait above accepts two or more checks, so the manual check is measured from the actual
    // count.
    const int checks = updater->checks;
    testutil::await(DesktopUpdateService::instance().checkNow());
    EXPECT_EQ(updater->checks, checks + 1);
    EXPECT_EQ(offered, QStringList{"1.9.63+440"}) << offered.join(",").toStdString(); // offered once
    updater->fail = true; // a broken feed is logged, nothing shown
    // The updater's exception comes back as an empty result instead of reaching the caller.
    EXPECT_FALSE(testutil::await(DesktopUpdateService::instance().checkNow()).has_value());
    EXPECT_EQ(offered.size(), 1);
    EXPECT_TRUE(hasLine("[DesktopUpdate] Update check failed: "));
    EXPECT_FALSE(hasLine("[DesktopUpdate] App is up to date")); // a failed check found nothing out
}

TEST_F(SettingsFixture, VersionFallsBackOnceAndBuildNumberRetries) {
    int reads = 0;
    bool broken = true;
    VersionManager::setPackageInfoReader([&] {
        ++reads;
        if (broken)
            throw std::runtime_error("no package information");
        return PackageInfo{"2.0.1", "501"};
    });
    EXPECT_EQ(testutil::await(VersionManager::getVersion()), "1.9.62");
    EXPECT_EQ(testutil::await(VersionManager::getBuildNumber()), "434");
    broken = false;
    // The reader works by now, so getting 1.9.62 and not 2.0.1 proves the fallback was remembered.
    EXPECT_EQ(testutil::await(VersionManager::getVersion()), "1.9.62"); // kept for the run
    EXPECT_EQ(testutil::await(VersionManager::getBuildNumber()), "501"); // read again
    EXPECT_TRUE(hasLine("Error reading version from package info: no package information"));
}

// Asked to complete a downloaded update, the desktop has no store to do it: the user is told it
// failed rather than nothing happening.
TEST_F(SettingsFixture, InstallingADownloadedUpdateThatFailsSaysSo) {
    testutil::await(InAppUpdateService::installDownloadedUpdate());
    // Must stop the test here on failure, since first() on an empty list is invalid.
    ASSERT_EQ(toaster.shown.size(), 1);
    const ToastRequest &t = toaster.shown.first();
    EXPECT_EQ(t.title, "Update Failed");
    EXPECT_EQ(t.message, "Could not install the update. Please try again later.");
    EXPECT_EQ(t.position, ToastRequest::Position::Bottom);
    EXPECT_EQ(t.argb, 0xFFF44336u);
    EXPECT_TRUE(hasLine("[InAppUpdate] Error installing update: "));
}
