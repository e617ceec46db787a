#pragma once
// What the benchmarks share: pointing the gateway at the stand-in server, running a task to its
// end on the window's thread, measuring that thread's longest stall, and paying the program's
// one-time start costs before measuring.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/console.h"
#include "core/json.h"
#include "core/settings.h"
#include "startup/local_time_zone.h"
#include "utils/http_service.h"
#include "widgets/input/person_list_view.h"
#include "widgets/style/app_style.h"
#include "widgets/style/widget_style.h"

namespace bench_support {
// Each benchmark's process is set up as the program's is, before its main runs.
inline const bool kLocalTimeZonePinned = (pinLocalTimeZone(), true);
// Every backend host the gateway reads, pointed at the stand-in server.
inline void pointHostsAt(const QString &origin) {
    for (const char *k : {"primary_host", "fallback_host", "laravel_host", "sports_host"})
        Settings::setOverride(QString::fromLatin1(k), origin);
}

// The gateway as a measured page meets it: every host at the stand-in server, a session at school
// 501 that is always online, and no console lines (writing them would count against the page).
inline void useStandIn(const QString &origin) {
    pointHostsAt(origin);
    Console::setSink([](const QString &) {});
    auto &hooks = HttpService::instance().hooks();
    hooks.schoolId = [] { return QStringLiteral("501"); };
    hooks.token = [] { return QStringLiteral("bench"); };
    hooks.connected = []() -> QCoro::Task<bool> { co_return true; };
}

// Runs the task to its end, serving events meanwhile.
inline void runSync(QCoro::Task<> task) {
    QEventLoop loop;
    bool done = false;
    auto runner = [&](QCoro::Task<> t) -> QCoro::Task<> {
        co_await std::move(t);
        done = true;
        loop.quit();
    };
    auto r = runner(std::move(task));
    if (!done)
        loop.exec();
}

// Serves events until `busy` turns false (a page's own load, started after its first frame), for
// at most ten seconds.
template <class Busy>
void serveWhile(Busy busy) {
    QElapsedTimer wait;
    wait.start();
    while (busy() && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <class T>
T runSync(QCoro::Task<T> task) {
    std::optional<T> out;
    auto wrap = [&](QCoro::Task<T> t) -> QCoro::Task<> { out.emplace(co_await std::move(t)); };
    runSync(wrap(std::move(task)));
    return std::move(*out);
}

// The JSON library's own parse of the bytes (`Json::parse`, exceptions off): the yardstick the
// "times the parse" goals are set against. The program reads replies through the engine's
// parseJson/tryParseJson, whose fast reader is several times quicker on well-formed replies.
// The result is kept (and dropped) so the parse is neither skipped nor warned about.
inline void libraryParse(const QByteArray &bytes) {
    const Json parsed = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    static_cast<void>(parsed.is_discarded());
}

// CPU time the calling thread has used so far, in milliseconds (0 where there is no such clock):
// beside a wall time it tells work on the window's thread from waiting for replies.
inline double threadCpuMs() {
#ifdef CLOCK_THREAD_CPUTIME_ID
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
#else
    return 0;
#endif
}

// The window thread's longest stall: how late a 5 ms timer fires.
class StallMeter : public QObject {
public:
    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_worst = std::max(m_worst, double(m_clock.nsecsElapsed()) / 1e6 - 5.0);
            m_clock.restart();
        });
    }
    void start() {
        m_worst = 0;
        m_clock.start();
        m_timer.start();
    }
    double stop() {
        m_timer.stop();
        return m_worst;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_worst = 0;
};

// The running program has its widget style, has loaded its fonts and shown its window long before a
// list opens; a first list shown here pays that once, outside any measured stretch.
inline void warmUpFirstList() {
    WidgetStyle::ensureInstalled();
    AppFonts::ensureLoaded();
    PersonListView warm;
    warm.setRows({KPersonRow{QStringLiteral("Warm-up")}});
    warm.show();
    QCoreApplication::processEvents();
}
} // namespace bench_support
