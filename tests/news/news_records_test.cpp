// News records read from recorded replies and from hand-made edge cases, and their written form.
#include <gtest/gtest.h>

#include "golden.h"
#include "models/news/news_category.h"
#include "models/news/news_model.h"
#include "models/news/news_subscription_model.h"
#include "models/record_fields.h"
#include "news_fixture.h"
#include "services/news/news_service.h"

namespace news_records_test_detail {
// The written form plus the lists, which toJson leaves out.
Json withLists(const NewsModel &m) {
    // toJson runs first and the list keys are set afterwards, so a golden comparison sees the
    // lists as they were read.
    Json j = m.toJson();
    // A list that was never set becomes null and a set but empty one becomes [], so the golden
    // file can tell the two apart.
    auto list = [](const std::optional<QStringList> &l) {
        if (!l)
            return Json();
        // Starting from an explicit array matters for the empty list: with no push_back, a default
        // Json would stay null.
        Json a = Json::array();
        for (const QString &s : *l)
            a.push_back(s);
        return a;
    };
    j["images"] = list(m.images);
    j["pdfs"] = list(m.pdfs);
    j["voiceNotes"] = list(m.voiceNotes);
    j["youtubeUrls"] = list(m.youtubeUrls);
    j["videos"] = list(m.videos);
    return j;
}
} // namespace news_records_test_detail

class NewsRecordsTest : public NewsFixture {};

TEST_F(NewsRecordsTest, RecordedFeedReplyReadsAsGolden) {
    const Json reply = testutil::readFixture(QStringLiteral("news/getNewsV5.json"));
    const QList<NewsModel> list = NewsService::readNewsReply(reply["data"]);
    // This stops the test before the golden comparison when the reply was rejected, since
    // readNewsReply answers a bad article with an empty list, not an exception.
    ASSERT_EQ(list.size(), 3);
    Json out = Json::array();
    for (const NewsModel &m : list)
        out.push_back(news_records_test_detail::withLists(m));
    EXPECT_TRUE(testutil::goldenCompare(QStringLiteral("news/getNewsV5.expected.json"), out));
}

TEST_F(NewsRecordsTest, ArticleFieldRules) {
    // Each row is one article holding just the fields under test. Status words are matched by
    // case: "Done" is read in the round-trip test below, while "done" fails here. When fails is
    // true, check and expected are not looked at.
    struct Case {
        const char *json;
        bool fails;
        const char *check; // the written key to compare, and its expected dump
        const char *expected;
    } cases[] = {
        {R"({"SchoolID": 12})", false, "SchoolID", R"("12")"},
        {R"({"SID": "5", "SchoolID": 12})", false, "SchoolID", R"("5")"},
        {R"({"id": 17})", false, "id", R"("17")"},
        {R"({"status": "Editor"})", false, "status", R"("Editor")"},
        {R"({"status": null})", false, "status", "null"},
        {R"({"status": "Published"})", true, "", ""},
        {R"({"status": "done"})", true, "", ""},
        {R"({"status": 1})", true, "", ""},
        {R"({"date": "2024-03-01"})", false, "date", R"("2024-03-01T00:00:00.000")"},
        {R"({"date": "2024-03-01 08:30:00"})", false, "date", R"("2024-03-01T08:30:00.000")"},
        {R"({"date": "2024-03-01T08:30:00Z"})", false, "date", R"("2024-03-01T08:30:00.000Z")"},
        {R"({"date": "01/03/2024"})", true, "", ""},
        {R"({"expire_date": 20240301})", true, "", ""},
        {R"({"title": 5})", true, "", ""},
    };
    for (const Case &c : cases) {
        const Json j = parseJson(QByteArray(c.json));
        if (c.fails) {
            EXPECT_THROW(NewsModel::fromJson(j), std::exception) << c.json;
            continue;
        }
        // The rule is checked through a read and a write. With both SID and SchoolID given, SID
        // wins: "5" and 12 are written as SchoolID "5".
        const Json written = NewsModel::fromJson(j).toJson();
        // The dumped text keeps its quotes, so a number turned into text shows: SchoolID 12 must
        // come out as "12", not 12.
        EXPECT_EQ(dumpJsonText(written[c.check]), QString::fromUtf8(c.expected)) << c.json;
        EXPECT_FALSE(written.contains("SID")) << c.json;
    }
}

