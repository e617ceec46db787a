// The news backend actions: the fields each sends, how replies read, and that writes count as
// done only when the backend confirmed them.
#include <gtest/gtest.h>

#include "news_fixture.h"
#include "services/news/news_service.h"

namespace news_service_test_detail {
// Joins the asked fields as "name=value" with single spaces, in the order of names and not the
// order they were sent in, so a whole request compares as one string. A field that was not sent
// reads "<absent>", which keeps it apart from one sent empty: media gives "media=<absent>" in the
// first case and "media=" in the second.
QString fields(const StandInRequest &r, const QStringList &names) {
    QStringList out;
    for (const QString &n : names)
        out << n + QLatin1Char('=') + (r.hasField(n) ? r.field(n) : QStringLiteral("<absent>"));
    return out.join(QLatin1Char(' '));
}
// The caller's school (77) and the teacher record's sid (55) differ on purpose: with equal values
// the table could not tell which of the two a category action sends. Keep them different when
// changing either. The teacher's id 2001 likewise differs from the user id 1001, and it is 2001
// that the category rows expect as owner_id.
NewsCaller caller(const QString &school = QStringLiteral("77")) {
    NewsCaller c;
    c.schoolId = school;
    c.userId = QStringLiteral("1001");
    c.teacher.id = QStringLiteral("2001");
    c.teacher.sid = QStringLiteral("55");
    c.teacher.isNewsPublisher = 1;
    return c;
}
} // namespace news_service_test_detail

class NewsServiceTest : public NewsFixture {
protected:
    // The base fixture is set up before signing in, and each test here then starts signed in.
    void SetUp() override {
        NewsFixture::SetUp();
        signIn();
    }
};

