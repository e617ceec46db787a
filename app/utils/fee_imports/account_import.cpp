/*
 * Turns an accounting export into trimmed headings and data rows, proposes which column feeds
 * which field, gathers families and totals, and builds the map that saves one family. The headings
 * from read go to guessMapping; the same file and a mapping then go to preview, and each family
 * preview collects can be handed to saveMap. A table that cannot be used ends in the file's error,
 * while trouble in a single row goes into the preview's problems and the pass carries on. Apart
 * from constant lists nothing is kept between calls, so preview can be run again with another
 * mapping or import type.
 */
#include "utils/fee_imports/account_import.h"

#include <QFileInfo>
#include <QSet>

#include "models/fees/family_account.h"
#include "utils/formatters.h"
#include "utils/tables/table_values.h"
#include "utils/type_util.h"

namespace account_import_detail {
// A row with no cells counts as blank too, because the loop finds nothing to object to.
bool blank(const QStringList &row) {
    for (const QString &c : row)
        if (!c.trimmed().isEmpty())
            return false;
    return true;
}

// Strips blanks and punctuation so that "Account No." and "account_no" both become "accountno".
// The spellings listed in guessMapping must be in this form, or no heading can equal them.
QString normal(const QString &s) {
    QString out;
    for (const QChar c : s.toLower())
        if (c.isLetterOrNumber())
            out.append(c);
    return out;
}

// A field without a column (-1) and a row shorter than the header both give empty text, so callers
// need not test for either.
QString cell(const QStringList &row, int column) { return column >= 0 && column < row.size() ? row[column].trimmed() : QString(); }

QString textOf(const Json &row, std::string_view key) {
    const Json &v = TypeUtil::field(row, key);
    return v.is_null() || v.is_object() ? QString() : TypeUtil::textForm(v).trimmed();
}
} // namespace account_import_detail

