// The notification reminder's timing rules and the camera permission road.
#include "backend_test.h"

#include <stdexcept>

#include "controllers/identity/universal_permission_manager.h"
#include "core/clock.h"
#include "core/di.h"
#include "utils/camera_permission_helper.h"
#include "plugins/i_permissions.h"
#include "plugins/plugins.h"
#include "stores/kv_store.h"

namespace permission_manager_test_detail {
class FakePermissions : public IPermissions {
public:
    // The reported state and the answer to a request are separate: request() leaves camera as it
    // is, so a test can keep it Denied after the question was put.
    PermissionStatus camera = PermissionStatus::Denied;
    PermissionStatus answer = PermissionStatus::Denied;
    PermissionStatus notifications = PermissionStatus::Denied;
    bool notificationCheckFails = false;
    int requests = 0;
    int settingsOpened = 0;
    // Notifications have a state of their own and can be made to fail; any other permission gets
    // the camera's state. The exception reaches the caller when the task is awaited.
    QCoro::Task<PermissionStatus> status(Permission p) override {
        if (p == Permission::Notification) {
            if (notificationCheckFails)
                throw std::runtime_error("permission service gone");
            co_return notifications;
        }
        co_return camera;
    }
    QCoro::Task<PermissionStatus> request(Permission) override {
        ++requests;
        co_return answer;
    }
    QCoro::Task<bool> openAppSettings() override {
        ++settingsOpened;
        co_return true;
    }
};
// The prompts are free functions without an object to keep counts in, so the counters stand at
// namespace level and are shared by the tests. SetUp must zero them.
int explanations = 0;
int settingsDialogs = 0;
int reminders = 0;
bool allowInExplanation = true;
bool openInSettings = false;
// Returning true stands for pressing "Allow Camera", which leads on to the settings dialog.
QCoro::Task<bool> explain(QString) {
    ++explanations;
    co_return allowInExplanation;
}
QCoro::Task<bool> settings(QString) {
    ++settingsDialogs;
    co_return openInSettings;
}
QCoro::Task<UniversalPermissionManager::ReminderChoice> reminder(int) {
    ++reminders;
    co_return UniversalPermissionManager::ReminderChoice::NotNow;
}
} // namespace permission_manager_test_detail

class PermissionManagerTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // The prompts belong to the class, not to one manager, so the earlier ones are kept here
        // and restored after the test.
        saved = UniversalPermissionManager::prompts();
        fake = std::make_shared<permission_manager_test_detail::FakePermissions>();
        Plugins::registerPlugin<IPermissions>(fake);
        UniversalPermissionManager::Prompts p;
        permission_manager_test_detail::explanations = 0;
        permission_manager_test_detail::settingsDialogs = 0;
        permission_manager_test_detail::reminders = 0;
        permission_manager_test_detail::openInSettings = false;
        p.reminder = permission_manager_test_detail::reminder;
        p.cameraExplanation = permission_manager_test_detail::explain;
        p.cameraSettings = permission_manager_test_detail::settings;
        UniversalPermissionManager::setPrompts(p);
    }
    // The reminder test stops the clock at a fixed time; resetting it keeps that time out of later
    // tests.
    void TearDown() override {
        UniversalPermissionManager::setPrompts(saved);
        Clock::reset();
        BackendTest::TearDown();
    }
    UniversalPermissionManager::Prompts saved;
    std::shared_ptr<permission_manager_test_detail::FakePermissions> fake;
    UniversalPermissionManager manager;
};

TEST_F(PermissionManagerTest, ReminderAtMostDailyAndSevenTimes) {
    // With the time fixed at 9:00 on 2 March, 10:00 on the day before is 23 hours ago and 8:00 is
    // 25. Both fall on the previous date, so the rule measures hours, not calendar days.
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    KvStore &s = KvStore::instance();
    struct Case {
        const char *name;
        QString last;
        qint64 count;
        bool show;
    };
    // An unreadable date counts as no date, so the reminder may show. At a count of 7 it stays
    // away even a month later, and 999 blocks it without any date.
    const Case cases[] = {
        {"never shown", QString(), 0, true},
        {"not a date", "yesterday", 2, true},
        {"23 hours ago", "2026-03-01T10:00:00.000", 2, false},
        {"25 hours ago", "2026-03-01T08:00:00.000", 2, true},
        {"seven shown", "2026-02-01T08:00:00.000", 7, false},
        {"stopped", QString(), 999, false},
    };
    for (const auto &c : cases) {
        // Rows with a null date write no key and depend on this reset to remove the date of the
        // row before.
        manager.resetPermissionTracking();
        if (!c.last.isNull())
            s.setString("last_notification_reminder", c.last);
        s.setInt("notification_reminder_count", c.count);
        EXPECT_EQ(manager.shouldShowNotificationReminder(), c.show) << c.name;
    }
}

