/*
 * Looks up the school and user afresh on each call and keeps no copy, so a switch shows in the
 * next call; toLongLong turns empty or non-numeric ids into 0.
 */
#include "services/payments/payment_session.h"

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/di.h"
#include "utils/http_service.h"

QString PaymentSession::schoolIdText() {
    if (auto *channels = Di::tryFind<ChannelController>())
        return channels->selectedChannel.get().ChannelID;
    // Without a channel controller the gateway's own hook names the school, if one is set.
    const auto &hooks = HttpService::instance().hooks();
    return hooks.schoolId ? hooks.schoolId() : QString();
}

qint64 PaymentSession::schoolId() { return schoolIdText().toLongLong(); }

UserModel PaymentSession::user() {
    if (auto *users = Di::tryFind<UserController>())
        return users->sUserModel();
    return UserModel{};
}

qint64 PaymentSession::userId() { return user().id.toLongLong(); }

QString PaymentSession::token() { return HttpService::instance().sessionToken(); }
