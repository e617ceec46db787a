#pragma once
// The sample school's fee reports ("fees_getFeeReport"): the outstanding invoices of the whole
// school (the parent's own open invoices first, then the other families', due over the last five
// months so that every ageing bucket holds some), payments of the last weeks and the collection
// summary by category. Outstanding rows carry both the invoice keys and the report's columns.
#include <QDate>
#include <QString>

#include "core/json.h"

namespace SampleFeeReports {
Json report(const Json &book, const QString &type, const QString &startDate, const QString &endDate, const QDate &today);
}
