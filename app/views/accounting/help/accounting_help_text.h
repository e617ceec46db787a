#pragma once
// The accounting guide's fixed texts, read once from the packed resource
// ":/assets/text/accounting_help.json": nine sections of blocks, and the short help texts the
// accounting pages show beside their titles.
#include <QString>

#include "core/json.h"

namespace AccountingHelpText {
// {"sections": [{"id", "title", "icon", "blocks": [...]}, ...], "contextual": {...}}.
const Json &guide();
// The sections in their order.
const Json &sections();
// The short help text of a page ("chart", "journals", "debtors", "yearend").
QString contextual(const char *section);
} // namespace AccountingHelpText
