#include "sample_fee_admin.h"

#include <QDate>
#include <cmath>
#include <initializer_list>
#include <QDir>

#include "sample_support.h"
#include "stand_in_backend.h"
#include "utils/money/money.h"

namespace sample_fee_admin_detail {
using SampleSupport::now;
using SampleSupport::ok;
using SampleSupport::refusedWithMessage;
using SampleSupport::text;

QString escape(const QString &s) { return s.toHtmlEscaped(); }

Json certificate(const Json &e, const Json &book) {
    const QString ref = QStringLiteral("EXM-%1-%2")
                            .arg(text(e.value("start_date", Json())).left(4))
                            .arg(e.value("exemption_id", 0), 4, 10, QLatin1Char('0'));
    const QString html =
        QStringLiteral("<html><body style='font-family: sans-serif'>"
                       "<h1 style='color:#1B5E20'>Certificate of Fee Exemption</h1>"
                       "<p>%1 certifies that <b>%2</b> is exempt from school fees as set out below, in terms of the "
                       "South African Schools Act.</p>"
                       "<table border='1' cellpadding='6' cellspacing='0'>"
                       "<tr><td>Exemption</td><td>%3 (%4%)</td></tr>"
                       "<tr><td>Category</td><td>%5</td></tr>"
                       "<tr><td>Valid</td><td>%6 to %7</td></tr>"
                       "<tr><td>Approved by</td><td>%8 on %9</td></tr></table>"
                       "<p>Reference: <b>%10</b></p><p>EMIS number: %11</p></body></html>")
            .arg(escape(text(book["school_name"])), escape(text(e.value("learner_name", Json("Learner")))),
                 escape(text(e.value("exemption_type", Json()))), escape(text(e.value("exemption_percentage", Json(0)))),
                 escape(text(e.value("category", Json()))), escape(text(e.value("start_date", Json()))),
                 escape(text(e.value("end_date", Json("(open)")))), escape(text(e.value("approved_by", Json()))),
                 escape(text(e.value("approval_date", Json()))), escape(ref), escape(text(book["emis_number"])));
    return Json{{"success", true}, {"certificate_html", html}, {"certificate_reference", ref}};
}

// The Section 40 means test on the sample school's annual fees: fees above 10% of the income
// qualify; the exemption grows with the share of income the fees take.
Json meansTest(const Json &book, const StandInRequest &r) {
    const std::optional<Money> income = Money::parseText(r.field("household_income"));
    bool ok = false;
    const qint64 dependents = r.field("number_of_dependents").toLongLong(&ok);
    if (!income || !ok || income->isNegative() || dependents < 0)
        return Json{{"success", false}, {"message", "Household income and number of dependents must be positive numbers."}};
    const Money fees = Money::read(book["annual_school_fees"]);
    const Money threshold = income->percentRounded(Json(10)).value_or(Money());
    const bool qualifies = fees > threshold;
    Json out{{"success", true}, {"qualifies_for_exemption", qualifies}};
    if (qualifies) {
        // Full exemption when the fees take 10% or more of the income per dependent head, else a share.
        const double share = income->isZero() ? 1.0 : (fees.toDouble() - threshold.toDouble()) / fees.toDouble();
        const double pct = std::min(100.0, std::round((share * 100.0 + dependents * 5.0) * 10.0) / 10.0);
        const Money exempt = fees.percentRounded(Json(pct)).value_or(Money());
        out["exemption_type"] = pct >= 100.0 ? "full" : "partial";
        out["exemption_percentage"] = pct;
        out["exemption_amount"] = exempt.toJson();
        out["amount_to_pay"] = (fees - exempt).toJson();
    }
    out["doe_section"] = "Section 40 of the South African Schools Act";
    out["calculation_details"] = Json{{"household_income", income->toJson()},
                                      {"annual_school_fees", fees.toJson()},
                                      {"ten_percent_threshold", threshold.toJson()}};
    out["explanation"] = qualifies ? "The annual school fees are more than 10% of the combined household income."
                                   : "The annual school fees are 10% or less of the combined household income.";
    out["disclaimer"] = "This calculation is a guide. The school governing body decides every application.";
    return out;
}

Json report(const Json &book, const StandInRequest &r) {
    const QString type = r.field("report_type");
    const QString year = r.field("year");
    const QString quarter = r.field("quarter");
    int approved = 0, pending = 0, rejected = 0, quintile = 0, indigent = 0, section40 = 0;
    Money value;
    for (const Json &e : book["exemptions"]) {
        const QString status = text(e.value("status", Json()));
        approved += status == "approved";
        pending += status == "pending";
        rejected += status == "rejected";
        if (status == "approved") {
            value += Money::read(e.value("exemption_amount", Json(0)));
            const QString c = text(e.value("category", Json()));
            quintile += c == "quintile";
            indigent += c == "indigent";
            section40 += c == "section_40";
        }
    }
    const int applications = int(book["exemptions"].size());
    const int learners = 412;
    QString period = year;
    if (!quarter.isEmpty())
        period = QStringLiteral("Q%1 %2").arg(quarter, year);
    return Json{{"success", true},
                {"report_type", type},
                {"period", period},
                {"school_name", book["school_name"]},
                {"emis_number", book["emis_number"]},
                {"statistics", {{"total_learners", learners}, {"total_applications", applications}, {"approved", approved},
                                {"pending", pending}, {"rejected", rejected}, {"total_exemption_value", value.toJson()}}},
                {"percentages", {{"exemption_rate", std::round(approved * 1000.0 / learners) / 10.0}}},
                {"by_category", {{"quintile_1_3", quintile}, {"indigent", indigent}, {"section_40_means_test", section40}}},
                {"generated_at", now()}};
}

Json consentStatus(const Json &book, const Json &consents) {
    bool compliant = true;
    for (const Json &c : consents)
        if (c.value("required", false) && !c.value("consent_given", false))
            compliant = false;
    return Json{{"success", true},
                {"data", {{"consents", consents}, {"popi_compliant", compliant}, {"popi_info", book["popi_info"]}}}};
}
// A renewal (an exemption naming under "renews" the one it renews) is of the same family: it
// takes the renewed exemption's `keys`.
void asRenewed(Json &exemptions, std::initializer_list<const char *> keys) {
    for (Json &e : exemptions) {
        if (!e.contains("renews"))
            continue;
        for (const Json &renewed : exemptions)
            if (text(renewed.value("exemption_id", Json())) == text(e["renews"]))
                for (const char *key : keys)
                    if (renewed.contains(key))
                        e[key] = renewed[key];
    }
}

// Whether the seed's record was made or decided after `today`, so that it is not there yet.
bool madeAfter(const Json &e, QDate today) {
    for (const char *key : {"created_at", "approval_date"}) {
        const QDate on = QDate::fromString(text(e.value(key, Json())).left(10), Qt::ISODate);
        if (on.isValid() && on > today)
            return true;
    }
    return false;
}
} // namespace sample_fee_admin_detail

