#include "sample_fees.h"

#include <algorithm>
#include <QDate>
#include <QDir>
#include <QMap>
#include <QRegularExpression>

#include "sample_fee_history.h"
#include "sample_fee_reports.h"
#include "sample_payments.h"
#include "sample_support.h"
#include "stand_in_backend.h"
#include "utils/money/money.h"

namespace sample_fees_detail {
using SampleSupport::amountOf;
using SampleSupport::now;
using SampleSupport::ok;
using SampleSupport::refused;
using SampleSupport::text;

// The fields of a form as a map (lists of repeated names are not needed by these writes).
Json formMap(const StandInRequest &r) {
    static const QStringList gateway = {"path", "fromWeb", "platform", "token", "school_logo", "SID", "school_id"};
    Json out = Json::object();
    for (const auto &[k, v] : r.fields)
        if (!gateway.contains(k))
            out[k.toStdString()] = v.toStdString();
    return out;
}

Json *findById(Json &list, const char *key, const QString &id) {
    for (Json &item : list)
        if (text(item.value(key, Json())) == id)
            return &item;
    return nullptr;
}

// Create, update and delete of the school's fee categories, by "category_id". The grades a
// category applies to come as one field per grade; one empty field means all grades.
Json writeCategory(Json &list, const QString &verb, const StandInRequest &r, int &nextId) {
    const char *key = "category_id";
    Json fields = formMap(r);
    fields.erase(key);
    if (r.hasField(QStringLiteral("applies_to_grades"))) {
        Json grades = Json::array();
        for (const auto &[k, v] : r.fields)
            if (k == QLatin1String("applies_to_grades") && !v.trimmed().isEmpty())
                grades.push_back(v.trimmed().toStdString());
        fields["applies_to_grades"] = grades.empty() ? Json() : grades;
    }
    // The form sends its flags and numbers as texts; the list holds them as the school's records do.
    for (const char *flag : {"is_taxable", "is_required", "is_active"})
        if (fields.contains(flag))
            fields[flag] = text(fields[flag]) == "1" || text(fields[flag]) == "true" ? 1 : 0;
    if (fields.contains("sort_order"))
        fields["sort_order"] = text(fields["sort_order"]).toLongLong();
    if (fields.contains("tax_rate")) {
        bool number = false;
        const double rate = text(fields["tax_rate"]).toDouble(&number);
        fields["tax_rate"] = number ? Json(rate) : Json();
    }
    if (verb == "create") {
        fields[key] = nextId++;
        fields["school_id"] = r.field(QStringLiteral("SID")).toLongLong();
        fields["created_at"] = now().toStdString();
        fields["updated_at"] = nullptr;
        fields["structure_count"] = 0;
        fields["total_amount"] = 0.0;
        list.push_back(fields);
        return ok(fields, QStringLiteral("Saved"));
    }
    const QString id = r.field(QString::fromLatin1(key));
    Json *item = findById(list, key, id);
    if (!item)
        return refused(QStringLiteral("Not found"));
    if (verb == "delete") {
        for (size_t i = 0; i < list.size(); ++i)
            if (&list[i] == item) {
                list.erase(i);
                break;
            }
        return ok(Json::object(), QStringLiteral("Deleted"));
    }
    fields["updated_at"] = now().toStdString();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        (*item)[it.key()] = it.value();
    return ok(*item, QStringLiteral("Saved"));
}

// The categories with what uses them now: the count and the total amount of the fee structures
// filed under each one's name, so that a structure repriced or deleted shows in its category.
Json countedCategories(const Json &categories, const Json &structures) {
    Json out = categories;
    for (Json &c : out) {
        qint64 count = 0;
        Money total;
        for (const Json &s : structures)
            if (s.value("category", Json()) == c.value("name", Json()) && !c.value("name", Json()).is_null()) {
                ++count;
                total += amountOf(s, "amount");
            }
        c["structure_count"] = count;
        c["total_amount"] = total.toJson();
    }
    return out;
}

// The text of a field the form sent, trimmed; none when the form did not send it.
std::optional<QString> sent(const StandInRequest &r, const char *key) {
    const QString k = QString::fromLatin1(key);
    if (!r.hasField(k))
        return std::nullopt;
    return r.field(k).trimmed();
}


// A plain amount in rand ("1500", "1500.00"), as the administration forms send it.
std::optional<Money> plainAmount(const QString &text) {
    static const QRegularExpression plain(QStringLiteral("^[0-9]{1,12}(\\.[0-9]{1,2})?$"));
    if (!plain.match(text).hasMatch())
        return std::nullopt;
    return Money::parseText(text);
}

Json removeFrom(Json &list, const char *key, const QString &id, const QString &noun) {
    if (id.isEmpty())
        return refused(noun + QStringLiteral(" ID is required"));
    for (size_t i = 0; i < list.size(); ++i)
        if (text(list[i].value(key, Json())) == id) {
            list.erase(i);
            return ok(Json::object(), noun + QStringLiteral(" deleted"));
        }
    return refused(noun + QStringLiteral(" not found"));
}

// A fee structure from the structures page: name, description, amount and frequency. The
// frequency is kept as the recurrence period; "Once" (or "Once-off") does not recur.
Json saveStructure(Json &list, const StandInRequest &r, bool create, int &nextId) {
    Json *s = nullptr;
    if (!create) {
        const QString id = r.field(QStringLiteral("structure_id")).trimmed();
        if (id.isEmpty())
            return refused(QStringLiteral("Fee structure ID is required"));
        if (!(s = findById(list, "fee_structure_id", id)))
            return refused(QStringLiteral("Fee structure not found"));
    }
    const std::optional<QString> name = sent(r, "name"), amount = sent(r, "amount"), frequency = sent(r, "frequency");
    if (create && (!name || name->isEmpty() || !amount || amount->isEmpty() || !frequency || frequency->isEmpty()))
        return refused(QStringLiteral("Name, amount and frequency are required"));
    if ((name && name->isEmpty()) || (frequency && frequency->isEmpty()))
        return refused(QStringLiteral("Name and frequency cannot be empty"));
    const std::optional<Money> money = amount ? plainAmount(*amount) : std::nullopt;
    if (amount && !money)
        return refused(QStringLiteral("Invalid amount"));
    if (create) {
        list.push_back(Json{{"fee_structure_id", nextId++}, {"description", ""}, {"category", nullptr}, {"grade_level", "All"},
                            {"academic_year", QString::number(SampleSupport::schoolYear(SampleSupport::today()))}, {"due_day", 31}, {"is_active", 1},
                            {"created_at", now()}, {"updated_at", nullptr}});
        s = &list.back();
    } else {
        (*s)["updated_at"] = now();
    }
    if (name)
        (*s)["name"] = *name;
    if (const std::optional<QString> description = sent(r, "description"))
        (*s)["description"] = *description;
    if (money)
        (*s)["amount"] = money->toJson();
    if (frequency) {
        (*s)["recurrence_period"] = *frequency;
        (*s)["is_recurring"] = frequency->startsWith(QLatin1String("once"), Qt::CaseInsensitive) ? 0 : 1;
    }
    return ok(*s, create ? QStringLiteral("Fee structure created") : QStringLiteral("Fee structure updated"));
}

// A discount from the discounts page: the value in its type (a percentage is at most 100) and
// whom it applies to.
Json saveDiscount(Json &list, const StandInRequest &r, bool create, int &nextId) {
    Json *d = nullptr;
    if (!create) {
        const QString id = r.field(QStringLiteral("discount_id")).trimmed();
        if (id.isEmpty())
            return refused(QStringLiteral("Discount ID is required"));
        if (!(d = findById(list, "discount_id", id)))
            return refused(QStringLiteral("Discount not found"));
    }
    const std::optional<QString> name = sent(r, "name"), value = sent(r, "discount_value");
    if (create && (!name || name->isEmpty() || !value || value->isEmpty()))
        return refused(QStringLiteral("Name and discount value are required"));
    if (name && name->isEmpty())
        return refused(QStringLiteral("Name cannot be empty"));
    QString type = sent(r, "discount_type").value_or(QString());
    if (type.isEmpty())
        type = d ? text(d->value("discount_type", Json())) : QStringLiteral("percentage");
    if (value) {
        static const QRegularExpression number(QStringLiteral("^[0-9]{1,12}(\\.[0-9]+)?$"));
        if (!number.match(*value).hasMatch())
            return refused(QStringLiteral("Invalid discount value"));
        if (type == QLatin1String("percentage") && value->toDouble() > 100)
            return refused(QStringLiteral("A percentage discount cannot be more than 100%"));
    }
    if (create) {
        list.push_back(Json{{"discount_id", nextId++}, {"description", ""}, {"applies_to", ""}, {"is_active", 1}});
        d = &list.back();
    }
    (*d)["discount_type"] = type;
    if (name)
        (*d)["name"] = *name;
    if (value)
        (*d)["discount_value"] = *value; // a decimal column: read back as text
    for (const char *key : {"description", "applies_to"})
        if (const std::optional<QString> v = sent(r, key))
            (*d)[key] = *v;
    return ok(*d, create ? QStringLiteral("Discount created") : QStringLiteral("Discount updated"));
}

// A family account from the family accounts page or the accounting import: the code is the
// school's own and unique; the address parts sent replace the stored address.
Json saveFamily(Json &list, const StandInRequest &r, bool create, int &nextId) {
    Json *f = nullptr;
    if (!create) {
        const QString id = r.field(QStringLiteral("family_id")).trimmed();
        if (id.isEmpty())
            return refused(QStringLiteral("Family ID is required"));
        if (!(f = findById(list, "family_id", id)))
            return refused(QStringLiteral("Family account not found"));
    }
    const std::optional<QString> code = sent(r, "account_code"), name = sent(r, "account_name");
    if ((create && (!code || !name)) || (code && code->isEmpty()) || (name && name->isEmpty()))
        return refused(QStringLiteral("Account code and account name are required"));
    if (code)
        for (const Json &other : list)
            if (&other != f && text(other.value("account_code", Json())).compare(*code, Qt::CaseInsensitive) == 0)
                return refused(QStringLiteral("A family account with code %1 already exists").arg(*code));
    if (create) {
        list.push_back(Json{{"family_id", nextId++}, {"contact_person", nullptr}, {"email", ""}, {"phone", ""},
                            {"address", Json{{"line1", ""}, {"line2", ""}, {"city", ""}, {"postal_code", ""}}},
                            {"current_balance", 0.0}, {"sage_account_code", nullptr}, {"member_count", 0},
                            {"status", "active"}, {"notes", nullptr}});
        f = &list.back();
    }
    if (code)
        (*f)["account_code"] = *code;
    if (name)
        (*f)["account_name"] = *name;
    for (const char *key : {"email", "phone", "sage_account_code", "notes"})
        if (const std::optional<QString> v = sent(r, key))
            (*f)[key] = *v;
    static const std::pair<const char *, const char *> parts[] = {
        {"address_line1", "line1"}, {"address_line2", "line2"}, {"city", "city"}, {"postal_code", "postal_code"}};
    bool addressSent = false;
    for (const auto &[field, part] : parts)
        addressSent = addressSent || sent(r, field).has_value();
    if (addressSent) {
        Json address = Json::object();
        for (const auto &[field, part] : parts)
            address[part] = sent(r, field).value_or(QString());
        (*f)["address"] = address;
    }
    return ok(*f, create ? QStringLiteral("Family account created") : QStringLiteral("Family account updated"));
}

// Instalment plans for a balance: three and six months, the first recommended. The count takes in
// the deposit, the first payment, which is the balance less the later ones, so that the payments
// add up to the balance.
Json plansFor(const Json &invoice) {
    const Money balance = amountOf(invoice, "balance_due");
    Json plans = Json::array();
    const QDate start = SampleSupport::today().addMonths(1);
    for (int n : {3, 6}) {
        const Money instalment = Money::fromCents((balance.cents() + n - 1) / n);
        const Money deposit = Money::fromCents(balance.cents() - instalment.cents() * (n - 1));
        plans.push_back(Json{{"label", QStringLiteral("%1 monthly instalments").arg(n)},
                             {"num_instalments", n},
                             {"deposit_amount", deposit.toJson()},
                             {"instalment_amount", instalment.toJson()},
                             {"total_after_adjustments", balance.toJson()},
                             {"auto_approves", n == 3},
                             {"is_recommended", n == 3},
                             {"start_date", QDate(start.year(), start.month(), 1).toString(Qt::ISODate)}});
    }
    return Json{{"plans", plans}, {"invoice", invoice}};
}
} // namespace sample_fees_detail

