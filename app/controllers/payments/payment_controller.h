#pragma once
// The parent's invoice payments as the dashboard shows them: the loaded page of invoices, its
// paging, the loading and processing flags and the error text; loading a page, paying one
// invoice, the fee figures of the payment confirmation and the error notice. Registered lazily:
// made at its first lookup and then shared.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/json.h"
#include "core/rx.h"
#include "models/payments/payment_invoice_model.h"
#include "services/payments/payment_service.h"
#include "utils/money/money.h"

class PaymentController : public Controller {
    Q_OBJECT
public:
    Rx<QList<PaymentInvoiceModel>> invoices;
    Rx<bool> isLoading{false};
    Rx<bool> isProcessing{false};
    Rx<QString> error{QStringLiteral("")}; // the last invoice load's failure
    // The last payment's failure. Apart from `error`: a payment that failed says so (the
    // dashboard's notice) and leaves the invoices listed rather than replacing them with Retry.
    Rx<QString> paymentError{QStringLiteral("")};
    Rx<int> currentPage{1};
    Rx<int> totalPages{1};
    Rx<int> totalRecords{0};

    void onInit() override;
    // At sign-out and when another school is selected: the invoices, paging and error go and
    // replies still in flight change nothing.
    void clearForSignOut();

    // Loads one page for the signed-in parent and the selected school. A successful load replaces
    // the list and the paging together; a failed one keeps both and sets the error text. Only the
    // newest call's reply changes them: an older status or date answered late is not shown.
    QCoro::Task<> fetchInvoices(int page = 1, InvoiceFilters filters = {});

    // {"success": true, "paymentUrl"?, "status"?, "demo_mode"?} or {"success": false, "message"}.
    QCoro::Task<Json> processPayment(QPointer<QObject> context, qint64 invoiceId, Money amount, QString invoiceNumber = {});

    // What the payment confirmation shows. The school pays the gateway's fee, so the total charged
    // is the invoice amount; the fee is information only.
    struct Confirmation {
        Money amount;
        Money fee;   // to the cent
        Money total; // what is charged
    };
    static Confirmation confirmationFigures(Money amount);

    // "R1234.50" (no blank, no grouping; "R-100.00").
    static QString formatCurrency(Money amount);
    // The error notice at the top of the window: "Error" and the message, light red, 3 seconds.
    static void showError(const QString &message);

private:
    quint64 m_invoicesAsked = 0; // calls of fetchInvoices so far, and sign-outs
    quint64 m_cleared = 0;       // sign-outs and school switches so far: a payment's late error is the previous one's
};
