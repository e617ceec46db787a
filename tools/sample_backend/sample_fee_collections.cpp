#include "sample_fee_collections.h"

#include <algorithm>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QSet>

#include "sample_fee_history.h"
#include "sample_fees.h"
#include "sample_payments.h"
#include "sample_support.h"
#include "stand_in_backend.h"
#include "utils/money/money.h"

namespace sample_fee_collections_detail {
using SampleSupport::ok;
using SampleSupport::refused;

const char *const kSurnames[] = {"Dlamini", "Naidoo", "van der Merwe", "Mokoena", "Botha", "Khumalo", "Pillay", "Nkosi",
                                 "Smith", "Ndlovu", "Pretorius", "Mahlangu", "Govender", "Jacobs", "Sithole", "Fourie",
                                 "Zulu", "Meyer", "Mthembu", "Chetty"};
const char *const kFirst[] = {"Sipho", "Priya", "Johan", "Lerato", "Anika", "Thabo", "Kavitha", "Bongani", "Sarah", "Zanele",
                              "Pieter", "Nomsa", "Rajesh", "Fatima", "Lindiwe", "Marius", "Themba", "Elsa", "Mpho", "Devi"};
const char *const kMethods[] = {"eft", "card", "netcash", "cash", "debit_order"};

// The office day `officeDaysAgo` office days (the schools' days) before today: the office notes
// its credits and its cases' steps on the days it is open, not on a Sunday or in the holidays.
QString date(int officeDaysAgo) { return SampleSupport::schoolDaysBefore(SampleSupport::today(), officeDaysAgo).toString(Qt::ISODate); }
// A deterministic spread of amounts in cents.
qint64 amountCents(int i, int seed) { return (((i * 7919 + seed * 104729) % 4600) + 150) * 100 + ((i * 37) % 4) * 25; }

Json *findById(Json &list, const char *key, qint64 id) {
    for (Json &item : list)
        if (item.value(key, Json()).is_number_integer() && item[key].get<qint64>() == id)
            return &item;
    return nullptr;
}

// The register `d` as a fee book reads: each invoice at its full amount and the register's
// payments that brought money in on it, so its statement leaves owing exactly what its invoices
// still have due. What an account credit paid off an invoice, which the register holds no payment
// of, is a credit line of its own, dated on an office day: today, or when the office is closed
// today the last day it was open (not before the invoice was issued).
Json asFeeBook(const Json &d) {
    using SampleSupport::amountOf;
    using SampleSupport::text;
    Json book{{"invoices", Json::array()}, {"payments", Json::array()}};
    QHash<qint64, Json> numberOf; // invoice id -> its number
    for (const Json &i : d["invoices"])
        numberOf.insert(i.value("invoice_id", qint64(0)), i.value("invoice_number", Json()));
    QHash<qint64, Money> paidOn; // invoice id -> what its register payments brought in
    for (const Json &p : d["payments"]) {
        if (!SampleSupport::broughtIn(p))
            continue;
        const qint64 id = p.value("invoice_id", qint64(0));
        paidOn[id] += amountOf(p, "amount");
        Json row = p;
        row["invoice_number"] = numberOf.value(id);
        book["payments"].push_back(row);
    }
    for (const Json &i : d["invoices"]) {
        // An invoice owes its total less its discount: the discount is no credit paid on it.
        const Money total = amountOf(i, "total_amount") - amountOf(i, "discount_amount"), owed = amountOf(i, "balance_due");
        Json invoice = i;
        invoice["net_amount"] = total.toJson();
        invoice["description"] = QStringLiteral("School fees: ") + text(i.value("learner_name", Json()));
        book["invoices"].push_back(invoice);
        const Money credited = total - owed - paidOn.value(i.value("invoice_id", qint64(0)));
        if (credited <= Money())
            continue;
        const QDate issued = QDate::fromString(text(i.value("issue_date", Json())).left(10), Qt::ISODate);
        const QDate credit = std::max(SampleSupport::schoolDaysBefore(SampleSupport::today(), 0), issued);
        book["payments"].push_back(Json{{"payment_id", 100000 + i.value("invoice_id", qint64(0))},
                                        {"invoice_id", i.value("invoice_id", Json())},
                                        {"invoice_number", i.value("invoice_number", Json())},
                                        {"parent_id", i.value("parent_id", Json())},
                                        {"amount", credited.toJson()},
                                        {"payment_method", "credit"},
                                        {"payment_date", credit.toString(Qt::ISODate)},
                                        {"status", "completed"},
                                        // A cancelled invoice's rest was written off, not paid.
                                        {"notes", text(i.value("status", Json())) == QLatin1String("cancelled") ? "Balance written off" : "Account credit applied"}});
    }
    return book;
}

// The school's account as the office's own Fees page shows it under the hub's outstanding total.
Json officeStatements(const Json &d) { return SampleFeeHistory::statements(asFeeBook(d)); }

// An open invoice's balance moved by a reversal (more owed) or a credit (less owed): what it owes,
// what was paid on it, the report's amount column and its status follow.
void moveBalance(Json &invoice, Money owedMore) {
    const Money balance = Money::read(invoice["balance_due"]) + owedMore;
    const Money paid = Money::read(invoice["amount_paid"]) - owedMore;
    invoice["balance_due"] = balance.toJson();
    invoice["amount"] = balance.toJson();
    invoice["amount_paid"] = (paid.cents() > 0 ? paid : Money()).toJson();
    // Reopened or not, an invoice that owes is late by the days since its due date.
    const QDate due = QDate::fromString(SampleSupport::text(invoice.value("due_date", Json())).left(10), Qt::ISODate);
    const qint64 late = balance.isZero() || !due.isValid() ? 0 : std::max<qint64>(0, due.daysTo(SampleSupport::today()));
    invoice["days_overdue"] = late;
    if (balance.isZero())
        invoice["status"] = "paid";
    else if (invoice["status"] == Json("paid"))
        invoice["status"] = late > 0 ? "overdue" : "issued";
}

// What a payment, credit or reversal on an invoice (`moved`: more paid, or less when negative) does
// to the payment plan on it: the plan's paid and remaining figures follow (never below nothing nor
// above its total), its instalments stand paid in order as far as what was paid covers them, and a
// plan paid up is completed (one a reversal leaves owing again is active).
void followPlan(Json &d, const Json &invoiceId, Money moved) {
    if (moved.isZero() || invoiceId.is_null())
        return;
    const QString today = SampleSupport::today().toString(Qt::ISODate);
    for (Json &p : d["plans"]) {
        if (p.value("invoice_id", Json()) != invoiceId)
            continue;
        const QString status = SampleSupport::text(p.value("status", Json()));
        if (status != QLatin1String("active") && status != QLatin1String("defaulted") &&
            !(status == QLatin1String("completed") && moved.isNegative()))
            continue;
        const Money total = Money::read(p.value("total_amount", Json()));
        const Money paid = std::clamp(Money::read(p.value("amount_paid", Json())) + moved, Money(), total);
        p["amount_paid"] = paid.toJson();
        p["balance_remaining"] = (total - paid).toJson();
        Money covered;
        for (Json &i : p["installments"]) {
            covered += Money::read(i.value("amount", Json()));
            if (covered <= paid)
                i["status"] = "paid";
            else if (i.value("status", Json()) == Json("paid"))
                i["status"] = SampleSupport::text(i.value("due_date", Json())).left(10) < today ? "overdue" : "pending";
        }
        if ((total - paid).isZero())
            p["status"] = "completed";
        else if (status == QLatin1String("completed"))
            p["status"] = "active";
    }
}

// The collection cases on `invoice` once its balance has moved: paid off, a case still being
// followed up is resolved with the payment in its history (and no next step); owing again after a
// reversal, a resolved one is open again. Activities are numbered from `nextId`.
void followCases(Json &d, int &nextId, const Json &invoice) {
    const Json &id = invoice.value("invoice_id", Json());
    if (id.is_null())
        return;
    const bool paidOff = Money::read(invoice.value("balance_due", Json())).cents() <= 0;
    for (Json &c : d["cases"]) {
        if (c.value("invoice_id", Json()) != id)
            continue;
        const QString status = SampleSupport::text(c.value("status", Json()));
        if (paidOff && (status == QLatin1String("open") || status == QLatin1String("in_progress"))) {
            c["status"] = "resolved";
            c.erase("next_action_date");
            if (!c["activities"].is_array())
                c["activities"] = Json::array();
            c["activities"].push_back(Json{{"activity_id", nextId++}, {"case_id", c["case_id"]}, {"activity_type", "payment"},
                                           {"description", "Invoice paid in full"}, {"performed_by", "Finance Office"},
                                           {"activity_date", SampleSupport::now()}});
        } else if (!paidOff && status == QLatin1String("resolved")) {
            c["status"] = "open";
        }
    }
}

// Money brought in on an open invoice of the register `d`: the invoice takes what it owes and the
// rest is the family's account credit (numbered from `nextId`), so a payment is never recorded
// as more than its invoice dropped by and nothing handed in is lost. What the invoice took.
Money takePayment(Json &d, int &nextId, Json &invoice, Money amount) {
    const Money owed = Money::read(invoice["balance_due"]);
    const Money taken = std::min(amount, owed);
    if (amount > taken)
        d["credits"].push_back(Json{{"credit_id", nextId++},
                                    {"parent_id", invoice.value("parent_id", Json())},
                                    {"parent_name", invoice.value("parent_name", Json())},
                                    {"amount", (amount - taken).toJson()},
                                    {"amount_used", 0.0},
                                    {"balance", (amount - taken).toJson()},
                                    {"source_type", "overpayment"},
                                    {"source_invoice_number", invoice.value("invoice_number", Json())},
                                    {"status", "available"},
                                    {"created_at", SampleSupport::now()}});
    moveBalance(invoice, -taken);
    followPlan(d, invoice.value("invoice_id", Json()), taken);
    if (!taken.isZero())
        followCases(d, nextId, invoice);
    return taken;
}

} // namespace sample_fee_collections_detail

