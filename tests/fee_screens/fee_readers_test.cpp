// The fee screens' readers, money texts and statement arithmetic: amounts read each screen's way
// and kept exact, transaction kinds, signs, filters, month nets, the running balance, the
// dashboard's figures and the payment history's totals.
#include <gtest/gtest.h>

#include "golden.h"
#include "l10n/app_localizations.h"
#include "utils/type_util.h"
#include "views/fees/fee_screen_readers.h"
#include "views/fees/fee_transaction_list.h"
#include "views/fees/fee_transactions.h"

namespace fee_readers_test {
Money rand(double r) { return Money::fromCents(qint64(std::llround(r * 100))); }
Json statementsFixture() { return testutil::readFixture(QStringLiteral("fee_screens/statements.json"))["data"]; }
const QDateTime kNow(QDate(2025, 6, 15), QTime(10, 0));
} // namespace fee_readers_test

namespace frt = fee_readers_test;

TEST(FeeScreenReaders, AmountsReadEachScreensWay) {
    struct Case {
        Json value;
        double stripCommas;
        double thousands;
    };
    const Case cases[] = {
        {Json(), 0, 0},
        {Json(1250.5), 1250.5, 1250.5},
        {Json(300), 300, 300},
        {Json("1,250.50"), 1250.5, 1250.5},
        {Json("1,500.00"), 1500, 1500},
        {Json("12,345,678.9"), 12345678.9, 12345678.9},
        {Json("-1,500"), -1500, -1500},
        // A comma that does not part thousands is no thousands comma: a decimal comma does not
        // read as a hundred times the amount.
        {Json("1500,50"), 150050, 0},
        {Json("1,50"), 150, 0},
        {Json("1,2345.00"), 12345, 0},
        {Json("1,500.00,"), 1500, 0},
        {Json("R 1 250"), 0, 0},
        {Json("R 100"), 0, 0},
        {Json("R 1,500.00"), 0, 0},
        {Json("abc"), 0, 0},
        {Json(""), 0, 0},
        {Json(" 99.5 "), 99.5, 99.5},
        {Json("-5"), -5, -5},
        {Json("1e3"), 1000, 1000},
        {Json(true), 0, 0},
        {Json::array({1}), 0, 0},
        {Json("0.1"), 0.1, 0.1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FeeScreenReaders::amountStripCommas(c.value), frt::rand(c.stripCommas)) << c.value.dump();
        EXPECT_EQ(FeeScreenReaders::amountThousands(c.value), frt::rand(c.thousands)) << c.value.dump();
    }
    // Exact: ten times 0.1 is 1.00, not 0.9999.
    Money sum;
    for (int i = 0; i < 10; ++i)
        sum += FeeScreenReaders::amountStripCommas(Json(0.1));
    EXPECT_EQ(sum, Money::fromRand(1));
}

