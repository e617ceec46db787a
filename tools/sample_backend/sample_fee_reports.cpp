/*
 * Turns a fee book into the rows of one report, picked by type: payments, a summary, or, for any
 * other type, what is still owed. The first two draw on the same filtered payments, so for the
 * same dates their amounts add up alike. Payments point to an invoice by id, so lookups built from
 * the book's invoices tell whose payment it was and what it was for. The book is only read.
 */
#include "sample_fee_reports.h"

#include <QHash>

#include "sample_support.h"
#include "utils/money/money.h"

namespace sample_fee_reports_detail {
using SampleSupport::amountOf;
using SampleSupport::text;

// The learner an invoice of the book bills, by invoice id; the book's own learner otherwise.
QHash<qint64, QString> learnerByInvoice(const Json &book) {
    QHash<qint64, QString> names;
    // A repeated invoice id keeps the last name, and an invoice without an id is filed under 0.
    for (const Json &i : book.value("invoices", Json::array()))
        names.insert(i.value("invoice_id", 0LL), text(i.value("learner_name", Json())));
    return names;
}

QString ownLearner(const Json &book) { return text(book.value("history", Json::object()).value("learner_name", Json())); }

// The book's payments that brought money in (neither reversed nor awaiting confirmation), paid
// between the dates asked for.
QList<Json> paymentsBetween(const Json &book, const QString &startDate, const QString &endDate) {
    QList<Json> rows;
    for (const Json &p : book.value("payments", Json::array())) {
        // Cut to the day, or a payment on the end date itself would be lost: "2025-03-31 09:30:00"
        // sorts after "2025-03-31".
        const QString day = text(p.value("payment_date", Json())).left(10);
        // ISO days compare as text in date order. Both bounds are inclusive and an empty one is
        // open.
        if (!SampleSupport::broughtIn(p) || (!startDate.isEmpty() && day < startDate) ||
            (!endDate.isEmpty() && day > endDate))
            continue;
        rows << p;
    }
    return rows;
}
} // namespace sample_fee_reports_detail

namespace SampleFeeReports {
Json report(const Json &book, const QString &type, const QString &startDate, const QString &endDate, const QDate &today) {
    using namespace sample_fee_reports_detail;
    Json rows = Json::array();
    const QHash<qint64, QString> learners = learnerByInvoice(book);
    const QString own = ownLearner(book);
    if (type == QLatin1String("payments")) {
        // A method without a label here, such as the "credit" of an applied account credit, is
        // shown by its key.
        static const QHash<QString, QString> methods = {{"eft", "EFT"}, {"card", "Card"}, {"netcash", "Netcash"}, {"cash", "Cash"},
                                                        {"debit_order", "Debit order"}};
        for (const Json &p : paymentsBetween(book, startDate, endDate)) {
            const QString method = text(p.value("payment_method", Json()));
            const QString learner = learners.value(p.value("invoice_id", 0LL));
            rows.push_back(Json{{"date", text(p.value("payment_date", Json())).left(10)},
                                {"student", learner.isEmpty() ? own : learner},
                                {"amount", amountOf(p, "amount").toJson()},
                                {"method", methods.value(method, method)},
                                {"status", text(p.value("status", Json()))}});
        }
        return rows;
    }
    if (type == QLatin1String("summary")) {
        // What the family's payments went to: tuition, and the other fees of its invoices.
        QHash<qint64, bool> tuitionInvoice;
        // The description alone decides: "Tuition – March 2025" counts as tuition, "Late payment
        // penalty" does not.
        for (const Json &i : book.value("invoices", Json::array()))
            tuitionInvoice.insert(i.value("invoice_id", 0LL), text(i.value("description", Json())).startsWith(QLatin1String("Tuition")));
        Money tuition, other;
        // A payment whose invoice is not in the book looks up as false and so counts under other
        // fees.
        for (const Json &p : paymentsBetween(book, startDate, endDate))
            (tuitionInvoice.value(p.value("invoice_id", 0LL)) ? tuition : other) += amountOf(p, "amount");
        const Money total = tuition + other;
        // With 2450 for tuition and 150 for the rest, the shares of 2600 are 94.2% and 5.8%. The
        // zero check avoids dividing by nothing when no payment matched.
        const auto share = [&total](Money part) {
            return total.isZero() ? QStringLiteral("0.0%")
                                  : QString::number(double(part.cents()) * 100.0 / double(total.cents()), 'f', 1) + QLatin1Char('%');
        };
        rows.push_back(Json{{"category", "Tuition"}, {"amount", tuition.toJson()}, {"percentage", share(tuition)}});
        rows.push_back(Json{{"category", "Other fees"}, {"amount", other.toJson()}, {"percentage", share(other)}});
        return rows;
    }
    // Outstanding: the family's own open invoices.
    for (const Json &i : book.value("invoices", Json::array())) {
        // The balance decides, not the status, and the dates asked for play no part here.
        const Money balance = amountOf(i, "balance_due");
        if (balance <= Money())
            continue;
        Json row = i;
        const QDate due = QDate::fromString(text(i.value("due_date", Json())).left(10), QStringLiteral("yyyy-MM-dd"));
        const QString learner = text(i.value("learner_name", Json()));
        row["student"] = learner.isEmpty() ? own : learner;
        row["grade"] = book.value("history", Json::object()).value("grade", Json(""));
        row["amount"] = balance.toJson();
        // Due on the 7th and read on the 10th gives 3; an invoice not yet due, or without a
        // readable due date, gives 0.
        row["days_overdue"] = due.isValid() ? std::max<qint64>(0, due.daysTo(today)) : 0;
        rows.push_back(row);
    }
    return rows;
}
} // namespace SampleFeeReports