Json SampleFeeCollections::makeBook(int families, int seed, const QStringList &grades, qint64 tuitionCents, const Json &classList,
                                    int firstParentId, const QHash<QString, QString> &knownParents, int firstPlanId,
                                    int firstInvoiceId, int firstPaymentId, int firstCreditId, int firstCaseId,
                                    const QString &financeOfficer) {
    using namespace sample_fee_collections_detail;
    // Family f's learner: a learner of the school's class list when there is one (spread over the
    // list, so the families are in every grade), else a made-up name in one of `grades`.
    struct Child {
        QString name, surname, grade, className, id;
    };
    const auto childOf = [&](int f) {
        const qsizetype n = classList.is_array() ? qsizetype(classList.size()) : 0;
        if (n == 0)
            return Child{QString::fromLatin1(kFirst[(f + 5) % 20]), QString::fromLatin1(kSurnames[(f * 7) % 20]),
                         grades.value(f % std::max<qsizetype>(1, grades.size())), QString(), QString()};
        const Json &l = classList[size_t(qsizetype(f) * n / std::max(1, families) % n)];
        return Child{SampleSupport::text(l.value("Name", Json())), SampleSupport::text(l.value("Surname", Json())),
                     QStringLiteral("Grade ") + SampleSupport::text(l.value("Graad", Json())), SampleSupport::text(l.value("RegKlas", Json())),
                     SampleSupport::text(l.value("ID", Json()))};
    };
    // The family's parent: the one the school's records have for the learner, else a made-up one
    // who carries the learner's surname.
    const auto parentOf = [&](int f) {
        const Child child = childOf(f);
        if (const QString known = knownParents.value(child.id); !known.isEmpty())
            return known;
        return QString::fromLatin1(kFirst[f % 20]) + QLatin1Char(' ') + child.surname;
    };
    Json learners = Json::array();
    Json payments = Json::array();
    Json invoices = Json::array();
    Json credits = Json::array();
    Json plans = Json::array();
    Json cases = Json::array();
    int paymentId = firstPaymentId;
    for (int f = 0; f < families; ++f) {
        const Child child = childOf(f);
        const QString name = parentOf(f);
        // Every third family owes money on an invoice that is due or overdue (the first of its
        // three), issued `issuedAgo` days ago.
        const bool owes = f % 3 == 0;
        // Due -10 (not yet) .. 109 days ago and issued 30 days before, each on an office day:
        // a day past is taken back to the office day on or before it, one to come on to the
        // office day on or after it.
        const int dueAgo = (f * 17) % 120 - 10;
        const QDate dueDay = dueAgo >= 0 ? SampleSupport::schoolDaysBefore(SampleSupport::today().addDays(-dueAgo), 0)
                                         : SampleSupport::schoolDaysAfter(SampleSupport::today().addDays(-dueAgo - 1), 1);
        const QDate issueDay = SampleSupport::schoolDaysBefore(dueDay.addDays(-30), 0);
        const int overdue = int(dueDay.daysTo(SampleSupport::today()));
        const int issuedAgo = int(issueDay.daysTo(SampleSupport::today()));
        // Four payments a family over half a year, one in forty reversed. An owing family's first
        // payment made since its open invoice was issued is part of what it paid on it; the others
        // pay the family's two settled invoices (the second and third of its three) in turn.
        Money paidOnOpen;
        int settledSlot = 0;
        for (int k = 0; k < 4; ++k) {
            const int i = f * 4 + k;
            const bool reversed = i % 40 == 7;
            const char *const method = kMethods[i % 5];
            // Taken on an office day (a school day): that many days back, or the office day before
            // it, never on a weekend, a public holiday or in the holidays.
            const QDate day = SampleSupport::schoolDaysBefore(SampleSupport::today().addDays(-((f * 13 + k * 41) % 180)), 0);
            const int daysAgo = int(day.daysTo(SampleSupport::today()));
            const Money amount = Money::fromCents(k == 0 ? tuitionCents : amountCents(i, seed));
            const bool onOpen = owes && !reversed && paidOnOpen.isZero() && daysAgo <= issuedAgo;
            const int slot = onOpen ? 0 : 1 + settledSlot++ % 2;
            if (onOpen)
                paidOnOpen = amount;
            const QString month = QLocale(QLocale::English).toString(day, QStringLiteral("MMMM"));
            Json p{{"payment_id", paymentId++},
                   {"payment_reference", SampleSupport::paymentReference(paymentId - 1)},
                   {"invoice_id", firstInvoiceId + f * 3 + slot},
                   {"parent_id", firstParentId + f},
                   // The noted payment is a month's tuition; the others pay other items and balances.
                   {"amount", amount.toJson()},
                   {"payment_method", method},
                   {"payment_date", day.toString(Qt::ISODate)},
                   {"status", reversed ? "reversed" : "completed"},
                   // Tuition is billed by the month: a note names the month it pays.
                   {"notes", k == 0 ? Json(QStringLiteral("%1 - %2 tuition").arg(name, month)) : Json(nullptr)}};
            if (reversed)
                p["reversal_reason"] = "Bank returned the EFT (insufficient funds)";
            payments.push_back(p);
        }
        // The family's learner, in a grade of the school.
        const QString learner = child.name + QLatin1Char(' ') + child.surname;
        const QString grade = child.grade;
        learners.push_back(Json{{"parent_id", firstParentId + f}, {"parent_name", name}, {"learner_name", learner}, {"grade", grade}});
        if (owes) {
            const qint64 balance = amountCents(f, seed + 1) * 2;
            const char *status = overdue <= 0 ? "issued" : paidOnOpen.isZero() || f % 2 ? "overdue" : "partially_paid";
            // The outstanding report reads the same rows: its columns ride along with the invoice keys.
            invoices.push_back(Json{{"invoice_id", firstInvoiceId + f * 3},
                                    {"invoice_number", SampleSupport::invoiceNumber(QStringLiteral("INV-"), firstInvoiceId + f * 3)},
                                    {"parent_id", firstParentId + f},
                                    {"parent_name", name},
                                    {"learner_name", learner},
                                    {"total_amount", (Money::fromCents(balance) + paidOnOpen).toJson()},
                                    {"amount_paid", paidOnOpen.toJson()},
                                    {"balance_due", Money::fromCents(balance).toJson()},
                                    {"status", status},
                                    {"issue_date", issueDay.toString(Qt::ISODate)},
                                    {"due_date", dueDay.toString(Qt::ISODate)},
                                    {"student", learner},
                                    {"grade", grade},
                                    {"amount", Money::fromCents(balance).toJson()},
                                    {"days_overdue", std::max(0, overdue)},
                                    {"learner_id", child.id},
                                    {"class_name", child.className}});
        }
    }
    // The settled invoices the payments name, each its family's, paid in full by what its
    // payments brought in (a reversed payment was made good by the family's next one): a payment
    // reversed in the run makes its invoice owe that much again, never more than it was billed.
    for (int f = 0; f < families; ++f) {
        const Child child = childOf(f);
        const QString learner = child.name + QLatin1Char(' ') + child.surname;
        for (int slot = 1; slot <= 2; ++slot) {
            const qint64 id = firstInvoiceId + f * 3 + slot;
            Money paid;
            QString first;
            for (const Json &p : payments) {
                if (p["invoice_id"] != Json(id))
                    continue;
                if (SampleSupport::broughtIn(p))
                    paid += SampleSupport::amountOf(p, "amount");
                const QString day = SampleSupport::text(p["payment_date"]);
                first = first.isEmpty() ? day : std::min(first, day);
            }
            if (paid.isZero())
                continue;
            // Issued on the office day ten days or more before its first payment, due on the
            // office day 30 days or more after that.
            const QDate issued = SampleSupport::schoolDaysBefore(QDate::fromString(first, Qt::ISODate).addDays(-10), 0);
            const QDate due = SampleSupport::schoolDaysAfter(issued.addDays(29), 1);
            invoices.push_back(Json{{"invoice_id", id},
                                    {"invoice_number", SampleSupport::invoiceNumber(QStringLiteral("INV-"), id)},
                                    {"parent_id", firstParentId + f},
                                    {"parent_name", parentOf(f)},
                                    {"learner_name", learner},
                                    {"total_amount", paid.toJson()},
                                    {"amount_paid", paid.toJson()},
                                    {"balance_due", 0.0},
                                    {"status", "paid"},
                                    {"issue_date", issued.toString(Qt::ISODate)},
                                    {"due_date", due.toString(Qt::ISODate)},
                                    {"student", learner},
                                    {"grade", child.grade},
                                    {"amount", 0.0},
                                    {"days_overdue", 0},
                                    {"learner_id", child.id},
                                    {"class_name", child.className}});
        }
    }
    // Account credits of families 5c: each (but the manual one) from an invoice of its own family,
    // the second, settled one, for no more than that invoice was billed.
    const char *const sources[] = {"overpayment", "manual", "reversal_refund", "overpayment", "bursary", "overpayment"};
    for (int c = 0; c < 6 && c * 5 < families; ++c) {
        const qint64 source = firstInvoiceId + c * 15 + 1;
        const Json *from = findById(invoices, "invoice_id", source);
        Money amount = Money::fromCents(amountCents(c, seed + 2));
        if (from)
            amount = std::min(amount, SampleSupport::amountOf(*from, "total_amount"));
        credits.push_back(Json{{"credit_id", firstCreditId + c},
                               {"parent_id", firstParentId + c * 5},
                               {"parent_name", parentOf(c * 5)},
                               {"amount", amount.toJson()},
                               {"amount_used", 0.0},
                               {"balance", amount.toJson()},
                               {"source_type", sources[c]},
                               {"source_invoice_number", c == 1 || !from ? Json(nullptr) : (*from)["invoice_number"]},
                               {"status", "available"},
                               {"created_at", date(c * 9 + 3) + QStringLiteral(" 09:15:00")}});
    }
    const char *const planStatus[] = {"active", "active", "completed", "defaulted", "active"};
    const char *const frequencies[] = {"monthly", "biweekly", "monthly", "weekly", "monthly"};
    for (int p = 0; p < 5; ++p) {
        const int n = 3 + p;
        const qint64 total = 120000LL * n;
        const int paidCount = p == 2 ? n : p;
        // The instalments fall due on office days at the plan's frequency (a week or a fortnight of
        // office days, or a month), counted from the first unpaid one: overdue on the office day
        // before today, else still to pay on the office day after it.
        const bool defaulted = p == 3;
        const QDate firstUnpaid = defaulted ? SampleSupport::schoolDaysBefore(SampleSupport::today(), 1)
                                            : SampleSupport::schoolDaysAfter(SampleSupport::today(), 1);
        const auto dueOf = [&](int k) {
            const int steps = k - paidCount;
            const int officeDays = frequencies[p] == std::string("weekly") ? 5 : frequencies[p] == std::string("biweekly") ? 10 : 0;
            if (officeDays > 0)
                return steps < 0 ? SampleSupport::schoolDaysBefore(firstUnpaid, -steps * officeDays)
                                 : SampleSupport::schoolDaysAfter(firstUnpaid, steps * officeDays);
            // A month on: the first office day from that day, the last before it for one paid that
            // would else fall after today.
            const QDate month = firstUnpaid.addMonths(steps), from = SampleSupport::schoolDayFrom(month);
            return steps < 0 && from > SampleSupport::today() ? SampleSupport::schoolDaysBefore(month, 0) : from;
        };
        Json inst = Json::array();
        for (int k = 0; k < n; ++k) {
            const bool paid = k < paidCount, overdue = defaulted && k == paidCount;
            inst.push_back(Json{{"installment_id", 9100 + (firstPlanId - 601 + p) * 20 + k},
                                {"installment_number", k + 1},
                                {"amount", 1200.0},
                                {"due_date", dueOf(k).toString(Qt::ISODate)},
                                {"status", paid ? "paid" : overdue ? "overdue" : "pending"}});
        }
        // Family 3p's plan, on the invoice it owes (every third family owes one).
        const int family = std::min(3 * p, ((families - 1) / 3) * 3);
        plans.push_back(Json{{"plan_id", firstPlanId + p},
                             {"invoice_id", firstInvoiceId + family * 3},
                             {"parent_id", firstParentId + family},
                             {"learner_id", childOf(family).id.toLongLong()},
                             {"total_amount", Money::fromCents(total).toJson()},
                             {"amount_paid", Money::fromCents(120000LL * paidCount).toJson()},
                             {"balance_remaining", Money::fromCents(total - 120000LL * paidCount).toJson()},
                             {"number_of_installments", n},
                             {"frequency", frequencies[p]},
                             {"status", planStatus[p]},
                             {"start_date", inst[0]["due_date"]},
                             {"notes", p == 1 ? Json("Agreed with the parent at the office") : Json("")},
                             {"installments", inst}});
    }
    struct CaseSeed {
        const char *stage, *status;
        int daysAhead;
        const char *assigned; // none: unassigned; "": the school's finance officer
    };
    // A case is the school's own fee office's to follow up: the office, or its finance officer.
    const CaseSeed seeds[] = {{"reminder", "open", 3, "Finance Office"}, {"escalation", "in_progress", 7, ""},
                              {"legal", "open", 14, nullptr},            {"reminder", "resolved", -1, "Finance Office"},
                              {"written_off", "closed", -1, nullptr},    {"escalation", "open", 2, ""},
                              {"reminder", "in_progress", 5, ""}};
    // A case follows an invoice that was overdue when its first reminder went out: case c is of
    // the first family from family 3c on (every third family owes on an invoice) whose open
    // invoice fell due before that day, and no other case's. A resolved case's family has since
    // paid that invoice off, and a written-off one's invoice was written off (so one with a payment
    // plan on it is passed over): the books have the payment, and the case owes what its invoice does.
    QSet<int> taken;
    const auto onPlan = [&plans](qint64 invoiceId) {
        return std::any_of(plans.begin(), plans.end(), [invoiceId](const Json &p) { return p.value("invoice_id", qint64(0)) == invoiceId; });
    };
    for (int c = 0; c < 7 && 3 * c < families; ++c) {
        const CaseSeed &s = seeds[c];
        const int caseId = firstCaseId + c;
        const bool resolved = s.status == std::string("resolved");
        const bool writtenOff = s.stage == std::string("written_off");
        const QDate reminded = QDate::fromString(date(20 - c), Qt::ISODate);
        int family = -1;
        for (int f = 3 * c; f < families && family < 0; f += 3) {
            const Json *open = findById(invoices, "invoice_id", firstInvoiceId + f * 3);
            const QDate due = open ? QDate::fromString(SampleSupport::text((*open)["due_date"]), Qt::ISODate) : QDate();
            if (!taken.contains(f) && due.isValid() && due < reminded && !((resolved || writtenOff) && onPlan(firstInvoiceId + f * 3)))
                family = f;
        }
        if (family < 0)
            continue;
        taken.insert(family);
        const qint64 invoiceId = firstInvoiceId + family * 3;
        Json *invoice = findById(invoices, "invoice_id", invoiceId);
        // Each case's activities numbered from its id (case 701's from 7100), so they too are the school's own.
        const int firstActivity = (firstCaseId - 701) * 10 + 7100 + c * 3;
        Json activities = Json::array({Json{{"activity_id", firstActivity}, {"case_id", caseId}, {"activity_type", "email"},
                                            {"description", "First reminder e-mailed to the parent"}, {"performed_by", "Finance Office"},
                                            {"activity_date", reminded.toString(Qt::ISODate) + QStringLiteral(" 10:30:00")}},
                                       Json{{"activity_id", firstActivity + 1}, {"case_id", caseId}, {"activity_type", c % 2 ? "call" : "note"},
                                            {"description", c % 2 ? "Called the parent; promised to pay by month end" : "Parent asked for a statement"},
                                            {"performed_by", financeOfficer}, {"activity_date", date(9 - c) + QStringLiteral(" 14:05:00")}}});
        if (resolved) {
            // Paid in full by EFT on an office day after the call, which resolved the case.
            const QString paidOn = date(std::max(0, 9 - c - 3));
            const Money owed = Money::read((*invoice)["balance_due"]);
            payments.push_back(Json{{"payment_id", paymentId},
                                    {"payment_reference", SampleSupport::paymentReference(paymentId)},
                                    {"invoice_id", invoiceId},
                                    {"parent_id", firstParentId + family},
                                    {"amount", owed.toJson()},
                                    {"payment_method", "eft"},
                                    {"payment_date", paidOn},
                                    {"status", "completed"},
                                    {"notes", nullptr}});
            ++paymentId;
            (*invoice)["amount_paid"] = (Money::read((*invoice)["amount_paid"]) + owed).toJson();
            (*invoice)["balance_due"] = 0.0;
            (*invoice)["amount"] = 0.0;
            (*invoice)["days_overdue"] = 0;
            (*invoice)["status"] = "paid";
            activities.push_back(Json{{"activity_id", firstActivity + 2}, {"case_id", caseId}, {"activity_type", "payment"},
                                      {"description", QStringLiteral("Paid in full by EFT: R %1.%2").arg(owed.cents() / 100).arg(owed.cents() % 100, 2, 10, QLatin1Char('0'))},
                                      {"performed_by", "Finance Office"}, {"activity_date", paidOn + QStringLiteral(" 11:20:00")}});
        }
        if (writtenOff) {
            // The office wrote the rest of the invoice off when it closed the case: nothing of it is
            // owed or collected any more, so it leaves the open invoices and the total in collections.
            (*invoice)["balance_due"] = 0.0;
            (*invoice)["amount"] = 0.0;
            (*invoice)["days_overdue"] = 0;
            (*invoice)["status"] = "cancelled";
        }
        Json row{{"case_id", caseId},
                 {"invoice_id", invoiceId},
                 {"invoice_number", (*invoice)["invoice_number"]},
                 {"parent_id", firstParentId + family},
                 {"balance_due", (*invoice)["balance_due"]},
                 {"stage", s.stage},
                 {"status", s.status},
                 {"notes", c == 2 ? Json("Handed to the school's attorneys") : Json(nullptr)},
                 {"activities", c == 4 ? Json::array() : activities}};
        // The next step is taken on an office day: that many office days from today.
        if (s.daysAhead >= 0)
            row["next_action_date"] = SampleSupport::schoolDaysAfter(SampleSupport::today(), std::max(1, s.daysAhead)).toString(Qt::ISODate);
        if (s.assigned)
            row["assigned_to"] = *s.assigned ? QString::fromLatin1(s.assigned) : financeOfficer;
        cases.push_back(row);
    }
    // The register lists the newest payments first.
    std::stable_sort(payments.begin(), payments.end(),
                     [](const Json &a, const Json &b) { return a["payment_date"].get<std::string>() > b["payment_date"].get<std::string>(); });
    return Json{{"learners", learners}, {"payments", payments}, {"invoices", invoices}, {"credits", credits}, {"plans", plans}, {"cases", cases}};
}

