#pragma once
// Shares a text through the system's share facility and records every share with the backend
// ("share_log") for a privacy audit. Content with personal information needs a one-time consent
// and asks, per share, for an optional note and who it is shared with. When the system cannot
// share, a small dialog offers the clipboard, WhatsApp and e-mail.
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

struct ShareRequest {
    bool hasPersonalInfo = false;
    QString contentDescription;
    QString contentId;
    QString contentType; // "sports_event", "team_list", "referral_code", ...
    QString subject;
    QString text;
};

namespace PopiaShareHelper {
constexpr const char *kConsentKey = "popia_share_consent_ack";
constexpr const char *kConsentDateKey = "popia_share_consent_date";
// Whose acknowledgement it is: on a shared computer the next user is asked for their own.
constexpr const char *kConsentUserKey = "popia_share_consent_user";
constexpr const char *kWhatsAppChatHost = "wa.me";
constexpr const char *kWhatsAppWebHost = "web.whatsapp.com";

QCoro::Task<> share(ShareRequest request);

// The dialogs, as shown by share (tests drive them through KitModal).
QCoro::Task<bool> showConsentDialog();
struct RecipientResult {
    QString recipientNote;
    QString messageNote;
};
QCoro::Task<std::optional<RecipientResult>> showRecipientDialog(QString description);
// "success", or "unavailable" when closed without a choice.
QCoro::Task<QString> showWebShareDialog(QString text, QString subject);
// The audit record; nothing is sent without a selected school.
QCoro::Task<> logShare(ShareRequest request, QString method, QString recipientNote);
} // namespace PopiaShareHelper