// Works in three passes: a reply is scripted for each action, each service call is awaited once,
// and then the last request recorded per action is compared with the table. What the calls return
// is not looked at here; the tests below cover that.
TEST_F(NewsServiceTest, RequestFieldsPerAction) {
    using namespace news_service_test_detail;
    for (const char *a : {"getNewsV5", "getNewsArchived", "addNewsV5", "updateNewsV5", "deleteNews", "getNewsCategory",
                          "addNewsCategory", "updateNewsCategory", "deleteNewsCategory", "getNewsSubscriptions",
                          "updateNewsSubscription"})
        backend.reply(QString::fromLatin1(a), ok(Json::array()));
    // The members are filled by position, so a change in the order of NewsDraft's members shifts
    // these values. The std::nullopt is the status, and the addNewsV5 row shows that a draft
    // without one is sent as status=Editor.
    NewsDraft d{QStringLiteral("3"), QStringLiteral("2026-12-31"), QString(), QStringLiteral("[]"),
                QStringLiteral("2026-12-01"), QStringLiteral("77"), std::nullopt, QStringLiteral("T")};
    // The two flags travel in different forms: one is sent as the word "true"
    // (addPublishingDate=true), the other as a digit (is_publisher=1). The archive call below
    // passes false and gives is_publisher=0.
    await(NewsService::fetchNews(QStringLiteral("77"), QStringLiteral("3"), true, true));
    await(NewsService::fetchNewsArchived(QStringLiteral("3"), false));
    await(NewsService::addNews(d));
    // Set between the two writes so that one draft covers both cases: the add before it has no
    // attachments and leaves media out, the update after it sends the list, under the field name
    // image instead of media.
    d.attachments = QStringLiteral("a.jpg,b.pdf");
    // The update sends the draft's expiry date twice, as date and as expire_date; the table
    // expects 2026-12-31 in both.
    await(NewsService::updateNews(d, QStringLiteral("41")));
    await(NewsService::deleteNews(QStringLiteral("41")));
    await(NewsService::fetchNewsCategory(QStringLiteral("77")));
    // The blanks around the name are there to be trimmed: "  Sport  " must arrive as
    // category_name=Sport. The id -1 stands for a category that has none yet, and creation accepts
    // it.
    await(NewsService::createNewsCategory(NewsCategory{-1, QStringLiteral("  Sport  ")}, caller()));
    await(NewsService::updateNewsCategory(NewsCategory{4, QStringLiteral("Music")}, caller()));
    await(NewsService::deleteNewsCategory(NewsCategory{4, QStringLiteral("Music")}, caller()));
    await(NewsService::fetchNewsSubscriptions(QStringLiteral("1001"), QStringLiteral("77")));
    await(NewsService::updateNewsSubscription(QStringLiteral("1001"), QStringLiteral("77"), QStringLiteral("4"), false));

    // The order of names must match the order in expected, since fields() writes them in that
    // order. Fields of a request that are not named in a row go unchecked.
    struct Case {
        const char *action;
        QStringList names;
        const char *expected;
    } cases[] = {
        {"getNewsV5", {"SID", "category", "addPublishingDate", "is_publisher"}, "SID=77 category=3 addPublishingDate=true is_publisher=1"},
        {"getNewsArchived", {"category", "is_publisher"}, "category=3 is_publisher=0"},
        {"addNewsV5", {"SID", "category", "title", "message", "expire_date", "publishingDate", "status", "media"},
         "SID=77 category=3 title=T message=[] expire_date=2026-12-31 publishingDate=2026-12-01 status=Editor media=<absent>"},
        {"updateNewsV5", {"date", "expire_date", "id", "image"}, "date=2026-12-31 expire_date=2026-12-31 id=41 image=a.jpg,b.pdf"},
        {"deleteNews", {"newsID"}, "newsID=41"},
        {"getNewsCategory", {"SID"}, "SID=77"},
        {"addNewsCategory", {"action", "category_name", "sid", "school_id", "SID", "owner_id"},
         "action=add category_name=Sport sid=77 school_id=77 SID=77 owner_id=2001"},
        {"updateNewsCategory", {"action", "category_id", "category_name", "SID", "owner_id"},
         "action=update category_id=4 category_name=Music SID=77 owner_id=2001"},
        // The selected school, as creation and renaming send it (not the teacher record's 55).
        {"deleteNewsCategory", {"action", "category_id", "SID"}, "action=delete category_id=4 SID=77"},
        {"getNewsSubscriptions", {"UID", "SID"}, "UID=1001 SID=77"},
        {"updateNewsSubscription", {"UID", "SID", "category_id", "is_subscribed"}, "UID=1001 SID=77 category_id=4 is_subscribed=0"},
    };
    for (const Case &c : cases) {
        const auto r = backend.last(QString::fromLatin1(c.action));
        // Must stop the test, not just record a failure, because the optional is dereferenced on
        // the next line and again for the feed after the loop.
        ASSERT_TRUE(r.has_value()) << c.action;
        EXPECT_EQ(fields(*r, c.names), QString::fromLatin1(c.expected)) << c.action;
    }
    // Field order of the feed read as the backend expects it.
    const auto feed = backend.last(QStringLiteral("getNewsV5"));
    // indexOf gives -1 for a pair that is not there, and -1 is less than a real position, so this
    // comparison alone would pass without SID. The getNewsV5 row above is what proves that both
    // pairs were sent.
    EXPECT_LT(feed->fields.indexOf({QStringLiteral("SID"), QStringLiteral("77")}),
              feed->fields.indexOf({QStringLiteral("category"), QStringLiteral("3")}));
}

TEST_F(NewsServiceTest, ChecksBeforeTheCallSendNothing) {
    using namespace news_service_test_detail;
    // Everything but the school is left at its default; "abc" is not a number, and the add is
    // refused for it before a request is made.
    NewsDraft d;
    d.schoolId = QStringLiteral("abc");
    EXPECT_FALSE(await(NewsService::addNews(d)));
    // Three blanks trim to an empty name, so the check works on the trimmed text. The next call
    // has a usable name but the id 0, which a rename refuses.
    EXPECT_FALSE(await(NewsService::createNewsCategory(NewsCategory{-1, QStringLiteral("   ")}, caller())));
    EXPECT_FALSE(await(NewsService::updateNewsCategory(NewsCategory{0, QStringLiteral("x")}, caller())));
    // This is what separates a local check from a refusal by the backend: both return false, but
    // here no request may have been recorded.
    EXPECT_TRUE(backend.requests().isEmpty());
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("Error: Category name cannot be empty")));
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("Error: Invalid category ID")));
}

