#include "sample_billing.h"

#include <algorithm>
#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include "sample_fee_history.h"
#include "sample_payments.h"
#include "sample_support.h"
#include "stand_in_backend.h"
#include "utils/money/money.h"

namespace sample_billing_detail {
using SampleSupport::money;
using SampleSupport::now;
using SampleSupport::ok;
using SampleSupport::readSeed;
using SampleSupport::refusedWithMessage;
using SampleSupport::text;

// Every value of a repeated form field (lists arrive as one field per element).
QStringList values(const StandInRequest &r, const QString &name) {
    QStringList out;
    for (const auto &[k, v] : r.fields)
        if (k == name && !v.isEmpty())
            out << v;
    return out;
}

Money perLearner(const Json &book, const QStringList &structureIds) {
    Money sum;
    for (const QString &id : structureIds)
        for (const Json &s : book["structures"])
            if (text(s.value("fee_structure_id", Json())) == id)
                sum += money(s.value("amount", Json()));
    return sum;
}

Json statementOf(const Json &parent, const StandInRequest &r, const QString &pdfUrl) {
    const Money opening = money(parent.value("opening_balance", Json()));
    const Money debits = money(parent.value("total_debits", Json()));
    const Money credits = money(parent.value("total_credits", Json()));
    return Json{{"parent_id", parent.value("parent_id", Json())},
                {"pdf_url", pdfUrl},
                {"opening_balance", opening.toJson()},
                {"total_debits", debits.toJson()},
                {"total_credits", credits.toJson()},
                {"closing_balance", (opening + debits - credits).toJson()},
                {"cached", false},
                {"date_from", r.field("date_from")},
                {"date_to", r.field("date_to")}};
}
// A parent's statement figures from the fee office's book ({invoices, payments}) over the period
// [from, to] (either end open when empty): what was owed before it, the invoices issued in it and
// what came off them in it, so that up to today the closing balance is what the parent's open
// invoices owe. What came off an invoice without a payment (a credit applied, a write-off) counts
// on its issue day. None when the book bills the parent nothing.
std::optional<Json> statementFigures(const Json &book, const QString &parentId, const QString &from, const QString &to) {
    Money opening, debits, credits;
    const auto add = [&](const QString &day, Money amount, bool debit) {
        if (!to.isEmpty() && day > to)
            return;
        if (!from.isEmpty() && day < from)
            opening += debit ? amount : -amount;
        else
            (debit ? debits : credits) += amount;
    };
    QHash<QString, Money> paidOn; // invoice id -> what its payments brought in
    for (const Json &p : book.value("payments", Json::array()))
        if (text(p.value("parent_id", Json())) == parentId && SampleSupport::broughtIn(p)) {
            add(text(p.value("payment_date", Json())).left(10), money(p.value("amount", Json())), false);
            paidOn[text(p.value("invoice_id", Json()))] += money(p.value("amount", Json()));
        }
    bool billed = false;
    for (const Json &i : book.value("invoices", Json::array())) {
        if (text(i.value("parent_id", Json())) != parentId)
            continue;
        billed = true;
        const QString day = text(i.value("issue_date", Json())).left(10);
        const Money amount = money(i.value(i.contains("net_amount") ? "net_amount" : "total_amount", Json()));
        add(day, amount, true);
        const Money otherwise = amount - money(i.value("balance_due", Json())) - paidOn.value(text(i.value("invoice_id", Json())));
        if (otherwise > Money())
            add(day, otherwise, false);
    }
    if (!billed)
        return std::nullopt;
    return Json{{"parent_id", parentId.toLongLong()}, {"opening_balance", opening.toJson()}, {"total_debits", debits.toJson()},
                {"total_credits", credits.toJson()}};
}

// Whether a learner has no parent to bill: listed without one, or on the uninvoiced list with no
// parent's id.
bool withoutParent(const Json &book, const QString &lid) {
    for (const Json &n : book["without_parent"])
        if (text(n.value("learner_id", Json())) == lid)
            return true;
    for (const Json &l : book["uninvoiced"])
        if (text(l.value("learner_id", Json())) == lid && text(l.value("parent_ids", Json())).trimmed().isEmpty())
            return true;
    return false;
}

// The day an invoice made now is due: the one sent, else after the payment terms (a week unless
// they are given), on an office day.
QString dueDateOf(const StandInRequest &r, const QString &today) {
    const QDate sent = QDate::fromString(r.field("due_date").trimmed(), Qt::ISODate);
    if (sent.isValid())
        return sent.toString(Qt::ISODate);
    bool whole = false;
    const int terms = r.field("payment_terms_days").trimmed().toInt(&whole);
    const QDate due = QDate::fromString(today, Qt::ISODate).addDays(whole && terms >= 0 && terms <= 365 ? terms : 7);
    return SampleSupport::schoolDayFrom(due).toString(Qt::ISODate);
}
// The statement's PDF address, keyed for it; none when no keyed addresses are given.
QString statementPdf(const std::shared_ptr<SamplePaymentLinks> &links, const StandInRequest &r, const Json &parent) {
    return links ? links->invoicePdf(r, text(parent.value("parent_id", Json()))) : QString();
}

// Whether a template's target grades ("[\"8\",\"9\"]", ["12"], null, ...) name any grade.
bool namesAGrade(const Json &grades) {
    static const QRegularExpression number(QStringLiteral("\\d"));
    return (grades.is_array() ? QString::fromStdString(grades.dump()) : text(grades)).contains(number);
}

// The first day of the period the uninvoiced list is asked for: this month, the term under way
// (between terms, the one last begun) or this year.
QDate periodStart(const QString &period, QDate day) {
    if (period == QLatin1String("month"))
        return QDate(day.year(), day.month(), 1);
    if (period == QLatin1String("term"))
        for (int year = day.year(); year >= day.year() - 1; --year)
            for (int term = 4; term >= 1; --term)
                if (const QDate start = SampleSupport::termStart(year, term); start <= day)
                    return start;
    return QDate(day.year(), 1, 1);
}

// Whether a learner in grade `graad` is billed: an active fee structure is for every grade or theirs.
bool billedInGrade(const Json &book, const QString &graad) {
    for (const Json &s : book["structures"]) {
        if (text(s.value("is_active", Json(1))) == QLatin1String("0"))
            continue;
        const QString level = text(s.value("grade_level", Json())).trimmed();
        if (level.isEmpty() || level == QLatin1String("All") || level == graad || level == QStringLiteral("Grade ") + graad)
            return true;
    }
    return false;
}

// The learners `invoices` bill from `from` on: those of an invoice issued since, and the other
// learners of its family (its family, else its parent).
QSet<QString> invoicedSince(const Json &invoices, QDate from) {
    const auto familyOf = [](const Json &i) { return text(i.value("family_id", i.value("parent_id", Json()))); };
    QSet<QString> families, learners;
    for (const Json &i : invoices)
        if (const QDate issued = QDate::fromString(text(i.value("issue_date", Json())).left(10), Qt::ISODate); issued.isValid() && issued >= from)
            families.insert(familyOf(i));
    for (const Json &i : invoices)
        if (families.contains(familyOf(i)))
            learners.insert(text(i.value("learner_id", Json())));
    return learners;
}

// A learner of the class list on the uninvoiced list: the seeded row when there is one, else as
// the class list has them, billed to their parents (none when the book lists them without one).
Json uninvoicedRow(const Json &book, const Json &learner) {
    const QString lid = text(learner.value("ID", Json()));
    for (Json u : book["uninvoiced"])
        if (text(u.value("learner_id", Json())) == lid) {
            u.erase("left_out_on"); // the run that left them out is the sample's own note
            u.erase("left_out_for");
            return u;
        }
    Json row{{"learner_id", lid}, {"full_name", learner.value("FullName", Json(""))}, {"grade", learner.value("Graad", Json(""))}};
    for (const Json &n : book["without_parent"])
        if (text(n.value("learner_id", Json())) == lid) {
            row["parent_ids"] = "";
            return row;
        }
    row["parent_name"] = learner.value("Parents", Json(""));
    row["parent_ids"] = QString::number(10000 + lid.toLongLong());
    return row;
}

// A monthly template's runs dated to the office's days, each on the office day the office bills
// its month on: a template that runs on (one with a next run) last ran in the latest run no later
// than today and runs next in the month's after it; one that has stopped last ran in the run nearest
// its seeded day. The time of day is kept.
void onTheRunDays(Json &t, QDate today) {
    const bool monthly = text(t.value("is_recurring", Json())) == QLatin1String("1") && text(t.value("recurrence_frequency", Json())) == QLatin1String("monthly");
    const QString stamp = text(t.value("last_generated_at", Json()));
    const QDate seeded = QDate::fromString(stamp.left(10), Qt::ISODate);
    const int day = t.value("recurrence_day", Json()).is_number_integer() ? t["recurrence_day"].get<int>() : 0;
    if (!monthly || !seeded.isValid() || day < 1 || day > 31)
        return;
    const auto runOf = [day](QDate month, QDate asOf) {
        return SampleFeeHistory::billingDay(QDate(month.year(), month.month(), std::min(day, month.daysInMonth())), asOf);
    };
    const QDate thisMonth(today.year(), today.month(), 1);
    const bool runsOn = t.contains("next_generation_date");
    QDate last, lastMonth;
    for (int k = -13; k <= 1; ++k) {
        const QDate month = thisMonth.addMonths(k);
        const QDate ran = runOf(month, today);
        if (ran <= today && (!last.isValid() || runsOn || std::abs(ran.daysTo(seeded)) < std::abs(last.daysTo(seeded))))
            last = ran, lastMonth = month;
    }
    if (!last.isValid())
        return;
    t["last_generated_at"] = last.toString(Qt::ISODate) + stamp.mid(10);
    if (runsOn) {
        const QDate month = lastMonth.addMonths(1), on(month.year(), month.month(), std::min(day, month.daysInMonth()));
        t["next_generation_date"] = runOf(month, on.addDays(5)).toString(Qt::ISODate);
    }
}

// The day a monthly template ran `back` runs before its run on `lastRun`: on its day of that
// month, moved as its runs are onto an office day. A template that does not run monthly on a day
// of its own counts whole months back from `lastRun`.
QDate runBefore(const Json *t, QDate lastRun, int back, QDate today) {
    const int day = t && t->value("recurrence_day", Json()).is_number_integer() ? (*t)["recurrence_day"].get<int>() : 0;
    if (back == 0 || day < 1 || day > 31)
        return lastRun.addMonths(-back);
    const auto runOf = [day, today](QDate month) {
        return SampleFeeHistory::billingDay(QDate(month.year(), month.month(), std::min(day, month.daysInMonth())), today);
    };
    // The month the last run billed: its run day may fall in the month before (January's, before the break).
    const QDate lastMonth(lastRun.year(), lastRun.month(), 1);
    for (const QDate month : {lastMonth.addMonths(1), lastMonth})
        if (runOf(month) == lastRun)
            return runOf(month.addMonths(-back));
    return runOf(lastMonth.addMonths(-back));
}

// The month (its first day) a run made on `run` bills: a monthly template's run may be made in the
// month before the one it bills (January's, before the year-end break); any other run bills the
// month it is made in.
QDate monthBilled(const Json *t, QDate run, QDate today) {
    const QDate own(run.year(), run.month(), 1);
    const int day = t && t->value("recurrence_day", Json()).is_number_integer() ? (*t)["recurrence_day"].get<int>() : 0;
    if (day < 1 || day > 31)
        return own;
    const QDate next = own.addMonths(1);
    const QDate billed = SampleFeeHistory::billingDay(QDate(next.year(), next.month(), std::min(day, next.daysInMonth())), today);
    return billed == run ? next : own;
}
} // namespace sample_billing_detail

