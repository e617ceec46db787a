#pragma once
// Direct requests to the backend that bypass the gateway's envelope: a URL-encoded form post to
// the controller script of the active host (the payment starts and records) and a plain GET of a
// backend script (the invoice status check). The active host keeps its scheme, so tests and the
// sample backend use loopback. Each request gives up after 30 seconds without progress, and once its
// reply passes the gateway's size limit (HttpOptions::maxReplyBytes).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/json.h"

using FormFields = QList<QPair<QString, QString>>;

struct FormPostReply {
    int status = 0;     // HTTP status; 0 when no answer came
    QByteArray body;
    QString error;      // transport failure or time-out; empty when an answer came
    // The request went out whole but no reply was read (time-out or a connection broken after
    // sending, mid-reply too), or a proxy answered 502 or 504: the backend may have acted on it.
    bool outcomeUnknown = false;
    bool answered() const { return error.isEmpty(); }
    bool statusOk() const { return answered() && status >= 200 && status <= 299; }
};

namespace FormPost {
constexpr int kTimeoutMs = 30000;

// "a=1&b=x%20y": every byte outside RFC 3986's unreserved characters percent-encoded.
QByteArray encode(const FormFields &fields);
// URL-encoded POST of `fields`, in order, to URLS::keyControllerUrl().
QCoro::Task<FormPostReply> post(FormFields fields);
// GET of `url`.
QCoro::Task<FormPostReply> get(QString url);

// The one console form of the payment code: "<prefix><message>", and with data a second line
// "📦 Data: " + data. Session tokens, keys, secrets and payment page addresses in the data are
// masked; the session token is masked anywhere in either line.
void log(const QString &prefix, const QString &message, const Json &data = Json());
// The data as `log` writes it.
Json maskedForLog(const Json &data);
// A reply body as it may be logged or shown: a JSON body with its secrets and payment page
// addresses masked, any other text with its secrets masked.
QString bodyForLog(const QByteArray &body);
// A field list as a JSON object for `log`.
Json fieldsAsJson(const FormFields &fields);
} // namespace FormPost
