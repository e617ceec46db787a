// A school of 10 000 learners (about 1 KB each): the stand-in reply fetched through the gateway by
// the learner controller ("getChannelLearners", kept in its offline cache), read into records and
// shown in the learner list, beside parsing the same bytes with the JSON parser alone; and a class
// of 2 000 learners through the class controller. A 5 ms timer on the window's thread measures
// the longest stretch it was blocked.
// Usage: bench_learners [school=10000] [class=2000]
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "controllers/learners/class_controller.h"
#include "controllers/learners/learner_controller.h"
#include "core/console.h"
#include "core/di.h"
#include "bench_support.h"
#include "stand_in_backend.h"
#include "stores/kv_store.h"
#include "widgets/input/person_list_view.h"
#include "widgets/input/person_rows.h"

namespace learners_bench_detail {
using bench_support::runSync;
using bench_support::StallMeter;
Json learner(int i) {
    const std::string n = std::to_string(i);
    return Json{{"ID", n},
                {"UID", ""},
                {"Name", "Learner"},
                {"Surname", "Number " + n},
                {"RegKlas", std::to_string(8 + i % 5) + "A"},
                {"Ouderdom", "15"},
                {"Geslag", i % 2 ? "F" : "M"},
                {"Graad", std::to_string(8 + i % 5)},
                {"Toelatingsnommer", "SHS" + n},
                {"Status", "Active"},
                {"Foto", ""},
                {"FullName", "Learner Number " + n},
                {"_isAbsent", false},
                {"_isPresent", true},
                {"_isHasRollCall", true},
                {"SamsNr", "88" + n},
                {"DOB", "2010-05-14"},
                {"IDNumber", "1005145009087"},
                {"medical_aid_name", "Discovery Health"},
                {"medical_aid_number", "31000" + n},
                {"HomeLanguage", "English"},
                {"Address1", "12 Jacaranda Street"},
                {"Address2", "Sample Town"},
                {"Parents", "Mr and Mrs Number " + n},
                {"description", std::string(560, char('a' + i % 26))}};
}

QByteArray body(int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(learner(i));
    return dumpJson(Json{{"success", true}, {"data", list}});
}

struct Figures {
    double replyMb = 0, parseMs = 0, totalMs = 0, worstStallMs = 0;
    double loadStallMs = 0, rowsMs = 0, showMs = 0; // the stall while loading; making the rows; showing them
    int shown = 0;
};

double parseAlone(const QByteArray &bytes) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 3; ++i)
        bench_support::libraryParse(bytes);
    return double(t.nsecsElapsed()) / 3e6;
}

// Loads through `load`, then shows the controller's list in the learner list and paints it once.
template <class Load, class Rows>
Figures measure(const QByteArray &bytes, Load load, Rows rows) {
    Figures f;
    f.replyMb = bytes.size() / 1048576.0;
    f.parseMs = parseAlone(bytes);
    StallMeter meter;
    meter.start();
    QElapsedTimer t;
    t.start();
    runSync(load());
    QCoreApplication::processEvents();
    f.loadStallMs = meter.stop();
    meter.start();
    QElapsedTimer phase;
    phase.start();
    QList<KPersonRow> list = rows();
    f.rowsMs = double(phase.nsecsElapsed()) / 1e6;
    phase.restart();
    auto *view = new PersonListView();
    view->resize(600, 800);
    view->setRows(list);
    view->show();
    QCoreApplication::processEvents(); // the first paint of the list
    f.showMs = double(phase.nsecsElapsed()) / 1e6;
    f.totalMs = double(t.nsecsElapsed()) / 1e6;
    f.shown = view->count();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    f.worstStallMs = std::max(f.loadStallMs, meter.stop());
    view->deleteLater();
    return f;
}

void print(const char *what, const Figures &f) {
    const double ratio = f.totalMs / f.parseMs;
    std::printf("learners %s: %d rows, reply %.1f MB; Json::parse alone %.1f ms; gateway + records + shown list %.1f ms "
                "(ratio %.2f, goal < 3: %s); longest window-thread stall %.1f ms (goal < 100: %s) [while loading %.1f ms; "
                "list rows made in %.1f ms, shown and painted in %.1f ms]\n",
                what, f.shown, f.replyMb, f.parseMs, f.totalMs, ratio, ratio < 3 ? "met" : "NOT met", f.worstStallMs,
                f.worstStallMs < 100 ? "met" : "NOT met", f.loadStallMs, f.rowsMs, f.showMs);
}
} // namespace learners_bench_detail

int main(int argc, char **argv) {
    using namespace learners_bench_detail;
    using bench_support::warmUpFirstList;
    QApplication app(argc, argv);
    const int schoolSize = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 10000;
    const int classSize = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 2000;
    QTemporaryDir dir;
    KvStore::setFolder(dir.path());
    StandInBackend backend;
    backend.setRecording(false);
    if (!backend.start())
        return 1;
    bench_support::useStandIn(backend.origin());

    // The bodies are printed once beforehand: the stand-in server shares the window's thread.
    const QByteArray school = body(schoolSize);
    const QByteArray cls = body(classSize);
    backend.replyRaw("getChannelLearners", 200, school);
    backend.replyRaw("getChildrenDetails", 200, cls);
    auto &learners = Di::put<LearnerController>();
    auto &classes = Di::put<ClassController>();
    runSync(learners.fetchLearners()); // warm-up
    warmUpFirstList();

    const Figures s = measure(school, [&learners] { return learners.fetchLearners(); }, [&learners] {
        QList<KPersonRow> rows;
        rows.reserve(learners.channelLearners.get().size());
        for (const LearnersModal &l : learners.channelLearners.get())
            rows.append(PersonRows::learnerSheetRow(l));
        return rows;
    });
    const Figures c = measure(
        cls, [&classes] { return [](ClassController *cc) -> QCoro::Task<> { co_await cc->getChildrenPerClass("406", 0); }(&classes); },
        [&classes] {
            QList<KPersonRow> rows;
            for (const LearnersModal &l : classes.gLearnesList.get())
                rows.append(PersonRows::learnerSheetRow(l));
            return rows;
        });
    Console::setSink({});
    print("school list", s);
    print("class list", c);
    return 0;
}
