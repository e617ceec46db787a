#include "sample_invoice_payments.h"

#include <QDate>
#include <QLocale>
#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>

#include "sample_support.h"
#include "stand_in_backend.h"
#include "utils/money/money.h"

namespace sample_invoice_payments_detail {
Json ok(const Json &data) {
    Json out = Json::object();
    out["success"] = true;
    out["data"] = data;
    return out;
}

QString text(const Json &j, const char *key) {
    const Json v = j.is_object() && j.contains(key) ? j[key] : Json();
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    return QString();
}
// An amount as these invoices carry it: "2450.00".
QString plain(Money m) {
    const qint64 c = m.cents();
    return QStringLiteral("%1%2.%3").arg(c < 0 ? "-" : "").arg(qAbs(c) / 100).arg(qAbs(c) % 100, 2, 10, QLatin1Char('0'));
}
// Whether a pay-at-office payment is the school's: each is its own school's only.
bool atSchool(const Json &payment, const StandInRequest &request) {
    return text(payment, "school_id") == request.field(QStringLiteral("SID")).trimmed();
}
} // namespace sample_invoice_payments_detail

SampleInvoicePayments::SampleInvoicePayments() {
    const QDate today = SampleSupport::today();
    struct Seed {
        const char *what;
        int dueInDays; // negative: in the past; with a month, the day of that month's due date less one
        const char *status; // null: pending until the due date, overdue after it
        const char *amount;
        int monthsBack = -1; // the monthly tuition: its month, this month being 0
    };
    // 25 invoices of the sample parent: three pages of ten. What is still owed is
    // what the fee book owes (the Steyn family's camp, the tour's balance, this month's tuition,
    // last month's balance and its late fee, at the fee book's due dates); the rest is paid. They
    // are dated from today, so a name says no month of its own: "%M" stands for the due month.
    const Seed seeds[] = {
        {"Grade 4 camp", 18, nullptr, "850.00"},
        {"Grade 5 school tour (balance)", 10, nullptr, "2775.00"},
        {"Tuition - %M", 6, nullptr, "2450.00", 0},
        {"Late payment penalty", 27, nullptr, "150.00", 1},
        {"Tuition - %M (balance)", 6, nullptr, "1450.00", 1},
        {"Bus transport", -20, "PAID", "650.00"},
        {"Music lessons", -35, "PAID", "900.00"},
        {"Tuition - %M", 6, "PAID", "2450.00", 2},
        {"Tuition - %M", 6, "PAID", "2450.00", 3},
        {"Uniform order", -60, "PAID", "1275.90"},
        {"Camp fee", -90, "CANCELLED", "2200.00"},
        {"Bus transport", -50, "PAID", "650.00"},
        {"Tuition - %M", 6, "PAID", "2450.00", 4},
        {"Tuition - %M", 6, "PAID", "2450.00", 5},
        {"Exam fee", -100, "PAID", "150.00"},
        {"Bus transport", -80, "PAID", "650.00"},
        {"Library fine", -110, "PAID", "25.00"},
        {"Art supplies", -140, "PAID", "310.00"},
        {"Bus transport", -110, "PAID", "650.00"},
        {"Swimming gala", -150, "PAID", "80.00"},
        {"Bus transport", -140, "PAID", "650.00"},
        {"Registration and stationery", -310, "PAID", "850.00"},
        {"Bus transport", -170, "PAID", "650.00"},
        {"Textbooks", -190, "PAID", "1640.00"},
        {"Bus transport", -200, "PAID", "650.00"},
    };
    for (const Seed &s : seeds) {
        const QDate due = s.monthsBack >= 0 ? QDate(today.year(), today.month(), 1).addMonths(-s.monthsBack).addDays(s.dueInDays)
                                            : today.addDays(s.dueInDays);
        const char *status = s.status ? s.status : due < today ? "OVERDUE" : "PENDING";
        // Issued 30 days before it is due, on an office day: the first from then while that is
        // before the due date and not after today, else the last one before it.
        QDate issued = due.addDays(-30);
        if (const QDate after = SampleSupport::isSchoolDay(issued) ? issued : SampleSupport::schoolDaysAfter(issued, 1); after < due && after <= today)
            issued = after;
        else
            issued = SampleSupport::schoolDaysBefore(issued, 0);
        Json inv = Json::object();
        inv["invoice_id"] = 0; // numbered below, in the order listed
        // The sample parent's, at the primary school; the learner is the one the family's book
        // bills (the Grade 4 child until the book says another, see asItStands).
        inv["school_id"] = 502;
        inv["user_id"] = 1003;
        inv["learner_id"] = 7003;
        inv["invoice_number"] = "";
        inv["total_amount"] = s.amount;
        inv["status"] = status;
        inv["due_date"] = due.toString(Qt::ISODate).toStdString();
        inv["issue_date"] = issued.toString(Qt::ISODate).toStdString();
        const QString what = QString::fromLatin1(s.what).replace(QLatin1String("%M"), QLocale::c().monthName(due.month()));
        inv["notes"] = what.toStdString();
        inv["is_recurring"] = what.startsWith(QLatin1String("Bus")) ? 1 : 0;
        if (inv["is_recurring"] == 1)
            inv["recurring_frequency"] = "monthly";
        inv["created_at"] = (issued.toString(Qt::ISODate) + QStringLiteral(" 08:00:00")).toStdString();
        inv["updated_at"] = (issued.toString(Qt::ISODate) + QStringLiteral(" 08:00:00")).toStdString();
        m_invoices.push_back(inv);
    }
    // Newest due first, as the school lists them: the monthly tuition's due dates fall among the
    // others' by the day of the month the backend starts on.
    std::stable_sort(m_invoices.begin(), m_invoices.end(), [](const Json &a, const Json &b) {
        return sample_invoice_payments_detail::text(a, "due_date") > sample_invoice_payments_detail::text(b, "due_date");
    });
    int id = 7301;
    for (Json &inv : m_invoices) {
        inv["invoice_id"] = id;
        inv["invoice_number"] = SampleSupport::invoiceNumber(QStringLiteral("INV-"), id).toStdString();
        ++id;
    }
    // The pay-at-office orders waiting at each school's office (and one already confirmed): each
    // made by a parent of that school, under the name and cell number the school has for them.
    struct Manual {
        int id;
        int schoolId;
        const char *name, *phone, *amount, *type, *status;
        int daysAgo; // office days before today
    };
    const Manual manual[] = {
        {8101, 502, "Lerato Steyn", "082 444 5566", "4850.00", "school_fees", "awaiting_payment", 1},
        {8102, 502, "Willem Joubert", "", "250.00", "bus_credits", "awaiting_payment", 2},
        {8103, 502, "Zanele Mthembu", "083 140 1402", "95.50", "tuckshop", "awaiting_payment", 3},
        {8104, 502, "Pieter Botha", nullptr, "1200.00", "school_fees", "awaiting_payment", 6},
        {8105, 502, "Lerato Steyn", "082 444 5566", "380.00", "stationery", "PAID", 9},
        {8106, 501, "Thabo Molefe", "083 130 1306", "2850.00", "school_fees", "awaiting_payment", 1},
        {8107, 501, "Nomvula Sithole", "083 130 1301", "120.00", "tuckshop", "awaiting_payment", 4},
        {8108, 501, "Hendrik Pretorius", "083 130 1302", "640.00", "stationery", "PAID", 8},
    };
    for (const Manual &m : manual) {
        Json p = Json::object();
        p["invoice_id"] = m.id;
        p["invoice_number"] = QStringLiteral("MAN-%1").arg(m.id).toStdString();
        p["user_name"] = m.name;
        if (m.phone)
            p["user_phone"] = m.phone;
        p["total_amount"] = m.amount;
        p["purchase_type"] = m.type;
        // Made at the office on an office day, that many office days back (not on a weekend or in
        // the holidays), during office hours (07:30 to 15:30) at a time of its own that is the
        // same in every run.
        const QTime made = QTime(7, 30).addSecs(qint64(m.id) * 137 % 480 * 60 + qint64(m.id) * 53 % 60);
        const QDate day = SampleSupport::schoolDaysBefore(today, m.daysAgo);
        p["created_at"] = QDateTime(day, made).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        p["status"] = m.status;
        p["school_id"] = m.schoolId;
        m_manual.push_back(p);
    }
}

