#pragma once
// Hands a list of learners to the absence page (absent or signed-out mode, with the roll-call
// period and day), pushed over the current page; tests may install a recorder instead.
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "controllers/classroom/mark_absent.h"
#include "models/learners/learners_modal.h"

namespace MarkAbsentOpener {
using Opener = std::function<void(const QList<LearnersModal> &learners, bool signOut, const std::optional<QString> &period,
                                  const std::optional<QString> &day)>;
// Null restores the default (the absence page).
void set(Opener opener);
// `picks`: the reasons and dates the caller keeps from its earlier absence pages (see MarkAbsentForm).
void open(const QList<LearnersModal> &learners, bool signOut, const std::optional<QString> &period,
          const std::optional<QString> &day, std::shared_ptr<MarkAbsentForm::Picks> picks = {});
} // namespace MarkAbsentOpener
