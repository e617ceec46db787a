#pragma once
// A network client that follows a redirect only to an address the program would fetch itself
// (WebAddress::isFetchable: https, or plain http to this machine) and never from https down to
// plain http. Qt's "no less safe" rule, the default, lets an http address of this machine hand a
// request on to plain http anywhere, and any https host on to any other. Requests that ask for a
// stricter rule of their own (same origin, manual, checked by the caller) keep it. A refused
// redirect ends the reply with OperationCanceledError, as an abort does.
#include <QNetworkAccessManager>

class QUrl;

class CheckedRedirectClient : public QNetworkAccessManager {
public:
    explicit CheckedRedirectClient(QObject *parent = nullptr);

    // Whether a redirect from `from` to `to` is followed.
    static bool allowed(const QUrl &from, const QUrl &to);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};