void SampleInvoicePayments::numberIn(const Json &book) {
    using sample_invoice_payments_detail::text;
    if (!book.is_object())
        return;
    const QString prefix = text(book, "prefix").isEmpty() ? QStringLiteral("INV-") : text(book, "prefix");
    const auto firstWord = [](const QString &t) { return t.section(QLatin1Char(' '), 0, 0); };
    const Json invoices = book.value("invoices", Json::array());
    qint64 last = 0;
    for (const Json &b : invoices)
        last = std::max(last, text(b, "invoice_id").toLongLong());
    // The book's own first: the one of the same first word and amount (its total, or what it still
    // owes) due nearest it, within a month (the book moves its seeded days onto office days), whose
    // days it takes; the rest after the book's last, the oldest first.
    const auto dueOf = [](const Json &j) { return QDate::fromString(text(j, "due_date").left(10), Qt::ISODate); };
    const auto amount = [](const Json &j, const char *key) { return SampleSupport::amountOf(j, key); };
    QList<Json *> unmatched;
    for (Json &inv : m_invoices) {
        const Json *same = nullptr;
        for (const Json &b : invoices) {
            const qint64 apart = qAbs(dueOf(b).daysTo(dueOf(inv)));
            const bool sameAmount = amount(inv, "total_amount") == amount(b, "net_amount") || amount(inv, "total_amount") == amount(b, "balance_due");
            if (dueOf(b).isValid() && apart <= 31 && sameAmount && firstWord(text(b, "description")) == firstWord(text(inv, "notes")) &&
                (!same || apart < qAbs(dueOf(*same).daysTo(dueOf(inv)))))
                same = &b;
        }
        if (same) {
            inv["invoice_number"] = SampleSupport::invoiceNumber(prefix, text(*same, "invoice_id").toLongLong()).toStdString();
            for (const char *key : {"issue_date", "due_date", "created_at"})
                if (same->contains(key))
                    inv[key] = key == std::string_view("created_at") ? (*same)[key] : Json(text(*same, key).left(10));
        } else {
            unmatched.append(&inv);
        }
    }
    std::stable_sort(unmatched.begin(), unmatched.end(), [](const Json *a, const Json *b) { return text(*a, "issue_date") < text(*b, "issue_date"); });
    m_paidOutsideBook = Json::array();
    for (Json *inv : unmatched) {
        (*inv)["invoice_number"] = SampleSupport::invoiceNumber(prefix, ++last).toStdString();
        // Nothing falls due while the office is closed: a due day it is closed on moves on to the
        // next office day (one owing is overdue only after that), but a bill issued before a break
        // (more than a week closed) is due on the break's eve, not weeks after.
        const QDate seeded = dueOf(*inv), after = SampleSupport::schoolDayFrom(seeded), before = SampleSupport::schoolDaysBefore(seeded, 0);
        const bool beforeABreak = before.daysTo(after) > 7 && before > QDate::fromString(text(*inv, "issue_date").left(10), Qt::ISODate);
        const QDate due = beforeABreak ? before : after;
        (*inv)["due_date"] = due.toString(Qt::ISODate).toStdString();
        if (text(*inv, "status") == QLatin1String("OVERDUE") || text(*inv, "status") == QLatin1String("PENDING"))
            (*inv)["status"] = due < SampleSupport::today() ? "OVERDUE" : "PENDING";
        if (text(*inv, "status") == QLatin1String("PAID"))
            m_paidOutsideBook.push_back(*inv);
    }
    // Newest due first again, with the book's due dates.
    std::stable_sort(m_invoices.begin(), m_invoices.end(), [](const Json &a, const Json &b) { return text(a, "due_date") > text(b, "due_date"); });
}