bool SampleFees::load(const QString &fixturesDir, QString *error) {
    using namespace sample_fees_detail;
    const QString path = QDir(fixturesDir).filePath(QStringLiteral("fees/fees.json"));
    const std::optional<Json> seed = SampleSupport::readSeed(path, error, "schools");
    if (!seed)
        return false;
    if (seed->is_null())
        return true; // a fixture folder without fees
    const QDate today = SampleSupport::today();
    const Json bySchool = seed->value("by_school", Json::object());
    for (const Json &sid : (*seed)["schools"]) {
        Book b;
        b.data = (*seed)["book"];
        // A school's own settings, fees and tuition replace the book's.
        const Json own = bySchool.value(text(sid).toStdString(), Json::object());
        for (auto it = own.begin(); it != own.end(); ++it)
            b.data[it.key()] = it.value();
        for (const char *list : {"invoices", "payments", "categories"})
            for (Json &row : b.data[list])
                row["school_id"] = text(sid).toInt();
        b.data["settings"]["school_id"] = text(sid).toInt();
        SampleSupport::dateFromToday(b.data, today);
        // Invoices are raised and money taken on the office's days (the schools' days): a seeded
        // day of either is the office day on or before it, its time kept; an invoice moved so is
        // due as many days after its issue as before.
        const auto onAnOfficeDay = [](Json &row, std::initializer_list<const char *> keys) {
            for (const char *key : keys) {
                const QString stamp = text(row.value(key, Json()));
                const QDate day = QDate::fromString(stamp.left(10), Qt::ISODate);
                if (day.isValid())
                    row[key] = SampleSupport::schoolDaysBefore(day, 0).toString(Qt::ISODate) + stamp.mid(10);
            }
        };
        if (b.data.contains("invoices"))
            for (Json &i : b.data["invoices"]) {
                const QDate seeded = QDate::fromString(text(i.value("issue_date", Json())).left(10), Qt::ISODate);
                const QDate due = QDate::fromString(text(i.value("due_date", Json())).left(10), Qt::ISODate);
                onAnOfficeDay(i, {"issue_date", "created_at", "updated_at"});
                // Nothing falls due while the office is closed: a due day it is closed on moves on
                // to the next office day. One still to fall due stays so: issued in a break and moved
                // back with its issue to the term before, the camp and the tour were overdue all the
                // first fortnight of the year (and on Freedom Day and in the last week of July).
                if (seeded.isValid() && due.isValid()) {
                    QDate moved = SampleSupport::schoolDayFrom(due.addDays(seeded.daysTo(SampleSupport::schoolDaysBefore(seeded, 0))));
                    if (due >= today && moved < today)
                        moved = SampleSupport::schoolDayFrom(due);
                    i["due_date"] = moved.toString(Qt::ISODate);
                }
            }
        if (b.data.contains("payments"))
            for (Json &p : b.data["payments"])
                onAnOfficeDay(p, {"payment_date", "created_at"});
        // A plan's instalments fall due on office days: a paid one on the office day on or before its
        // seeded day, one still to pay (and the plan's next due day) on the first office day from it.
        const auto dueFrom = [](Json &row, const char *key) {
            const QDate day = QDate::fromString(text(row.value(key, Json())).left(10), Qt::ISODate);
            if (day.isValid())
                row[key] = SampleSupport::schoolDayFrom(day).toString(Qt::ISODate);
        };
        if (b.data.contains("payment_plans"))
            for (Json &plan : b.data["payment_plans"]) {
                dueFrom(plan, "next_due_date");
                if (plan.contains("installments"))
                    for (Json &k : plan["installments"]) {
                        onAnOfficeDay(k, {"paid_date"});
                        if (text(k.value("status", Json())).compare(QLatin1String("paid"), Qt::CaseInsensitive) == 0)
                            onAnOfficeDay(k, {"due_date"});
                        else
                            dueFrom(k, "due_date");
                    }
            }
        SampleFeeHistory::extend(b.data, today);
        m_books.insert(text(sid), b);
    }
    return true;
}