namespace AccountImport {
const QString &noField() {
    static const QString s = QStringLiteral("-- Select Field --");
    return s;
}

const QList<AccountImportField> &fields() {
    static const QList<AccountImportField> list{
        {QStringLiteral("family_code"), QStringLiteral("Account Code (Sage)")},
        {QStringLiteral("family_name"), QStringLiteral("Family/Account Name")},
        {QStringLiteral("learner_name"), QStringLiteral("Learner Name")},
        {QStringLiteral("invoice_number"), QStringLiteral("Invoice Number")},
        {QStringLiteral("invoice_amount"), QStringLiteral("Invoice Amount")},
        {QStringLiteral("due_date"), QStringLiteral("Due Date")},
        {QStringLiteral("payment_date"), QStringLiteral("Payment Date")},
        {QStringLiteral("payment_amount"), QStringLiteral("Payment Amount")},
        {QStringLiteral("billing_email"), QStringLiteral("Billing Email")},
        {QStringLiteral("billing_phone"), QStringLiteral("Billing Phone")},
        {QStringLiteral("billing_address"), QStringLiteral("Billing Address")},
    };
    return list;
}

// An unknown key comes back unchanged, so there is still something to show.
QString fieldLabel(const QString &key) {
    for (const AccountImportField &f : fields())
        if (f.key == key)
            return f.label;
    return key;
}

const QList<std::pair<QString, QString>> &importTypes() {
    static const QList<std::pair<QString, QString>> list{
        {QStringLiteral("invoices"), QStringLiteral("Invoices Only")},
        {QStringLiteral("payments"), QStringLiteral("Payments Only")},
        {QStringLiteral("accounts"), QStringLiteral("Family Accounts")},
        {QStringLiteral("full"), QStringLiteral("Full Import")},
    };
    return list;
}

AccountImportFile read(const TableReadResult &table, const QString &fileName) {
    using namespace account_import_detail;
    AccountImportFile f;
    f.fileName = fileName;
    if (!table.ok()) {
        f.error = table.error;
        return f;
    }
    const QList<QStringList> rows = table.rows();
    int header = -1;
    for (int r = 0; r < rows.size(); ++r) {
        if (!blank(rows[r])) {
            header = r;
            break;
        }
    }
    // Reached when the table has no rows or all of them are blank.
    if (header < 0) {
        f.error = fileName + QStringLiteral(" is empty.");
        return f;
    }
    for (const QString &h : rows[header])
        f.columns << h.trimmed();
    // Empty headings at the end go first, so that the next step names only the gaps between real
    // headings. "Code", "", "Total", "" becomes "Code", "Column 2", "Total". Columns are dropped
    // only from the end, which keeps heading indexes in line with cell indexes.
    while (!f.columns.isEmpty() && f.columns.last().isEmpty())
        f.columns.removeLast();
    for (int i = 0; i < f.columns.size(); ++i)
        if (f.columns[i].isEmpty())
            f.columns[i] = QStringLiteral("Column %1").arg(i + 1);
    for (int r = header + 1; r < rows.size(); ++r) {
        if (blank(rows[r]))
            continue;
        f.rows << rows[r];
        // `r` counts from 0 and includes blank rows, so with the header in row 1 and a blank row 2
        // the first record gets number 3. Both lists must grow together, because preview reads
        // them with the same index.
        f.rowNumbers << r + 1;
    }
    if (f.rows.isEmpty())
        f.error = fileName + QStringLiteral(" has a header row but no records.");
    return f;
}

AccountImportFile readFile(const QString &path) { return read(TableReader::readFile(path), QFileInfo(path).fileName()); }

QMap<int, QString> guessMapping(const QStringList &columns) {
    using account_import_detail::normal;
    struct Guess {
        const char *field;
        std::initializer_list<const char *> names;
    };
    // No spelling stands in two of these lists, so their order does not affect the result. Keep it
    // that way when adding one, or the earlier entry will win while its field is free.
    static const Guess guesses[] = {
        {"family_code", {"account", "accountcode", "accountno", "accountnumber", "acccode", "customercode", "code"}},
        {"family_name", {"name", "accountname", "customername", "familyname", "customer"}},
        {"learner_name", {"description", "learner", "learnername", "student", "studentname"}},
        {"invoice_number", {"invoicenumber", "invoiceno", "invoice", "documentno", "docno"}},
        {"invoice_amount", {"total", "invoiceamount", "invoicetotal", "amountinclusive"}},
        {"due_date", {"date", "duedate", "invoicedate"}},
        {"payment_date", {"paymentdate", "receiptdate"}},
        {"payment_amount", {"paymentamount", "amountpaid", "receiptamount", "paid"}},
        {"billing_email", {"email", "emailaddress", "billingemail"}},
        {"billing_phone", {"phone", "telephone", "tel", "cell", "cellphone", "mobile", "billingphone"}},
        {"billing_address", {"address", "postaladdress", "billingaddress", "physicaladdress"}},
    };
    QMap<int, QString> out;
    QSet<QString> used;
    for (int i = 0; i < columns.size(); ++i) {
        const QString n = normal(columns[i]);
        for (const Guess &g : guesses) {
            const QString field = QString::fromLatin1(g.field);
            // The leftmost matching column gets the field. With "Date" and then "Due Date", column
            // 0 becomes due_date and column 1 stays unmapped.
            if (used.contains(field))
                continue;
            bool hit = false;
            for (const char *name : g.names)
                hit = hit || n == QLatin1String(name);
            if (hit) {
                out.insert(i, field);
                used.insert(field);
                break;
            }
        }
    }
    return out;
}

AccountImportPreview preview(const AccountImportFile &file, const QMap<int, QString> &mapping, const QString &importType,
                             const Json &existing) {
    using namespace account_import_detail;
    // The mapping is keyed by column, so finding a field means searching the values. QMap runs in
    // key order, so a field given to two columns is read from the lower one; -1 means it is not
    // mapped.
    auto columnOf = [&](const char *field) {
        for (auto it = mapping.begin(); it != mapping.end(); ++it)
            if (it.value() == QLatin1String(field))
                return it.key();
        return -1;
    };
    const int codeCol = columnOf("family_code"), nameCol = columnOf("family_name"), emailCol = columnOf("billing_email"),
              phoneCol = columnOf("billing_phone"), addressCol = columnOf("billing_address"), invoiceCol = columnOf("invoice_amount"),
              paymentCol = columnOf("payment_amount");
    // The file's codes are the accounting package's: a family linked to it is found by its
    // "sage_account_code" first, else by its own family code.
    QHash<QString, Json> bySageCode, byCode;
    // Anything but an array leaves both lookups empty, and every family then counts as unmatched.
    if (existing.is_array())
        for (const Json &row : existing)
            for (auto [key, index] : {std::pair{"sage_account_code", &bySageCode}, std::pair{"account_code", &byCode}}) {
                // Upper case here must agree with the upper-cased file code used for the lookup
                // below. When two existing rows share a code, the first one is kept.
                const QString code = textOf(row, key).trimmed().toUpper();
                if (!code.isEmpty() && !index->contains(code))
                    index->insert(code, row);
            }
    // "full" switches on both amounts and "accounts" neither. Families are gathered whatever the
    // type.
    const bool invoices = importType == QLatin1String("invoices") || importType == QLatin1String("full");
    const bool payments = importType == QLatin1String("payments") || importType == QLatin1String("full");
    AccountImportPreview p;
    QHash<QString, int> familyIndex;
    for (int r = 0; r < file.rows.size(); ++r) {
        const QStringList &row = file.rows[r];
        const QString number = QStringLiteral("Row %1: ").arg(file.rowNumbers[r]);
        // Without a code column no families are built, but the amounts further down are still
        // added up.
        if (codeCol >= 0) {
            const QString code = cell(row, codeCol);
            if (code.isEmpty()) {
                // Only the family part is skipped for this row; its amounts still count towards
                // the totals.
                p.problems << number + QStringLiteral("it has no account code.");
            } else {
                // Rows whose codes differ only in case form one family: "ab1" in row 2 and "AB1"
                // in row 5 give a single entry with code "ab1" and firstRow 2.
                const QString k = code.toUpper();
                auto it = familyIndex.find(k);
                if (it == familyIndex.end()) {
                    ImportFamily f;
                    f.code = code;
                    f.firstRow = file.rowNumbers[r];
                    const auto sage = bySageCode.constFind(k);
                    const auto own = byCode.constFind(k);
                    // If one stored family has "ABC01" as its sage code and another has it as its
                    // own code, the first is taken. The pointer leads into one of the two hashes,
                    // which stay unchanged during this loop.
                    const Json *known = sage != bySageCode.constEnd() ? &sage.value() : own != byCode.constEnd() ? &own.value() : nullptr;
                    if (known) {
                        f.matched = true;
                        f.existing = *known;
                        f.familyId = textOf(f.existing, "family_id");
                    }
                    // The size before the append is the position the new family is about to get,
                    // so this line has to come before the append.
                    it = familyIndex.insert(k, int(p.families.size()));
                    p.families << f;
                }
                // Taken only after the append, since growing the list can move its elements. For
                // the same reason the hash holds positions and not pointers.
                ImportFamily &f = p.families[it.value()];
                // The first non-empty value of each column for the family.
                for (auto [col, slot] : {std::pair{nameCol, &f.name}, std::pair{emailCol, &f.email}, std::pair{phoneCol, &f.phone},
                                         std::pair{addressCol, &f.address}})
                    if (slot->isEmpty())
                        *slot = cell(row, col);
            }
        }
        for (auto [on, col, total, count, what] : {std::tuple{invoices, invoiceCol, &p.invoiceTotal, &p.invoiceRows, "invoice amount"},
                                                   std::tuple{payments, paymentCol, &p.paymentTotal, &p.paymentRows, "payment amount"}}) {
            if (!on || col < 0)
                continue;
            const QString text = cell(row, col);
            const CellAmount a = TableValues::amount(text);
            // An empty cell fits neither this branch nor the next, so it is neither reported nor
            // counted.
            if (a.kind == CellAmount::Kind::Unreadable) {
                p.problems << number + QStringLiteral("the %1 \"%2\" could not be read.").arg(QString::fromLatin1(what), Formatters::leftWhole(text, 40));
            } else if (a.ok()) {
                try {
                    *total += a.amount;
                    // Counted only once the addition has gone through, so an amount that throws
                    // MoneyRangeError is reported but not included in the row count.
                    ++*count;
                } catch (const MoneyRangeError &) {
                    p.problems << number + QStringLiteral("the %1 is too large.").arg(QString::fromLatin1(what));
                }
            }
        }
    }
    // Each family adds to exactly one of the counters, so together they equal the number of
    // families.
    for (const ImportFamily &f : p.families)
        (f.matched ? p.matched : p.unmatched)++;
    return p;
}

Json saveMap(const ImportFamily &family) {
    using account_import_detail::textOf;
    Json m = Json::object();
    const Json &e = family.existing;
    auto pick = [](const QString &fromFile, const QString &stored) { return fromFile.isEmpty() ? stored : fromFile; };
    // An update keeps the family's own code (found by its package code, it is not renamed to it).
    const QString storedCode = textOf(e, "account_code");
    // A family stored as "FAM7" and found through its sage code "ABC01" is sent as "FAM7". The
    // file's code is used for a new family, or when the stored code is empty.
    m["account_code"] = family.matched && !storedCode.isEmpty() ? storedCode : family.code;
    m["account_name"] = pick(family.name, textOf(e, "account_name"));
    m["email"] = pick(family.email, textOf(e, "email"));
    m["phone"] = pick(family.phone, textOf(e, "phone"));
    const Json &address = TypeUtil::field(e, "address");
    // The file offers the address as one text, so it goes whole into address_line1. Otherwise a
    // stored object is passed on part by part, and a stored plain value, or empty text for none,
    // fills that same line.
    if (!family.address.isEmpty()) {
        m["address_line1"] = family.address;
    } else if (address.is_object()) {
        FamilyAccount::putAddressParts(address, m); // untouched: the stored parts
    } else {
        m["address_line1"] = address.is_null() ? QString() : TypeUtil::textForm(address);
    }
    // A new family has no stored row to carry over and no id, so its map goes without these three
    // keys.
    if (family.matched) {
        m["sage_account_code"] = textOf(e, "sage_account_code");
        m["notes"] = textOf(e, "notes");
        m["family_id"] = family.familyId;
    }
    return m;
}
} // namespace AccountImport