QString SampleInvoicePayments::recordManual(const StandInRequest &request, const QString &payerId, const QString &payerName,
                                            const QString &payerPhone) {
    using sample_invoice_payments_detail::text;
    qint64 id = 8100;
    for (const Json &p : m_manual)
        id = std::max(id, text(p, "invoice_id").toLongLong());
    ++id;
    const QString number = QStringLiteral("MAN-%1").arg(id);
    const QString type = request.field(QStringLiteral("purchase_type"));
    Json p = Json::object();
    p["invoice_id"] = id;
    p["invoice_number"] = number;
    if (!payerName.isEmpty())
        p["user_name"] = payerName;
    if (!payerPhone.isEmpty())
        p["user_phone"] = payerPhone;
    p["total_amount"] = request.field(QStringLiteral("total_amount"));
    p["purchase_type"] = type.isEmpty() ? QStringLiteral("school_fees") : type;
    p["created_at"] = SampleSupport::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    p["status"] = "awaiting_payment";
    p["school_id"] = request.field(QStringLiteral("SID")).trimmed().toInt();
    m_manual.insert(m_manual.begin(), p);
    m_feeInvoiceOf.insert(QString::number(id), request.field(QStringLiteral("invoice_id")).trimmed());
    m_payerOf.insert(QString::number(id), payerId);
    return number;
}