bool SampleFeeCollections::load(const QString &fixturesDir, QString *error, const std::function<Json(const QString &sid)> &classListOf) {
    // The parents the school's records name for their learners (the parent records of the
    // identity seed): a family of such a learner is theirs.
    QHash<QString, QHash<QString, QString>> knownParents; // school -> learner id -> parent's name
    const std::optional<Json> identity = SampleSupport::readSeed(QDir(fixturesDir).filePath(QStringLiteral("identity/identity.json")), error);
    if (!identity)
        return false;
    for (const Json &p : identity->is_object() ? identity->value("parents", Json::array()) : Json::array()) {
        const QString name = (SampleSupport::text(p.value("name", Json())) + QLatin1Char(' ') + SampleSupport::text(p.value("surname", Json()))).trimmed();
        for (const QString &lid : SampleSupport::text(p.value("LIDs", Json())).split(QLatin1Char(','), Qt::SkipEmptyParts))
            knownParents[SampleSupport::text(p.value("SID", Json()))].insert(lid.trimmed(), name);
    }
    int seed = 1;
    for (const char *sid : {"501", "502"}) {
        Book b;
        const bool primary = sid == QLatin1String("502");
        b.nextId = primary ? 80000 : 70000; // the plans and activities the office adds, each school's own
        QStringList grades;
        for (int g = primary ? 1 : 8; g <= (primary ? 7 : 12); ++g)
            grades << QStringLiteral("Grade %1").arg(g);
        const Json classList = classListOf ? classListOf(QString::fromLatin1(sid)) : Json::array();
        // Each school's monthly tuition, and its families' parent ids: a range of their own, clear
        // of the parent records of the sample accounts (4001 to 4003) and of the other school's families.
        // Its payment plans and invoices too are its own families', under ids of their own: an
        // invoice id names one invoice across both schools' books, and so do its payments', account
        // credits' and collection cases' ids. The primary school's finance officer is named as the
        // notes she adds in the run name her (her account's full name).
        b.data = makeBook(primary ? 80 : 60, seed++, grades, primary ? 245000 : 285000, classList, primary ? 4700 : 4500,
                          knownParents.value(QString::fromLatin1(sid)), primary ? 611 : 601, primary ? 40000 : 30000,
                          primary ? 60001 : 50001, primary ? 811 : 801, primary ? 711 : 701,
                          primary ? QStringLiteral("Refilwe Mahlangu") : QStringLiteral("Finance Office"));
        for (Json &plan : b.data["plans"])
            plan["school_id"] = QString::fromLatin1(sid).toLongLong();
        m_books.insert(QString::fromLatin1(sid), b);
    }
    return true;
}