bool SampleBilling::load(const QString &fixturesDir, QString *error) {
    using namespace sample_billing_detail;
    const std::optional<Json> seed = readSeed(QDir(fixturesDir).filePath(QStringLiteral("fees/billing.json")), error);
    if (!seed)
        return false;
    if (seed->is_null())
        return true;
    const std::optional<Json> fees = readSeed(QDir(fixturesDir).filePath(QStringLiteral("fees/fees.json")), error);
    if (!fees)
        return false;
    const QDate today = SampleSupport::today();
    for (const Json &sid : (*seed).value("schools", Json::array())) {
        Book b;
        b.data = (*seed)["book"];
        // A school's own templates replace the book's; its fee structures are those of its fees.
        const std::string key = text(sid).toStdString();
        const Json own = seed->value("by_school", Json::object()).value(key, Json::object());
        for (auto it = own.begin(); it != own.end(); ++it)
            b.data[it.key()] = it.value();
        const Json feeBook = fees->is_object() ? (*fees)["book"] : Json::object();
        const Json feeOwn = fees->is_object() ? fees->value("by_school", Json::object()).value(key, Json::object()) : Json::object();
        b.data["structures"] = feeOwn.value("structures", feeBook.value("structures", Json::array()));
        SampleSupport::dateFromToday(b.data, today);
        for (Json &t : b.data["templates"])
            onTheRunDays(t, today);
        // The school's last billing run: the latest day a template for every grade ran.
        const Json *lastTemplate = nullptr;
        for (const Json &t : b.data["templates"]) {
            if (namesAGrade(t.value("target_grades", Json())))
                continue;
            const QDate ran = QDate::fromString(text(t.value("last_generated_at", Json())).left(10), Qt::ISODate);
            if (ran.isValid() && (!b.lastRun.isValid() || ran > b.lastRun)) {
                b.lastRun = ran;
                lastTemplate = &t;
            }
        }
        if (b.lastRun.isValid())
            b.lastBills = monthBilled(lastTemplate, b.lastRun, today);
        // The runs are monthly: each learner on the list was left out by the run `left_out_runs_back`
        // runs before the last one and has not been invoiced since; they keep the day that run ran
        // and the month it billed.
        for (Json &l : b.data["uninvoiced"]) {
            const int back = l.value("left_out_runs_back", Json(0)).is_number_integer() ? l["left_out_runs_back"].get<int>() : 0;
            l.erase("left_out_runs_back");
            if (b.lastRun.isValid()) {
                l["left_out_on"] = runBefore(lastTemplate, b.lastRun, std::max(0, back), today).toString(Qt::ISODate);
                l["left_out_for"] = b.lastBills.addMonths(-std::max(0, back)).toString(Qt::ISODate);
            }
        }
        m_books.insert(text(sid), b);
    }
    return true;
}