TEST_F(PermissionManagerTest, CameraAsksOnceThenLeadsToTheSettings) {
    using PS = PermissionStatus;
    // Granted: no question.
    fake->camera = PS::Granted;
    EXPECT_TRUE(await(manager.requestCameraPermission("Scan tickets")));
    EXPECT_EQ(fake->requests, 0);

    // Denied, never asked: the system is asked once; a refusal explains, and "Allow Camera" leads on.
    fake->camera = PS::Denied;
    // One call runs the whole chain: the system asks and is refused, the explanation is accepted,
    // the settings dialog appears. The result is still false, as nothing was granted.
    EXPECT_FALSE(await(manager.requestCameraPermission("Scan tickets")));
    EXPECT_EQ(fake->requests, 1);
    EXPECT_EQ(permission_manager_test_detail::explanations, 1);
    EXPECT_EQ(permission_manager_test_detail::settingsDialogs, 1);
    // This stored mark is what sends the next Denied straight to the settings dialog without
    // another system question.
    EXPECT_TRUE(KvStore::instance().getBool("camera_permission_asked"));

    // Denied after being asked, or permanently: only the settings dialog.
    EXPECT_FALSE(await(manager.requestCameraPermission("Scan tickets")));
    fake->camera = PS::PermanentlyDenied;
    EXPECT_FALSE(await(manager.requestCameraPermission("Scan tickets")));
    EXPECT_EQ(fake->requests, 1);
    // One from the first refusal, one from the repeated Denied and one from PermanentlyDenied make
    // 3, while the system was asked once.
    EXPECT_EQ(permission_manager_test_detail::settingsDialogs, 3);

    // Another state: asked, and the answer counts.
    fake->camera = PS::Restricted;
    fake->answer = PS::Granted;
    EXPECT_TRUE(await(manager.requestCameraPermission("Scan tickets")));
    EXPECT_EQ(fake->requests, 2);
}

TEST_F(PermissionManagerTest, CameraCheckGoesThroughTheRegisteredManagerElseThePlatform) {
    fake->camera = PermissionStatus::Denied;
    fake->answer = PermissionStatus::Denied;
    // No manager: the platform alone is asked, without explanations.
    EXPECT_FALSE(await(CameraPermissionHelper::ensure("Scan tickets")));
    EXPECT_EQ(fake->requests, 1);
    EXPECT_EQ(permission_manager_test_detail::explanations, 0);

    // Registered as the program registers it: the manager explains the refusal.
    Di::putPermanent<UniversalPermissionManager>();
    // The requester is a thin forwarder that finds the manager when called, so the two can be
    // removed separately.
    Di::putPermanent<CameraPermissionRequester>([] { return new PermissionManagerCameraRequester(); });
    EXPECT_FALSE(await(CameraPermissionHelper::ensure("Scan tickets")));
    EXPECT_EQ(fake->requests, 2);
    EXPECT_EQ(permission_manager_test_detail::explanations, 1);

    // The forwarder outliving the manager answers "not granted" instead of reaching a dead object.
    Di::remove<UniversalPermissionManager>();
    EXPECT_FALSE(await(CameraPermissionHelper::ensure("Scan tickets")));
    // The count stays at 2: with a requester registered but its manager gone, the platform is not
    // asked in the manager's place.
    EXPECT_EQ(fake->requests, 2);
}

// A notification check that fails tells nothing: no reminder (forced or not), nothing stored.
TEST_F(PermissionManagerTest, FailedNotificationCheckShowsNoReminder) {
    fake->notificationCheckFails = true;
    // Both calls must also finish normally, since an exception escaping from the check would fail
    // the test here.
    await(manager.showDailyNotificationReminder());
    await(manager.showNotificationReminderNow());
    EXPECT_EQ(permission_manager_test_detail::reminders, 0);
    EXPECT_FALSE(KvStore::instance().contains("notification_reminder_count"));
    EXPECT_FALSE(KvStore::instance().contains("last_notification_reminder"));

    // The same check answering "not allowed" shows it and counts it.
    fake->notificationCheckFails = false;
    // The failed attempts stored nothing, so this one is not held back by the once-a-day rule and
    // counts as the first.
    await(manager.showDailyNotificationReminder());
    EXPECT_EQ(permission_manager_test_detail::reminders, 1);
    EXPECT_EQ(KvStore::instance().getInt("notification_reminder_count", 0), 1);
}

// The camera's settings dialog: "Open Settings" opens this program's page of the system
// settings, "Cancel" only closes.
TEST_F(PermissionManagerTest, CameraSettingsDialogOpensTheSystemSettingsOnlyWhenAsked) {
    fake->camera = PermissionStatus::PermanentlyDenied;
    EXPECT_FALSE(await(manager.requestCameraPermission("Scan tickets")));
    EXPECT_EQ(fake->settingsOpened, 0);
    permission_manager_test_detail::openInSettings = true;
    // Opening the settings page does not grant anything by itself, so the answer remains false
    // even though the page was opened.
    EXPECT_FALSE(await(manager.requestCameraPermission("Scan tickets")));
    EXPECT_EQ(permission_manager_test_detail::settingsDialogs, 2);
    EXPECT_EQ(fake->settingsOpened, 1);
}
