// The news controller: the expiry rule, single-category loads, the followed-categories fan-out
// with its progressive updates, the default category, the offline copy and its notice, and the
// loading state while loads overlap.
#include <gtest/gtest.h>

#include <QHash>
#include <algorithm>
#include <functional>

#include "controllers/news/news_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "models/record_fields.h"
#include "news_fixture.h"
#include "utils/data_cache_manager.h"
#include "utils/off_thread_reader.h"

// Runs a live NewsController against scripted backend replies, often giving replies different
// delays so that two loads overlap in a known order. SetUp signs in and registers a controller
// whose opening load is already under way, so tests that are sensitive to it wait for it first.
// The helpers script answers by request name; the tests then await the controller's coroutines and
// compare its observable fields, the requests counted and the copy held by DataCacheManager. Tests
// that check an exact age or expiry set Clock by hand.
class NewsControllerTest : public NewsFixture {
protected:
    // Signing in and starting come before the controller is registered, because its opening load
    // begins as soon as it exists. The container owns the controller; the fixture keeps a plain
    // pointer to it.
    void SetUp() override {
        NewsFixture::SetUp();
        signIn();
        start();
        news = &Di::putPermanent<NewsController>();
    }
    // Categories 3..(3+n-1), all followed; each answers one article after its own delay.
    void followCategories(const QList<int> &delays) {
        QList<NewsCategory> cats;
        // The follow choices are built as backend records, with the category id and the flag as
        // text, and go through the model's own reader. Item i gets record id i + 1 and category 3
        // + i, so the first is record 1 for category "3".
        Json subs = Json::array();
        for (int i = 0; i < delays.size(); ++i) {
            cats.append(NewsCategory{3 + i, QStringLiteral("Cat %1").arg(3 + i)});
            subs.push_back(Json{{"id", i + 1}, {"News_cat_id", std::to_string(3 + i)}, {"Following", "1"}});
        }
        news->newsCategories.set(cats);
        news->newsSubscriptions.set(readList<NewsSubscriptionModel>(subs, QStringLiteral("subs"), OnBadItem::Fail));
        // The delays are captured by value, since the handler runs after this function has
        // returned and callers pass temporary lists.
        backend.replyWith(QStringLiteral("getNewsV5"), [delays](const StandInRequest &r) {
            const QString cat = r.field(QStringLiteral("category"));
            StandInReply reply = StandInReply::json(ok(Json::array({article(cat.toUtf8().constData(), cat.toUtf8().constData())})));
            // Category 3 maps to index 0. value() gives 0 for an index outside the list, so with
            // two delays a request for category 9 looks up index 6 and is answered at once; tests
            // use this for a quick "Music" load beside slow followed ones.
            reply.delayMs = delays.value(cat.toInt() - 3);
            return reply;
        });
    }
    // Each asked category answers one article, its id the category's, after that category's delay.
    void answerCategoriesAfter(const QHash<QString, int> &delays) {
        backend.replyWith(QStringLiteral("getNewsV5"), [delays](const StandInRequest &r) {
            const std::string cat = r.field(QStringLiteral("category")).toStdString();
            StandInReply reply = StandInReply::json(ok(Json::array({article(cat.c_str(), cat.c_str())})));
            // A category missing from the hash gets 0 and is answered at once, so an empty hash
            // means that no category is delayed.
            reply.delayMs = delays.value(QString::fromStdString(cat));
            return reply;
        });
    }
    // The user follows category 3.
    void answerSubscriptionsAfter(int ms) {
        backend.replyWith(QStringLiteral("getNewsSubscriptions"), [ms](const StandInRequest &) {
            StandInReply reply = StandInReply::json(ok(Json::array({Json{{"id", 1}, {"News_cat_id", "3"}, {"Following", "1"}}})));
            reply.delayMs = ms;
            return reply;
        });
    }
    // The assertion is fatal only to this helper: on a timeout the helper returns, the test is
    // marked failed, and the calling test still runs on.
    void waitForTheOpeningLoad() { ASSERT_TRUE(testutil::waitUntil([this] { return !news->isLoading.get(); })); }
    // A new controller, whose opening load starts now.
    void restart() {
        // The running controller finishes its opening load before it is removed, so that no
        // coroutine of the old one is still at work when the new one starts.
        waitForTheOpeningLoad();
        Di::remove<NewsController>();
        // The pointer must be taken again here, because the one held before refers to the
        // controller just removed. Replies meant for the new opening load have to be scripted
        // before restart() is called.
        news = &Di::putPermanent<NewsController>();
    }
    // Ids come in feed order. Tests whose articles may arrive in either order sort the ids or
    // compare only the size.
    QStringList feedIds() const {
        QStringList out;
        for (const NewsModel &a : news->gNewsChannels.get())
            out << a.id;
        return out;
    }
    // Not owned; set by SetUp and replaced by restart().
    NewsController *news = nullptr;
};

// Checks the two static rules, expiry and feed order, with explicit dates passed in, so neither
// depends on the day the test runs.
TEST_F(NewsControllerTest, ExpiryRuleAgainstTheTestClock) {
    Clock::setManual(QDateTime(QDate(2026, 12, 17), QTime(15, 0)));
    const QDate today = Clock::now().date();
    // A null expiry stands for an article without one. Only the date counts: "2026-12-17 08:00:00"
    // is seven hours past at the clock's 15:00 and is still shown, while one second before
    // midnight of the previous day is already expired.
    struct Case {
        const char *expires;
        bool shown;
    } cases[] = {{nullptr, true}, {"2026-12-17 08:00:00", true}, {"2026-12-17", true}, {"2026-12-18", true},
                 {"2026-12-16 23:59:59", false}, {"2025-01-01", false}};
    for (const Case &c : cases) {
        const NewsModel a = NewsModel::fromJson(article("1", "1", c.expires));
        EXPECT_EQ(NewsController::isActive(a, today), c.shown) << (c.expires ? c.expires : "none");
    }
    // Feed order: publishing date, else date, else now (so undated ones sort among the newest).
    QList<NewsModel> list{NewsModel::fromJson(article("old", "1", nullptr, "2026-01-01")),
                          NewsModel::fromJson(Json{{"id", "dated"}, {"date", "2026-06-01"}}),
                          NewsModel::fromJson(Json{{"id", "undated"}}),
                          NewsModel::fromJson(article("new", "1", nullptr, "2026-12-01"))};
    // The undated article is taken as 2026-12-17 15:00 and so comes ahead of "new" (2026-12-01),
    // then "dated" by its date (2026-06-01), then "old" (2026-01-01). The input is in a different
    // order, so leaving the list unsorted would fail.
    NewsController::sortFeed(list, Clock::now());
    QStringList ids;
    for (const NewsModel &a : list)
        ids << a.id;
    EXPECT_EQ(ids, (QStringList{"undated", "new", "dated", "old"}));
}

