// Shared main of the test executables: a QApplication (offscreen) around GoogleTest.
#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "plugins/plugins.h"
#include "startup/local_time_zone.h"
#include "utils/network/exit_safe_client.h"
#include "widgets/kit_accessibility.h"
#include "widgets/style/widget_style.h"

int main(int argc, char **argv) {
    // Run by hand rather than by ctest (whose environment sets them), every host is still a closed
    // port on loopback: a test never reaches the real backend.
    for (const char *host : {"QUORVALE_PRIMARY_HOST", "QUORVALE_FALLBACK_HOST", "QUORVALE_LARAVEL_HOST", "QUORVALE_SPORTS_HOST",
                             "QUORVALE_UPDATE_FEED_HOST", "QUORVALE_ADDRESS_SEARCH_HOST"})
        if (qEnvironmentVariableIsEmpty(host))
            qputenv(host, "http://127.0.0.1:9");
    pinLocalTimeZone(); // as the program does
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("QuorvaleTests");
    QCoreApplication::setApplicationName("QuorvaleTests");
    // The program formats with its own language's locale (English on a desktop set to a language
    // it has no texts for), never the desktop's; the tests read English unless they pick another.
    QLocale::setDefault(QLocale(QLocale::English));
    // As the program does before any widget is built: how every widget reads, and the look. A test
    // run alone then reads a page as the whole run does.
    KitAccessibility::ensureInstalled();
    WidgetStyle::ensureInstalled();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // Requests the last test left running end first (their backend has gone, so they fail soon):
    // the process-wide clients are deleted with the application, and a reply deleted with its
    // client never resumes the task waiting for it, which the leak check at exit would report.
    QElapsedTimer waited;
    waited.start();
    while (exitSafeClientsBusy() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // What the last test left queued runs before the application goes: a navigation result is
    // handed to its waiting task at the next turn of the loop, and a task that was never given
    // that turn would stay suspended and show up in the leak check at exit (make sanitize).
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Plug-ins a test left registered hold Qt objects: as in the program, they go while the
    // application object still exists, not among the process's last static destructors.
    Plugins::clear();
    return result;
}
