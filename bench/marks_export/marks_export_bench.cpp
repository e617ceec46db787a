// The marks export of a large class: 400 learners x 40 tasks x 4 terms (10 criteria of 4
// sub-tasks per term). Workbook: MarksWorkbook beside the same number of cells written straight
// through libxlsxwriter in a bare loop. PDF: the class marks PDF beside the same table (its column
// groups, wrapped cells) drawn cell by cell on a QPdfWriter, and beside the same cells on one line
// each; every timing the median of three runs. Responsiveness: the longest gap of a 16 ms window
// timer while the export runs off the window's thread.
// Usage: bench_marks_export [learners=400] [tasksPerTerm=40] [terms=4] [folder to keep the files in]
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <xlsxwriter.h>

#include "core/async.h"
#include "models/marks/marks_export.h"
#include "models/marks/marks_workbook.h"
#include "views/marks/class_marks_pdf.h"
#include "views/marks/marks_export_runner.h"

namespace marks_export_bench_detail {
double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

constexpr int kRounds = 3;
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.value(v.size() / 2);
}
// "median ms (each run)".
QString timings(const QList<double> &v) {
    QStringList runs;
    for (double x : v)
        runs << QString::number(x, 'f', 1);
    return QStringLiteral("%1 ms (%2)").arg(median(v), 8, 'f', 1).arg(runs.join(QLatin1Char(' ')));
}

Json reply(int learners, int tasks, int terms) {
    Json columns = Json::array();
    for (int t = 1; t <= terms; ++t)
        for (int c = 0; c < tasks; ++c)
            columns.push_back(Json{{"term", "Term" + std::to_string(t)}, {"criterionId", t * 100 + c / 4},
                                   {"description", "Criterion " + std::to_string(c / 4 + 1)}, {"weighting", 10},
                                   {"activityName", "Task " + std::to_string(c + 1)}, {"maxMark", 50}, {"weight", 1 + c % 2}});
    Json rows = Json::array();
    for (int l = 0; l < learners; ++l) {
        Json marks = Json::array();
        for (int c = 0; c < tasks * terms; ++c)
            marks.push_back((l * 7 + c) % 97 == 0 ? Json("-1") : Json((l + c * 3) % 51));
        rows.push_back(Json{{"learnerKey", std::to_string(880000 + l)}, {"learnerName", "Learner " + std::to_string(l)}, {"marks", marks}});
    }
    return Json{{"success", true}, {"data", {{"columns", columns}, {"rows", rows}}}};
}

// The same cells as the workbook's three sheets, written with one format and no look-ups.
QByteArray bareWorkbook(int learners, int sections, int subtasks) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("bare.xlsx"));
    lxw_workbook *wb = workbook_new(path.constData());
    lxw_format *f = workbook_add_format(wb);
    format_set_border(f, LXW_BORDER_THIN);
    const int widths[3] = {2 * sections + 4, sections * 2 + subtasks + 4, sections * 2 + subtasks * 2 + 4};
    const char *names[3] = {"TERM TOTALS", "SUBTASKS", "BREAKDOWN"};
    for (int s = 0; s < 3; ++s) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, names[s]);
        worksheet_write_string(ws, 0, 0, "Title", f);
        for (int c = 0; c < widths[s]; ++c)
            worksheet_write_string(ws, 2, lxw_col_t(c), ("Heading " + std::to_string(c)).c_str(), f);
        for (int l = 0; l < learners; ++l) {
            worksheet_write_number(ws, lxw_row_t(l + 3), 0, l + 1, f);
            worksheet_write_string(ws, lxw_row_t(l + 3), 1, ("Learner " + std::to_string(l)).c_str(), f);
            for (int c = 2; c < widths[s]; ++c)
                worksheet_write_number(ws, lxw_row_t(l + 3), lxw_col_t(c), (l + c) % 100 / 1.5, f);
        }
    }
    workbook_close(wb);
    QFile file(QFile::decodeName(path));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The same table drawn cell by cell, split into the export's column groups: landscape A4 with
// 20-point margins, each group's titles repeated on every page of the group. `wrapped`: each cell's
// text wrapped within its column and a row as tall as its longest cell, as the export lays it
// out; otherwise one line per cell in 11-point rows.
QByteArray barePdf(const QList<QStringList> &rows, bool wrapped) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Point);
    writer.setResolution(72);
    QPainter p(&writer);
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(7);
    p.setFont(font);
    const QRect page = writer.pageLayout().paintRectPixels(72);
    int columns = 0;
    for (const QStringList &r : rows)
        columns = std::max<int>(columns, r.size());
    const int flags = wrapped ? Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap : Qt::AlignLeft | Qt::AlignVCenter;
    double y = 30;
    const QList<QList<int>> groups = ClassMarksPdf::columnGroups(columns, page.width());
    for (int g = 0; g < groups.size(); ++g) {
        const QList<int> &group = groups[g];
        const double cell = double(page.width()) / group.size();
        auto height = [&](const QStringList &r) {
            if (!wrapped)
                return 11.0;
            double h = 0;
            for (int c : group)
                h = std::max(h, p.boundingRect(QRectF(0, 0, cell - 4, 1e6), flags, r.value(c)).height());
            return h + 4;
        };
        auto drawRow = [&](const QStringList &r, double h) {
            for (int i = 0; i < group.size(); ++i)
                p.drawText(QRectF(i * cell + 2, y + 2, cell - 4, h - 4), flags, r.value(group[i]));
            y += h;
        };
        if (g > 0) {
            writer.newPage();
            y = 0;
        }
        const double headH = height(rows.value(0));
        drawRow(rows.value(0), headH);
        for (int i = 1; i < rows.size(); ++i) {
            const double h = height(rows[i]);
            if (y + h > page.height()) {
                writer.newPage();
                y = 0;
                drawRow(rows.value(0), headH);
            }
            drawRow(rows[i], h);
        }
    }
    p.end();
    return out;
}
} // namespace marks_export_bench_detail

