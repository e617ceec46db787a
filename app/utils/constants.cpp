#include "utils/constants.h"

#include "core/settings.h"

#include <optional>

namespace constants_detail {
std::function<QString()> &hostSource() {
    static std::function<QString()> f;
    return f;
}
std::optional<QString> &apiUrlOnce() {
    static std::optional<QString> v;
    return v;
}
} // namespace constants_detail

const QMap<QString, QString> &Constants::headers() {
    static const QMap<QString, QString> h{
        {QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded")},
        {QStringLiteral("Accept"), QStringLiteral("application/json")},
    };
    return h;
}

QString Constants::apiUrl() {
    auto &once = constants_detail::apiUrlOnce();
    if (!once) {
        const auto &source = constants_detail::hostSource();
        QString host = source ? source() : Settings::get(QStringLiteral("primary_host"));
        while (host.endsWith(QLatin1Char('/')))
            host.chop(1);
        if (!host.contains(QStringLiteral("://")))
            host.prepend(QStringLiteral("https://"));
        once = host + QStringLiteral("/api_web");
    }
    return *once;
}

void Constants::setActiveHostSource(std::function<QString()> source) {
    constants_detail::hostSource() = std::move(source);
}

void Constants::resetForTests() {
    constants_detail::apiUrlOnce().reset();
    constants_detail::hostSource() = nullptr;
}
