/*
 * Adds an invoice id, and for a custom request the parent's chosen terms, to the school fields as
 * text and hands the map to FeesWire::run(), whose task both methods return as it is. Neither
 * method awaits it, so the map is complete before the caller gets the task.
 */
#include "services/fees/fee_arrangements_service.h"

#include "services/fees/fees_wire.h"

FeeArrangementsService &FeeArrangementsService::instance() {
    static FeeArrangementsService *service = new FeeArrangementsService();
    return *service;
}

QCoro::Task<Json> FeeArrangementsService::computePlans(qint64 invoiceId) {
    Json p = FeesWire::schoolFields(true);
    p["invoice_id"] = QString::number(invoiceId);
    return FeesWire::run({"fee_arrangements_computePlans", "Failed to compute arrangement plans",
                          "Error computing arrangement plans: ", FeesWire::Shape::Map, false},
                         std::move(p));
}

QCoro::Task<Json> FeeArrangementsService::submitCustomRequest(qint64 invoiceId, qint64 numInstalments,
                                                              std::optional<QString> parentNote, QDate startDate) {
    Json p = FeesWire::schoolFields(true);
    p["invoice_id"] = QString::number(invoiceId);
    p["num_instalments"] = QString::number(numInstalments);
    p["start_date"] = startDate.toString(QStringLiteral("yyyy-MM-dd"));
    // An optional that holds a null QString counts as no note too, so the key goes out in every
    // case.
    p["parent_note"] = parentNote && !parentNote->isNull() ? *parentNote : QStringLiteral("");
    return FeesWire::run({"fee_arrangements_submitCustomRequest", "Failed to submit custom arrangement request",
                          "Error submitting custom arrangement request: ", FeesWire::Shape::Done, true},
                         std::move(p));
}
