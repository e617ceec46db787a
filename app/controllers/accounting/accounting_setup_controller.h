#pragma once
// The school's accounting setup: whether it is complete, the highest step saved and every
// setting the twelve wizard steps edit. The accounting dashboard asks it before showing figures;
// the setup wizard edits and saves through it, one step's data object at a time.
//
// Reconfiguring keeps stored settings: the status load reads back every setting the reply
// carries (under the keys the steps save), and `stepHasValues` tells the wizard whether a step's
// values came from the backend or from the user, so a step holding only defaults is never sent
// over stored settings.
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include "controllers/accounting/accounting_replies.h"
#include "controllers/accounting/shared_controller.h"
#include "core/json.h"
#include "core/rx.h"

class AccountingSetupController : public AccountingSharedController {
    Q_OBJECT
public:
    static constexpr int kSteps = 12;

    AccountingSetupController();
    void onInit() override;

    Rx<bool> isLoading{false};
    Rx<bool> setupCompleted{false};
    Rx<qint64> setupStepCompleted{0};
    // Step 1.
    Rx<bool> vatRegistered{false};
    Rx<QString> vatRegNumber;
    Rx<QString> companyRegNumber;
    Rx<QString> schoolAddress;
    Rx<QString> invoiceFooterNote;
    // Step 2.
    Rx<qint64> financialYearStartMonth{1};
    Rx<qint64> currentFinancialYear{0}; // the calendar year when the controller is made
    Rx<qint64> currentPeriod{1};
    // Step 3.
    Rx<bool> useSchoolTemplate{true};
    // The school's chart as the backend lists it, for the review to count; read once the review
    // shows. Until then, and when the last read failed, its length says nothing of the school.
    Rx<Json> chartOfAccounts{Json::array()};
    Rx<bool> chartOfAccountsRead{false};
    Rx<bool> chartOfAccountsFailed{false};
    Rx<Json> templateAccounts{Json::array()};
    // Steps 4 to 6: lists of maps. Amounts inside them ("opening_balance", "amount") are JSON
    // reals exact to the cent (Money::toJson).
    Rx<Json> setupBankAccounts{Json::array()};
    // The last read of the school's bank accounts failed: an empty list then is not "none added".
    Rx<bool> bankAccountsLoadFailed{false};
    // The last template load failed and no preview is held: the step says so instead of showing none.
    Rx<bool> templateLoadFailed{false};
    // The backend confirmed applying the template for this school in this run: the step, shown
    // again, does not offer to make the school's chart a second time.
    Rx<bool> templateApplied{false};
    Rx<Json> setupFeeCategories{Json::array()};
    Rx<Json> setupFeeStructures{Json::array()};
    // Step 7.
    Rx<QString> invoiceNoPrefix{QStringLiteral("INV-")};
    Rx<QString> statementNoPrefix{QStringLiteral("STM-")};
    Rx<qint64> termsDays{30};
    Rx<qint64> reminderLeadDays{7};
    Rx<bool> autoGenerateInvoices{true};
    Rx<bool> includeSchoolLogo{true};
    // Step 8. The credentials live only here (never logged, never stored) and leave the client
    // only inside step 8's saved data.
    Rx<QString> gatewayMode{QStringLiteral("manual")};
    Rx<QString> gatewayMerchantId;
    Rx<QString> gatewayApiKey;
    Rx<QString> gatewaySecretKey;
    // Step 9.
    Rx<double> vatRatePercent{15.0};
    // Step 10.
    Rx<qint64> fullExemptionThreshold{10};
    Rx<qint64> partialExemptionThreshold{30};
    Rx<qint64> invoiceRetentionYears{7};
    Rx<qint64> paymentRetentionYears{7};
    Rx<qint64> auditLogRetentionYears{3};
    // Step 11: the method last used to add entries ("csv" or "manual"); saved as "skip" while
    // there are no entries.
    Rx<QString> openingBalanceOption{QStringLiteral("skip")};
    Rx<Json> openingBalanceRows{Json::array()};

    void _initDefaultFeeCategories();

    // Reloads the status. True when the backend gave a status ("success" true): only then does
    // setupCompleted say something about this school; a failed, refused or unreadable reply, or
    // one that comes after the school was left, changes nothing and answers false.
    QCoro::Task<bool> checkSetupStatus();
    QCoro::Task<bool> loadSetupStatus();

    // Reads one status reply into the fields (in the reply's "data", else at its top level).
    // False when the reply does not report success. Raises when "setup_step_completed" is not an
    // integer (after the completion flag was read; nothing after it is read then).
    bool applyStatus(const Json &reply);

    // Saves step n (1-12) as "acc_saveSetupStep"; confirmed only when the backend accepted it,
    // outcomeUnknown when it went out and no reply came (it may have been saved). Step 4 then
    // reads the bank accounts again: those just added carry no id, and sent again as they are
    // they would be created a second time.
    QCoro::Task<AccountingReplies::WriteAnswer> saveStep(int step);
    // The data object of step n, built from the fields; an empty object for any other number.
    Json _getStepData(int step) const;
    // Confirmed when the backend completed the setup; outcomeUnknown when no reply came.
    QCoro::Task<AccountingReplies::WriteAnswer> completeSetup();
    QCoro::Task<> loadChartTemplate();
    // Reads the school's chart of accounts into chartOfAccounts; a failed or refused read keeps
    // the list and sets chartOfAccountsFailed.
    QCoro::Task<> loadChartOfAccounts();
    // Confirmed when the backend applied the template; outcomeUnknown when no reply came (the
    // chart may have been made: applied again, its accounts could be made twice).
    QCoro::Task<AccountingReplies::WriteAnswer> applyChartTemplate();
    // Replaces the step 4 list with the school's stored accounts; a failed, refused or unreadable
    // load keeps the list (and whether step 4 holds the school's values) as it was. With
    // keepUnsaved (the step shown again) the accounts added and not yet saved, which have no id,
    // stay after the school's: the list read would otherwise drop them from the step and its save.
    QCoro::Task<> loadBankAccounts(bool keepUnsaved = false);
    // Adds an account to the step 4 list; one marked primary ("is_primary" 1) unmarks the others.
    void addBankAccount(const Json &record);

    // The user changed a value of step n (the step screens call it on every edit).
    void markStepEdited(int step);
    // Step n holds the school's values: read back from the backend or changed by the user.
    bool stepHasValues(int step) const;
    // The user changed a value of step n in this run.
    bool stepEdited(int step) const { return m_edited.contains(step); }
    // The steps changed since their last confirmed save, in order.
    QList<int> unsavedSteps() const;

protected:
    void resetState() override;

private:
    QCoro::Task<> takeSavedBankAccounts();
    void readSettings(const Json &data);

    QSet<int> m_readBack;
    QSet<int> m_edited;
    QSet<int> m_unsaved; // edited since the step's last confirmed save
    quint64 m_bankListsTaken = 0; // bank account lists the backend gave so far
};