// The fee screens read an unreadable amount as 0 (their rule), but one too large to hold is told
// apart so that no total takes it as 0.
TEST(FeeScreenReaders, AmountsTooLargeToHoldAreToldApart) {
    const struct {
        Json value;
        const char *held; // nullptr: too large
    } cases[] = {
        {Json(), "0.0"},           {Json("abc"), "0.0"},      {Json("1,500.00"), "1500.0"}, {Json("-20"), "-20.0"},
        {Json("0.125"), "0.13"},   {Json("1e3"), "1000.0"},   {Json("90071992547409.92"), "90071992547409.92"},
        {Json("1e300"), nullptr},  {Json("1e400"), nullptr},  {Json(1e20), nullptr},       {Json(-1e20), nullptr},
        {Json(std::uint64_t(1) << 63), nullptr}, {Json("99,999,999,999,999,999.00"), nullptr},
        {Json("90071992547409.93"), nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<Money> m = FeeScreenReaders::heldAmountThousands(c.value);
        EXPECT_EQ(m ? m->wireText() : QString(), c.held ? QString::fromLatin1(c.held) : QString()) << c.value.dump();
        if (!c.held) {
            EXPECT_EQ(FeeScreenReaders::amountThousands(c.value), Money()) << c.value.dump();
        }
    }
}

// The statement rows' reading: an amount that is there but too large to hold or not a number is
// told apart from 0, so a row shows a dash rather than R 0 and no net takes it as 0. Null and a
// blank text are still 0.
TEST(FeeScreenReaders, KnownAmountsTellUnreadFromZero) {
    const struct {
        Json value;
        const char *known; // nullptr: unread
    } cases[] = {
        {Json(), "0.0"},           {Json(""), "0.0"},          {Json("  "), "0.0"},        {Json(0), "0.0"},
        {Json("1,250.50"), "1250.5"}, {Json(-300), "-300.0"},  {Json("-1,500"), "-1500.0"}, {Json("0.125"), "0.13"},
        {Json(12.345), "12.35"},   {Json("1e3"), "1000.0"},    {Json("+5"), "5.0"},
        {Json("R 1 250"), nullptr}, {Json("R 100"), nullptr},  {Json("TBC"), nullptr},     {Json("1.2.3"), nullptr},
        {Json("inf"), nullptr},    {Json(true), nullptr},      {Json::array({1}), nullptr}, {Json::object(), nullptr},
        {Json("1e300"), nullptr},  {Json(1e20), nullptr},      {Json(-1e20), nullptr},     {Json("99999999999999999999"), nullptr},
        {Json(std::uint64_t(1) << 63), nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<Money> m = FeeScreenReaders::knownAmountStripCommas(c.value);
        EXPECT_EQ(m ? m->wireText() : QString(), c.known ? QString::fromLatin1(c.known) : QString()) << c.value.dump();
    }
}

TEST(FeeScreenReaders, WholeNumbersAndMoneyTexts) {
    EXPECT_EQ(FeeScreenReaders::wholeNumber(Json("6")), 6);
    EXPECT_EQ(FeeScreenReaders::wholeNumber(Json(6.0)), 6);
    EXPECT_EQ(FeeScreenReaders::wholeNumber(Json("6.0")), 0);
    EXPECT_EQ(FeeScreenReaders::wholeNumber(Json(" 4 ")), 4);
    EXPECT_EQ(FeeScreenReaders::wholeNumber(Json(-2.7)), -2);
    EXPECT_EQ(FeeScreenReaders::wholeNumber(Json()), 0);

    EXPECT_EQ(FeeScreenReaders::currency(frt::rand(1234.5)), "R 1,234.50");
    EXPECT_EQ(FeeScreenReaders::currency(frt::rand(1234.5), false), "R 1,235");
    EXPECT_EQ(FeeScreenReaders::currency(frt::rand(-200)), "-R 200.00");
    EXPECT_EQ(FeeScreenReaders::currency(frt::rand(-80), false), "-R 80");
    EXPECT_EQ(FeeScreenReaders::signedCurrency(frt::rand(1200), false), "+R 1,200");
    EXPECT_EQ(FeeScreenReaders::signedCurrency(frt::rand(-350), false), "-R 350");
    EXPECT_EQ(FeeScreenReaders::signedCurrency(Money(), false), "+R 0");
    EXPECT_EQ(FeeScreenReaders::signedCurrency(Money()), "+R 0.00");
    EXPECT_EQ(FeeScreenReaders::monthHeading(QDate(2025, 3, 1)), "MARCH 2025");
    EXPECT_EQ(FeeScreenReaders::dayMonthYear(std::nullopt), "No date");

    // The fee cards' two localised labels.
    EXPECT_EQ(AppLocalizations::lookup("af").amount(), "Bedrag");
    EXPECT_EQ(AppLocalizations::lookup("zu").amount(), "Inani");
    EXPECT_EQ(AppLocalizations::lookup("af").dueDate(), "Vervaldatum");
    EXPECT_EQ(AppLocalizations::lookup("zu").dueDate(), "Usuku Lokufika");
    EXPECT_EQ(AppLocalizations::of().dueDate(), "Due Date");
}

TEST(FeeScreenReaders, DatesInEveryIsoFormAndUnreadable) {
    EXPECT_EQ(FeeScreenReaders::date(Json("2025-03-05"))->date(), QDate(2025, 3, 5));
    EXPECT_EQ(FeeScreenReaders::date(Json("2025-03-05 10:15:00"))->time(), QTime(10, 15));
    EXPECT_EQ(FeeScreenReaders::date(Json("2025-03-05T10:15:00")), QDateTime(QDate(2025, 3, 5), QTime(10, 15)));
    EXPECT_EQ(FeeScreenReaders::date(Json("2025-03-05T10:15:00Z"))->toUTC(), QDateTime(QDate(2025, 3, 5), QTime(10, 15), Qt::UTC));
    EXPECT_EQ(FeeScreenReaders::date(Json("2025-03-05T10:15:00+02:00"))->toUTC(), QDateTime(QDate(2025, 3, 5), QTime(8, 15), Qt::UTC));
    for (const Json &bad : {Json(), Json(""), Json("TBC"), Json("2025-13-01"), Json("05/03/2025"), Json(true)})
        EXPECT_FALSE(FeeScreenReaders::date(bad)) << bad.dump();
}

TEST(FeeScreenReaders, DueDayShowsTheYearOnlyOutsideTodaysYear) {
    struct Case {
        std::optional<QDateTime> due;
        const char *text;
    };
    const QDate today(2026, 12, 21);
    for (const Case &c : {Case{QDateTime(QDate(2026, 3, 5), QTime(0, 0)), "5 Mar"},
                          Case{QDateTime(QDate(2026, 12, 31), QTime(23, 0)), "31 Dec"},
                          Case{QDateTime(QDate(2025, 4, 30), QTime(0, 0)), "30 Apr 2025"},  // an arrear
                          Case{QDateTime(QDate(2027, 1, 15), QTime(0, 0)), "15 Jan 2027"},  // next year
                          Case{std::nullopt, "No due date"}})
        EXPECT_EQ(FeeScreenReaders::dueDay(c.due, today), c.text) << c.text;
}

TEST(FeeTransactions, InvoiceKindsAreSubstringTests) {
    struct Case {
        Json row;
        FeeTransactionType type;
    };
    using T = FeeTransactionType;
    const Case cases[] = {
        {Json{{"description", "Late payment penalty"}}, T::LateFee},
        {Json{{"description", "Template fee"}}, T::LateFee},
        {Json{{"notes", "PENALTY"}}, T::LateFee},
        {Json{{"description", "Credit note"}}, T::Adjustment},
        {Json{{"description", "Tuition"}, {"status", "credited"}}, T::Adjustment},
        {Json{{"invoice_number", "ADJ-4"}, {"status", "adjusted"}}, T::Adjustment},
        {Json{{"description", "Late credit"}}, T::LateFee},
        {Json{{"description", "Term 2 tuition"}, {"status", "issued"}}, T::Invoice},
        {Json{{"description", nullptr}, {"fee_name", "Late"}}, T::Invoice},
        {Json::object(), T::Invoice},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FeeTransactions::detectInvoiceType(c.row), c.type) << c.row.dump();
}

TEST(FeeTransactions, StatementRowsBecomeOneSignedNewestFirstList) {
    const QList<FeeTransaction> all = FeeTransactions::build(frt::statementsFixture(), frt::kNow);
    ASSERT_EQ(all.size(), 6); // the text row and the number statement are skipped
    QStringList refs;
    for (const FeeTransaction &t : all)
        refs << t.reference;
    EXPECT_EQ(refs, (QStringList{"CARD", "INV-4", "INV-3", "INV-2", "EFT", "INV-1"}));
    EXPECT_EQ(all[0].amount, frt::rand(-1500));  // "1,500.00" read, payments negative
    EXPECT_EQ(all[0].title, "Payment received");
    EXPECT_EQ(all[0].statementNumber, "STM-0002");
    EXPECT_EQ(all[1].type, FeeTransactionType::Adjustment);
    EXPECT_EQ(all[1].amount, frt::rand(-500));
    EXPECT_EQ(all[2].title, "Term 2 tuition");   // null description falls through to notes
    EXPECT_EQ(all[2].amount, frt::rand(5500));   // null net_amount falls through to total_amount
    EXPECT_EQ(all[2].balance, frt::rand(4000));
    EXPECT_EQ(all[2].date.date(), QDate(2025, 4, 8)); // created_at when issue_date is null
    EXPECT_EQ(all[3].type, FeeTransactionType::LateFee);

    // An empty description does not fall through; a row without any date is dated now.
    const Json odd = Json::array({Json{{"invoices", Json::array({Json{{"description", ""}, {"fee_name", "Tuition"}}})},
                                       {"payments", "not a list"}}});
    const QList<FeeTransaction> one = FeeTransactions::build(odd, frt::kNow);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].title, "School fee invoice");
    EXPECT_EQ(one[0].reference, "Invoice");
    EXPECT_EQ(one[0].date, frt::kNow);
}

