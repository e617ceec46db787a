#pragma once
// The parent's invoice payments: one page of the parent's invoices (10 a page, optional status
// and date filters), the start of one invoice's payment (Ozow on the backend's signed page first,
// the card gateway as fallback) and the opening of a payment page. No state; nothing here throws.
//
// The Ozow step asks the backend for a signed payment page only: it never asks for, holds or
// uses gateway keys. Payment page addresses carry keys, so they open only in the system browser,
// only over https (PaymentLinks), and never reach the console.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/payments/payment_invoice_model.h"
#include "utils/money/money.h"

// One page of invoices. `pagination` is the reply's map as received ("current_page",
// "total_pages", "total_records"), or {1, 1, number of invoices} when the reply had none.
struct InvoicePageResult {
    bool success = false;
    QString message; // on failure
    QList<PaymentInvoiceModel> invoices;
    Json pagination;
};

// Filters of the invoice list; each is sent only when given. Dates as "yyyy-MM-dd"; status
// "PENDING", "PAID" or "OVERDUE".
struct InvoiceFilters {
    std::optional<QString> status;
    std::optional<QString> startDate;
    std::optional<QString> endDate;
    bool operator==(const InvoiceFilters &) const = default;
};

class PaymentService {
public:
    static constexpr int kPageSize = 10;

    // "services/payments/getInvoices.php". A refused or failed read, or a reply that does not
    // read, is a failure with a message (the caller keeps what it showed).
    static QCoro::Task<InvoicePageResult> getInvoices(qint64 userId, int page = 1, std::optional<qint64> schoolId = std::nullopt,
                                                      InvoiceFilters filters = {});

    // {"success": true, "status": "paid"} (Ozow, confirmed by the backend), {"success": true,
    // "payment_url"?, "netcash_reference"?} (card gateway), {"success": true, "demo_mode": true,
    // "message"} (demo mode, nothing sent), or {"success": false, "message", "error"?, "status"?}
    // (status "unknown": see noReplyFailure; no fallback to the card gateway then).
    // `invoiceNumber`: the invoice's own number, for the status checks when the transaction reply
    // names none.
    static QCoro::Task<Json> processPayment(QPointer<QObject> context, qint64 invoiceId, QString paymentMethod, qint64 userId,
                                            Money amount, bool fallbackAllowed = true, QString invoiceNumber = {});

    // Opens a payment page in the system browser; false when it is not https (see PaymentLinks)
    // or the browser could not be started. The address is never logged.
    static QCoro::Task<bool> launchPaymentUrl(QString address);

    // The Ozow payment step's screen: opens the signed page and waits for the backend's word
    // (OzowPaymentService::showOzowPaymentDialog). Installed by the screen layer.
    using OzowDialog = std::function<QCoro::Task<Json>(QObject *context, Json paymentData)>;
    static void setOzowDialog(OzowDialog dialog);
    static OzowDialog ozowDialog();

    static void log(const QString &message, const Json &data = Json());

    // The outcome of a payment start that went out and got no readable reply: {"success": false,
    // "status": "unknown", "message"}. The backend may have recorded the payment (nothing is
    // charged before the payer pays on its page), so it is neither retried nor started elsewhere.
    static Json noReplyFailure();
    // Its message, asking the payer to check `where` ("your invoices") before paying again.
    static QString noReplyText(const QString &where);
    // What the payer reads after a lead ("Error fetching invoices: ") when the invoices the
    // backend sent could not be read; what failed in the reading is for the console.
    static QString unreadableInvoicesText();

private:
    static QCoro::Task<Json> ozowStep(QPointer<QObject> context, qint64 invoiceId, qint64 userId, Money amount, bool fallbackAllowed,
                                      QString invoiceNumber);
    static QCoro::Task<Json> cardGatewayStep(qint64 invoiceId, QString paymentMethod, qint64 userId, Money amount);
};
