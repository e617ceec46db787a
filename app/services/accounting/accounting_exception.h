#pragma once
// What the accounting service raises: a fixed message (or "Invalid response format") whose text
// form is "Exception: " + message. The controllers catch it; pages show their own messages.
#include <QString>
#include <stdexcept>

class AccountingException : public std::runtime_error {
public:
    explicit AccountingException(const QString &message)
        : std::runtime_error((QStringLiteral("Exception: ") + message).toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }
    QString text() const { return QString::fromStdString(what()); }

private:
    QString m_message;
};
