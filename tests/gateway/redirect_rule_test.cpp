// Redirects the program's network clients follow: only to an address it would fetch itself, and
// never from https down to plain http.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

#include "backend_test.h"
#include "core/checked_redirect_client.h"
#include "stand_in_backend.h"
#include "test_util.h"
#include "utils/http_service.h"
#include "utils/network/exit_safe_client.h"

TEST(RedirectRule, OnlyToAFetchableAddressAndNeverDownFromHttps) {
    const struct {
        const char *from, *to;
        bool followed;
    } cases[] = {
        {"https://school.example/a", "https://cdn.example/a", true},
        {"https://school.example/a", "http://school.example/a", false}, // down to plain http
        {"https://school.example/a", "http://127.0.0.1:8080/a", false},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b", true},
        {"http://127.0.0.1:8080/a", "https://school.example/a", true},
        {"http://127.0.0.1:8080/a", "http://school.example/a", false}, // plain http elsewhere
        {"http://localhost/a", "http://10.0.0.5/a", false},
        {"https://school.example/a", "file:///etc/passwd", false},
        {"https://school.example/a", "ftp://school.example/a", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckedRedirectClient::allowed(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to))), c.followed)
            << c.from << " -> " << c.to;
}

// The stand-in backend is each client's proxy, so a redirect to any host reaches it and is seen.
class RedirectClients : public BackendTest {
protected:
    struct Fetched {
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QByteArray body;
    };
    Fetched get(QNetworkAccessManager &client, const QString &path) {
        client.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), backend.port()));
        QNetworkRequest request{QUrl(backend.origin() + path)};
        request.setTransferTimeout(10000);
        QPointer<QNetworkReply> reply = client.get(request);
        EXPECT_TRUE(testutil::waitUntil([&] { return !reply || reply->isFinished(); }));
        client.setProxy(QNetworkProxy());
        Fetched out;
        if (reply) {
            out.error = reply->error();
            out.body = reply->readAll();
            reply->deleteLater();
        }
        return out;
    }
    void redirect(const QString &path, const QByteArray &to) {
        backend.replyWith(path, [to](const StandInRequest &) {
            StandInReply r;
            r.status = 302;
            r.body = "moved";
            r.contentType = "text/plain";
            r.headers = {{"Location", to}};
            return r;
        });
    }
};

// From this machine's plain http, a redirect went on to plain http anywhere: a picture, a script or
// an update feed then crossed the network in the clear. Each client of the program refuses it
// without a request, and follows a redirect that stays on this machine.
TEST_F(RedirectClients, EachClientRefusesPlainHttpElsewhereAndFollowsThisMachine) {
    backend.replyRaw("/landed", 200, "the file", "text/plain");
    redirect("/away", "http://school.example/landed");
    redirect("/here", backend.origin().toLatin1() + "/landed");
    QPointer<QNetworkAccessManager> slot;
    CheckedRedirectClient own;
    const std::pair<const char *, std::function<QNetworkAccessManager &()>> clients[] = {
        {"the gateway's", []() -> QNetworkAccessManager & { return HttpService::instance().client(); }},
        {"a service's", [&slot]() -> QNetworkAccessManager & { return exitSafeClient(slot); }},
        {"a client of its own", [&own]() -> QNetworkAccessManager & { return own; }},
    };
    for (const auto &[what, client] : clients) {
        SCOPED_TRACE(what);
        backend.clearRequests();
        const Fetched away = get(client(), "/away");
        EXPECT_EQ(away.error, QNetworkReply::OperationCanceledError);
        EXPECT_NE(away.body, "the file");
        EXPECT_EQ(backend.count("/landed"), 0);
        const Fetched here = get(client(), "/here");
        EXPECT_EQ(here.error, QNetworkReply::NoError);
        EXPECT_EQ(here.body, "the file");
        EXPECT_EQ(backend.count("/landed"), 1);
    }
}
