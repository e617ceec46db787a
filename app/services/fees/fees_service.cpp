/*
 * Turns typed arguments into gateway requests for the awaitable fee operations. Most methods start
 * from school() or sidOnly(), add their own fields and give the map to FeesWire::run() with an
 * Operation naming the action, its failure text, the log prefix, the reply shape and whether it
 * writes; a failure there is raised as a FeesException. The certificate, means test, report and
 * consent methods go through whole() instead, which returns failures inside the map, so their
 * callers must look at the result. No method here touches a member, so calls share no state
 * through this object.
 */
#include "services/fees/fees_service.h"

#include "models/fees/fee_settings.h"
#include "services/fees/fees_wire.h"
#include "utils/http_service.h"
#include "utils/type_util.h"

namespace fees_service_detail {
using FeesWire::Shape;

// These name the fifth and sixth slots of FeesWire::Operation. Both slots take a plain bool, so
// the compiler does not notice a value in the wrong place: {..., Shape::Map, kWrite, kLongJob} is
// a long write, and leaving out the sixth keeps its default.
constexpr bool kRead = false;
constexpr bool kWrite = true;
constexpr bool kLongJob = true; // the backend answers when the whole run is done

// One whole-reply operation: the gateway adds "SID" and "school_id" as text; never raises.
// `noReplyJob`: for a write, what the message names when no reply came in time (the backend may
// have made it).
QCoro::Task<Json> whole(const char *actionName, const char *failure, const char *debugPrefix, Json params,
                        const char *noReplyJob = nullptr) {
    // The const char * arguments are copied as pointers and most are read after the co_await, so
    // callers must pass literals or other text that outlives the request. The params map is owned
    // by the coroutine.
    CallOptions o;
    o.kind = ValueKind::Map;
    o.succeededMappingKey = QString();
    const QString action = QString::fromLatin1(actionName);
    const GatewayReply reply = co_await HttpService::instance().send(std::move(params), action, o);
    Json out = FeesWire::wholeOutcome(failure, reply);
    // Replaces the message only when the call failed with its outcome unknown; a refused write
    // keeps what wholeOutcome() gave. updateDataConsent() passes "updating the consent" here,
    // while the other callers pass nothing and keep their message in every case.
    if (noReplyJob && reply.kind == GatewayReply::Kind::Failed && reply.outcomeUnknown)
        out["message"] = GatewayReply::stillRunningText(QString::fromLatin1(noReplyJob));
    // Looked up after the replacement above, so the log line carries the same text the caller
    // receives. Replies that are not Failed are not logged here.
    const Json &message = TypeUtil::field(out, "message");
    if (reply.kind == GatewayReply::Kind::Failed && message.is_string())
        FeesWire::debug(QString::fromLatin1(debugPrefix) + QStringLiteral("Exception: ") + TypeUtil::textForm(message));
    co_return out;
}

Json school() { return FeesWire::schoolFields(true); }
Json sidOnly() { return FeesWire::schoolFields(false); }
// The base is taken by value and returned, so a caller can move in a half-filled map, as
// getFeeReport() does, and the overlaid map itself stays unchanged.
Json with(Json base, const Json &map) {
    FeesWire::overlay(base, map);
    return base;
}
// Ids and counts go out as text: 42 becomes "42". A few methods below store the number itself
// instead, so check the field before changing either form.
QString decimal(qint64 n) { return QString::number(n); }
// Text "1" or "0", not a JSON true or false.
const char *flag(bool on) { return on ? "1" : "0"; }
} // namespace fees_service_detail

