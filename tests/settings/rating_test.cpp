/*
 * Checks when the app asks for a rating and what sharing it does to later prompts. Time comes from
 * a manual clock, links go to a recording launcher, and a counting presenter stands in for the
 * dialog. The service keeps its dates, counts and marks in its preferences, which the tests write
 * to set up a case and read to see the result. Because the clock stands still, a test that opens
 * the dialog must start the task, advance the clock and only then await it.
 */
#include "plugins/i_url_launcher.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "services/settings/rating_service.h"
#include "settings_fixture.h"

namespace rating_test_detail {
class FakeLauncher : public IUrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl) override { co_return true; }
    QCoro::Task<bool> launch(QUrl url, LaunchMode mode) override {
        // Recorded before the outcome is decided, so failed attempts count too and the order of
        // the fallbacks can be checked.
        opened << qMakePair(url, mode);
        if (raise)
            throw std::runtime_error("no application for the link");
        co_return !refuse;
    }
    QList<QPair<QUrl, LaunchMode>> opened;
    bool raise = false;
    bool refuse = false; // no application takes the link, without an error
};
} // namespace rating_test_detail

class RatingTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        // Freezes the time, which makes exact comparisons with Clock::nowMs() possible.
        Clock::setManual(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        launcher = std::make_shared<rating_test_detail::FakeLauncher>();
        Plugins::registerPlugin<IUrlLauncher>(launcher);
        RatingService::setDialogPresenter([this]() -> QCoro::Task<std::optional<bool>> {
            ++dialogs;
            // Keeps the dialog open until the clock is advanced by 10 ms, leaving room for a
            // second request to arrive meanwhile.
            co_await Clock::delay(10);
            co_return answer;
        });
    }
    void TearDown() override {
        // The presenter refers to this fixture, so it is removed while the fixture still exists.
        RatingService::setDialogPresenter({});
        Plugins::resetForTests();
        SettingsFixture::TearDown();
    }
    RatingService &service() { return Di::putPermanent<RatingService>(); }
    KvStore &prefs() { return RatingService::preferences(); }

    std::shared_ptr<rating_test_detail::FakeLauncher> launcher;
    int dialogs = 0;
    std::optional<bool> answer;
};

TEST_F(RatingTest, PromptIsDueFourteenWholeDaysAfterTheWaitStarts) {
    auto &s = service();
    // Without a count the question has no side effect either: no date is written, so the wait has
    // not begun.
    EXPECT_FALSE(testutil::await(s.shouldShowRatingPrompt())); // no count stored: never
    EXPECT_FALSE(prefs().contains("last_rating_prompt_date"));

    prefs().setInt("rating_notification_count", 2);
    EXPECT_FALSE(testutil::await(s.shouldShowRatingPrompt())); // the wait starts now
    const qint64 start = prefs().getInt("last_rating_prompt_date");
    EXPECT_EQ(start, Clock::nowMs());

    // 13 days and 23 hours, one hour short of the 14 days; the next step adds that hour.
    Clock::advance((13LL * 24 + 23) * 3600 * 1000);
    EXPECT_FALSE(testutil::await(s.shouldShowRatingPrompt()));
    Clock::advance(3600 * 1000);
    EXPECT_TRUE(testutil::await(s.shouldShowRatingPrompt()));
    // Asking changes the state: a true answer restarts the wait at once, so the same question
    // gives false right after. Whoever receives true has to act on it.
    EXPECT_EQ(prefs().getInt("last_rating_prompt_date"), Clock::nowMs()); // the next wait starts
    EXPECT_FALSE(testutil::await(s.shouldShowRatingPrompt()));
}

TEST_F(RatingTest, AutomaticPromptShowsTheDialogOnceDue) {
    auto &s = service();
    QObject screen;
    prefs().setInt("rating_notification_count", 3);
    prefs().setInt("last_rating_prompt_date", Clock::nowMs() - 15LL * 86400000);
    // Started but not awaited: the dialog is waiting for the clock, and awaiting before the
    // advance could not finish.
    auto prompt = RatingPrompt::showIfNeeded(&screen);
    Clock::advance(10);
    testutil::await(std::move(prompt));
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(s.isShowingDialog.get());

    // A screen that has gone shows nothing.
    prefs().setInt("last_rating_prompt_date", Clock::nowMs() - 15LL * 86400000);
    // The prompt is due again, so the missing screen is what keeps the count at 1.
    testutil::await(RatingPrompt::showIfNeeded(QPointer<QObject>()));
    EXPECT_EQ(dialogs, 1);
}

TEST_F(RatingTest, TwoRequestsAtOnceShowOneDialog) {
    auto &s = service();
    auto first = s.showRatingDialog();
    // Made before the clock moves, while the first dialog is still open. Both tasks must finish,
    // though only one shows a dialog.
    auto second = s.showRatingDialog();
    Clock::advance(10);
    testutil::await(std::move(first));
    testutil::await(std::move(second));
    EXPECT_EQ(dialogs, 1);
}

TEST_F(RatingTest, SharingMarksThePromoterAndStopsPrompts) {
    auto &s = service();
    testutil::await(s.shareViaWhatsApp());
    ASSERT_EQ(launcher->opened.size(), 1);
    EXPECT_EQ(launcher->opened.first().second, LaunchMode::ExternalApplication);
    EXPECT_TRUE(launcher->opened.first().first.toString().contains("text="));
    // Sharing sets the rated mark as well as the shared one.
    EXPECT_TRUE(testutil::await(s.hasRated()));
    EXPECT_TRUE(prefs().getBool("has_shared_app"));
    QObject screen;
    prefs().setInt("rating_notification_count", 5);
    testutil::await(RatingPrompt::showIfNeeded(&screen));
    EXPECT_EQ(dialogs, 0);
}

// A link that raises an error and one that nothing opens (a refusal was counted as a share,
// which stopped the rating prompts and told the user nothing).
TEST_F(RatingTest, ShareFallsBackAndFinallyShowsTheLink) {
    for (const bool raise : {true, false}) {
        SCOPED_TRACE(raise ? "raises" : "refuses");
        launcher->opened.clear();
        toaster.shown.clear();
        // Exactly one kind of failure is on in each pass: an exception, or a plain false.
        launcher->raise = raise;
        launcher->refuse = !raise;
        testutil::await(service().shareViaWhatsApp());
        // Two attempts, the external application first and then the platform's default. When both
        // fail, neither mark is set and one toast gives the link to copy.
        ASSERT_EQ(launcher->opened.size(), 2);
        EXPECT_EQ(launcher->opened.last().second, LaunchMode::PlatformDefault);
        EXPECT_FALSE(prefs().getBool("has_rated_app"));
        EXPECT_FALSE(prefs().getBool("has_shared_app"));
        ASSERT_EQ(toaster.shown.size(), 1);
        EXPECT_EQ(toaster.shown.first().title, "Share");
        EXPECT_TRUE(toaster.shown.first().message.startsWith("Could not open WhatsApp. Copy this link to share: "));
    }
}

