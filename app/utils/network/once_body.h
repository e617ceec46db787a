#pragma once
// A request body Qt cannot rewind. Qt 6.4 sends a request again, POSTs too, on a new connection
// when the old one closed before any byte of the reply, and the caller sees one attempt. For a
// write the backend may already have carried out, that is the same change two or three times.
// Posted with this body, the resend fails instead (an error whose outcome is unknown), and
// nothing is sent twice.
#include <QByteArray>
#include <QIODevice>
#include <memory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace OnceBody {
// Posts `body` through `client` so that Qt cannot send it a second time. The body lives with
// the reply.
QNetworkReply *post(QNetworkAccessManager &client, QNetworkRequest request, QByteArray body);
// The same for `head`, then what `middle` holds (a file opened for reading, read while it goes
// out), then `tail`. Throws when `middle` cannot tell its size.
QNetworkReply *post(QNetworkAccessManager &client, QNetworkRequest request, QByteArray head, std::unique_ptr<QIODevice> middle,
                    QByteArray tail);
} // namespace OnceBody
