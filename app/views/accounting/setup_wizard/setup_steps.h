#pragma once
// The twelve step screens of the setup wizard, by index 0-11.
#include <QWidget>
#include <functional>

class AccountingSetupController;

namespace SetupSteps {
// The step screen at `index` under the step contract; null for an index outside 0-11.
QWidget *make(int index, AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
              std::function<void(int)> onEditStep);
} // namespace SetupSteps