Json SampleFees::structures(const QString &sid) const {
    const auto it = m_books.constFind(sid);
    return it == m_books.cend() ? Json() : it->data.value("structures", Json::array());
}

Json SampleFees::familyBook(const QString &sid) const {
    const auto it = m_books.constFind(sid);
    if (it == m_books.cend())
        return Json();
    return Json{{"invoices", it->data.value("invoices", Json::array())},
                {"payments", it->data.value("payments", Json::array())},
                {"credits", it->data.value("credits", Json::array())},
                {"families", it->data.value("families", Json::array())}};
}

void SampleFees::noteSettings(const QString &sid, const Json &values, const QStringList &keys) {
    auto it = m_books.find(sid);
    if (it == m_books.end() || !values.is_object())
        return;
    Json &settings = it->data["settings"];
    for (const QString &key : keys)
        if (const auto v = values.find(key.toStdString()); v != values.end())
            settings[key.toStdString()] = SampleSupport::storedLike(settings.value(key.toStdString(), Json()), *v);
}

void SampleFees::notePlan(const QString &sid, const Json &plan) {
    using namespace sample_fees_detail;
    auto it = m_books.find(sid);
    if (it == m_books.end())
        return;
    Json &d = it->data;
    const Json *invoice = findById(d["invoices"], "invoice_id", text(plan.value("invoice_id", Json())));
    if (!invoice)
        return;
    Json installments = Json::array();
    for (const Json &i : plan.value("installments", Json::array()))
        installments.push_back(Json{{"amount", i.value("amount", Json())}, {"status", i.value("status", Json("pending"))},
                                    {"due_date", i.value("due_date", Json())}});
    Json kept{{"plan_id", plan.value("plan_id", Json())},
              {"plan_name", QStringLiteral("Payment plan for %1").arg(text(invoice->value("invoice_number", Json())))},
              {"status", plan.value("status", Json("active"))},
              {"total_amount", plan.value("total_amount", Json())},
              {"paid_amount", plan.value("amount_paid", Json(0.0))},
              {"installment_count", qint64(installments.size())},
              {"next_due_date", installments.empty() ? Json() : installments[0].value("due_date", Json())},
              {"installments", installments}};
    if (!d["payment_plans"].is_array())
        d["payment_plans"] = Json::array();
    d["payment_plans"].insert(d["payment_plans"].begin(), kept);
}

