#pragma once
// The sample backend program (tools/sample_backend) run as a separate process on a free loopback
// port, as `make run` runs it; its log lines (one per call) can be read as they come.
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTcpSocket>
#include <QUrl>
#include <memory>

#include "test_util.h"
#include "turn_watch.h"

class SampleBackendProcess {
public:
    // Starts it and waits for its address; an empty `error()` when it listens. `today` (when
    // valid) is the day it takes for today, for records that depend on the date; `more` are
    // further options (a bad network in front of it: "--network", "status=503").
    bool start(QDate today = {}, const QStringList &more = {}) {
        const QString exe = QStringLiteral(QUORVALE_BIN_DIR "/sample_backend");
        if (!QFileInfo(exe).isExecutable())
            return fail(QStringLiteral("not built: ") + exe);
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        QStringList args{QStringLiteral("--port"), QStringLiteral("0")};
        if (today.isValid())
            args << QStringLiteral("--today") << today.toString(Qt::ISODate);
        args << more;
        m_process->start(exe, args);
        if (!m_process->waitForStarted(5000 * testutil::kBuildSlowdown))
            return fail(QStringLiteral("did not start"));
        // Reading the sample school's files takes it a few seconds, many more in the sanitizers'
        // build on a loaded machine.
        const int listenMs = 10000 * testutil::kBuildSlowdown;
        QByteArray out;
        const bool listening = testutil::waitUntil([&] {
            out += m_process->readAllStandardOutput();
            return out.contains('\n');
        }, listenMs);
        if (!listening)
            return fail(QStringLiteral("did not say where it listens within %1 s; %2")
                            .arg(listenMs / 1000).arg(QString::fromUtf8(out + m_process->readAllStandardError())));
        const QByteArray line = out.left(out.indexOf('\n'));
        const QByteArray prefix("Sample backend on ");
        if (!line.startsWith(prefix + "http://127.0.0.1:"))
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

    // Empty while it runs and answers; else what became of it ("ended by signal 11", "ended with
    // exit code 1", "stopped answering"), with the last lines it wrote. A program still running is
    // asked the reachability check the client sends, and given a few seconds under a loaded machine.
    QString lost() {
        if (!m_process)
            return QStringLiteral("was never started");
        QString why;
        if (m_process->state() == QProcess::NotRunning || m_process->waitForFinished(0))
            why = ended();
        else if (!answers(8000))
            why = m_process->waitForFinished(0) ? ended() : QStringLiteral("stopped answering (no reply in 8 s)");
        if (why.isEmpty())
            return {};
        takeLog();
        const QString last = (m_recent + QStringList{m_log.trimmed()}).join(QStringLiteral("\n    ")).trimmed();
        return last.isEmpty() ? why : why + QStringLiteral("; its last lines:\n    ") + last;
    }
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
        for (const QString &line : lines)
            if (!line.startsWith(QLatin1String("GET /controller.php "))) // the reachability checks, lost()'s too
                m_recent = (m_recent << line).mid(qMax<qsizetype>(0, m_recent.size() - 3));
        return lines;
    }

private:
    QString ended() const {
        if (m_process->exitStatus() == QProcess::CrashExit)
            return QStringLiteral("ended by signal %1").arg(m_process->exitCode()); // on Unix, the signal's number
        return QStringLiteral("ended with exit code %1").arg(m_process->exitCode());
    }
    // Whether the program answers a request within `ms`.
    bool answers(int ms) const {
        const QUrl url(m_origin);
        QTcpSocket socket;
        socket.connectToHost(url.host(), quint16(url.port()));
        if (!socket.waitForConnected(ms))
            return false;
        socket.write("GET /controller.php HTTP/1.1\r\nHost: " + url.authority().toLatin1() + "\r\nConnection: close\r\n\r\n");
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        while (!got.contains("\r\n") && clock.elapsed() < ms && socket.waitForReadyRead(int(ms - clock.elapsed())))
            got += socket.readAll();
        return got.startsWith("HTTP/");
    }
    bool fail(const QString &why) {
        m_error = why;
        return false;
    }
    std::unique_ptr<QProcess> m_process;
    QString m_origin, m_error, m_log;
    QStringList m_recent; // the last log lines taken

};