TEST_F(NewsRecordsTest, ListsOnlyFromArraysAndWrittenFormRoundTrips) {
    // The images array mixes text and a number, while pdfs is one comma-separated string. The
    // first becomes a list and the second leaves the list unset.
    const NewsModel m = NewsModel::fromJson(parseJson(R"({"id":"9","images":["a.jpg",3],"pdfs":"a.pdf,b.pdf",
        "title":"It\\'s","message":"m","date":"2024-03-01","expire_date":"2024-03-02T10:00:00+02:00",
        "publishingDate":"2024-02-01","image":"a.jpg","category":"4","SID":"77","status":"Done","media":"x"})"));
    ASSERT_TRUE(m.images.has_value());
    // The number 3 is kept as the text "3" and not dropped, so positions in the list hold.
    EXPECT_EQ(*m.images, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("3")}));
    EXPECT_FALSE(m.pdfs.has_value());
    // The written form carries no lists, so an article read back from it has lost its images.
    NewsModel back = NewsModel::fromJson(m.toJson());
    EXPECT_FALSE(back.images.has_value());
    // Clearing images on a copy makes up for that one expected loss, and the comparison then
    // covers the other fields.
    NewsModel noLists = m;
    noLists.images.reset();
    EXPECT_EQ(back, noLists);
    // value(0) gives a default article if the list comes back empty, so that failure shows as a
    // mismatch and not as an out-of-range access.
    EXPECT_EQ(newsModelFromJson(dumpJsonText(Json::array({m.toJson()}))).value(0), back);
    EXPECT_THROW(newsModelFromJson(QStringLiteral("[1]")), std::exception);
}

TEST_F(NewsRecordsTest, BadArticleNamesItselfOnTheConsole) {
    // The status is what fails here. The id is there so that the console line can name the
    // article.
    EXPECT_THROW(NewsModel::fromJson(parseJson(R"({"id":"88","status":"Published","author_email":"pat@school.test"})")), std::exception);
    EXPECT_TRUE(consoleHas(QStringLiteral("Error parsing NewsModel: ")));
    EXPECT_TRUE(consoleHas(QStringLiteral("article id 88")));
    // The article's data is shown with its personal details masked.
    EXPECT_TRUE(consoleHas(QStringLiteral("\"status\":\"Published\"")));
    EXPECT_FALSE(consoleHasSecret(QStringLiteral("pat@school.test")));
    // One bad article empties the whole feed reply.
    const Json reply = parseJson(R"([{"id":"1"},{"id":"2","date":"soon"}])");
    // Article 1 is good and article 2 has the unreadable date "soon". The caller gets an empty
    // list, not article 1 alone and not an exception.
    EXPECT_TRUE(NewsService::readNewsReply(reply).isEmpty());
    EXPECT_TRUE(consoleHas(QStringLiteral("Error parsing news data: ")));
}

TEST_F(NewsRecordsTest, FeedReplyShapes) {
    // An array, an object with data, and a bare article are all read. An item that is not an
    // object keeps its place as an article with an empty id, hence "1,,3" for the second row.
    struct Case {
        const char *reply;
        const char *ids; // the articles read, by id
        const char *console; // a line expected on the console, or ""
    } cases[] = {
        {R"([{"id":"1"},{"id":"2"}])", "1,2", ""},
        {R"([{"id":"1"},"x",{"id":"3"}])", "1,,3", "Unexpected item type in news response: String"},
        {R"({"data":[{"id":"4"},{"id":"5"}]})", "4,5", ""},
        {R"({"data":{"id":"6"}})", "6", ""},
        {R"({"id":"7"})", "7", ""},
        {R"([])", "", ""},
        {R"(null)", "", ""},
        {R"(0)", "", "getNews: Converting int 0 to empty array"},
        {R"("")", "", "getNews: Converting empty string to empty array"},
        {R"(true)", "", "Unexpected news response format: "},
    };
    for (const Case &c : cases) {
        // Without this, a message left by an earlier row could satisfy the console check of a
        // later one.
        capture->clear();
        const QList<NewsModel> list = NewsService::readNewsReply(parseJson(QByteArray(c.reply)));
        QStringList ids;
        for (const NewsModel &m : list)
            ids << m.id;
        EXPECT_EQ(ids.join(QLatin1Char(',')), QString::fromLatin1(c.ids)) << c.reply;
        // Rows with "" make no claim about the console; they do not check that it stayed silent.
        if (*c.console) {
            EXPECT_TRUE(consoleHas(QString::fromUtf8(c.console))) << c.reply;
        }
    }
}

