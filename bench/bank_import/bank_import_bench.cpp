// A bank statement of 20 000 rows, as CSV and as XLSX, read and matched against 5 000 outstanding
// invoices, beside splitting the same CSV into lines and fields alone (best of three runs each).
// Then the bank import page takes the CSV from file to matches against a stand-in backend while
// a 5 ms timer on the window's thread measures its longest stall.
// Usage: bench_bank_import [rows=20000] [invoices=5000]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "bench_support.h"
#include "stand_in_backend.h"
#include "stores/kv_store.h"
#include "utils/documents/xlsx_writer.h"
#include "utils/fee_imports/bank_statement.h"
#include "utils/fee_imports/payment_matcher.h"
#include "utils/tables/table_reader.h"
#include "views/fee_imports/fees_bank_import_page.h"

namespace bank_import_bench_detail {
double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// The number is padded to five digits, so 42 gives INV-2026-00042. rows() builds its references
// with the same function, which is what lets a row name an invoice that exists.
QString invoiceNumber(int i) { return QStringLiteral("INV-2026-%1").arg(i, 5, 10, QLatin1Char('0')); }

Json invoices(int n) {
    Json list = Json::array();
    // Ids start at 1 while numbers and surnames start at 0. The balance is counted in whole cents
    // before the division, so i = 3 gives 100021 / 100 = 1000.21.
    for (int i = 0; i < n; ++i)
        list.push_back(Json{{"invoice_id", i + 1}, {"invoice_number", invoiceNumber(i)},
                            {"learner_name", QStringLiteral("Learner Surname%1").arg(i)},
                            {"balance_due", double(100000 + i * 7) / 100.0}, {"due_date", "2026-11-30"}, {"status", "overdue"}});
    return list;
}

// Every third row names an invoice, every third pays one's balance with the surname, the rest are other lines.
struct Row {
    QDate date;
    QString description, reference;
    // Positive for money received, negative for the debit orders.
    double amount;
};
QList<Row> rows(int n, int invoiceCount) {
    QList<Row> out;
    for (int i = 0; i < n; ++i) {
        // Rows wrap round the invoices, so invoiceCount must not be zero. With 5000 invoices,
        // index 0 comes up at rows 0, 5000, 10000 and 15000, which fall in different branches
        // below: named, debit order, paid by balance, named.
        const int inv = i % invoiceCount;
        Row r{QDate(2026, 11, 1).addDays(i % 30), QString(), QString(), 0};
        if (i % 3 == 0) {
            r.description = QStringLiteral("FEE PAYMENT %1").arg(i);
            r.reference = invoiceNumber(inv);
            // No invoice has this balance: 150000 - 100000 is not a multiple of 7. The reference
            // is therefore the only exact link to the invoice.
            r.amount = 1500.0;
        } else if (i % 3 == 1) {
            r.description = QStringLiteral("EFT SURNAME%1 GRADE 8").arg(inv);
            r.reference = QStringLiteral("PAYMENT");
            // Must stay the same formula as the balance in invoices(), or the amount no longer
            // equals the one owed. For inv = 1 both give 1000.07.
            r.amount = double(100000 + inv * 7) / 100.0;
        } else {
            // The comma and the quotes are there to exercise CSV quoting.
            r.description = QStringLiteral("DEBIT ORDER, \"INSURANCE\" %1").arg(i);
            // Runs from -0.50 to -499.50; the added half keeps the amount from ever being zero.
            r.amount = -(double(i % 500) + 0.5);
        }
        out << r;
    }
    return out;
}

QByteArray csv(const QList<Row> &rs) {
    QByteArray out = "Date,Description,Reference,Amount\r\n";
    for (const Row &r : rs) {
        QString d = r.description;
        // Inside a quoted field a quote is written twice, so "INSURANCE" becomes ""INSURANCE"".
        // Only the description is quoted; the other columns must stay free of commas and quotes.
        d.replace(QLatin1String("\""), QLatin1String("\"\""));
        out += r.date.toString(Qt::ISODate).toUtf8() + ",\"" + d.toUtf8() + "\"," + r.reference.toUtf8() + "," +
               QByteArray::number(r.amount, 'f', 2) + "\r\n";
    }
    return out;
}

QByteArray xlsx(const QList<Row> &rs) {
    XlsxWriter w;
    const int s = w.addSheet(QStringLiteral("Statement"));
    w.writeRow(s, 0, {QStringLiteral("Date"), QStringLiteral("Description"), QStringLiteral("Reference"), QStringLiteral("Amount")});
    // Row 0 holds the headings, so the data starts at 1. Columns keep the order of csv(), so both
    // files carry the same statement.
    int i = 1;
    for (const Row &r : rs) {
        w.writeDate(s, i, 0, r.date);
        w.writeText(s, i, 1, r.description);
        w.writeText(s, i, 2, r.reference);
        w.writeNumber(s, i, 3, r.amount);
        ++i;
    }
    return w.finish();
}

// The baseline: the file's bytes, decoded, split into lines and fields.
qsizetype plainSplit(const QString &path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(f.readAll());
    qsizetype fields = 0;
    // Splits into views of the decoded text, so no field is copied. Quotes mean nothing here: the
    // comma in a debit order's description makes five fields of its four. That is fine for a
    // measure of raw splitting, but the count is not the table's cell count.
    for (const QStringView line : QStringView(text).split(u'\n'))
        fields += line.split(u',').size();
    return fields;
}

// Converting the invoices and building the matcher happen in here, so their cost is part of the
// time given for each format. The count is reset on each call, so repeated runs do not add up.
qsizetype readAndMatch(const QString &path, const Json &invoiceRows, int *matched) {
    const BankStatement s = BankStatements::readFile(path);
    QList<OutstandingInvoice> list;
    for (const Json &r : invoiceRows)
        list << OutstandingInvoice::fromRow(r);
    const PaymentMatcher m(std::move(list));
    *matched = 0;
    // A negative invoice index means no match; the comparison adds 0 or 1 per line.
    for (const StatementLine &l : s.lines)
        *matched += m.match(l).invoice >= 0;
    return s.lines.size();
}

// Keeps the fastest run, which drops runs slowed by cold caches or other processes. With no runs
// at all the starting value of 1e18 would come back.
template <class F>
double best(F f, int runs = 3) {
    double b = 1e18;
    for (int k = 0; k < runs; ++k) {
        QElapsedTimer t;
        t.start();
        f();
        b = std::min(b, ms(t));
    }
    return b;
}
} // namespace bank_import_bench_detail

