#pragma once
// A loopback HTTP/1.1 server standing in for the platform's backend in tests and local runs.
// Replies are scripted per action (the form or query field "path" when present, else the URL
// path) and every request is recorded with its decoded fields and files. It runs in the
// thread that owns it and never blocks, so client and server share one event loop.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/json.h"

struct StandInRequest {
    QString method;
    QString path;   // URL path, decoded
    QString action; // field "path" when present, else the URL path
    QList<QPair<QString, QString>> headers;
    QByteArray body; // as received (chunked bodies de-chunked)
    // Decoded query pairs, then decoded body pairs (form, multipart or top-level JSON object), in order.
    QList<QPair<QString, QString>> fields;
    struct File {
        QString field, fileName, contentType;
        QByteArray data;
    };
    QList<File> files;

    QString field(const QString &name) const;           // first value of the field, empty if absent
    bool hasField(const QString &name) const;
    QString header(const QString &name) const;          // case-insensitive, empty if absent
    // "host:port" the request was sent to, when that is a loopback name; else "127.0.0.1". For
    // addresses a reply points back at: a Host header never puts another host into them.
    QString loopbackHost() const;
    const File *file(const QString &field) const;       // first file of the field, null if absent
    std::optional<Json> json() const;                   // the body parsed as JSON, if it is JSON
};

struct StandInReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0;
    // Closes the connection without answering. Qt's client resends a request whose connection
    // closed before any reply byte, so such a call is recorded more than once; use `truncate`
    // for a failure the client sees on its first attempt.
    bool dropConnection = false;
    // Sends the status line, headers and part of the body, then closes: a broken transfer.
    bool truncate = false;
    QList<QPair<QByteArray, QByteArray>> headers;

    static StandInReply json(const Json &body, int status = 200);
};

class StandInBackend : public QObject {
    Q_OBJECT
public:
    explicit StandInBackend(QObject *parent = nullptr);
    ~StandInBackend() override;

    bool start(quint16 port = 0); // listens on 127.0.0.1; 0 picks a free port
    void stop();
    quint16 port() const;
    QString origin() const; // "http://127.0.0.1:PORT"

    // Scripting. A later call for the same action replaces the earlier reply; delay and
    // dropConnection apply on top of whatever reply (or the default) the action gets.
    void reply(const QString &action, const Json &body, int status = 200);
    void replyRaw(const QString &action, int status, const QByteArray &body,
                  const QByteArray &contentType = "application/json");
    void replyWith(const QString &action, std::function<StandInReply(const StandInRequest &)> handler);
    void replySequence(const QString &action, QList<StandInReply> replies); // one per call, last repeats
    void delay(const QString &action, int ms);
    void dropConnection(const QString &action);
    // The action's replies are held back until release(): a request stays out for as long as a
    // test needs, however slowly the machine runs. release() sends them in order (each after its
    // delay); reset() releases them too.
    void hold(const QString &action);
    // Holds back only the requests of the action `which` picks; the others are answered as they come.
    void hold(const QString &action, std::function<bool(const StandInRequest &)> which);
    // Holds back only the nth request of the action to come from now on (1: the next one, such as
    // the one a test has just set off, before the event loop has carried it here), for requests
    // alike in every field and told apart only by their order.
    void holdNth(const QString &action, int n = 1);
    void release(const QString &action);
    // Sends only the reply of the action held longest; the hold stays on for the rest.
    void releaseFirst(const QString &action);
    // The actions whose replies a hold keeps back, over every stand-in backend alive: what a test
    // that gave up waiting names as still unanswered.
    static QStringList heldEverywhere();
    // For unscripted actions; by default 404 {"success":false,"desc":"No reply scripted for <action>"}.
    void setDefaultReply(StandInReply r);
    // Handler for unscripted actions (takes precedence over the default reply).
    void setFallback(std::function<StandInReply(const StandInRequest &)> handler);
    // Changes every reply once it is chosen (a delay, another status, a broken transfer), scripted
    // or not: a bad network in front of whatever the scripts answer.
    void setReplyShaper(std::function<void(const StandInRequest &, StandInReply &)> shaper);

    // Recording.
    QList<StandInRequest> requests() const;
    QList<StandInRequest> requests(const QString &action) const;
    int count(const QString &action) const;
    std::optional<StandInRequest> last(const QString &action) const;
    void clearRequests();
    void setRecording(bool on); // on by default; a long-running server may turn it off
    void reset();               // scripts, default reply and recorded requests

Q_SIGNALS:
    void requestReceived(const StandInRequest &request);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    friend struct Impl;
};
