#include "sample_fee_history.h"

#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

#include "sample_payments.h"
#include "sample_support.h"
#include "stand_in_backend.h"
#include "utils/money/money.h"

namespace sample_fee_history_detail {
using SampleSupport::amountOf;
using SampleSupport::text;

QString rand(Money m) {
    const qint64 c = m.cents();
    QString whole = QLocale(QLocale::English, QLocale::UnitedStates).toString(qAbs(c) / 100);
    return QStringLiteral("%1R %2.%3").arg(c < 0 ? "-" : "", whole).arg(qAbs(c) % 100, 2, 10, QLatin1Char('0'));
}

QDate dayOf(const Json &row, const char *key) {
    return QDate::fromString(text(row.value(key, Json())).left(10), Qt::ISODate);
}

// Who the recent months are billed to, and the month's tuition: the book's "history".
struct Family {
    Json schoolId = 502, parentId = 4002, familyId = 17, learnerId = 7003;
    QString learnerName = QStringLiteral("Zoe Steyn"), prefix = QStringLiteral("INV-");
    Money tuition = Money::fromRand(2450);
};

Json invoice(const Family &f, int id, const QString &description, QDate issued, QDate due, Money total, Money paid) {
    const Money balance = total - paid;
    return Json{{"invoice_id", id},
                {"invoice_number", SampleSupport::invoiceNumber(f.prefix, id)},
                {"school_id", f.schoolId},
                {"parent_id", f.parentId},
                {"learner_id", f.learnerId},
                {"family_id", f.familyId},
                {"total_amount", total.toJson()},
                {"discount_amount", 0.0},
                {"net_amount", total.toJson()},
                {"amount_paid", paid.toJson()},
                {"balance_due", balance.toJson()},
                {"status", balance.isZero() ? "paid" : paid.isZero() ? "issued" : "partially_paid"},
                {"issue_date", issued.toString(Qt::ISODate)},
                {"due_date", due.toString(Qt::ISODate)},
                {"description", description},
                {"notes", nullptr},
                {"payment_terms", "7 days"},
                {"created_at", issued.toString(Qt::ISODate) + QStringLiteral(" 08:00:00")},
                {"learner_name", f.learnerName}};
}

// The office day a book dated for `day` is made on when the office is closed then (a weekend, a
// holiday, the breaks): the first office day after it while that is no later than `latest`, else the
// last one before it (January's tuition is billed before the year-end break, not after it is due).
QDate officeDayFor(QDate day, QDate latest) {
    const QDate after = SampleSupport::isSchoolDay(day) ? day : SampleSupport::schoolDaysAfter(day, 1);
    return after <= latest ? after : SampleSupport::schoolDaysBefore(day, 0);
}

Json payment(const Family &f, int id, int invoiceId, Money amount, QDate date, const char *method) {
    return Json{{"payment_id", id},
                {"payment_reference", SampleSupport::paymentReference(id)},
                {"invoice_id", invoiceId},
                {"parent_id", f.parentId},
                {"school_id", f.schoolId},
                {"amount", amount.toJson()},
                {"payment_method", method},
                {"payment_date", date.toString(Qt::ISODate)},
                {"status", "completed"},
                {"notes", nullptr},
                {"created_at", date.toString(Qt::ISODate) + QStringLiteral(" 09:30:00")}};
}
} // namespace sample_fee_history_detail

namespace sample_fee_history_detail {
// The family the book's "history" bills.
Family familyOf(const Json &book) {
    Family f;
    const Json history = book.value("history", Json::object());
    for (auto [key, member] : {std::pair{"school_id", &f.schoolId}, {"parent_id", &f.parentId}, {"family_id", &f.familyId},
                               {"learner_id", &f.learnerId}})
        if (history.contains(key))
            *member = history[key];
    if (history.contains("learner_name"))
        f.learnerName = text(history["learner_name"]);
    if (const Money m = amountOf(history, "monthly_tuition"); !m.isZero())
        f.tuition = m;
    if (const QString prefix = text(book.value("settings", Json::object()).value("invoice_prefix", Json())); !prefix.isEmpty())
        f.prefix = prefix;
    return f;
}
} // namespace sample_fee_history_detail

QDate SampleFeeHistory::billingDay(QDate day, QDate today) {
    return sample_fee_history_detail::officeDayFor(day, std::min(day.addDays(5), today));
}

