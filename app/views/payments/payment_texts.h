#pragma once
// The parent payment screens' own texts in English, Afrikaans and isiZulu, chosen by the active
// language: isiZulu, English, Afrikaans for any other language, English while none is available.
#include <QString>

enum class PayText {
    PageTitle, InvoicesTab, HistoryTab, SettingsTab, SummaryHeading, TotalDue, TotalPaid, FilterHeading, StatusField,
    StatusAll, StatusPending, StatusPaid, StatusOverdue, StartDate, EndDate, ClearFilters, YourInvoices, NoInvoices,
    Retry, PageWord, OfWord, Amount, Notes,
    // Invoice PDF, e-mail and payment history.
    Success, PdfStarted, Error, PdfFailed, EmailTitle, EmailPrompt, EmailField, Cancel, Send, EmptyAddress, EmailSent,
    EmailFailed, EmailNoReply, HistoryHeading, PaymentsWord, PaymentWord, InvoiceIdMissing,
};

namespace PaymentTexts {
QString text(PayText key);
// "Page 2 of 5", "Bladsy 2 van 5", "Ikhasi 2 kwe- 5".
QString paging(int current, int total);
// The history's count: "3 Payments", and "1 Payment" for one.
QString paymentCount(qsizetype count);
// The wait while an invoice is e-mailed: "Sending the invoice to parent@example.com...".
QString sendingTo(const QString &address);
} // namespace PaymentTexts
