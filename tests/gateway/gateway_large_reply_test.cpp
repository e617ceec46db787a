// Large replies are read off the window's thread: the same records and the same failures as
// small ones.
#include <QThread>
#include <gtest/gtest.h>

#include "backend_test.h"
#include "core/json_items.h"
#include "services/channels/channel_services.h"
#include "turn_watch.h"

namespace gateway_large_reply_test {
// A reply of `n` schools, about 300 bytes each: well above the size read on a worker.
Json schools(int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(Json{{"ChannelID", std::to_string(1000 + i)},
                            {"Name", "Sample School " + std::to_string(i)},
                            {"Logo", "logos/" + std::to_string(i) + ".png"},
                            {"RoleID", i % 3},
                            {"Description", std::string(200, char('a' + i % 26))}});
    return Json{{"success", true}, {"data", list}};
}

class LargeReplyTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn();
    }
};
} // namespace gateway_large_reply_test

using gateway_large_reply_test::LargeReplyTest;

TEST_F(LargeReplyTest, RecordsEqualThoseReadOnTheWindowThread) {
    const Json reply = gateway_large_reply_test::schools(3000);
    ASSERT_GT(dumpJson(reply).size(), 512 * 1024);
    for (const char *type : {"application/json", "text/html; charset=UTF-8"}) {
        backend.replyRaw("getUserChannelV2", 200, dumpJson(reply), type);
        const auto got = testutil::await(ChannelServices::fetchChannels("u1"), testutil::scaledWaitMs(20000));
        ASSERT_TRUE(got.has_value()) << type;
        const QList<ChannelsModel> expected = ChannelServices::readChannels(reply["data"]).value();
        ASSERT_EQ(got->size(), 3000) << type;
        for (qsizetype i = 0; i < got->size(); i += 7)
            EXPECT_EQ(dumpJson(got->at(i).toJson()), dumpJson(expected.at(i).toJson())) << type << " row " << i;
        EXPECT_EQ(dumpJson(got->last().toJson()), dumpJson(expected.last().toJson())) << type;
    }
}

TEST_F(LargeReplyTest, MalformedLargeReplyFailsAsASmallOneDoes) {
    const QByteArray large = dumpJson(gateway_large_reply_test::schools(3000));
    struct Case {
        const char *name;
        QByteArray body;
        QByteArray type;
    };
    const Case cases[] = {
        {"json, small", R"({"success":tr)", "application/json"},
        {"json, large", large.left(large.size() - 40), "application/json"},
        {"text, small", "<html>oops</html>", "text/html"},
        {"text, large", "<html>" + large.left(large.size() - 40) + "</html>", "text/html"},
    };
    QList<GatewayReply> replies;
    for (const Case &c : cases) {
        backend.replyRaw("getV", 200, c.body, c.type);
        capture->clear();
        replies << send(Json{{"a", 1}}, "getV");
        if (QByteArray(c.name).startsWith("json")) {
            EXPECT_TRUE(capture->contains("Exception in request ")) << c.name;
        }
    }
    // JSON: the exception path, with the parser's kind of message; text: a refusal with the text.
    for (int i : {0, 1}) {
        EXPECT_EQ(replies[i].kind, GatewayReply::Kind::Failed) << cases[i].name;
        EXPECT_TRUE(replies[i].error.startsWith("Exception in request ")) << replies[i].error.toStdString();
        EXPECT_TRUE(replies[i].error.contains("parse error")) << replies[i].error.toStdString();
    }
    for (int i : {2, 3}) {
        EXPECT_EQ(replies[i].kind, GatewayReply::Kind::Refused) << cases[i].name;
        EXPECT_EQ(replies[i].value["message"], cases[i].body.toStdString()) << cases[i].name;
    }
}

TEST_F(LargeReplyTest, BodyOfMegabytesArrivesWholeAndInOrder) {
    // Lines that differ from each other, so a piece lost, doubled or swapped on the way shows.
    QByteArray text = "<html>";
    for (int i = 0; text.size() < 6 * 1024 * 1024; ++i)
        text += "line " + QByteArray::number(i) + ' ' + QByteArray(i % 97, char('a' + i % 26)) + '\n';
    text += "</html>";
    backend.replyRaw("getV", 200, text, "text/html");
    const GatewayReply refused = send(Json{{"a", 1}}, "getV");
    EXPECT_EQ(refused.kind, GatewayReply::Kind::Refused);
    EXPECT_TRUE(refused.value["message"] == text.toStdString()) << "the text came back changed";

    Json items = Json::array();
    for (int i = 0; i < 40000; ++i)
        items.push_back(Json{{"n", i}, {"text", std::string(i % 131, char('A' + i % 26))}});
    const Json reply{{"success", true}, {"data", items}};
    backend.replyRaw("getV", 200, dumpJson(reply), "application/json");
    const GatewayReply confirmed = send(Json{{"a", 1}}, "getV");
    EXPECT_EQ(confirmed.kind, GatewayReply::Kind::Confirmed);
    EXPECT_TRUE(confirmed.value == items) << "the list came back changed"; // the reply's "data"
}

