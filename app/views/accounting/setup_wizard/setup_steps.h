#pragma once
// The twelve step screens of the setup wizard, by index 0-11.
#include <QWidget>
#include <functional>
#include <memory>

class AccountingSetupController;
struct OpeningBalanceScreenState;

namespace SetupSteps {
// What the wizard keeps of its step screens while another step is shown.
struct Kept {
    std::shared_ptr<OpeningBalanceScreenState> openingBalances; // step 11's file and preview
};
// The step screen at `index` under the step contract; null for an index outside 0-11.
QWidget *make(int index, AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
              std::function<void(int)> onEditStep, const Kept &kept = {});
} // namespace SetupSteps
