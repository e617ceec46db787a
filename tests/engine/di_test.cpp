/*
 * Exercises the static Di registry through its public calls: registering eagerly or lazily,
 * looking up, and releasing by scope. The helper types append their hook calls to g_events and the
 * factories bump g_factoryCalls, so a test can check both what was built and in which order.
 * Registry, log and counter are all shared by the whole process, so the fixture resets them before
 * each test.
 */
#include <gtest/gtest.h>

#include "core/di.h"

namespace di_test_detail {
int g_factoryCalls = 0;
QStringList g_events;

// Not a Controller, so it has no hooks and leaves nothing in g_events.
struct Plain {
    int value = 1;
};

class Tracked : public Controller {
public:
    explicit Tracked(QString n = "a") : name(std::move(n)) {}
    void onInit() override { g_events << "init " + name; }
    void onClose() override { g_events << "close " + name; }
    QString name;
};

class Other : public Controller {
public:
    void onInit() override { g_events << "init other"; }
};

} // namespace di_test_detail

class DiTest : public ::testing::Test {
protected:
    void SetUp() override {
        Di::resetForTests();
        // Cleared after the registry reset, so a hook that fires during the reset cannot leave an
        // entry for the test.
        di_test_detail::g_events.clear();
        di_test_detail::g_factoryCalls = 0;
    }
    void TearDown() override { Di::resetForTests(); }
};

TEST_F(DiTest, FirstRegistrationWinsAndSecondFactoryIsNotCalled) {
    auto &a = Di::put<di_test_detail::Tracked>([] { ++di_test_detail::g_factoryCalls; return new di_test_detail::Tracked("first"); });
    auto &b = Di::put<di_test_detail::Tracked>([] { ++di_test_detail::g_factoryCalls; return new di_test_detail::Tracked("second"); });
    // Same address, so the second put handed back the existing object instead of replacing it.
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(b.name, "first");
    EXPECT_EQ(di_test_detail::g_factoryCalls, 1);
    Di::lazyPut<di_test_detail::Tracked>([] { ++di_test_detail::g_factoryCalls; return new di_test_detail::Tracked("lazy"); });
    EXPECT_EQ(Di::find<di_test_detail::Tracked>().name, "first");
    EXPECT_EQ(di_test_detail::g_factoryCalls, 1);
}

TEST_F(DiTest, StartHookRunsBeforePutReturnsAndLazyOnFirstFind) {
    Di::put<di_test_detail::Tracked>();
    di_test_detail::g_events << "after put";
    Di::lazyPut<di_test_detail::Other>();
    di_test_detail::g_events << "after lazyPut";
    Di::find<di_test_detail::Other>();
    // "init a" ahead of "after put" shows the hook ran inside put; "init other" at the end shows
    // lazyPut built nothing by itself.
    EXPECT_EQ(di_test_detail::g_events, (QStringList{"init a", "after put", "after lazyPut", "init other"}));
}

TEST_F(DiTest, FindThrowsAndTryFindReturnsNullWhenAbsent) {
    EXPECT_THROW(Di::find<di_test_detail::Plain>(), Di::NotFound);
    EXPECT_EQ(Di::tryFind<di_test_detail::Plain>(), nullptr);
    Di::put<di_test_detail::Plain>();
    EXPECT_EQ(Di::find<di_test_detail::Plain>().value, 1);
    // The untagged Plain exists by now, so null here means the tag is part of the lookup key.
    EXPECT_EQ(Di::tryFind<di_test_detail::Plain>("tagged"), nullptr);
}

TEST_F(DiTest, RouteScopeReleasesPlainAndLazyButKeepsPermanent) {
    const int scope = Di::openScope();
    {
        Di::ScopeGuard guard(scope);
        Di::put<di_test_detail::Tracked>();
        Di::putPermanent<di_test_detail::Plain>();
        Di::lazyPut<di_test_detail::Other>();
    }
    // Built after the guard has ended, yet expected to go with the scope it was registered in.
    Di::find<di_test_detail::Other>();
    Di::releaseScope(scope);
    EXPECT_FALSE(Di::isRegistered<di_test_detail::Tracked>());
    EXPECT_FALSE(Di::isRegistered<di_test_detail::Other>());
    EXPECT_TRUE(Di::isRegistered<di_test_detail::Plain>());
    EXPECT_TRUE(di_test_detail::g_events.contains("close a"));
}

TEST_F(DiTest, LazyWithRecreationIsBuiltAgainAfterRelease) {
    const int scope = Di::openScope();
    {
        Di::ScopeGuard guard(scope);
        // The final true keeps the registration through a release; only the instance goes, so the
        // next find calls the factory again.
        Di::lazyPut<di_test_detail::Tracked>([] { ++di_test_detail::g_factoryCalls; return new di_test_detail::Tracked("fenix"); }, true);
    }
    Di::find<di_test_detail::Tracked>();
    Di::releaseScope(scope);
    EXPECT_TRUE(Di::isRegistered<di_test_detail::Tracked>());
    EXPECT_FALSE(Di::isBuilt<di_test_detail::Tracked>());
    Di::find<di_test_detail::Tracked>();
    EXPECT_EQ(di_test_detail::g_factoryCalls, 2);
    EXPECT_EQ(di_test_detail::g_events, (QStringList{"init fenix", "close fenix", "init fenix"}));
}