void SampleFeeCollections::useInvoicePrefix(const QString &sid, const QString &prefix) {
    using SampleSupport::text;
    const auto it = m_books.find(sid);
    if (it == m_books.end() || prefix.isEmpty())
        return;
    it->prefix = prefix;
    // The made-up numbers carry their invoice's id after the prefix.
    const auto renumber = [&prefix](Json &row, const char *key) {
        if (!row.contains(key) || !row[key].is_string())
            return;
        const QString number = text(row[key]);
        const qsizetype digits = number.lastIndexOf(QLatin1Char('-'));
        row[key] = SampleSupport::invoiceNumber(prefix, number.mid(digits + 1).toLongLong());
    };
    for (Json &i : it->data["invoices"])
        renumber(i, "invoice_number");
    for (Json &c : it->data["cases"])
        renumber(c, "invoice_number");
    for (Json &c : it->data["credits"])
        renumber(c, "source_invoice_number");
}

Json SampleFeeCollections::openOf(const Json &book) {
    Json out = Json::array();
    for (const Json &i : book.value("invoices", Json::array()))
        if (Money::read(i.value("balance_due", Json())).cents() > 0)
            out.push_back(i);
    return out;
}

Json SampleFeeCollections::joined(const QString &sid, const Json &d) const {
    Json book = d;
    const Json family = m_familyBookOf ? m_familyBookOf(sid) : Json();
    if (!family.is_object())
        return book;
    for (const char *list : {"invoices", "payments", "learners", "credits"})
        for (const Json &row : family.value(list, Json::array()))
            book[list].push_back(row);
    // Newest payments first, as the register lists them.
    std::stable_sort(book["payments"].begin(), book["payments"].end(), [](const Json &a, const Json &b) {
        return SampleSupport::text(a.value("payment_date", Json())) > SampleSupport::text(b.value("payment_date", Json()));
    });
    return book;
}

