/*
 * Turns a wizard position into its step screen. The controller and the validity callback go to
 * whichever screen is built, while the two extras go only where they are used: the kept
 * opening-balance state to index 10 and the edit callback to index 11.
 */
#include "views/accounting/setup_wizard/setup_steps.h"

#include "views/accounting/setup_wizard/step01_school_details.h"
#include "views/accounting/setup_wizard/step02_financial_year.h"
#include "views/accounting/setup_wizard/step03_chart_of_accounts.h"
#include "views/accounting/setup_wizard/step04_bank_accounts.h"
#include "views/accounting/setup_wizard/step05_fee_categories.h"
#include "views/accounting/setup_wizard/step06_fee_structures.h"
#include "views/accounting/setup_wizard/step07_invoice_settings.h"
#include "views/accounting/setup_wizard/step08_payment_gateway.h"
#include "views/accounting/setup_wizard/step09_vat_settings.h"
#include "views/accounting/setup_wizard/step10_compliance.h"
#include "views/accounting/setup_wizard/step11_opening_balances.h"
#include "views/accounting/setup_wizard/step12_review_complete.h"

// The screens are created without a parent, so the caller owns the returned widget until it places
// it in a parent. A null controller is refused here because step constructors read their starting
// values straight from it. Indexes count from 0 while the screens mark their edits from 1: index 0
// builds Step01SchoolDetails, which calls markStepEdited(1).
QWidget *SetupSteps::make(int index, AccountingSetupController *c, std::function<void(bool)> v, std::function<void(int)> edit, const Kept &kept) {
    if (!c)
        return nullptr;
    switch (index) {
    case 0: return new Step01SchoolDetails(c, std::move(v));
    case 1: return new Step02FinancialYear(c, std::move(v));
    case 2: return new Step03ChartOfAccounts(c, std::move(v));
    case 3: return new Step04BankAccounts(c, std::move(v));
    case 4: return new Step05FeeCategories(c, std::move(v));
    case 5: return new Step06FeeStructures(c, std::move(v));
    case 6: return new Step07InvoiceSettings(c, std::move(v));
    case 7: return new Step08PaymentGateway(c, std::move(v));
    case 8: return new Step09VatSettings(c, std::move(v));
    case 9: return new Step10Compliance(c, std::move(v));
    case 10: return new Step11OpeningBalances(c, std::move(v), kept.openingBalances);
    case 11: return new Step12ReviewComplete(c, std::move(v), std::move(edit));
    default: return nullptr;
    }
}