// Separates two results that are easily confused: a list with no articles, which is a valid
// answer, and no list at all. Callers must test has_value() before they look at the size.
TEST_F(NewsServiceTest, FeedReplyShapes) {
    struct Case {
        Json data;
        int count;
    } cases[] = {
        {Json(0), 0},
        {Json(""), 0},
        {Json{{"id", "1"}}, 1},
        {Json{{"data", Json::array({Json{{"id", "1"}}, Json{{"id", "2"}}})}}, 2},
        {Json::array({5}), 1}, // a stray value becomes an article with every field absent
    };
    for (const Case &c : cases) {
        backend.reply(QStringLiteral("getNewsV5"), ok(c.data));
        const auto list = await(NewsService::fetchNews(QStringLiteral("x"), QStringLiteral("1"), std::nullopt, false));
        // Stops the test before list is dereferenced. For the first two rows it also carries the
        // main point: 0 and "" have to give an empty list, not a missing one.
        ASSERT_TRUE(list.has_value()) << dumpJsonText(c.data).toStdString();
        EXPECT_EQ(list->size(), c.count) << dumpJsonText(c.data).toStdString();
    }
    // Reading passes the school on as given, even "x", whereas adding an article refuses a school
    // such as "abc" before the call.
    EXPECT_EQ(backend.last(QStringLiteral("getNewsV5"))->field(QStringLiteral("SID")), QStringLiteral("x"));
    // A refusal or a failed call is no list at all, so nothing overwrites a cached feed.
    backend.reply(QStringLiteral("getNewsV5"), refused("No access"));
    EXPECT_FALSE(await(NewsService::fetchNews(QStringLiteral("77"), QStringLiteral("1"), std::nullopt, false)).has_value());
    backend.replyRaw(QStringLiteral("getNewsV5"), 500, "oops", "text/plain");
    EXPECT_FALSE(await(NewsService::fetchNews(QStringLiteral("77"), QStringLiteral("1"), std::nullopt, false)).has_value());
    // Nor is a reply that cannot be read: of an unexpected form, or with an article that is not one.
    for (const Json &data : {Json(true), Json::array({Json{{"id", "1"}}, Json{{"id", "2"}, {"date", "soon"}}})}) {
        // In the second form the article with id 1 is readable and the one dated "soon" is not.
        // The whole reply is dropped, so a caller never gets a shortened list that looks complete.
        backend.reply(QStringLiteral("getNewsV5"), ok(data));
        EXPECT_FALSE(await(NewsService::fetchNews(QStringLiteral("77"), QStringLiteral("1"), std::nullopt, false)).has_value())
            << dumpJsonText(data).toStdString();
    }
    // The archive: an empty text is an empty archive, an answer of another form is none.
    backend.reply(QStringLiteral("getNewsArchived"), ok(""));
    // Compared with an optional that holds an empty list, so std::nullopt fails here; a check on
    // emptiness alone would blur the two.
    EXPECT_EQ(await(NewsService::fetchNewsArchived(QStringLiteral("3"), false)), std::optional<QList<NewsModel>>(QList<NewsModel>{}));
    // The same single object that the feed takes as one article is refused by the archive, so the
    // two readers cannot share their rules for the reply's form.
    backend.reply(QStringLiteral("getNewsArchived"), ok(Json{{"id", "1"}}));
    EXPECT_FALSE(await(NewsService::fetchNewsArchived(QStringLiteral("3"), false)).has_value());
    // Subscriptions: an empty text is an empty list, a map without a list is nothing.
    backend.reply(QStringLiteral("getNewsSubscriptions"), ok(""));
    EXPECT_EQ(await(NewsService::fetchNewsSubscriptions(QStringLiteral("1"), QStringLiteral("77"))),
              std::optional<QList<NewsSubscriptionModel>>(QList<NewsSubscriptionModel>{}));
    backend.reply(QStringLiteral("getNewsSubscriptions"), ok(Json{{"x", 1}}));
    EXPECT_FALSE(await(NewsService::fetchNewsSubscriptions(QStringLiteral("1"), QStringLiteral("77"))).has_value());
}