TEST(FeeTransactions, FiltersMonthNetsAndTheRunningBalance) {
    const QList<FeeTransaction> all = FeeTransactions::build(frt::statementsFixture(), frt::kNow);
    auto nets = [&](FeeStatementFilter f) {
        QStringList out;
        for (const FeeMonthGroup &g : FeeTransactions::groupByMonth(all, FeeTransactions::filtered(all, f)))
            out << g.month.toString("yyyy-MM") + " " + (g.net ? QString::number(g.net->cents() / 100) : "—") + " x" + QString::number(g.rows.size());
        return out;
    };
    EXPECT_EQ(nets(FeeStatementFilter::All), (QStringList{"2025-05 -2000 x2", "2025-04 5500 x1", "2025-03 250 x1", "2025-01 0 x2"}));
    EXPECT_EQ(nets(FeeStatementFilter::Invoices), (QStringList{"2025-04 5500 x1", "2025-03 250 x1", "2025-01 4000 x1"}));
    EXPECT_EQ(nets(FeeStatementFilter::Payments), (QStringList{"2025-05 -1500 x1", "2025-01 -4000 x1"}));
    EXPECT_EQ(nets(FeeStatementFilter::Adjustments), (QStringList{"2025-05 -500 x1"}));

    EXPECT_EQ(FeeTransactions::runningBalance(frt::statementsFixture()), frt::rand(5750));
    struct Case {
        const char *statements;
        double balance;
    };
    const Case cases[] = {
        {R"([{"end_date":"2025-02-28","closing_balance":200},{"end_date":"2025-01-31","closing_balance":500}])", 200},
        {R"([{"end_date":"2025-01-31","closing_balance":500},{"end_date":"2025-02-28","closing_balance":200}])", 200},
        {R"([{"closing_balance":1},{"closing_balance":2}])", 2},
        {R"([{"end_date":"2025-01-31","closing_balance":500},{"closing_balance":9}])", 500},
        {R"([{"generated_date":"2025-03-01","closing_balance":"1,000.50"},{"end_date":"2025-03-01","closing_balance":7}])", 1000.5},
        {R"([])", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FeeTransactions::runningBalance(parseJson(QByteArray(c.statements))), frt::rand(c.balance)) << c.statements;
}

// A row too large to hold or not a number was listed as R 0 and left out of its month's net, and a
// month that added up past range got a net that was not its sum: the row and the net now read as
// unread, and the other months keep their nets.
TEST(FeeTransactions, UnreadRowsLeaveTheirMonthWithoutANet) {
    const Json statements = parseJson(QByteArray(R"([{"closing_balance": "TBC", "invoices": [
        {"issue_date": "2025-05-02", "net_amount": "1e20", "balance_due": "1e20"},
        {"issue_date": "2025-05-03", "net_amount": 100, "balance_due": "owing"},
        {"issue_date": "2025-04-02", "net_amount": "90,071,992,547,409.92"},
        {"issue_date": "2025-04-03", "net_amount": "90,071,992,547,409.92"},
        {"issue_date": "2025-03-02", "net_amount": 250}],
      "payments": [{"payment_date": "2025-03-05", "amount": "R 1 250"}, {"payment_date": "2025-02-05", "amount": "1,000"}]}])"));
    const QList<FeeTransaction> all = FeeTransactions::build(statements, frt::kNow);
    QStringList rows;
    for (const FeeTransaction &t : all)
        rows << FeeTransactionModel::amountText(t) + (t.balanceUnread ? " " + FeeTransactionModel::balanceText(t) : QString());
    EXPECT_EQ(rows, (QStringList{"+R 100 Bal —", "— Bal —", "+R 90,071,992,547,410", "+R 90,071,992,547,410", "—", "+R 250", "-R 1,000"}));
    QStringList nets;
    for (const FeeMonthGroup &g : FeeTransactions::groupByMonth(all, FeeTransactions::filtered(all, FeeStatementFilter::All)))
        nets << FeeTransactionModel::headerNetText(g.net);
    EXPECT_EQ(nets, (QStringList{"Net —", "Net —", "Net —", "Net -R 1,000"}));
    EXPECT_EQ(FeeTransactions::runningBalance(statements), std::nullopt);
}

