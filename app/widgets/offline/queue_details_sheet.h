#pragma once
// The offline queue's details as a bottom sheet: pending and failed counts, the last sync, the
// queued writes, and "Sync Now". Built from the queue's state when it opens; the bar that opened it
// hands it the queue's state again as it changes (a sync ends), so it never lists what has gone.
#include <QByteArray>
#include <QList>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/offline/queued_operation.h"

class KButton;
class QScrollArea;

class QueueDetailsSheet : public QWidget {
    Q_OBJECT
public:
    QueueDetailsSheet(const Json &status, const QList<QueuedOperation> &pending, const QList<QueuedOperation> &failed,
                      bool syncing, std::function<void()> onSync, QWidget *parent = nullptr);

    // Shows this state of the queue in place of the one shown (nothing is redone when it is the
    // same). "Sync Now" keeps the keyboard; while `syncing` it is busy and takes no press.
    void refresh(const Json &status, const QList<QueuedOperation> &pending, const QList<QueuedOperation> &failed, bool syncing);

    // "Never", "Unknown", "Just now", "5m ago", "3h ago", "2d ago" from ISO-8601 text.
    static QString formatDateTime(const QString &iso, const QDateTime &now);

private:
    QScrollArea *m_scroll = nullptr;
    KButton *m_sync = nullptr;
    QByteArray m_shown; // what the shown state was made from
};

// The writes that failed three times, with "RETRY ALL", "DISCARD ALL" and a discard per record.
namespace FailedOperationsDialog {
QCoro::Task<> show();
} // namespace FailedOperationsDialog
