// The classroom pages with many learners: the learner management page fed a school of 10 000
// learners page by page (50 a page, as the sample school answers) until its list holds them all,
// and the class management page showing a class of 2 000 in its grid; each beside parsing the
// same reply bytes with the JSON parser alone. A 5 ms timer on the window's thread measures the
// longest stretch it was blocked, and that thread's CPU time is given beside the wall time (which
// includes waiting for the replies). The stand-in server runs on a thread of its own. Both pages
// open inside a window already on screen, as the navigator shows every page in the program's one
// window (whose picture memory is there long before a page opens).
// Usage: bench_classes [school=10000] [class=2000]
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "controllers/classroom/class_roster.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "core/console.h"
#include "core/di.h"
#include "bare_client.h"
#include "utils/urls.h"
#include "stand_in_thread.h"
#include "stores/kv_store.h"
#include "views/classroom/class_management_page.h"
#include "views/classroom/learner_grid.h"
#include "views/classroom/learner_management_page.h"

namespace classes_bench_detail {
using bench_support::runSync;
using bench_support::StallMeter;
constexpr int kPage = 50;

Json learner(int i) {
    const std::string n = std::to_string(i);
    return Json{{"ID", n},           {"Name", "Learner"},        {"Surname", "Number " + n}, {"RegKlas", "10A"},
                {"Graad", "10"},     {"Toelatingsnommer", "SHS" + n}, {"FullName", "Learner Number " + n},
                {"_isAbsent", i % 7 == 1}, {"_isPresent", i % 7 != 1}, {"_isHasRollCall", i % 11 != 0},
                {"_isOnBus", i % 13 == 0}, {"SamsNr", "88" + n},  {"Address1", "12 Jacaranda Street"},
                {"description", std::string(400, char('a' + i % 26))}};
}

QByteArray body(int from, int count) {
    Json list = Json::array();
    for (int i = from; i < from + count; ++i)
        list.push_back(learner(i));
    return dumpJson(Json{{"success", true}, {"data", list}});
}

// `Json::parse` of every reply, the goal's yardstick; `engine`: the program's own parse instead.
double parseAlone(const std::vector<QByteArray> &bodies, bool engine = false) {
    QElapsedTimer t;
    t.start();
    for (const QByteArray &b : bodies) {
        if (engine)
            (void)tryParseJson(b);
        else
            bench_support::libraryParse(b);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

void print(const char *what, int shown, double mb, double parseMs, double totalMs, double busyMs, double stallMs, double bareMs) {
    const double ratio = totalMs / parseMs;
    std::printf("classes %s: bare client fetching and parsing the same replies %.1f ms (%.2f times the parse); the page is %.2f "
                "times that\n",
                what, bareMs, bareMs / parseMs, totalMs / bareMs);
    std::printf("classes %s: %d learners shown, replies %.1f MB; Json::parse alone %.1f ms; page (gateway + records + grid) "
                "%.1f ms (ratio %.2f, goal < 3: %s; window thread busy %.1f ms, %.2f times the parse); longest window-thread "
                "stall %.1f ms (goal < 100: %s)\n",
                what, shown, mb, parseMs, totalMs, ratio, ratio < 3 ? "met" : "NOT met", busyMs, busyMs / parseMs, stallMs,
                stallMs < 100 ? "met" : "NOT met");
}
} // namespace classes_bench_detail

int main(int argc, char **argv) {
    using namespace classes_bench_detail;
    QApplication app(argc, argv);
    const int schoolSize = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 10000;
    const int classSize = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 2000;
    QTemporaryDir dir;
    KvStore::setFolder(dir.path());
    // The replies are printed beforehand; the server's thread only reads them.
    auto pages = std::make_shared<std::vector<QByteArray>>();
    for (int from = 0; from < schoolSize; from += kPage)
        pages->push_back(body(from, std::min(kPage, schoolSize - from)));
    const QByteArray empty = dumpJson(Json{{"success", true}, {"data", Json::array()}});
    const QByteArray cls = body(0, classSize);
    bench_support::StandInThread backend([pages, empty, cls](StandInBackend &b) {
        b.replyWith(QStringLiteral("getAllLearners"), [pages, empty](const StandInRequest &r) {
            const size_t i = size_t(r.field(QStringLiteral("pageIndex")).toInt());
            StandInReply out;
            out.body = i < pages->size() ? (*pages)[i] : empty;
            return out;
        });
        b.replyRaw("getClassesTypes", 200, dumpJson(Json{{"success", true}, {"data", Json::array()}}));
        b.replyRaw("getAllDiscipline", 200, empty);
        b.replyRaw("getChildrenDetails", 200, cls);
    });
    if (!backend.listening())
        return 1;
    bench_support::useStandIn(backend.origin());
    Di::put<MiscellaneousController>();
    Di::put<UserController>();
    auto &classes = Di::put<ClassController>();
    bench_support::warmUpFirstList();
    QWidget window;
    window.resize(1200, 900);
    window.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    // The learner management page, page after page until the backend has no more.
    double schoolMb = 0;
    for (const QByteArray &b : *pages)
        schoolMb += b.size() / 1048576.0;
    const double schoolParse = parseAlone(*pages);
    const double schoolEngineParse = parseAlone(*pages, true);
    std::vector<bench_support::FormFields> schoolRequests;
    for (size_t i = 0; i < pages->size(); ++i)
        schoolRequests.push_back({{"path", "getAllLearners"}, {"pageIndex", QString::number(i)}});
    const double schoolBare = bench_support::bareFetchAll(QUrl(URLS::keyControllerUrl()), schoolRequests);
    StallMeter meter;
    meter.start();
    QElapsedTimer t;
    t.start();
    double cpu0 = bench_support::threadCpuMs();
    auto *lm = new LearnerManagementPage();
    lm->setParent(&window);
    lm->setGeometry(0, 0, 1000, 800);
    lm->show();
    // The page asks for its first page itself.
    bench_support::serveWhile([lm] { return lm->grid()->gridModel()->rowCount() == 0 || lm->isLoadingPage(); });
    while (lm->hasMore())
        runSync(lm->nextPage());
    QCoreApplication::processEvents();
    const double schoolMs = double(t.nsecsElapsed()) / 1e6;
    const double schoolBusy = bench_support::threadCpuMs() - cpu0;
    const int schoolShown = lm->grid()->gridModel()->rowCount();
    const double schoolStall = meter.stop();
    lm->deleteLater();

    // The class management page with one class of many learners.
    ClassesModel c;
    c.id = QStringLiteral("404");
    c.vakPrefix = QStringLiteral("10A");
    classes.selectedClass.set(c);
    const double classParse = parseAlone({cls});
    const double classEngineParse = parseAlone({cls}, true);
    const double classBare = bench_support::bareFetchAll(QUrl(URLS::keyControllerUrl()), {{{"path", "getChildrenDetails"}}});
    meter.start();
    t.restart();
    cpu0 = bench_support::threadCpuMs();
    auto *page = new ClassManagementPage(&window);
    page->setGeometry(window.rect());
    page->show();
    bench_support::serveWhile([page] { return page->roster()->loading(); });
    QCoreApplication::processEvents();
    const double classMs = double(t.nsecsElapsed()) / 1e6;
    const double classBusy = bench_support::threadCpuMs() - cpu0;
    const int classShown = page->grid()->gridModel()->rowCount();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const double classStall = meter.stop();
    page->deleteLater();

    Console::setSink({});
    std::printf("classes: Json::parse of the school's pages %.1f ms, of the class %.1f ms; the engine's parse %.1f and %.1f ms\n",
                schoolParse, classParse, schoolEngineParse, classEngineParse);
    print("learner management (page by page)", schoolShown, schoolMb, schoolParse, schoolMs, schoolBusy, schoolStall, schoolBare);
    print("class management grid", classShown, cls.size() / 1048576.0, classParse, classMs, classBusy, classStall, classBare);
    return 0;
}
