#pragma once
// The dialogs of the settings area: sign-out confirmation, the rating request, the desktop update
// offer and the dark-mode welcome. Each is a navigator dialog (closing the top route closes it).
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "plugins/i_updater.h"

namespace SettingsDialogs {
// "Sign Out?": "Decline" closes, "Continue" closes and runs signOut. A click outside does not close it.
QCoro::Task<> confirmSignOut(std::function<void()> signOut);
// "Enjoying Quorvale?": yes for "Rate Quorvale", no for "Maybe Later", none when dismissed.
QCoro::Task<std::optional<bool>> askForRating();
// "Update Available" for a version of the desktop feed; "Download" opens its address.
QCoro::Task<> offerUpdate(UpdateInfo update);
// "You're now in Dark mode" after the banner's "Try it".
QCoro::Task<> darkModeWelcome();
} // namespace SettingsDialogs