TEST_F(NewsRecordsTest, DatesReadInAListAreTheDatesReadAlone) {
    // A list keeps the date-times it has read by their text: every article must still get what
    // reading it alone gives, in every form, repeated or not.
    const char *texts[] = {"2026-12-17", "2026-12-17 08:00:00", "2026-12-17T08:00:00", "2026-03-29T02:30:00",
                           "2026-12-17T08:00:00Z", "2026-12-17T08:00:00+02:00", "2026-12-17T08:00:00.250", " 2026-12-17 "};
    Json list = Json::array();
    QList<NewsModel> alone;
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < std::size(texts); ++i) {
            // The offset runs from 1 to 3 over eight texts, so publishingDate never has the same
            // text as date. In round 2 with i = 7 it is (7 + 2 + 1) % 8 = 2, the third text.
            const char *other = texts[(i + size_t(round) + 1) % std::size(texts)];
            // The same text in date and expire_date repeats within one article, and the three
            // rounds repeat it across articles: 24 articles with ids "0" to "23".
            Json a{{"id", std::to_string(list.size())}, {"date", texts[i]}, {"expire_date", texts[i]}, {"publishingDate", other}};
            // Read outside a list, each article gives the reference value that the list reading is
            // held to.
            alone.append(NewsModel::fromJson(a));
            list.push_back(a);
        }
    // No memo may be current at this point, or the articles read alone would not be an independent
    // reference.
    ASSERT_EQ(record_rules::DateTimeMemo::current(), nullptr);
    const QList<NewsModel> read = readList<NewsModel>(list, QStringLiteral("dates"), OnBadItem::Fail);
    EXPECT_EQ(record_rules::DateTimeMemo::current(), nullptr); // it lives for one list
    ASSERT_EQ(read.size(), alone.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        for (auto [got, want] : {std::pair{read[i].date, alone[i].date}, std::pair{read[i].expiresOn, alone[i].expiresOn},
                                 std::pair{read[i].publishingDate, alone[i].publishingDate}}) {
            EXPECT_EQ(got, want) << i;
            // Equal QDateTime values only mean the same instant, so a UTC time could pass for a
            // local one. The time spec and the ISO text are compared as well.
            EXPECT_EQ(got.timeSpec(), want.timeSpec()) << i;
            EXPECT_EQ(got.toString(Qt::ISODateWithMs), want.toString(Qt::ISODateWithMs)) << i;
        }
    }
    // A date that does not read still fails the list after good ones were kept.
    list.push_back(Json{{"id", "bad"}, {"date", "2026-12-17T25:00:00"}});
    // Hour 25 makes the last article fail after 24 good ones, and OnBadItem::Fail turns that into
    // an exception for the whole list.
    EXPECT_THROW(readList<NewsModel>(list, QStringLiteral("dates"), OnBadItem::Fail), std::exception);
    // The memo must also be gone when reading ends by an exception, or later reads would find a
    // stale one.
    EXPECT_EQ(record_rules::DateTimeMemo::current(), nullptr);
}

TEST_F(NewsRecordsTest, CategoryAndSubscriptionRules) {
    EXPECT_EQ(NewsCategory::fromJson(parseJson(R"({"id":"3","name":"Sport"})")), (NewsCategory{3, QStringLiteral("Sport")}));
    // A missing name is read as the text "null", whereas a missing id, two lines down, throws.
    EXPECT_EQ(NewsCategory::fromJson(parseJson(R"({"id":4})")).name, QStringLiteral("null"));
    EXPECT_THROW(NewsCategory::fromJson(parseJson(R"({"id":"x","name":"a"})")), std::exception);
    EXPECT_THROW(NewsCategory::fromJson(parseJson(R"({"name":"a"})")), std::exception);
    EXPECT_EQ(dumpJsonText(NewsCategory{3, QStringLiteral("Sport")}.toJson()), QStringLiteral(R"({"id":3,"name":"Sport"})"));

    struct Case {
        const char *following;
        bool follows;
    } cases[] = {{R"("1")", true},  {"1", true},       {"true", true},  {R"("true")", true},
                 {R"("0")", false}, {"0", false},      {"false", false}, {"null", false}};
    for (const Case &c : cases) {
        // The row's text is spliced in as raw JSON, so its own quotes decide the type: "1" in
        // quotes is a string, 1 a number.
        const Json j = parseJson(QByteArray(R"({"id":"5","UID":1001,"SID":"77","Following":)") + c.following + "}");
        EXPECT_EQ(NewsSubscriptionModel::fromJson(j).isFollowing, c.follows) << c.following;
    }
    const NewsSubscriptionModel s = NewsSubscriptionModel::fromJson(parseJson(R"({"id":"5","Following":"1"})"));
    EXPECT_EQ(s.catId, QStringLiteral(""));
    // A null QString equals an empty one in Qt, so the comparison above cannot tell them apart. A
    // missing News_cat_id must read as empty, not null.
    EXPECT_FALSE(s.catId.isNull());
    // Missing UID and SID are written as 0, the id "5" becomes a number, and Following goes back
    // out as the text "1".
    EXPECT_EQ(dumpJsonText(s.toJson()),
              QStringLiteral(R"({"id":5,"UID":0,"SID":0,"News_cat_id":"","Following":"1","created_at":null,"updated_at":null})"));
    EXPECT_THROW(NewsSubscriptionModel::fromJson(parseJson(R"({"id":"five"})")), std::exception);
}
