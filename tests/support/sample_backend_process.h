#pragma once
// The sample backend program (tools/sample_backend) run as a separate process on a free loopback
// port, as `make run` runs it; its log lines (one per call) can be read as they come.
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <memory>

#include "test_util.h"

class SampleBackendProcess {
public:
    // Starts it and waits for its address; an empty `error()` when it listens.
    bool start() {
        const QString exe = QStringLiteral(QUORVALE_BIN_DIR "/sample_backend");
        if (!QFileInfo(exe).isExecutable())
            return fail(QStringLiteral("not built: ") + exe);
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        m_process->start(exe, {QStringLiteral("--port"), QStringLiteral("0")});
        if (!m_process->waitForStarted(5000))
            return fail(QStringLiteral("did not start"));
        QByteArray out;
        const bool listening = testutil::waitUntil([&] {
            out += m_process->readAllStandardOutput();
            return out.contains('\n');
        }, 10000);
        const QByteArray line = out.left(out.indexOf('\n'));
        const QByteArray prefix("Sample backend on ");
        if (!listening || !line.startsWith(prefix + "http://127.0.0.1:"))
            return fail(QString::fromUtf8(line + m_process->readAllStandardError()));
        m_origin = QString::fromUtf8(line.mid(prefix.size()));
        return true;
    }

    void stop() {
        if (!m_process)
            return;
        m_process->kill();
        m_process->waitForFinished(5000);
        m_process.reset();
    }
    ~SampleBackendProcess() { stop(); }

    QString origin() const { return m_origin; }
    QString error() const { return m_error; }
    // The log lines written since the last call.
    QStringList takeLog() {
        if (!m_process)
            return {};
        m_log += QString::fromUtf8(m_process->readAllStandardError());
        const qsizetype end = m_log.lastIndexOf(QLatin1Char('\n'));
        if (end < 0)
            return {};
        const QStringList lines = m_log.left(end).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        m_log.remove(0, end + 1);
        return lines;
    }

private:
    bool fail(const QString &why) {
        m_error = why;
        return false;
    }
    std::unique_ptr<QProcess> m_process;
    QString m_origin, m_error, m_log;
};
