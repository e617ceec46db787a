#pragma once
// Invitations for teachers to join the selected school, shown as a QR code by the inviting teacher.
#include <optional>
#include <qcoro/qcorotask.h>

#include <QString>

#include "core/json.h"

class TeacherInvitationService {
public:
    // "generateTeacherInvitation" {"SID", "validity_minutes" "15", "max_uses" "0"}: the whole reply
    // (refusals included, so their "message" can be shown); none without a selected school, on a
    // failed call or a reply that is not a map.
    static QCoro::Task<std::optional<Json>> generateInvitation(QString schoolId);
};

// What an invitation reply holds, with the defaults for missing values.
struct TeacherInvitation {
    bool ok = false;
    QString message;       // when not ok
    QString qrString;      // encoded unchanged
    int expiresInSeconds = 900;
    int maxUses = 0;       // 0 or less: unlimited
    int useCount = 0;

    static TeacherInvitation fromReply(const std::optional<Json> &reply);
    // "15:00", "00:59".
    static QString countdownText(int secondsLeft);
    // "Multiple teachers can scan this code\n(unlimited uses)" or "...(3 uses remaining)".
    QString usesText() const;
};
