#pragma once
// The school's accounting setup as the backend reports it: whether it is complete, the highest
// step saved and the settings of the first two steps. The accounting dashboard asks it before
// showing figures; the setup wizard edits and saves through it.
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/json.h"
#include "core/rx.h"

class AccountingSetupController : public Controller {
    Q_OBJECT
public:
    AccountingSetupController();

    Rx<bool> isLoading{false};
    Rx<bool> setupCompleted{false};
    Rx<qint64> setupStepCompleted{0};
    Rx<bool> vatRegistered{false};
    Rx<QString> vatRegNumber;
    Rx<QString> companyRegNumber;
    Rx<QString> schoolAddress;
    Rx<QString> invoiceFooterNote;
    Rx<qint64> financialYearStartMonth{1};
    Rx<qint64> currentFinancialYear{0}; // the calendar year when the controller is made

    // Reloads the status. True when the backend gave a status ("success" true): only then does
    // setupCompleted say something about this school; a failed, refused or unreadable reply
    // changes nothing and answers false.
    QCoro::Task<bool> checkSetupStatus();
    QCoro::Task<bool> loadSetupStatus();

    // Reads one status reply into the fields (in the reply's "data", else at its top level).
    // False when the reply does not report success. Raises when "setup_step_completed" is not an
    // integer (after the completion flag was read).
    bool applyStatus(const Json &reply);
};
