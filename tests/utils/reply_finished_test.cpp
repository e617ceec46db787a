// Waiting for a network reply that may be deleted with its client before it finishes, and the
// process-wide clients that are deleted before the application.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <optional>
#include <qcoro/qcorotask.h>

#include "test_util.h"
#include "utils/network/exit_safe_client.h"
#include "utils/network/reply_finished.h"

namespace reply_finished_test {
QCoro::Task<> waitFor(QNetworkReply *reply, std::optional<bool> *answer) { *answer = co_await replyFinished(reply); }
} // namespace reply_finished_test

// A host that takes the connection and never answers: the reply runs until it times out or goes.
TEST(ReplyFinished, EndsWhenTheReplyFinishesAndWhenItGoesWithItsClient) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
    struct Case {
        const char *name;
        bool deleteClient;
        bool replyKept;
    };
    for (const Case &c : {Case{"client deleted", true, false}, Case{"timed out", false, true}}) {
        auto *client = new QNetworkAccessManager;
        QNetworkRequest request(url);
        request.setTransferTimeout(300);
        QNetworkReply *reply = client->get(request);
        std::optional<bool> answer;
        auto waiting = reply_finished_test::waitFor(reply, &answer);
        ASSERT_TRUE(testutil::waitUntil([&] { return silent.hasPendingConnections(); })) << c.name;
        EXPECT_FALSE(answer.has_value()) << c.name;
        if (c.deleteClient)
            delete client; // deletes the running reply without its finished signal
        ASSERT_TRUE(testutil::waitUntil([&] { return answer.has_value(); })) << c.name;
        EXPECT_EQ(*answer, c.replyKept) << c.name;
        if (!c.deleteClient)
            delete client;
    }
}

// A shared client is made once per slot and made again when it was deleted.
TEST(ExitSafeClient, OnePerSlotAndANewOneAfterItWent) {
    QPointer<QNetworkAccessManager> a;
    QPointer<QNetworkAccessManager> b;
    QNetworkAccessManager *first = &exitSafeClient(a);
    EXPECT_EQ(&exitSafeClient(a), first);
    EXPECT_NE(&exitSafeClient(b), first);
    delete first;
    EXPECT_TRUE(a.isNull());
    QNetworkAccessManager *again = &exitSafeClient(a);
    EXPECT_EQ(a.data(), again);
    EXPECT_NE(again, b.data());
}
