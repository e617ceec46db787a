#pragma once
// An offline queue that stores nothing and notes each action it was asked to keep, for tests of
// which writes may wait offline. It stands in for the real queue while it lives; the writes it
// holds count as unsent until a test takes them out of `params` (sent, or discarded).
#include <QList>
#include <QString>
#include <QStringList>

#include "utils/offline_write_queue.h"
#include "utils/type_util.h"

class RecordingOfflineQueue : public IOfflineWriteQueue {
public:
    RecordingOfflineQueue() { IOfflineWriteQueue::setInstance(this); }
    ~RecordingOfflineQueue() override {
        if (IOfflineWriteQueue::instance() == this)
            IOfflineWriteQueue::setInstance(nullptr);
    }
    QCoro::Task<QString> queueOperation(QString endpoint, QString, Json p, int, QString, QString) override {
        endpoints << endpoint;
        params.append({endpoint, std::move(p)});
        co_return QStringLiteral("op-") + QString::number(endpoints.size());
    }
    QSet<QString> unsentValues(const QString &endpoint, std::string_view field) const override {
        QSet<QString> out;
        for (const auto &[e, p] : params)
            if (e == endpoint && !TypeUtil::field(p, field).is_null())
                out.insert(TypeUtil::textForm(TypeUtil::field(p, field)));
        return out;
    }
    QStringList endpoints;
    QList<std::pair<QString, Json>> params; // the writes held, in the order kept
};
