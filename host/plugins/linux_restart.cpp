#include "linux_restart.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include "core/console.h"
#include "launcher.h"

QCoro::Task<bool> LinuxRestart::restartApp() {
    // The new copy waits for this one's lock, which is let go only as this run ends.
    QProcess next;
    next.setProgram(QCoreApplication::applicationFilePath());
    next.setArguments(m_arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRestartOfVariable), QString::number(QCoreApplication::applicationPid()));
    next.setProcessEnvironment(env);
    if (!next.startDetached()) {
        Console::line(QStringLiteral("Restart: could not start a new instance"));
        co_return false;
    }
    // Quit at the next turn, so the caller's own step can finish first.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    co_return true;
}