std::optional<Json> SampleFees::officeWrite(const StandInRequest &r) {
    using namespace sample_fees_detail;
    auto it = m_books.find(r.field(QStringLiteral("SID")));
    if (it == m_books.end())
        return std::nullopt;
    Json &d = it->data;
    if (r.action == QLatin1String("fees_reversePayment")) {
        Json *p = findById(d["payments"], "payment_id", r.field("payment_id").trimmed());
        if (!p)
            return std::nullopt;
        if ((*p)["status"] == Json("reversed"))
            return refused(QStringLiteral("This payment was already reversed"));
        if (!SampleSupport::broughtIn(*p))
            return refused(QStringLiteral("Only a completed payment can be reversed"));
        (*p)["status"] = "reversed";
        (*p)["reversal_reason"] = r.field("reason");
        (*p)["reversed_at"] = SampleSupport::today().toString(Qt::ISODate);
        // Its invoice owes the amount again, never more than it was billed (its total less any
        // discount: taken from the total, a discounted invoice read as part paid with nothing paid).
        const Money amount = amountOf(*p, "amount");
        Money newBalance = amount;
        if (Json *invoice = findById(d["invoices"], "invoice_id", text(p->value("invoice_id", Json())))) {
            const Money total = amountOf(*invoice, invoice->contains("net_amount") ? "net_amount" : "total_amount");
            const Money balance = std::min(total, amountOf(*invoice, "balance_due") + amount);
            const Money paid = total - balance;
            (*invoice)["balance_due"] = balance.toJson();
            (*invoice)["amount_paid"] = paid.toJson();
            (*invoice)["status"] = balance.isZero() ? "paid" : paid.isZero() ? "issued" : "partially_paid";
            newBalance = balance;
        }
        return SampleSupport::ok(Json{{"payment_id", (*p)["payment_id"]}, {"new_balance_due", newBalance.toJson()}}, QStringLiteral("Payment reversed"));
    }
    if (r.action == QLatin1String("fees_applyCredit")) {
        Json *c = d.contains("credits") ? findById(d["credits"], "credit_id", r.field("credit_id").trimmed()) : nullptr;
        if (!c)
            return std::nullopt;
        const std::optional<Money> amount = Money::parseText(r.field("amount"));
        const Money balance = amountOf(*c, "balance");
        if (!amount || *amount <= Money())
            return refused(QStringLiteral("Credit not found"));
        if (*amount > balance)
            return refused(QStringLiteral("The amount is more than the available credit"));
        Json *invoice = findById(d["invoices"], "invoice_id", r.field("invoice_id").trimmed());
        if (!invoice || amountOf(*invoice, "balance_due") <= Money())
            return refused(QStringLiteral("Invoice not found or already paid"));
        if (invoice->value("parent_id", Json()) != c->value("parent_id", Json()))
            return refused(QStringLiteral("The credit is another family's; it pays that family's invoices only"));
        if (*amount > amountOf(*invoice, "balance_due"))
            return refused(QStringLiteral("The amount is more than the invoice's balance"));
        const Money left = balance - *amount;
        (*c)["balance"] = left.toJson();
        (*c)["amount_used"] = (amountOf(*c, "amount_used") + *amount).toJson();
        const Json used = *c;
        if (left.isZero())
            for (size_t k = 0; k < d["credits"].size(); ++k)
                if (d["credits"][k].value("credit_id", Json()) == used.value("credit_id", Json())) {
                    d["credits"].erase(k);
                    break;
                }
        // The family's statement shows the credit paying the invoice, as a payment of its own.
        Json &paid = SampleFeeHistory::settle(d, text(invoice->value("invoice_id", Json())), *amount, "credit");
        paid["notes"] = "Account credit applied";
        return SampleSupport::ok(Json{{"applied", amount->toJson()}}, QStringLiteral("Credit applied"));
    }
    return std::nullopt;
}

Json SampleFees::invoiceBook(const QString &sid) const {
    const auto it = m_books.constFind(sid);
    if (it == m_books.cend())
        return Json();
    const Json prefix = it->data.value("settings", Json::object()).value("invoice_prefix", Json("INV-"));
    return Json{{"prefix", prefix}, {"invoices", it->data.value("invoices", Json::array())}};
}

