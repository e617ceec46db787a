#include "presence_reason.h"

#include <array>
#include <utility>

namespace presence_reason_detail {
struct Entry {
    PresenceReason reason;
    const char *name;
    const char *label;
};
constexpr std::array<Entry, 5> kEntries{{{PresenceReason::isPresent, "isPresent", "Present"},
                                         {PresenceReason::signOut, "signOut", "Signed Out"},
                                         {PresenceReason::earlyDeparture, "earlyDeparture", "Early Departure"},
                                         {PresenceReason::leaveRequest, "leaveRequest", "Leave Request"},
                                         {PresenceReason::unknown, "unknown", "Unknown Reason"}}};
const Entry &entry(PresenceReason reason) {
    for (const Entry &e : kEntries)
        if (e.reason == reason)
            return e;
    return kEntries.back();
}
} // namespace presence_reason_detail

QString PresenceReasons::statusLabel(PresenceReason reason) {
    return QString::fromLatin1(presence_reason_detail::entry(reason).label);
}

QString PresenceReasons::storedText(PresenceReason reason) {
    return QStringLiteral("PresenceReason.") + QString::fromLatin1(presence_reason_detail::entry(reason).name);
}

PresenceReason PresenceReasons::fromStoredText(const QString &text) {
    for (const auto &e : presence_reason_detail::kEntries)
        if (storedText(e.reason) == text)
            return e.reason;
    return PresenceReason::unknown;
}
