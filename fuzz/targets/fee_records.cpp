// Every fee and payment record reader on any JSON: it reads or refuses, and what it read can be
// written. None of these is cached; their written forms are sent, and some are not read back the
// same way by design. Byte 0 picks the record; the rest is the JSON.
#include "core/json.h"
#include "fuzz_target.h"
#include "models/fees/account_credit.h"
#include "models/fees/collection_activity.h"
#include "models/fees/collection_case.h"
#include "models/fees/fee_category.h"
#include "models/fees/fee_exemption.h"
#include "models/fees/fee_invoice.h"
#include "models/fees/fee_invoice_item.h"
#include "models/fees/fee_payment.h"
#include "models/fees/fee_settings.h"
#include "models/fees/fee_structure.h"
#include "models/fees/invoice_template.h"
#include "models/fees/payment_plan.h"
#include "models/fees/payment_plan_installment.h"
#include "models/payments/invoice_item_model.h"
#include "models/payments/payment_invoice_model.h"
#include "record_round_trip.h"

namespace fee_records_fuzz_detail {
using fuzz_records::readsAndWrites;
using fuzz_records::readsOrRefuses;

const fuzz_records::Reader readers[] = {
    &readsOrRefuses<AccountCredit>,
    &readsAndWrites<CollectionActivity>,
    &readsAndWrites<CollectionCase>,
    &readsAndWrites<FeeCategory>,
    &readsAndWrites<FeeExemption>,
    &readsAndWrites<FeeInvoice>,
    &readsAndWrites<FeeInvoiceItem>,
    &readsAndWrites<FeePayment>,
    &readsAndWrites<FeeSettings>,
    &readsAndWrites<FeeStructure>,
    &readsAndWrites<InvoiceTemplate>,
    &readsAndWrites<PaymentPlan>,
    &readsAndWrites<PaymentPlanInstallment>,
    &readsAndWrites<InvoiceItemModel>,
    &readsAndWrites<PaymentInvoiceModel>,
};
} // namespace fee_records_fuzz_detail

QUORVALE_FUZZ_TARGET(fee_records) { return fuzz_records::readPicked(fee_records_fuzz_detail::readers, data, size); }