void SampleBilling::nameLearners(const std::function<Json(const QString &sid, const QString &lid)> &learnerOf) {
    using namespace sample_billing_detail;
    for (auto b = m_books.begin(); b != m_books.end(); ++b) {
        for (Json &l : b->data["uninvoiced"]) {
            const Json rec = learnerOf(b.key(), text(l.value("learner_id", Json())));
            if (!rec.is_object())
                continue;
            l["full_name"] = rec.value("FullName", Json(""));
            l["grade"] = rec.value("Graad", Json(""));
            l["parent_name"] = rec.value("Parents", Json(""));
        }
        for (Json &l : b->data["without_parent"])
            if (const Json rec = learnerOf(b.key(), text(l.value("learner_id", Json()))); rec.is_object())
                l["learner_name"] = rec.value("FullName", Json(""));
    }
}

std::optional<StandInReply> SampleBilling::answer(const StandInRequest &request) {
    static const QStringList actions = {
        "fees_getInvoiceTemplates",  "fees_createInvoiceTemplate", "fees_deleteInvoiceTemplate", "fees_generateFromTemplate",
        "fees_previewBulkInvoices",  "fees_generateBulkInvoices",  "fees_addParentToLearner",    "fees_getUninvoicedLearners",
        "fees_createInvoice",        "fees_generateStatementPdf",  "fees_bulkGenerateStatementPdfs"};
    if (!actions.contains(request.action))
        return std::nullopt;
    auto it = m_books.find(request.field(QStringLiteral("SID")));
    if (it == m_books.end())
        return std::nullopt;
    // Invoices, templates and the families' statements are the fee office's: the school's
    // administrators and finance officers.
    const QString user = SampleSupport::sessionUserOf(request, m_userOfToken);
    if (user.isEmpty())
        return StandInReply::json(SampleSupport::refused(QStringLiteral("Please sign in again")));
    if (!SampleSupport::inFeeOffice(m_roleHeld, user, it.key()))
        return StandInReply::json(SampleSupport::refused(QStringLiteral("Only the school's administrators can manage its fees")));
    if (m_structuresOf)
        if (Json now = m_structuresOf(it.key()); now.is_array())
            it->data["structures"] = std::move(now);
    return reply(request, *it);
}

