#pragma once
// What the accounting service raises: a fixed message (or "Invalid response format") whose text
// form is "Exception: " + message. The controllers catch it; pages show their own messages.
#include <QString>
#include <stdexcept>

class AccountingException : public std::runtime_error {
public:
    explicit AccountingException(const QString &message, bool outcomeUnknown = false, const QString &reason = QString(),
                                 bool reasonShown = false)
        : std::runtime_error((QStringLiteral("Exception: ") + message).toStdString()), m_message(message),
          m_outcomeUnknown(outcomeUnknown), m_reason(reason), m_reasonShown(reasonShown) {}
    const QString &message() const { return m_message; }
    QString text() const { return QString::fromStdString(what()); }
    // The request went out and no readable reply came: the backend may have done (or still be
    // doing) the work (GatewayReply::outcomeUnknown).
    bool outcomeUnknown() const { return m_outcomeUnknown; }
    // A refusal's own words ("desc", else "message"), empty when it gave none; and whether the
    // gateway has shown them already (its "desc" toast), so a page does not say them again.
    const QString &reason() const { return m_reason; }
    bool reasonShown() const { return m_reasonShown; }

private:
    QString m_message;
    bool m_outcomeUnknown = false;
    QString m_reason;
    bool m_reasonShown = false;
};
