#pragma once
// A journal entry being written: its date, texts, lines and the "post at once" choice, with the
// totals and balance worked out in cents and the request it makes.
//
// Only lines that will be sent count: a line with an account and an amount above zero. An
// amount typed on a line without an account neither shows in the totals nor makes an
// unbalanced entry look balanced; balanced means a difference of zero cents.
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "core/json.h"
#include "utils/money/money.h"

struct JournalLine {
    std::optional<qint64> accountId;
    Money debit;
    Money credit;
};

// What a typed amount reads as: an amount in rand and cents, or a refusal with the field's
// message (the amount then counts 0). More than two decimals is refused, never rounded.
struct TypedAmount {
    static constexpr const char *kTooManyDecimals = "Enter an amount with at most two decimals, such as 2500.00";
    Money amount;
    QString error; // empty when read
    static TypedAmount read(const QString &text);
};

struct JournalDraft {
    QDate entryDate;
    QString description;
    QString reference;
    bool autoPost = false;
    QList<JournalLine> lines{JournalLine{}, JournalLine{}};

    // A typed debit sets the line's debit; above zero it clears the credit. Credit mirrors it.
    void setDebit(int line, Money amount);
    void setCredit(int line, Money amount);

    // The lines that will be sent, in order.
    QList<JournalLine> validLines() const;
    // The sums of the valid lines; none when they add up past what an amount holds (such an entry
    // is never balanced).
    std::optional<Money> totalDebit() const;
    std::optional<Money> totalCredit() const;
    std::optional<Money> difference() const;
    bool isBalanced() const;

    // The request fields: entry_date, description and reference (trimmed), lines (one JSON text,
    // each line {"account_id", "debit_amount", "credit_amount", "description": ""}), auto_post.
    Json request() const;
    // The "lines" text alone.
    QString linesText() const;
};