TEST_F(NewsControllerTest, SingleCategoryLoadsOnceUnlessOverridden) {
    // The second article expired in 2000, so the answer holds two articles of which one may reach
    // the feed.
    backend.reply(QStringLiteral("getNewsV5"),
                  ok(Json::array({article("1", "3"), article("2", "3", "2000-01-01")})));
    const NewsCategory sport{3, QStringLiteral("Sport")};
    await(news->fetchNews(QStringLiteral("77"), sport));
    // The same school and category again: the list already loaded serves, and the request count
    // stays at 1.
    await(news->fetchNews(QStringLiteral("77"), sport));
    EXPECT_EQ(backend.count(QStringLiteral("getNewsV5")), 1);
    // The third argument forces a fresh request for a category that is already loaded.
    await(news->fetchNews(QStringLiteral("77"), sport, true));
    EXPECT_EQ(backend.count(QStringLiteral("getNewsV5")), 2);
    ASSERT_EQ(news->gNewsChannels.get().size(), 1); // the expired one is dropped
    EXPECT_TRUE(consoleHas(QStringLiteral("📅 Filtering out expired news: Article 2")));
    EXPECT_FALSE(news->isLoading.get());
    // A single category is cached under its own key, made of school and category, apart from the
    // copy of the followed feed.
    EXPECT_TRUE(DataCacheManager::getCachedData(NewsController::categoryCacheKey("77", "3")).has_value());

    // With no category chosen there is nothing to ask for: the count stays at 2, and the loading
    // state must not be left on.
    await(news->fetchNews(QStringLiteral("77"), std::nullopt));
    EXPECT_EQ(backend.count(QStringLiteral("getNewsV5")), 2);
    EXPECT_FALSE(news->isLoading.get());
}

// Publishing in steps shows early articles soon without redrawing the list for each answer. Three
// categories publish after the second answer and after the third, giving sizes 2 and 3; with four,
// the last answer is also an even one, so the sizes are 2 and 4 with no extra change.
TEST_F(NewsControllerTest, FanOutPublishesAfterEverySecondAnswerAndTheLast) {
    struct Case {
        QList<int> delays;
        QList<int> sizes; // the list's size at each change
    } cases[] = {
        {{0}, {1}},
        {{0, 150, 300}, {2, 3}},
        {{0, 150, 300, 450}, {2, 4}},
    };
    for (const Case &c : cases) {
        // Emptied before the signal is connected, so that this change is not counted among the
        // recorded sizes.
        news->gNewsChannels.set({});
        followCategories(c.delays);
        QList<int> sizes;
        // The slot writes to a local list by reference, so it is disconnected before the list goes
        // out of scope at the end of the round.
        auto conn = QObject::connect(&news->gNewsChannels, &Notifier::changed,
                                     [&] { sizes.append(int(news->gNewsChannels.get().size())); });
        await(news->fetchNewsFromFollowedCategories(QStringLiteral("77")));
        QObject::disconnect(conn);
        EXPECT_EQ(sizes, c.sizes) << c.delays.size() << " categories";
        EXPECT_FALSE(news->isLoading.get());
    }
    // After a complete fan-out the merged feed is kept under the school's key, which is where an
    // offline load of the followed categories looks.
    EXPECT_TRUE(DataCacheManager::getCachedData(NewsController::cacheKey("77")).has_value());
}

// Two overlapping calls share one load: two categories cost two requests, not four.
TEST_F(NewsControllerTest, SecondCallerWaitsForTheRunningLoad) {
    followCategories({100, 100});
    auto first = news->fetchNewsFromFollowedCategories(QStringLiteral("77"));
    auto second = news->fetchNewsFromFollowedCategories(QStringLiteral("77"));
    // The second call is awaited first on purpose. Had it returned early on seeing a load in
    // progress, the feed would still lack the articles that take 100 ms to arrive.
    await(std::move(second));
    EXPECT_EQ(news->gNewsChannels.get().size(), 2); // the second caller returns after the first finished
    await(std::move(first));
    EXPECT_EQ(backend.count(QStringLiteral("getNewsV5")), 2);
}

// The feed belongs to the latest choice, not to the latest answer. The test first lets a followed
// load lose to a category, then lets the user return to the followed feed while its load is still
// out.
TEST_F(NewsControllerTest, AFeedLoadAnsweredAfterANewerChoiceDoesNotReplaceItsArticles) {
    // Sorted, so the comparison tests which articles are shown and not their order.
    auto ids = [this] {
        QStringList out;
        for (const NewsModel &a : news->gNewsChannels.get())
            out << a.id;
        std::sort(out.begin(), out.end());
        return out;
    };
    // "All followed" still answering when a category is picked: the category's articles stay,
    // and the followed load still finishes for whoever waits on it.
    followCategories({300, 300});
    auto followed = news->fetchNewsFromFollowedCategories(QStringLiteral("77"));
    // Both followed requests must be out before the category is picked; otherwise the pick might
    // come before the followed load has sent anything, which is a different case.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(QStringLiteral("getNewsV5")) == 2; }));
    const NewsCategory music{9, QStringLiteral("Music")};
    // Category 9 has no entry among the delays, so it is answered at once while the followed ones
    // still need most of their 300 ms.
    await(news->fetchNews(QStringLiteral("77"), music));
    EXPECT_EQ(ids(), QStringList({"9"}));
    await(std::move(followed));
    // The followed load has now finished in full, and its articles 3 and 4 must not have taken the
    // place of 9.
    EXPECT_EQ(ids(), QStringList({"9"}));
    EXPECT_FALSE(news->isLoading.get());

    // "All followed" picked again while its earlier load is still out: that load's articles are shown.
    followed = news->fetchNewsFromFollowedCategories(QStringLiteral("77"));
    // Two requests from the first followed load, one for Music and two from this load make five.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(QStringLiteral("getNewsV5")) == 5; }));
    await(news->fetchNews(QStringLiteral("77"), music));
    EXPECT_EQ(backend.count(QStringLiteral("getNewsV5")), 6); // asked again: the feed was meant for "All followed" since
    // This third call makes "All followed" the current choice again while the load begun before
    // the Music pick is still out. Its articles then count once more, so the feed ends as 3 and 4
    // and not as Music's 9.
    auto again = news->fetchNewsFromFollowedCategories(QStringLiteral("77"));
    await(std::move(again));
    await(std::move(followed));
    EXPECT_EQ(ids(), QStringList({"3", "4"}));
}

// Picking the category that is already loading must neither send a second request nor end the
// loading state of the first.
TEST_F(NewsControllerTest, TheCategoryPickedAgainWhileItLoadsAsksNothingAndKeepsLoading) {
    followCategories({300});
    ASSERT_TRUE(testutil::waitUntil([&] { return !news->isLoading.get(); })); // the opening load is over
    const NewsCategory cat3{3, QStringLiteral("Cat 3")};
    auto load = news->fetchNews(QStringLiteral("77"), cat3);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(QStringLiteral("getNewsV5")) == 1; }));
    // Returns well before the 300 ms reply, so the loading state checked next belongs to the first
    // load alone.
    await(news->fetchNews(QStringLiteral("77"), cat3));
    EXPECT_TRUE(news->isLoading.get());
    await(std::move(load));
    EXPECT_FALSE(news->isLoading.get());
    EXPECT_EQ(backend.count(QStringLiteral("getNewsV5")), 1);
    EXPECT_EQ(news->gNewsChannels.get().size(), 1);
}

