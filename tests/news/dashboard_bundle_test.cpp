// The parent's home bundle: what it asks, where its cached copy lives, and what each controller
// holds after a new, unchanged, failed or malformed reply.
#include <gtest/gtest.h>

#include "controllers/identity/parents_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/news/news_controller.h"
#include "core/clock.h"
#include "news_fixture.h"
#include "services/dashboard/dashboard_service.h"
#include "utils/data_cache_manager.h"

class DashboardBundleTest : public NewsFixture {
protected:
    void SetUp() override {
        NewsFixture::SetUp();
        // Which articles count as expired depends on the current day, so the clock is pinned to 17
        // December 2026, 10:00. The dates in bundle() are chosen around that day and have to move
        // with it.
        Clock::setManual(QDateTime(QDate(2026, 12, 17), QTime(10, 0)));
        signIn();
        start(QStringLiteral("3,2"));
        Di::putPermanent<ClassController>();
        Di::putPermanent<ParentsController>();
        // Kept as a pointer because one test removes the controller and registers a new one, after
        // which this must be pointed at the replacement.
        news = &Di::putPermanent<NewsController>();
    }
    // Static, so the captureless reply lambdas can call it. The values are picked to tell rules
    // apart: class types come out of order with one blank name, only category 4 is followed,
    // article 1 is dated today, article 2 yesterday, and article 3 belongs to the unfollowed
    // category 9. "extra" is a key no controller is checked for; it shows up in the cached copy.
    static Json bundle(int version) {
        return Json{{"version", version},
                    {"channelInfo", Json{{"ID", "77"}, {"SchoolName", "Sample School"}, {"Tel", "012 345 6789"}}},
                    {"menu", Json::array({Json{{"ID", "1"}, {"Naam", "Marks"}}})},
                    {"classesTypes", Json::array({Json{{"ID", "2"}, {"Name", "grade 8"}}, Json{{"ID", "3"}, {"Name", ""}},
                                                  Json{{"ID", "1"}, {"Name", "Grade 7"}}})},
                    {"newsCategories", Json::array({Json{{"id", "4"}, {"name", "Sport"}}, Json{{"id", "9"}, {"name", "Music"}}})},
                    {"newsSubscriptions", Json::array({Json{{"id", 1}, {"News_cat_id", "4"}, {"Following", "1"}}})},
                    {"news", Json::array({article("1", "4", "2026-12-17"), article("2", "4", "2026-12-16"), article("3", "9")})},
                    {"parentDetails", Json::array({Json{{"ID", "3001"}, {"Name", "Lerato"}}})},
                    {"extra", "kept"}};
    }
    // Built from fixed values rather than from the controllers, so it still names the first
    // school's copy after a test has changed the user or the school.
    QString key() const { return DashboardService::cacheKey("77", "3,2", "1001"); }
    NewsController *news = nullptr;
};