TEST(FeeTransactions, RelatedRowsAndOutstandingInvoices) {
    const Json statements = frt::statementsFixture();
    const Json &second = statements[2];
    const Json related = FeeTransactions::relatedRows(second, second["invoices"][0]);
    ASSERT_EQ(related.size(), 2u);
    EXPECT_FALSE(FeeTransactions::isPaymentRow(related[0]));
    EXPECT_TRUE(FeeTransactions::isPaymentRow(related[1]));
    EXPECT_TRUE(FeeTransactions::isPaymentRow(Json{{"payment_reference", nullptr}}));
    EXPECT_TRUE(FeeTransactions::relatedRows(second, Json{{"invoice_id", "0"}}).empty());
    EXPECT_EQ(FeeTransactions::outstandingInvoices(statements[0]).size(), 1u);
    EXPECT_EQ(FeeTransactions::outstandingInvoices(Json{{"invoices", "x"}}).size(), 0u);
}

TEST(FeeTransactions, DashboardFiguresAreExact) {
    const Json statements = frt::statementsFixture();
    const QList<FeeTransaction> all = FeeTransactions::build(statements, frt::kNow, false);
    // invoiced 4000 + 250 + 5500 - 500 (a credit note), paid 5500, owed 6000: base 11500, 47.8 %.
    const FeePaidShare share = FeeTransactions::paidShare(all, frt::rand(6000));
    EXPECT_EQ(share.percent, 48);
    EXPECT_NEAR(share.fraction, 5500.0 / 11500.0, 1e-12);
    EXPECT_EQ(FeeTransactions::nextDueDate(statements)->date(), QDate(2025, 3, 31));
    EXPECT_EQ(TypeUtil::toInt((*FeeTransactions::firstOutstandingInvoice(statements))["invoice_id"]), 2);
    EXPECT_EQ(FeeTransactions::sixMonthPayments(all, QDate(2025, 6, 15)).months,
              (QList<Money>{frt::rand(4000), Money(), Money(), Money(), frt::rand(1500), Money()}));
    // Across a year end: July 2024 .. December 2024 from January 2025's view is Aug..Jan.
    EXPECT_EQ(FeeTransactions::sixMonthPayments(all, QDate(2025, 1, 2)).months.last(), frt::rand(4000));

    struct Case {
        double invoiced, paid, owed;
        int percent;
    };
    const Case cases[] = {{10000, 4000, 6000, 40}, {10000, 4000, 8000, 33}, {0, 0, 0, 100}, {0, 0, 50, 0},
                          {0, 0, -500, 100},      {100, 200, 0, 100},      {200, 1, 0, 1},   {8, 1, 0, 13},
                          // A share short of the whole is not all paid, nor one above nothing none.
                          {100000, 99600, 400, 99}, {100000, 99995, 5, 99}, {100000, 300, 99700, 1}};
    for (const Case &c : cases) {
        QList<FeeTransaction> list;
        FeeTransaction inv;
        inv.amount = frt::rand(c.invoiced);
        FeeTransaction pay;
        pay.type = FeeTransactionType::Payment;
        pay.amount = -frt::rand(c.paid);
        list << inv << pay;
        EXPECT_EQ(FeeTransactions::paidShare(list, frt::rand(c.owed)).percent, c.percent) << c.invoiced << " " << c.paid << " " << c.owed;
    }
}

