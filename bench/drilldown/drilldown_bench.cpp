// The drill-down modal with 10 000 fee rows whose amounts mix numbers and numeric texts: opening
// it (model, proxy and first layout), sorting by the amount column and typing a search of four
// letters, each beside doing the same on the same rows in plain C++ (std::vector, std::stable_sort,
// substring tests). Goal: under 5x the plain figures, and no window-thread stall over 100 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTextStream>
#include <algorithm>
#include <vector>

#include "bench_support.h"
#include "controllers/dashboard/principal_dashboard_controller.h"
#include "utils/type_util.h"
#include "views/dashboard/drill_down_modal.h"

namespace drilldown_bench_detail {
constexpr int kRows = 10000;

QList<Json> rows() {
    QList<Json> out;
    out.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        Json row{{"full_name", "Learner " + std::to_string((i * 7919) % kRows)}, {"grade", std::to_string(8 + i % 5)},
                 {"fee_type", i % 2 ? "Tuition" : "Transport"}};
        const double due = 1000 + (i * 37) % 9000 + 0.5;
        if (i % 3 == 0)
            row["amount_due"] = std::to_string(due);
        else if (i % 7 != 0)
            row["amount_due"] = due;
        row["balance"] = due / 2;
        out.append(row);
    }
    return out;
}

QList<DrillDownColumn> columns() {
    QList<DrillDownColumn> c;
    for (auto [key, label] : {std::pair{"full_name", "Learner Name"}, {"grade", "Grade"}, {"fee_type", "Fee Type"}})
        c.append(DrillDownColumn{QString::fromLatin1(key), QString::fromLatin1(label)});
    for (auto [key, label] : {std::pair{"amount_due", "Amount Due"}, {"balance", "Balance"}}) {
        DrillDownColumn a{QString::fromLatin1(key), QString::fromLatin1(label)};
        a.formatter = &PrincipalDashboardController::formatCurrency;
        c.append(a);
    }
    return c;
}

// The plain form: rows as structs, sorted and filtered with the standard library.
struct Plain {
    std::vector<QString> text;
    std::vector<QString> lower;
    bool number = false;
    double value = 0;
};

double ms(QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }
} // namespace drilldown_bench_detail

int main(int argc, char **argv) {
    using namespace drilldown_bench_detail;
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QList<Json> data = rows();
    const QList<DrillDownColumn> cols = columns();

    // Plain C++: build the texts, sort by amount, filter by "ner 12".
    QElapsedTimer t;
    t.start();
    std::vector<Plain> plain(size_t(data.size()));
    for (int i = 0; i < data.size(); ++i) {
        for (const DrillDownColumn &c : cols) {
            const auto it = data[i].find(c.key.toStdString());
            const QString text = it == data[i].end() ? QString() : TypeUtil::textForm(*it);
            plain[size_t(i)].text.push_back(c.formatter ? c.formatter(it == data[i].end() ? Json() : *it) : text);
            plain[size_t(i)].lower.push_back(text.toLower());
        }
        const auto it = data[i].find("amount_due");
        plain[size_t(i)].number = it != data[i].end() && it->is_number();
        plain[size_t(i)].value = plain[size_t(i)].number ? it->get<double>() : 0;
    }
    const double plainBuild = ms(t);
    std::vector<int> order(plain.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    t.restart();
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const Plain &x = plain[size_t(a)], &y = plain[size_t(b)];
        if (x.number && y.number)
            return x.value < y.value;
        return x.lower[3] < y.lower[3];
    });
    const double plainSort = ms(t);
    t.restart();
    std::vector<int> kept;
    for (int i : order)
        for (const QString &s : plain[size_t(i)].lower)
            if (s.contains(QLatin1String("ner 12"))) {
                kept.push_back(i);
                break;
            }
    const double plainFilter = ms(t);

    // The toolkit's one-time start (font database, style, the first window) happens long before a
    // user opens a list: a small modal shown once takes it out of the figures.
    {
        DrillDownModal warm(QStringLiteral("Warm-up"), QString(), data.mid(0, 20), cols);
        warm.setWide(true);
        warm.resize(600, 400);
        warm.show();
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();

    // The modal.
    QList<Json> handed = data; // the opener hands its rows over
    bench_support::StallMeter stall;
    stall.start();
    t.restart();
    auto *modal = new DrillDownModal(QStringLiteral("Tuition Fees"), QStringLiteral("10000 learners"), std::move(handed), cols);
    modal->setWide(true);
    modal->resize(1100, 700);
    modal->show();
    QCoreApplication::processEvents();
    const double open = ms(t);
    t.restart();
    modal->sortBy(3);
    QCoreApplication::processEvents();
    const double sort = ms(t);
    t.restart();
    for (const QString &step : {QStringLiteral("n"), QStringLiteral("ne"), QStringLiteral("ner"), QStringLiteral("ner "),
                                QStringLiteral("ner 1"), QStringLiteral("ner 12")}) {
        modal->search(step);
        QCoreApplication::processEvents();
    }
    const double search = ms(t);
    const double worstStall = stall.stop();
    const int shown = modal->shownCount();
    delete modal;

    out << "drilldown rows=" << kRows << " shown_after_search=" << shown << " plain_kept=" << kept.size() << "\n";
    out << QStringLiteral("open   %1 ms (plain build %2 ms, x%3)\n").arg(open, 0, 'f', 1).arg(plainBuild, 0, 'f', 1).arg(open / plainBuild, 0, 'f', 1);
    out << QStringLiteral("sort   %1 ms (plain %2 ms, x%3)\n").arg(sort, 0, 'f', 1).arg(plainSort, 0, 'f', 1).arg(sort / std::max(plainSort, 0.01), 0, 'f', 1);
    out << QStringLiteral("search %1 ms for 6 keystrokes (plain one pass %2 ms, x%3 per keystroke)\n")
               .arg(search, 0, 'f', 1)
               .arg(plainFilter, 0, 'f', 1)
               .arg(search / 6 / std::max(plainFilter, 0.01), 0, 'f', 1);
    out << QStringLiteral("longest window-thread stall %1 ms\n").arg(worstStall, 0, 'f', 1);
    return 0;
}