qint64 SampleBilling::raise(Book &b, const QString &sid, const Json &invoice) {
    b.invoicedOn.insert(SampleSupport::text(invoice.value("learner_id", Json())), SampleSupport::today());
    if (m_invoiced)
        if (const qint64 id = m_invoiced(sid, invoice); id > 0)
            return id;
    return b.nextId++;
}

StandInReply SampleBilling::reply(const StandInRequest &r, Book &b) {
    using namespace sample_billing_detail;
    Json &d = b.data;
    const QString a = r.action;
    auto json = [](const Json &body) { return StandInReply::json(body); };
    const QString today = SampleSupport::today().toString(Qt::ISODate);

    if (a == "fees_getInvoiceTemplates")
        return json(ok(d["templates"]));
    if (a == "fees_createInvoiceTemplate") {
        if (r.field("name").trimmed().isEmpty())
            return json(refusedWithMessage(QStringLiteral("A template needs a name")));
        Json t = Json::object();
        // Stored as the seeded templates are: flags and day counts as numbers, not the texts sent
        // (a flag read back as the text "1" is off, so an edited template would be saved off).
        for (const char *key : {"name", "description", "is_recurring", "recurrence_frequency", "recurrence_day",
                                "payment_terms_days", "auto_email", "include_vat", "is_active"}) {
            const QString name = QString::fromLatin1(key);
            if (!r.hasField(name))
                continue;
            const QString v = r.field(name);
            bool whole = false;
            const int n = v.trimmed().toInt(&whole);
            if (name.startsWith(QLatin1String("is_")) || name == QLatin1String("auto_email") || name == QLatin1String("include_vat"))
                t[key] = v.trimmed() == QLatin1String("1") ? 1 : 0;
            else if (name.endsWith(QLatin1String("_day")) || name.endsWith(QLatin1String("_days")))
                t[key] = whole ? Json(n) : Json(v);
            else
                t[key] = v;
        }
        // The form sends its lists as JSON texts, the wizard as repeated fields.
        for (const char *key : {"fee_structure_ids", "target_grades"}) {
            const QStringList v = values(r, QString::fromLatin1(key));
            if (v.size() == 1 && v.first().startsWith(QLatin1Char('[')))
                t[key] = v.first();
            else if (!v.isEmpty()) {
                Json list = Json::array();
                for (const QString &x : v)
                    list.push_back(x);
                t[key] = list;
            }
        }
        const QString id = r.field("template_id");
        if (!id.isEmpty() && id != "0") {
            for (Json &existing : d["templates"])
                if (text(existing.value("template_id", Json())) == id) {
                    for (auto f = t.begin(); f != t.end(); ++f)
                        existing[f.key()] = f.value();
                    if (!t.contains("target_grades"))
                        existing.erase("target_grades");
                    return json(ok(existing, QStringLiteral("Template saved")));
                }
            return json(refusedWithMessage(QStringLiteral("Template not found")));
        }
        t["template_id"] = b.nextId++;
        t["total_invoices_generated"] = 0;
        t["total_amount_generated"] = 0.0;
        d["templates"].push_back(t);
        return json(ok(t, QStringLiteral("Template created")));
    }
    if (a == "fees_deleteInvoiceTemplate") {
        Json &list = d["templates"];
        for (size_t i = 0; i < list.size(); ++i)
            if (text(list[i].value("template_id", Json())) == r.field("template_id")) {
                list.erase(i);
                return json(ok(Json::object(), QStringLiteral("Template deleted")));
            }
        return json(refusedWithMessage(QStringLiteral("Template not found")));
    }
    if (a == "fees_generateFromTemplate") {
        for (Json &t : d["templates"])
            if (text(t.value("template_id", Json())) == r.field("template_id")) {
                // Each invoice is the sum of the template's fee structures ("[1,2]", [1, 2] or "1"),
                // and VAT on it when the template adds VAT.
                static const QRegularExpression number(QStringLiteral("\\d+"));
                const auto listOf = [](const Json &v) {
                    QStringList out;
                    const QString listed = v.is_array() ? QString::fromStdString(v.dump()) : text(v);
                    for (auto m = number.globalMatch(listed); m.hasNext();)
                        out << m.next().captured();
                    return out;
                };
                const QStringList ids = listOf(t.value("fee_structure_ids", Json()));
                Money each = perLearner(d, ids);
                if (text(t.value("include_vat", Json())) == "1")
                    each += each.percentRounded(Json(15)).value_or(Money());
                // The learners of the template's grades (every grade when it names none) with a
                // parent to bill; without the class lists, a run of 24 that keeps nothing.
                int created = 24;
                if (m_learnersOf) {
                    created = 0;
                    const QStringList grades = listOf(t.value("target_grades", Json()));
                    const int terms = t.value("payment_terms_days", Json()).is_number_integer() ? t["payment_terms_days"].get<int>() : 7;
                    const QString due = SampleSupport::schoolDayFrom(SampleSupport::today().addDays(qBound(0, terms, 365))).toString(Qt::ISODate);
                    for (const Json &l : m_learnersOf(r.field("SID"))) {
                        const QString lid = text(l.value("ID", Json()));
                        if (lid.isEmpty() || withoutParent(d, lid) || (!grades.isEmpty() && !grades.contains(text(l.value("Graad", Json())).trimmed())))
                            continue;
                        ++created;
                        Json &uninvoiced = d["uninvoiced"];
                        for (size_t i = 0; i < uninvoiced.size(); ++i)
                            if (text(uninvoiced[i].value("learner_id", Json())) == lid) {
                                uninvoiced.erase(i);
                                break;
                            }
                        raise(b, r.field("SID"), Json{{"learner_id", lid}, {"amount", each.toJson()}, {"due_date", due}});
                    }
                }
                t["last_generated_at"] = now();
                if (!namesAGrade(t.value("target_grades", Json()))) {
                    b.lastRun = SampleSupport::today();
                    b.lastBills = monthBilled(&t, b.lastRun, b.lastRun);
                    // Those still on the list (no parent to bill) were left out by this run too.
                    for (Json &l : d["uninvoiced"]) {
                        l["left_out_on"] = today;
                        l["left_out_for"] = b.lastBills.toString(Qt::ISODate);
                    }
                }
                t["total_invoices_generated"] = t.value("total_invoices_generated", 0) + created;
                t["total_amount_generated"] = (money(t.value("total_amount_generated", Json())) +
                                               Money::fromCents(created * each.cents())).toJson();
                return json(ok(Json{{"invoices_created", created}}, QStringLiteral("Invoices generated")));
            }
        return json(refusedWithMessage(QStringLiteral("Template not found")));
    }
    const QStringList structureIds = values(r, QStringLiteral("fee_structure_ids"));
    const QStringList learnerIds = values(r, QStringLiteral("learner_ids"));
    const bool vat = r.field("include_vat") == "1";
    if (a == "fees_previewBulkInvoices") {
        if (structureIds.isEmpty())
            return json(refusedWithMessage(QStringLiteral("Choose at least one fee structure")));
        const Money each = perLearner(d, structureIds);
        Money total, totalVat;
        for (int i = 0; i < learnerIds.size(); ++i) {
            const Money v = vat ? each.percentRounded(Json(15)).value_or(Money()) : Money();
            total += each + v;
            totalVat += v;
        }
        return json(ok(Json{{"invoice_count", learnerIds.size()}, {"total_amount", total.toJson()}, {"total_vat", totalVat.toJson()}}));
    }
    if (a == "fees_generateBulkInvoices") {
        if (structureIds.isEmpty() || learnerIds.isEmpty())
            return json(refusedWithMessage(QStringLiteral("Nothing to invoice")));
        const Money each = perLearner(d, structureIds);
        const Money amount = each + (vat ? each.percentRounded(Json(15)).value_or(Money()) : Money());
        Json invoices = Json::array(), failed = Json::array();
        for (const QString &id : learnerIds) {
            if (withoutParent(d, id)) {
                QString name;
                for (const Json &n : d["without_parent"])
                    if (text(n.value("learner_id", Json())) == id)
                        name = text(n.value("learner_name", Json()));
                for (const Json &n : d["uninvoiced"])
                    if (name.isEmpty() && text(n.value("learner_id", Json())) == id)
                        name = text(n.value("full_name", Json()));
                failed.push_back(Json{{"learner_id", id.toLongLong()}, {"learner_name", name}, {"reason", "No parent linked to learner"}});
                continue;
            }
            const qint64 invoiceId =
                raise(b, r.field("SID"), Json{{"learner_id", id}, {"amount", amount.toJson()}, {"due_date", dueDateOf(r, today)}});
            invoices.push_back(Json{{"invoice_id", invoiceId}, {"learner_id", id.toLongLong()}, {"amount", amount.toJson()}});
            // Invoiced now: off the uninvoiced list, as a single invoice takes its learner off.
            Json &uninvoiced = d["uninvoiced"];
            for (size_t i = 0; i < uninvoiced.size(); ++i)
                if (text(uninvoiced[i].value("learner_id", Json())) == id) {
                    uninvoiced.erase(i);
                    break;
                }
        }
        return json(ok(Json{{"generated_count", invoices.size()}, {"failed_count", failed.size()},
                            {"failed_learners", failed}, {"invoices", invoices}}));
    }
    if (a == "fees_addParentToLearner") {
        const QString lid = r.field("learner_id").trimmed();
        if (!withoutParent(d, lid))
            return json(refusedWithMessage(QStringLiteral("This learner already has a parent")));
        const QString parent = (r.field("parent_name").trimmed() + QLatin1Char(' ') + r.field("parent_surname").trimmed()).trimmed();
        if (parent.isEmpty())
            return json(refusedWithMessage(QStringLiteral("The parent needs a name")));
        const int id = b.nextId++;
        Json &list = d["without_parent"];
        for (size_t i = 0; i < list.size(); ++i)
            if (text(list[i].value("learner_id", Json())) == lid) {
                list.erase(i);
                break;
            }
        // The uninvoiced list names the learner's parent now, who can be billed.
        for (Json &l : d["uninvoiced"])
            if (text(l.value("learner_id", Json())) == lid) {
                l["parent_ids"] = QString::number(id);
                l["parent_name"] = parent;
            }
        return json(ok(Json{{"parent_id", id}}, QStringLiteral("Parent added")));
    }
    if (a == "fees_getUninvoicedLearners") {
        const QString period = r.field("period");
        const QDate day = SampleSupport::today();
        const QString sid = r.field("SID");
        // The learners of a period no run for every grade has reached yet: every enrolled learner
        // billed in their grade, but those invoiced since it began (here or in the school's other books).
        const auto unbilledSince = [&](QDate from) {
            Json rows = Json::array();
            if (!m_learnersOf)
                return rows;
            const QSet<QString> elsewhere = invoicedSince(m_otherInvoicesOf ? m_otherInvoicesOf(sid) : Json::array(), from);
            for (const Json &l : m_learnersOf(sid)) {
                const QString lid = text(l.value("ID", Json()));
                const QDate invoiced = b.invoicedOn.value(lid);
                if (lid.isEmpty() || text(l.value("Status", Json("Active"))) != QLatin1String("Active") ||
                    !billedInGrade(d, text(l.value("Graad", Json())).trimmed()) || (invoiced.isValid() && invoiced >= from) ||
                    elsewhere.contains(lid))
                    continue;
                rows.push_back(uninvoicedRow(d, l));
            }
            // By grade, then name, as the office reads a class list.
            std::stable_sort(rows.begin(), rows.end(), [](const Json &x, const Json &y) {
                const int gx = text(x.value("grade", Json())).toInt(), gy = text(y.value("grade", Json())).toInt();
                return gx != gy ? gx < gy : text(x.value("full_name", Json())) < text(y.value("full_name", Json()));
            });
            return rows;
        };
        // The learners a run of the period left out and not invoiced since: a run made in the
        // period, or one billing a month of it (January's, made before the year-end break).
        const auto leftOutSince = [&](QDate from) {
            Json rows = Json::array();
            for (Json l : d["uninvoiced"]) {
                const QDate on = QDate::fromString(text(l.value("left_out_on", Json())), Qt::ISODate);
                const QDate billed = QDate::fromString(text(l.value("left_out_for", Json())), Qt::ISODate);
                l.erase("left_out_on");
                l.erase("left_out_for");
                if ((on.isValid() && on >= from && on <= day) || (billed.isValid() && billed >= from && billed <= day))
                    rows.push_back(l);
            }
            return rows;
        };
        // A period a run for every grade has reached: one was made in it or billed a month of it.
        const auto reached = [&](QDate from) {
            return b.lastRun.isValid() && (b.lastRun >= from || (b.lastBills.isValid() && b.lastBills >= from && b.lastBills <= day));
        };
        const auto listOf = [&](QDate from) { return m_learnersOf && !reached(from) ? unbilledSince(from) : leftOutSince(from); };
        Json rows = listOf(periodStart(QStringLiteral("month"), day));
        // A term or a year holds this month: its list is the month's and those the period's earlier
        // runs left out.
        if (period != QLatin1String("month")) {
            QSet<QString> listed;
            for (const Json &l : rows)
                listed.insert(text(l.value("learner_id", Json())));
            for (const Json &l : listOf(periodStart(period, day)))
                if (!listed.contains(text(l.value("learner_id", Json()))))
                    rows.push_back(l);
        }
        return json(ok(Json{{"count", rows.size()}, {"learners", rows}}));
    }
    if (a == "fees_createInvoice") {
        if (!r.hasField("items[0][fee_structure_id]"))
            return json(refusedWithMessage(QStringLiteral("An invoice needs at least one item")));
        // The invoice owes its items' prices (and VAT on them when asked for).
        Money amount;
        for (int k = 0; r.hasField(QStringLiteral("items[%1][fee_structure_id]").arg(k)); ++k) {
            const std::optional<Money> price = Money::parseText(r.field(QStringLiteral("items[%1][unit_price]").arg(k)));
            const int quantity = r.hasField(QStringLiteral("items[%1][quantity]").arg(k)) ? r.field(QStringLiteral("items[%1][quantity]").arg(k)).toInt() : 1;
            if (!price || price->cents() < 0 || quantity < 1 || quantity > 1000)
                return json(refusedWithMessage(QStringLiteral("An invoice item has no valid price or quantity")));
            amount += Money::fromCents(price->cents() * quantity);
        }
        if (r.field("include_vat") == "1")
            amount += amount.percentRounded(Json(15)).value_or(Money());
        Json &list = d["uninvoiced"];
        for (size_t i = 0; i < list.size(); ++i)
            if (text(list[i].value("learner_id", Json())) == r.field("learner_id")) {
                list.erase(i);
                break;
            }
        const qint64 id = raise(b, r.field("SID"), Json{{"learner_id", r.field("learner_id")}, {"amount", amount.toJson()},
                                                         {"due_date", dueDateOf(r, today)}});
        return json(ok(Json{{"success", true}, {"message", "Invoice created"}, {"invoice_id", id}}));
    }
    if (a == "fees_generateStatementPdf") {
        for (const Json &p : d["statement_parents"])
            if (text(p.value("parent_id", Json())) == r.field("parent_id"))
                return json(ok(statementOf(p, r, statementPdf(m_links, r, p))));
        // A parent the fee office's book bills (its register's families, the family fee book's).
        const Json office = m_officeBookOf ? m_officeBookOf(r.field(QStringLiteral("SID"))) : Json();
        if (office.is_object())
            if (const std::optional<Json> p = statementFigures(office, r.field("parent_id").trimmed(), r.field("date_from"), r.field("date_to")))
                return json(ok(statementOf(*p, r, statementPdf(m_links, r, *p))));
        return json(refusedWithMessage(QStringLiteral("No invoices found for this parent")));
    }
    if (a == "fees_bulkGenerateStatementPdfs") {
        Json results = Json::array(), failed = Json::array();
        for (const Json &p : d["statement_parents"]) {
            if (p.value("fails", false)) {
                failed.push_back(Json{{"parent_id", p.value("parent_id", Json())}, {"error", "No e-mail address on file"}});
                continue;
            }
            const Json s = statementOf(p, r, statementPdf(m_links, r, p));
            results.push_back(Json{{"parent_id", s["parent_id"]}, {"closing_balance", s["closing_balance"]}, {"pdf_url", s["pdf_url"]}});
        }
        return json(ok(Json{{"generated_count", results.size()}, {"failed_count", failed.size()},
                            {"total_requested", results.size() + failed.size()}, {"results", results},
                            {"failed_parents", failed}, {"generated_on", today}}));
    }
    return json(refusedWithMessage(QStringLiteral("The sample school does not save this change.")));
}
