#pragma once
// The awaitable client of the backend's fee actions ("fees_" prefix): each operation sends one
// request and gives back the reply's data list, a copy of its data map, one text of it, or (the
// five whole-reply operations) the backend's complete reply. The backend computes invoices,
// VAT, discounts, reports and means tests; this only sends and returns.
//
// "SID" (the selected school's id text) and "school_id" (that id as an integer) are read at
// each call. List, map and text operations raise FeesException with a fixed message ("Invalid
// response format" when the data has the wrong shape). A refused list read raises its failure:
// an empty list only ever means the backend confirmed there is nothing. A write is never
// reported done on a refusal, a text body or a queued answer, and one the backend confirmed is
// done (an empty map when it sent none). The whole-reply operations never raise: they return
// {"success": false, "message": ...} instead.
//
// There is a second FeesService, the callback one of the fee administration screens
// (services/fees/fees/fees_service.h, namespace fees).
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "services/fees/fees_exception.h"
#include "utils/money/money.h"

namespace services {
class FeesService {
public:
    // The one instance of the run, made on first use.
    static FeesService &instance();

    QCoro::Task<Json> getStatements();     // "fees_getStatements": list
    QCoro::Task<Json> getFeeDashboardStats();                  // "fees_getFeeDashboardStats": map
    QCoro::Task<Json> getPaymentHistory(); // "fees_getPaymentHistory": list
    QCoro::Task<QString> getInvoicePdfUrl(qint64 invoiceId);   // "fees_getInvoicePdfUrl": its "pdf_url"
    // "fees_emailInvoicePdf": "email" only when not empty.
    QCoro::Task<Json> emailInvoicePdf(qint64 invoiceId, QString email);
    QCoro::Task<Json> getCategories(); // "fees_getCategories": list
    QCoro::Task<Json> createCategory(Json category);           // "fees_createCategory": map
    QCoro::Task<Json> updateCategory(Json category);           // "fees_updateCategory": map
    QCoro::Task<Json> deleteCategory(qint64 categoryId);       // "fees_deleteCategory": map
    QCoro::Task<Json> getFeeStructures();                      // "fees_getFeeStructures": list
    QCoro::Task<Json> getFeeExemptions(Json filters); // "fees_getFeeExemptions": list
    QCoro::Task<Json> updateExemptionStatus(qint64 exemptionId, QString status); // map
    // Whole-reply operations (never raise).
    QCoro::Task<Json> generateExemptionCertificate(qint64 exemptionId);
    QCoro::Task<Json> calculateMeansTest(qint64 numberOfDependents, Money householdIncome);
    QCoro::Task<Json> generateDoEReport(QString reportType, qint64 year, std::optional<qint64> quarter = std::nullopt);
    QCoro::Task<Json> getDataConsentStatus();
    // No reply in time: the message is GatewayReply::stillRunningText("updating the consent").
    QCoro::Task<Json> updateDataConsent(QString consentType, bool consentGiven);

    QCoro::Task<Json> getSettings();                           // "fees_getSettings": map
    // "fees_updateSettings": the gateway keys are never sent, whatever the map holds.
    QCoro::Task<Json> updateSettings(Json settings);
    QCoro::Task<Json> getUninvoicedLearners(QString period, bool countOnly = false); // map
    // "fees_createInvoice": "items" is the caller's list of item maps, unchanged.
    QCoro::Task<Json> createManualInvoice(QString dueDate, bool includeVat, Json items, qint64 learnerId, QString notes,
                                          qint64 parentId);
    QCoro::Task<Json> previewBulkInvoices(Json options);       // map
    QCoro::Task<Json> generateBulkInvoices(Json options);      // map; the long reply limit
    // "fees_addParentToLearner": no "school_id" of its own; e-mail and cell only when not empty.
    QCoro::Task<Json> addParentToLearner(qint64 learnerId, QString name, QString surname, QString email, QString cell);
    QCoro::Task<Json> getInvoiceTemplates(); // list
    QCoro::Task<Json> createInvoiceTemplate(Json invoiceTemplate); // map (creates or, with an id, updates)
    QCoro::Task<Json> deleteInvoiceTemplate(qint64 templateId);    // map
    QCoro::Task<Json> generateFromTemplate(qint64 templateId);     // map
    QCoro::Task<Json> generateStatementPdf(QString dateFrom, QString dateTo, qint64 parentId); // map
    QCoro::Task<Json> bulkGenerateStatementPdfs(QString dateFrom, QString dateTo);            // map; the long reply limit
    QCoro::Task<Json> getAccountCredits();                     // list ("SID" only)
    // "fees_applyCredit": "notes" only when given (an empty text is sent).
    QCoro::Task<Json> applyCredit(qint64 creditId, qint64 invoiceId, std::optional<QString> notes, Money amount);
    QCoro::Task<Json> reversePayment(qint64 paymentId, QString reason); // map
    QCoro::Task<Json> getPaymentPlans(Json filters);           // list
    QCoro::Task<Json> createPaymentPlan(Json plan);            // map
    QCoro::Task<Json> getFeeReport(QString reportType, Json filters); // list
    QCoro::Task<Json> sendPaymentReminders(Json options);      // map; the long reply limit
    QCoro::Task<Json> getCollectionCases(Json filters);        // list
    QCoro::Task<Json> addCollectionActivity(Json activity);    // map

private:
    FeesService() = default;
};
} // namespace services