// A credit note takes off what was invoiced and a refund off what was paid: an account paid up
// after a credit note is 100 % paid, not 82 % beside an amount owed of R 0.00.
TEST(FeeTransactions, CreditNotesAndRefundsCountAgainstThePaidShare) {
    struct Row {
        FeeTransactionType type;
        double amount; // signed as in the list: charges positive, payments negative
    };
    struct Case {
        const char *name;
        QList<Row> rows;
        double owed;
        int percent;
    };
    using T = FeeTransactionType;
    const Case cases[] = {
        {"paid up after a credit note", {{T::Invoice, 10000}, {T::Invoice, -1000}, {T::Payment, -9000}}, 0, 100},
        {"a credit note and some owed", {{T::Invoice, 10000}, {T::Invoice, -2000}, {T::Payment, -4000}}, 4000, 50},
        {"a refund of part of a payment", {{T::Invoice, 10000}, {T::Payment, -4000}, {T::Payment, 1000}}, 7000, 30},
        {"only a refund", {{T::Invoice, 1000}, {T::Payment, 500}}, 1500, 0},
    };
    for (const Case &c : cases) {
        QList<FeeTransaction> list;
        for (const Row &r : c.rows) {
            FeeTransaction t;
            t.type = r.type;
            t.amount = frt::rand(r.amount);
            list << t;
        }
        const FeePaidShare share = FeeTransactions::paidShare(list, frt::rand(c.owed));
        EXPECT_EQ(share.percent, c.percent) << c.name;
        EXPECT_GE(share.fraction, 0.0) << c.name;
        EXPECT_LE(share.fraction, 1.0) << c.name;
    }
}

