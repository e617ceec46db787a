/*
 * Keeps the start-up registrations as tables of name and action, and runs them against the
 * dependency container. The critical table and the root table overlap, and the deferred phase
 * names several of the same types again; this works because a type already registered keeps its
 * first instance, so the phase that runs first decides whether a type is permanent, plain or lazy.
 * The name lists come from the same tables, so their order matches the registration order. Once
 * the root table has run, a reload is scheduled that looks the controllers up again and starts the
 * first fetches for a stored session.
 */
#include "init_controllers.h"

#include <QTimer>
#include <vector>

#include "controllers/activities/access_control_controller.h"
#include "controllers/activities/activities_controller.h"
#include "controllers/activities/laravel_activities_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/classroom/presence_controller.h"
#include "controllers/chat/chat_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/learners/learner_controller.h"
#include "controllers/learners/sa_sams_controller.h"
#include "controllers/learners/time_table_controller.h"
#include "controllers/news/news_controller.h"
#include "controllers/payments/payment_controller.h"
#include "controllers/procurement/veziziz_controller.h"
#include "controllers/settings/localization_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/home/panel_config_controller.h"
#include "controllers/home/recent_actions_controller.h"
#include "controllers/settings/theme_controller.h"
#include "controllers/identity/parents_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/home/utils_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "services/learners/school_directory.h"
#include "services/home/badge_service.h"
#include "services/media/voice_recording_service.h"
#include "services/identity/biometric_service.h"
#include "stores/kv_store.h"
#include "utils/connectivity_service.h"
#include "utils/failed_api_tracker.h"
#include "utils/polling/app_activity_service.h"
#include "utils/polling/event_polling_service.h"

namespace init_controllers_detail {
// One row of a registration table. The name is typed by hand and serves only the name lists; put
// alone decides which type is registered and how, so both must be changed together when a row
// changes.
struct Registration {
    const char *name;
    std::function<void()> put;
};

// main, after the host choice: permanent, each built (and started) before the next.
const std::vector<Registration> &critical() {
    // Built on the first call and kept for the run. Rows are executed from top to bottom, so a
    // type that looks up another one while it is being built has to stand below it.
    static const std::vector<Registration> list{
        {"ConnectivityService", [] { Di::putPermanent<ConnectivityService>(); }},
        {"BiometricService", [] { Di::putPermanent<BiometricService>(); }},
        {"UserController", [] { Di::putPermanent<UserController>(); }},
        {"ChannelController", [] { Di::putPermanent<ChannelController>(); }},
        {"LocalizationController", [] { Di::putPermanent<LocalizationController>(); }},
        {"MiscellaneousController", [] { Di::putPermanent<MiscellaneousController>(); }},
        // DemoController (developer and demo tools)
        {"PanelConfigController", [] { Di::putPermanent<PanelConfigController>(); }},
        // CartManager (marketplace cart)
        // MarketplaceService (marketplace)
        {"ChatController", [] { Di::putPermanent<ChatController>(); }},
        {"AppActivityService", [] { Di::putPermanent<AppActivityService>(); }},
        {"EventPollingService", [] { Di::putPermanent<EventPollingService>(); }},
        {"FailedApiTracker", [] { Di::putPermanent<FailedApiTracker>(); }},
    };
    return list;
}

// The application root's first build: plain unless marked permanent.
const std::vector<Registration> &rootControllers() {
    // UserController, ChannelController and MiscellaneousController are in the critical table too.
    // After main has run that table, their rows here change nothing: UserController stays the
    // permanent instance although its row here is a plain put.
    static const std::vector<Registration> list{
        {"UserController", [] { Di::put<UserController>(); }},
        {"ChannelController", [] { Di::putPermanent<ChannelController>(); }},
        {"PresenceController", [] { Di::putPermanent<PresenceController>(); }},
        // KCalendarController (learners, classes and timetables): nothing reads it, so none is made
        {"NewsController", [] { Di::putPermanent<NewsController>(); }},
        {"VezizizController", [] { Di::put<VezizizController>(); }},
        // BooksController (school resources)
        {"MiscellaneousController", [] { Di::put<MiscellaneousController>(); }},
        // NotificationsController (polls and notification preferences)
        {"ActivitiesController", [] { Di::put<ActivitiesController>(); }},
        {"UtilsController", [] { Di::put<UtilsController>(); }},
        // AssetsController (school resources)
        {"ClassController", [] { Di::put<ClassController>(); }},
        {"ParentsController", [] { Di::put<ParentsController>(); }},
        {"TimeTableController", [] { Di::put<TimeTableController>(); }},
        {"LearnerController", [] { Di::put<LearnerController>(); }},
        {"AccessControlController", [] { Di::put<AccessControlController>(); }},
        {"SaSamsController", [] { Di::put<SaSamsController>(); }},
        {"LaravelActivitiesController", [] { Di::put<LaravelActivitiesController>(); }},
        // KoshuisController (hostel)
        // LearnerSignOutController (learner sign-out)
        // LockerController (school resources)
    };
    return list;
}

// Holds the installed scheduler behind a function, so it exists whenever it is first asked for,
// whatever the order of static initialization. It stays empty until setReloadScheduler fills it,
// and an empty one selects the timer in reloadApiCalls.
std::function<void(std::function<void()>)> &reloadScheduler() {
    static std::function<void(std::function<void()>)> f;
    return f;
}

// Reads the names without running any put, so asking for a list registers nothing. fromLatin1 fits
// as long as the names are plain class names in ASCII.
QStringList namesOf(const std::vector<Registration> &list) {
    QStringList out;
    for (const auto &r : list)
        out << QString::fromLatin1(r.name);
    return out;
}
} // namespace init_controllers_detail

