#pragma once
// The floor under any client of the gateway: the same requests sent one after another by a bare
// QNetworkAccessManager (the multipart form the gateway sends), each reply read whole and parsed,
// and nothing else. A page-by-page load can be no faster than this on the same machine.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <cstdio>
#include <vector>

#include "core/json.h"

namespace bench_support {
using FormFields = QList<QPair<QString, QString>>;

// The fields as the multipart form the gateway sends, posted from memory as it does.
inline QNetworkReply *barePost(QNetworkAccessManager &nam, QNetworkRequest req, const FormFields &fields) {
    const QByteArray boundary = "boundary_.oOo._bench";
    QByteArray body;
    for (const auto &[k, v] : fields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + k.toUtf8() + "\"\r\n\r\n" + v.toUtf8() + "\r\n";
    body += "--" + boundary + "--\r\n";
    req.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=\"" + boundary + '"');
    return nam.post(req, body);
}

// Wall time in ms for sending every request in turn; one untimed request first opens the connection.
inline double bareFetchAll(const QUrl &url, const std::vector<FormFields> &requests) {
    QNetworkAccessManager nam;
    auto round = [&](const FormFields &fields) {
        QNetworkReply *reply = barePost(nam, QNetworkRequest(url), fields);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (!tryParseJson(reply->readAll()))
            std::fprintf(stderr, "bare reply not JSON\n");
        delete reply;
    };
    if (!requests.empty())
        round(requests.front());
    QElapsedTimer t;
    t.start();
    for (const FormFields &fields : requests)
        round(fields);
    return double(t.nsecsElapsed()) / 1e6;
}
} // namespace bench_support
