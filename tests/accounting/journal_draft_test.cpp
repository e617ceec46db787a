// The journal editor's arithmetic in cents (typed amounts, balance, the lines sent) and the
// readers of row values and ledger arguments the accounting pages share.
#include <gtest/gtest.h>

#include "models/accounting/accounting_values.h"
#include "models/accounting/journal_draft.h"

namespace journal_draft_test {
Money c(qint64 cents) { return Money::fromCents(cents); }

// Refused text must come back as zero cents together with its message, so nothing half read is
// left in the amount. A comma or blank counts only before a full group of three digits: "2,500" is
// 250000 cents, while "1,5" and "1500,50" are refused rather than taken as decimals. Empty text is
// zero without an error.
TEST(TypedAmount, ReadToTheCentOrRefused) {
    const struct {
        const char *text;
        qint64 cents;
        const char *error;
    } cases[] = {
        {"", 0, ""},
        {"1500", 150000, ""},
        {"1,500.00", 150000, ""},
        {"1 500", 150000, ""},
        {"2,500", 250000, ""},
        {"1,234,567.50", 123456750, ""},
        {"1234,50", 0, "Enter a valid amount"},
        {"1 234,50", 0, "Enter a valid amount"},
        {"1.234,50", 0, "Enter a valid amount"},
        {"1,5", 0, "Enter a valid amount"},
        {"1500,50", 0, "Enter a valid amount"},
        {"99.95", 9995, ""},
        // More than two decimals is refused, never rounded to the cent.
        {"100.005", 0, TypedAmount::kTooManyDecimals},
        {"100.004", 0, TypedAmount::kTooManyDecimals},
        {"1,500.125", 0, TypedAmount::kTooManyDecimals},
        {"100.000", 0, TypedAmount::kTooManyDecimals},
        {"100.5", 10050, ""},
        {"abc", 0, "Enter a valid amount"},
        {"1.2.3", 0, "Enter a valid amount"},
        {"-5", 0, "Amount cannot be negative"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.text);
        const TypedAmount a = TypedAmount::read(QString::fromLatin1(k.text));
        EXPECT_EQ(a.amount.cents(), k.cents);
        EXPECT_EQ(a.error, QString::fromLatin1(k.error));
    }
}

// The date is fixed because one test compares the request as text, date included. The list is
// taken by value and moved in, so a table row keeps its own copy.
JournalDraft draft(QList<JournalLine> lines) {
    JournalDraft d;
    d.entryDate = QDate(2025, 3, 5);
    d.lines = std::move(lines);
    return d;
}

// A line without an account stays out of the totals and of the balance, whatever its amount. In
// the fourth row 150000 of debit meets 100000 of credit; the further 50000 has no account, so the
// credit total stays at 100000 and the draft is not balanced. A blank draft balances at 0 and 0.
TEST(JournalDraft, BalanceCountsOnlyTheLinesSent) {
    const struct {
        const char *name;
        QList<JournalLine> lines;
        bool balanced;
        std::optional<qint64> debit, credit; // none: past what an amount holds
    } cases[] = {
        {"blank", {{}, {}}, true, 0, 0},
        {"equal", {{1, c(150000), {}}, {2, {}, c(150000)}}, true, 150000, 150000},
        {"one cent off", {{1, c(150000), {}}, {2, {}, c(149999)}}, false, 150000, 149999},
        {"amount without account does not balance it",
         {{1, c(150000), {}}, {2, {}, c(100000)}, {std::nullopt, {}, c(50000)}}, false, 150000, 100000},
        {"amount without account does not unbalance it",
         {{1, c(5000), {}}, {2, {}, c(5000)}, {std::nullopt, c(999), {}}}, true, 5000, 5000},
        {"debits too large to add up",
         {{1, c(Money::kMaxCents), {}}, {2, c(1), {}}, {3, {}, c(Money::kMaxCents)}}, false, std::nullopt, Money::kMaxCents},
        {"credits too large to add up, either side",
         {{1, c(Money::kMaxCents), {}}, {2, {}, c(Money::kMaxCents)}, {3, {}, c(Money::kMaxCents)}}, false, Money::kMaxCents, std::nullopt},
        {"the largest amount on each side balances",
         {{1, c(Money::kMaxCents), {}}, {2, {}, c(Money::kMaxCents)}}, true, Money::kMaxCents, Money::kMaxCents},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const JournalDraft d = draft(k.lines);
        // A side that cannot be added up leaves the draft unbalanced. One cent on top of kMaxCents
        // gives no debit total, while the credit side still reports its own kMaxCents.
        EXPECT_EQ(d.isBalanced(), k.balanced);
        // Keeps an empty total empty. Falling back to 0 here would make a side that overflowed
        // look like a blank one.
        const auto cents = [](const std::optional<Money> &m) { return m ? std::optional<qint64>(m->cents()) : std::nullopt; };
        EXPECT_EQ(cents(d.totalDebit()), k.debit);
        EXPECT_EQ(cents(d.totalCredit()), k.credit);
    }
}

// A line carries an amount on one side at a time. Credit 500 then debit 700 leaves the credit at
// zero, and credit 300 then takes the debit back to zero.
TEST(JournalDraft, DebitAndCreditClearEachOther) {
    JournalDraft d;
    d.setCredit(0, c(500));
    d.setDebit(0, c(700));
    EXPECT_TRUE(d.lines[0].credit.isZero());
    d.setCredit(0, c(300));
    EXPECT_TRUE(d.lines[0].debit.isZero());
    d.setDebit(0, Money()); // zero clears nothing
    EXPECT_EQ(d.lines[0].credit.cents(), 300);
}

TEST(JournalDraft, RequestFieldsAndLinesText) {
    // Six lines go in and four are sent: the 100 cents without an account and the line for account
    // 7 without an amount drop out.
    JournalDraft d = draft({{1, c(150000), {}}, {std::nullopt, c(100), {}}, {7, {}, {}}, {2, {}, c(150000)},
                            {3, c(9995), {}}, {4, {}, c(9995)}});
    d.description = QStringLiteral("  Term accrual ");
    d.reference = QStringLiteral(" REF-1 ");
    d.autoPost = true;
    const Json r = d.request();
    // The dump is compared whole, so the order of the keys counts too. The lines travel as JSON
    // text inside the JSON, hence the escaped quotes, with amounts in units rather than cents:
    // 9995 becomes 99.95.
    EXPECT_EQ(r.dump(), std::string(R"({"entry_date":"2025-03-05","description":"Term accrual","reference":"REF-1",)") +
                            R"("lines":"[{\"account_id\":1,\"debit_amount\":1500.0,\"credit_amount\":0.0,\"description\":\"\"},)" +
                            R"({\"account_id\":2,\"debit_amount\":0.0,\"credit_amount\":1500.0,\"description\":\"\"},)" +
                            R"({\"account_id\":3,\"debit_amount\":99.95,\"credit_amount\":0.0,\"description\":\"\"},)" +
                            R"({\"account_id\":4,\"debit_amount\":0.0,\"credit_amount\":99.95,\"description\":\"\"}]",)" +
                            R"("auto_post":"1"})");
    EXPECT_EQ(d.validLines().size(), 4);
    d.autoPost = false;
    // Blanks alone trim to nothing, yet the key is still sent: a dropped key would read as null
    // and not equal the empty text.
    d.description = QStringLiteral("   ");
    EXPECT_EQ(d.request()["auto_post"], "0");
    EXPECT_EQ(d.request()["description"], "");
}

// A number and a numeric text read alike, while null, a boolean and text with stray letters give
// zero. "12a" must not be cut down to 12.
TEST(AccountingValues, RowAmountsHeadersAndDates) {
    const std::pair<Json, qint64> amounts[] = {
        {Json(1500.5), 150050}, {Json("1500.50"), 150050}, {Json(12), 1200}, {Json(), 0},
        {Json("12a"), 0},       {Json("abc"), 0},          {Json(true), 0},  {Json("-20"), -2000},
    };
    for (const auto &[v, cents] : amounts)
        EXPECT_EQ(AccountingValues::amount(v).cents(), cents) << v.dump();
    EXPECT_EQ(AccountingValues::grouped(c(123450)), "1,234.50");
    EXPECT_EQ(AccountingValues::plain(c(123450)), "1234.50");
    // Too large to hold is told apart from unreadable: shown as R 0.00 it read as nothing owed.
    const std::pair<Json, const char *> shown[] = {
        {Json("1500.5"), "R 1,500.50"}, {Json(0.125), "R 0.13"},  {Json("abc"), "R 0.00"}, {Json(), "R 0.00"},
        {Json("-20"), "R -20.00"},      {Json(1e20), "—"},        {Json(-1e20), "—"},      {Json("99999999999999999999"), "—"},
        {Json(std::uint64_t(1) << 63), "—"},
    };
    // 0.125 lies exactly halfway between two cents and goes up to 0.13. The unsigned 1 << 63 is
    // one more than a signed 64-bit integer holds, so a plain cast would turn it negative instead
    // of refusing it.
    for (const auto &[v, text] : shown) {
        EXPECT_EQ(AccountingValues::rand(v), QString::fromUtf8(text)) << v.dump();
        // heldAmount must be empty just where the dash is shown. Unreadable text and null still
        // hold a zero, which keeps them apart from an amount too large.
        EXPECT_EQ(AccountingValues::heldAmount(v).has_value(), QString::fromUtf8(text) != "—") << v.dump();
    }

    const std::pair<Json, bool> headers[] = {{Json{{"is_header", true}}, true}, {Json{{"is_header", 1}}, true},
                                             {Json{{"is_header", "1"}}, true},  {Json{{"is_header", 0}}, false},
                                             {Json{{"is_header", "0"}}, false}, {Json{{"is_header", false}}, false},
                                             {Json{{"is_header", 1.5}}, false}, {Json::object(), false}};
    for (const auto &[a, h] : headers)
        EXPECT_EQ(AccountingValues::isHeaderAccount(a), h) << a.dump();

    // Text that is no date passes through unchanged, so what was stored can still be seen, and
    // null becomes a dash.
    EXPECT_EQ(AccountingValues::formatDate(Json("2025-03-05")), "05 Mar 2025");
    EXPECT_EQ(AccountingValues::formatDate(Json("soon")), "soon");
    EXPECT_EQ(AccountingValues::formatDate(Json()), "-");
    EXPECT_EQ(AccountingValues::formatDateTime(Json("2025-03-05 14:07:00")), "05 Mar 2025 14:07");
    EXPECT_EQ(AccountingValues::capitalised("posted"), "Posted");
}

TEST(AccountingValues, LedgerArguments) {
    // The time is passed in, so the default range does not move with the clock. Thirty days before
    // 30 June is 31 May; one calendar month back would be 30 May, so the expected date tells the
    // two rules apart.
    const QDateTime now(QDate(2025, 6, 30), QTime(12, 0));
    const struct {
        const char *args;
        std::optional<qint64> account;
        QDate from, to;
    } cases[] = {
        {"null", std::nullopt, QDate(2025, 5, 31), QDate(2025, 6, 30)},
        {R"({"account_id":"12"})", 12, QDate(2025, 5, 31), QDate(2025, 6, 30)},
        {R"({"account_id":12,"account_name":"Bank"})", 12, QDate(2025, 5, 31), QDate(2025, 6, 30)},
        {R"({"account_id":"12a"})", std::nullopt, QDate(2025, 5, 31), QDate(2025, 6, 30)},
        {R"({"to_date":"2025-01-31"})", std::nullopt, QDate(2025, 5, 31), QDate(2025, 1, 31)},
        {R"({"from_date":"2025-01-01","to_date":"2025-01-31T00:00:00"})", std::nullopt, QDate(2025, 1, 1),
         QDate(2025, 1, 31)},
        {R"({"from_date":"01/01/2025"})", std::nullopt, QDate(2025, 5, 31), QDate(2025, 6, 30)},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.args);
        // Each argument falls back alone: "12a" gives no account but leaves the dates be, and a
        // from_date of "01/01/2025", which is not year first, gives way to the default start.
        const auto a = AccountingValues::ledgerArgs(parseJson(QByteArray(k.args)), now);
        EXPECT_EQ(a.accountId, k.account);
        EXPECT_EQ(a.fromDate.date(), k.from);
        EXPECT_EQ(a.toDate.date(), k.to);
    }
}
} // namespace journal_draft_test
