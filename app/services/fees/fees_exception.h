#pragma once
// What the awaitable fee operations raise: a fixed message whose text form is
// "Exception: " + message. Screens show the text form, or message() without the prefix.
#include <QString>
#include <stdexcept>

class FeesException : public std::runtime_error {
public:
    explicit FeesException(const QString &message, bool outcomeUnknown = false, const QString &refusal = QString(),
                           const QString &cause = QString(), bool refusalShown = false)
        : std::runtime_error((QStringLiteral("Exception: ") + message).toStdString()), m_message(message),
          m_outcomeUnknown(outcomeUnknown), m_refusal(refusal), m_cause(cause), m_refusalShown(refusalShown) {}
    const QString &message() const { return m_message; }
    QString text() const { return QString::fromStdString(what()); }
    // The request went out and no readable reply came: the backend may have done (or still be
    // doing) the work (GatewayReply::outcomeUnknown).
    bool outcomeUnknown() const { return m_outcomeUnknown; }
    // A write the backend refused: its own reason (else the operation's fixed failure message),
    // which the message ("Invalid response format") does not carry. Empty for any other failure.
    const QString &refusal() const { return m_refusal; }
    // Why the call failed in the user's words (the server could not be reached, the backend's
    // reason for turning it down), where the message would only restate the screen's lead.
    const QString &cause() const { return m_cause; }
    // A refusal whose reason ("desc") the gateway has shown already in its notice: the screen does
    // not say it a second time.
    bool refusalShown() const { return m_refusalShown; }
    // What a screen says of a caught error, after its own lead ("Error loading data: "): a
    // refusal's reason, else the cause, else the message, without a second lead of its own.
    static QString shownText(const std::exception &error) {
        if (const auto *fees = dynamic_cast<const FeesException *>(&error))
            return !fees->m_refusal.isEmpty() ? fees->m_refusal : !fees->m_cause.isEmpty() ? fees->m_cause : fees->m_message;
        return withoutLead(QString::fromUtf8(error.what()));
    }
    // A failure text without its leading "Exception: " or "Error: ", which a screen's own lead
    // would say twice.
    static QString withoutLead(QString text) {
        for (;;) {
            if (text.startsWith(QLatin1String("Exception: ")))
                text.remove(0, 11);
            else if (text.startsWith(QLatin1String("Error: ")))
                text.remove(0, 7);
            else
                return text;
        }
    }
    // Whether a caught error is a FeesException of that kind.
    static bool outcomeUnknownOf(const std::exception &error) {
        const auto *fees = dynamic_cast<const FeesException *>(&error);
        return fees && fees->outcomeUnknown();
    }
    static bool refusalShownOf(const std::exception &error) {
        const auto *fees = dynamic_cast<const FeesException *>(&error);
        return fees && fees->refusalShown();
    }

private:
    QString m_message;
    bool m_outcomeUnknown = false;
    QString m_refusal;
    QString m_cause;
    bool m_refusalShown = false;
};
