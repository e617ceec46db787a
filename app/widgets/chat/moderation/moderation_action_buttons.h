#pragma once
// The three decisions on a held message: allow it into the class chat, answer the sender
// privately, or report (and so block) the sender. Each is confirmed in a dialog first; while a
// decision is carried out only a progress indicator shows.
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/chat/pending_message_model.h"

class ModerationActionButtons : public QWidget {
    Q_OBJECT
public:
    using OnAction = std::function<void(const QString &action, std::optional<QString> reason)>;
    // `draftReason`: a report reason typed for a report that failed, offered again in its dialog.
    // `decided`: a decision on it is kept offline, so the buttons are shown off.
    ModerationActionButtons(const PendingMessageModel &message, OnAction onAction, bool isLoading, QString draftReason = {},
                            bool decided = false, QWidget *parent = nullptr);

    QCoro::Task<> showAllowConfirmation();
    QCoro::Task<> showReplyPrivateConfirmation();
    QCoro::Task<> showReportDialog();

private:
    PendingMessageModel m_message;
    OnAction m_onAction;
    QString m_draftReason;
};