void SampleFeeHistory::extend(Json &book, QDate today) {
    namespace d = sample_fee_history_detail;
    if (!book["invoices"].is_array())
        book["invoices"] = Json::array();
    if (!book["payments"].is_array())
        book["payments"] = Json::array();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const d::Family f = d::familyOf(book);
    const Json history = book.value("history", Json::object());
    const Money tuition = f.tuition;
    // The months' invoices and their payments are numbered on from the history's first ids (each
    // school's own range).
    int id = history.value("first_invoice_id", 301);
    int paymentId = history.value("first_payment_id", 401);
    for (int back = 5; back >= 0; --back) {
        const QDate month = QDate(today.year(), today.month(), 1).addMonths(-back);
        const QString title = QStringLiteral("Tuition – ") + english.toString(month, QStringLiteral("MMMM yyyy"));
        const Money paid = back >= 2 ? tuition : back == 1 ? Money::fromRand(1000) : Money();
        // Billed on the 1st (or the office day the office bills on, before the 7th it is due by),
        // due on the 7th or, when the office is closed then, on the next office day.
        const QDate issued = billingDay(month, today);
        book["invoices"].push_back(d::invoice(f, id, title, issued, SampleSupport::schoolDayFrom(month.addDays(6)), tuition, paid));
        // Paid on the first office day from the 5th (the 6th last month), never after today.
        if (!paid.isZero()) {
            const QDate paidOn = std::min(SampleSupport::schoolDaysAfter(month.addDays(back == 1 ? 4 : 3), 1), SampleSupport::schoolDaysBefore(today, 0));
            book["payments"].push_back(d::payment(f, paymentId++, id, paid, paidOn, back % 2 ? "eft" : "card"));
        }
        ++id;
        if (back == 1) {
            // Charged on the 15th (or the office day the office charges on, never after today), due on
            // the 28th: the next office day when the office is closed then (nothing falls due in a
            // break).
            const QDate fined = d::officeDayFor(month.addDays(14), today);
            const QDate due = SampleSupport::schoolDayFrom(month.addDays(27));
            Json fee = d::invoice(f, id++, QStringLiteral("Late payment penalty"), fined, due, Money::fromRand(150), Money());
            book["invoices"].push_back(fee);
        }
    }
}

void SampleFeeHistory::addSettled(Json &book, const Json &paid, QDate today) {
    namespace d = sample_fee_history_detail;
    if (!book["invoices"].is_array())
        book["invoices"] = Json::array();
    if (!book["payments"].is_array())
        book["payments"] = Json::array();
    const d::Family f = d::familyOf(book);
    int paymentId = 1;
    for (const Json &p : book["payments"])
        if (p.value("payment_id", Json()).is_number_integer())
            paymentId = std::max(paymentId, p["payment_id"].get<int>() + 1);
    static const QRegularExpression digits(QStringLiteral("(\\d+)$"));
    for (const Json &row : paid) {
        const QRegularExpressionMatch number = digits.match(d::text(row.value("invoice_number", Json())));
        const QDate issued = d::dayOf(row, "issue_date"), due = d::dayOf(row, "due_date");
        const Money total = d::amountOf(row, "total_amount");
        if (!number.hasMatch() || !issued.isValid() || !due.isValid() || total <= Money() || issued > today)
            continue;
        const int id = number.captured(1).toInt();
        Json invoice = d::invoice(f, id, d::text(row.value("notes", Json())), issued, due, total, total);
        invoice["payment_terms"] = QStringLiteral("%1 days").arg(issued.daysTo(due));
        book["invoices"].push_back(invoice);
        // Paid on the office day on or before it was due (none after today, none before its issue).
        QDate on = SampleSupport::schoolDaysBefore(std::min(due, today), 0);
        if (on < issued)
            on = issued;
        book["payments"].push_back(d::payment(f, paymentId++, id, total, on, id % 2 ? "eft" : "card"));
    }
}

