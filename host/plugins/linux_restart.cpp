#include "linux_restart.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include "core/console.h"

QCoro::Task<bool> LinuxRestart::restartApp() {
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), m_arguments)) {
        Console::line(QStringLiteral("Restart: could not start a new instance"));
        co_return false;
    }
    // Quit at the next turn, so the caller's own step can finish first.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    co_return true;
}