int main(int argc, char **argv) {
    using namespace marks_export_bench_detail;
    QApplication app(argc, argv);
    const int learners = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 400;
    const int tasks = argc > 2 ? std::max(4, QByteArray(argv[2]).toInt()) : 40;
    const int terms = argc > 3 ? std::max(1, QByteArray(argv[3]).toInt()) : 4;

    const Json r = reply(learners, tasks, terms);
    QElapsedTimer t;
    t.start();
    const auto data = MarksExport::fromReply(r, QStringLiteral("Mathematics"), std::nullopt);
    const double table = ms(t);
    if (!data)
        return 1;
    std::printf("marks export: %d learners x %d tasks x %d terms (%d columns)\n", learners, tasks, terms, int(data->columns.size()));
    std::printf("  table with term totals and year average: %8.1f ms\n", table);

    // Each export and its bare loop take turns three times after one untimed bare run, so that
    // neither is always the one that grows the heap for the other; the median is reported.
    const int sections = (tasks / 4) * terms, subtasks = tasks * terms;
    QByteArray book, bare;
    QList<double> bookMs, bareMs;
    bareWorkbook(learners, sections, subtasks);
    for (int round = 0; round < kRounds; ++round) {
        t.restart();
        book = MarksWorkbook::generate(QStringLiteral("10A"), data->columns, data->rows, data->terms, data->subjectName);
        bookMs << ms(t);
        t.restart();
        bare = bareWorkbook(learners, sections, subtasks);
        bareMs << ms(t);
    }
    std::printf("  workbook (MarksWorkbook):           %s  %7lld bytes\n", qPrintable(timings(bookMs)), qint64(book.size()));
    std::printf("  bare libxlsxwriter, same cells:     %s  %7lld bytes  ratio %.2f\n", qPrintable(timings(bareMs)),
                qint64(bare.size()), median(bookMs) / median(bareMs));

    MarksExportFile pdf;
    QByteArray barePdfBytes, bareLinesBytes;
    QList<double> pdfMs, barePdfMs, bareLinesMs;
    barePdf(data->csvRows, true);
    for (int round = 0; round < kRounds; ++round) {
        t.restart();
        pdf = MarksExportRunner::make(QStringLiteral("pdf"), data->csvRows, QStringLiteral("10A"), *data, data->terms);
        pdfMs << ms(t);
        t.restart();
        barePdfBytes = barePdf(data->csvRows, true);
        barePdfMs << ms(t);
        t.restart();
        bareLinesBytes = barePdf(data->csvRows, false);
        bareLinesMs << ms(t);
    }
    std::printf("  class marks PDF:                    %s  %7lld bytes\n", qPrintable(timings(pdfMs)), qint64(pdf.bytes.size()));
    std::printf("  bare QPdfWriter, same table:        %s  %7lld bytes  ratio %.2f\n", qPrintable(timings(barePdfMs)),
                qint64(barePdfBytes.size()), median(pdfMs) / median(barePdfMs));
    std::printf("  bare QPdfWriter, one line per cell: %s  %7lld bytes  ratio %.2f\n", qPrintable(timings(bareLinesMs)),
                qint64(bareLinesBytes.size()), median(pdfMs) / median(bareLinesMs));
    if (argc > 4) {
        const QString folder = QString::fromLocal8Bit(argv[4]);
        const std::pair<const char *, const QByteArray *> files[] = {
            {"marks.xlsx", &book}, {"bare.xlsx", &bare}, {"marks.pdf", &pdf.bytes}, {"bare.pdf", &barePdfBytes}};
        for (const auto &[name, bytes] : files) {
            QFile out(folder + QLatin1Char('/') + QLatin1String(name));
            if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size())
                std::printf("  could not write %s\n", qPrintable(out.fileName()));
        }
    }

    // Responsiveness: the export off the window's thread while a 16 ms timer ticks.
    auto shared = std::make_shared<const MarksExportData>(*data);
    for (const QString &format : {QStringLiteral("excel"), QStringLiteral("pdf")}) {
        QElapsedTimer gap;
        gap.start();
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(16);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.restart());
        });
        tick.start();
        bool done = false;
        QElapsedTimer whole;
        whole.start();
        auto run = [](QString f, std::shared_ptr<const MarksExportData> d, bool *flag) -> QCoro::Task<> {
            co_await MarksExportRunner::makeOffThread(f, d->csvRows, QStringLiteral("10A"), d, d->terms);
            *flag = true;
        };
        fireAndForget(run(format, shared, &done), QStringLiteral("bench"));
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        std::printf("  %s off the window's thread: %8.1f ms, longest window gap %lld ms\n", qPrintable(format), ms(whole), longest);
    }
    return 0;
}
