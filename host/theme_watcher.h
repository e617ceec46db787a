#pragma once
// Follows the desktop's light/dark preference through the freedesktop settings portal on the
// session bus ("org.freedesktop.appearance" / "color-scheme": 1 dark, 2 light, 0 no preference).
// Without a session bus or portal the preference stays NoPreference and nothing changes.
#include <QObject>
#include <QVariant>

class QDBusPendingCallWatcher;
class QDBusVariant;

enum class ColorScheme { NoPreference, Dark, Light };

class ThemeWatcher : public QObject {
    Q_OBJECT
public:
    explicit ThemeWatcher(QObject *parent = nullptr);
    // Asks the portal once (without blocking) and subscribes to its change signal.
    void start();
    ColorScheme scheme() const { return m_scheme; }

    // The portal's value, however deeply it is wrapped in variants; anything else is NoPreference.
    static ColorScheme parseColorScheme(const QVariant &value);

Q_SIGNALS:
    void schemeChanged(ColorScheme scheme);

private Q_SLOTS:
    void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    void onReadFinished(QDBusPendingCallWatcher *watcher);
    void setScheme(ColorScheme scheme);

    ColorScheme m_scheme = ColorScheme::NoPreference;
};
