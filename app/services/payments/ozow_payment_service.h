#pragma once
// Payments on the Ozow gateway (instant EFT). A payment is recorded with the backend first
// ("services/payments/createTransaction.php"). When the backend answers with a signed payment page
// address ("payment_url"), that page is opened and the client computes nothing. Otherwise the
// request is built here from the school's credentials, asked of the backend for this one payment
// and held in memory only for it: never cached, stored, logged, or replaced by built-in values.
// The outcome is known only to the backend: the payment page opens in the system browser and the
// payer waits in the "Verifying Payment" dialog until the backend reads the invoice as paid.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/gateway/form_post.h"
#include "utils/money/money.h"

class QWidget;

class OzowPaymentService {
public:
    struct Request {
        qint64 invoiceId = 0;
        qint64 schoolId = 0;
        qint64 userId = 0;
        Money amount;
        std::optional<QString> paymentReference; // default "INV" + invoice id
        QString paymentType = QStringLiteral("SCHOOL");
        QString customer = QStringLiteral("Customer");
        QString optional1;
        // Only the backend's signed page: without one the payment fails and no credentials are asked.
        bool signedPageOnly = false;
    };

    static QCoro::Task<Json> getMerchantCredentials(qint64 schoolId);
    // Records the transaction and prepares the payment page. {"success": true, "payment_method":
    // "ozow", "data": {"transaction_id", "transaction_reference", "invoice_number", "payment_url"}}
    // or {"success": false, "message"}.
    static QCoro::Task<Json> processPayment(Request request);
    static QCoro::Task<Json> processPayment(qint64 invoiceId, qint64 schoolId, qint64 userId, Money amount,
                                            std::optional<QString> paymentReference = std::nullopt,
                                            QString paymentType = QStringLiteral("SCHOOL"));

    // The gateway's payment request address from the configuration (the published request fields
    // and hash check); empty when the pay page setting ("ozow_pay_url") is missing.
    static QString requestAddress(const Json &config);
    // The request's fields in order, with "HashCheck" (tests).
    static FormFields requestFields(const Json &config);

    // Opens the payment page in the browser, then waits in the "Verifying Payment" dialog for the
    // backend's word: {"success": true, "status": "paid"}, or {"success": false, "status":
    // "cancelled" | "pending" | "error", "message"}. Defined with the payment widgets.
    static QCoro::Task<Json> showOzowPaymentDialog(QWidget *context, Json paymentData);
    // Pays an amount for the selected school and signed-in user; reports through snack bars.
    // Defined with the payment widgets.
    static QCoro::Task<> redirectToOzowPayment(QWidget *context, Money amount);

    static void log(const QString &message, const Json &data = Json());
};