void AppRegistrations::registerThemeController() { Di::putPermanent<ThemeController>(); }

void AppRegistrations::registerCriticalControllers() {
    // Nothing is caught here: an exception from a put ends the loop and reaches the caller, while
    // the rows before it stay registered.
    for (const auto &r : init_controllers_detail::critical())
        r.put();
}

QStringList AppRegistrations::criticalControllerNames() { return init_controllers_detail::namesOf(init_controllers_detail::critical()); }

// The body has no co_await, so it runs through without suspending; the task form lets the caller
// await it like other background steps. The types here are in the root table as well, so after
// initControllers these calls leave the existing instances in place.
QCoro::Task<> AppRegistrations::registerEssentialControllers() {
    // Each registers a new controller, plainly; they are queued together and awaited together.
    Di::put<LearnerController>();
    Di::putPermanent<NewsController>();
    // NotificationsController (polls and notification preferences)
    Di::put<ActivitiesController>();
    // Makes the function a coroutine; without it there would be no task to return.
    co_return;
}

void AppRegistrations::registerDeferredControllers() {
    // Lazy, in this order.
    // AdController (advertising)
    Di::lazyPut<VezizizController>();
    // BooksController (school resources)
    Di::lazyPut<UtilsController>();
    // AssetsController (school resources)
    Di::lazyPut<ClassController>();
    // Like the lazy entries above it, this one also has a row in the root table. If
    // initControllers ran first, the instance built there stays and the lazy registration has no
    // effect; PaymentController, further down, has no such row and depends on this phase.
    Di::lazyPut<ParentsController>();
    Di::lazyPut<TimeTableController>();
    Di::lazyPut<AccessControlController>();
    Di::lazyPut<SaSamsController>();
    Di::lazyPut<LaravelActivitiesController>();
    // KoshuisController (hostel)
    // LearnerSignOutController (learner sign-out)
    // POSController (point of sale)
    // PosDataController (point of sale)
    Di::lazyPut<PaymentController>();
    // PhotographyController (school photography)

    // Permanent.
    Di::putPermanent<RecentActionsController>();
    // RatingService (app rating prompt)

    // Lazy with re-creation.
    Di::lazyPut<BadgeService>(nullptr, true);
    Di::lazyPut<VoiceRecordingService>(nullptr, true);
    // POSService (point of sale), lazy
}

void AppRegistrations::registerElectionControllers() {
    // ElectionController, VotingController, CandidateController (elections), lazily
}

// The reload comes last because it finds its controllers with tryFind, which needs them registered
// by the time it runs.
void initControllers() {
    for (const auto &r : init_controllers_detail::rootControllers())
        r.put();
    reloadApiCalls();
}

QStringList initControllerNames() { return init_controllers_detail::namesOf(init_controllers_detail::rootControllers()); }

// Has to be called before the reload it should govern, since reloadApiCalls reads the scheduler
// once per call. Passing an empty function brings back the timer.
void setReloadScheduler(std::function<void(std::function<void()>)> scheduler) {
    init_controllers_detail::reloadScheduler() = std::move(scheduler);
}

void reloadApiCalls() {
    // Captures nothing, so the scheduler may keep it and run it after this function has returned.
    // Token, school and controllers are all looked up when it runs, not when it is scheduled.
    auto run = [] {
        if (KvStore::instance().getString(QStringLiteral("TOKEN")).isEmpty())
            return;
        // A controller that is not found is skipped without stopping the others. The fetches are
        // not awaited here, so none of them waits for the one before it.
        if (auto *classes = Di::tryFind<ClassController>())
            fireAndForget(classes->fetchClassesTypes(), QStringLiteral("fetchClassesTypes"));
        // The role catalogue: the permission pop-ups name the roles an entry needs from it.
        if (auto *channels = Di::tryFind<ChannelController>())
            fireAndForget(channels->fetchAllRoles(), QStringLiteral("fetchAllRoles"));
        // The administrators belong to one school, so this fetch needs a selected school as well
        // as a token; the two above need only the token.
        if (SchoolDirectory::isSchoolSelected(SchoolDirectory::selectedSid()))
            if (auto *veziziz = Di::tryFind<VezizizController>())
                fireAndForget(veziziz->fetchVezizizAdmin(), QStringLiteral("fetchVezizizAdmin"));
    };
    // The scheduler must call what it is given, or the reload never happens. The zero timer runs
    // it once control is back in the event loop, after the code that is building the controllers
    // has finished.
    if (const auto &schedule = init_controllers_detail::reloadScheduler())
        schedule(run);
    else
        QTimer::singleShot(0, run);
}