std::optional<StandInReply> SampleFees::answer(const StandInRequest &request) {
    using namespace sample_fees_detail;
    if (!request.action.startsWith(QLatin1String("fees_")) && !request.action.startsWith(QLatin1String("fee_arrangements_")))
        return std::nullopt;
    // Every fee record and write is someone's: none is answered without a session.
    if (SampleSupport::sessionUserOf(request, m_userOfToken).isEmpty())
        return StandInReply::json(refused(QStringLiteral("Please sign in again")));
    auto it = m_books.find(request.field(QStringLiteral("SID")));
    if (it == m_books.end())
        return StandInReply::json(ok(Json::array()));
    return reply(request, *it);
}

bool SampleFees::recordOfficePayment(const QString &sid, const QString &invoiceId, Money amount) {
    auto it = m_books.find(sid.trimmed());
    if (it == m_books.end() || invoiceId.trimmed().isEmpty() || amount <= Money() ||
        !sample_fees_detail::findById(it->data["invoices"], "invoice_id", invoiceId.trimmed()))
        return false; // settled on no invoice, the payment would be another family's
    SampleFeeHistory::settle(it->data, invoiceId.trimmed(), amount, "cash");
    return true;
}

bool SampleFees::creditFamily(const QString &sid, const QStringList &learners, Money amount) {
    using namespace sample_fees_detail;
    auto it = m_books.find(sid.trimmed());
    if (it == m_books.end() || amount <= Money())
        return false;
    Json &d = it->data;
    Json parent;
    if (d.contains("invoices"))
        for (const Json &i : d["invoices"])
            if (const QString lid = text(i.value("learner_id", Json())).trimmed(); !lid.isEmpty() && learners.contains(lid))
                parent = i.value("parent_id", Json());
    if (parent.is_null())
        return false;
    if (!d.contains("credits") || !d["credits"].is_array())
        d["credits"] = Json::array();
    d["credits"].push_back(Json{{"credit_id", it->nextId++},
                                {"parent_id", parent},
                                {"amount", amount.toJson()},
                                {"amount_used", 0.0},
                                {"balance", amount.toJson()},
                                {"source_type", "overpayment"},
                                {"source_invoice_number", nullptr},
                                {"status", "available"},
                                {"created_at", now()}});
    return true;
}

void SampleFees::settleInvoiceNumbered(const QString &sid, const QString &invoiceNumber, Money amount, const char *method) {
    using namespace sample_fees_detail;
    auto it = m_books.find(sid.trimmed());
    if (it == m_books.end() || invoiceNumber.trimmed().isEmpty() || amount <= Money())
        return;
    for (const Json &i : it->data.value("invoices", Json::array()))
        if (text(i.value("invoice_number", Json())) == invoiceNumber.trimmed()) {
            SampleFeeHistory::settle(it->data, text(i.value("invoice_id", Json())), amount, method);
            return;
        }
}

void SampleFees::addSettled(const QString &sid, const Json &paid) {
    auto it = m_books.find(sid.trimmed());
    if (it != m_books.end())
        SampleFeeHistory::addSettled(it->data, paid, SampleSupport::today());
}

Json SampleFees::structuresOf(const QString &sid) const {
    const auto it = m_books.constFind(sid.trimmed());
    return it == m_books.cend() ? Json::array() : it->data.value("structures", Json::array());
}

void SampleFees::addSetupStructures(const QString &sid, const Json &structures) {
    using namespace sample_fees_detail;
    const auto it = m_books.find(sid.trimmed());
    if (it == m_books.end() || !structures.is_array())
        return;
    Json &list = it->data["structures"];
    if (!list.is_array())
        list = Json::array();
    for (const Json &s : structures) {
        if (!s.is_object())
            continue;
        const QString name = text(s.value("name", Json())).trimmed();
        const Money amount = SampleSupport::money(s.value("amount", Json()));
        if (name.isEmpty())
            continue;
        const bool known = std::any_of(list.begin(), list.end(), [&](const Json &x) {
            return text(x.value("name", Json())).trimmed().compare(name, Qt::CaseInsensitive) == 0 && SampleSupport::money(x.value("amount", Json())) == amount;
        });
        if (known)
            continue;
        const QString frequency = text(s.value("frequency", Json())).trimmed();
        const QString category = text(s.value("category", Json())).trimmed();
        list.push_back(Json{{"fee_structure_id", it->nextId++},
                            {"name", name},
                            {"description", ""},
                            {"amount", amount.toJson()},
                            {"is_recurring", frequency.startsWith(QLatin1String("once"), Qt::CaseInsensitive) ? 0 : 1},
                            {"recurrence_period", frequency.isEmpty() ? QStringLiteral("monthly") : frequency},
                            {"category", category.isEmpty() ? Json() : Json(category)},
                            {"grade_level", "All"},
                            {"academic_year", QString::number(SampleSupport::schoolYear(SampleSupport::today()))},
                            {"due_day", 31},
                            {"is_active", 1},
                            {"created_at", SampleSupport::now()},
                            {"updated_at", nullptr}});
    }
}

SampleFees::Standing SampleFees::standingOf(const QString &uid, const QString &sid, const Json &book) const {
    using namespace sample_fees_detail;
    if (SampleSupport::inFeeOffice(m_roleHeld, uid, sid))
        return Standing::Office;
    // The family is that of the learners its invoices bill, not every parent of the school (the
    // principal is a parent at the primary school, of another family).
    QStringList billed{text(book.value("history", Json::object()).value("learner_id", Json()))};
    for (const Json &i : book.value("invoices", Json::array()))
        billed << text(i.value("learner_id", Json()));
    const auto ofTheFamily = [&billed](const QStringList &learners) {
        for (const QString &lid : learners)
            if (!lid.trimmed().isEmpty() && billed.contains(lid.trimmed()))
                return true;
        return false;
    };
    if (m_childrenOf && ofTheFamily(m_childrenOf(uid, sid)))
        return Standing::FamilyParent;
    if (m_ownRecordOf && ofTheFamily(m_ownRecordOf(uid, sid)))
        return Standing::FamilyLearner;
    if (SampleSupport::holdsAnyRole(m_roleHeld, uid, sid, {"3", "4"}))
        return Standing::OtherFamily;
    return Standing::Stranger;
}

