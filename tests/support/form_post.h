#pragma once
// A gateway call's fields as the client posts them: a multipart form, one part a field, in the
// order given.
#include <QHttpMultiPart>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QString>
#include <QUrl>

namespace testutil {
// The form of `fields`, for the caller to add a file to and post; it owns the form until then.
inline QHttpMultiPart *formOf(const QList<QPair<QString, QString>> &fields) {
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &f : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QString("form-data; name=\"%1\"").arg(f.first));
        part.setBody(f.second.toUtf8());
        multi->append(part);
    }
    return multi;
}

// `form` posted to `url`; the reply owns the form, the caller the reply.
inline QNetworkReply *postForm(QNetworkAccessManager &nam, const QUrl &url, QHttpMultiPart *form) {
    QNetworkReply *reply = nam.post(QNetworkRequest(url), form);
    form->setParent(reply);
    return reply;
}

inline QNetworkReply *postForm(QNetworkAccessManager &nam, const QUrl &url, const QList<QPair<QString, QString>> &fields) {
    return postForm(nam, url, formOf(fields));
}
} // namespace testutil
