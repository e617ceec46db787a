#pragma once
// The error a platform plug-in raises when it cannot do what was asked.
#include <QString>
#include <stdexcept>

class PluginError : public std::runtime_error {
public:
    // Kinds of failure, as texts so callers can log them as they are.
    static constexpr const char *kUnavailable = "unavailable"; // the facility does not exist here
    static constexpr const char *kUnsupported = "unsupported"; // the platform has no configuration for it
    static constexpr const char *kRefused = "refused";         // the input was not accepted
    static constexpr const char *kFailed = "failed";           // the platform tried and failed

    PluginError(QString code, const QString &message)
        : std::runtime_error((code + ": " + message).toStdString()), m_code(std::move(code)), m_message(message) {}
    const QString &code() const { return m_code; }
    // What went wrong without its kind ("could not write ...: Permission denied"), for the user.
    const QString &message() const { return m_message; }

    static PluginError unavailable(const QString &what) {
        return PluginError(kUnavailable, what + " is not available on this platform");
    }

private:
    QString m_code;
    QString m_message;
};