Json SampleFeeHistory::statements(const Json &book) {
    namespace d = sample_fee_history_detail;
    // Month (yyyy-MM) -> its rows.
    QMap<QString, Json> months;
    auto monthOf = [](QDate day) { return day.isValid() ? day.toString(QStringLiteral("yyyy-MM")) : QStringLiteral("0000-00"); };
    auto slot = [&](const QString &key) -> Json & {
        if (!months.contains(key))
            months.insert(key, Json{{"invoices", Json::array()}, {"payments", Json::array()}});
        return months[key];
    };
    for (const Json &i : book.value("invoices", Json::array()))
        slot(monthOf(d::dayOf(i, "issue_date")))["invoices"].push_back(i);
    for (const Json &p : book.value("payments", Json::array()))
        slot(monthOf(d::dayOf(p, "payment_date")))["payments"].push_back(p);
    Json out = Json::array();
    Money balance;
    int number = 1;
    for (auto it = months.begin(); it != months.end(); ++it) {
        Json s = Json::object();
        const QDate first = QDate::fromString(it.key() + QStringLiteral("-01"), Qt::ISODate);
        for (const Json &i : it.value()["invoices"])
            balance += d::amountOf(i, "net_amount");
        for (const Json &p : it.value()["payments"])
            if (d::text(p.value("status", Json())) != QLatin1String("pending")) // not yet confirmed: nothing paid
                balance -= d::amountOf(p, "amount");
        s["statement_id"] = number;
        s["statement_number"] = QStringLiteral("STM-%1").arg(number++, 4, 10, QLatin1Char('0'));
        s["period"] = first.isValid() ? QLocale(QLocale::English, QLocale::UnitedStates).toString(first, QStringLiteral("MMMM yyyy")) : QString();
        s["end_date"] = first.isValid() ? first.addMonths(1).addDays(-1).toString(Qt::ISODate) : QString();
        s["closing_balance"] = balance.toJson();
        s["invoices"] = it.value()["invoices"];
        s["payments"] = it.value()["payments"];
        out.push_back(s);
    }
    return out;
}

Json SampleFeeHistory::paymentHistory(const Json &book) {
    namespace d = sample_fee_history_detail;
    Json out = Json::array();
    const Json invoices = book.value("invoices", Json::array());
    for (Json p : book.value("payments", Json::array())) {
        for (const Json &i : invoices)
            if (i.value("invoice_id", Json()) == p.value("invoice_id", Json())) {
                if (!p.contains("invoice_number"))
                    p["invoice_number"] = i.value("invoice_number", Json());
                if (!p.contains("invoice_balance"))
                    p["invoice_balance"] = i.value("balance_due", Json());
            }
        out.push_back(p);
    }
    // Newest first, as the history lists them.
    std::stable_sort(out.begin(), out.end(), [](const Json &a, const Json &b) {
        return d::text(a.value("payment_date", Json())) > d::text(b.value("payment_date", Json()));
    });
    return out;
}

Json SampleFeeHistory::openItems(const Json &book, const QString &statuses) {
    namespace d = sample_fee_history_detail;
    const QStringList wanted = statuses.split(QLatin1Char(','), Qt::SkipEmptyParts);
    Json out = Json::array();
    for (Json i : book.value("invoices", Json::array())) {
        const QString status = d::text(i.value("status", Json()));
        // An issued invoice is pending payment, or overdue once its due date has passed.
        QString state = status;
        if (status == QLatin1String("issued"))
            state = d::dayOf(i, "due_date") < SampleSupport::today() ? QStringLiteral("overdue") : QStringLiteral("pending");
        if (!wanted.isEmpty() && !wanted.contains(status) && !wanted.contains(state))
            continue;
        i["id"] = i.value("invoice_id", Json());
        i["name"] = d::text(i.value("description", Json())) + QStringLiteral(" (") + d::text(i.value("invoice_number", Json())) + QLatin1Char(')');
        i["amount"] = d::rand(d::amountOf(i, "balance_due"));
        out.push_back(i);
    }
    // The longest due first, as a school's server lists what is owed.
    std::stable_sort(out.begin(), out.end(), [](const Json &a, const Json &b) { return d::dayOf(a, "due_date") < d::dayOf(b, "due_date"); });
    return out;
}

