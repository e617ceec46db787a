#pragma once
// Payments on the Netcash Pay Now gateway: the payment page address for one order with the
// gateway's transaction fee (the school pays it), the best-effort record of the payment with the
// backend ("savePayment"), and the backend's answer whether an invoice has been paid. No state;
// nothing here throws.
//
// The Pay Now keys are payment settings, never part of the program: the school's service key
// comes from the backend's payment settings of that school for the one payment, the software
// vendor key and the page address are deployment settings ("netcash_vendor_key",
// "netcash_paynow_url"). Without them createPayment fails.
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/gateway/form_post.h"
#include "utils/money/money.h"

class NetcashPaymentService {
public:
    static constexpr const char *kFeeMode = "SCHOOL_PAYS";

    struct FeeSplit {
        Money base;
        ExactDecimal fee;           // not rounded (2.5 % of 333.00 is 8.325)
        Money userAmount;           // what the payer pays: the base
        ExactDecimal schoolAmount;  // the base less the fee
    };
    // The tier table: up to 500 2.5 %, up to 2000 2 %, above 1.5 %.
    static FeeSplit feeSplit(Money base);

    // {"success": true, "transaction_reference", "base_amount", "transaction_fee", "user_amount",
    // "school_amount", "fee_mode", "payment_url"}, or {"success": false, "message": "Error creating
    // payment: ..."}.
    static QCoro::Task<Json> createPayment(QString email, QString reference, Json items, QString notifyUrl,
                                           qint64 schoolId, Money baseAmount);
    // {"success": true, "is_paid", "invoice"} when the backend knows the invoice, else
    // {"success": false, "message"}. Callers take "success" and "is_paid" both true as paid.
    static QCoro::Task<Json> checkPaymentStatus(QString invoiceNumber);

    // The Pay Now page address of the query fields in order, each name and value percent-encoded.
    static QString payNowAddress(const QString &pageAddress, const FormFields &query);

    static void log(const QString &message, const Json &data = Json());

private:
    static QCoro::Task<> savePaymentToBackend(QString email, QString reference, Json items, QString paymentUrl,
                                              qint64 schoolId, FeeSplit split);
    // The school's Pay Now service key from its payment settings; empty when there is none.
    static QCoro::Task<QString> schoolServiceKey(qint64 schoolId);
};
