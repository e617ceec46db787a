#pragma once
// What the awaitable fee operations raise: a fixed message whose text form is
// "Exception: " + message. Screens show the text form, or message() without the prefix.
#include <QString>
#include <stdexcept>

class FeesException : public std::runtime_error {
public:
    explicit FeesException(const QString &message)
        : std::runtime_error((QStringLiteral("Exception: ") + message).toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }
    QString text() const { return QString::fromStdString(what()); }

private:
    QString m_message;
};
