#pragma once
// Who pays and for which school: the selected school's id and the signed-in user's record, as the
// payment code sends them.
#include <QString>

#include "models/identity/user_model.h"

namespace PaymentSession {
// The selected school's id ("ChannelID"); empty when no school is selected.
QString schoolIdText();
qint64 schoolId(); // 0 when none
// The signed-in user (an empty record when nobody is signed in).
UserModel user();
qint64 userId(); // 0 when none
// The session token the gateway sends; empty when signed out.
QString token();
} // namespace PaymentSession
