// Replies from a fixed-seed random generator through the whole gateway (coverage-guided fuzzing
// of the reply rules is in fuzz/): every call must end in exactly one callback, never crash or
// hang, whatever the backend sends.
#include "backend_test.h"

#include <QRandomGenerator>

namespace gateway_random_replies_test {
// Signs in ahead of the test body, so every random reply in the rounds is met in the state that
// signIn() leaves.
class GatewayRandomReplies : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn();
    }
};

// Joins 0 to 39 pieces, since the upper bound of bounded() is exclusive. With n = 0 the body is
// empty, and most longer ones are not valid JSON.
QByteArray randomBody(QRandomGenerator &rng) {
    static const char *pieces[] = {"{", "}", "[", "]", "\"success\"", "\"data\"", "\"code\"", "\"desc\"", ":", ",",
                                   "true", "false", "null", "1", "401", "404", "\"x\"", "0", "\"returned\"", "\"0\"",
                                   "\xff\xfe", "could not connect database", " ", "1e999", "-0", "\"\\u0000\""};
    QByteArray b;
    const int n = rng.bounded(0, 40);
    for (int i = 0; i < n; ++i)
        b += pieces[rng.bounded(int(std::size(pieces)))];
    return b;
}

// Builds a well-formed value. Depths 0 to 2 draw from all seven cases; from depth 3 only cases 0
// to 4 remain, all scalars, so the recursion always ends.
Json randomJson(QRandomGenerator &rng, int depth = 0) {
    switch (rng.bounded(depth > 2 ? 5 : 7)) {
    case 0: return nullptr;
    case 1: return rng.bounded(2) == 1;
    case 2: return rng.bounded(-5, 500);
    case 3: return rng.generateDouble() * 100;
    case 4: return std::string(rng.bounded(0, 5), 'a' + char(rng.bounded(26)));
    case 5: {
        Json a = Json::array();
        for (int i = rng.bounded(0, 4); i > 0; --i)
            a.push_back(randomJson(rng, depth + 1));
        return a;
    }
    default: {
        static const char *keys[] = {"success", "data", "code", "desc", "returned", "error_code", "other"};
        Json o = Json::object();
        // Up to four draws, but a repeated key overwrites the earlier value, so the object may
        // hold fewer members.
        for (int i = rng.bounded(0, 5); i > 0; --i)
            o[keys[rng.bounded(int(std::size(keys)))]] = randomJson(rng, depth + 1);
        return o;
    }
    }
}

TEST_F(GatewayRandomReplies, EveryReplyEndsInExactlyOneCallback) {
    // Unset, non-numeric and 0 all select the fixed default. To replay a failure, set the variable
    // to the seed printed in its message.
    const quint32 seed = quint32(qEnvironmentVariableIntValue("QUORVALE_RANDOM_REPLIES_SEED")) ?: 20240501u;
    QRandomGenerator rng(seed);
    HttpService::instance().options().receiveTimeoutMs = 500;
    const QByteArray types[] = {"application/json", "text/html", "text/plain; charset=utf-8", "application/problem+json", ""};
    // 200 fills four of twelve slots, so about a third of the replies carry it.
    const int statuses[] = {200, 200, 200, 200, 201, 204, 301, 400, 401, 404, 500, 503};
    const char *actions[] = {"getThing", "saveThing", "loginUserV2", "getAllLearners", "pos_createTransaction"};
    const int rounds = qEnvironmentVariableIntValue("QUORVALE_FUZZ_ROUNDS") ?: 300;
    for (int i = 0; i < rounds; ++i) {
        StandInReply reply;
        reply.status = statuses[rng.bounded(int(std::size(statuses)))];
        reply.contentType = types[rng.bounded(int(std::size(types)))];
        reply.body = rng.bounded(2) ? randomBody(rng) : dumpJson(randomJson(rng));
        reply.truncate = rng.bounded(20) == 0;
        const QString action = actions[rng.bounded(int(std::size(actions)))];
        // The handler captures its own copy of the reply and must be in place before send() runs.
        backend.replyWith(action, [reply](const StandInRequest &) { return reply; });
        CallOptions o;
        // Casts 0 to 6 straight to the enum, so this bound has to follow any change to ValueKind.
        o.kind = ValueKind(rng.bounded(7));
        o.succeededMappingKey = rng.bounded(4) == 0 ? QString() : QStringLiteral("data");
        // Both callbacks raise this one counter, so 0 means neither ran and 2 means both ran or
        // one ran twice.
        int callbacks = 0;
        auto r = await(HttpService::instance().send(
                                     Json{{"i", i}}, action, o, [&](const Json &) { ++callbacks; },
                                     [&](const QString &) { ++callbacks; }), testutil::scaledWaitMs(10000));
        ASSERT_EQ(callbacks, 1) << "seed " << seed << " round " << i << " body " << reply.body.toStdString();
        if (r.kind == GatewayReply::Kind::Failed) {
            ASSERT_FALSE(r.error.isEmpty());
        }
    }
    EXPECT_FALSE(consoleHasSecret());
}
} // namespace gateway_random_replies_test
