#include <gtest/gtest.h>

#include "core/di.h"

namespace {
int g_factoryCalls = 0;
QStringList g_events;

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

} // namespace

class DiTest : public ::testing::Test {
protected:
    void SetUp() override {
        Di::resetForTests();
        g_events.clear();
        g_factoryCalls = 0;
    }
    void TearDown() override { Di::resetForTests(); }
};

TEST_F(DiTest, FirstRegistrationWinsAndSecondFactoryIsNotCalled) {
    auto &a = Di::put<Tracked>([] { ++g_factoryCalls; return new Tracked("first"); });
    auto &b = Di::put<Tracked>([] { ++g_factoryCalls; return new Tracked("second"); });
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(b.name, "first");
    EXPECT_EQ(g_factoryCalls, 1);
    Di::lazyPut<Tracked>([] { ++g_factoryCalls; return new Tracked("lazy"); });
    EXPECT_EQ(Di::find<Tracked>().name, "first");
    EXPECT_EQ(g_factoryCalls, 1);
}

TEST_F(DiTest, StartHookRunsBeforePutReturnsAndLazyOnFirstFind) {
    Di::put<Tracked>();
    g_events << "after put";
    Di::lazyPut<Other>();
    g_events << "after lazyPut";
    Di::find<Other>();
    EXPECT_EQ(g_events, (QStringList{"init a", "after put", "after lazyPut", "init other"}));
}

TEST_F(DiTest, FindThrowsAndTryFindReturnsNullWhenAbsent) {
    EXPECT_THROW(Di::find<Plain>(), Di::NotFound);
    EXPECT_EQ(Di::tryFind<Plain>(), nullptr);
    Di::put<Plain>();
    EXPECT_EQ(Di::find<Plain>().value, 1);
    EXPECT_EQ(Di::tryFind<Plain>("tagged"), nullptr);
}

TEST_F(DiTest, RouteScopeReleasesPlainAndLazyButKeepsPermanent) {
    const int scope = Di::openScope();
    {
        Di::ScopeGuard guard(scope);
        Di::put<Tracked>();
        Di::putPermanent<Plain>();
        Di::lazyPut<Other>();
    }
    Di::find<Other>();
    Di::releaseScope(scope);
    EXPECT_FALSE(Di::isRegistered<Tracked>());
    EXPECT_FALSE(Di::isRegistered<Other>());
    EXPECT_TRUE(Di::isRegistered<Plain>());
    EXPECT_TRUE(g_events.contains("close a"));
}

TEST_F(DiTest, LazyWithRecreationIsBuiltAgainAfterRelease) {
    const int scope = Di::openScope();
    {
        Di::ScopeGuard guard(scope);
        Di::lazyPut<Tracked>([] { ++g_factoryCalls; return new Tracked("fenix"); }, true);
    }
    Di::find<Tracked>();
    Di::releaseScope(scope);
    EXPECT_TRUE(Di::isRegistered<Tracked>());
    EXPECT_FALSE(Di::isBuilt<Tracked>());
    Di::find<Tracked>();
    EXPECT_EQ(g_factoryCalls, 2);
    EXPECT_EQ(g_events, (QStringList{"init fenix", "close fenix", "init fenix"}));
}
