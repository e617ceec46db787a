#pragma once
// The accounting setup of one sample school: the status with the settings saved so far, each
// saved step merged into it (bank accounts added in the wizard join the school's accounts, its
// fee structures are handed on to the fee book),
// completion, and the school chart-of-accounts template. Netcash keys are accepted and never
// kept: the sample holds no secrets.
#include <functional>
#include <optional>

#include "core/json.h"

struct StandInRequest;
struct StandInReply;

namespace SampleAccountingSetup {
// The reply to a setup action on `book` (its "setup", "bank_accounts" and "setup_template");
// none for any other action. `nextId` numbers new bank accounts; `feeStructures` (when set) is
// given the fee structures a saved step lists.
std::optional<StandInReply> reply(const StandInRequest &r, Json &book, int &nextId,
                                  const std::function<void(const Json &structures)> &feeStructures = {});
} // namespace SampleAccountingSetup