TEST_F(DashboardBundleTest, NewBundleIsHandedOverAndCached) {
    backend.reply(QStringLiteral("getParentDashboard"), ok(bundle(7)));
    EXPECT_TRUE(await(DashboardService::fetchAndDistributeParentDashboard(false)));

    const auto r = backend.last(QStringLiteral("getParentDashboard"));
    ASSERT_TRUE(r.has_value());
    // The fields are joined into one string so that a single comparison covers them all and a
    // failure prints the whole request. category is sent empty, and cache_version is 0 because
    // nothing is cached yet.
    QStringList sent;
    for (const char *k : {"SID", "UID", "UserPerms", "adminPortal", "PID", "category", "addPublishingDate", "is_publisher", "cache_version"})
        sent << QString::fromLatin1(k) + QLatin1Char('=') + r->field(QString::fromLatin1(k));
    EXPECT_EQ(sent.join(QLatin1Char(' ')), QStringLiteral("SID=77 UID=1001 UserPerms=3 adminPortal=0 PID=3001 category= "
                                                          "addPublishingDate=1 is_publisher=0 cache_version=0"));

    auto &channels = Di::find<ChannelController>();
    EXPECT_EQ(channels.channelInfo.get().Tel, QStringLiteral("012 345 6789"));
    EXPECT_EQ(channels.channelMenu.get().size(), 1);
    EXPECT_FALSE(KvStore::instance().getString(QStringLiteral("menu_77_3,2")).isEmpty());
    // The reply lists "grade 8", a blank name, then "Grade 7". The blank one is dropped and the
    // rest are put in order, so neither the count nor the order is that of the reply.
    QStringList types;
    for (const auto &t : Di::find<ClassController>().classTypesList.get())
        types << t.name;
    EXPECT_EQ(types, (QStringList{"Grade 7", "grade 8"}));
    EXPECT_EQ(news->newsCategories.get().size(), 2);
    // Article 1 is dated 17 December and the clock stands at 10:00 that same day, so an article is
    // still shown on the day it is dated.
    QStringList ids;
    for (const NewsModel &a : news->gNewsChannels.get())
        ids << a.id;
    EXPECT_EQ(ids, QStringList{"1"}); // expired yesterday and not followed are left out
    EXPECT_EQ(Di::find<ParentsController>().parentRecord.get().ID, QStringLiteral("3001"));
    EXPECT_FALSE(news->isLoading.get());
    EXPECT_FALSE(DashboardService::aggregatedFetchInProgress);

    // The stored copy is the reply plus a format marker. Keys like "extra" are stored too, and the
    // copy is kept for 1440 minutes, which is one day.
    const auto cached = DataCacheManager::getCachedData(key());
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->data["_cacheFormatVersion"], Json(1));
    EXPECT_EQ(cached->data["extra"], Json("kept"));
    EXPECT_EQ(cached->ttlMinutes, 1440);
}

// The bundle fills the feed with the followed categories: a category shown before it is loaded
// again when picked (its name stood over the other categories' articles).
TEST_F(DashboardBundleTest, APickedCategoryLoadsAgainAfterTheBundleFilledTheFeed) {
    backend.reply(QStringLiteral("getNewsV5"), ok(Json::array()));
    await(news->fetchNews(QStringLiteral("77"), NewsCategory{2, QStringLiteral("Sport")}));
    // Counted after the first load, so the check below measures only the second pick and does not
    // depend on how many requests came before it.
    const int loads = backend.count(QStringLiteral("getNewsV5"));
    backend.reply(QStringLiteral("getParentDashboard"), ok(bundle(7)));
    EXPECT_TRUE(await(DashboardService::fetchAndDistributeParentDashboard(false)));
    await(news->fetchNews(QStringLiteral("77"), NewsCategory{2, QStringLiteral("Sport")}));
    EXPECT_EQ(backend.count(QStringLiteral("getNewsV5")), loads + 1);
}

// A category picked while the bundle is out stays shown when the bundle lands after it: the
// bundle's followed articles no longer stand under the picked category's name.
TEST_F(DashboardBundleTest, ACategoryPickedWhileTheBundleIsOutKeepsItsArticles) {
    backend.replyWith(QStringLiteral("getParentDashboard"), [](const StandInRequest &) {
        StandInReply reply = StandInReply::json(ok(bundle(7)));
        // The delay keeps the bundle out long enough for the category request below to finish
        // first. Without it the order this test is about would not be certain.
        reply.delayMs = 300;
        return reply;
    });
    backend.reply(QStringLiteral("getNewsV5"), ok(Json::array({article("m1", "9")})));
    // Started but not awaited, so the bundle request is under way while the category is picked.
    auto task = DashboardService::fetchAndDistributeParentDashboard(false);
    await(news->fetchNews(QStringLiteral("77"), NewsCategory{9, QStringLiteral("Music")}));
    EXPECT_TRUE(await(std::move(task)));
    QStringList ids;
    for (const NewsModel &a : news->gNewsChannels.get())
        ids << a.id;
    // The bundle on its own would have left article 1 here, so "m1" shows that the picked
    // category's feed was not replaced.
    EXPECT_EQ(ids, QStringList{"m1"});
    EXPECT_EQ(news->newsCategories.get().size(), 2); // the rest of the bundle is handed over
    EXPECT_EQ(news->currentCategoryId, QStringLiteral("9"));
    EXPECT_FALSE(news->isLoading.get());
}

