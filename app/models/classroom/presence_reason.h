#pragma once
// A teacher's presence kinds, the status label each sends and shows, and the text form under
// which the device keeps the last one ("PresenceReason." and the value name).
#include <QString>
#include <optional>

enum class PresenceReason { isPresent, signOut, earlyDeparture, leaveRequest, unknown };

namespace PresenceReasons {
QString statusLabel(PresenceReason reason);
QString storedText(PresenceReason reason);
// The value whose stored text equals `text`; unknown when none does.
PresenceReason fromStoredText(const QString &text);
} // namespace PresenceReasons