namespace sample_fee_history_detail {
// A payment of `amount` taken off its invoice: the invoice takes what it owes (its balance and
// status follow) and the payment is recorded as that much; the rest is the family's account credit
// in `credits`, so nothing handed in is lost and the payments add up to what the invoices dropped by.
void payInvoice(Json &credits, Json &invoice, Json &payment, Money amount) {
    const Money owed = std::max(Money(), amountOf(invoice, "balance_due"));
    const Money taken = std::min(amount, owed);
    const Money balance = owed - taken;
    invoice["balance_due"] = balance.toJson();
    invoice["amount_paid"] = (amountOf(invoice, "amount_paid") + taken).toJson();
    invoice["status"] = balance.isZero() ? "paid" : "partially_paid";
    payment["amount"] = taken.toJson();
    payment["invoice_balance"] = balance.toJson();
    if (amount > taken)
        credits.push_back(Json{{"credit_id", payment.value("payment_id", Json())},
                               {"parent_id", invoice.value("parent_id", Json())},
                               {"amount", (amount - taken).toJson()},
                               {"amount_used", 0.0},
                               {"balance", (amount - taken).toJson()},
                               {"source_type", "overpayment"},
                               {"source_invoice_number", invoice.value("invoice_number", Json())},
                               {"status", "available"},
                               {"created_at", SampleSupport::now()}});
}

// The book's account credits, made before any reference into the book is taken (a key added to
// the book moves its other values).
Json &creditsOf(Json &book) {
    if (!book.contains("credits") || !book["credits"].is_array())
        book["credits"] = Json::array();
    return book["credits"];
}

// A payment of `amount` by `method` on the invoice with that id, recorded in the book without
// touching the invoice; the invoice, or null when the book has none of that id.
Json &recordPayment(Json &book, const QString &invoiceId, Money amount, const char *method, Json **invoiceOut) {
    Json *invoice = nullptr;
    for (Json &i : book["invoices"])
        if (text(i.value("invoice_id", Json())) == invoiceId)
            invoice = &i;
    Family payer;
    if (invoice) {
        payer.parentId = invoice->value("parent_id", payer.parentId);
        payer.schoolId = invoice->value("school_id", payer.schoolId);
    }
    // After the book's last payment: each school's book keeps its payments in its own range.
    int next = 1;
    for (const Json &row : book["payments"])
        if (row.value("payment_id", Json()).is_number_integer())
            next = std::max(next, row["payment_id"].get<int>() + 1);
    Json p = payment(payer, next, invoice ? (*invoice)["invoice_id"].get<int>() : 0, amount, SampleSupport::today(), method);
    if (invoice)
        p["invoice_number"] = (*invoice)["invoice_number"];
    book["payments"].push_back(p);
    *invoiceOut = invoice;
    return book["payments"].back();
}
} // namespace sample_fee_history_detail

Json &SampleFeeHistory::settle(Json &book, const QString &invoiceId, Money amount, const char *method) {
    namespace d = sample_fee_history_detail;
    Json &credits = d::creditsOf(book);
    Json *invoice = nullptr;
    Json &p = d::recordPayment(book, invoiceId, amount, method, &invoice);
    if (invoice)
        d::payInvoice(credits, *invoice, p, amount);
    return p;
}

Json SampleFeeHistory::payOnline(Json &book, const StandInRequest &request, SamplePaymentLinks *links) {
    namespace d = sample_fee_history_detail;
    Money amount;
    try {
        amount = Money::parseText(request.field(QStringLiteral("amount"))).value_or(Money());
    } catch (const MoneyRangeError &) {
    }
    if (amount <= Money())
        return Json{{"success", false}, {"code", 400}, {"desc", "Invalid amount"}};
    Json *invoice = nullptr;
    Json &p = d::recordPayment(book, request.field(QStringLiteral("invoice_id")), amount, "card", &invoice);
    // Each school's book numbers its own payments: the school in the reference keeps the one
    // payment page (and its confirmation) to one payment.
    p["payment_reference"] = QStringLiteral("PAY-%1-").arg(request.field(QStringLiteral("SID")).trimmed()) +
                             SampleSupport::paymentReference(p["payment_id"].get<int>()).mid(4);
    p["notes"] = request.field(QStringLiteral("notes"));
    // Started, not paid: the invoice owes what it owed until the gateway confirms the payment.
    p["status"] = "pending";
    // The sample payment page on the sample backend's own loopback address; opening it stands for
    // the payer completing the payment and the gateway confirming it.
    const QString url = links ? links->page(request, QStringLiteral("netcash"), p["payment_reference"].get<QString>()) : QString();
    return Json{{"success", true}, {"code", 200}, {"data", Json{{"payment_url", url}}}};
}

bool SampleFeeHistory::confirmOnline(Json &book, const QString &reference) {
    namespace d = sample_fee_history_detail;
    Json &credits = d::creditsOf(book);
    for (Json &p : book["payments"]) {
        if (d::text(p.value("payment_reference", Json())) != reference || d::text(p.value("status", Json())) != QLatin1String("pending"))
            continue;
        p["status"] = "completed";
        const Money amount = d::amountOf(p, "amount");
        for (Json &i : book["invoices"])
            if (i.value("invoice_id", Json()) == p.value("invoice_id", Json()))
                d::payInvoice(credits, i, p, amount);
        return true;
    }
    return false;
}
