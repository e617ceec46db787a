// Amounts as any text or JSON: every reader gives an amount, none, or a range error, and never
// another failure. An amount read back from the text it is sent as (and from its JSON number,
// within the range a real holds to the cent) is the same amount; a typed amount reads back from
// the grouped and the plain text it is shown as; sums and percentages either fit or throw the
// range error. Byte 0 picks the reader; the rest is the text (or the JSON).
#include "core/json.h"
#include "fuzz_target.h"
#include "models/accounting/accounting_values.h"
#include "models/accounting/journal_draft.h"
#include "models/accounting/opening_balance_csv.h"
#include "utils/money/money.h"
#include "utils/tables/table_values.h"

namespace money_fuzz_detail {
QByteArray shown(Money m) { return QByteArray::number(m.cents()) + " cents"; }

// What every amount must survive: its wire text, its JSON number, and the sums and differences
// with a second amount.
void holds(Money m) {
    fuzzCheck(Money::parseText(m.wireText()) == m, shown(m) + " as " + m.wireText().toUtf8());
    // A real has room for every cent below 2^46 rand only.
    if (qAbs(m.cents()) < (qint64(1) << 46) * 100)
        fuzzCheck(Money::parse(m.toJson()) == m, shown(m) + " as " + dumpJson(m.toJson()));
    for (const Money other : {m, -m, Money::fromCents(1), Money::fromCents(Money::kMaxCents)}) {
        try {
            const Money sum = m + other;
            fuzzCheck(sum.cents() == m.cents() + other.cents(), shown(m) + " + " + shown(other));
            fuzzCheck(sum - other == m, shown(m) + " + " + shown(other) + " - again");
        } catch (const MoneyRangeError &) {
            fuzzCheck(qAbs(m.cents() + other.cents()) > Money::kMaxCents, shown(m) + " + " + shown(other) + " refused");
        }
    }
}

template <class Read>
void guarded(Read read) {
    try {
        read();
    } catch (const MoneyRangeError &) {
    }
}

void text(const QString &t) {
    guarded([&] {
        if (const auto m = Money::parseText(t))
            holds(*m);
    });
}

void json(const QByteArray &bytes) {
    const std::optional<Json> j = tryParseJson(bytes);
    if (!j)
        return;
    guarded([&] {
        if (const auto m = Money::parse(*j))
            holds(*m);
    });
    guarded([&] { holds(AccountingValues::amount(*j)); });
    // The rate read as JSON, of a fixed amount and of the largest one.
    for (const Money base : {Money::fromCents(33300), Money::fromCents(-1), Money::fromCents(Money::kMaxCents)}) {
        guarded([&] {
            const auto exact = base.percent(*j);
            const auto rounded = base.percentRounded(*j);
            fuzzCheck(exact.has_value() == rounded.has_value(), dumpJson(*j));
            if (exact) {
                fuzzCheck(exact->rounded() == *rounded, dumpJson(*j));
                (void)exact->wireText();
            }
        });
    }
}

void typed(const QString &t) {
    guarded([&] {
        if (const auto m = AccountingValues::typedAmount(t)) {
            holds(*m);
            fuzzCheck(AccountingValues::typedAmount(AccountingValues::grouped(*m)) == m, shown(*m) + " grouped");
            fuzzCheck(AccountingValues::typedAmount(AccountingValues::plain(*m)) == m, shown(*m) + " plain");
        }
    });
    guarded([&] { (void)AccountingValues::withoutThousandsSeparators(t); });
    guarded([&] {
        const TypedAmount a = TypedAmount::read(t);
        fuzzCheck(a.error.isEmpty() || a.amount.isZero(), t.toUtf8());
    });
}

void cells(const QString &t) {
    guarded([&] {
        const CellAmount a = TableValues::amount(t);
        if (a.ok())
            holds(a.amount);
    });
    guarded([&] {
        if (const auto m = OpeningBalanceCsv::readAmount(t))
            holds(*m);
    });
    const QDate d = TableValues::date(t);
    if (d.isValid())
        fuzzCheck(TableValues::isoText(d) == d.toString(QStringLiteral("yyyy-MM-dd")), t.toUtf8());
}
} // namespace money_fuzz_detail

QUORVALE_FUZZ_TARGET(money) {
    fuzz_support::prepare();
    if (size < 1)
        return 0;
    using namespace money_fuzz_detail;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString t = QString::fromUtf8(bytes);
    switch (data[0] % 4) {
    case 0: text(t); break;
    case 1: json(bytes); break;
    case 2: typed(t); break;
    default: cells(t); break;
    }
    return 0;
}