void SampleInvoicePayments::tieStoredOrders(const InvoiceFor &invoiceFor) {
    using sample_invoice_payments_detail::text;
    if (!invoiceFor)
        return;
    for (const Json &p : m_manual) {
        const QString id = text(p, "invoice_id");
        if (text(p, "purchase_type") != QLatin1String("school_fees") || text(p, "status") == QLatin1String("PAID") || m_feeInvoiceOf.contains(id))
            continue;
        if (const QString invoice = invoiceFor(text(p, "school_id"), text(p, "user_name"), text(p, "total_amount")); !invoice.isEmpty())
            m_feeInvoiceOf.insert(id, invoice);
    }
}

QString SampleInvoicePayments::invoiceNumber(const QString &invoiceId) const {
    for (const Json &inv : m_invoices)
        if (sample_invoice_payments_detail::text(inv, "invoice_id") == invoiceId)
            return sample_invoice_payments_detail::text(inv, "invoice_number");
    return QString();
}

bool SampleInvoicePayments::namesInvoice(const QString &reference) const {
    const QString ref = reference.trimmed();
    if (ref.isEmpty())
        return false;
    for (const Json &inv : m_invoices) {
        const QString number = sample_invoice_payments_detail::text(inv, "invoice_number");
        if (!number.isEmpty() && (ref == number || ref.startsWith(number + QLatin1Char('-'))))
            return true;
    }
    return false;
}

Json SampleInvoicePayments::asItStands() const {
    using namespace sample_invoice_payments_detail;
    const Json book = m_bookOf ? m_bookOf() : Json();
    QHash<QString, Json> inBook; // by invoice number
    if (book.is_object())
        for (const Json &b : book.value("invoices", Json::array()))
            inBook.insert(text(b, "invoice_number"), b);
    Json out = m_invoices;
    const QString today = SampleSupport::today().toString(Qt::ISODate);
    for (Json &inv : out) {
        const auto b = inBook.constFind(text(inv, "invoice_number"));
        if (b == inBook.cend())
            continue;
        if (const qint64 learner = text(*b, "learner_id").toLongLong(); learner > 0)
            inv["learner_id"] = learner;
        if (text(inv, "status") == QLatin1String("CANCELLED"))
            continue;
        const Money balance = SampleSupport::amountOf(*b, "balance_due");
        const Money paid = SampleSupport::amountOf(*b, "amount_paid");
        const bool settled = balance <= Money() || text(*b, "status") == QLatin1String("paid");
        const Money billed = b->contains("net_amount") ? SampleSupport::amountOf(*b, "net_amount") : SampleSupport::amountOf(*b, "total_amount");
        inv["status"] = settled ? "PAID" : text(inv, "due_date") < today ? "OVERDUE" : "PENDING";
        // Pay Now pays the amount shown: an open invoice shows what is left to pay on it.
        inv["total_amount"] = plain(settled ? billed : balance);
        QString notes = text(inv, "notes");
        static const QRegularExpression partPaid(QStringLiteral(" \\(balance\\)$"));
        notes.remove(partPaid);
        if (!settled && paid > Money())
            notes += QStringLiteral(" (balance)");
        inv["notes"] = notes;
    }
    return out;
}

