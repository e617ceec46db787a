#pragma once
// Golden files: a value is compared with the expected text stored beside its fixture.
//
// On a mismatch (or a missing file) the actual text is written to `<file>.fail` and a diff is
// printed, so the change can be reviewed and, when intended, accepted by copying the `.fail`
// file over the golden one. QUORVALE_UPDATE_GOLDEN=1 in the environment writes the golden file
// instead of comparing.
#include <QString>
#include <gtest/gtest.h>

#include "core/json.h"

namespace testutil {
// `file` is relative to the fixtures folder (tests/fixtures) unless absolute.
::testing::AssertionResult goldenCompare(const QString &file, const QString &actual);
// The value printed with two-space indentation and a final newline.
::testing::AssertionResult goldenCompare(const QString &file, const Json &actual);
// Reads a fixture (relative to tests/fixtures); fails the test and gives null when unreadable.
Json readFixture(const QString &file);
} // namespace testutil