// Several kinds of load share isLoading. A short one that ends must not switch it off while the
// feed is still waiting, and a feed load that has been superseded must not keep it on.
TEST_F(NewsControllerTest, AQuickerLoadBesideTheFeedLeavesItLoading) {
    // Only category 3 is slow; the Music request near the end of the test is answered at once.
    answerCategoriesAfter({{QStringLiteral("3"), 300}});
    answerSubscriptionsAfter(0);
    backend.reply(QStringLiteral("getNewsCategory"), ok(Json::array({Json{{"id", "3"}, {"name", "Sport"}}})));
    backend.reply(QStringLiteral("addNewsCategory"), Json{{"success", true}});
    waitForTheOpeningLoad();
    const NewsCategory sport{3, QStringLiteral("Sport")};
    // The loads are plain function pointers, which works because the lambdas capture nothing and
    // take the controller as an argument.
    struct Case {
        const char *name;
        QCoro::Task<bool> (*load)(NewsController *);
    } cases[] = {
        {"subscriptions", [](NewsController *n) { return n->fetchNewsSubscriptions(); }},
        {"categories", [](NewsController *n) { return n->fetchNewsCategory(QStringLiteral("77")); }},
        {"category write", [](NewsController *n) { return n->createNewsCategory(NewsCategory{5, QStringLiteral("Drama")}); }},
    };
    for (const Case &c : cases) {
        // Forced, because from the second round on Sport is already loaded and an unforced call
        // would send nothing, leaving no slow feed to run beside.
        auto feed = news->fetchNews(QStringLiteral("77"), sport, true);
        await(c.load(news));
        EXPECT_TRUE(news->isLoading.get()) << c.name << " ended while the feed was still out";
        await(std::move(feed));
        EXPECT_FALSE(news->isLoading.get()) << c.name;
    }

    // The followed load that first fetches the subscriptions is still loading while its articles are out.
    news->newsCategories.set({sport});
    // With no follow choices held, the followed load has to ask for them before it can ask for
    // articles, so one load passes through two stages.
    news->newsSubscriptions.set({});
    // Resets the counts, so that the single getNewsV5 awaited below is known to come from this
    // load.
    backend.clearRequests();
    auto followed = news->fetchNewsFromFollowedCategories(QStringLiteral("77"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(QStringLiteral("getNewsV5")) == 1; }));
    // The subscriptions have been answered by now; their end must not have cleared the loading
    // state of the load that asked for them.
    EXPECT_TRUE(news->isLoading.get());
    await(std::move(followed));
    EXPECT_FALSE(news->isLoading.get());
    EXPECT_EQ(feedIds(), QStringList{"3"});

    // A load the feed no longer waits for holds nothing: the newer choice's answer ends the loading state.
    auto older = news->fetchNews(QStringLiteral("77"), sport, true);
    // Sport is still out for about 300 ms when Music answers, yet the loading state ends here,
    // because the feed now waits for Music only.
    await(news->fetchNews(QStringLiteral("77"), NewsCategory{9, QStringLiteral("Music")}));
    EXPECT_FALSE(news->isLoading.get());
    // The superseded load still completes for its caller, and its article 3 is dropped.
    await(std::move(older));
    EXPECT_EQ(feedIds(), QStringList{"9"});
}

// A category chosen while the opening load is still running wins in both orders of arrival, and
// loading lasts until the slower of the two is in.
TEST_F(NewsControllerTest, TheOpeningLoadAnsweredLateKeepsTheNewerFeed) {
    // A stored article with an id of its own: if the opening load put stored news over the chosen
    // category, the feed would show "stored" in place of "9".
    KvStore::instance().setString("NEWS_MODEL", dumpJsonText(Json::array({article("stored", "3")})));
    // The delays decide the order. With 300 and 0 the feed is in first and the subscriptions
    // follow; with 0 and 300 it is the reverse.
    struct Case {
        const char *first;
        int subscriptionsMs;
        int feedMs;
    } cases[] = {{"the feed", 300, 0}, {"the opening load", 0, 300}};
    for (const Case &c : cases) {
        answerSubscriptionsAfter(c.subscriptionsMs);
        answerCategoriesAfter({{QStringLiteral("9"), c.feedMs}});
        // Comes after the replies are scripted, since the new controller's opening load starts
        // inside this call.
        restart();
        auto feed = news->fetchNews(QStringLiteral("77"), NewsCategory{9, QStringLiteral("Music")});
        // Stops as soon as either of the two loads is in, the one moment at which the shared
        // loading state can be checked with exactly one still out.
        ASSERT_TRUE(testutil::waitUntil([&] { return feed.isReady() || !news->newsSubscriptions.get().isEmpty(); }));
        EXPECT_TRUE(news->isLoading.get()) << c.first << " answered: the other is still out";
        await(std::move(feed));
        // Subscriptions held and loading over mean that both loads are done, so a late overwrite
        // of the feed would have happened by now.
        ASSERT_TRUE(testutil::waitUntil([&] { return !news->newsSubscriptions.get().isEmpty() && !news->isLoading.get(); }));
        EXPECT_EQ(feedIds(), QStringList{"9"}) << c.first << " answered first";
    }
}

// With nothing followed the feed falls back to one category: "Whole School" if the school has it,
// even when listed second, and otherwise the first of the list.
TEST_F(NewsControllerTest, FollowingNothingShowsTheDefaultCategory) {
    backend.reply(QStringLiteral("getNewsV5"), ok(Json::array({article("1", "9")})));
    struct Case {
        QList<NewsCategory> categories;
        const char *category; // requested, or null for no request
    } cases[] = {
        {{{9, "Sport"}, {1, "Whole School"}}, "1"},
        {{{9, "Sport"}, {4, "Music"}}, "9"},
        {{}, nullptr},
    };
    for (const Case &c : cases) {
        // Counts are checked per case, so the requests of the previous case must go first.
        backend.clearRequests();
        news->newsCategories.set(c.categories);
        // A record with its follow flag off, not an empty list: the choices are then known and
        // none is followed, whereas an empty list would make the load ask for them first.
        news->newsSubscriptions.set({NewsSubscriptionModel{1, 1001, 77, QStringLiteral("4"), false, {}, {}}});
        await(news->fetchNewsFromFollowedCategories(QStringLiteral("77")));
        if (!c.category) {
            EXPECT_EQ(backend.count(QStringLiteral("getNewsV5")), 0);
            // The case before this one left an article in the feed, so this also shows that the
            // feed is emptied when there is no category to load.
            EXPECT_TRUE(news->gNewsChannels.get().isEmpty());
            continue;
        }
        // Fatal on purpose, because the next check uses the last request and needs one to exist.
        ASSERT_EQ(backend.count(QStringLiteral("getNewsV5")), 1);
        EXPECT_EQ(backend.last(QStringLiteral("getNewsV5"))->field(QStringLiteral("category")), QString::fromLatin1(c.category));
        EXPECT_EQ(news->gNewsChannels.get().size(), 1);
    }
}