bool SampleFeeAdmin::load(const QString &fixturesDir, QString *error) {
    const QString path = QDir(fixturesDir).filePath(QStringLiteral("fees/fee_admin.json"));
    const std::optional<Json> seed = SampleSupport::readSeed(path, error, "schools");
    if (!seed)
        return false;
    if (seed->is_null())
        return true;
    const QDate today = SampleSupport::today();
    for (const Json &sid : (*seed)["schools"]) {
        Json book = *seed;
        book.erase("by_school");
        // A school's own name and fees replace the book's; an exemption of a share of the fees is
        // that share of this school's fees.
        const Json own = seed->value("by_school", Json::object()).value(sample_fee_admin_detail::text(sid).toStdString(), Json::object());
        for (auto it = own.begin(); it != own.end(); ++it)
            book[it.key()] = it.value();
        const Money fees = SampleSupport::amountOf(book, "annual_school_fees");
        // A school's families are its own: where it names its first exemption's parent, its
        // exemptions are of parents numbered from there, not the other school's.
        if (const Json first = book.value("first_exemption_parent_id", Json()); first.is_number_integer()) {
            qint64 next = first.get<qint64>();
            for (Json &e : book["exemptions"])
                if (!e.contains("renews"))
                    e["parent_id"] = next++;
            book.erase("first_exemption_parent_id");
        }
        sample_fee_admin_detail::asRenewed(book["exemptions"], {"parent_id"});
        // The school's own approver, named as its staff lists name them ("Thandi Mokoena"), signs
        // its approved exemptions.
        if (const Json approver = book.value("exemptions_approved_by", Json()); approver.is_string())
            for (Json &e : book["exemptions"])
                if (e.contains("approved_by"))
                    e["approved_by"] = approver;
        book.erase("exemptions_approved_by");
        for (Json &e : book["exemptions"]) {
            const Json share = e.value("exemption_percentage", Json());
            if (SampleSupport::amountOf(e, "exemption_amount").cents() > 0 && share.is_number() && share.get<double>() > 0)
                e["exemption_amount"] = fees.percentRounded(share).value_or(Money()).toJson();
        }
        SampleSupport::dateFromToday(book, today);
        // What the fee office does later in the year (the coming year's renewals, approved in
        // December) is not there before it is done.
        Json made = Json::array();
        for (Json &e : book["exemptions"])
            if (!sample_fee_admin_detail::madeAfter(e, today))
                made.push_back(std::move(e));
        book["exemptions"] = std::move(made);
        m_books.insert(sample_fee_admin_detail::text(sid), book);
    }
    return true;
}

