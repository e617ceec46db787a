#include "backend_test.h"
#include "core/settings.h"
#include "stores/kv_store.h"
#include "utils/urls.h"

#include "core/clock.h"

namespace host_choice_test {
class HostChoiceTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn();
        ASSERT_TRUE(fallback.start());
        Settings::setOverride("fallback_host", fallback.origin());
        Clock::setManual(QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    }
    void TearDown() override {
        fallback.stop();
        BackendTest::TearDown();
    }
    // Port 1 on loopback normally has no listener, so a probe is refused at once instead of
    // running into a timeout.
    void primaryDown() { Settings::setOverride("primary_host", "http://127.0.0.1:1"); }
    QString remembered() const { return KvStore::instance().getString(HostChoice::kCachedDomainKey); }
    // The clock is manual, so time has to be advanced before waiting for the running flag to
    // clear.
    void finishBackground() {
        Clock::advance(2000);
        ASSERT_TRUE(testutil::waitUntil([] { return !HostChoice::backgroundCheckRunning(); }));
    }
    StandInBackend fallback;
};

TEST_F(HostChoiceTest, NoMemoryProbesPrimaryThenFallback) {
    await(HostChoice::checkDomainHealth());
    EXPECT_EQ(URLS::active(), URLS::Host::Primary);
    EXPECT_EQ(remembered(), backend.origin());
    // Without this the second check would start from the primary stored by the first, not from an
    // empty memory.
    KvStore::instance().remove(HostChoice::kCachedDomainKey);
    primaryDown();
    await(HostChoice::checkDomainHealth());
    EXPECT_EQ(URLS::active(), URLS::Host::Fallback);
    EXPECT_EQ(remembered(), fallback.origin());
    EXPECT_EQ(URLS::keyControllerUrl(), fallback.origin() + "/api_web/middleware/controller.php");
}

TEST_F(HostChoiceTest, BothDownUsesFallback) {
    primaryDown();
    fallback.stop();
    await(HostChoice::checkDomainHealth());
    EXPECT_EQ(URLS::active(), URLS::Host::Fallback);
    EXPECT_EQ(remembered(), URLS::fallbackHost());
}

// The stored fallback is taken without a request to the primary. The background check then finds
// the primary up and changes only the stored origin, so the run stays on one host.
TEST_F(HostChoiceTest, RememberedFallbackKeptForRunPrimaryRememberedForNext) {
    KvStore::instance().setString(HostChoice::kCachedDomainKey, fallback.origin());
    await(HostChoice::checkDomainHealth());
    EXPECT_EQ(URLS::active(), URLS::Host::Fallback);
    EXPECT_EQ(backend.requests().size(), 0);
    finishBackground();
    EXPECT_EQ(URLS::active(), URLS::Host::Fallback);
    EXPECT_EQ(remembered(), backend.origin());
}

TEST_F(HostChoiceTest, UnknownRememberedTextMeansPrimary) {
    KvStore::instance().setString(HostChoice::kCachedDomainKey, "https://elsewhere.example");
    // Starting on the fallback shows that the check itself selects the primary.
    URLS::switchToFallback();
    await(HostChoice::checkDomainHealth());
    EXPECT_EQ(URLS::active(), URLS::Host::Primary);
    EXPECT_EQ(remembered(), "https://elsewhere.example");
    finishBackground();
}

// A remembered host that is down no longer pins the run to it.
TEST_F(HostChoiceTest, RememberedHostDownFallsBack) {
    primaryDown();
    KvStore::instance().setString(HostChoice::kCachedDomainKey, URLS::primaryHost());
    await(HostChoice::checkDomainHealth());
    EXPECT_EQ(URLS::active(), URLS::Host::Fallback);
    EXPECT_EQ(remembered(), fallback.origin());
}

TEST_F(HostChoiceTest, RewriteOnlyOnFallback) {
    Settings::setOverride("primary_host", "https://api.example");
    Settings::setOverride("fallback_host", "https://api.example2");
    // The primary's text is also the start of the other two hosts, so a match must end where the
    // host ends: plain replacement would give "api.example22/y" and "api.example2.org/z".
    const QString text = "a https://api.example/x.png b https://api.example2/y c https://api.example.org/z";
    EXPECT_EQ(URLS::rewriteUrl(text), text);
    URLS::switchToFallback();
    EXPECT_EQ(URLS::rewriteUrl(text), "a https://api.example2/x.png b https://api.example2/y c https://api.example.org/z");
    EXPECT_EQ(URLS::keyAssets(), "https://api.example2/api_web/assets");
    EXPECT_EQ(URLS::keyMedia(), "https://api.example2/media");
}
} // namespace host_choice_test
