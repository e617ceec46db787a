/*
 * Reads the desktop colour scheme over D-Bus and reports changes to it. start() subscribes to the
 * change signal and then sends one asynchronous read; the reply and later signals both go through
 * parseColorScheme into setScheme, which alone updates the stored value and emits schemeChanged.
 */
#include "theme_watcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace theme_watcher_detail {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
constexpr int kReadTimeoutMs = 2000;
} // namespace theme_watcher_detail

ThemeWatcher::ThemeWatcher(QObject *parent) : QObject(parent) {}

ColorScheme ThemeWatcher::parseColorScheme(const QVariant &value) {
    // At most four wrappers are peeled; a value wrapped deeper fails the type test below and gives
    // NoPreference.
    QVariant v = value;
    // The older Read method wraps the value twice; the signal once.
    for (int depth = 0; depth < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        v = v.value<QDBusVariant>().variant();
    const int type = v.metaType().id();
    // Checked before toUInt(), which would also convert other types: the string "1" would
    // otherwise become Dark.
    if (type != QMetaType::UInt && type != QMetaType::Int && type != QMetaType::UShort && type != QMetaType::UChar)
        return ColorScheme::NoPreference;
    switch (v.toUInt()) {
    case 1: return ColorScheme::Dark;
    case 2: return ColorScheme::Light;
    default: return ColorScheme::NoPreference;
    }
}

void ThemeWatcher::start() {
    using namespace theme_watcher_detail;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the read is sent, so a change made while the reply is pending is not
    // missed.
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << kNamespace << kKey;
    // Asynchronous, so a slow or absent portal never delays the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kReadTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &ThemeWatcher::onReadFinished);
}

void ThemeWatcher::onReadFinished(QDBusPendingCallWatcher *watcher) {
    // Deferred because the watcher is still emitting finished here.
    watcher->deleteLater();
    QDBusPendingReply<QVariant> reply = *watcher;
    if (reply.isError())
        return; // no portal or no such setting: the frame keeps the system default
    setScheme(parseColorScheme(reply.value()));
}

void ThemeWatcher::onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value) {
    // The signal covers other settings too, so both namespace and key must match.
    if (ns == theme_watcher_detail::kNamespace && key == theme_watcher_detail::kKey)
        setScheme(parseColorScheme(QVariant::fromValue(value)));
}

void ThemeWatcher::setScheme(ColorScheme scheme) {
    // As m_scheme starts as NoPreference, a first reply of 0 emits nothing.
    if (scheme == m_scheme)
        return;
    // Stored before the emit, so a slot calling scheme() sees the new value.
    m_scheme = scheme;
    Q_EMIT schemeChanged(scheme);
}
