#pragma once
// The moderator's queue across rooms (the rooms screen's Pending tab): totals, a room filter and
// one card per waiting message with its urgency, approved or rejected from the card.
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/chat/chat_pending_message_model.h"
#include "utils/gateway/sent_for.h"
#include "widgets/utils/keyboard_keeper.h"
#include "widgets/utils/write_in_flight.h"

class CardListFrame;
class QComboBox;
class QKeyEvent;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

class ModerationQueuePage : public QWidget {
    Q_OBJECT
public:
    explicit ModerationQueuePage(QWidget *parent = nullptr);

    // The room filter's entries: the room's name as their text, its waiting messages under this role.
    static constexpr int PendingCountRole = Qt::UserRole + 1;
    enum class Urgency { Low, Medium, High };
    static Urgency urgencyOf(int minutes);
    static QString urgencyText(Urgency u); // "low", "medium", "high"
    static QColor urgencyColor(int minutes);
    static QString formatDuration(int minutes); // "1 min", "45 mins", "1 hour", "2 hours"

    QComboBox *roomFilter() const { return m_filter; }
    std::optional<QString> selectedRoomId() const { return m_selectedRoomId; }
    void chooseRoom(std::optional<QString> roomId);

    QCoro::Task<> initializeData();
    QCoro::Task<> handleRefresh(); // the list and the totals; F5 on the page
    QCoro::Task<> approveMessage(ChatPendingMessageModel m);
    QCoro::Task<> rejectMessage(ChatPendingMessageModel m);

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    QCoro::Task<> decisionGotNoReply();
    // A decision answered while the queue is shown for its school: a failure said (the queue read
    // again when no reply came), one kept offline shown waiting. True when the school has taken it.
    QCoro::Task<bool> decisionTaken(bool ok, qint64 messageId, QString failed, QString offlineWhat);
    QCoro::Task<> askForList(std::optional<int> room);
    void rebuildStats();
    void rebuildList();
    QWidget *card(const ChatPendingMessageModel &m);
    // Empties the list and forgets the messages its cards were built for.
    void forgetCards();

    bool m_isInitialized = false;
    SentFor m_listedFor; // the session and school the list shown was asked for
    std::optional<QString> m_selectedRoomId;
    QWidget *m_stats = nullptr;
    QVBoxLayout *m_statsRow = nullptr;
    QWidget *m_filterRow = nullptr;
    QComboBox *m_filter = nullptr;
    QStackedWidget *m_stack = nullptr;
    CardListFrame *m_frame = nullptr; // the cards, in m_scroll
    QScrollArea *m_scroll = nullptr;
    // The messages the cards were listed for, in order, and each one's card once built: a decision
    // removes one card (its row joins m_gone), not all of them.
    QList<ChatPendingMessageModel> m_shown;
    QList<QPointer<QWidget>> m_shownCards;
    QSet<int> m_gone;
    // Per message id: one decision at a time, so Approve twice, or Approve then Reject, sends one.
    QHash<qint64, WriteInFlight> m_moderating;
    // Per message id: the reason of a rejection that failed, offered again in the next try.
    QHash<qint64, QString> m_unsentReasons;
    // Message ids whose decision the offline queue holds: their cards wait without buttons.
    QSet<qint64> m_decidedOffline;
    KeyboardKeeper m_keyboard{nullptr}; // a card's button keeps the keyboard as the cards are built again
    void showDecidedOffline(qint64 messageId);
};

// The reject dialog: a reason from the list, or "Other" with free text. Answers {"confirm": false}
// from Cancel and {"confirm": true, "reason": text or null} from Reject; none when dismissed.
// `draft`: the reason of an earlier try, shown chosen (a reason not in the list as "Other" text).
namespace RejectMessageDialog {
QCoro::Task<std::optional<Json>> show(std::optional<QString> draft = std::nullopt);
const QStringList &reasons();
} // namespace RejectMessageDialog
