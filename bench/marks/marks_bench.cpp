// The marks capture page with a class of 60 learners and 30 criteria. Load: the replies of the
// criteria and of every criterion's marks read into records and shown as the grid, beside parsing
// the same bytes alone. Typing: one keystroke in a mark field (the limit, the pending marks, the
// learner's row and the criterion's completion).
// Usage: bench_marks [learners=60] [criteria=30]
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

#include "bench_support.h"
#include "controllers/learners/class_controller.h"
#include "core/console.h"
#include "core/di.h"
#include "core/settings.h"
#include "models/learners/classes_model.h"
#include "services/marks/marks_service.h"
#include "stand_in_backend.h"
#include "stores/kv_store.h"
#include "utils/http_service.h"
#include "views/marks/marks_v2_page.h"

namespace marks_bench_detail {
QByteArray criteriaReply(int criteria) {
    Json rows = Json::array();
    for (int c = 0; c < criteria; ++c)
        rows.push_back(Json{{"id", 100 + c}, {"CriterionId", 100 + c}, {"SubjectId", 7}, {"Grade", 10}, {"DataYear", "2026"},
                            {"Description", "Task " + std::to_string(c + 1)}, {"Weighting", 100.0 / criteria}, {"CriterionScore", 50},
                            {"DateAdded", "2026-01-20 08:00:00"}});
    return dumpJson(Json{{"success", true}, {"data", rows}});
}
QByteArray marksReply(int criterion, int learners) {
    Json rows = Json::array();
    for (int l = 0; l < learners; ++l)
        rows.push_back(Json{{"id", std::to_string(l)}, {"LearnerId", std::to_string(880000 + l)}, {"CriterionId", std::to_string(criterion)},
                            {"Mark", std::to_string((l * 7 + criterion) % 51)}, {"Datayear", "2026"}, {"SID", "501"}});
    return dumpJson(Json{{"success", true}, {"data", rows}});
}
double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }
} // namespace marks_bench_detail

int main(int argc, char **argv) {
    using namespace marks_bench_detail;
    QApplication app(argc, argv);
    const int learners = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 60;
    const int criteria = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 30;
    QTemporaryDir dir;
    KvStore::setFolder(dir.path());
    StandInBackend backend; // nothing answers: the page's own start-up loads end at once
    backend.setRecording(false);
    if (!backend.start())
        return 1;
    for (const char *k : {"primary_host", "fallback_host", "laravel_host", "sports_host"})
        Settings::setOverride(QString::fromLatin1(k), backend.origin());
    Console::setSink([](const QString &) {});
    auto &classes = Di::put<ClassController>();
    QList<LearnersModal> list;
    for (int l = 0; l < learners; ++l) {
        LearnersModal m;
        m.id = QString::number(l);
        m.samsNr = QString::number(880000 + l);
        m.toelatingsnommer = QStringLiteral("SHS") + QString::number(l);
        m.fullName = QStringLiteral("Learner Number ") + QString::number(l);
        list << m;
    }
    classes.gLearnesList.set(list);
    ClassesModel klas;
    klas.id = QStringLiteral("411");
    classes.selectedClass.set(klas);

    const QByteArray criteriaBytes = criteriaReply(criteria);
    QList<QByteArray> marksBytes;
    for (int c = 0; c < criteria; ++c)
        marksBytes << marksReply(100 + c, learners);

    // Parsing alone: the goal's yardstick is the JSON library's parse; the engine's (which the
    // page's replies go through) is given beside it.
    QElapsedTimer t;
    double parseMs = 1e9, engineParseMs = 1e9;
    for (int round = 0; round < 5; ++round) {
        t.start();
        bench_support::libraryParse(criteriaBytes);
        for (const QByteArray &b : marksBytes)
            bench_support::libraryParse(b);
        parseMs = std::min(parseMs, ms(t));
        t.start();
        (void)parseJson(criteriaBytes);
        for (const QByteArray &b : marksBytes)
            (void)parseJson(b);
        engineParseMs = std::min(engineParseMs, ms(t));
    }

    // Parsing and reading the records, nothing shown.
    double recordsMs = 1e9;
    for (int round = 0; round < 5; ++round) {
        t.start();
        const auto rows = MarksService::readRows<SubjectCriterionModel>(parseJson(criteriaBytes)["data"], QStringLiteral("bench"))
                              .value_or(QList<SubjectCriterionModel>{});
        QList<LearnerCriterionData> marks;
        for (const QByteArray &b : marksBytes)
            marks += MarksService::readRows<LearnerCriterionData>(parseJson(b)["data"], QStringLiteral("bench"))
                         .value_or(QList<LearnerCriterionData>{});
        recordsMs = std::min(recordsMs, ms(t));
    }

    auto *page = new MarksV2Page();
    page->resize(1000, 800);
    page->show();
    // The page's own start-up (unanswered here) ends before the timed loads, so it redraws nothing later.
    QElapsedTimer settle;
    settle.start();
    while (page->isLoading() && settle.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    double loadMs = 1e9;
    for (int round = 0; round < 5; ++round) {
        t.start();
        const auto rows = MarksService::readRows<SubjectCriterionModel>(parseJson(criteriaBytes)["data"], QStringLiteral("bench"))
                              .value_or(QList<SubjectCriterionModel>{});
        QList<LearnerCriterionData> marks;
        for (const QByteArray &b : marksBytes)
            marks += MarksService::readRows<LearnerCriterionData>(parseJson(b)["data"], QStringLiteral("bench"))
                         .value_or(QList<LearnerCriterionData>{});
        page->showLoaded(rows, marks);
        QCoreApplication::processEvents(); // laid out and painted
        loadMs = std::min(loadMs, ms(t));
    }
    const int shown = page->markRowCount();

    // Keystrokes in the middle learner's field (its line edit opened once, as by a click).
    double worstKey = 0, totalKey = 0;
    const int keys = 40;
    QLineEdit *field = page->markEditor(shown / 2);
    QCoreApplication::processEvents(); // the field is open and drawn before the first key, as after a click
    for (int k = 0; field && k < keys; ++k) {
        t.start();
        if (k % 4 == 3)
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClick(field, char('1' + k % 9));
        QCoreApplication::processEvents();
        const double one = ms(t);
        worstKey = std::max(worstKey, one);
        totalKey += one;
    }
    Console::setSink({});
    const double ratio = loadMs / parseMs;
    std::printf("marks capture: %d learners x %d criteria, %d fields shown; Json::parse of the replies alone %.2f ms (the "
                "engine's parse %.2f ms); records + grid shown %.2f ms (ratio %.2f, goal < 3: %s); records alone %.2f ms\n",
                learners, criteria, shown, parseMs, engineParseMs, loadMs, ratio, ratio < 3 ? "met" : "NOT met", recordsMs);
    std::printf("marks capture: one keystroke %.2f ms on average, %.2f ms at worst (goal < 16: %s)\n", totalKey / keys, worstKey,
                worstKey < 16 ? "met" : "NOT met");
    delete page;
    return 0;
}