// An empty list that was read successfully is proof that the school has no categories, so the
// default one is created on the backend. A failed read proves nothing and must not create it.
TEST_F(NewsControllerTest, SchoolWithoutCategoriesGetsWholeSchoolOnlyWhenConfirmed) {
    backend.reply(QStringLiteral("addNewsCategory"), Json{{"success", true}});
    backend.reply(QStringLiteral("getNewsCategory"), ok(Json::array()));
    EXPECT_TRUE(await(news->fetchNewsCategory(QStringLiteral("77"))));
    EXPECT_EQ(backend.count(QStringLiteral("addNewsCategory")), 1);
    EXPECT_EQ(backend.last(QStringLiteral("addNewsCategory"))->field(QStringLiteral("category_name")), QStringLiteral("Whole School"));
    EXPECT_EQ(news->newsCategories.get(), QList<NewsCategory>{NewsCategory::defaultCategory()});
    // A failed read shows the default category but asks for no new one.
    EXPECT_FALSE(news->categoriesStandIn); // the school's own, confirmed
    // The text body with status 500 makes the read fail. The list shown stays the default
    // category, but categoriesStandIn now marks it as unconfirmed.
    backend.replyRaw(QStringLiteral("getNewsCategory"), 500, "down", "text/plain");
    EXPECT_TRUE(await(news->fetchNewsCategory(QStringLiteral("77"))));
    // Still the one creation from the confirmed empty answer above.
    EXPECT_EQ(backend.count(QStringLiteral("addNewsCategory")), 1);
    EXPECT_EQ(news->newsCategories.get(), QList<NewsCategory>{NewsCategory::defaultCategory()});
    EXPECT_TRUE(news->categoriesStandIn); // read again at the next refresh
    // Here the id comes as the text "3", while other tests send the number 3; both are read.
    backend.reply(QStringLiteral("getNewsCategory"), ok(Json::array({Json{{"id", "3"}, {"name", "Sport"}}})));
    EXPECT_TRUE(await(news->fetchNewsCategory(QStringLiteral("77"))));
    EXPECT_FALSE(news->categoriesStandIn);
}

// An answer that cannot be read says nothing about the school's categories: the default one is
// shown, but no new "Whole School" is created on the backend each time.
TEST_F(NewsControllerTest, UnreadableCategoryAnswerCreatesNoDefaultCategory) {
    backend.reply(QStringLiteral("addNewsCategory"), Json{{"success", true}});
    // Three ways to be unreadable: a good item beside one whose id is not a number, an item
    // without an id, and data that is not a list. The first shows that one bad item spoils the
    // whole answer, as Sport is not shown on its own.
    const Json unreadable[] = {ok(Json::array({Json{{"id", 3}, {"name", "Sport"}}, Json{{"id", "abc"}, {"name", "Bad"}}})),
                               ok(Json::array({Json{{"name", "No id"}}})), ok("categories")};
    for (const Json &reply : unreadable) {
        backend.reply(QStringLiteral("getNewsCategory"), reply);
        // The call still reports true, since the default category gives the pages something to
        // work with.
        EXPECT_TRUE(await(news->fetchNewsCategory(QStringLiteral("77")))) << dumpJsonText(reply).toStdString();
        EXPECT_EQ(news->newsCategories.get(), QList<NewsCategory>{NewsCategory::defaultCategory()});
    }
    EXPECT_EQ(backend.count(QStringLiteral("addNewsCategory")), 0);
}

// A read of the categories that fails (no answer, a refusal, an answer that cannot be read) keeps
// the school's categories already held: the default one in their place would file every article
// of the feed under "General" and turn the feed's chosen category into "Whole School".
TEST_F(NewsControllerTest, ACategoryReadThatFailsKeepsTheCategoriesHeld) {
    const QList<NewsCategory> school{NewsCategory{3, QStringLiteral("Sport")}, NewsCategory{4, QStringLiteral("Drama")}};
    backend.reply(QStringLiteral("getNewsCategory"), ok(Json::array({Json{{"id", 3}, {"name", "Sport"}}, Json{{"id", 4}, {"name", "Drama"}}})));
    // A successful read first, so that there are real categories to lose when the later reads
    // fail.
    ASSERT_TRUE(await(news->fetchNewsCategory(QStringLiteral("77"))));
    ASSERT_EQ(news->newsCategories.get(), school);
    // std::function is needed because the scripts capture the fixture; each sets the reply that
    // the next read will get.
    const struct {
        const char *name;
        std::function<void()> answer;
    } failures[] = {
        {"a server error", [this] { backend.replyRaw(QStringLiteral("getNewsCategory"), 500, "down", "text/plain"); }},
        {"a refusal", [this] { backend.reply(QStringLiteral("getNewsCategory"), refused("Try later")); }},
        {"an answer that cannot be read", [this] { backend.reply(QStringLiteral("getNewsCategory"), ok("categories")); }},
    };
    // The failures follow one another without a good read between them, so the held list must also
    // survive repeated failures.
    for (const auto &f : failures) {
        f.answer();
        EXPECT_TRUE(await(news->fetchNewsCategory(QStringLiteral("77")))) << f.name;
        EXPECT_EQ(news->newsCategories.get(), school) << f.name;
        EXPECT_TRUE(news->categoriesUnread) << f.name << ": the pages that edit them still say the read failed";
        EXPECT_TRUE(news->categoriesStandIn) << f.name << ": the next refresh reads them again";
    }
    EXPECT_EQ(backend.count(QStringLiteral("addNewsCategory")), 0);
    // A good answer replaces the list as a whole: Sport becomes Athletics and Drama, absent from
    // the answer, is gone. Both flags are cleared with it.
    backend.reply(QStringLiteral("getNewsCategory"), ok(Json::array({Json{{"id", 3}, {"name", "Athletics"}}})));
    EXPECT_TRUE(await(news->fetchNewsCategory(QStringLiteral("77"))));
    EXPECT_EQ(news->newsCategories.get(), (QList<NewsCategory>{NewsCategory{3, QStringLiteral("Athletics")}}));
    EXPECT_FALSE(news->categoriesUnread);
    EXPECT_FALSE(news->categoriesStandIn);
}