Json SampleFeeCollections::officeOpenInvoices(const QString &sid) const {
    const auto it = m_books.constFind(sid);
    return it == m_books.cend() ? Json::array() : openOf(joined(sid, it->data));
}

Json SampleFeeCollections::officeBook(const QString &sid) const {
    const auto it = m_books.constFind(sid);
    return it == m_books.cend() ? Json() : joined(sid, it->data);
}

Money SampleFeeCollections::officeCollected(const QString &sid) const {
    Money collected;
    const auto it = m_books.constFind(sid);
    if (it == m_books.cend())
        return collected;
    for (const Json &p : joined(sid, it->data).value("payments", Json::array()))
        if (SampleSupport::broughtIn(p))
            collected += SampleSupport::amountOf(p, "amount");
    return collected;
}

Json SampleFeeCollections::familyAccounts(const QString &sid) const {
    using SampleSupport::text;
    Json out = Json::array();
    const auto it = m_books.constFind(sid);
    if (it == m_books.cend())
        return out;
    const Json &d = it->data;
    // One account per family of the register, in the order of its parent ids, owing what its
    // open invoices still have due.
    QMap<qint64, Json> byParent;
    for (const Json &l : d["learners"]) {
        const qint64 parent = l.value("parent_id", 0LL);
        Json &f = byParent[parent];
        if (f.is_null()) {
            const QString name = text(l.value("parent_name", Json()));
            const QString learner = text(l.value("learner_name", Json()));
            f = Json{{"family_id", parent},
                     {"account_code", QStringLiteral("F-%1").arg(parent)},
                     {"account_name", learner.mid(learner.indexOf(QLatin1Char(' ')) + 1)},
                     {"contact_person", name},
                     {"email", ""},
                     {"phone", ""},
                     {"address", Json{{"line1", ""}, {"line2", ""}, {"city", ""}, {"postal_code", ""}}},
                     {"current_balance", 0.0},
                     {"sage_account_code", nullptr},
                     {"member_count", 0},
                     {"status", "active"},
                     {"notes", nullptr}};
        }
        f["member_count"] = f["member_count"].get<int>() + 1;
    }
    for (const Json &i : openOf(d)) {
        const auto f = byParent.find(i.value("parent_id", 0LL));
        if (f != byParent.end())
            (*f)["current_balance"] = (Money::read((*f)["current_balance"]) + Money::read(i["balance_due"])).toJson();
    }
    // Each account under a name of its own (the page names its buttons by it): a surname two
    // families share is told apart by the contact's name, and then by the account's code.
    QHash<QString, int> uses;
    for (const Json &f : byParent)
        ++uses[text(f["account_name"])];
    for (Json &f : byParent)
        if (uses.value(text(f["account_name"])) > 1)
            f["account_name"] = f["contact_person"];
    uses.clear();
    for (const Json &f : byParent)
        ++uses[text(f["account_name"])];
    for (Json &f : byParent) {
        if (uses.value(text(f["account_name"])) > 1)
            f["account_name"] = text(f["account_name"]) + QLatin1Char(' ') + text(f["account_code"]);
        out.push_back(f);
    }
    return out;
}

Json SampleFeeCollections::openInvoices(const QString &sid) const {
    Json out = Json::array();
    const auto it = m_books.constFind(sid);
    if (it == m_books.cend())
        return out;
    for (const Json &i : it->data["invoices"])
        if (Money::read(i.value("balance_due", Json())).cents() > 0)
            out.push_back(i);
    return out;
}

qint64 SampleFeeCollections::noteInvoice(const QString &sid, const Json &invoice, const Json &learner) {
    using SampleSupport::text;
    auto it = m_books.find(sid);
    if (it == m_books.end())
        return 0;
    Json &d = it->data;
    const QString lid = text(invoice.value("learner_id", Json()));
    QString name = text(learner.value("FullName", Json())).trimmed();
    if (name.isEmpty())
        name = (text(learner.value("Name", Json())) + QLatin1Char(' ') + text(learner.value("Surname", Json()))).trimmed();
    const QString graad = text(learner.value("Graad", Json())).trimmed();
    const QString grade = graad.isEmpty() ? QString() : QStringLiteral("Grade ") + graad;
    // The learner's family: the one an invoice of the learner names, else the one the book lists
    // the learner under, else a new one.
    Json family;
    for (const Json &i : d["invoices"])
        if (!lid.isEmpty() && text(i.value("learner_id", Json())) == lid)
            family = Json{{"parent_id", i.value("parent_id", Json())}, {"parent_name", i.value("parent_name", Json())}};
    for (const Json &l : d["learners"])
        if (family.is_null() && !name.isEmpty() && text(l.value("learner_name", Json())) == name)
            family = Json{{"parent_id", l.value("parent_id", Json())}, {"parent_name", l.value("parent_name", Json())}};
    if (family.is_null()) {
        qint64 next = 4000;
        for (const Json &l : d["learners"])
            next = std::max(next, l.value("parent_id", 0LL) + 1);
        QString parent = text(learner.value("Parents", Json())).trimmed();
        if (parent.isEmpty())
            parent = QStringLiteral("Parent of ") + name;
        family = Json{{"parent_id", next}, {"parent_name", parent}};
        d["learners"].push_back(Json{{"parent_id", next}, {"parent_name", parent}, {"learner_name", name}, {"grade", grade}});
    }
    const Money amount = Money::read(invoice.value("amount", Json()));
    const QString today = SampleSupport::today().toString(Qt::ISODate);
    const QString due = text(invoice.value("due_date", Json()));
    const qint64 late = std::max<qint64>(0, QDate::fromString(due, Qt::ISODate).daysTo(SampleSupport::today()));
    // After the last invoice the book knows of, paid ones (which its payments name) included.
    qint64 id = 0;
    for (const char *list : {"invoices", "payments"})
        for (const Json &row : d[list])
            id = std::max(id, row.value("invoice_id", 0LL));
    ++id;
    d["invoices"].push_back(Json{{"invoice_id", id},
                                 {"invoice_number", SampleSupport::invoiceNumber(it->prefix, id)},
                                 {"parent_id", family["parent_id"]},
                                 {"parent_name", family["parent_name"]},
                                 {"learner_name", name},
                                 {"total_amount", amount.toJson()},
                                 {"amount_paid", 0.0},
                                 {"balance_due", amount.toJson()},
                                 {"status", late > 0 ? "overdue" : "issued"},
                                 {"issue_date", today},
                                 {"due_date", due.isEmpty() ? today : due},
                                 {"student", name},
                                 {"grade", grade},
                                 {"amount", amount.toJson()},
                                 {"days_overdue", late},
                                 {"learner_id", lid},
                                 {"class_name", text(learner.value("RegKlas", Json()))}});
    return id;
}

