// Running independent calls a few at a time: the bound, the order of results, stopping early.
#include <gtest/gtest.h>
#include <stdexcept>

#include <qcoro/qcorotimer.h>

#include "test_util.h"
#include "utils/bounded_calls.h"

namespace bounded_calls_test {
// Calls that take longer the earlier they are given, counting how many are out at once.
struct Calls {
    int out = 0, mostOut = 0, started = 0;
    static QCoro::Task<int> call(Calls *c, int index, int ms, bool fail) {
        ++c->started;
        c->mostOut = std::max(c->mostOut, ++c->out);
        co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
        --c->out;
        if (fail)
            throw std::runtime_error("refused");
        co_return index * 10;
    }
    QList<std::function<QCoro::Task<int>()>> make(int n, int failAt = -1) {
        QList<std::function<QCoro::Task<int>()>> list;
        for (int i = 0; i < n; ++i) {
            Calls *self = this;
            const int ms = (n - i) * 3;
            const bool fail = i == failAt;
            list.append([self, i, ms, fail] { return call(self, i, ms, fail); });
        }
        return list;
    }
};
} // namespace bounded_calls_test

using bounded_calls_test::Calls;

TEST(BoundedCallsTest, KeepsTheBoundAndGivesResultsInTheCallsOrder) {
    struct Case {
        int calls, atOnce, mostOut;
    } cases[] = {{10, 3, 3}, {2, 4, 2}, {5, 1, 1}, {0, 4, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.calls << " calls, " << c.atOnce << " at once");
        Calls calls;
        const QList<std::optional<int>> got = testutil::await(BoundedCalls::run(calls.make(c.calls), c.atOnce));
        EXPECT_EQ(calls.mostOut, c.mostOut);
        ASSERT_EQ(got.size(), c.calls);
        for (int i = 0; i < c.calls; ++i)
            EXPECT_EQ(got[i], std::optional<int>(i * 10)); // the first given came back last
    }
}

TEST(BoundedCallsTest, NothingMoreIsSentOnceNoLongerWanted) {
    Calls calls;
    bool wanted = true;
    const auto stillWanted = [&calls, &wanted] { return wanted && calls.started < 5; };
    const QList<std::optional<int>> got = testutil::await(BoundedCalls::run(calls.make(10), 2, stillWanted));
    EXPECT_EQ(calls.started, 5);
    ASSERT_EQ(got.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(got[i].has_value(), i < 5) << i;
}

TEST(BoundedCallsTest, AThrowingCallStopsFurtherStartsAndIsRethrownAfterTheOthersFinish) {
    Calls calls;
    EXPECT_THROW(testutil::await(BoundedCalls::run(calls.make(10, 0), 2)), std::runtime_error);
    EXPECT_EQ(calls.out, 0);     // the call out beside it finished first
    EXPECT_LT(calls.started, 10);
}
