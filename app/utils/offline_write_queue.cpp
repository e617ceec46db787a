#include "utils/offline_write_queue.h"

#include <QStringList>

#include "core/secret_mask.h"
#include "utils/backend_actions.h"

namespace offline_write_queue_detail {
IOfflineWriteQueue *g_queue = nullptr;

// A field sent as JSON text ("{\"password\":\"x\"}"): the value it holds, else null.
Json heldJson(const Json &v) {
    if (!v.is_string())
        return Json();
    // Looked at before any copy: a field may be a file's bytes as base64.
    const std::string &text = v.get_ref<const std::string &>();
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || (text[first] != '{' && text[first] != '['))
        return Json();
    auto parsed = tryParseJson(QByteArray::fromStdString(text));
    return parsed ? std::move(*parsed) : Json();
}

bool holdsCode(const Json &v, int depth) {
    if (depth > kMaxJsonDepth + 8)
        return false;
    if (const Json held = heldJson(v); !held.is_null())
        return holdsCode(held, depth + 1);
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            const Json &value = it.value();
            const bool blank = value.is_null() || (value.is_string() && value.get_ref<const std::string &>().empty());
            if (!blank && SecretMask::isOneTimeCodeKey(QString::fromStdString(it.key())))
                return true;
            if (holdsCode(value, depth + 1))
                return true;
        }
    } else if (v.is_array()) {
        for (const auto &item : v)
            if (holdsCode(item, depth + 1))
                return true;
    }
    return false;
}
bool blank(const Json &value) { return value.is_null() || (value.is_string() && value.get_ref<const std::string &>().empty()); }

bool holdsSecret(const Json &v, int depth) {
    if (depth > kMaxJsonDepth + 8)
        return false;
    // Inside JSON text every secret name counts, the session's "token" too: it would be stored.
    if (const Json held = heldJson(v); !held.is_null())
        return holdsSecret(held, depth + 1);
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!blank(it.value()) && IOfflineWriteQueue::isSecretName(QString::fromStdString(it.key())))
                return true;
            if (holdsSecret(it.value(), depth + 1))
                return true;
        }
    } else if (v.is_array()) {
        for (const auto &item : v)
            if (holdsSecret(item, depth + 1))
                return true;
    }
    return false;
}
} // namespace offline_write_queue_detail

bool IOfflineWriteQueue::carriesOneTimeCode(const Json &params) { return offline_write_queue_detail::holdsCode(params, 0); }

bool IOfflineWriteQueue::isSecretName(const QString &name) {
    // The idempotency key is the write's identity, not a credential: it is replayed with the write.
    return name.compare(QLatin1String("idempotency_key"), Qt::CaseInsensitive) != 0 && SecretMask::isSecretKey(name);
}

bool IOfflineWriteQueue::carriesSecret(const Json &params, const QString &sessionToken) {
    if (!params.is_object())
        return false;
    for (auto it = params.begin(); it != params.end(); ++it) {
        const Json &value = it.value();
        // The session's own token is the gateway's field: the replay puts the current one in its place.
        if (it.key() == "token" && (offline_write_queue_detail::blank(value) || (value.is_string() && jsonString(value) == sessionToken)))
            continue;
        if (!offline_write_queue_detail::blank(value) && isSecretName(QString::fromStdString(it.key())))
            return true;
        if (offline_write_queue_detail::holdsSecret(value, 1))
            return true;
    }
    return false;
}

bool IOfflineWriteQueue::isFinancialEndpoint(const QString &endpoint) {
    static const QStringList words = {"payment", "invoice",     "fee",      "exemption", "credit", "debit",
                                      "transaction", "order",   "purchase", "refund",    "netcash", "ozow",
                                      "marketplace_create", "pos_create", "pos_process", "buycreditpoints"};
    const QString lower = endpoint.toLower();
    for (const auto &w : words)
        if (lower.contains(w))
            return true;
    // Accounting writes: never queued, so a retried entry cannot be created twice by a flush.
    static const QStringList accountingWrites = {"acc_createJournalEntry", "acc_createAccount", "acc_updateAccount",
                                                 "acc_createBankAccount", "acc_updateBankAccount", "acc_saveSetupStep"};
    if (accountingWrites.contains(endpoint))
        return true;
    // Fee, payment and accounting writes whose names hold none of the words.
    return BackendActions::isMoneyWrite(endpoint);
}

void IOfflineWriteQueue::setInstance(IOfflineWriteQueue *queue) { offline_write_queue_detail::g_queue = queue; }
IOfflineWriteQueue *IOfflineWriteQueue::instance() { return offline_write_queue_detail::g_queue; }

QSet<QString> IOfflineWriteQueue::unsentValuesOf(const QString &endpoint, std::string_view field) {
    const IOfflineWriteQueue *queue = instance();
    return queue ? queue->unsentValues(endpoint, field) : QSet<QString>();
}
