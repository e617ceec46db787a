// The rules under the two import pages: recognising a statement's header and reading its rows,
// matching payments to outstanding invoices, and turning an accounting export into family
// accounts with the requests that save them.
#include <gtest/gtest.h>

#include "utils/documents/xlsx_writer.h"
#include "utils/fee_imports/account_import.h"
#include "utils/fee_imports/bank_statement.h"
#include "utils/fee_imports/payment_matcher.h"
#include "utils/tables/table_reader.h"

namespace import_rules_test_detail {
// Parses a CSV literal in two steps: the table reader splits it into cells, then the statement
// rules read those cells. Both get the name "fnb.csv", and the error texts expected further down
// begin with it, so changing the name here breaks those checks.
BankStatement statement(const char *csv) {
    return BankStatements::read(TableReader::readCsv(QByteArray(csv), QStringLiteral("fnb.csv")), QStringLiteral("fnb.csv"), true);
}

// Takes whole cents, so 150000 is R 1500.00. The type is "credit" whatever the sign of the amount;
// a test that wants a debit must pass a negative amount and also overwrite transactionType.
BankTransaction credit(const char *description, const char *reference, qint64 cents) {
    BankTransaction t(Money::fromCents(cents));
    t.description = QString::fromLatin1(description);
    t.reference = QString::fromLatin1(reference);
    t.transactionType = QStringLiteral("credit");
    return t;
}

// The five invoices are chosen for their differences. The third uses the keys "student" and
// "amount", the second gives its balance as text, and the last two both owe 1250 so that an amount
// alone cannot pick one. Tests refer to an invoice by its position in this list, not by its id:
// position 0 is invoice_id 11.
PaymentMatcher matcher() {
    const Json rows = Json::array({
        Json{{"invoice_id", 11}, {"invoice_number", "INV-2026-001"}, {"learner_name", "Alpha Oak"}, {"balance_due", 1500}},
        Json{{"invoice_id", 12}, {"invoice_number", "INV-2026-002"}, {"learner_name", "Bravo Birch"}, {"balance_due", "2000.00"}},
        Json{{"invoice_id", 13}, {"invoice_number", "INV-2026-003"}, {"student", "Delta Cedar"}, {"amount", 1750}},
        Json{{"invoice_id", 14}, {"invoice_number", "INV-2026-004"}, {"learner_name", "Echo Maple"}, {"balance_due", 1250}},
        Json{{"invoice_id", 15}, {"invoice_number", "INV-2026-005"}, {"learner_name", "Fox Pine"}, {"balance_due", 1250}},
    });
    QList<OutstandingInvoice> list;
    for (const Json &r : rows)
        list << OutstandingInvoice::fromRow(r);
    return PaymentMatcher(list);
}
} // namespace import_rules_test_detail

using import_rules_test_detail::statement;