bool SampleFeeCollections::takeIn(Book &b, qint64 id, Money amount, const char *method, const QString &notes, const Json &onlineReference) {
    using namespace sample_fee_collections_detail;
    Json &d = b.data;
    Json *invoice = findById(d["invoices"], "invoice_id", id);
    if (!invoice || amount <= Money() || Money::read((*invoice)["balance_due"]) <= Money()) // a settled invoice takes no more
        return false;
    qint64 next = 50000;
    for (const Json &p : d["payments"])
        next = std::max(next, p.value("payment_id", 0LL) + 1);
    const Money taken = takePayment(d, b.nextId, *invoice, amount);
    Json row{{"payment_id", next},
             {"payment_reference", SampleSupport::paymentReference(next)},
             {"invoice_id", id},
             {"parent_id", invoice->value("parent_id", Json())},
             {"amount", taken.toJson()},
             {"payment_method", method},
             {"payment_date", SampleSupport::today().toString(Qt::ISODate)},
             {"status", "completed"},
             {"notes", SampleSupport::text(invoice->value("learner_name", Json())) + notes}};
    if (!onlineReference.is_null())
        row["netcash_reference"] = onlineReference;
    // Newest first, as the register lists its payments.
    d["payments"].insert(d["payments"].begin(), row);
    return true;
}

bool SampleFeeCollections::recordOfficePayment(const QString &sid, const QString &invoiceId, Money amount) {
    auto it = m_books.find(sid.trimmed());
    bool number = false;
    const qint64 id = invoiceId.trimmed().toLongLong(&number);
    if (it == m_books.end() || !number || amount <= Money())
        return false;
    if (takeIn(*it, id, amount, "cash", QStringLiteral(" - paid at the office")))
        return true;
    // An invoice settled meanwhile takes nothing: the whole amount is the family's credit (taken
    // against a copy that owes nothing, so the invoice itself stays as it is).
    const Json *invoice = sample_fee_collections_detail::findById(it->data["invoices"], "invoice_id", id);
    if (!invoice)
        return false;
    Json owesNothing = *invoice;
    owesNothing["balance_due"] = 0.0;
    sample_fee_collections_detail::takePayment(it->data, it->nextId, owesNothing, amount);
    return true;
}

Json SampleFeeCollections::familyBookOf(const QString &sid, const QStringList &learners) const {
    using SampleSupport::text;
    const auto it = m_books.constFind(sid.trimmed());
    if (it == m_books.cend())
        return Json();
    const Json &d = it->data;
    // Each of the learners may be billed under a family of their own.
    QSet<qint64> parents;
    for (const Json &i : d["invoices"])
        if (const QString lid = text(i.value("learner_id", Json())).trimmed(); !lid.isEmpty() && learners.contains(lid))
            parents.insert(i.value("parent_id", 0LL));
    if (parents.isEmpty())
        return Json();
    Json own{{"invoices", Json::array()}, {"payments", Json::array()}, {"credits", Json::array()}, {"learners", Json::array()}};
    for (const char *list : {"invoices", "payments", "credits", "learners"})
        for (const Json &row : d[list])
            if (parents.contains(row.value("parent_id", 0LL)))
                own[list].push_back(row);
    Json book = sample_fee_collections_detail::asFeeBook(own);
    book["credits"] = own["credits"];
    book["learners"] = own["learners"];
    return book;
}

bool SampleFeeCollections::creditFamily(const QString &sid, const QStringList &learners, Money amount) {
    auto it = m_books.find(sid.trimmed());
    if (it == m_books.end() || amount <= Money())
        return false;
    for (const Json &i : it->data["invoices"]) {
        const QString lid = SampleSupport::text(i.value("learner_id", Json())).trimmed();
        if (lid.isEmpty() || !learners.contains(lid))
            continue;
        // As an overpayment's rest, on no invoice of its own.
        Json family{{"parent_id", i.value("parent_id", Json())}, {"parent_name", i.value("parent_name", Json())},
                    {"invoice_number", nullptr}, {"balance_due", 0.0}, {"amount_paid", 0.0}};
        sample_fee_collections_detail::takePayment(it->data, it->nextId, family, amount);
        return true;
    }
    return false;
}

bool SampleFeeCollections::confirmOnline(const QString &reference) {
    for (Book &b : m_books) {
        Json &waiting = b.online;
        for (size_t k = 0; k < waiting.size(); ++k) {
            if (SampleSupport::text(waiting[k].value("reference", Json())) != reference)
                continue;
            const Json started = waiting[k];
            waiting.erase(k);
            const qint64 id = started.value("invoice_id", qint64(0));
            const Money amount = Money::read(started["amount"]);
            if (takeIn(b, id, amount, "card", QStringLiteral(" - paid online"), started["reference"]))
                return true;
            // An invoice settled meanwhile takes nothing: the whole amount is the family's credit
            // (taken against a copy that owes nothing, so the invoice itself stays as it is).
            if (const Json *invoice = sample_fee_collections_detail::findById(b.data["invoices"], "invoice_id", id)) {
                Json owesNothing = *invoice;
                owesNothing["balance_due"] = 0.0;
                sample_fee_collections_detail::takePayment(b.data, b.nextId, owesNothing, amount);
            }
            return true;
        }
    }
    return false;
}

Json SampleFeeCollections::startOnline(Book &b, const StandInRequest &r, const Json &invoice) const {
    Money amount;
    try {
        amount = Money::parseText(r.field(QStringLiteral("amount"))).value_or(Money());
    } catch (const MoneyRangeError &) {
    }
    if (amount <= Money())
        return Json{{"success", false}, {"code", 400}, {"desc", "Invalid amount"}};
    qint64 next = 50000;
    for (const Json &p : b.data["payments"])
        next = std::max(next, p.value("payment_id", 0LL) + 1);
    next += qint64(b.online.size());
    const QString reference = QStringLiteral("PAY-%1-").arg(r.field(QStringLiteral("SID")).trimmed()) + SampleSupport::paymentReference(next).mid(4);
    b.online.push_back(Json{{"reference", reference}, {"invoice_id", invoice["invoice_id"]}, {"amount", amount.toJson()}});
    const QString url = m_links ? m_links->page(r, QStringLiteral("netcash"), reference) : QString();
    return Json{{"success", true}, {"code", 200}, {"data", Json{{"payment_url", url}}}};
}

std::optional<Json> SampleFeeCollections::startFamilyPayment(const StandInRequest &r, const QStringList &learners) {
    using SampleSupport::text;
    auto it = m_books.find(r.field(QStringLiteral("SID")).trimmed());
    if (it == m_books.end())
        return std::nullopt;
    const Json *invoice = sample_fee_collections_detail::findById(it->data["invoices"], "invoice_id", r.field("invoice_id").trimmed().toLongLong());
    if (!invoice)
        return std::nullopt;
    // The invoice is of their family (as familyBookOf finds it): another family's is not theirs to pay.
    const Json family = invoice->value("parent_id", Json());
    const auto ofTheirs = [&](const Json &i) {
        const QString lid = text(i.value("learner_id", Json())).trimmed();
        return !lid.isEmpty() && learners.contains(lid) && i.value("parent_id", Json()) == family;
    };
    if (family.is_null() || std::none_of(it->data["invoices"].begin(), it->data["invoices"].end(), ofTheirs))
        return std::nullopt;
    return startOnline(*it, r, *invoice);
}

std::optional<StandInReply> SampleFeeCollections::answer(const StandInRequest &request) {
    auto it = m_books.find(request.field(QStringLiteral("SID")));
    if (it == m_books.end())
        return std::nullopt;
    return reply(request, *it);
}