Json SampleFees::standing(const Json &d) {
    using namespace sample_fees_detail;
    struct Family {
        Money paid, balance;
        int worst = 0; // 0 paid up, 1 owing, 2 part paid, 3 overdue
        QString learner, grade;
    };
    QMap<QString, Family> families; // by parent, in the order of their ids
    // The grade without its word ("Grade 8" is grade 8), as the dashboard names grades.
    const auto gradeOf = [](const Json &row) {
        QString g = text(row.value("grade", Json()));
        if (g.startsWith(QLatin1String("Grade ")))
            g = g.mid(6);
        return g;
    };
    for (const Json &l : d.value("learners", Json::array())) {
        Family &f = families[text(l.value("parent_id", Json()))];
        f.learner = text(l.value("learner_name", Json()));
        f.grade = gradeOf(l);
    }
    const QString today = SampleSupport::today().toString(Qt::ISODate);
    for (const Json &i : d["invoices"]) {
        Family &f = families[text(i.value("parent_id", Json()))];
        if (f.learner.isEmpty())
            f.learner = text(i.value("learner_name", Json()));
        if (f.grade.isEmpty())
            f.grade = gradeOf(i);
        const Money balance = amountOf(i, "balance_due");
        if (balance.isZero())
            continue;
        f.balance += balance;
        const std::string status = i.value("status", std::string("issued"));
        const bool late = status == "overdue" || text(i.value("due_date", Json())).left(10) < today;
        f.worst = std::max(f.worst, late ? 3 : status == "partially_paid" ? 2 : 1);
    }
    for (const Json &p : d["payments"])
        if (SampleSupport::broughtIn(p)) // a reversed or unconfirmed payment brought nothing in
            families[text(p.value("parent_id", Json()))].paid += amountOf(p, "amount");
    static const char *const statuses[] = {"paid", "outstanding", "partial", "overdue"};
    Json rows = Json::array();
    for (auto it = families.cbegin(); it != families.cend(); ++it) {
        const Family &f = it.value();
        rows.push_back(Json{{"parent_id", it.key()}, {"full_name", f.learner}, {"grade", f.grade},
                            {"amount_due", (f.paid + f.balance).toJson()}, {"amount_paid", f.paid.toJson()},
                            {"balance", f.balance.toJson()}, {"status", statuses[f.worst]}});
    }
    return rows;
}

