#pragma once
// How long an invoice has been past its due date, on the program's clock, and how that is said:
// the fee administration's invoices and the parents' payment invoices age alike.
#include <QString>

namespace InvoiceAging {
// Whole days since `dueDate` at Clock::now() (a bare date is local midnight, a zone makes it a UTC
// moment), truncated toward zero and never below 0; 0 for a due date that does not read.
qint64 daysOverdue(const QString &dueDate);
// "Current", "1 day overdue", "12 days overdue".
QString text(qint64 days);
} // namespace InvoiceAging
