// Large replies: a stand-in reply of 10 000 schools and one of 10 000 learners (about 1 KB each)
// through the gateway into records and into a shown list, beside parsing the same bytes alone.
// While it runs, a 5 ms timer on the window's thread measures its longest stall (the timer's
// lateness), and the resident memory after the list is shown is set against the reply's size.
// Usage: bench_large_reply [rows=10000]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

#include "core/console.h"
#include "models/learners/learners_modal.h"
#include "services/channels/channel_services.h"
#include "bench_support.h"
#include "stand_in_thread.h"
#include "stores/kv_store.h"
#include "utils/http_service.h"
#include "utils/off_thread_reader.h"
#include "utils/urls.h"
#include "widgets/input/person_list_view.h"

namespace large_reply_bench_detail {
using bench_support::runSync;
using bench_support::StallMeter;
double residentMb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

QList<LearnersModal> readLearners(const Json &value) {
    QList<LearnersModal> out;
    const Json &list = value.is_object() && value.contains("data") ? value["data"] : value;
    if (!list.is_array())
        return out;
    out.reserve(qsizetype(list.size()));
    for (const Json &item : list)
        out.append(LearnersModal::fromJson(item));
    return out;
}

QCoro::Task<QList<LearnersModal>> fetchLearners() {
    Json params{{"SID", "77"}};
    GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getLearners"));
    QList<LearnersModal> list = co_await OffThreadReader::read(std::move(r.value), &readLearners);
    co_return list;
}

struct Figures {
    double replyMb = 0, parseMs = 0, totalMs = 0, worstStallMs = 0, memoryMb = 0;
};

template <class Fetch, class ToRows>
Figures measure(const QByteArray &body, Fetch fetch, ToRows toRows) {
    Figures f;
    f.replyMb = body.size() / 1048576.0;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 3; ++i)
        bench_support::libraryParse(body);
    f.parseMs = double(t.nsecsElapsed()) / 3e6;

    const double before = residentMb();
    StallMeter meter;
    meter.start();
    t.restart();
    auto records = runSync(fetch());
    auto *view = new PersonListView();
    view->resize(600, 800);
    view->setRows(toRows(records));
    view->show();
    QCoreApplication::processEvents(); // the first paint of the list
    f.totalMs = double(t.nsecsElapsed()) / 1e6;
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    f.worstStallMs = meter.stop();
    f.memoryMb = residentMb() - before;
    view->deleteLater();
    return f;
}

void print(const char *what, const Figures &f) {
    const double ratio = f.totalMs / f.parseMs;
    std::printf("large_reply %s: reply %.1f MB; Json::parse alone %.1f ms; gateway + records + shown list %.1f ms "
                "(ratio %.2f, goal < 3: %s); longest window-thread stall %.1f ms (goal < 50: %s); "
                "memory after the list is shown +%.1f MB (%.2fx the reply, goal < 3: %s)\n",
                what, f.replyMb, f.parseMs, f.totalMs, ratio, ratio < 3 ? "met" : "NOT met", f.worstStallMs,
                f.worstStallMs < 50 ? "met" : "NOT met", f.memoryMb, f.memoryMb / f.replyMb,
                f.memoryMb / f.replyMb < 3 ? "met" : "NOT met");
}
} // namespace large_reply_bench_detail

int main(int argc, char **argv) {
    using namespace large_reply_bench_detail;
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 10000;
    QTemporaryDir dir;
    KvStore::setFolder(dir.path());
    Console::setSink([](const QString &) {});

    Json schools = Json::array(), learners = Json::array();
    for (int i = 0; i < n; ++i) {
        schools.push_back(Json{{"Role", "Teacher"}, {"ChannelID", std::to_string(1000 + i)},
                               {"SchoolName", "Sample School " + std::to_string(i)}, {"roleId", "3"},
                               {"roleDesc", "Teacher"}, {"Active", "1"}, {"Logo", "logos/" + std::to_string(i) + ".png"},
                               {"Description", std::string(820, char('a' + i % 26))}});
        learners.push_back(Json{{"ID", std::to_string(i)}, {"Name", "Learner"}, {"Surname", "Number " + std::to_string(i)},
                                {"RegKlas", "8A"}, {"Graad", "8"}, {"Status", "1"}, {"Foto", ""},
                                {"Notes", std::string(860, char('a' + i % 26))}});
    }
    // The bodies are printed once beforehand, and the stand-in server sends them from a thread of
    // its own: neither the printing nor the sending is the client's work on the window's thread.
    const QByteArray schoolBody = dumpJson(Json{{"success", true}, {"data", schools}});
    const QByteArray learnerBody = dumpJson(Json{{"success", true}, {"data", learners}});
    schools = Json();
    learners = Json();
    bench_support::StandInThread backend([&](StandInBackend &b) {
        b.replyRaw("getUserChannelV2", 200, schoolBody);
        b.replyRaw("getLearners", 200, learnerBody);
    });
    if (!backend.listening())
        return 1;
    bench_support::pointHostsAt(backend.origin());
    auto schoolRows = [](const std::optional<QList<ChannelsModel>> &list) {
        QList<KPersonRow> rows;
        for (const ChannelsModel &c : list.value_or(QList<ChannelsModel>{}))
            rows.append(KPersonRow{c.SchoolName, {}, c.roleDesc});
        return rows;
    };
    auto learnerRows = [](const QList<LearnersModal> &list) {
        QList<KPersonRow> rows;
        for (const LearnersModal &m : list)
            rows.append(KPersonRow{m.name + QLatin1Char(' ') + m.surname, {}, m.regKlas});
        return rows;
    };
    auto fetchSchools = [] { return ChannelServices::fetchChannels(QStringLiteral("u1")); };
    // One untimed turn of each first: the one-time costs of a first reply of each kind and of a
    // first long list (the worker's heap, the style's scroll bar, the glyphs) are paid by the
    // running program long before, and would otherwise land on whichever turn comes first.
    bench_support::warmUpFirstList();
    (void)measure(schoolBody, fetchSchools, schoolRows);
    (void)measure(learnerBody, [] { return fetchLearners(); }, learnerRows);

    const Figures s = measure(schoolBody, fetchSchools, schoolRows);
    const Figures l = measure(learnerBody, [] { return fetchLearners(); }, learnerRows);
    Console::setSink({});
    print("schools", s);
    print("learners", l);
    return 0;
}