// Column positions count from 0 and -1 stands for a column the header lacks. headerRow also counts
// from 0 and includes blank lines: in the last check the preamble is row 0, the blank line row 1
// and the header row 2.
TEST(BankStatementRead, RecognisesHeadersOfCommonLayouts) {
    struct Case {
        const char *header;
        int date, description, reference, amount, debit, credit;
    } cases[] = {
        {"Date,Description,Reference,Amount", 0, 1, 2, 3, -1, -1},
        {"Transaction Date;Narrative;Your Reference;Debit;Credit;Balance", 0, 1, 2, -1, 3, 4},
        {"Posting Date,Details,Money Out,Money In", 0, 1, -1, -1, 2, 3},
        {"\"Amount (ZAR)\",\"Date\",Memo", 1, 2, -1, 0, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        // The header line alone is enough here, since findHeader looks only at cells and does not
        // need a transaction below them. The second case is separated by semicolons, so the table
        // reader has to work out the separator first.
        const StatementColumns cols = BankStatements::findHeader(TableReader::readCsv(QByteArray(c.header), "h.csv").cells);
        // An assertion ends the whole test at the first header that is not recognised, while the
        // expectations below let the remaining columns and cases report too.
        ASSERT_TRUE(cols.found());
        EXPECT_EQ(cols.date, c.date);
        EXPECT_EQ(cols.description, c.description);
        EXPECT_EQ(cols.reference, c.reference);
        EXPECT_EQ(cols.amount, c.amount);
        EXPECT_EQ(cols.debit, c.debit);
        EXPECT_EQ(cols.credit, c.credit);
    }
    // A preamble above the header is passed over.
    EXPECT_EQ(BankStatements::findHeader(TableReader::readCsv("Account,62000000001\n\nDate,Amount\n", "p.csv").cells).headerRow, 2);
}

// The first three rows are readable in different ways: a day-first date with a decimal comma, an
// ISO date with a debit, and a date serial with "-" in the unused debit column. The next four each
// fail for a reason of their own, and the blank last line is neither a transaction nor a problem.
TEST(BankStatementRead, ReadsRowsAndNamesEveryRowItLeavesOut) {
    const BankStatement s = statement("Date,Description,Reference,Debit,Credit\n"
                                      "05/01/2026,FEE PAYMENT OAK,INV2026001,,\"R 1 500,00\"\n"
                                      "2026-01-04,BANK CHARGES,,35.50,\n"
                                      "46026,SCHOOL FEES BIRCH,PAYMENT,-,\"2,000.00\"\n"
                                      "yesterday,LATE,,,10\n"
                                      "2026-01-02,NO AMOUNT,,-,-\n"
                                      "2026-01-02,BAD AMOUNT,,,12abc\n"
                                      "2026-01-01,SHORT\n"
                                      "\n");
    ASSERT_TRUE(s.ok()) << s.error.toStdString();
    ASSERT_EQ(s.lines.size(), 3);
    // Rows are numbered as a person sees them in the file, from 1 with the header included, so the
    // first transaction is row 2.
    EXPECT_EQ(s.lines[0].row, 2);
    // "05/01/2026" is read day first, as 5 January and not 1 May.
    EXPECT_EQ(s.lines[0].transaction().transactionDate, "2026-01-05");
    EXPECT_EQ(s.lines[0].transaction().amount, Money::fromCents(150000));
    EXPECT_EQ(s.lines[0].transaction().transactionType, "credit");
    EXPECT_EQ(s.lines[0].transaction().reference, "INV2026001");
    // The Debit column holds 35.50 without a sign; the column it stands in makes it -3550 cents.
    EXPECT_EQ(s.lines[1].transaction().amount, Money::fromCents(-3550));
    EXPECT_EQ(s.lines[1].transaction().transactionType, "debit");
    EXPECT_EQ(s.lines[2].transaction().transactionDate, "2026-01-04"); // a spreadsheet serial
    EXPECT_EQ(s.lines[2].transaction().amount, Money::fromCents(200000));
    // Problems come in file order, and a row reports one reason. A "-" counts as an empty amount,
    // so row 6 has no amount, while "12abc" in row 7 is an amount that fails to read.
    EXPECT_EQ(s.problems, (QStringList{"Row 5: the date \"yesterday\" could not be read.", "Row 6: it has no amount.",
                                       "Row 7: the amount \"12abc\" could not be read.",
                                       "Row 8: it has 2 of the 5 columns of the header row."}));
}

// CR leaves 1500.00 positive and DR turns the same figure into -150000 cents. Where the marker is
// empty or is not a direction, as with "EFT", the amount keeps the sign it was written with:
// -35.50 stays negative and 20.00 stays positive.
TEST(BankStatementRead, ADirectionColumnBesideOneAmountGivesItsSign) {
    const BankStatement s = statement("Date,Description,Amount,Dr/Cr\n"
                                      "2026-01-05,FEE PAYMENT OAK,1500.00,CR\n"
                                      "2026-01-06,REFUND OAK INV-2026-001,1500.00,DR\n"
                                      "2026-01-07,BANK CHARGES,-35.50,\n"
                                      "2026-01-08,EFT IN,20.00,EFT\n");
    ASSERT_TRUE(s.ok()) << s.error.toStdString();
    ASSERT_EQ(s.lines.size(), 4);
    EXPECT_EQ(s.lines[0].transaction().amount, Money::fromCents(150000));
    EXPECT_EQ(s.lines[1].transaction().amount, Money::fromCents(-150000));
    EXPECT_EQ(s.lines[1].transaction().transactionType, "debit");
    EXPECT_EQ(s.lines[2].transaction().amount, Money::fromCents(-3550));
    EXPECT_EQ(s.lines[3].transaction().amount, Money::fromCents(2000));
}

TEST(BankStatementRead, LinesKeepTheirTextsInCopiesOfTheStatement) {
    // A line's texts are views of the statement's text: a copy must keep them after the original goes.
    for (const bool workbook : {false, true}) {
        SCOPED_TRACE(workbook ? "xlsx" : "csv");
        // Declared outside the inner block so that it outlives both the table and the statement it
        // is copied from; moving it inside would leave the test proving nothing.
        BankStatement copy;
        {
            TableReadResult table;
            if (workbook) {
                XlsxWriter w;
                const int sheet = w.addSheet(QStringLiteral("Statement"));
                const char *const heads[] = {"Date", "Bank", "Description", "Reference", "Amount"};
                for (int c = 0; c < 5; ++c)
                    w.writeText(sheet, 0, c, QString::fromLatin1(heads[c]));
                w.writeDate(sheet, 1, 0, QDate(2026, 1, 5));
                // The padding here and in the reference must be gone from the views checked below,
                // in the workbook and in the CSV form alike.
                w.writeText(sheet, 1, 1, QStringLiteral(" FNB "));
                w.writeText(sheet, 1, 2, QStringLiteral("FEES \"OAK\", GR 8"));
                w.writeText(sheet, 1, 3, QStringLiteral("  INV-2026-001 "));
                w.writeNumber(sheet, 1, 4, 150);
                table = TableReader::readXlsx(w.finish(), "fnb.xlsx");
            } else {
                table = TableReader::readCsv("Date,Bank,Description,Reference,Amount\n"
                                             "2026-01-05, FNB ,\"FEES \"\"OAK\"\", GR 8\",  INV-2026-001 ,150\n",
                                             "fnb.csv");
            }
            // The last argument is true for the CSV table and false for the workbook, the same
            // value that the helper above passes for its CSV text.
            const BankStatement s = BankStatements::read(table, "fnb", !workbook);
            // A plain copy, not a move: the original keeps its own text and is destroyed at the
            // closing brace, which is the situation under test.
            copy = s;
        }
        QStringList reuse; // takes the freed memory back, so a view of it would read garbage
        // Lengths run 1, 4, 7 and so on up to 2047, so the strings ask for blocks of many sizes
        // and are likely to land on whatever the original released.
        for (int n = 1; n < 2048; n += 3)
            reuse << QString(n, u'X');
        ASSERT_EQ(copy.lines.size(), 1);
        EXPECT_EQ(copy.lines[0].description.toString(), "FEES \"OAK\", GR 8");
        EXPECT_EQ(copy.lines[0].reference.toString(), "INV-2026-001");
        EXPECT_EQ(copy.lines[0].bank.toString(), "FNB");
        // The transaction is built only now, after the original is gone, so its texts too have to
        // come from what the copy holds.
        const BankTransaction t = copy.lines[0].transaction();
        EXPECT_EQ(t.description, "FEES \"OAK\", GR 8");
        EXPECT_EQ(t.transactionDate, "2026-01-05");
    }
}

TEST(BankStatementRead, RefusesFilesWithoutTransactionsOrAmounts) {
    EXPECT_EQ(statement("Date,Description,Amount\n").error, "fnb.csv has a header row but no transactions.");
    // A balance column does not stand in for an amount column. Only the start of the message is
    // compared, which leaves the rest of its wording free to change.
    EXPECT_TRUE(statement("Date,Description,Balance\n2026-01-05,X,10\n").error.startsWith("fnb.csv has no header row with a date and an amount column."));
    EXPECT_EQ(statement("").error, "fnb.csv is empty.");
    // Every row left out: the file cannot be used, and the first reason is named.
    const BankStatement unread = statement("Date,Description,Amount\n05 Jan,FEES OAK,1500\n06 Jan,FEES BIRCH,2000\n");
    // Unreadable rows make the statement fail only when no row is left. With at least one good
    // line, as in the earlier test, ok() holds and the rows left out are just listed as problems.
    EXPECT_FALSE(unread.ok());
    // The count covers the reasons not quoted: two rows fail, one is named, so 1 more remains.
    // With a single failure, as in the next check, the suffix is absent.
    EXPECT_EQ(unread.error, "fnb.csv has no transaction that could be read. Row 2: the date \"05 Jan\" could not be read. (and 1 more row(s))");
    EXPECT_EQ(statement("Date,Amount\n2026-01-05,abc\n").error,
              "fnb.csv has no transaction that could be read. Row 2: the amount \"abc\" could not be read.");
}

TEST(BankStatementRead, FiltersByCreditsDatesAndBank) {
    const BankStatement s = statement("Date,Bank,Description,Amount\n"
                                      "2026-01-01,FNB,A,10\n"
                                      "2026-01-10,ABSA,B,20\n"
                                      "2026-01-20,FNB,C,-30\n"
                                      "2026-02-01,FNB,D,40\n");
    const QDate from(2026, 1, 1), to(2026, 1, 31);
    EXPECT_EQ(BankStatements::visible(s, true, from, to, "FNB"), (QList<int>{0}));
    EXPECT_EQ(BankStatements::visible(s, false, from, to, "FNB"), (QList<int>{0, 2}));
    EXPECT_EQ(BankStatements::visible(s, true, from, to, "Other"), (QList<int>{0, 1}));
    EXPECT_EQ(BankStatements::visible(s, true, from, QDate(2026, 2, 1), "Other"), (QList<int>{0, 1, 3}));
    // Without a bank column the bank choice filters nothing.
    const BankStatement plain = statement("Date,Amount\n2026-01-05,10\n");
    EXPECT_EQ(BankStatements::visible(plain, true, from, to, "Capitec"), (QList<int>{0}));
}

// An invoice number found in either text decides the match whatever the amount: 999.00 still
// matches an invoice of 2000.00. Without a number, the amount must equal one balance and the
// surname must appear as well. Two candidates give no match, even when the surname would settle
// it, as with Maple among the two balances of 1250.
TEST(PaymentMatching, ExactMediumAndNothingElse) {
    using import_rules_test_detail::credit;
    const PaymentMatcher m = import_rules_test_detail::matcher();
    struct Case {
        BankTransaction payment;
        // Position in the matcher's list, or -1 when nothing matches; a position of 0 is therefore
        // a real match.
        int invoice;
        const char *confidence;
    } cases[] = {
        {credit("FEE PAYMENT OAK ALPHA", "INV-2026-001", 150000), 0, "exact"},
        {credit("SCHOOL FEES inv/2026/002 thanks", "PAYMENT", 99900), 1, "exact"},  // in the description, any amount
        {credit("TRANSFER CEDAR", "REF123456", 175000), 2, "medium"},               // "student" and "amount" keys
        {credit("transfer cedar", "", 175000), 2, "medium"},                         // the surname in any case
        {credit("TRANSFER", "REF123456", 175000), -1, "none"},                      // amount without the surname
        {credit("TRANSFER CEDAR", "", 175001), -1, "none"},                         // surname without the amount
        {credit("DEPOSIT MAPLE FAMILY", "", 125000), -1, "none"},                   // two invoices of R 1250.00
        {credit("INV-2026-001 INV-2026-002", "", 150000), -1, "none"},              // two invoice numbers
        {credit("XINV2026001", "", 150000), -1, "none"},                            // not a word of its own
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.payment.description.toStdString());
        const PaymentMatcher::Match got = m.match(c.payment);
        EXPECT_EQ(got.invoice, c.invoice);
        EXPECT_EQ(got.confidence, c.confidence);
    }
    // Both texts carry a valid invoice number, so the refusal can only come from the payment being
    // a debit. Sign and type are changed together to keep the transaction consistent.
    BankTransaction debit = credit("INV-2026-001", "INV-2026-001", -150000);
    debit.transactionType = QStringLiteral("debit");
    EXPECT_EQ(m.match(debit).invoice, -1);

    // Matching is split in two: match() only reports a position, and matched() returns a
    // transaction filled in from the invoice at that position. The numeric id 11 becomes the text
    // "11".
    const BankTransaction t = m.matched(cases[0].payment, 0, "exact", "reference");
    EXPECT_EQ(t.invoiceNumber, "INV-2026-001");
    EXPECT_EQ(t.learnerName, "Alpha Oak");
    EXPECT_EQ(t.matchedInvoiceId, "11");
    EXPECT_EQ(t.status, "matched");
    EXPECT_EQ(t.confidenceDisplay(), "Exact Match");
    EXPECT_EQ(m.invoicesMatching("birch"), (QList<int>{1}));

    // The surname is the last word, its letters and digits in upper case.
    const struct {
        // Only the last word counts, so "van Wyk" gives WYK. If that word has no letter or digit,
        // as in "Lima .", the surname is empty rather than taken from the word before.
        const char *learner, *surname;
    } names[] = {{"Alpha Oak", "OAK"}, {"  Golf  van  Wyk  ", "WYK"}, {"Hotel O'Neil-Smith", "ONEILSMITH"}, {"India", "INDIA"},
                 {"Juliet Ndlovu-Mthembu2", "NDLOVUMTHEMBU2"}, {"Kilo Müller", "MÜLLER"}, {"", ""}, {"   ", ""}, {"Lima .", ""}};
    for (const auto &n : names) {
        OutstandingInvoice inv;
        inv.learnerName = QString::fromUtf8(n.learner);
        EXPECT_EQ(inv.surname(), QString::fromUtf8(n.surname)) << n.learner;
    }
    // The key drops separators and raises case one character at a time: ß stays a single ß, where
    // QString::toUpper would turn it into SS.
    EXPECT_EQ(PaymentMatcher::key(u"inv/2026-ß1 é"), QString::fromUtf8("INV2026ß1É"));
    EXPECT_EQ(m.invoicesMatching("2026-00"), (QList<int>{0, 1, 2, 3, 4}));
}

