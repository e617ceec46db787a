#pragma once
// What the awaitable fee operations raise: a fixed message whose text form is
// "Exception: " + message. Screens show the text form, or message() without the prefix.
#include <QString>
#include <stdexcept>

class FeesException : public std::runtime_error {
public:
    explicit FeesException(const QString &message, bool outcomeUnknown = false)
        : std::runtime_error((QStringLiteral("Exception: ") + message).toStdString()), m_message(message),
          m_outcomeUnknown(outcomeUnknown) {}
    const QString &message() const { return m_message; }
    QString text() const { return QString::fromStdString(what()); }
    // The request went out and no readable reply came: the backend may have done (or still be
    // doing) the work (GatewayReply::outcomeUnknown).
    bool outcomeUnknown() const { return m_outcomeUnknown; }
    // Whether a caught error is a FeesException of that kind.
    static bool outcomeUnknownOf(const std::exception &error) {
        const auto *fees = dynamic_cast<const FeesException *>(&error);
        return fees && fees->outcomeUnknown();
    }

private:
    QString m_message;
    bool m_outcomeUnknown = false;
};
