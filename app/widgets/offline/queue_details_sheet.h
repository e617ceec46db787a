#pragma once
// The offline queue's details as a bottom sheet: pending and failed counts, the last sync, the
// queued writes, and "Sync Now". A snapshot: it is built once and not rebuilt.
#include <QList>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/offline/queued_operation.h"

class QueueDetailsSheet : public QWidget {
    Q_OBJECT
public:
    QueueDetailsSheet(const Json &status, const QList<QueuedOperation> &pending, const QList<QueuedOperation> &failed,
                      bool syncing, std::function<void()> onSync, QWidget *parent = nullptr);

    // "Never", "Unknown", "Just now", "5m ago", "3h ago", "2d ago" from ISO-8601 text.
    static QString formatDateTime(const QString &iso, const QDateTime &now);
};

// The writes that failed three times, with "RETRY ALL", "DISCARD ALL" and a discard per record.
namespace FailedOperationsDialog {
QCoro::Task<> show();
} // namespace FailedOperationsDialog
