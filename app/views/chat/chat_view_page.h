#pragma once
// The screen of one chat room. While shown it is the chat controller's open room (cached then
// fresh messages, polling); it checks whether the user is blocked, shows moderators the room's
// held messages, pages back through older messages and sends what the composer holds, or
// submits it for approval in a moderated room. Closing it gives the room up.
#include <QHash>
#include <QSet>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/rx.h"
#include "models/chat/block_details_model.h"
#include "models/chat/chat_room_model.h"
#include "models/chat/pending_message_model.h"
#include "plugins/i_file_picker.h"
#include "utils/gateway/sent_for.h"
#include "views/chat/chat_ui.h"

class ChatMessageListView;
class ListEndFill;
class LoadFailedView;
class PendingMessagesSection;
class QLabel;
class QPlainTextEdit;
class QResizeEvent;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;
struct ChatMessageModel;

class ChatViewPage : public QWidget {
    Q_OBJECT
public:
    explicit ChatViewPage(ChatRoomModel room, QWidget *parent = nullptr);
    ~ChatViewPage() override;

    const ChatRoomModel &room() const { return m_room; }
    Rx<bool> isBlocked{false};
    Rx<std::optional<BlockDetailsModel>> blockDetails;
    Rx<QList<PendingMessageModel>> pendingMessages;
    Rx<bool> showPendingMessages{true};
    Rx<bool> isProcessingModeration{false};
    // Whether the newest read of the room's held messages got no answer: said with Retry, not as none held.
    Rx<bool> pendingLoadFailed{false};

    bool isTeacherOrAdmin() const;
    bool isParent() const { return !isTeacherOrAdmin(); }
    const std::optional<PickedFile> &selectedFile() const { return m_selectedFile; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    // How long the "loading older" bar stays once a page came, for the next one to take it over.
    static constexpr int kLoadingMoreLingerMs = 100;
    ChatMessageListView *messageList() const { return m_list; }
    QPlainTextEdit *composer() const { return m_input; }

    QCoro::Task<> pickAttachment();
    void removeAttachment();
    // Takes a picked file as the attachment, or refuses it (too large, unreadable) with a notice.
    void attachFile(const PickedFile &file);
    QCoro::Task<> sendMessage();
    QCoro::Task<bool> submitPendingMessage(QString text);
    // Whether the last submission went out and got no reply in time: the teacher may have it.
    bool lastSubmitGotNoReply() const { return m_submitGotNoReply; }
    QCoro::Task<> loadMoreMessages();
    QCoro::Task<> checkBlockStatus();
    QCoro::Task<> loadPendingMessages();
    QCoro::Task<> handleModerateMessage(PendingMessageModel m, QString action, std::optional<QString> reason);
    QCoro::Task<> showRoomInfo();

    // Actions of a message (bubbles and their sheet).
    QCoro::Task<> showMessageOptions(ChatMessageModel m);
    QCoro::Task<> showMessageInfo(ChatMessageModel m);
    QCoro::Task<> reportMessage(ChatMessageModel m);
    QCoro::Task<> retryMessage(ChatMessageModel m);
    QCoro::Task<> openAttachment(QString address, QString name);
    QCoro::Task<> downloadFile(QString address, QString name);

    // One label and value row of the info dialogs.
    static QWidget *infoRow(const QString &label, const QString &value);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void open();
    // Shown again (the page above it closed), it opens its room again when the controller holds
    // another opening: a conversation opened over it took the room, and closing it left none.
    void reopenIfShownAgain();
    int pendingCardsHeight() const;
    void rebuildComposerArea();
    void rebuildPendingSection();
    void refocusPendingSection(const QString &name, Qt::FocusReason reason);
    void rebuildRecipients();
    void showMessages();
    void refreshSendButton();
    // Whether this is the conversation shown and its room the one the chat controller has open:
    // only then does it ask for older messages.
    bool shownWithItsRoom() const;
    QWidget *buildMessageInput();

    ChatRoomModel m_room;
    // The session and school the room was opened at: once either changes, nothing is sent from it.
    const SentFor m_openedFor = SentFor::now();
    std::optional<PickedFile> m_selectedFile;
    bool m_isLoadingMore = false;
    bool m_olderEnded = false; // the last older page added no messages: the oldest end, or no answer
    bool m_opened = false;
    quint64 m_roomOpening = 0; // the chat controller's opening this page made last
    bool m_submitGotNoReply = false;
    bool m_submitQueued = false; // the last submission was kept offline to be sent later
    QHash<int, QString> m_unsentReasons; // by "pending_id": a report's reason, kept until the report is taken
    QSet<int> m_decidedOffline;          // by "pending_id": held messages whose decision the offline queue holds

    QVBoxLayout *m_pendingHolder = nullptr;
    LoadFailedView *m_pendingFailed = nullptr;
    PendingMessagesSection *m_pendingSection = nullptr;
    QStackedWidget *m_listStack = nullptr;
    QLabel *m_messagesSaved = nullptr;
    ChatMessageListView *m_list = nullptr;
    // While the top of the conversation is in sight, the page before the oldest message is asked
    // for: a history the messages shown do not fill (a tall window) has no scroll to ask for it.
    ListEndFill *m_fill = nullptr;
    QWidget *m_loadingMore = nullptr;
    // Hides the "loading older" bar a moment after a page came: pages loaded one after another
    // keep it shown throughout rather than taking it off and on again with each one.
    QTimer *m_loadingMoreEnd = nullptr;
    QVBoxLayout *m_composerArea = nullptr;
    QWidget *m_warning = nullptr;
    QWidget *m_composerBox = nullptr;
    QWidget *m_recipients = nullptr;
    QWidget *m_fileChip = nullptr;
    ChatUi::OneLineLabel *m_fileName = nullptr;
    QLabel *m_fileSize = nullptr;
    QLabel *m_fileIcon = nullptr;
    QPlainTextEdit *m_input = nullptr;
    QToolButton *m_send = nullptr;
    QWidget *m_sendBusy = nullptr;
};