std::optional<StandInReply> SampleFeeCollections::reply(const StandInRequest &r, Book &b) {
    using namespace sample_fee_collections_detail;
    Json &d = b.data;
    const QString a = r.action;
    auto json = [](const Json &body) { return StandInReply::json(body); };
    // The office is the school's administrators and finance officers: the principal is a teacher
    // (and a parent) at the primary school, whose register is its fee office's.
    const bool office = SampleSupport::inFeeOffice(m_roleHeld, SampleSupport::sessionUserOf(r, m_userOfToken), r.field(QStringLiteral("SID")));
    // The payment plans page reads the school's plans (no parent named): the office's register, as
    // the page reads them, for the office only; a parent's own plans answer from that parent's book.
    if (a == "fees_getPaymentPlans" && r.field("parent_id").isEmpty() && office) {
        const QString status = r.field("status");
        Json rows = Json::array();
        for (const Json &p : d["plans"])
            if (status.isEmpty() || p["status"] == Json(status))
                rows.push_back(p);
        return json(ok(rows));
    }
    // The finance office only (the collection cases and account credits too): a parent's own fee
    // screens answer from their own book.
    if (!office || a == "fees_getPaymentPlans")
        return std::nullopt;

    // The Pay School Fees page beside the office's Fees page: the school's open invoices, which
    // the stats' outstanding total and the office's statement add up, each under the name that
    // statement gives it.
    // The office reads one book: the register with the family's own fee book beside it.
    const Json book = joined(r.field(QStringLiteral("SID")), d);
    if (a == "fees_getInvoices") {
        Json items{{"invoices", Json::array()}};
        for (Json i : openOf(book)) {
            i["description"] = QStringLiteral("School fees: ") + SampleSupport::text(i.value("learner_name", Json()));
            items["invoices"].push_back(i);
        }
        return json(ok(SampleFeeHistory::openItems(items, r.field("status"))));
    }
    // A payment the office starts online there on one of those invoices: it waits for the
    // gateway's confirmation (confirmOnline), and the invoice owes what it owed until then. Another
    // invoice (the family book's) is its own book's to take.
    if (a == "fees_processNetcashPayment") {
        const Json *invoice = findById(d["invoices"], "invoice_id", r.field("invoice_id").trimmed().toLongLong());
        if (!invoice)
            return std::nullopt;
        return json(startOnline(b, r, *invoice));
    }
    if (a == "fees_getPaymentHistory")
        return json(ok(book["payments"]));
    // The one stats reply answers the fees hub and the office's own Fees page alike, so that
    // page's statement is the school's account too, not one family's beside the school's total.
    if (a == "fees_getStatements")
        return json(ok(officeStatements(book)));
    // The fees hub's totals over the same register the office's lists show.
    if (a == "fees_getFeeDashboardStats") {
        Json withStructures = book;
        withStructures["structures"] = m_structuresOf ? m_structuresOf(r.field(QStringLiteral("SID"))) : Json::array();
        return json(ok(SampleFees::dashboardStats(withStructures)));
    }
    // The principal dashboard's fee figures, opened: the learners behind a figure, from the same book.
    if (a == "getFeeDetails") {
        const QString category = r.field("category");
        const QString grade = category.startsWith(QLatin1String("grade_")) ? category.mid(6) : QString();
        Json rows = Json::array();
        for (Json f : SampleFees::standing(book)) {
            const std::string status = f["status"].get<std::string>();
            const bool owing = status != "paid";
            const bool wanted = category == "expected" || (category == "collected" && Money::read(f["amount_paid"]).cents() > 0) ||
                                (category == "outstanding" && owing) || (category == "outstanding_students" && status == "outstanding") ||
                                category == QString::fromStdString(status) || (!grade.isEmpty() && owing && f["grade"] == grade.toStdString());
            if (!wanted)
                continue;
            f["fee_type"] = "Tuition";
            rows.push_back(f);
        }
        return json(ok(Json{{"data", rows}}));
    }
    // What is still owed: an invoice paid in full (at the office, or by a credit) is no debt.
    if (a == "fees_getFeeReport" && r.field("report_type") == "outstanding")
        return json(ok(openOf(book)));
    // The payments and summary reports read the same register: its payments in the dates asked
    // for, and what they brought in, tuition and other fees.
    if (a == "fees_getFeeReport" && (r.field("report_type") == "payments" || r.field("report_type") == "summary")) {
        static const QHash<QString, QString> methods = {{"eft", "EFT"}, {"card", "Card"}, {"netcash", "Netcash"}, {"cash", "Cash"},
                                                        {"debit_order", "Debit order"}};
        // A payment is of the learner its invoice bills; a family's learner only when the invoice
        // names none (a family of two children paid for one was named after the other).
        QHash<qint64, QString> learnerOf;
        for (const Json &l : book["learners"])
            learnerOf.insert(l.value("parent_id", 0LL), SampleSupport::text(l.value("learner_name", Json())));
        QHash<QString, QString> billed;
        for (const Json &i : book["invoices"])
            billed.insert(SampleSupport::text(i.value("invoice_id", Json())), SampleSupport::text(i.value("learner_name", Json())));
        const QString from = r.field("start_date"), to = r.field("end_date");
        Json rows = Json::array();
        Money tuition, other;
        for (const Json &p : book["payments"]) {
            const QString day = SampleSupport::text(p.value("payment_date", Json()));
            // Money taken in only: neither reversed nor an online payment still waiting for the gateway.
            if (!SampleSupport::broughtIn(p) || (!from.isEmpty() && day < from) || (!to.isEmpty() && day > to))
                continue;
            const Money amount = SampleSupport::amountOf(p, "amount");
            (SampleSupport::text(p.value("notes", Json())).endsWith(QLatin1String(" tuition")) ? tuition : other) += amount;
            const QString method = SampleSupport::text(p.value("payment_method", Json()));
            const QString student = billed.value(SampleSupport::text(p.value("invoice_id", Json())));
            rows.push_back(Json{{"date", day}, {"student", student.isEmpty() ? learnerOf.value(p.value("parent_id", 0LL)) : student},
                                {"amount", amount.toJson()},
                                {"method", methods.value(method, method)}, {"status", "completed"}});
        }
        if (r.field("report_type") == "payments")
            return json(ok(rows));
        const Money total = tuition + other;
        const auto share = [&total](Money part) {
            return total.isZero() ? QStringLiteral("0.0%") : QString::number(double(part.cents()) * 100.0 / double(total.cents()), 'f', 1) + QLatin1Char('%');
        };
        return json(ok(Json::array({Json{{"category", "Tuition"}, {"amount", tuition.toJson()}, {"percentage", share(tuition)}},
                                    Json{{"category", "Other fees"}, {"amount", other.toJson()}, {"percentage", share(other)}}})));
    }
    if (a == "fees_getAccountCredits")
        return json(ok(book["credits"]));
    // A payment or credit of the family's book is that book's to reverse or apply.
    if ((a == "fees_reversePayment" && !findById(d["payments"], "payment_id", r.field("payment_id").toLongLong())) ||
        (a == "fees_applyCredit" && !findById(d["credits"], "credit_id", r.field("credit_id").toLongLong())))
        if (const std::optional<Json> done = m_familyWrite ? m_familyWrite(r) : std::nullopt)
            return json(*done);
    if (a == "fees_reversePayment") {
        Json *p = findById(d["payments"], "payment_id", r.field("payment_id").toLongLong());
        if (!p)
            return json(refused(QStringLiteral("Payment not found")));
        if ((*p)["status"] == Json("reversed"))
            return json(refused(QStringLiteral("This payment was already reversed")));
        (*p)["status"] = "reversed";
        (*p)["reversal_reason"] = r.field("reason");
        (*p)["reversed_at"] = SampleSupport::today().toString(Qt::ISODate);
        // The invoice owes the reversed amount again; one not among the open invoices was settled
        // and now owes just that amount.
        const Money amount = Money::read((*p)["amount"]);
        Money newBalance = amount;
        if (Json *invoice = findById(d["invoices"], "invoice_id", (*p).value("invoice_id", 0LL))) {
            moveBalance(*invoice, amount);
            followPlan(d, (*invoice)["invoice_id"], -amount);
            followCases(d, b.nextId, *invoice);
            newBalance = Money::read((*invoice)["balance_due"]);
        }
        return json(ok(Json{{"payment_id", (*p)["payment_id"]}, {"new_balance_due", newBalance.toJson()}}, QStringLiteral("Payment reversed")));
    }
    if (a == "fees_applyCredit") {
        Json *c = findById(d["credits"], "credit_id", r.field("credit_id").toLongLong());
        const std::optional<Money> amount = Money::parseText(r.field("amount"));
        if (!c || !amount)
            return json(refused(QStringLiteral("Credit not found")));
        const Money balance = Money::read((*c)["balance"]);
        if (*amount > balance)
            return json(refused(QStringLiteral("The amount is more than the available credit")));
        // The credit pays an open invoice of its own family: it lowers what that invoice owes,
        // never below nothing.
        Json *invoice = findById(d["invoices"], "invoice_id", r.field("invoice_id").toLongLong());
        if (!invoice || Money::read((*invoice)["balance_due"]) <= Money())
            return json(refused(QStringLiteral("Invoice not found or already paid")));
        if ((*invoice).value("parent_id", Json()) != (*c).value("parent_id", Json()))
            return json(refused(QStringLiteral("The credit is another family's; it pays that family's invoices only")));
        if (*amount > Money::read((*invoice)["balance_due"]))
            return json(refused(QStringLiteral("The amount is more than the invoice's balance")));
        moveBalance(*invoice, -*amount);
        followPlan(d, (*invoice)["invoice_id"], *amount);
        followCases(d, b.nextId, *invoice);
        (*c)["balance"] = (balance - *amount).toJson();
        (*c)["amount_used"] = (Money::read((*c)["amount_used"]) + *amount).toJson();
        if ((balance - *amount).isZero()) {
            Json kept = Json::array();
            for (const Json &x : d["credits"])
                if (&x != c)
                    kept.push_back(x);
            d["credits"] = kept;
        }
        return json(ok(Json{{"applied", amount->toJson()}}, QStringLiteral("Credit applied")));
    }
    if (a == "fees_sendPaymentReminders") {
        // Each reminder is kept where the office follows its invoice up: an e-mail on the invoice's
        // collection case, or a case opened at the reminder stage for an overdue invoice that has none.
        const QString type = r.field("reminder_type");
        const QString by = m_nameOf ? m_nameOf(SampleSupport::sessionUserOf(r, m_userOfToken)) : QString();
        const QString today = SampleSupport::today().toString(Qt::ISODate);
        int n = 0;
        for (const auto &f : r.fields) {
            if (f.first != QLatin1String("invoice_ids"))
                continue;
            ++n;
            const Json *invoice = findById(d["invoices"], "invoice_id", f.second.toLongLong());
            if (!invoice || Money::read(invoice->value("balance_due", Json())).cents() <= 0 ||
                SampleSupport::text(invoice->value("due_date", Json())).left(10) >= today)
                continue;
            Json *kase = nullptr;
            for (Json &c : d["cases"])
                if (c.value("invoice_id", Json()) == (*invoice)["invoice_id"] && (c["status"] == Json("open") || c["status"] == Json("in_progress")))
                    kase = &c;
            if (!kase) {
                d["cases"].push_back(Json{{"case_id", b.nextId++},
                                          {"invoice_id", (*invoice)["invoice_id"]},
                                          {"invoice_number", (*invoice)["invoice_number"]},
                                          {"parent_id", invoice->value("parent_id", Json())},
                                          {"balance_due", (*invoice)["balance_due"]},
                                          {"stage", "reminder"},
                                          {"status", "open"},
                                          {"notes", nullptr},
                                          {"activities", Json::array()},
                                          {"next_action_date", SampleSupport::schoolDaysAfter(SampleSupport::today(), 7).toString(Qt::ISODate)}});
                kase = &d["cases"].back();
            }
            const QString kind = type == QLatin1String("final") ? QStringLiteral("Final payment notice")
                                 : type == QLatin1String("firm") ? QStringLiteral("Firm payment reminder")
                                                                 : QStringLiteral("Payment reminder");
            (*kase)["activities"].push_back(Json{{"activity_id", b.nextId++},
                                                 {"case_id", (*kase)["case_id"]},
                                                 {"activity_type", "email"},
                                                 {"description", kind + QStringLiteral(" e-mailed to the parent")},
                                                 {"performed_by", by.isEmpty() ? QStringLiteral("Finance Office") : by},
                                                 {"activity_date", SampleSupport::now()}});
            (*kase)["last_action_date"] = today;
        }
        return json(ok(Json{{"sent", n}, {"reminder_type", type}}, QStringLiteral("%1 reminder(s) queued").arg(n)));
    }
    if (a == "fees_createPaymentPlan") {
        const qint64 n = r.field("number_of_installments").toLongLong();
        const std::optional<Money> total = Money::parseText(r.field("total_amount"));
        if (n < 2 || n > 12 || !total || total->cents() <= 0)
            return json(refused(QStringLiteral("The plan's figures are not valid")));
        const QDate start = QDate::fromString(r.field("start_date"), Qt::ISODate);
        if (!start.isValid())
            return json(refused(QStringLiteral("The plan's start date is not valid")));
        const QString frequency = r.field("frequency");
        Json inst = Json::array();
        const qint64 each = total->cents() / n;
        for (qint64 k = 0; k < n; ++k) {
            // Each instalment falls due on an office day: the first from its day at the plan's
            // frequency, never on a weekend, a holiday or in a break.
            const QDate due = SampleSupport::schoolDayFrom(frequency == "weekly"     ? start.addDays(7 * k)
                                                           : frequency == "biweekly" ? start.addDays(14 * k)
                                                                                     : start.addMonths(int(k)));
            const qint64 cents = k == n - 1 ? total->cents() - each * (n - 1) : each;
            inst.push_back(Json{{"installment_number", k + 1}, {"amount", Money::fromCents(cents).toJson()},
                                {"due_date", due.toString(Qt::ISODate)}, {"status", "pending"}});
        }
        Json plan{{"plan_id", b.nextId++},
                  {"invoice_id", r.field("invoice_id").toLongLong()},
                  {"total_amount", total->toJson()},
                  {"amount_paid", 0.0},
                  {"balance_remaining", total->toJson()},
                  {"number_of_installments", n},
                  {"frequency", frequency},
                  {"status", "active"},
                  {"start_date", r.field("start_date")},
                  {"notes", r.field("notes")},
                  {"installments", inst}};
        d["plans"].insert(d["plans"].begin(), plan);
        if (m_familyPlan && !findById(d["invoices"], "invoice_id", plan["invoice_id"].get<qint64>()))
            m_familyPlan(r.field(QStringLiteral("SID")), plan);
        return json(ok(plan, QStringLiteral("Payment plan created")));
    }
    if (a == "fees_getCollectionCases") {
        const QString stage = r.field("stage");
        const QString status = r.field("status");
        Json rows = Json::array();
        for (Json c : d["cases"])
            if ((stage.isEmpty() || c["stage"] == Json(stage)) && (status.isEmpty() || c["status"] == Json(status))) {
                // The case's figures are its invoice's now: a payment, reversal or credit since moves them.
                if (const Json *invoice = findById(d["invoices"], "invoice_id", c.value("invoice_id", qint64(0))))
                    for (const char *key : {"total_amount", "amount_paid", "balance_due"})
                        c[key] = (*invoice)[key];
                rows.push_back(c);
            }
        return json(ok(rows));
    }
    if (a == "fees_addCollectionActivity") {
        Json *c = findById(d["cases"], "case_id", r.field("case_id").toLongLong());
        if (!c)
            return json(refused(QStringLiteral("Case not found")));
        // By the member of the office who adds it (the high school's principal was named for anyone's).
        const QString by = m_nameOf ? m_nameOf(SampleSupport::sessionUserOf(r, m_userOfToken)) : QString();
        Json activity{{"activity_id", b.nextId++},
                      {"case_id", (*c)["case_id"]},
                      {"activity_type", r.field("activity_type")},
                      {"description", r.field("description")},
                      {"performed_by", by.isEmpty() ? QStringLiteral("Finance Office") : by},
                      {"activity_date", SampleSupport::now()}};
        if (!(*c)["activities"].is_array())
            (*c)["activities"] = Json::array();
        (*c)["activities"].push_back(activity);
        return json(ok(activity, QStringLiteral("Activity added")));
    }
    return std::nullopt;
}
