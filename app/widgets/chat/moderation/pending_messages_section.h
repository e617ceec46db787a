#pragma once
// The room's held messages for a moderator, above the conversation: a collapsible orange block
// with one card per message and its decisions. Display only: the conversation screen carries
// the decisions out and keeps the list and flags.
#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/chat/pending_message_model.h"

class QScrollArea;

class PendingMessagesSection : public QWidget {
    Q_OBJECT
public:
    using OnModerate = std::function<void(const PendingMessageModel &m, const QString &action, std::optional<QString> reason)>;
    // `draftReasons`: by "pending_id", the reasons typed for reports that failed; `decidedOffline`:
    // the "pending_id"s whose decision is kept offline, shown waiting to be sent without buttons.
    PendingMessagesSection(QList<PendingMessageModel> pendingMessages, OnModerate onModerate, bool isExpanded,
                           std::function<void()> onToggleExpanded, bool isLoading, QHash<int, QString> draftReasons = {},
                           QSet<int> decidedOffline = {}, QWidget *parent = nullptr);

    static QColor roleColor(const QString &role);
    static char16_t mediaIcon(const QString &mediaType);

    // The cards scroll beyond this height (the screen gives a share of its own height).
    void setCardsMaximumHeight(int height);
    static constexpr int kDefaultCardsHeight = 240;

private:
    QScrollArea *m_cardsArea = nullptr;
};