TEST_F(DashboardBundleTest, RepliesAndWhatTheyAnswer) {
    struct Case {
        const char *name;
        // Three states: no value means no cached copy, 0 means a copy whose "version" key is
        // removed, and 7 means a copy with that version.
        std::optional<int> cachedVersion; // a cached copy (with "version" when > 0), or none
        Json reply;
        int status;
        bool result;
        const char *sentVersion;
    } cases[] = {
        {"unchanged with copy", 7, Json{{"success", true}, {"data", Json{{"unchanged", true}}}}, 200, true, "7"},
        {"unchanged without copy", std::nullopt, Json{{"success", true}, {"data", Json{{"unchanged", true}}}}, 200, false, "0"},
        {"unreachable with copy", 7, Json(), 500, true, "7"},
        {"unreachable, copy without version", 0, Json(), 500, false, "0"},
        {"refused without copy", std::nullopt, Json{{"success", false}, {"desc", "no"}}, 200, false, "0"},
    };
    for (const Case &c : cases) {
        // The cases share one key and one controller, so the copy and the feed left by the case
        // before are cleared first. Otherwise a case without a copy could find one.
        KvStore::instance().remove(key());
        news->gNewsChannels.set({});
        // Tests whether a value is present, not whether it is non-zero: the case with 0 comes in
        // here and gets a copy without a version.
        if (c.cachedVersion) {
            Json data = bundle(*c.cachedVersion);
            if (*c.cachedVersion == 0)
                data.erase("version");
            // Without this marker the copy would not be used, and the version sent would be 0 even
            // for the cases holding version 7.
            data["_cacheFormatVersion"] = 1;
            await(DataCacheManager::cacheData(data, key(), QStringLiteral("77"), 1440, QStringLiteral("1001")));
        }
        if (c.status == 200)
            backend.reply(QStringLiteral("getParentDashboard"), c.reply);
        else
            backend.replyRaw(QStringLiteral("getParentDashboard"), c.status, "down", "text/plain");
        // An unchanged or failed reply counts as success only when a versioned copy backs it: with
        // version 7 the result is true, with no copy or no version it is false.
        EXPECT_EQ(await(DashboardService::fetchAndDistributeParentDashboard(false)), c.result) << c.name;
        EXPECT_EQ(backend.last(QStringLiteral("getParentDashboard"))->field(QStringLiteral("cache_version")),
                  QString::fromLatin1(c.sentVersion)) << c.name;
        // A copy without a version is still shown, although the fetch then returns false: showing
        // the copy and reporting success are separate outcomes.
        EXPECT_EQ(news->gNewsChannels.get().isEmpty(), !c.cachedVersion) << c.name; // the cached copy was shown
        // Both flags have to be down after failed replies as well as good ones.
        EXPECT_FALSE(DashboardService::aggregatedFetchInProgress) << c.name;
        EXPECT_FALSE(DashboardService::isRefreshing().get()) << c.name;
    }
}

