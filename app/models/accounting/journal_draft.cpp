/*
 * Reads the amounts typed into a journal entry, keeps its lines consistent and builds the request
 * that posts it. TypedAmount::read turns text into an amount or a message; setDebit and setCredit
 * then store amounts so that a line does not hold both sides above zero. Totals, balance and
 * request all start from validLines, so what is summed is exactly what is sent. An overflowing sum
 * travels as an empty optional up to isBalanced, which then answers false.
 */
#include "models/accounting/journal_draft.h"

#include <QRegularExpression>

#include "models/accounting/accounting_values.h"

TypedAmount TypedAmount::read(const QString &text) {
    TypedAmount out;
    const QString t = text.trimmed();
    // A blank field is no error: it reads as zero with an empty message.
    if (t.isEmpty())
        return out;
    // Digits with "," or a blank only between thousands and at most one "." ("1,500.00", "1 500");
    // a decimal comma ("1500,50") is refused, never read as a separator.
    static const QRegularExpression re(QStringLiteral(R"(^(R\s*)?-?(\d+(\.\d*)?|\.\d+)$)"));
    const std::optional<QString> digits = AccountingValues::withoutThousandsSeparators(t);
    // The pattern lets half-typed numbers such as "12." and ".5" through, while "12a" gets the
    // message.
    if (!digits || !re.match(*digits).hasMatch()) {
        out.error = QStringLiteral("Enter a valid amount");
        return out;
    }
    std::optional<Money> m;
    try {
        m = Money::parseText(*digits);
    } catch (const MoneyRangeError &) {
        out.error = QStringLiteral("Amount is too large");
        return out;
    }
    if (!m) {
        out.error = QStringLiteral("Enter a valid amount");
        return out;
    }
    if (m->isNegative()) {
        out.error = QStringLiteral("Amount cannot be negative");
        return out;
    }
    // Rounding "100.005" to 100.01 would post an amount nobody typed.
    const qsizetype point = digits->indexOf(QLatin1Char('.'));
    // Counts the characters after the point: in "2500.005" the size is 8 and the point is at 4, so
    // 8 - 4 - 1 = 3 and the text is refused. "12." gives 0 and passes.
    if (point >= 0 && digits->size() - point - 1 > 2) {
        out.error = QString::fromLatin1(kTooManyDecimals);
        return out;
    }
    out.amount = *m;
    return out;
}

void JournalDraft::setDebit(int line, Money amount) {
    if (line < 0 || line >= lines.size())
        return;
    lines[line].debit = amount;
    // A zero leaves the other side alone; otherwise emptying the debit field would wipe a credit
    // already entered on the line.
    if (amount > Money())
        lines[line].credit = Money();
}

void JournalDraft::setCredit(int line, Money amount) {
    if (line < 0 || line >= lines.size())
        return;
    lines[line].credit = amount;
    if (amount > Money())
        lines[line].debit = Money();
}

QList<JournalLine> JournalDraft::validLines() const {
    QList<JournalLine> out;
    for (const JournalLine &l : lines)
        if (l.accountId && (l.debit > Money() || l.credit > Money()))
            out << l;
    return out;
}

std::optional<Money> JournalDraft::totalDebit() const {
    Money sum;
    // The addition itself can throw, even when each line's amount is within range, so the whole
    // loop sits inside the try.
    try {
        for (const JournalLine &l : validLines())
            sum += l.debit;
    } catch (const MoneyRangeError &) {
        return std::nullopt;
    }
    return sum;
}

std::optional<Money> JournalDraft::totalCredit() const {
    Money sum;
    try {
        for (const JournalLine &l : validLines())
            sum += l.credit;
    } catch (const MoneyRangeError &) {
        return std::nullopt;
    }
    return sum;
}

std::optional<Money> JournalDraft::difference() const {
    const std::optional<Money> debit = totalDebit(), credit = totalCredit();
    if (!debit || !credit)
        return std::nullopt;
    return *debit - *credit; // both at or above 0 and within range: the difference is too
}

bool JournalDraft::isBalanced() const {
    // A draft with no valid lines has two sums of zero and therefore counts as balanced.
    const std::optional<Money> d = difference();
    return d && d->isZero();
}

QString JournalDraft::linesText() const {
    Json out = Json::array();
    for (const JournalLine &l : validLines()) {
        Json line = Json::object();
        // Reading the optional unchecked relies on validLines, which passes only lines with an
        // account.
        line["account_id"] = *l.accountId;
        line["debit_amount"] = l.debit.toJson();
        line["credit_amount"] = l.credit.toJson();
        line["description"] = "";
        out.push_back(std::move(line));
    }
    return dumpJsonText(out);
}

Json JournalDraft::request() const {
    Json p = Json::object();
    // A date that was not set is invalid, and Qt writes it as an empty text.
    p["entry_date"] = entryDate.toString(QStringLiteral("yyyy-MM-dd"));
    p["description"] = description.trimmed();
    p["reference"] = reference.trimmed();
    p["lines"] = linesText();
    p["auto_post"] = autoPost ? "1" : "0";
    return p;
}