void SampleInvoicePayments::markPaid(const QString &invoiceNumber) {
    using namespace sample_invoice_payments_detail;
    for (const Json &inv : asItStands())
        if (text(inv, "invoice_number") == invoiceNumber && text(inv, "status") != QLatin1String("PAID") &&
            text(inv, "status") != QLatin1String("CANCELLED")) {
            for (Json &own : m_invoices)
                if (text(own, "invoice_number") == invoiceNumber)
                    own["status"] = "PAID";
            // Copied before the call: the book told may read the dashboard again. What it owed is
            // what the page showed to pay.
            const InvoicePaid told = m_invoicePaid;
            if (told)
                told(invoiceNumber, text(inv, "total_amount"));
        }
}

std::optional<StandInReply> SampleInvoicePayments::answer(const StandInRequest &request) {
    using namespace sample_invoice_payments_detail;
    const QString a = request.action;
    if (a == QLatin1String("services/payments/getInvoices.php")) {
        const QString status = request.field(QStringLiteral("status"));
        const QString from = request.field(QStringLiteral("start_date"));
        const QString to = request.field(QStringLiteral("end_date"));
        Json matching = Json::array();
        // Every signed-in user of the sample school is the parent of these invoices.
        const qint64 user = request.field(QStringLiteral("user_id")).toLongLong();
        const qint64 school = request.field(QStringLiteral("school_id")).toLongLong();
        for (const Json &inv : asItStands()) {
            const QString due = text(inv, "due_date");
            if (!status.isEmpty() && text(inv, "status") != status)
                continue;
            if ((!from.isEmpty() && due < from) || (!to.isEmpty() && due > to))
                continue;
            Json copy = inv;
            copy["user_id"] = user;
            if (school > 0)
                copy["school_id"] = school;
            matching.push_back(copy);
        }
        const int limit = qBound(1, request.field(QStringLiteral("limit")).toInt(), 50);
        const int records = int(matching.size());
        const int pages = qMax(1, (records + limit - 1) / limit);
        const int page = qBound(1, request.field(QStringLiteral("page")).toInt(), pages);
        Json slice = Json::array();
        for (int i = (page - 1) * limit; i < qMin(records, page * limit); ++i)
            slice.push_back(matching[size_t(i)]);
        Json data = Json::object();
        data["invoices"] = slice;
        data["pagination"] = Json{{"current_page", page}, {"total_pages", pages}, {"total_records", records}};
        return StandInReply::json(ok(data));
    }
    if (a == QLatin1String("payments_getPendingManualPayments")) {
        const bool all = request.field(QStringLiteral("status")) == QLatin1String("all");
        Json list = Json::array();
        for (const Json &p : m_manual)
            if (atSchool(p, request) && (all || text(p, "status") != QLatin1String("PAID")))
                list.push_back(p);
        const qint64 total = qint64(list.size());
        return StandInReply::json(ok(Json{{"success", true}, {"data", Json{{"payments", list}, {"total", total}}}}));
    }
    if (a == QLatin1String("payments_confirmManualPayment")) {
        for (Json &p : m_manual) {
            if (text(p, "invoice_id") != request.field(QStringLiteral("invoice_id")) || !atSchool(p, request))
                continue;
            if (text(p, "status") == QLatin1String("PAID"))
                return StandInReply::json(ok(Json{{"success", false}, {"message", "This payment was already confirmed"}}));
            // School fees paid at the office are in the school's fee book from now on; one no book
            // can take (an invoice none holds, a payer with no account there) is not confirmed.
            const QString id = text(p, "invoice_id");
            const QString invoice = m_feeInvoiceOf.value(id);
            if (const FeesConfirmed told = m_feesConfirmed; told && text(p, "purchase_type") == QLatin1String("school_fees") &&
                                                            !told(request.field(QStringLiteral("SID")).trimmed(), invoice, m_payerOf.value(id),
                                                                  text(p, "total_amount")))
                return StandInReply::json(ok(Json{{"success", false},
                                                  {"message", invoice.isEmpty() ? "No fee account of the payer was found at this school"
                                                                                : "Invoice not found"}}));
            p["status"] = "PAID";
            return StandInReply::json(ok(Json{{"success", true}, {"message", "Payment confirmed"}}));
        }
        return StandInReply::json(ok(Json{{"success", false}, {"message", "Payment not found"}}));
    }
    return std::nullopt;
}
