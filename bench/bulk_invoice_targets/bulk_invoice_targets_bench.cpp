// A school of 3 000 learners (the stand-in's "getChannelLearners" reply) loaded into the bulk
// invoice wizard through the learner controller, the grade choice filtered by three grades, then
// 200 learners ticked one at a time in the individual choice's list; beside parsing the same
// bytes with the JSON parser alone. A 5 ms timer on the window's thread measures its longest stall.
// Usage: bench_bulk_invoice_targets [learners=3000] [ticks=200]
#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>
#include <cstdio>

#include "bench_support.h"
#include "controllers/learners/learner_controller.h"
#include "core/console.h"
#include "core/di.h"
#include "stand_in_backend.h"
#include "stores/kv_store.h"
#include "views/fee_billing/fees_bulk_invoice_wizard.h"

namespace bulk_invoice_targets_bench_detail {
// Everything follows from i, so each run gets the same school. Learner 7 has ID 5007, grade 8 + 7
// % 5 = 10 and class 10A. The 400 letters of description bring the reply nearer to a bulky record,
// which both the parse and the load must get through.
Json learner(int i) {
    const std::string n = std::to_string(5000 + i);
    return Json{{"ID", n},           {"UID", ""},         {"Name", "Learner"},  {"Surname", "Number " + n},
                {"RegKlas", std::to_string(8 + i % 5) + "A"}, {"Graad", std::to_string(8 + i % 5)},
                {"Status", "Active"}, {"FullName", "Learner Number " + n}, {"SamsNr", "88" + n},
                {"DOB", "2010-05-14"}, {"Address1", "12 Jacaranda Street"}, {"Parents", "Mr and Mrs Number " + n},
                {"description", std::string(400, char('a' + i % 26))}};
}

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }
} // namespace bulk_invoice_targets_bench_detail

int main(int argc, char **argv) {
    using namespace bulk_invoice_targets_bench_detail;
    QApplication app(argc, argv);
    // A missing argument takes the default; text that is not a number converts to 0 and is raised
    // to 1.
    const int count = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 3000;
    const int ticks = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 200;
    QTemporaryDir dir;
    KvStore::setFolder(dir.path());
    StandInBackend backend;
    backend.setRecording(false);
    if (!backend.start())
        return 1;
    bench_support::useStandIn(backend.origin());

    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(learner(i));
    // Printed once before any clock starts, so building the reply is in none of the times. The
    // same bytes go to the parser and to the page, which makes the ratio a fair one.
    const QByteArray bytes = dumpJson(Json{{"success", true}, {"data", list}});
    backend.replyRaw("getChannelLearners", 200, bytes);
    // The structure's id of 1 is the one selected in the wizard further down; change both
    // together.
    backend.replyRaw("fees_getFeeStructures", 200,
                     dumpJson(Json{{"success", true}, {"data", Json::array({Json{{"fee_structure_id", 1}, {"name", "Tuition"}, {"amount", 4500}}})}}));
    bench_support::warmUpFirstList();

    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 3; ++i)
        bench_support::libraryParse(bytes);
    // The mean of three parses, and the divisor of the ratio printed at the end.
    const double parseMs = ms(t) / 3;

    Di::put<LearnerController>();
    bench_support::StallMeter meter;
    meter.start();
    // This clock is read twice without a restart: after the load, and again after the filter for
    // the combined time.
    t.restart();
    auto *page = new FeesBulkInvoiceWizard();
    page->resize(1100, 900);
    // The wait below tests the empty list as well as the loading flag. Before the first frame the
    // load has not begun, so the flag alone could end the wait at once.
    page->show();
    // The page starts its own load after its first frame (a second load here would fetch the
    // learners twice).
    bench_support::serveWhile([page] { return page->wizard()->loadedLearners().isEmpty() || page->wizard()->isLoading(); });
    QCoreApplication::processEvents();
    const double loadMs = ms(t);
    QElapsedTimer f;
    f.start();
    auto *wizard = page->wizard();
    wizard->setStructureSelected(1, true);
    wizard->nextStep();
    wizard->setTargetType(QStringLiteral("grade"));
    for (const char *g : {"8", "10", "12"})
        wizard->setGradeSelected(QString::fromLatin1(g), true);
    // Grades 8 to 12 are spread evenly, so three of the five hold 1800 of 3000 learners. The
    // printed figure shows whether the filter took effect.
    const int targeted = int(wizard->targetLearnerIds().size());
    QCoreApplication::processEvents();
    const double filterMs = ms(f);
    const double loadAndFilterMs = ms(t);
    // Stopped here and started again after the switch to the individual choice, so filling that
    // list counts in neither stall.
    const double loadStall = meter.stop();

    wizard->setTargetType(QStringLiteral("individual"));
    QCoreApplication::processEvents();
    meter.start();
    QAbstractItemModel *model = page->learnerList()->model();
    double worstTick = 0;
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < ticks; ++i) {
        QElapsedTimer one;
        one.start();
        // Spreads the ticks over the whole list: 3000 / 200 = 15, so rows 0, 15, 30 up to 2985.
        // Setting the check state through the model takes the path a view's checkbox takes.
        model->setData(model->index(i * (count / ticks), 0), Qt::Checked, Qt::CheckStateRole);
        // Inside the timed span, so that a tick's cost includes the events and redrawing it sets
        // off.
        QCoreApplication::processEvents();
        worstTick = std::max(worstTick, ms(one));
    }
    const double ticksMs = ms(all);
    const double tickStall = meter.stop();
    Console::setSink({});
    const double ratio = loadAndFilterMs / parseMs;
    // The stall goal covers both phases, so the worse of the two is judged.
    const double worstStall = std::max(loadStall, tickStall);
    std::printf("bulk invoice targets: %d learners (reply %.1f MB), %d targeted by three grades, %lld ticked\n", count,
                bytes.size() / 1048576.0, targeted, qlonglong(wizard->selectedLearnerIds().size()));
    std::printf("  Json::parse alone %.1f ms; load (gateway + records + wizard) %.1f ms, grade filter %.1f ms; "
                "load and filter %.1f ms (ratio %.2f, goal < 3: %s)\n",
                parseMs, loadMs, filterMs, loadAndFilterMs, ratio, ratio < 3 ? "met" : "NOT met");
    std::printf("  %d ticks in %.1f ms (worst tick %.2f ms); longest window-thread stall %.1f ms (goal < 100: %s)\n", ticks, ticksMs,
                worstTick, worstStall, worstStall < 100 ? "met" : "NOT met");
    // The page has no parent to delete it, and widgets must go while the QApplication still
    // exists.
    delete page;
    return 0;
}