// A large body under another status (a create answered 201, a 404 page) is read as JSON for the
// caller on a worker too: the window's thread keeps turning meanwhile.
TEST_F(LargeReplyTest, ALargeBodyUnderAnotherStatusIsReadOnAWorker) {
    const Json body = gateway_large_reply_test::schools(30000);
    const QByteArray bytes = dumpJson(body);
    testutil::CpuStopwatch parse;
    parse.start();
    ASSERT_TRUE(tryParseJson(bytes).has_value());
    const qint64 parseMs = parse.elapsedMs();
    for (int status : {201, 404}) {
        backend.replyRaw("getV", status, bytes, "application/json");
        testutil::TurnWatch turn;
        turn.start();
        const GatewayReply r = send(Json::object(), "getV");
        testutil::serveEvents(); // a turn more: the stretch after the last one counts too
        turn.stop();
        EXPECT_EQ(r.statusBody, body) << status;
        EXPECT_LT(turn.longestCpuMs(), std::max<qint64>(parseMs / 2, 50)) << status << ": the parse alone takes " << parseMs << " ms";
    }
    backend.replyRaw("getV", 404, "<html>" + bytes + "</html>", "text/html");
    EXPECT_TRUE(send(Json::object(), "getV").statusBody.is_null());
}

// A call that reads a list apart (chat messages) gets the same items as the reply's tree holds,
// read on the window's thread or on a worker, and the rest of the reply as its value. A refusal, a
// reply mapped to one of its keys or another status keeps everything as before.
TEST_F(LargeReplyTest, AListReadApartHoldsTheReplysItems) {
    const auto itemsOf = [](const GatewayReply &r) {
        Json items = Json::array();
        if (r.list)
            r.list->forEach([&items](const Json &item) { items.push_back(item); });
        return items;
    };
    for (int n : {3, 3000}) {
        const Json reply = gateway_large_reply_test::schools(n);
        for (const char *type : {"application/json", "text/html"}) {
            backend.replyRaw("getV", 200, dumpJson(Json{{"success", true}, {"unread", 2}, {"rows", reply["data"]}}), type);
            CallOptions o;
            o.succeededMappingKey = QString();
            o.listApart = QByteArrayLiteral("rows");
            const GatewayReply r = send(Json::object(), "getV", o);
            const std::string label = std::to_string(n) + " " + type;
            EXPECT_EQ(r.kind, GatewayReply::Kind::Confirmed) << label;
            ASSERT_TRUE(r.list) << label;
            EXPECT_EQ(r.value, (Json{{"success", true}, {"unread", 2}})) << label;
            EXPECT_TRUE(itemsOf(r) == reply["data"]) << label;
        }
    }
    const Json rows = gateway_large_reply_test::schools(3)["data"];
    struct Case {
        const char *name;
        int status;
        Json body;
        QString mapping;
        Json value;      // what the caller gets
        Json statusBody; // for another status
    };
    const Case cases[] = {
        {"no success", 200, Json{{"rows", rows}}, QString(), Json::object(), Json()},
        {"refused", 200, Json{{"success", false}, {"rows", rows}}, QString(), Json::object(), Json()},
        {"mapped", 200, Json{{"success", true}, {"rows", rows}}, QStringLiteral("rows"), rows, Json()},
        {"created", 201, Json{{"success", true}, {"rows", rows}}, QString(), Json(), Json{{"success", true}, {"rows", rows}}},
    };
    for (const Case &c : cases) {
        backend.replyRaw("getV", c.status, dumpJson(c.body));
        CallOptions o;
        o.succeededMappingKey = c.mapping;
        o.kind = ValueKind::Map;
        o.listApart = QByteArrayLiteral("rows");
        const GatewayReply r = send(Json::object(), "getV", o);
        if (QByteArray(c.name) == "no success") {
            // A value without a truth "success" is the reply's map as it is: the list is apart.
            ASSERT_TRUE(r.list) << c.name;
            EXPECT_TRUE(itemsOf(r) == rows) << c.name;
            continue;
        }
        EXPECT_FALSE(r.list) << c.name;
        if (c.status != 200) {
            EXPECT_EQ(r.statusBody, c.statusBody) << c.name;
        } else if (!c.mapping.isEmpty()) {
            EXPECT_EQ(r.value, c.value) << c.name;
        }
    }
}
