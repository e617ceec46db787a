#include "utils/offline_write_queue.h"

#include <QStringList>

#include "utils/backend_actions.h"

namespace offline_write_queue_detail {
IOfflineWriteQueue *g_queue = nullptr;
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
