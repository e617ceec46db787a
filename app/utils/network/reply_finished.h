#pragma once
// Waiting for a network reply that may be deleted before it finishes. A client that is deleted
// (with the widget or the application that owns it) deletes its running replies without their
// finished signal, so awaiting the reply itself would never end and the waiting task would stay
// suspended for good. `co_await replyFinished(reply)` ends when the reply finishes or goes, and
// answers whether it is still there: false means it went, and nothing of it may be touched.
// Going ends the wait at once, inside the deletion, so the code after the wait must only see
// the answer and return.
#include <QMetaObject>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <coroutine>

class ReplyFinished {
public:
    explicit ReplyFinished(QNetworkReply *reply) : m_reply(reply) {}
    // Moved only before the wait starts (the compiler may move the awaiter into the frame).
    ReplyFinished(ReplyFinished &&) = default;
    ReplyFinished(const ReplyFinished &) = delete;
    ReplyFinished &operator=(const ReplyFinished &) = delete;
    ~ReplyFinished() {
        QObject::disconnect(m_finished);
        QObject::disconnect(m_destroyed);
    }

    bool await_ready() const noexcept { return !m_reply || m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        // Whichever comes first resumes; the other connection is cut before that.
        auto resume = [this, waiting] {
            QObject::disconnect(m_finished);
            QObject::disconnect(m_destroyed);
            waiting.resume();
        };
        m_finished = QObject::connect(m_reply.data(), &QNetworkReply::finished, resume);
        m_destroyed = QObject::connect(m_reply.data(), &QObject::destroyed, resume);
    }
    bool await_resume() const noexcept { return !m_reply.isNull(); }

private:
    QPointer<QNetworkReply> m_reply;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_destroyed;
};

inline ReplyFinished replyFinished(QNetworkReply *reply) { return ReplyFinished(reply); }
