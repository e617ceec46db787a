#pragma once
// The accounting setup of one sample school: the status with the settings saved so far, each
// saved step merged into it (bank accounts added in the wizard join the school's accounts),
// completion, and the school chart-of-accounts template. Netcash keys are accepted and never
// kept: the sample holds no secrets.
#include <optional>

#include "core/json.h"

struct StandInRequest;
struct StandInReply;

namespace SampleAccountingSetup {
// The reply to a setup action on `book` (its "setup", "bank_accounts" and "setup_template");
// none for any other action. `nextId` numbers new bank accounts.
std::optional<StandInReply> reply(const StandInRequest &r, Json &book, int &nextId);
} // namespace SampleAccountingSetup