// Categories the bundle brings replace a read that failed: the pages that said they could not
// be loaded show them, and an empty list's "Whole School" is a stand-in read again on refresh.
TEST_F(DashboardBundleTest, BundleCategoriesReplaceAFailedCategoryRead) {
    struct Case {
        const char *name;
        Json categories;
        bool standIn;
    } cases[] = {
        {"the school's categories", bundle(7)["newsCategories"], false},
        {"none", Json::array(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply(QStringLiteral("getNewsCategory"), refused("down for maintenance"));
        await(news->fetchNewsCategory(QStringLiteral("77")));
        // Confirms the failed read was noted, in the second round too, where the bundle of the
        // first had already cleared the flag. Without this the check after the fetch could pass
        // for nothing.
        ASSERT_TRUE(news->categoriesUnread);
        Json data = bundle(7);
        data["newsCategories"] = c.categories;
        backend.reply(QStringLiteral("getParentDashboard"), ok(data));
        // Forced, so the copy stored by the first case is neither shown nor sent in the second,
        // and the categories can only come from this reply.
        EXPECT_TRUE(await(DashboardService::fetchAndDistributeParentDashboard(true)));
        EXPECT_FALSE(news->categoriesUnread);
        EXPECT_EQ(news->categoriesStandIn, c.standIn);
    }
}

TEST_F(DashboardBundleTest, ABundleAnsweredAfterTheUserOrSchoolChangedIsDropped) {
    struct Case {
        const char *name;
        std::function<void()> change;
    } cases[] = {
        {"signed out", [] { Di::find<UserController>().clearLoginData(); }},
        {"another school", [] {
             // The selected channel is copied, changed and set as a whole. Nothing puts school 77
             // back, so a case added after this one would start at school 78.
             ChannelsModel other = Di::find<ChannelController>().selectedChannel.get();
             other.ChannelID = QStringLiteral("78");
             Di::find<ChannelController>().selectedChannel.set(other);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.reply(QStringLiteral("getParentDashboard"), ok(bundle(7)));
        auto task = DashboardService::fetchAndDistributeParentDashboard(false);
        c.change(); // while the bundle is on its way
        // The reply itself is good; the result is false only because the user or school it was
        // asked for is no longer the current one. The checks below make sure nothing was handed
        // over or cached under the old key.
        EXPECT_FALSE(await(std::move(task)));
        EXPECT_TRUE(news->newsCategories.get().isEmpty());
        EXPECT_TRUE(news->gNewsChannels.get().isEmpty());
        EXPECT_TRUE(Di::find<ParentsController>().parentRecord.get().ID.isEmpty());
        EXPECT_FALSE(DataCacheManager::getCachedData(key()).has_value());
        // The first case signs the user out, and the next one needs a logged-in user again before
        // its own change.
        Di::find<UserController>().isLoggedIn.set(true);
    }
}

TEST_F(DashboardBundleTest, CacheMarkerAndForcedRefresh) {
    backend.reply(QStringLiteral("getParentDashboard"), ok(bundle(8)));
    // A null marker stands for a copy with no marker at all, and 2 for one in another format. Both
    // copies hold version 7, yet 0 is sent, so the server is asked for a full bundle.
    for (const Json &marker : {Json(), Json(2)}) {
        Json data = bundle(7);
        if (!marker.is_null())
            data["_cacheFormatVersion"] = marker;
        // Written again on each round, because the fetch before it replaced the copy with the
        // version 8 reply.
        await(DataCacheManager::cacheData(data, key(), QStringLiteral("77"), 1440, QStringLiteral("1001")));
        await(DashboardService::fetchAndDistributeParentDashboard(false));
        EXPECT_EQ(backend.last(QStringLiteral("getParentDashboard"))->field(QStringLiteral("cache_version")), QStringLiteral("0"));
    }
    // Forced: the cached copy (now version 8) is neither shown nor sent.
    news->gNewsChannels.set({});
    // This reply brings no articles, so anything found in the feed afterwards could only have come
    // from the cached copy.
    backend.reply(QStringLiteral("getParentDashboard"), ok(Json{{"unchanged", true}}));
    await(DashboardService::fetchAndDistributeParentDashboard(true));
    EXPECT_EQ(backend.last(QStringLiteral("getParentDashboard"))->field(QStringLiteral("cache_version")), QStringLiteral("0"));
    EXPECT_TRUE(news->gNewsChannels.get().isEmpty());
}

TEST_F(DashboardBundleTest, MalformedBundleLeavesControllersAsTheyWere) {
    Json bad = bundle(9);
    // The second entry is a string where an object is expected. That one entry fails the whole
    // bundle: the well-formed categories are not handed over either, and nothing is cached.
    bad["menu"] = Json::array({Json{{"ID", "1"}}, "not a map"});
    bad["channelInfo"] = Json::array(); // a key of the wrong type alone is skipped
    backend.reply(QStringLiteral("getParentDashboard"), ok(bad));
    EXPECT_FALSE(await(DashboardService::fetchAndDistributeParentDashboard(false)));
    EXPECT_TRUE(Di::find<ChannelController>().channelMenu.get().isEmpty());
    EXPECT_TRUE(news->newsCategories.get().isEmpty());
    EXPECT_FALSE(DataCacheManager::getCachedData(key()).has_value());
#ifndef NDEBUG // the dashboard's debug lines are written by debug builds only
    EXPECT_TRUE(consoleHas(QStringLiteral("Dashboard: [DashboardService][fetchAndDistributeParentDashboard] Error: ")));
#endif

    Json noCategories = bundle(9);
    noCategories["newsCategories"] = Json::array();
    noCategories["newsSubscriptions"] = Json::array();
    // Here the wrong type stands alone, without the broken menu, and the bundle still succeeds
    // with that key passed over.
    noCategories["channelInfo"] = Json::array();
    backend.reply(QStringLiteral("getParentDashboard"), ok(noCategories));
    EXPECT_TRUE(await(DashboardService::fetchAndDistributeParentDashboard(false)));
    // An empty category list is replaced by the default category, so the list shown is not empty.
    EXPECT_EQ(news->newsCategories.get(), QList<NewsCategory>{NewsCategory::defaultCategory()});
    // Articles 1 and 3 remain and article 2 has expired. With no subscriptions the category no
    // longer filters, so article 3 of category 9 is shown as well.
    EXPECT_EQ(news->gNewsChannels.get().size(), 2); // following nothing: every unexpired article
}

TEST_F(DashboardBundleTest, TheNewsOpeningLoadAnsweredAfterTheBundleKeepsItsArticles) {
    // The controller made in SetUp has an opening load of its own. It must be over before the
    // stored news and the subscription reply are changed, or it could pick them up.
    ASSERT_TRUE(testutil::waitUntil([this] { return !news->isLoading.get(); }));
    KvStore::instance().setString("NEWS_MODEL", dumpJsonText(Json::array({article("stored", "4")})));
    backend.replyWith(QStringLiteral("getNewsSubscriptions"), [](const StandInRequest &) {
        StandInReply reply = StandInReply::json(ok(Json::array({Json{{"id", 2}, {"News_cat_id", "9"}, {"Following", "1"}}})));
        // Holds the opening load back so that the bundle is handed over first.
        reply.delayMs = 300;
        return reply;
    });
    Di::remove<NewsController>();
    news = &Di::putPermanent<NewsController>(); // its opening load starts
    backend.reply(QStringLiteral("getParentDashboard"), ok(bundle(7)));
    EXPECT_TRUE(await(DashboardService::fetchAndDistributeParentDashboard(false)));
    // The bundle follows category 4 and the delayed reply category 9, so seeing "9" proves the
    // late answer has arrived. Checking the feed earlier would prove nothing.
    ASSERT_TRUE(testutil::waitUntil([this] { return news->followedCategoryIds() == QStringList{"9"} && !news->isLoading.get(); }));
    QStringList ids;
    for (const NewsModel &a : news->gNewsChannels.get())
        ids << a.id;
    // Article 1 is from the bundle. "stored" would mean the late load had put the saved news back,
    // and "3" that it had filtered the feed again by category 9.
    EXPECT_EQ(ids, QStringList{"1"});
}
