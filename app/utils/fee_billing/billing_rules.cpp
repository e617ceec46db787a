#include "utils/fee_billing/billing_rules.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include "utils/money/money_format.h"
#include "utils/type_util.h"

namespace billing_rules_detail {
QDateTime midnight(int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(0, 0), Qt::LocalTime); }
} // namespace billing_rules_detail

namespace BillingRules {
std::optional<Money> amountOf(const Json &value) {
    return Money::shown(value);
}

bool amountUnreadable(const Json &value) {
    if (value.is_null())
        return false;
    try {
        return !Money::parse(value);
    } catch (const MoneyRangeError &) {
        return false;
    }
}

QString formatAmount(Money amount) { return MoneyFormat{}.number(amount); }

QString plainRand(Money amount) {
    MoneyFormat f;
    f.grouping = false;
    f.sign = MoneyFormat::Sign::AfterSymbol;
    return f.format(amount);
}

QString formatDate(const QString &text) {
    const auto moment = TypeUtil::parseDateTime(Json(text));
    if (!moment)
        return text;
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(moment->toLocalTime().date(), QStringLiteral("dd MMM yyyy"));
}

QString frequencyLabel(const QString &frequency) {
    if (frequency == QLatin1String("monthly"))
        return QStringLiteral("Monthly");
    if (frequency == QLatin1String("quarterly"))
        return QStringLiteral("Quarterly");
    if (frequency == QLatin1String("term"))
        return QStringLiteral("Per Term");
    if (frequency == QLatin1String("annually"))
        return QStringLiteral("Annually");
    return QStringLiteral("One-time");
}

QString dateAfter(const QDateTime &now, int days) {
    return now.addSecs(qint64(days) * 24 * 3600).toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

bool isDueDate(const QString &text) { return QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid(); }

QString dueDateProblem() { return QStringLiteral("Please enter the due date as YYYY-MM-DD"); }

std::optional<Period> presetPeriod(const QString &key, const QDateTime &now) {
    using billing_rules_detail::midnight;
    const QDate today = now.toLocalTime().date();
    const int y = today.year(), m = today.month();
    if (key == QLatin1String("current_month"))
        return Period{midnight(y, m, 1), now};
    if (key == QLatin1String("previous_month")) {
        const QDate first = QDate(y, m, 1).addMonths(-1);
        return Period{midnight(first.year(), first.month(), 1), midnight(first.year(), first.month(), first.daysInMonth())};
    }
    if (key == QLatin1String("current_quarter"))
        return Period{midnight(y, (m - 1) / 3 * 3 + 1, 1), now};
    if (key == QLatin1String("year_to_date"))
        return Period{midnight(y, 1, 1), now};
    if (key == QLatin1String("previous_year"))
        return Period{midnight(y - 1, 1, 1), midnight(y - 1, 12, 31)};
    return std::nullopt;
}

QString apiDate(const QDateTime &moment) { return moment.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")); }

std::variant<qint64, QString> parentIdOf(const QString &typed) {
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return QStringLiteral("Please enter a Parent ID");
    static const QRegularExpression whole(QStringLiteral(R"(^[+-]?\d+$)"));
    bool ok = false;
    const qint64 id = whole.match(t).hasMatch() ? t.toLongLong(&ok) : 0;
    if (!ok || id <= 0)
        return QStringLiteral("Please enter a valid Parent ID");
    return id;
}

qint64 firstParentId(const Json &parentIds) {
    if (parentIds.is_null())
        return 0;
    const QString text = TypeUtil::textForm(parentIds);
    if (text.trimmed().isEmpty())
        return 0;
    return TypeUtil::toInt(Json(text.split(QLatin1Char(',')).first().trimmed()));
}

InvoicePreview invoicePreview(const QList<Money> &amounts, bool includeVat) {
    InvoicePreview p;
    try {
        Money subtotal;
        for (Money m : amounts)
            subtotal += m;
        p.subtotal = subtotal;
    } catch (const MoneyRangeError &) {
        return {std::nullopt, std::nullopt, std::nullopt};
    }
    try {
        if (includeVat)
            p.vat = p.subtotal->percentRounded(Json(15)).value_or(Money());
    } catch (const MoneyRangeError &) {
        return {p.subtotal, std::nullopt, std::nullopt};
    }
    try {
        p.total = *p.subtotal + *p.vat;
    } catch (const MoneyRangeError &) {
        p.total.reset(); // the subtotal and its VAT each hold, their sum does not
    }
    return p;
}

Json lineItems(const QList<FeeStructure> &chosen) {
    Json items = Json::array();
    for (const FeeStructure &s : chosen) {
        Json item = Json::object();
        item["fee_structure_id"] = QString::number(s.feeStructureId);
        item["description"] = s.name.isNull() ? QStringLiteral("") : s.name;
        item["quantity"] = "1";
        item["unit_price"] = s.amount.wireText();
        items.push_back(std::move(item));
    }
    return items;
}

Outcome generationOutcome(const Json &reply) {
    const qint64 generated = TypeUtil::toInt(TypeUtil::field(reply, "generated_count"));
    const qint64 failed = TypeUtil::toInt(TypeUtil::field(reply, "failed_count"));
    if (generated < 1) {
        QString m = QStringLiteral("No invoices were generated");
        if (failed > 0)
            m += QStringLiteral(": ") + QString::number(failed) + QStringLiteral(" learner(s) failed");
        return {m, true};
    }
    if (failed > 0)
        return {QString::number(generated) + QStringLiteral(" invoice(s) generated, ") + QString::number(failed) +
                    QStringLiteral(" learner(s) failed"),
                false};
    return {QStringLiteral("Invoices generated successfully!"), false};
}
Json gradeArray(const QStringList &grades) {
    Json out = Json::array();
    for (const QString &g : grades)
        out.push_back(g);
    return out;
}
} // namespace BillingRules
