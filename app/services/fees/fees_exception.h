#pragma once
// What the awaitable fee operations raise: a fixed message whose text form is
// "Exception: " + message. Screens show the text form, or message() without the prefix.
#include <QString>
#include <stdexcept>

class FeesException : public std::runtime_error {
public:
    explicit FeesException(const QString &message, bool outcomeUnknown = false, const QString &refusal = QString())
        : std::runtime_error((QStringLiteral("Exception: ") + message).toStdString()), m_message(message),
          m_outcomeUnknown(outcomeUnknown), m_refusal(refusal) {}
    const QString &message() const { return m_message; }
    QString text() const { return QString::fromStdString(what()); }
    // The request went out and no readable reply came: the backend may have done (or still be
    // doing) the work (GatewayReply::outcomeUnknown).
    bool outcomeUnknown() const { return m_outcomeUnknown; }
    // A write the backend refused: its own reason (else the operation's fixed failure message),
    // which the message ("Invalid response format") does not carry. Empty for any other failure.
    const QString &refusal() const { return m_refusal; }
    // What a screen says of a caught error: a refusal's reason, else the text form.
    static QString shownText(const std::exception &error) {
        if (const auto *fees = dynamic_cast<const FeesException *>(&error))
            return fees->m_refusal.isEmpty() ? fees->text() : fees->m_refusal;
        return QString::fromUtf8(error.what());
    }
    // Whether a caught error is a FeesException of that kind.
    static bool outcomeUnknownOf(const std::exception &error) {
        const auto *fees = dynamic_cast<const FeesException *>(&error);
        return fees && fees->outcomeUnknown();
    }

private:
    QString m_message;
    bool m_outcomeUnknown = false;
    QString m_refusal;
};