// A category read asked after a write (a category added, renamed or deleted) does not join a read
// sent before the write: its list is the one kept, and the older read landing after it changes
// nothing; who waited for the older read gets the newer list.
TEST_F(NewsControllerTest, ACategoryReadAfterAWriteIsNotAnsweredByTheOneBeforeIt) {
    // Counts the requests that reached the handler, which also tells it whether it is answering
    // the first one.
    int asked = 0;
    backend.replyWith(QStringLiteral("getNewsCategory"), [&asked](const StandInRequest &) {
        // The increment comes after the comparison: the first request sees 0 and gets the old
        // list, later ones see 1 or more and get Chess as well.
        const bool first = asked++ == 0;
        Json list = Json::array({Json{{"id", 3}, {"name", "Sport"}}});
        if (!first)
            list.push_back(Json{{"id", 9}, {"name", "Chess"}}); // added meanwhile
        StandInReply reply = StandInReply::json(ok(list));
        // The old list is held back 400 ms and the new one sent at once, so the read asked first
        // is the one that lands last.
        reply.delayMs = first ? 400 : 0;
        return reply;
    });
    const QList<NewsCategory> after{NewsCategory{3, QStringLiteral("Sport")}, NewsCategory{9, QStringLiteral("Chess")}};
    QCoro::Task<bool> opening = news->fetchNewsCategory(QStringLiteral("77")); // the page's read, on its way
    bool joinedDone = false;
    // The controller and the flag are passed as parameters, because a coroutine copies its
    // parameters into its frame but not the captures of a temporary lambda. The test waits for the
    // flag before it ends, so the pointer to it stays valid.
    fireAndForget([](NewsController *c, bool *done) -> QCoro::Task<> { // a caller that joins it
        co_await c->fetchNewsCategory(QStringLiteral("77"));
        *done = true;
    }(news, &joinedDone), "joined");
    ASSERT_TRUE(testutil::waitUntil([&] { return asked == 1; }));
    // The second argument says that a write came before, so this read sends its own request in
    // place of joining the one under way.
    EXPECT_TRUE(await(news->fetchNewsCategory(QStringLiteral("77"), true)));
    // Three calls, two requests: the unforced caller joined the opening read.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(news->newsCategories.get(), after);
    EXPECT_TRUE(await(std::move(opening)));
    ASSERT_TRUE(testutil::waitUntil([&] { return joinedDone; }));
    EXPECT_EQ(news->newsCategories.get(), after) << "the older read landed last and put its list back";
    EXPECT_FALSE(news->isCategoriesLoading.get());
}

