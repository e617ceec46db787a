#include "offline_fixture.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

#include "read_only_path.h"
#include "stores/secret_store.h"
#include "utils/connectivity_service.h"
#include "utils/offline/cache_service.h"
#include "utils/polling/app_activity_service.h"
#include "utils/polling/data_version_service.h"
#include "utils/polling/event_polling_service.h"
#include "widgets/activity_detector.h"

namespace polling_cache_test {

class Polling : public OfflineFixture {
protected:
    void SetUp() override {
        OfflineFixture::SetUp();
        SecretStore::resetForTests();
        SecretStore::setFallbackFolder(folder("secrets"));
        Settings::setOverride("secret_backend", "file");
        HttpService::instance().hooks().setLoading = {};
    }
    void TearDown() override {
        Di::resetForTests();
        SecretStore::resetForTests();
        OfflineFixture::TearDown();
    }
    int requestsFor(const QString &action) const {
        int n = 0;
        for (const auto &r : backend.requests())
            n += r.action == action;
        return n;
    }
};

TEST_F(Polling, EventsAreGroupedAndDispatchedAndTheMultiplierSkipsTicks) {
    HttpService::instance().hooks().schoolId = [] { return QString(); };
    auto &activity = Di::putPermanent<AppActivityService>();
    auto &events = Di::putPermanent<EventPollingService>();
    QStringList seen;
    events.on("news", [&](const QList<RealtimeEvent> &l) {
        for (const auto &e : l)
            seen << "news:" + QString::number(e.id);
    });
    events.on("learner", [&](const QList<RealtimeEvent> &l) { seen << "learner:" + QString::number(l.size()); });
    events.on("learner", [&](const QList<RealtimeEvent> &) { throw std::runtime_error("listener broke"); });
    const qint64 start = events.lastServerTime();
    backend.reply("getEvents", Json{{"success", true},
                                    {"data", {{"success", true}, {"server_time", start + 500},
                                              {"events", Json::array({{{"id", 1}, {"type", "news"}}, {{"id", "2"}, {"type", "learner"}},
                                                                      "junk", {{"id", 3}, {"type", "news"}}})}}}});
    Clock::advance(5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsFor("getEvents"), 0); // no school selected

    HttpService::instance().hooks().schoolId = [] { return QStringLiteral("77"); };
    Clock::advance(5000);
    ASSERT_TRUE(testutil::waitUntil([&] { return !seen.isEmpty() && !events.isPolling.get(); }));
    EXPECT_EQ(seen.join(","), "news:1,news:3,learner:1");
    EXPECT_EQ(events.eventsReceived.get(), 3);
    EXPECT_EQ(events.lastServerTime(), start + 500);
    EXPECT_EQ(backend.requests().last().field("since"), QString::number(start));
    EXPECT_TRUE(capture->contains("EventPolling listener error [learner]: listener broke"));

    // A smaller server time leaves the last one; an empty list changes nothing.
    backend.reply("getEvents", Json{{"success", true}, {"data", {{"success", true}, {"server_time", 5}, {"events", Json::array()}}}});
    Clock::advance(5000);
    ASSERT_TRUE(testutil::waitUntil([&] { return requestsFor("getEvents") == 2 && !events.isPolling.get(); }));
    EXPECT_EQ(events.lastServerTime(), start + 500);
    EXPECT_EQ(events.eventsReceived.get(), 3);

    // Idle: every third tick polls; pointer activity makes it active again at once.
    Clock::advance(AppActivityService::kIdleTimeoutMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(activity.state.get(), AppActivityState::Idle);
    EXPECT_EQ(activity.pollingMultiplier(), 3);
    testutil::waitUntil([&] { return !events.isPolling.get(); });
    const int before = requestsFor("getEvents");
    for (int i = 0; i < 6; ++i) {
        Clock::advance(5000);
        testutil::waitUntil([&] { return !events.isPolling.get(); });
    }
    EXPECT_EQ(requestsFor("getEvents") - before, 2);
    activity.registerActivity();
    EXPECT_EQ(activity.pollingMultiplier(), 1);
    activity.didChangeAppLifecycleState(Qt::ApplicationInactive);
    EXPECT_EQ(activity.pollingMultiplier(), 10);
    activity.didChangeAppLifecycleState(Qt::ApplicationActive);
    EXPECT_EQ(activity.state.get(), AppActivityState::Active);
}

// The poll runs every 5 s behind whatever the user does: it must not hold the app-wide busy flag
// (buttons ignore taps while it is up), pop up the reply's message, or keep asking a backend that
// does not answer every 5 s.
TEST_F(Polling, EventPollsStayOutOfSightBackOffWhileTheyFailAndStopAtSignOut) {
    QList<bool> loading;
    HttpService::instance().hooks().setLoading = [&](bool on) { loading << on; };
    HttpService::instance().hooks().schoolId = [] { return QStringLiteral("77"); };
    auto &events = Di::putPermanent<EventPollingService>();
    backend.reply("getEvents", Json{{"success", true}, {"desc", "Events checked"},
                                    {"data", {{"success", true}, {"events", Json::array()}}}});
    backend.delay("getEvents", 200);
    Clock::advance(EventPollingService::kIntervalMs);
    ASSERT_TRUE(testutil::waitUntil([&] { return requestsFor("getEvents") == 1 && !events.isPolling.get(); }));
    EXPECT_TRUE(loading.isEmpty());
    EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join(" | ").toStdString();

    // Ticks 2..: failing polls wait 10, 20, 40 s, then a minute; an answer brings every tick back.
    backend.delay("getEvents", 0);
    backend.replyRaw("getEvents", 500, "down", "text/plain");
    QList<int> polledAt;
    for (int tick = 2; tick <= 42; ++tick) {
        if (tick == 30)
            backend.reply("getEvents", Json{{"success", true}, {"data", {{"success", true}, {"events", Json::array()}}}});
        const int before = requestsFor("getEvents");
        Clock::advance(EventPollingService::kIntervalMs);
        ASSERT_TRUE(testutil::waitUntil([&] { return !events.isPolling.get(); }));
        if (requestsFor("getEvents") > before)
            polledAt << tick;
    }
    EXPECT_EQ(polledAt, (QList<int>{2, 4, 8, 16, 28, 40, 41, 42}));
    EXPECT_TRUE(loading.isEmpty());

    // Signed out (the school stays selected): no more polls.
    HttpService::instance().hooks().token = [] { return QString(); };
    const int before = requestsFor("getEvents");
    for (int i = 0; i < 3; ++i) {
        Clock::advance(EventPollingService::kIntervalMs);
        ASSERT_TRUE(testutil::waitUntil([&] { return !events.isPolling.get(); }));
    }
    EXPECT_EQ(requestsFor("getEvents"), before);
}

// A poll still out when the school or the session changed brought the last school's (or user's)
// events to the listeners of the one now current, which emptied its offline copies.
TEST_F(Polling, APollAnsweredAfterASchoolOrSessionChangeIsNotDispatched) {
    QString school = "77";
    QString token = "tok-1";
    HttpService::instance().hooks().schoolId = [&] { return school; };
    HttpService::instance().hooks().token = [&] { return token; };
    auto &events = Di::putPermanent<EventPollingService>();
    int dispatched = 0;
    events.on("news", [&](const QList<RealtimeEvent> &l) { dispatched += int(l.size()); });
    backend.reply("getEvents", Json{{"success", true},
                                    {"data", {{"success", true}, {"events", Json::array({{{"id", 1}, {"type", "news"}}})}}}});
    struct Case {
        const char *name;
        std::function<void()> change;
        int expected;
    };
    const Case cases[] = {
        {"nothing changes", [] {}, 1},
        {"another school", [&] { school = "88"; }, 0},
        {"signed out", [&] { token.clear(); }, 0},
        {"another user", [&] { token = "tok-2"; }, 0},
    };
    for (const Case &c : cases) {
        school = "77";
        token = "tok-1";
        dispatched = 0;
        const int before = requestsFor("getEvents");
        backend.hold("getEvents"); // answered only once the change is made
        Clock::advance(EventPollingService::kIntervalMs);
        ASSERT_TRUE(testutil::waitUntil([&] { return requestsFor("getEvents") == before + 1; })) << c.name;
        c.change();
        backend.release("getEvents");
        ASSERT_TRUE(testutil::waitUntil([&] { return !events.isPolling.get(); })) << c.name;
        EXPECT_EQ(dispatched, c.expected) << c.name;
    }
}

// Whoever works the window, by pointer or by keyboard alone, is active: typing must not leave the
// application idle and its polls stretched three-fold.
// The first "since" is this computer's clock, a guess: the backend's first server time takes its
// place even when it is earlier (a clock an hour fast asked for the events after a time the
// backend had not reached, and got none for that hour). From then on an earlier time is ignored.
TEST_F(Polling, TheBackendsFirstServerTimeReplacesThisComputersClock) {
    HttpService::instance().hooks().schoolId = [] { return QStringLiteral("77"); };
    auto &events = Di::putPermanent<EventPollingService>();
    const qint64 guess = events.lastServerTime();
    const qint64 server = guess - 3600 * 1000; // this computer is an hour fast
    const auto answer = [&](qint64 time) {
        backend.reply("getEvents", Json{{"success", true}, {"data", {{"success", true}, {"server_time", time}, {"events", Json::array()}}}});
        const int before = requestsFor("getEvents");
        Clock::advance(EventPollingService::kIntervalMs);
        EXPECT_TRUE(testutil::waitUntil([&] { return requestsFor("getEvents") == before + 1 && !events.isPolling.get(); }));
        return backend.requests().last().field("since");
    };
    EXPECT_EQ(answer(server), QString::number(guess));
    EXPECT_EQ(events.lastServerTime(), server);
    EXPECT_EQ(answer(server + 5000), QString::number(server));
    EXPECT_EQ(answer(server + 1000), QString::number(server + 5000)); // an earlier one is ignored now
    EXPECT_EQ(events.lastServerTime(), server + 5000);
}

TEST_F(Polling, PointerAndKeyboardBothCountAsActivity) {
    auto &activity = Di::putPermanent<AppActivityService>();
    QWidget window;
    auto *field = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(field);
    new ActivityDetector(&window);
    window.show();
    field->setFocus();
    const struct {
        const char *name;
        std::function<void()> act;
    } cases[] = {{"click", [&] { QTest::mouseClick(field, Qt::LeftButton); }},
                 {"key", [&] { QTest::keyClick(field, Qt::Key_A); }}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Clock::advance(AppActivityService::kIdleTimeoutMs);
        ASSERT_EQ(activity.state.get(), AppActivityState::Idle);
        c.act();
        EXPECT_EQ(activity.state.get(), AppActivityState::Active);
    }
}

TEST_F(Polling, DataVersionsReportOnlyChangedKnownDomains) {
    auto &versions = Di::putPermanent<DataVersionService>();
    backend.reply("sync_getDataVersions", Json{{"success", true}, {"data", {{"data", {{"news", 5}, {"marks", "a1"}}}}}});
    EXPECT_TRUE(testutil::await(versions.checkForChanges()).isEmpty()); // first check: all new
    EXPECT_EQ(KvStore::instance().getString("data_version_hashes"), R"({"marks":"a1","news":"5"})");
    backend.reply("sync_getDataVersions", Json{{"success", true}, {"data", {{"data", {{"news", "5"}, {"marks", "b2"}, {"fees", 1}}}}}});
    const auto changed = testutil::await(versions.checkForChanges());
    EXPECT_EQ(changed.keys(), QStringList({"marks"}));
    // The map directly under "data" is not read.
    backend.reply("sync_getDataVersions", Json{{"success", true}, {"data", {{"marks", "c3"}}}});
    EXPECT_TRUE(testutil::await(versions.checkForChanges()).isEmpty());
    EXPECT_EQ(versions.knownVersions.value("marks"), "b2");
    // The hashes survive a restart.
    Di::remove<DataVersionService>();
    EXPECT_EQ(Di::putPermanent<DataVersionService>().knownVersions.value("marks"), "b2");

    // Flag off: no request, no timer.
    FeatureFlags::setReader([](const QString &n) { return n != "change_detection_enabled"; });
    const int n = requestsFor("sync_getDataVersions");
    Di::find<DataVersionService>().startPolling();
    EXPECT_FALSE(Di::find<DataVersionService>().isPolling());
    EXPECT_TRUE(testutil::await(Di::find<DataVersionService>().checkForChanges()).isEmpty());
    EXPECT_EQ(requestsFor("sync_getDataVersions"), n);
    FeatureFlags::setReader({});
    Di::find<DataVersionService>().startPolling();
    EXPECT_TRUE(Di::find<DataVersionService>().isPolling());
    ASSERT_TRUE(testutil::waitUntil([&] { return !Di::find<DataVersionService>().isChecking(); }));
    Clock::advance(DataVersionService::kIntervalMs);
    EXPECT_TRUE(testutil::waitUntil([&] { return requestsFor("sync_getDataVersions") == n + 2; }));

    // Signed out: the checks stop asking.
    HttpService::instance().hooks().token = [] { return QString(); };
    EXPECT_TRUE(testutil::await(Di::find<DataVersionService>().checkForChanges()).isEmpty());
    Clock::advance(DataVersionService::kIntervalMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsFor("sync_getDataVersions"), n + 2);
}

// A check still waiting for its answer (a host that takes its two minutes to refuse the
// connection) is not joined by the timer's next one: the older answer, coming last, would put
// back the hashes the newer one replaced and report the same change twice.
TEST_F(Polling, DataVersionChecksDoNotOverlap) {
    auto &versions = Di::putPermanent<DataVersionService>();
    backend.reply("sync_getDataVersions", Json{{"success", true}, {"data", {{"data", {{"marks", "a1"}}}}}});
    testutil::await(versions.checkForChanges());
    backend.reply("sync_getDataVersions", Json{{"success", true}, {"data", {{"data", {{"marks", "b2"}}}}}});
    backend.hold("sync_getDataVersions"); // answered only once the next check has been tried
    const int n = requestsFor("sync_getDataVersions");
    auto first = versions.checkForChanges();
    ASSERT_TRUE(testutil::waitUntil([&] { return requestsFor("sync_getDataVersions") == n + 1; }));
    EXPECT_TRUE(testutil::await(versions.checkForChanges()).isEmpty());
    EXPECT_EQ(requestsFor("sync_getDataVersions"), n + 1);
    backend.release("sync_getDataVersions");
    EXPECT_EQ(testutil::await(std::move(first)).keys(), QStringList({"marks"}));
    // Once it is answered the next check goes out.
    testutil::await(versions.checkForChanges());
    EXPECT_EQ(requestsFor("sync_getDataVersions"), n + 2);
}

TEST_F(Polling, EncryptedCacheKeySchemaAndInvalidation) {
    auto &cache = Di::putPermanent<CacheService>();
    // Two waiting callers share one initialisation.
    auto a = cache.init();
    auto b = cache.init();
    testutil::await(std::move(a));
    testutil::await(std::move(b));
    ASSERT_TRUE(cache.isReady());
    const auto key = testutil::await(SecretStore::read(CacheService::kKeyName));
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(QByteArray::fromBase64(key->toLatin1()).size(), 32);
    EXPECT_EQ(cache.openBox("_meta")->get("cache_schema_version"), 1);
    EXPECT_TRUE(cache.openBox("cache_marks")->isEncrypted());

    CacheService::setActiveProvider([] { return CacheService::Active{"12", "34"}; });
    auto marks = cache.openBox("cache_marks");
    marks->put("12:34:term1", Json{{"m", 1}});
    marks->put("12:34:term2", Json{{"m", 2}});
    marks->put("12:35:term1", Json{{"m", 3}});
    marks->put("13:34:term1", Json{{"m", 4}});
    marks->put(7, Json{{"m", 5}});
    cache.openBox("cache_report_card")->put("12:34:r", Json{{"r", 1}});
    cache.openBox("cache_notices")->put("12:34:n", Json{{"n", 1}});

    // A "report" event empties the report card and marks of the active user; "payment" nothing.
    auto &events = Di::putPermanent<EventPollingService>();
    Di::putPermanent<CacheRefreshService>();
    backend.reply("getEvents", Json{{"success", true}, {"data", {{"success", true}, {"events", Json::array({{{"type", "report"}}, {{"type", "payment"}}})}}}});
    testutil::await(events.poll());
    EXPECT_EQ(marks->length(), 3);
    EXPECT_FALSE(marks->contains("12:34:term1"));
    EXPECT_TRUE(marks->contains(7));
    EXPECT_EQ(cache.openBox("cache_report_card")->length(), 0);
    EXPECT_EQ(cache.openBox("cache_notices")->length(), 1);
    EXPECT_TRUE(capture->contains("CacheService.invalidateDomain(cache_marks) cleared 2 entries for sid=12 uid=34"));
    cache.invalidateDomain("cache_other");
    EXPECT_TRUE(capture->contains("CacheService.invalidateDomain(cache_other) error: Unknown cache domain: cache_other"));

    // A newer stored schema wipes the domains on the next start; the key is kept.
    cache.openBox("_meta")->put("cache_schema_version", 2);
    Di::remove<CacheService>();
    QCoreApplication::processEvents();
    auto &again = Di::putPermanent<CacheService>();
    testutil::await(again.init());
    EXPECT_EQ(again.openBox("cache_marks")->length(), 0);
    EXPECT_EQ(again.openBox("_meta")->get("cache_schema_version"), 1);
    EXPECT_EQ(testutil::await(SecretStore::read(CacheService::kKeyName)), key);
    CacheService::setActiveProvider({});
}

// A cache settings file that cannot be written (read-only) does not close the cache: what the
// cache holds is still read, and the schema version is looked at again next start.
TEST_F(Polling, ACacheSettingsFileThatCannotBeWrittenStillOpensTheCache) {
    QString file;
    {
        auto &cache = Di::putPermanent<CacheService>();
        testutil::await(cache.init());
        ASSERT_TRUE(cache.isReady());
        cache.openBox("cache_marks")->put("12:34:term1", Json{{"m", 1}});
        auto meta = cache.openBox("_meta");
        meta->remove("cache_schema_version"); // as an older version left it
        file = meta->filePath();
        Di::remove<CacheService>();
        QCoreApplication::processEvents();
    }
    const testutil::ReadOnlyPath readOnly(file);
    if (!readOnly.held())
        GTEST_SKIP() << "the file cannot be made read-only here";
    auto &again = Di::putPermanent<CacheService>();
    testutil::await(again.init());
    EXPECT_TRUE(again.isReady());
    EXPECT_EQ(again.openBox("cache_marks")->get("12:34:term1"), (Json{{"m", 1}}));
    EXPECT_TRUE(capture->contains("Cache schema version not recorded: "));
    Di::remove<CacheService>();
    QCoreApplication::processEvents();
}

// A keyring that answers late (its password typed after the time limit) or not at all does not
// get a new cache key: the stored one, and what the boxes hold under it, stay good.
TEST_F(Polling, ASlowKeyringDoesNotReplaceTheCacheKey) {
    using Answer = SecretStore::FakeService::Answer;
    SecretStore::FakeService keyring;
    Settings::setOverride("secret_backend", {});
    Settings::setOverride("secret_timeout_ms", "50");
    SecretStore::setFakeServiceForTests(&keyring);
    const QString name = QString::fromLatin1(CacheService::kKeyName);
    {
        auto &first = Di::putPermanent<CacheService>();
        testutil::await(first.init());
        first.openBox("cache_marks")->put("12:34:term1", Json{{"m", 1}});
        Di::remove<CacheService>();
        QCoreApplication::processEvents();
    }
    const QString key = keyring.entries.value(name);
    ASSERT_EQ(QByteArray::fromBase64(key.toLatin1()).size(), 32);

    // No answer for the whole start: the cache stays closed for the run and nothing is made.
    keyring.answer = Answer::NoAnswerInTime;
    auto &locked = Di::putPermanent<CacheService>();
    EXPECT_THROW(testutil::await(locked.init()), std::runtime_error);
    EXPECT_FALSE(locked.isReady());
    EXPECT_TRUE(keyring.entries.value(name) == key) << "the stored cache key was replaced";
    EXPECT_TRUE(capture->contains("Cache key not read, the secure storage gave no answer; no new one made"));
    EXPECT_TRUE(capture->contains("CacheService init failed: the cache key could not be read"));
    Di::remove<CacheService>();
    QCoreApplication::processEvents();

    // The first read goes unanswered, the keyring answers from then on: the stored key is read.
    auto &late = Di::putPermanent<CacheService>();
    const int asked = keyring.jobs;
    auto init = late.init();
    ASSERT_EQ(keyring.jobs, asked + 1) << "the first read of this start is under way";
    keyring.answer = Answer::Normally;
    testutil::await(std::move(init));
    ASSERT_TRUE(late.isReady());
    EXPECT_TRUE(keyring.entries.value(name) == key) << "the stored cache key was replaced";
    EXPECT_EQ(late.openBox("cache_marks")->get("12:34:term1"), (Json{{"m", 1}}));
    EXPECT_FALSE(capture->contains("making a new one"));
}
} // namespace polling_cache_test