void SampleFeeAdmin::useLearners(const std::function<Json(const QString &sid)> &learnersOf, const QStringList &billed) {
    using namespace sample_fee_admin_detail;
    for (auto b = m_books.begin(); b != m_books.end(); ++b) {
        Json learners = Json::array();
        for (const Json &l : learnersOf(b.key()))
            if (!billed.contains(text(l.value("ID", Json()))))
                learners.push_back(l);
        if (learners.empty())
            continue;
        size_t k = 0;
        for (Json &e : b.value()["exemptions"]) {
            if (e.contains("renews"))
                continue;
            const Json &l = learners[(k++ * 37 + 11) % learners.size()];
            e["learner_id"] = text(l.value("ID", Json())).toInt();
            e["learner_name"] = l.value("FullName", Json(""));
        }
        asRenewed(b.value()["exemptions"], {"learner_id", "learner_name"});
    }
    for (auto b = m_books.begin(); b != m_books.end(); ++b)
        for (Json &e : b.value()["exemptions"])
            e.erase("renews");
}

std::optional<StandInReply> SampleFeeAdmin::answer(const StandInRequest &r) {
    using namespace sample_fee_admin_detail;
    static const QStringList actions = {"fees_getFeeExemptions",       "fees_updateExemptionStatus", "fees_generateExemptionCertificate",
                                        "fees_calculateMeansTest",     "fees_generateDoEReport",     "fees_getDataConsentStatus",
                                        "fees_updateDataConsent"};
    if (!actions.contains(r.action))
        return std::nullopt;
    auto it = m_books.find(r.field(QStringLiteral("SID")));
    if (it == m_books.end())
        return StandInReply::json(refusedWithMessage(QStringLiteral("The sample school has no fee records for this school.")));
    Json &book = *it;
    const QString a = r.action;
    if (a != "fees_getDataConsentStatus" && a != "fees_updateDataConsent") {
        // The families' exemptions and incomes are the fee office's: the school's administrators
        // and finance officers.
        const QString user = SampleSupport::sessionUserOf(r, m_userOf);
        if (user.isEmpty())
            return StandInReply::json(refusedWithMessage(QStringLiteral("Please sign in again")));
        if (!SampleSupport::inFeeOffice(m_roleHeld, user, it.key()))
            return StandInReply::json(refusedWithMessage(QStringLiteral("Only the school's administrators can manage its fees")));
    }
    if (a == "fees_getFeeExemptions") {
        Json out = Json::array();
        const QString status = r.field("status"), category = r.field("category");
        for (const Json &e : book["exemptions"])
            if ((status.isEmpty() || text(e.value("status", Json())) == status) &&
                (category.isEmpty() || text(e.value("category", Json())) == category))
                out.push_back(e);
        return StandInReply::json(ok(out));
    }
    Json *exemption = nullptr;
    for (Json &e : book["exemptions"])
        if (text(e.value("exemption_id", Json())) == r.field("exemption_id"))
            exemption = &e;
    if (a == "fees_updateExemptionStatus") {
        const QString status = r.field("status");
        if (!exemption || (status != "approved" && status != "rejected"))
            return StandInReply::json(refusedWithMessage(QStringLiteral("Exemption not found")));
        (*exemption)["status"] = status;
        if (status == "approved") {
            const QString by = m_nameOf ? m_nameOf(SampleSupport::sessionUserOf(r, m_userOf)) : QString();
            (*exemption)["approved_by"] = by.isEmpty() ? QStringLiteral("Finance Office") : by;
            (*exemption)["approval_date"] = SampleSupport::today().toString(Qt::ISODate);
        }
        return StandInReply::json(ok(*exemption, QStringLiteral("Exemption updated")));
    }
    if (a == "fees_generateExemptionCertificate") {
        if (!exemption || text(exemption->value("status", Json())) != "approved")
            return StandInReply::json(Json{{"success", false}, {"message", "Only approved exemptions have certificates."}});
        return StandInReply::json(certificate(*exemption, book));
    }
    if (a == "fees_calculateMeansTest")
        return StandInReply::json(meansTest(book, r));
    if (a == "fees_generateDoEReport")
        return StandInReply::json(report(book, r));
    if (a != "fees_getDataConsentStatus" && a != "fees_updateDataConsent")
        return std::nullopt;
    // The consents are the signed-in user's, the one the session token belongs to.
    const QString user = m_userOf ? m_userOf(r.field(QStringLiteral("token")).trimmed()) : QString();
    if (user.isEmpty())
        return StandInReply::json(Json{{"success", false}, {"message", "Please sign in again"}});
    const QString own = it.key() + QLatin1Char(':') + user;
    if (!m_consents.contains(own))
        m_consents.insert(own, book["consents"]);
    Json &consents = m_consents[own];
    if (a == "fees_getDataConsentStatus")
        return StandInReply::json(consentStatus(book, consents));
    // fees_updateDataConsent
    for (Json &c : consents)
        if (text(c.value("type", Json())) == r.field("consent_type")) {
            const bool given = r.field("consent_given") == "1";
            c["consent_given"] = given;
            if (given) {
                c["consent_date"] = now();
                c["consent_method"] = r.field("consent_method");
            } else {
                c.erase("consent_date");
                c.erase("consent_method");
            }
            return StandInReply::json(Json{{"success", true}, {"message", "Consent updated"}});
        }
    return StandInReply::json(Json{{"success", false}, {"message", "Unknown consent type"}});
}
