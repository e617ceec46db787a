#include <QSignalSpy>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include "core/async.h"
#include "core/clock.h"
#include "core/keys_in_flight.h"
#include "core/rx.h"
#include "test_util.h"

TEST(Rx, EmitsOnlyOnChangeAndAlwaysOnMutate) {
    Rx<int> value{1};
    QSignalSpy spy(&value, &Notifier::changed);
    value.set(1);
    EXPECT_EQ(spy.count(), 0);
    value.set(2);
    EXPECT_EQ(spy.count(), 1);
    Rx<QList<int>> list;
    QSignalSpy listSpy(&list, &Notifier::changed);
    list.mutate([](QList<int> &l) { l << 5; });
    list.mutate([](QList<int> &) {});
    EXPECT_EQ(listSpy.count(), 2);
    EXPECT_EQ(list.get(), QList<int>{5});
}

namespace rx_async_test_detail {
QCoro::Task<int> slowValue(int ms, bool *finished) {
    co_await Clock::delay(ms);
    *finished = true;
    co_return 42;
}
} // namespace rx_async_test_detail

TEST(Async, WithTimeoutReturnsNothingButLetsTheTaskFinish) {
    bool finished = false;
    // Real timers: the task's wait is scaled, as an instrumented build on a busy machine can stall
    // the thread for longer than the gap between the two.
    auto result = testutil::await(withTimeout(rx_async_test_detail::slowValue(testutil::scaledWaitMs(200), &finished), 20));
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(finished);
    EXPECT_TRUE(testutil::waitUntil([&] { return finished; }));

    bool fast = false;
    auto ok = testutil::await(withTimeout(rx_async_test_detail::slowValue(1, &fast), 2000));
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(*ok, 42);
}

TEST(Clock, ManualClockFiresTimersInOrder) {
    Clock::setManual(QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
    QStringList fired;
    auto *a = Clock::createTimer(nullptr, 100, false);
    auto *b = Clock::createTimer(nullptr, 250, true);
    QObject::connect(a, &ClockTimer::timeout, [&] { fired << "a"; });
    QObject::connect(b, &ClockTimer::timeout, [&] { fired << "b"; });
    a->start();
    b->start();
    Clock::advance(300);
    EXPECT_EQ(fired, (QStringList{"a", "a", "b", "a"}));
    EXPECT_EQ(Clock::now(), QDateTime(QDate(2026, 1, 1), QTime(8, 0, 0, 300)));
    delete a;
    delete b;
    Clock::reset();
}

// The clock set forward without timers firing (a stalled window, a computer that slept): a
// repeating timer fires once, late, as a real one does, and goes on at its interval from then.
TEST(Clock, ARepeatingTimerDoesNotMakeUpTheTicksOfAStall) {
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
    Clock::setManual(start);
    QList<qint64> firedAt;
    auto *t = Clock::createTimer(nullptr, 1000, false);
    QObject::connect(t, &ClockTimer::timeout, [&] { firedAt << start.msecsTo(Clock::now()); });
    t->start();
    Clock::advance(1000);
    Clock::setManual(start.addMSecs(4500));
    Clock::advance(0);
    Clock::advance(2000);
    EXPECT_EQ(firedAt, (QList<qint64>{1000, 4500, 5500, 6500}));
    delete t;
    Clock::reset();
}

// A call whose context goes is dropped at once, with what it holds; one whose context stays runs.
TEST(Clock, SingleShotGoesWithItsContext) {
    Clock::setManual(QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
    auto held = std::make_shared<int>(0);
    auto *gone = new QObject;
    QObject kept;
    int calls = 0;
    Clock::singleShot(100, gone, [held, &calls] { ++calls; });
    Clock::singleShot(100, &kept, [held, &calls] { ++calls; });
    EXPECT_EQ(held.use_count(), 3);
    delete gone;
    EXPECT_EQ(held.use_count(), 2); // nothing waits for a timer a stopped clock might never fire
    Clock::advance(100);
    EXPECT_EQ(calls, 1);
    Clock::reset();
}

// A delay still waiting when the manual clock goes back to the system clock would wait for good,
// holding its coroutine and timer for the rest of the process: the reset ends it, once. A timer an
// object owns only stops.
TEST(Clock, AResetEndsTheDelaysLeftWaitingOnTheManualClock) {
    Clock::setManual(QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
    bool shortDone = false, longDone = false;
    QObject owner;
    auto *owned = Clock::createTimer(&owner, 1000, true);
    int ownedFired = 0;
    QObject::connect(owned, &ClockTimer::timeout, [&] { ++ownedFired; });
    owned->start();
    {
        auto shortWait = rx_async_test_detail::slowValue(100, &shortDone);
        auto longWait = rx_async_test_detail::slowValue(60000, &longDone); // dropped: nobody awaits it
    }
    Clock::advance(50);
    auto awaited = rx_async_test_detail::slowValue(200, &shortDone);
    Clock::advance(100);
    testutil::serveEvents(); // a wait resumes at the next turn of the event loop
    ASSERT_TRUE(shortDone);
    shortDone = false;
    EXPECT_FALSE(longDone);

    Clock::reset();
    EXPECT_TRUE(longDone);
    EXPECT_TRUE(shortDone);
    EXPECT_TRUE(awaited.isReady());
    EXPECT_FALSE(owned->isActive());
    EXPECT_EQ(ownedFired, 0);

    // The waits ended are not ended again by a later reset.
    longDone = shortDone = false;
    Clock::setManual(QDateTime(QDate(2026, 1, 1), QTime(9, 0)));
    Clock::reset();
    EXPECT_FALSE(longDone);
    EXPECT_FALSE(shortDone);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(KeysInFlight, OneWritePerKeyEndedOnEveryWayOut) {
    KeysInFlight<qint64> lines;
    {
        const auto first = lines.start(7);
        ASSERT_TRUE(first);
        EXPECT_FALSE(lines.start(7)); // pressed again while its write is out
        const auto other = lines.start(8); // another line goes ahead
        EXPECT_TRUE(other);
    }
    EXPECT_TRUE(lines.empty());

    // A coroutine that throws after its first wait gives its key back too.
    const auto failing = [](KeysInFlight<qint64> *keys) -> QCoro::Task<> {
        const auto run = keys->start(7);
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::runtime_error("refused");
    };
    EXPECT_THROW(testutil::await(failing(&lines)), std::runtime_error);
    EXPECT_FALSE(lines.contains(7));

    // A run may outlive the object that started it; a moved run holds the key once.
    std::optional<KeysInFlight<QString>::Run> kept;
    {
        KeysInFlight<QString> gone;
        auto run = gone.start(QStringLiteral("s1"));
        kept.emplace(std::move(*run));
        run.reset();
        EXPECT_TRUE(gone.contains(QStringLiteral("s1")));
    }
    kept.reset();
}