int main(int argc, char **argv) {
    using namespace bank_import_bench_detail;
    QApplication app(argc, argv);
    // Text that is not a number converts to 0 and is raised to 1, which also keeps the modulo in
    // rows() valid.
    const int rowCount = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 20000;
    const int invoiceCount = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 5000;
    QTemporaryDir dir;
    const QList<Row> statement = rows(rowCount, invoiceCount);
    const QString csvPath = dir.filePath(QStringLiteral("statement.csv"));
    const QString xlsxPath = dir.filePath(QStringLiteral("statement.xlsx"));
    {
        // The files close at the end of this block, which flushes them before they are opened
        // again by path.
        QFile f(csvPath);
        f.open(QIODevice::WriteOnly);
        f.write(csv(statement));
        QFile x(xlsxPath);
        x.open(QIODevice::WriteOnly);
        x.write(xlsx(statement));
    }
    const Json invoiceRows = invoices(invoiceCount);
    int matchedCsv = 0, matchedXlsx = 0;
    qsizetype lines = 0;
    const double split = best([&] { plainSplit(csvPath); });
    const double csvMs = best([&] { lines = readAndMatch(csvPath, invoiceRows, &matchedCsv); });
    const double xlsxMs = best([&] { readAndMatch(xlsxPath, invoiceRows, &matchedXlsx); });
    std::printf("rows %d, invoices %d, lines read %lld, matched csv %d, xlsx %d\n", rowCount, invoiceCount, (long long)lines, matchedCsv,
                matchedXlsx);
    std::printf("plain split of the CSV: %.1f ms\n", split);
    std::printf("CSV read and matched:   %.1f ms (%.2fx the split)\n", csvMs, csvMs / split);
    std::printf("XLSX read and matched:  %.1f ms (%.2fx the split)\n", xlsxMs, xlsxMs / split);
    // The tables alone (file to cells), best of seven.
    const double csvTable = best([&] { TableReader::readFile(csvPath); }, 7);
    const double xlsxTable = best([&] { TableReader::readFile(xlsxPath); }, 7);
    std::printf("tables alone: CSV %.1f ms, XLSX %.1f ms\n", csvTable, xlsxTable);

    // The page: file to matches, with the window's thread watched.
    KvStore::setFolder(dir.path());
    StandInBackend backend;
    backend.setRecording(false);
    if (!backend.start())
        return 1;
    bench_support::useStandIn(backend.origin());
    // The page is given the same invoices as the direct runs above, so its matches can be compared
    // with theirs.
    backend.reply(QStringLiteral("fees_getFeeReport"), Json{{"success", true}, {"data", invoiceRows}});

    FeesBankImportPage page;
    page.resize(1100, 900);
    page.show();
    QCoreApplication::processEvents();
    qint64 longest = 0;
    QElapsedTimer gap;
    gap.start();
    QTimer tick;
    tick.setInterval(5);
    // A blocked thread delivers the tick late, so the time since the previous tick shows the
    // block. The 5 ms interval is included: a thread held up for 40 ms can read as up to about 45.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.elapsed());
        gap.restart();
    });
    // Started once the page has been shown, so building and first drawing it do not count as a
    // stall.
    tick.start();
    QElapsedTimer total;
    total.start();
    bench_support::runSync(page.readFile(csvPath, QFileInfo(csvPath).size()));
    // The whole of 2026 takes in the statement's dates, which all fall in November.
    page.setPeriod(QDate(2026, 1, 1), QDate(2026, 12, 31));
    page.next();
    QCoreApplication::processEvents();
    page.next();
    while (page.isBusy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // One more turn lets an overdue tick fire, so a block at the very end of the matching is still
    // recorded before the timer stops.
    QCoreApplication::processEvents();
    tick.stop();
    std::printf("page: %lld rows shown, %lld matched, %lld unmatched in %.0f ms; longest stall of the window's thread %lld ms\n",
                (long long)page.shownLines().size(), (long long)page.matched().size(), (long long)page.unmatched().size(), ms(total), longest);
    return 0;
}
