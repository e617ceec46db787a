#pragma once
// An offline queue that stores nothing and notes each action it was asked to keep, for tests of
// which writes may wait offline. It stands in for the real queue while it lives.
#include <QString>
#include <QStringList>

#include "utils/offline_write_queue.h"

class RecordingOfflineQueue : public IOfflineWriteQueue {
public:
    RecordingOfflineQueue() { IOfflineWriteQueue::setInstance(this); }
    ~RecordingOfflineQueue() override {
        if (IOfflineWriteQueue::instance() == this)
            IOfflineWriteQueue::setInstance(nullptr);
    }
    QCoro::Task<QString> queueOperation(QString endpoint, QString, Json, int, QString, QString) override {
        endpoints << endpoint;
        co_return QStringLiteral("op-") + QString::number(endpoints.size());
    }
    QStringList endpoints;
};