// A list at the size where writing moves to a worker must give the same entry as a small one and
// come back unchanged when offline.
TEST_F(NewsControllerTest, LargeFeedIsKeptWholeForOfflineUse) {
    Clock::setManual(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
    // From this size on the copy is written out and printed on a worker.
    const int n = int(OffThreadReader::kLargeListItems);
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(article(std::to_string(i + 1).c_str(), "3"));
    backend.reply(QStringLiteral("getNewsV5"), ok(list));
    const NewsCategory sport{3, QStringLiteral("Sport")};
    await(news->fetchNews(QStringLiteral("77"), sport, true));
    ASSERT_EQ(news->gNewsChannels.get().size(), n);
    const QString key = NewsController::categoryCacheKey("77", "3");
    // The write may still be going on when fetchNews returns, so the test polls until the entry
    // holds all n articles.
    ASSERT_TRUE(testutil::waitUntil([&key, n] {
        const auto cached = DataCacheManager::getCachedData(key);
        return cached && cached->data.is_array() && int(cached->data.size()) == n;
    }));
    // Kept for comparison with the entry now and with the feed read back offline later.
    const QList<NewsModel> online = news->gNewsChannels.get();
    // The entry is the one a small list gets: the shown articles, when, for how long, which school.
    KvStore &store = KvStore::instance();
    // The store holds the entry as JSON text inside a string value, so it is parsed a second time
    // before its fields can be read.
    const Json stored = store.value(key);
    ASSERT_TRUE(stored.is_string());
    const Json entry = parseJson(QByteArray::fromStdString(stored.get<std::string>()));
    // Fields are compared in order as well as by name; the JSON type keeps insertion order, so
    // "data" comes before "cached_at".
    QStringList fields;
    for (auto it = entry.begin(); it != entry.end(); ++it)
        fields << QString::fromStdString(it.key());
    EXPECT_EQ(fields, (QStringList{"data", "cached_at", "ttl_minutes", "school_id", "user_id"}));
    EXPECT_EQ(entry["data"], writeList(online));
    EXPECT_EQ(entry["cached_at"], "2026-12-17T09:00:00.000");
    EXPECT_EQ(entry["ttl_minutes"], NewsController::kCacheMinutes);
    EXPECT_EQ(entry["school_id"], "77");
    // The entry records the school but no user, so the field is present and null.
    EXPECT_TRUE(entry["user_id"].is_null());
    // The file holds the same text.
    store.flush();
    // Reading the file again drops what was in memory, so the comparison below is with what was
    // really written.
    store.reload();
    EXPECT_EQ(store.value(key), stored);
    // Read back offline, with its age.
    news->gNewsChannels.set({});
    setOnline(false);
    Clock::advance(20 * 60 * 1000);
    // Forced, because this category counts as loaded and the emptied feed would otherwise not be
    // filled again.
    await(news->fetchNews(QStringLiteral("77"), sport, true));
    EXPECT_EQ(news->gNewsChannels.get(), online);
    EXPECT_EQ(news->newsNotice.get(), std::optional<QString>(QStringLiteral("This data may be outdated (cached 20 min ago)")));
}

// Moves one cached copy through its three ages offline: young with no notice, then outdated, then
// expired, and still shown in all three.
TEST_F(NewsControllerTest, OfflineShowsTheCachedCopyWithItsAge) {
    Clock::setManual(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
    await(DataCacheManager::cacheData(Json::array({NewsModel::fromJson(article("5", "3")).toJson()}),
                                      NewsController::cacheKey("77"), QStringLiteral("77"), 30));
    setOnline(false);
    // The minutes add up, as the clock is not reset between cases: the copy is 10, then 16, then
    // 36 minutes old against a lifetime of 30. The outdated notice therefore starts before the
    // lifetime ends, somewhere after 10 minutes.
    struct Case {
        int minutes;
        const char *notice; // prefix, or null for none
    } cases[] = {{10, nullptr}, {6, "This data may be outdated (cached "}, {20, "This data has expired (cached "}};
    for (const Case &c : cases) {
        Clock::advance(qint64(c.minutes) * 60 * 1000);
        await(news->fetchNewsFromFollowedCategories(QStringLiteral("77")));
        EXPECT_EQ(news->gNewsChannels.get().size(), 1);
        const auto notice = news->newsNotice.get();
        if (!c.notice)
            EXPECT_FALSE(notice.has_value()) << notice.value_or(QString()).toStdString();
        else
            EXPECT_TRUE(notice && notice->startsWith(QString::fromUtf8(c.notice))) << notice.value_or(QStringLiteral("none")).toStdString();
    }
    // Category 8 has no copy of its own. The followed feed's copy is not used in its place: the
    // feed is emptied and the notice says so.
    await(news->fetchNews(QStringLiteral("77"), NewsCategory{8, QStringLiteral("Other")}));
    EXPECT_TRUE(news->gNewsChannels.get().isEmpty());
    EXPECT_EQ(news->newsNotice.get(), std::optional<QString>(QStringLiteral("No news data available offline")));
}

// A cached copy holding an article that no longer reads (an older version's record, a damaged
// item) still shows the articles that do.
TEST_F(NewsControllerTest, OfflineACachedArticleThatNoLongerReadsLeavesTheOthersShown) {
    Clock::setManual(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
    // The middle item is a bare string where an article object is expected. It is skipped, which
    // leaves 5 and 6.
    Json kept = Json::array({NewsModel::fromJson(article("5", "3")).toJson(), "7",
                             NewsModel::fromJson(article("6", "3")).toJson()});
    await(DataCacheManager::cacheData(kept, NewsController::cacheKey("77"), QStringLiteral("77"), 30));
    setOnline(false);
    await(news->fetchNewsFromFollowedCategories(QStringLiteral("77")));
    EXPECT_EQ(news->gNewsChannels.get().size(), 2);
    // The copy was made at the clock's present time, so no age notice is due, and the skipped item
    // causes none either.
    EXPECT_EQ(news->newsNotice.get(), std::nullopt);
}

// Crosses three kinds of failure with three ways to load the feed, nine rounds in all. Each must
// fall back to the kept copy without the feed going blank on the way.
TEST_F(NewsControllerTest, AFailedReadOnlineShowsTheCachedCopyWithItsAge) {
    waitForTheOpeningLoad();
    Clock::setManual(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
    const Json kept = Json::array({NewsModel::fromJson(article("5", "3")).toJson()});
    // Both keys are filled because the views read different ones: the followed feed uses the
    // school's key and a single category uses its own.
    await(DataCacheManager::cacheData(kept, NewsController::cacheKey("77"), QStringLiteral("77"), 30));
    await(DataCacheManager::cacheData(kept, NewsController::categoryCacheKey("77", "3"), QStringLiteral("77"), 30));
    Clock::advance(20 * 60 * 1000);
    const QList<NewsSubscriptionModel> following34{NewsSubscriptionModel{1, 1001, 77, QStringLiteral("3"), true, {}, {}},
                                                   NewsSubscriptionModel{2, 1001, 77, QStringLiteral("4"), true, {}, {}}};
    const QList<NewsSubscriptionModel> followingNone{NewsSubscriptionModel{1, 1001, 77, QStringLiteral("4"), false, {}, {}}};
    // Scripts the failure anew in each round, before the view is loaded.
    struct Failure {
        const char *name;
        std::function<void()> script;
    };
    const Failure failures[] = {
        {"an article that cannot be read",
         [this] { backend.reply(QStringLiteral("getNewsV5"), ok(Json::array({article("6", "3"), Json{{"id", "7"}, {"status", "Published"}}}))); }},
        {"server error", [this] { backend.replyRaw(QStringLiteral("getNewsV5"), 500, "down", "text/plain"); }},
        {"dropped connection", [this] { backend.dropConnection(QStringLiteral("getNewsV5")); }},
    };
    // Sets up what the view needs and returns the started load for the test to await.
    struct View {
        const char *name;
        std::function<QCoro::Task<>()> load;
    };
    const View views[] = {
        {"one category", [this] { return news->fetchNews(QStringLiteral("77"), NewsCategory{3, QStringLiteral("Sport")}, true); }},
        {"followed categories, none answering",
         [this, &following34] {
             news->newsCategories.set({NewsCategory{3, QStringLiteral("Sport")}, NewsCategory{4, QStringLiteral("Music")}});
             news->newsSubscriptions.set(following34);
             return news->fetchNewsFromFollowedCategories(QStringLiteral("77"));
         }},
        {"following nothing",
         [this, &followingNone] {
             news->newsCategories.set({NewsCategory::defaultCategory()});
             news->newsSubscriptions.set(followingNone);
             return news->fetchNewsFromFollowedCategories(QStringLiteral("77"));
         }},
    };
    for (const Failure &f : failures) {
        for (const View &v : views) {
            SCOPED_TRACE(std::string(f.name) + ", " + v.name);
            f.script();
            // An article on screen before the load gives the feed something to lose, so an
            // intermediate clearing shows up as a change to empty.
            news->gNewsChannels.set({NewsModel::fromJson(article("1", "3"))});
            // Stays true once the feed has been empty at any change, even if the copy fills it
            // again right after.
            bool blank = false;
            auto conn = QObject::connect(&news->gNewsChannels, &Notifier::changed,
                                         [&] { blank = blank || news->gNewsChannels.get().isEmpty(); });
            await(v.load());
            QObject::disconnect(conn);
            EXPECT_FALSE(blank);
            // Article 5 comes from the copy. Neither the earlier article 1 nor article 6, the
            // readable half of the first failure's answer, may be shown.
            EXPECT_EQ(feedIds(), QStringList{"5"});
            EXPECT_EQ(news->newsNotice.get(), std::optional<QString>(QStringLiteral("This data may be outdated (cached 20 min ago)")));
            EXPECT_FALSE(news->isLoading.get());
        }
    }
}

// A read that failed online is said even when the copy shown is young (a young copy offline has
// no notice) and, with no copy kept, is not called offline.
TEST_F(NewsControllerTest, AFailedReadIsSaidOverAYoungCopyAndWithoutOne) {
    waitForTheOpeningLoad();
    Clock::setManual(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
    backend.replyRaw(QStringLiteral("getNewsV5"), 500, "down", "text/plain");
    news->newsCategories.set({NewsCategory{3, QStringLiteral("Sport")}});
    news->newsSubscriptions.set({NewsSubscriptionModel{1, 1001, 77, QStringLiteral("3"), true, {}, {}}});
    // A copy 5 minutes old would get no age notice offline, so the text expected here can only
    // come from the failed read.
    const struct {
        const char *name;
        bool kept;
        QStringList shown;
        const char *notice;
    } cases[] = {{"a copy kept 5 min ago", true, {"5"}, "The news could not be refreshed (cached 5 min ago)"},
                 {"no copy kept", false, {}, "The news could not be loaded"}};
    for (const auto &c : cases) {
        // Copies are removed at the start of each case; otherwise the "no copy kept" case would
        // find those of the case before.
        KvStore::instance().remove(NewsController::cacheKey("77"));
        KvStore::instance().remove(NewsController::categoryCacheKey("77", "3"));
        if (c.kept) {
            const Json kept = Json::array({NewsModel::fromJson(article("5", "3")).toJson()});
            await(DataCacheManager::cacheData(kept, NewsController::cacheKey("77"), QStringLiteral("77"), 30));
            await(DataCacheManager::cacheData(kept, NewsController::categoryCacheKey("77", "3"), QStringLiteral("77"), 30));
            // The clock moves only when a copy was made, and both loads below then run at the same
            // 5 minutes of age.
            Clock::advance(5 * 60 * 1000);
        }
        for (const bool followed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (followed ? ", followed categories" : ", one category"));
            // With no copy to fall back on, this article must leave the feed as well: the expected
            // list is empty.
            news->gNewsChannels.set({NewsModel::fromJson(article("1", "3"))});
            await(followed ? news->fetchNewsFromFollowedCategories(QStringLiteral("77"))
                           : news->fetchNews(QStringLiteral("77"), NewsCategory{3, QStringLiteral("Sport")}, true));
            EXPECT_EQ(feedIds(), c.shown);
            EXPECT_EQ(news->newsNotice.get(), std::optional<QString>(QString::fromUtf8(c.notice)));
        }
    }
}

// Followed categories of which only some answered: the feed shows what came, says that the
// list may be incomplete, and keeps the offline copy of the whole feed as it was.
TEST_F(NewsControllerTest, AFollowedCategoryThatFailedIsSaidNotShownAsNoNews) {
    waitForTheOpeningLoad();
    news->newsCategories.set({NewsCategory{3, QStringLiteral("Sport")}, NewsCategory{4, QStringLiteral("Music")}});
    news->newsSubscriptions.set({NewsSubscriptionModel{1, 1001, 77, QStringLiteral("3"), true, {}, {}},
                                 NewsSubscriptionModel{2, 1001, 77, QStringLiteral("4"), true, {}, {}}});
    // Category 4 fails each time it is asked while category 3 answers, so the fan-out ends with
    // one good part out of two.
    backend.replyWith(QStringLiteral("getNewsV5"), [](const StandInRequest &r) {
        if (r.field(QStringLiteral("category")) == QLatin1String("4"))
            return StandInReply{.status = 500, .body = "down", .contentType = "text/plain"};
        return StandInReply::json(ok(Json::array({article("3", "3")})));
    });
    await(news->fetchNewsFromFollowedCategories(QStringLiteral("77")));
    EXPECT_EQ(feedIds(), QStringList{"3"});
    EXPECT_EQ(news->newsNotice.get(), std::optional<QString>(NewsController::kSomeCategoriesUnreadText));
    EXPECT_FALSE(news->isLoading.get());
    // No copy existed before, and a partial feed must not become one: offline it would later pass
    // for the whole feed.
    EXPECT_FALSE(DataCacheManager::getCachedData(NewsController::cacheKey("77")).has_value());

    // All of them answering again: the notice goes.
    answerCategoriesAfter({});
    // Forced, so that both categories are asked again.
    await(news->fetchNewsFromFollowedCategories(QStringLiteral("77"), true));
    EXPECT_EQ(feedIds().size(), 2);
    EXPECT_FALSE(news->newsNotice.get().has_value());
}

// Follow choices that could not be read leave the default category standing in for the followed
// ones: the feed says so, as it does for a followed category that could not be read.
TEST_F(NewsControllerTest, FollowChoicesThatCouldNotBeReadAreSaidOverTheDefaultCategory) {
    waitForTheOpeningLoad();
    news->newsCategories.set({NewsCategory{1, QStringLiteral("Whole School")}, NewsCategory{3, QStringLiteral("Sport")}});
    // Empty, so the load has to ask for the choices and meets the refusal scripted below.
    news->newsSubscriptions.set({});
    backend.reply(QStringLiteral("getNewsSubscriptions"), refused("Try later"));
    backend.reply(QStringLiteral("getNewsV5"), ok(Json::array({article("1", "1")})));
    await(news->fetchNewsFromFollowedCategories(QStringLiteral("77"), true));
    // Category 1 is asked for although the choices are unknown: the reader still gets the
    // school-wide news, with the notice explaining it.
    EXPECT_EQ(backend.last(QStringLiteral("getNewsV5"))->field(QStringLiteral("category")), "1");
    EXPECT_EQ(feedIds(), QStringList{"1"});
    EXPECT_EQ(news->newsNotice.get(), std::optional<QString>(NewsController::kFollowedUnreadText));
    EXPECT_FALSE(news->isLoading.get());

    // Read this time, following nothing: the default category is the whole feed, with no notice.
    backend.reply(QStringLiteral("getNewsSubscriptions"), ok(Json::array()));
    // An empty list that was read is a real answer, unlike the refusal before it, so the same
    // default category is shown and the notice goes.
    await(news->fetchNewsFromFollowedCategories(QStringLiteral("77"), true));
    EXPECT_EQ(feedIds(), QStringList{"1"});
    EXPECT_FALSE(news->newsNotice.get().has_value());
}

TEST_F(NewsControllerTest, PublishingDateFlagFollowsStaffRights) {
    // The flag is sent empty only with editor rights on a suitable role. Role "3" with editor
    // rights still sends "true", while "1,3" sends it empty, so one suitable role in the list is
    // enough.
    struct Case {
        const char *role;
        int editor;
        const char *sent;
    } cases[] = {{"2", 1, ""}, {"2", 0, "true"}, {"3", 1, "true"}, {"1,3", 1, ""}};
    backend.reply(QStringLiteral("getNewsV5"), ok(Json::array()));
    for (const Case &c : cases) {
        // The controller is not rebuilt between cases, so the flag must be worked out from the
        // current user at each request.
        start(QString::fromLatin1(c.role), c.editor);
        // Forced, since the category is the same in all four cases and would otherwise be asked
        // for once.
        await(news->fetchNews(QStringLiteral("77"), NewsCategory{3, QStringLiteral("x")}, true));
        EXPECT_EQ(backend.last(QStringLiteral("getNewsV5"))->field(QStringLiteral("addPublishingDate")), QString::fromLatin1(c.sent))
            << c.role << "/" << c.editor;
    }
}

TEST_F(NewsControllerTest, SignOutForgetsTheFeedAndTheLastUsersLateRepliesChangeNothing) {
    waitForTheOpeningLoad();
    followCategories({0});
    await(news->fetchNewsFromFollowedCategories(QStringLiteral("77")));
    ASSERT_EQ(feedIds(), QStringList({"3"}));
    // Gives sign-out a selected article to clear; without it the check on the selection would pass
    // for nothing.
    news->gNewsSelected.set(news->gNewsChannels.get().first());
    // The followed feed, the categories and the subscriptions asked for again, answered after sign-out.
    followCategories({300});
    answerSubscriptionsAfter(300);
    backend.reply(QStringLiteral("getNewsCategory"), ok(Json::array({Json{{"id", "3"}, {"name", "Sport"}}})));
    backend.delay(QStringLiteral("getNewsCategory"), 300);
    auto feed = news->fetchNewsFromFollowedCategories(QStringLiteral("77"));
    auto categories = news->fetchNewsCategory(QStringLiteral("77"));
    auto subscriptions = news->fetchNewsSubscriptions();
    // One request from the finished load and one from the repeated load: the feed's reply is now
    // on its way and will arrive after sign-out.
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(QStringLiteral("getNewsV5")) == 2; }));

    Di::find<UserController>().clearLoginData();
    // Checked twice: right after sign-out, to see the data cleared at once, and again after the
    // late replies, to see that none of them filled it back in.
    auto nothingOfTheLastUser = [this] {
        EXPECT_TRUE(news->gNewsChannels.get().isEmpty());
        EXPECT_TRUE(news->newsCategories.get().isEmpty());
        EXPECT_TRUE(news->newsSubscriptions.get().isEmpty());
        EXPECT_TRUE(news->gNewsSelected.get().id.isEmpty());
        EXPECT_FALSE(news->currentCategoryId.has_value());
    };
    nothingOfTheLastUser();
    await(std::move(feed));
    // A read that outlives its user reports false, so its caller does not go on as if the
    // categories were there.
    EXPECT_FALSE(await(std::move(categories)));
    EXPECT_FALSE(await(std::move(subscriptions)));
    nothingOfTheLastUser();
    // Dropping a late reply must still end its loading state, or the next user would find the page
    // loading.
    EXPECT_FALSE(news->isLoading.get());
    EXPECT_FALSE(news->isCategoriesLoading.get());
}

// The same rule as for sign-out, but with the user still signed in: only the school changes, and
// that alone has to make the pending replies void.
TEST_F(NewsControllerTest, ASchoolSwitchForgetsTheLastSchoolsNewsAndItsLateRepliesChangeNothing) {
    waitForTheOpeningLoad();
    followCategories({0});
    await(news->fetchNewsFromFollowedCategories(QStringLiteral("77")));
    ASSERT_EQ(feedIds(), QStringList({"3"}));
    // School 77's feed, categories and subscriptions asked for again, answered after the switch.
    followCategories({300});
    answerSubscriptionsAfter(300);
    backend.reply(QStringLiteral("getNewsCategory"), ok(Json::array({Json{{"id", "3"}, {"name", "Sport"}}})));
    backend.delay(QStringLiteral("getNewsCategory"), 300);
    auto feed = news->fetchNewsFromFollowedCategories(QStringLiteral("77"));
    auto categories = news->fetchNewsCategory(QStringLiteral("77"));
    auto subscriptions = news->fetchNewsSubscriptions();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(QStringLiteral("getNewsV5")) == 2; }));

    // A copy of the selected school with only its id changed, so the id is what marks the switch.
    ChannelsModel other = Di::find<ChannelController>().selectedChannel.get();
    other.ChannelID = QStringLiteral("602");
    await(Di::find<ChannelController>().addSelectedChannel(other));
    auto nothingOfTheLastSchool = [this] {
        EXPECT_TRUE(news->gNewsChannels.get().isEmpty());
        EXPECT_TRUE(news->newsCategories.get().isEmpty());
        EXPECT_TRUE(news->newsSubscriptions.get().isEmpty());
        EXPECT_FALSE(news->currentNewsSid.has_value());
        EXPECT_FALSE(news->currentCategoryId.has_value());
    };
    nothingOfTheLastSchool();
    // All three late replies are for school 77 and arrive with 602 selected. They must complete
    // for their callers without writing anything.
    await(std::move(feed));
    EXPECT_FALSE(await(std::move(categories)));
    EXPECT_FALSE(await(std::move(subscriptions)));
    nothingOfTheLastSchool();
    EXPECT_FALSE(news->isLoading.get());
}