namespace services {
using fees_service_detail::decimal;
using fees_service_detail::flag;
using fees_service_detail::kLongJob;
using fees_service_detail::kRead;
using fees_service_detail::kWrite;
using FeesWire::run;
using fees_service_detail::school;
using fees_service_detail::sidOnly;
using fees_service_detail::whole;
using fees_service_detail::with;
using FeesWire::Shape;

// Created on first use, which C++ makes safe across threads, and not deleted, so the reference
// stays valid while other statics are destroyed at exit.
FeesService &FeesService::instance() {
    static FeesService *service = new FeesService();
    return *service;
}

// The pattern of most methods here: not a coroutine itself, it builds the fields at once and
// returns the task of run(), so a failure of the request surfaces where the caller awaits that
// task.
QCoro::Task<Json> FeesService::getStatements() {
    FeesWire::Operation op{"fees_getStatements", "Failed to load statements", "Error getting statements: ", Shape::List, kRead};
    return run(op, school());
}

QCoro::Task<Json> FeesService::getFeeDashboardStats() {
    return run({"fees_getFeeDashboardStats", "Failed to load dashboard stats", "Error getting dashboard stats: ",
                Shape::Map, kRead},
               school());
}

QCoro::Task<Json> FeesService::getPaymentHistory() {
    FeesWire::Operation op{"fees_getPaymentHistory", "Failed to load payment history", "Error getting payment history: ",
                           Shape::List, kRead};
    // Set by name because the braces above stop at the write flag; the operation is therefore not
    // const.
    op.idKey = "payment_id";
    return run(op, school());
}

QCoro::Task<QString> FeesService::getInvoicePdfUrl(qint64 invoiceId) {
    Json p = school();
    p["invoice_id"] = decimal(invoiceId);
    const FeesWire::Operation op{"fees_getInvoicePdfUrl", "Failed to get invoice PDF URL",
                                 "Error getting invoice PDF URL: ", Shape::PdfUrl, kRead};
    // Awaited here, unlike in most methods, because the caller gets a QString and not the Json. A
    // failure leaves through the exception, so the conversion below only sees a delivered value.
    const Json url = co_await run(op, std::move(p));
    co_return TypeUtil::textForm(url);
}

QCoro::Task<Json> FeesService::emailInvoicePdf(qint64 invoiceId, QString email) {
    Json p = school();
    p["invoice_id"] = decimal(invoiceId);
    // Without an address the key is left out altogether, not sent as "".
    if (!email.isEmpty())
        p["email"] = email;
    return run({"fees_emailInvoicePdf", "Failed to email invoice PDF", "Error emailing invoice PDF: ", Shape::Map, kWrite},
               std::move(p));
}

QCoro::Task<Json> FeesService::getCategories() {
    FeesWire::Operation op{"fees_getCategories", "Failed to load categories", "Error getting categories: ", Shape::List, kRead};
    return run(op, school());
}

QCoro::Task<Json> FeesService::createCategory(Json category) {
    return run({"fees_createCategory", "Failed to create category", "Error creating category: ", Shape::Map, kWrite},
               with(school(), category));
}

// There is no id parameter: whatever tells the backend which category is meant has to be in the
// caller's map.
QCoro::Task<Json> FeesService::updateCategory(Json category) {
    return run({"fees_updateCategory", "Failed to update category", "Error updating category: ", Shape::Map, kWrite},
               with(school(), category));
}

QCoro::Task<Json> FeesService::deleteCategory(qint64 categoryId) {
    Json p = school();
    // Stored as a number, not through decimal().
    p["category_id"] = categoryId;
    return run({"fees_deleteCategory", "Failed to delete category", "Error deleting category: ", Shape::Map, kWrite},
               std::move(p));
}

QCoro::Task<Json> FeesService::getFeeStructures() {
    FeesWire::Operation op{"fees_getFeeStructures", "Failed to load fee structures", "Fees_getFeeStructures: Exception: ",
                           Shape::List, kRead};
    op.traced = true;
    return run(op, school());
}

// The filters are laid over the school fields; an empty map adds nothing and asks with the school
// fields alone.
QCoro::Task<Json> FeesService::getFeeExemptions(Json filters) {
    FeesWire::Operation op{"fees_getFeeExemptions", "Failed to load exemptions", "Error getting fee exemptions: ", Shape::List, kRead};
    return run(op, with(school(), filters));
}

QCoro::Task<Json> FeesService::updateExemptionStatus(qint64 exemptionId, QString status) {
    Json p = school();
    // A number here, while generateExemptionCertificate() sends the same key as text.
    p["exemption_id"] = exemptionId;
    p["status"] = status;
    return run({"fees_updateExemptionStatus", "Failed to update exemption status", "Error updating exemption status: ",
                Shape::Map, kWrite},
               std::move(p));
}

QCoro::Task<Json> FeesService::generateExemptionCertificate(qint64 exemptionId) {
    // Starts empty, without school(), because requests through whole() get their school fields
    // from the gateway.
    Json p = Json::object();
    p["exemption_id"] = decimal(exemptionId);
    return whole("fees_generateExemptionCertificate", "Failed to generate exemption certificate",
                 "Error generating exemption certificate: ", std::move(p));
}

QCoro::Task<Json> FeesService::calculateMeansTest(qint64 numberOfDependents, Money householdIncome) {
    Json p = Json::object();
    // The income travels as the text Money::wireText() gives, not as a JSON number.
    p["household_income"] = householdIncome.wireText();
    p["number_of_dependents"] = decimal(numberOfDependents);
    return whole("fees_calculateMeansTest", "Failed to calculate means test", "Error calculating means test: ",
                 std::move(p));
}

QCoro::Task<Json> FeesService::generateDoEReport(QString reportType, qint64 year, std::optional<qint64> quarter) {
    Json p = Json::object();
    p["report_type"] = reportType;
    p["year"] = decimal(year);
    // No value leaves the key out, which differs from a quarter of 0: that would be sent as "0",
    // as 2 is sent as "2".
    if (quarter)
        p["quarter"] = decimal(*quarter);
    return whole("fees_generateDoEReport", "Failed to generate DoE report", "Error generating DoE report: ",
                 std::move(p));
}

QCoro::Task<Json> FeesService::getDataConsentStatus() {
    return whole("fees_getDataConsentStatus", "Failed to get consent status", "Error getting consent status: ",
                 Json::object());
}

QCoro::Task<Json> FeesService::updateDataConsent(QString consentType, bool consentGiven) {
    Json p = Json::object();
    p["consent_type"] = consentType;
    p["consent_given"] = flag(consentGiven);
    // Fixed: callers have no say in the recorded method. This is also the one whole() call that
    // names its job, so a missing reply reads as a change that may have been made, not as a plain
    // failure.
    p["consent_method"] = "app";
    return whole("fees_updateDataConsent", "Failed to update consent", "Error updating consent: ", std::move(p),
                 "updating the consent");
}

QCoro::Task<Json> FeesService::getSettings() {
    const FeesWire::Operation op{"fees_getSettings", "Failed to load settings", "Error getting settings: ", Shape::Map,
                                 kRead};
    // Awaited so that the reply can be stripped before the caller sees it; returning the task of
    // run() directly would hand out the unstripped map.
    const Json data = co_await run(op, school());
    // The school's gateway keys go no further than this reply.
    co_return FeeSettings::withoutSecrets(data);
}

// The caller's map is stripped the same way as a loaded one, so a gateway key put into it does not
// reach the request, and this method cannot be used to change one.
QCoro::Task<Json> FeesService::updateSettings(Json settings) {
    return run({"fees_updateSettings", "Failed to update settings", "Error updating settings: ", Shape::Map, kWrite},
               with(school(), FeeSettings::withoutSecrets(settings)));
}

QCoro::Task<Json> FeesService::getUninvoicedLearners(QString period, bool countOnly) {
    FeesWire::debug(QStringLiteral("Fees_getUninvoicedLearners: period ") + period + QStringLiteral(", count only ") +
                    (countOnly ? QStringLiteral("true") : QStringLiteral("false")));
    // The count flag is "1" or "0" in the request but "true" or "false" in the log line above.
    Json p = school();
    p["period"] = period;
    p["count_only"] = flag(countOnly);
    FeesWire::Operation op{"fees_getUninvoicedLearners", "Failed to load uninvoiced learners",
                           "Fees_getUninvoicedLearners: Exception: ", Shape::Map, kRead};
    op.traced = true;
    return run(op, std::move(p));
}

QCoro::Task<Json> FeesService::createManualInvoice(QString dueDate, bool includeVat, Json items, qint64 learnerId,
                                                   QString notes, qint64 parentId) {
    // The parameter order is easy to get wrong: learnerId and parentId are both qint64, dueDate
    // and notes both QString, so a swapped pair still compiles.
    Json p = school();
    p["learner_id"] = decimal(learnerId);
    p["parent_id"] = decimal(parentId);
    // The items stay a nested value under one key; they are not overlaid on the top-level fields
    // as the option maps elsewhere are.
    p["items"] = std::move(items);
    p["due_date"] = dueDate;
    p["include_vat"] = flag(includeVat);
    p["notes"] = notes;
    // The action is "fees_createInvoice", while the log prefix carries this method's name; search
    // for both when following a request.
    FeesWire::Operation op{"fees_createInvoice", "Failed to create invoice", "Fees_createManualInvoice: Exception: ",
                           Shape::Map, kWrite};
    op.traced = true;
    return run(op, std::move(p));
}

// Builds its fields exactly as generateBulkInvoices() does but is marked as a read, so the same
// options map can be previewed first and then passed on to the real run.
QCoro::Task<Json> FeesService::previewBulkInvoices(Json options) {
    return run({"fees_previewBulkInvoices", "Failed to preview bulk invoices", "Error previewing bulk invoices: ",
                Shape::Map, kRead},
               with(school(), options));
}

// Marked as a write and a long job, since the reply comes only when the run is done. If the
// exception says outcomeUnknown(), invoices may already exist, and repeating the call could create
// them again.
QCoro::Task<Json> FeesService::generateBulkInvoices(Json options) {
    return run({"fees_generateBulkInvoices", "Failed to generate bulk invoices", "Error generating bulk invoices: ",
                Shape::Map, kWrite, kLongJob},
               with(school(), options));
}

QCoro::Task<Json> FeesService::addParentToLearner(qint64 learnerId, QString name, QString surname, QString email,
                                                  QString cell) {
    Json p = sidOnly();
    p["learner_id"] = decimal(learnerId);
    p["parent_name"] = name;
    p["parent_surname"] = surname;
    // Email and cell are each left out when empty, independently of one another; name and surname
    // are sent even when empty.
    if (!email.isEmpty())
        p["parent_email"] = email;
    if (!cell.isEmpty())
        p["parent_cell"] = cell;
    return run({"fees_addParentToLearner", "Failed to add parent to learner", "Error adding parent to learner: ",
                Shape::Map, kWrite},
               std::move(p));
}

QCoro::Task<Json> FeesService::getInvoiceTemplates() {
    FeesWire::Operation op{"fees_getInvoiceTemplates", "Failed to load invoice templates", "Fees_getInvoiceTemplates: Exception: ",
                           Shape::List, kRead};
    op.traced = true;
    return run(op, school());
}

QCoro::Task<Json> FeesService::createInvoiceTemplate(Json invoiceTemplate) {
    return run({"fees_createInvoiceTemplate", "Failed to create invoice template", "Error creating invoice template: ",
                Shape::Map, kWrite},
               with(school(), invoiceTemplate));
}

QCoro::Task<Json> FeesService::deleteInvoiceTemplate(qint64 templateId) {
    Json p = school();
    p["template_id"] = decimal(templateId);
    return run({"fees_deleteInvoiceTemplate", "Failed to delete invoice template", "Error deleting invoice template: ",
                Shape::Map, kWrite},
               std::move(p));
}

QCoro::Task<Json> FeesService::generateFromTemplate(qint64 templateId) {
    Json p = school();
    p["template_id"] = decimal(templateId);
    // Invoices for every learner the template targets: answered when the whole run is done.
    return run({"fees_generateFromTemplate", "Failed to generate invoices from template",
                "Error generating from template: ", Shape::Map, kWrite, kLongJob},
               std::move(p));
}

QCoro::Task<Json> FeesService::generateStatementPdf(QString dateFrom, QString dateTo, qint64 parentId) {
    Json p = sidOnly();
    // A number, unlike the "parent_id" of createManualInvoice(), which is text.
    p["parent_id"] = parentId;
    p["date_from"] = dateFrom;
    p["date_to"] = dateTo;
    // Fixed at "1", with no parameter to turn it off, here and in the bulk method below.
    p["force_regenerate"] = "1";
    return run({"fees_generateStatementPdf", "Failed to generate statement PDF", "Error generating statement PDF: ",
                Shape::Map, kWrite},
               std::move(p));
}

// Takes no parent, only the period, and is marked as a long job where the single statement above
// is not.
QCoro::Task<Json> FeesService::bulkGenerateStatementPdfs(QString dateFrom, QString dateTo) {
    Json p = sidOnly();
    p["date_from"] = dateFrom;
    p["date_to"] = dateTo;
    p["force_regenerate"] = "1";
    return run({"fees_bulkGenerateStatementPdfs", "Failed to bulk generate statement PDFs",
                "Error bulk generating statement PDFs: ", Shape::Map, kWrite, kLongJob},
               std::move(p));
}

QCoro::Task<Json> FeesService::getAccountCredits() {
    FeesWire::Operation op{"fees_getAccountCredits", "Failed to load account credits", "Fees_getAccountCredits: Exception: ",
                           Shape::List, kRead};
    // Names the id field of a credit row, as getPaymentHistory() does with "payment_id" for
    // payments.
    op.idKey = "credit_id";
    return run(op, sidOnly());
}

QCoro::Task<Json> FeesService::applyCredit(qint64 creditId, qint64 invoiceId, std::optional<QString> notes, Money amount) {
    Json p = sidOnly();
    p["credit_id"] = decimal(creditId);
    p["invoice_id"] = decimal(invoiceId);
    p["amount"] = amount.wireText();
    // Three cases: no value leaves the key out, a null QString is sent as "", and other text goes
    // as it is. submitCustomRequest() in the arrangements service differs, sending "" for no value
    // too.
    if (notes)
        p["notes"] = notes->isNull() ? QStringLiteral("") : *notes;
    return run({"fees_applyCredit", "Failed to apply credit", "Fees_applyCredit: Exception: ", Shape::Map, kWrite},
               std::move(p));
}

// No amount is sent: the payment is named by its id alone, so this method offers no partial
// reversal.
QCoro::Task<Json> FeesService::reversePayment(qint64 paymentId, QString reason) {
    Json p = sidOnly();
    p["payment_id"] = decimal(paymentId);
    p["reason"] = reason;
    return run({"fees_reversePayment", "Failed to reverse payment", "Fees_reversePayment: Exception: ", Shape::Map,
                kWrite},
               std::move(p));
}

QCoro::Task<Json> FeesService::getPaymentPlans(Json filters) {
    return run({"fees_getPaymentPlans", "Failed to load payment plans", "Error getting payment plans: ", Shape::List,
                kRead},
               with(school(), filters));
}

QCoro::Task<Json> FeesService::createPaymentPlan(Json plan) {
    return run({"fees_createPaymentPlan", "Failed to create payment plan", "Error creating payment plan: ", Shape::Map,
                kWrite},
               with(school(), plan));
}

// Marked as a read although its failure text speaks of generating. The type is set before the
// filters are overlaid, so FeesWire::overlay() decides what becomes of a filter that is also
// called "report_type".
QCoro::Task<Json> FeesService::getFeeReport(QString reportType, Json filters) {
    Json p = school();
    p["report_type"] = reportType;
    FeesWire::Operation op{"fees_getFeeReport", "Failed to generate report", "Error generating report: ", Shape::List, kRead};
    return run(op, with(std::move(p), filters));
}

// A long write like the bulk invoices: when the exception says outcomeUnknown(), reminders may
// have gone out already, and a repeat could send them twice.
QCoro::Task<Json> FeesService::sendPaymentReminders(Json options) {
    return run({"fees_sendPaymentReminders", "Failed to send reminders", "Error sending payment reminders: ",
                Shape::Map, kWrite, kLongJob},
               with(school(), options));
}

QCoro::Task<Json> FeesService::getCollectionCases(Json filters) {
    return run({"fees_getCollectionCases", "Failed to load collection cases", "Error getting collection cases: ",
                Shape::List, kRead},
               with(school(), filters));
}

// As with updateCategory(), there is no id parameter, so the map itself must say which case the
// activity belongs to.
QCoro::Task<Json> FeesService::addCollectionActivity(Json activity) {
    return run({"fees_addCollectionActivity", "Failed to add activity", "Error adding collection activity: ",
                Shape::Map, kWrite},
               with(school(), activity));
}
} // namespace services