// The trend's months: a refund takes off what its month paid, it is not more paid.
TEST(FeeTransactions, ARefundTakesOffItsMonthsPayments) {
    const auto at = [](int month, double amount) {
        FeeTransaction t;
        t.type = FeeTransactionType::Payment;
        t.date = QDateTime(QDate(2025, month, 10), QTime(9, 0));
        t.amount = frt::rand(amount); // signed as in the list: payments negative, refunds positive
        return t;
    };
    struct Case {
        const char *name;
        QList<FeeTransaction> rows;
        QList<Money> months; // January .. June 2025
    };
    const Case cases[] = {
        {"payments only", {at(2, -1500), at(2, -500), at(6, -250.5)}, {Money(), frt::rand(2000), Money(), Money(), Money(), frt::rand(250.5)}},
        {"a refund of part of a payment", {at(3, -4000), at(3, 1000)}, {Money(), Money(), frt::rand(3000), Money(), Money(), Money()}},
        {"a refund alone in its month", {at(5, 500), at(4, -800)}, {Money(), Money(), Money(), frt::rand(800), frt::rand(-500), Money()}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FeeTransactions::sixMonthPayments(c.rows, QDate(2025, 6, 15)).months, c.months) << c.name;
}

// A row whose amount could not be read counted as 0: an unread invoice made the ring read more
// paid (100% beside R 4,000 still owed) and an unread payment a month of nothing paid in the trend.
// Such rows are left out and counted; with none readable there is no share and no trend.
TEST(FeeTransactions, UnreadAmountsAreLeftOutOfTheRingAndTheTrendAndCounted) {
    const auto row = [](FeeTransactionType type, int month, std::optional<double> amount) {
        FeeTransaction t;
        t.type = type;
        t.date = QDateTime(QDate(2025, month, 10), QTime(9, 0));
        t.amount = amount ? frt::rand(*amount) : Money();
        t.amountUnread = !amount;
        return t;
    };
    using T = FeeTransactionType;
    const std::optional<double> unread;
    struct Case {
        const char *name;
        QList<FeeTransaction> rows;
        double owed;
        int percent, shareLeftOut;
        bool shareUnread;
        QList<Money> months; // January .. June 2025
        int trendLeftOut;
        bool trendUnread;
    };
    const Money none;
    const Case cases[] = {
        {"an unread invoice", {row(T::Invoice, 1, 6000), row(T::Invoice, 2, unread), row(T::Payment, 3, -2000)}, 4000, 33, 1, false,
         {none, none, frt::rand(2000), none, none, none}, 0, false},
        {"an unread payment", {row(T::Invoice, 1, 6000), row(T::Payment, 2, unread), row(T::Payment, 3, -3000)}, 3000, 50, 1, false,
         {none, none, frt::rand(3000), none, none, none}, 1, false},
        {"no payment read", {row(T::Invoice, 1, 6000), row(T::Payment, 2, unread), row(T::Payment, 4, unread)}, 6000, 0, 2, false,
         {none, none, none, none, none, none}, 2, true},
        {"no row read", {row(T::Invoice, 1, unread), row(T::Payment, 2, unread)}, 0, 0, 2, true, {none, none, none, none, none, none}, 1,
         true},
        {"months past what an amount holds", {row(T::Payment, 5, -90071992547409.92), row(T::Payment, 5, -1), row(T::Payment, 6, -10)},
         0, 100, 0, false, {none, none, none, none, Money::fromCents(Money::kMaxCents), frt::rand(10)}, 1, false},
    };
    for (const Case &c : cases) {
        const FeePaidShare share = FeeTransactions::paidShare(c.rows, frt::rand(c.owed));
        EXPECT_EQ(share.percent, c.percent) << c.name;
        EXPECT_EQ(share.leftOut, c.shareLeftOut) << c.name;
        EXPECT_EQ(share.unread, c.shareUnread) << c.name;
        const FeePaymentTrend trend = FeeTransactions::sixMonthPayments(c.rows, QDate(2025, 6, 15));
        EXPECT_EQ(trend.months, c.months) << c.name;
        EXPECT_EQ(trend.leftOut, c.trendLeftOut) << c.name;
        EXPECT_EQ(trend.unread, c.trendUnread) << c.name;
    }
}

TEST(FeeTransactions, HistoryTotalsCountEachInvoiceOnceAndOnlyReadableDates) {
    const Json payments = parseJson(QByteArray(R"([
        {"payment_id": 1, "invoice_id": 7, "amount": 300, "payment_date": "2025-02-01", "status": "completed", "invoice_balance": 600},
        {"payment_id": 2, "invoice_id": 7, "amount": "300", "payment_date": "2025-03-01", "status": "completed", "invoice_balance": 300},
        {"payment_id": 3, "invoice_id": 8, "amount": 100, "payment_date": "2024-12-30", "status": "completed", "invoice_balance": "50.5"},
        {"payment_id": 4, "invoice_id": 9, "amount": 70, "payment_date": "TBC", "status": "completed", "invoice_balance": 0},
        {"payment_id": 5, "invoice_id": 10, "amount": 80, "status": "completed", "invoice_balance": -20},
        {"payment_id": 6, "invoice_id": 11, "amount": 90, "payment_date": "2025-04-01", "status": "Completed"},
        {"payment_id": 7, "invoice_id": 12, "amount": "1,500.00", "payment_date": "2025-04-02", "status": "completed"},
        {"payment_id": 8, "amount": 5, "payment_date": "2025-04-03", "status": "pending", "invoice_balance": 10},
        "junk"
    ])"));
    const FeeHistoryTotals t = FeeTransactions::historyTotals(payments, 2025);
    EXPECT_EQ(t.paidThisYear, frt::rand(2190));     // "1,500.00" is 1500 and 'Completed' counts; 'TBC' and no date do not
    EXPECT_EQ(t.outstanding, frt::rand(360.5));     // invoice 7 once (latest: 300) + 50.5 + 10
    // The latest payment wins whatever the reply order.
    Json reversed = Json::array({payments[1], payments[0]});
    EXPECT_EQ(FeeTransactions::historyTotals(reversed, 2025).outstanding, frt::rand(300));
}

// Invoice ids past 64 bits were read as the largest id: two such invoices matched each other's
// rows, and their payments were taken for one invoice's, so only the later balance was owed.
TEST(FeeTransactions, InvoiceIdsPastRangeNameNoInvoice) {
    const Json statement{{"invoices", Json::array({Json{{"invoice_id", 1e300}}, Json{{"invoice_id", 2e300}}})},
                         {"payments", Json::array({Json{{"invoice_id", "99999999999999999999"}}})}};
    EXPECT_TRUE(FeeTransactions::relatedRows(statement, statement["invoices"][0]).empty());
    const auto pay = [](const Json &invoice, int id, double balance) {
        return Json{{"payment_id", id}, {"invoice_id", invoice}, {"amount", 10}, {"payment_date", "2025-04-01"}, {"status", "completed"},
                    {"invoice_balance", balance}};
    };
    const Json payments = Json::array({pay(Json(1e300), 1, 40), pay(Json(2e300), 2, 60)});
    EXPECT_EQ(FeeTransactions::historyTotals(payments, 2025).outstanding, frt::rand(100));
}

// A payment or a balance too large to hold was left out of the totals (and a sum past range was
// dropped): the tiles read less paid and less owed than the reply said. Such a total is none.
TEST(FeeTransactions, HistoryTotalsThatCannotBeHeldAreNone) {
    const Json big = Json("99999999999999999999");
    const Json half = Json("50000000000000.00"); // two of these add up past what an amount holds
    const auto pay = [](int invoice, const Json &amount, const Json &balance) {
        return Json{{"invoice_id", invoice}, {"amount", amount}, {"payment_date", "2025-04-01"}, {"status", "completed"},
                    {"invoice_balance", balance}};
    };
    const struct {
        const char *name;
        Json payments;
        bool paidHeld, outstandingHeld;
    } cases[] = {
        {"plain", Json::array({pay(1, 100, 40), pay(2, 50, 0)}), true, true},
        {"huge payment", Json::array({pay(1, 100, 40), pay(2, big, 0)}), false, true},
        {"huge balance", Json::array({pay(1, 100, big)}), true, false},
        {"huge credit balance", Json::array({pay(1, 100, Json(-1e20))}), true, false},
        {"sums past range", Json::array({pay(1, half, half), pay(2, half, half)}), false, false},
    };
    for (const auto &c : cases) {
        const FeeHistoryTotals t = FeeTransactions::historyTotals(c.payments, 2025);
        EXPECT_EQ(t.paidThisYear.has_value(), c.paidHeld) << c.name;
        EXPECT_EQ(t.outstanding.has_value(), c.outstandingHeld) << c.name;
    }
    EXPECT_EQ(FeeTransactions::historyTotals(cases[0].payments, 2025).paidThisYear, frt::rand(150));
    EXPECT_EQ(FeeTransactions::historyTotals(cases[0].payments, 2025).outstanding, frt::rand(40));
}
