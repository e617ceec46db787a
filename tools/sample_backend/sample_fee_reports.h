#pragma once
// The sample school's fee reports ("fees_getFeeReport") as a parent or a learner reads them, from
// the family's own fee book: its payments in the dates asked for, what they went to (tuition and
// other fees), and its own open invoices. Outstanding rows carry both the invoice keys and the
// report's columns. The finance office's reports are the office register's.
#include <QDate>
#include <QString>

#include "core/json.h"

namespace SampleFeeReports {
Json report(const Json &book, const QString &type, const QString &startDate, const QString &endDate, const QDate &today);
}