// An outstanding invoice's balance too large to hold or not an amount read as 0, as if the
// invoice owed nothing; it is now told apart, and no payment is matched to it by its amount.
TEST(PaymentMatching, BalancesThatDoNotReadAreToldApartFromNothingOwed) {
    // A balance of 0 is ambiguous by itself, so the flag has to be read with it. Rounding is to
    // whole cents: 0.125 is 12.5 cents and becomes 13, and 99.995 becomes 10000. In the last case
    // "balance_due" is present but is an array, so it counts as unread and the 5 under "amount" is
    // not used instead.
    const struct {
        Json row;
        qint64 cents;
        bool unread;
    } cases[] = {
        {Json{{"balance_due", 1500}}, 150000, false},
        {Json{{"balance_due", "R 1,500.00"}}, 150000, false},
        {Json{{"balance_due", "-250.5"}}, -25050, false},       // a credit
        {Json{{"balance_due", "0.125"}}, 13, false},            // fractional cents, halves away from zero
        {Json{{"amount", 99.995}}, 10000, false},               // the other key when "balance_due" is absent
        {Json::object(), 0, false},                             // none given: nothing owed
        {Json{{"balance_due", "TBC"}}, 0, true},
        {Json{{"balance_due", true}}, 0, true},
        {Json{{"balance_due", "100000000000000000000"}}, 0, true},
        {Json{{"balance_due", 1e20}}, 0, true},
        {Json{{"balance_due", "99999999999999999999"}}, 0, true},
        {Json{{"balance_due", Json::array({1})}, {"amount", 5}}, 0, true},
    };
    for (const auto &c : cases) {
        const OutstandingInvoice inv = OutstandingInvoice::fromRow(c.row);
        EXPECT_EQ(inv.balanceDue.cents(), c.cents) << c.row.dump();
        EXPECT_EQ(inv.balanceUnread, c.unread) << c.row.dump();
    }
}

