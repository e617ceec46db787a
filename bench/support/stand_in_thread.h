#pragma once
// The stand-in server on a thread of its own, so that its request parsing and reply writing do
// not count against the window's thread being measured. The server is created, scripted, served
// and destroyed on that thread; its handlers run there too, so they may only read data that no
// other thread changes (precomputed reply bytes).
#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

#include "stand_in_backend.h"

namespace bench_support {
class StandInThread {
public:
    // `script` runs on the server's thread before it starts listening.
    explicit StandInThread(const std::function<void(StandInBackend &)> &script) {
        m_thread.setObjectName(QStringLiteral("stand-in server"));
        m_thread.start();
        m_context = std::make_unique<QObject>();
        m_context->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_context.get(),
            [this, &script] {
                m_backend = new StandInBackend;
                m_backend->setRecording(false);
                script(*m_backend);
                if (m_backend->start())
                    m_origin = m_backend->origin();
            },
            Qt::BlockingQueuedConnection);
    }

    ~StandInThread() {
        QMetaObject::invokeMethod(
            m_context.get(), [this] { delete m_backend; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    StandInThread(const StandInThread &) = delete;
    StandInThread &operator=(const StandInThread &) = delete;

    bool listening() const { return !m_origin.isEmpty(); }
    QString origin() const { return m_origin; } // "http://127.0.0.1:PORT", empty if it could not listen

private:
    QThread m_thread;
    std::unique_ptr<QObject> m_context; // lives on m_thread: the target of the calls made there
    StandInBackend *m_backend = nullptr;
    QString m_origin;
};
} // namespace bench_support