TEST_F(NewsServiceTest, WritesAreDoneOnlyWhenConfirmed) {
    using namespace news_service_test_detail;
    // The script takes the action name, so one outcome can be set on all seven write actions. The
    // row "no success key" fixes the strict rule: an HTTP reply with data but without success is
    // not taken as done.
    struct Case {
        const char *name;
        std::function<void(StandInBackend &, const QString &)> script;
        bool done;
    } cases[] = {
        {"confirmed", [](StandInBackend &b, const QString &a) { b.reply(a, Json{{"success", true}, {"data", "ok"}}); }, true},
        {"refused", [](StandInBackend &b, const QString &a) { b.reply(a, Json{{"success", false}, {"desc", "Not yours"}}); }, false},
        {"no success key", [](StandInBackend &b, const QString &a) { b.reply(a, Json{{"data", 1}}); }, false},
        {"server error", [](StandInBackend &b, const QString &a) { b.replyRaw(a, 500, "down", "text/plain"); }, false},
    };
    NewsDraft d{QStringLiteral("3"), QStringLiteral("2026-12-31"), QString(), QStringLiteral("m"),
                QStringLiteral("2026-12-01"), QStringLiteral("77"), QStringLiteral("Done"), QStringLiteral("T")};
    for (const Case &c : cases) {
        for (const char *a : {"addNewsV5", "updateNewsV5", "deleteNews", "addNewsCategory", "updateNewsCategory",
                              "deleteNewsCategory", "updateNewsSubscription"})
            c.script(backend, QString::fromLatin1(a));
        EXPECT_EQ(await(NewsService::addNews(d)), c.done) << c.name;
        EXPECT_EQ(await(NewsService::updateNews(d, QStringLiteral("1"))), c.done) << c.name;
        // Deleting an article returns a result with ok and message, where the other writes return
        // a plain bool; the message is checked after the loop.
        EXPECT_EQ(await(NewsService::deleteNews(QStringLiteral("1"))).ok, c.done) << c.name;
        EXPECT_EQ(await(NewsService::createNewsCategory(NewsCategory{-1, QStringLiteral("A")}, caller())), c.done) << c.name;
        EXPECT_EQ(await(NewsService::updateNewsCategory(NewsCategory{2, QStringLiteral("A")}, caller())), c.done) << c.name;
        EXPECT_EQ(await(NewsService::deleteNewsCategory(NewsCategory{2, QStringLiteral("A")}, caller())), c.done) << c.name;
        EXPECT_EQ(await(NewsService::updateNewsSubscription(QStringLiteral("1"), QStringLiteral("77"), QStringLiteral("2"), true)),
                  c.done) << c.name;
    }
    // A refused delete hands back the backend's own text.
    backend.reply(QStringLiteral("deleteNews"), refused("Only the author may delete this article"));
    EXPECT_EQ(await(NewsService::deleteNews(QStringLiteral("1"))).message, QStringLiteral("Only the author may delete this article"));
    // A failed call hands back no text: the gateway's (status, body, backend address) is not for the user.
    backend.replyRaw(QStringLiteral("deleteNews"), 500, "Fatal error in /srv/api.php", "text/plain");
    EXPECT_EQ(await(NewsService::deleteNews(QStringLiteral("1"))).message, QString());
    // This toast was raised inside the loop, by the category delete of the "refused" row, whose
    // desc is "Not yours". Toasts pile up over the test, so contains() still finds it here.
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("Error: Failed to delete category: Not yours")));
}

// A category rename or delete that failed on the way says why in words; the gateway's text (the
// API address, the status line) stays in the console. A refusal still says the school's reason.
TEST_F(NewsServiceTest, ACategoryWriteFailedOnTheWaySaysWhyInWords) {
    // A null body marks the rows answered with a raw page, and status is used for those rows
    // alone; the refused row is answered through its JSON body.
    const struct {
        const char *name;
        int status;
        Json body;
        const char *why;
    } cases[] = {
        {"server error", 500, Json(), "The server had a problem. Please try again later."},
        {"unreachable", 404, Json(), "Could not reach the server. Please check your connection and try again."},
        {"refused", 200, refused("In use"), "In use"},
    };
    for (const auto &c : cases) {
        for (const char *a : {"updateNewsCategory", "deleteNewsCategory"}) {
            // The page text "<h1>down</h1>" is given so that any leak of the reply's body into a
            // toast would break the exact comparison below.
            if (c.body.is_null())
                backend.replyRaw(QString::fromLatin1(a), c.status, "<h1>down</h1>", "text/html");
            else
                backend.reply(QString::fromLatin1(a), c.body);
        }
        // Needed because the comparison below is with the complete list: toasts left from the
        // previous row would make it fail.
        toaster.shown.clear();
        EXPECT_FALSE(await(NewsService::updateNewsCategory(NewsCategory{2, QStringLiteral("A")}, news_service_test_detail::caller()))) << c.name;
        EXPECT_FALSE(await(NewsService::deleteNewsCategory(NewsCategory{2, QStringLiteral("A")}, news_service_test_detail::caller()))) << c.name;
        // Equality of the lists also fixes the number and order: one toast per failed write, the
        // rename's before the delete's, as the calls are awaited in that order.
        EXPECT_EQ(toastTexts(), (QStringList{QStringLiteral("Error: Failed to update category: ") + c.why,
                                             QStringLiteral("Error: Failed to delete category: ") + c.why}))
            << c.name;
    }
}