TEST_F(NewsControllerTest, ACategoriesReplyOfTheLastSchoolNeitherCreatesNorAnswersForTheNewOne) {
    waitForTheOpeningLoad();
    backend.reply(QStringLiteral("addNewsCategory"), Json{{"success", true}});
    // School 77 has none and answers late; school 602 has "Notices" and answers at once.
    backend.replyWith(QStringLiteral("getNewsCategory"), [](const StandInRequest &r) {
        // The school id in the request decides the answer, so the two reads can overlap without
        // depending on the order in which they were sent.
        const bool late = r.field(QStringLiteral("SID")) == QLatin1String("77");
        StandInReply reply = StandInReply::json(
            ok(late ? Json::array() : Json::array({Json{{"id", "8"}, {"name", "Notices"}}})));
        reply.delayMs = late ? 300 : 0;
        return reply;
    });
    auto first = news->fetchNewsCategory(QStringLiteral("77"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(QStringLiteral("getNewsCategory")) == 1; }));
    // The switch selects 602 at once; its home asks for 602's categories while 77's are out.
    ChannelsModel other = Di::find<ChannelController>().selectedChannel.get();
    other.ChannelID = QStringLiteral("602");
    Di::find<ChannelController>().selectedChannel.set(other);
    // A read for 602 must not join the one under way for 77, or it would return that school's
    // answer.
    EXPECT_TRUE(await(news->fetchNewsCategory(QStringLiteral("602"))));
    EXPECT_EQ(backend.count(QStringLiteral("getNewsCategory")), 2);
    EXPECT_EQ(news->newsCategories.get(), (QList<NewsCategory>{NewsCategory{8, QStringLiteral("Notices")}}));

    EXPECT_FALSE(await(std::move(first)));
    // An empty list normally leads to creating "Whole School", as tested above. This one belongs
    // to a school no longer selected, so nothing is created.
    EXPECT_EQ(backend.count(QStringLiteral("addNewsCategory")), 0);
    EXPECT_EQ(news->newsCategories.get(), (QList<NewsCategory>{NewsCategory{8, QStringLiteral("Notices")}}));
    EXPECT_FALSE(news->isCategoriesLoading.get());
}