Json SampleFees::dashboardStats(const Json &d) {
    using namespace sample_fees_detail;
    Money balance, collected;
    int owing = 0; // the invoices still owing something: one paid in full is not outstanding
    for (const Json &i : d["invoices"]) {
        balance += amountOf(i, "balance_due");
        owing += amountOf(i, "balance_due") > Money() ? 1 : 0;
    }
    // The breakdown is a list, one entry per active fee structure: the fees hub shows its length as
    // the school's fee structures, so a structure added or deleted there changes it.
    Json breakdown = Json::array();
    const auto structures = d.find("structures"); // a family's book of its own has none
    if (structures != d.end() && structures->is_array())
        for (const Json &s : *structures)
            if (s.value("is_active", Json(1)) != Json(0))
                breakdown.push_back(Json{{"fee_structure_id", s.value("fee_structure_id", Json())}, {"name", s.value("name", Json())},
                                         {"amount", s.value("amount", Json())}});
    // A reversed payment, or one the gateway has not confirmed, brought nothing in.
    for (const Json &p : d["payments"])
        if (SampleSupport::broughtIn(p))
            collected += amountOf(p, "amount");
    // The school's collection as the principal's dashboard shows it: the same book, per learner.
    Json tally{{"paid", 0}, {"partial", 0}, {"outstanding", 0}, {"overdue", 0}};
    QMap<QString, Money> byGrade;
    for (const Json &f : standing(d)) {
        const std::string status = f["status"].get<std::string>();
        tally[status] = tally[status].get<int>() + 1;
        const Money owed = amountOf(f, "balance");
        if (!owed.isZero())
            byGrade[text(f["grade"])] += owed;
    }
    Json grades = Json::array();
    QStringList order = byGrade.keys();
    std::sort(order.begin(), order.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    for (const QString &g : order)
        if (!g.isEmpty())
            grades.push_back(Json{{"grade", g}, {"outstanding", byGrade[g].toJson()}});
    return Json{{"outstanding", {{"total_balance", balance.toJson()}, {"invoice_count", owing}}},
                {"yearly_collection", {{"total_collected", collected.toJson()}}},
                {"invoice_breakdown", breakdown},
                {"total_expected", (collected + balance).toJson()}, {"total_collected", collected.toJson()},
                {"total_outstanding", balance.toJson()},
                {"paid_count", tally["paid"]}, {"partial_count", tally["partial"]},
                {"outstanding_count", tally["outstanding"]}, {"overdue_count", tally["overdue"]},
                {"outstanding_by_grade", grades}};
}

bool SampleFees::confirmOnline(const QString &reference) {
    for (Book &b : m_books)
        if (SampleFeeHistory::confirmOnline(b.data, reference))
            return true;
    return false;
}

StandInReply SampleFees::reply(const StandInRequest &r, Book &b) {
    using namespace sample_fees_detail;
    Json &d = b.data;
    const QString a = r.action;
    auto json = [](const Json &body) { return StandInReply::json(body); };

    // A family's own records and figures: the fee office reads the school's book (one family in
    // the sample), the family's parents and learners their own, and another parent or learner of
    // the school a book of nothing. Its payments and arrangement requests are the office's and the
    // family's parents'. Everything else (the administration pages, the office's register and its
    // writes) is the office's alone.
    static const QStringList familyReads = {"fees_getStatements",   "fees_getInvoices",       "fees_getFeeDashboardStats",
                                            "fees_getPaymentHistory", "fees_getFeeReport",    "fees_getPaymentPlans",
                                            "fees_getInvoicePdfUrl", "fees_emailInvoicePdf",  "fee_arrangements_computePlans"};
    static const QStringList familyPayments = {"fees_processNetcashPayment", "fee_arrangements_submitCustomRequest"};
    static const QStringList ownConsents = {"fees_getDataConsentStatus", "fees_updateDataConsent"};
    const QString user = SampleSupport::sessionUserOf(r, m_userOfToken);
    const QString sid = r.field(QStringLiteral("SID"));
    const Standing standing = standingOf(user, sid, d);
    if (familyReads.contains(a) || familyPayments.contains(a)) {
        const bool pays = familyPayments.contains(a);
        const QString payRefusal = QStringLiteral("Only the family's parents and the school's fee office can pay these fees");
        const bool reads = standing == Standing::Office || standing == Standing::FamilyParent ||
                           (standing == Standing::OtherFamily || (!pays && standing == Standing::FamilyLearner));
        if (!reads)
            return json(refused(pays ? payRefusal : QStringLiteral("Only the family's parents and the school's fee office can read these fees")));
        // An invoice of the book is not another family's to open (the payment dashboard's own
        // invoices are the signed-in user's, and are not in this book).
        if (standing == Standing::OtherFamily) {
            if (findById(d["invoices"], "invoice_id", r.field("invoice_id")))
                return json(refused(pays ? payRefusal : QStringLiteral("Invoice not found")));
            // A family the office's register bills reads its book there (a copy), and its parents
            // pay there: a payment is the register's, which the copy shows at the next read.
            const QStringList children = m_childrenOf ? m_childrenOf(user, sid) : QStringList();
            QStringList learners = children;
            if (m_ownRecordOf)
                learners += m_ownRecordOf(user, sid);
            const Json own = m_registerBookOf && !learners.isEmpty() ? m_registerBookOf(sid, learners) : Json();
            if (pays) {
                const Json theirs = m_registerBookOf && !children.isEmpty() ? m_registerBookOf(sid, children) : Json();
                if (!theirs.is_object())
                    return json(refused(payRefusal));
                if (a == QLatin1String("fees_processNetcashPayment")) {
                    const std::optional<Json> started = m_registerPayment ? m_registerPayment(r, children) : std::nullopt;
                    return json(started ? *started : refused(QStringLiteral("Invoice not found")));
                }
                Book book;
                book.data = theirs;
                return records(r, book);
            }
            if (own.is_object()) {
                Book theirs;
                theirs.data = own;
                return records(r, theirs);
            }
            Book none;
            none.data = Json{{"invoices", Json::array()}, {"payments", Json::array()}, {"payment_plans", Json::array()}};
            return records(r, none);
        }
    } else if (!ownConsents.contains(a) && standing != Standing::Office) {
        return json(refused(QStringLiteral("Only the school's administrators can manage its fees")));
    }
    return records(r, b);
}

StandInReply SampleFees::records(const StandInRequest &r, Book &b) {
    using namespace sample_fees_detail;
    Json &d = b.data;
    const QString a = r.action;
    auto json = [](const Json &body) { return StandInReply::json(body); };

    if (a == "fees_getStatements")
        return json(ok(SampleFeeHistory::statements(d)));
    if (a == "fees_getInvoices")
        return json(ok(SampleFeeHistory::openItems(d, r.field("status"))));
    if (a == "fees_processNetcashPayment")
        return json(SampleFeeHistory::payOnline(d, r, m_links.get()));
    if (a == "fees_getFeeDashboardStats")
        return json(ok(dashboardStats(d)));
    if (a == "fees_getPaymentHistory")
        return json(ok(SampleFeeHistory::paymentHistory(d)));
    if (a == "fees_getFeeReport")
        return json(ok(SampleFeeReports::report(d, r.field("report_type"), r.field("start_date"), r.field("end_date"), SampleSupport::today())));
    if (a == "fees_getInvoicePdfUrl") {
        // A one-page PDF served by the sample backend itself, on the loopback address it was reached at.
        const QString invoice = QString::number(r.field("invoice_id").toLongLong());
        return json(ok(Json{{"pdf_url", m_links ? m_links->invoicePdf(r, invoice) : QString()}}));
    }
    if (a == "fees_getPaymentPlans")
        return json(ok(d.value("payment_plans", Json::array())));
    if (a == "fees_emailInvoicePdf")
        return json(ok(Json{{"message", "Invoice e-mailed (sample school: nothing was sent)."}}));
    if (a == "fees_getCategories")
        return json(ok(countedCategories(d["categories"], d["structures"])));
    if (a == "fees_getFeeStructures")
        return json(ok(d["structures"]));
    if (a == "fees_getDiscounts")
        return json(ok(d["discounts"]));
    // The families the office's register bills have accounts beside the stored ones: kept with
    // them from the first time the accounts are read or written, so they are edited alike.
    const Json registerFamilies = m_registerFamiliesOf && a.contains(QLatin1String("FamilyAccount"))
                                      ? m_registerFamiliesOf(r.field(QStringLiteral("SID")))
                                      : Json::array();
    for (Json family : registerFamilies) {
        if (findById(d["families"], "family_id", text(family.value("family_id", Json()))))
            continue;
        // Under a name of its own beside the stored accounts: its contact's, else with its code.
        const auto named = [&d](const Json &name) {
            return std::any_of(d["families"].begin(), d["families"].end(), [&name](const Json &f) { return f.value("account_name", Json()) == name; });
        };
        if (named(family["account_name"]))
            family["account_name"] = family.value("contact_person", Json(""));
        if (named(family["account_name"]))
            family["account_name"] = text(family["account_name"]) + QLatin1Char(' ') + text(family.value("account_code", Json()));
        d["families"].push_back(family);
    }
    if (a == "fees_getFamilyAccounts") {
        // A family owes what its invoices still have due, payments of the run included: those of
        // this book and those of the register.
        Json families = d["families"];
        for (Json &family : families) {
            Money owed;
            for (const Json &i : d["invoices"])
                if (i.value("family_id", Json()) == family.value("family_id", Json()))
                    owed += amountOf(i, "balance_due");
            for (const Json &other : registerFamilies)
                if (other.value("family_id", Json()) == family.value("family_id", Json()))
                    owed += amountOf(other, "current_balance");
            family["current_balance"] = owed.toJson();
        }
        return json(ok(Json{{"families", families}}));
    }
    if (a == "fees_getSettings")
        return json(ok(d["settings"]));
    if (a == "fees_getUninvoicedLearners")
        return json(ok(Json{{"count", 0}, {"learners", Json::array()}}));
    if (a == "fees_getDataConsentStatus")
        return json(Json{{"success", true}, {"data", d["consent"]}});
    if (a == "fees_updateDataConsent") {
        d["consent"][r.field("consent_type").toStdString()] = r.field("consent_given") == "1";
        return json(Json{{"success", true}, {"desc", "Consent saved"}, {"data", d["consent"]}});
    }
    if (a == "fees_updateSettings") {
        const Json fields = formMap(r);
        for (auto f = fields.begin(); f != fields.end(); ++f)
            d["settings"][f.key()] = f.value();
        return json(ok(d["settings"], QStringLiteral("Settings saved")));
    }
    if (a == "fee_arrangements_computePlans") {
        if (Json *invoice = findById(d["invoices"], "invoice_id", r.field("invoice_id")))
            return json(ok(plansFor(*invoice)));
        return json(refused(QStringLiteral("Invoice not found")));
    }
    if (a == "fee_arrangements_submitCustomRequest") {
        // A request for an invoice of the book that still owes, in 2 to 12 monthly instalments
        // from a day to come, kept with the book for the office.
        const Json *invoice = findById(d["invoices"], "invoice_id", r.field("invoice_id"));
        if (!invoice)
            return json(refused(QStringLiteral("Invoice not found")));
        if (amountOf(*invoice, "balance_due").cents() <= 0)
            return json(refused(QStringLiteral("Nothing is owed on this invoice")));
        bool counted = false;
        const int instalments = r.field("num_instalments").trimmed().toInt(&counted);
        if (!counted || instalments < 2 || instalments > 12)
            return json(refused(QStringLiteral("An arrangement is of 2 to 12 instalments")));
        const QDate start = QDate::fromString(r.field("start_date").trimmed(), Qt::ISODate);
        if (!start.isValid() || start < SampleSupport::today())
            return json(refused(QStringLiteral("The first instalment must fall on a day to come")));
        // Read before the book gains a key, which may move its invoices.
        const Json invoiceId = (*invoice)["invoice_id"];
        if (!d["arrangement_requests"].is_array())
            d["arrangement_requests"] = Json::array();
        Json request{{"request_id", b.nextId++},
                     {"invoice_id", invoiceId},
                     {"num_instalments", instalments},
                     {"start_date", start.toString(Qt::ISODate)},
                     {"parent_note", r.field("parent_note")},
                     {"requested_by", SampleSupport::sessionUserOf(r, m_userOfToken)},
                     {"status", "pending"},
                     {"created_at", SampleSupport::now()}};
        d["arrangement_requests"].push_back(request);
        return json(ok(request, QStringLiteral("Your request was sent to the school.")));
    }

    // The lists the administration pages edit.
    const bool create = a.startsWith(QLatin1String("fees_create"));
    if (a == "fees_createFeeStructure" || a == "fees_updateFeeStructure")
        return json(saveStructure(d["structures"], r, create, b.nextId));
    if (a == "fees_deleteFeeStructure")
        return json(removeFrom(d["structures"], "fee_structure_id", r.field("structure_id").trimmed(), QStringLiteral("Fee structure")));
    if (a == "fees_createDiscount" || a == "fees_updateDiscount")
        return json(saveDiscount(d["discounts"], r, create, b.nextId));
    if (a == "fees_deleteDiscount")
        return json(removeFrom(d["discounts"], "discount_id", r.field("discount_id").trimmed(), QStringLiteral("Discount")));
    if (a == "fees_createFamilyAccount" || a == "fees_updateFamilyAccount")
        return json(saveFamily(d["families"], r, create, b.nextId));
    for (const char *verb : {"create", "update", "delete"})
        if (a == QStringLiteral("fees_%1Category").arg(QLatin1String(verb))) {
            // A category renamed keeps its structures: they are filed under its new name.
            const Json *before = findById(d["categories"], "category_id", r.field(QStringLiteral("category_id")));
            const Json oldName = before ? before->value("name", Json()) : Json();
            Json done = writeCategory(d["categories"], QString::fromLatin1(verb), r, b.nextId);
            if (a == "fees_updateCategory" && done.value("success", Json()) == Json(true) && oldName.is_string() &&
                done["data"].value("name", Json()) != oldName)
                for (Json &structure : d["structures"])
                    if (structure.value("category", Json()) == oldName)
                        structure["category"] = done["data"]["name"];
            if (done.value("success", Json()) == Json(true) && done["data"].is_object() && done["data"].contains("category_id"))
                done["data"] = countedCategories(Json::array({done["data"]}), d["structures"])[0];
            return json(done);
        }
    if (a.startsWith(QLatin1String("fees_get")))
        return json(ok(Json::array()));
    return json(refused(QStringLiteral("The sample school does not save this change.")));
}
