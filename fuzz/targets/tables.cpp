// Files a person picks to import, as any bytes: a table read as CSV text or as a workbook, the CSV
// codec, the opening balances import, and a bank statement or an accounting-package export read
// from text or from a workbook. Each reads or refuses with a message; text the codec writes reads
// back to the same rows; a workbook read by the fast scanner gives the cells the general XML
// reader gives; a statement's lines stay readable in a copy after the statement read is gone.
// Byte 0 picks the reader; the rest is the file.
#include "fuzz_target.h"
#include "models/accounting/opening_balance_csv.h"
#include "utils/documents/csv_codec.h"
#include "utils/fee_imports/account_import.h"
#include "utils/fee_imports/bank_statement.h"
#include "utils/tables/table_reader.h"

namespace tables_fuzz_detail {
QByteArray describe(const QList<QStringList> &rows) {
    QByteArray out;
    for (const QStringList &row : rows)
        out += '[' + row.join(QLatin1Char('|')).toUtf8() + "]\n";
    return out;
}

// Read as text or refused, never a crash (the readers below go through it too).
void readText(const QByteArray &bytes) { (void)TableReader::readCsv(bytes, QStringLiteral("fuzz.csv")); }

void readWorkbook(const QByteArray &bytes) {
    const TableReadResult fast = TableReader::readXlsx(bytes, QStringLiteral("fuzz.xlsx"));
    const TableReadResult general =
        TableReader::readXlsx(bytes, QStringLiteral("fuzz.xlsx"), TableReader::XmlReading::XmlReaderOnly);
    if (fast.ok() && general.ok())
        fuzzCheck(fast.rows() == general.rows(), describe(fast.rows()) + "--\n" + describe(general.rows()));
}

void codec(const QByteArray &bytes) {
    const CsvReadResult first = Csv::decode(bytes);
    if (!first.ok())
        return;
    CsvOptions options;
    options.byteOrderMark = false;
    const QByteArray text = Csv::encode(first.rows, options);
    const CsvReadResult again = Csv::decode(text);
    fuzzCheck(again.ok() && again.rows == first.rows, describe(first.rows) + "--\n" + text + "\n--\n" + describe(again.rows));
}

void openingBalances(const QByteArray &bytes) {
    const OpeningBalanceImport r = OpeningBalanceCsv::read(QStringLiteral("balances.csv"), bytes);
    fuzzCheck(r.rows.is_array(), {});
    for (const Json &row : r.rows)
        fuzzCheck(row.is_object() && row.contains("learner_number") && row.contains("balance"), dumpJson(row));
}

// The table of the bytes as text, or as a workbook when `workbook`.
TableReadResult tableOf(const QByteArray &bytes, bool workbook, const QString &name) {
    return workbook ? TableReader::readXlsx(bytes, name) : TableReader::readCsv(bytes, name);
}

void bankStatement(const QByteArray &bytes, bool workbook) {
    const bool strictWidth = !bytes.isEmpty() && (bytes.back() & 1);
    const QString name = QStringLiteral("statement.csv");
    BankStatement kept;
    {
        const BankStatement read = BankStatements::read(tableOf(bytes, workbook, name), name, strictWidth);
        kept = read;
    }
    fuzzCheck(kept.ok() || kept.lines.isEmpty(), kept.error.toUtf8());
    for (const StatementLine &line : kept.lines) {
        const BankTransaction t = line.transaction();
        fuzzCheck(line.row >= 1, {});
        (void)t.toJson();
        (void)line.bank.toString();
    }
    (void)BankStatements::visible(kept, true, QDate(2000, 1, 1), QDate(2100, 1, 1), QStringLiteral("Other"));
}

void accountExport(const QByteArray &bytes, bool workbook) {
    const QString name = QStringLiteral("export.csv");
    const AccountImportFile file = AccountImport::read(tableOf(bytes, workbook, name), name);
    if (!file.ok())
        return;
    fuzzCheck(file.rows.size() == file.rowNumbers.size(), {});
    const QMap<int, QString> mapping = AccountImport::guessMapping(file.columns);
    // One known family, whose code is the file's first cell, so that matching is reached too.
    const std::string firstCell = file.rows.isEmpty() || file.rows[0].isEmpty() ? "" : file.rows[0][0].toStdString();
    const Json existing = Json::array({Json{{"family_id", "7"}, {"account_code", firstCell}}});
    for (const auto &[type, label] : AccountImport::importTypes()) {
        const AccountImportPreview preview = AccountImport::preview(file, mapping, type, existing);
        fuzzCheck(preview.matched + preview.unmatched == preview.families.size(), {});
        for (const ImportFamily &family : preview.families)
            (void)AccountImport::saveMap(family);
    }
}

void statementText(const QByteArray &bytes) { bankStatement(bytes, false); }
void statementWorkbook(const QByteArray &bytes) { bankStatement(bytes, true); }
void exportText(const QByteArray &bytes) { accountExport(bytes, false); }
void exportWorkbook(const QByteArray &bytes) { accountExport(bytes, true); }

using Reader = void (*)(const QByteArray &);
const Reader readers[] = {&readText,   &readWorkbook, &codec,          &openingBalances,
                          &statementText, &exportText, &statementWorkbook, &exportWorkbook};
} // namespace tables_fuzz_detail

QUORVALE_FUZZ_TARGET(tables) {
    fuzz_support::prepare();
    if (size < 1)
        return 0;
    using namespace tables_fuzz_detail;
    readers[data[0] % std::size(readers)](QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    return 0;
}