TEST(AccountImportRules, MapsRowsToFamiliesMatchedByCodeWithTotals) {
    // Five records lead to three families: "f001" joins F001 because codes are compared without
    // regard to case, and the record with no code belongs to none.
    const AccountImportFile f = AccountImport::read(TableReader::readCsv("Account,Name,Description,Total,Date,Email,Paid\n"
                                                                          "F001,Oak Family,Alpha Oak,1150.00,2026-01-31,oak@example.org,100\n"
                                                                          "F002,Birch Family,Bravo Birch,\"1,150.00\",2026-01-31,,\n"
                                                                          "f001,,Second Oak,1150.00,2026-01-31,other@example.org,abc\n"
                                                                          ",Nobody,,10,,,\n"
                                                                          "DLA001,Dlamini,,5,,,\n",
                                                                          "sage.csv"),
                                                   "sage.csv");
    ASSERT_TRUE(f.ok());
    // The mapping goes from column position to field key, which is why removing key 0 further down
    // takes away the account code.
    const QMap<int, QString> mapping = AccountImport::guessMapping(f.columns);
    EXPECT_EQ(mapping, (QMap<int, QString>{{0, "family_code"}, {1, "family_name"}, {2, "learner_name"}, {3, "invoice_amount"},
                                           {4, "due_date"}, {5, "billing_email"}, {6, "payment_amount"}}));
    // The first stored family matches on its account code. The second matches only through
    // "sage_account_code", again in a different case, and its address and phone are absent.
    const Json existing = Json::array({Json{{"family_id", 41}, {"account_code", "F001"}, {"account_name", "Oak"}, {"phone", "021 555 0101"},
                                            {"address", Json{{"line1", "1 Oak Rd"}, {"city", "Cape Town"}}}, {"notes", "keep"}},
                                       Json{{"family_id", 17}, {"account_code", "F-017"}, {"sage_account_code", "dla001"}}});
    const AccountImportPreview p = AccountImport::preview(f, mapping, "full", existing);
    ASSERT_EQ(p.families.size(), 3);
    EXPECT_EQ(p.families[0].code, "F001");
    EXPECT_EQ(p.families[0].name, "Oak Family");
    EXPECT_EQ(p.families[0].email, "oak@example.org"); // the first non-empty value
    EXPECT_TRUE(p.families[0].matched);
    EXPECT_EQ(p.families[0].familyId, "41");
    EXPECT_FALSE(p.families[1].matched);
    // Found by its package code, the family keeps its own code: it is neither created again nor renamed.
    EXPECT_TRUE(p.families[2].matched);
    EXPECT_EQ(p.families[2].familyId, "17");
    EXPECT_EQ(AccountImport::saveMap(p.families[2])["account_code"], "F-017");
    EXPECT_EQ(p.matched, 2);
    EXPECT_EQ(p.unmatched, 1);
    // 1150 three times plus 10 and 5 makes 3465.00, so the 10 on the record without an account
    // code is in the total although it forms no family. The payment total holds only the 100, as
    // "abc" adds nothing.
    EXPECT_EQ(p.invoiceTotal, Money::fromCents(346500));
    EXPECT_EQ(p.paymentTotal, Money::fromCents(10000));
    EXPECT_EQ(p.problems, (QStringList{"Row 4: the payment amount \"abc\" could not be read.", "Row 5: it has no account code."}));

    // Invoices only: no payment total; without a mapped account code: no families.
    EXPECT_EQ(AccountImport::preview(f, mapping, "invoices", existing).paymentTotal, Money());
    QMap<int, QString> noCode = mapping;
    noCode.remove(0);
    EXPECT_TRUE(AccountImport::preview(f, noCode, "accounts", existing).families.isEmpty());

    // Update: the stored values the file leaves empty are kept; create: what the file gives.
    EXPECT_EQ(AccountImport::saveMap(p.families[0]),
              (Json{{"account_code", "F001"}, {"account_name", "Oak Family"}, {"email", "oak@example.org"}, {"phone", "021 555 0101"},
                    {"address_line1", "1 Oak Rd"}, {"city", "Cape Town"}, {"sage_account_code", ""}, {"notes", "keep"}, {"family_id", "41"}}));
    // A family that matched nothing gets no "family_id", and fields the file does not give are
    // sent as empty text. The matched family above carries its id, with the nested stored address
    // flattened into "address_line1" and "city".
    EXPECT_EQ(AccountImport::saveMap(p.families[1]),
              (Json{{"account_code", "F002"}, {"account_name", "Birch Family"}, {"email", ""}, {"phone", ""}, {"address_line1", ""}}));
}

// A header without records and a file without any content are told apart, and both messages start
// with the name handed to read().
TEST(AccountImportRules, RefusesEmptyAndHeaderOnlyFiles) {
    EXPECT_EQ(AccountImport::read(TableReader::readCsv("Account,Name\n", "a.csv"), "a.csv").error, "a.csv has a header row but no records.");
    EXPECT_EQ(AccountImport::read(TableReader::readCsv("", "a.csv"), "a.csv").error, "a.csv is empty.");
}
