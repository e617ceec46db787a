#include "localization_controller.h"

#include "core/console.h"
#include "core/di.h"
#include "stores/kv_store.h"

namespace localization_controller_detail {
std::function<std::optional<QLocale>()> &deviceProvider() {
    static std::function<std::optional<QLocale>()> f;
    return f;
}
} // namespace localization_controller_detail


const QList<QLocale> &LocalizationController::supportedLocales() {
    static const QList<QLocale> list{QLocale(QLocale::English), QLocale(QLocale::Afrikaans), QLocale(QLocale::Zulu)};
    return list;
}

QLocale LocalizationController::resolveLocale(const std::optional<QLocale> &device, const QList<QLocale> &supported) {
    if (supported.isEmpty())
        return QLocale(QLocale::English);
    if (device) {
        for (const QLocale &l : supported)
            if (l.language() == device->language())
                return l;
    }
    return supported.first();
}

void LocalizationController::setDeviceLocaleProvider(std::function<std::optional<QLocale>()> provider) {
    localization_controller_detail::deviceProvider() = std::move(provider);
}

std::optional<QLocale> LocalizationController::deviceLocale() {
    if (const auto &f = localization_controller_detail::deviceProvider())
        return f();
    return QLocale::system();
}

void LocalizationController::onInit() {
    try {
        const QString stored = KvStore::instance().getString(QString::fromLatin1(kLanguageKey));
        std::optional<QLocale> wanted = stored.isEmpty() ? deviceLocale() : std::optional<QLocale>(QLocale(stored));
        currentLocale.set(resolveLocale(wanted, supportedLocales()));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error loading saved language: ") + QString::fromUtf8(e.what()));
        currentLocale.set(supportedLocales().first());
    }
}
