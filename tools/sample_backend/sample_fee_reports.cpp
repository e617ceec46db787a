#include "sample_fee_reports.h"

#include "utils/money/money.h"

namespace sample_fee_reports_detail {
struct Learner {
    const char *name;
    const char *parent;
    const char *grade;
    int daysOverdue;
    qint64 cents;
};
// The other families of the school with an open invoice.
const Learner kLearners[] = {
    {"Lerato Mokoena", "Grace Mokoena", "Grade 8", 0, 425000},      {"Pieter van der Merwe", "Anton van der Merwe", "Grade 9", 3, 212500},
    {"Ayanda Nkosi", "Sizwe Nkosi", "Grade 10", 9, 150000},         {"Johan Botha", "Elsa Botha", "Grade 11", 17, 387500},
    {"Zanele Khumalo", "Thuli Khumalo", "Grade 12", 24, 99000},     {"Ruan Pretorius", "Hennie Pretorius", "Grade 8", 30, 175000},
    {"Naledi Mahlangu", "Dineo Mahlangu", "Grade 9", 31, 425000},   {"Sibusiso Zulu", "Musa Zulu", "Grade 10", 38, 80000},
    {"Anika Steyn", "Marlene Steyn", "Grade 11", 45, 262500},       {"Kagiso Molefe", "Tebogo Molefe", "Grade 12", 59, 150000},
    {"Thandi Ndlovu", "Busi Ndlovu", "Grade 8", 62, 320000},        {"Liam Jacobs", "Riaan Jacobs", "Grade 9", 74, 125000},
    {"Precious Dube", "Lindiwe Dube", "Grade 10", 90, 410000},      {"Wian Fourie", "Karel Fourie", "Grade 11", 96, 212500},
    {"Nomsa Sithole", "Jabu Sithole", "Grade 12", 121, 525000},     {"Ethan Naidoo", "Kevin Naidoo", "Grade 8", 150, 175000},
    {"Keabetswe Tau", "Mpho Tau", "Grade 9", 0, 115000},            {"Mia Coetzee", "Ilse Coetzee", "Grade 10", 12, 425000},
};

const char *const kMethods[] = {"EFT", "Card", "Cash", "EFT", "Debit order"};

QString text(const Json &v) { return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString(); }
} // namespace sample_fee_reports_detail

namespace SampleFeeReports {
Json report(const Json &book, const QString &type, const QString &startDate, const QString &endDate, const QDate &today) {
    using namespace sample_fee_reports_detail;
    Json rows = Json::array();
    if (type == QLatin1String("payments")) {
        const QDate from = QDate::fromString(startDate, QStringLiteral("yyyy-MM-dd"));
        const QDate to = QDate::fromString(endDate, QStringLiteral("yyyy-MM-dd"));
        int i = 0;
        for (const Learner &l : kLearners) {
            const QDate paid = today.addDays(-(i * 3 % 29));
            ++i;
            if ((from.isValid() && paid < from) || (to.isValid() && paid > to))
                continue;
            rows.push_back(Json{{"date", paid.toString(QStringLiteral("yyyy-MM-dd"))}, {"student", l.name},
                                {"amount", Money::fromCents(l.cents / 2).toJson()}, {"method", kMethods[i % 5]},
                                {"status", i % 7 == 0 ? "pending" : "completed"}});
        }
        return rows;
    }
    if (type == QLatin1String("summary")) {
        rows.push_back(Json{{"category", "Tuition"}, {"amount", 6124500.0}, {"percentage", "75.2%"}});
        rows.push_back(Json{{"category", "Sport"}, {"amount", 812300.0}, {"percentage", "10.0%"}});
        rows.push_back(Json{{"category", "Transport"}, {"amount", 702410.5}, {"percentage", "8.6%"}});
        rows.push_back(Json{{"category", "Stationery"}, {"amount", 508100.0}, {"percentage", "6.2%"}});
        return rows;
    }
    // Outstanding: the parent's own open invoices, then the school's.
    for (const Json &i : book.value("invoices", Json::array())) {
        Money balance;
        try {
            balance = Money::read(i.value("balance_due", Json()));
        } catch (const MoneyRangeError &) {
        }
        if (balance <= Money())
            continue;
        Json row = i;
        const QDate due = QDate::fromString(text(i.value("due_date", Json())), QStringLiteral("yyyy-MM-dd"));
        row["student"] = i.value("learner_name", Json());
        row["grade"] = "Grade 4";
        row["amount"] = balance.toJson();
        row["days_overdue"] = due.isValid() ? std::max<qint64>(0, due.daysTo(today)) : 0;
        rows.push_back(row);
    }
    int n = 0;
    for (const Learner &l : kLearners) {
        ++n;
        const QDate due = today.addDays(-l.daysOverdue);
        const Money balance = Money::fromCents(l.cents);
        rows.push_back(Json{{"invoice_id", 700 + n},
                            {"invoice_number", QStringLiteral("INV-2026-%1").arg(100 + n, 4, 10, QLatin1Char('0'))},
                            {"learner_name", l.name},
                            {"parent_name", l.parent},
                            {"total_amount", balance.toJson()},
                            {"amount_paid", 0.0},
                            {"balance_due", balance.toJson()},
                            {"status", l.daysOverdue > 0 ? "overdue" : "issued"},
                            {"issue_date", due.addDays(-30).toString(QStringLiteral("yyyy-MM-dd"))},
                            {"due_date", due.toString(QStringLiteral("yyyy-MM-dd"))},
                            {"student", l.name},
                            {"grade", l.grade},
                            {"amount", balance.toJson()},
                            {"days_overdue", l.daysOverdue}});
    }
    return rows;
}
} // namespace SampleFeeReports
