/*
 * Finds out at start-up whether the platform can check the user, publishes the answer in
 * observable fields, and runs the check on demand. onInit starts checkAvailability without waiting
 * for it; availabilityChecked lets others wait for its end, and authenticate relies on the result.
 */
#include "biometric_service.h"

#include <qcoro/qcorosignal.h>

#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "plugins/i_local_auth.h"
#include "plugins/plugins.h"
#include "stores/kv_store.h"


void BiometricService::onInit() {
    isBiometricEnabled.set(KvStore::instance().getBool(QString::fromLatin1(kPreferenceKey), false));
    fireAndForget(checkAvailability(), QStringLiteral("BiometricService availability"));
}

QCoro::Task<> BiometricService::checkAvailability() {
    // The service may be destroyed while a plug-in call is pending, so this pointer is tested
    // after waiting and before members are touched.
    QPointer<BiometricService> alive(this);
    try {
        auto auth = Plugins::get<ILocalAuth>();
        bool available = false;
        if (auth) {
            const bool canCheck = co_await auth->canCheckBiometrics();
            const bool supported = co_await auth->isDeviceSupported();
            // Either answer is enough: a device that is supported but cannot check biometrics
            // still counts as available, possibly with an empty type list.
            available = canCheck || supported;
            if (available) {
                const QStringList types = co_await auth->availableBiometrics();
                if (!alive)
                    co_return;
                availableTypes.set(types);
                Console::line(QStringLiteral("BiometricService: available types: ") + types.join(QStringLiteral(", ")));
            }
        }
        if (!alive)
            co_return;
        isBiometricAvailable.set(available);
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        isBiometricAvailable.set(false);
        Console::line(QStringLiteral("BiometricService: availability check failed: ") + QString::fromUtf8(e.what()));
    }
    // Raised before the notification, so code woken by it already sees the check as finished. A
    // failed check gets here too, so waiters are not left hanging.
    m_checked = true;
    update();
}

QCoro::Task<> BiometricService::availabilityChecked() {
    // A caller that comes after the check must not wait for a notification that has already gone
    // out.
    if (!m_checked)
        co_await qCoro(static_cast<Notifier *>(this), &Notifier::changed);
}

QCoro::Task<bool> BiometricService::authenticate() {
    QPointer alive(this);
    // Still false until the availability check ends, so an early caller should await
    // availabilityChecked first. The user's preference is not consulted here.
    if (!isBiometricAvailable.get())
        co_return false;
    try {
        auto auth = Plugins::get<ILocalAuth>();
        if (!auth)
            co_return false;
        LocalAuthOptions o;
        o.useErrorDialogs = true;
        o.stickyAuth = true;
        o.sensitiveTransaction = true;
        o.biometricOnly = false;
        const bool ok = co_await auth->authenticate(QStringLiteral("Unlock Quorvale"), o);
        // A pass is dropped when the service went away during the prompt.
        if (!alive)
            co_return false;
        Console::line(QStringLiteral("BiometricService: auth result: ") + (ok ? QStringLiteral("true") : QStringLiteral("false")));
        co_return ok;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("BiometricService: auth error: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}