// An article two followed categories both return (filed under both, or a school-wide one listed
// with each) is one article: the followed feed and its offline copy hold it once, not twice.
TEST_F(NewsControllerTest, AnArticleTwoFollowedCategoriesReturnIsShownOnce) {
    followCategories({0, 0});
    // Takes the place of the handler set by followCategories, whose categories and follow choices
    // stay in use.
    backend.replyWith(QStringLiteral("getNewsV5"), [](const StandInRequest &r) {
        const bool first = r.field(QStringLiteral("category")) == QStringLiteral("3");
        StandInReply reply = StandInReply::json(ok(first ? Json::array({article("5", "3"), article("6", "3")})
                                                         : Json::array({article("6", "3"), article("7", "4")})));
        // The 150 ms gap makes category 4 answer second, so article 6 is already held when it
        // arrives again.
        reply.delayMs = first ? 0 : 150;
        return reply;
    });
    await(news->fetchNewsFromFollowedCategories(QStringLiteral("77")));
    QStringList ids = feedIds();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QStringList{"5", "6", "7"}));
    // The copy may be written after the load has returned, so the test waits for it before looking
    // inside.
    ASSERT_TRUE(testutil::waitUntil([] { return DataCacheManager::getCachedData(NewsController::cacheKey("77")).has_value(); }));
    // Two answers of two articles with one in common give 3 entries, not 4.
    EXPECT_EQ(DataCacheManager::getCachedData(NewsController::cacheKey("77"))->data.size(), 3u);
}
