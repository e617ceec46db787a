#pragma once
// What the accounting service raises: a fixed message (or "Invalid response format") whose text
// form is "Exception: " + message. The controllers catch it; pages show their own messages.
#include <QString>
#include <stdexcept>

class AccountingException : public std::runtime_error {
public:
    explicit AccountingException(const QString &message, bool outcomeUnknown = false)
        : std::runtime_error((QStringLiteral("Exception: ") + message).toStdString()), m_message(message),
          m_outcomeUnknown(outcomeUnknown) {}
    const QString &message() const { return m_message; }
    QString text() const { return QString::fromStdString(what()); }
    // The request went out and no readable reply came: the backend may have done (or still be
    // doing) the work (GatewayReply::outcomeUnknown).
    bool outcomeUnknown() const { return m_outcomeUnknown; }

private:
    QString m_message;
    bool m_outcomeUnknown = false;
};
