#include "views/chat/chat_view_page.h"

#include <algorithm>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <utility>

#include "controllers/channels/channel_controller.h"
#include "controllers/chat/chat_controller.h"
#include "controllers/chat/chat_roles.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "services/chat/chat_attachments.h"
#include "services/chat/chat_moderation_service.h"
#include "ui/after_frame.h"
#include "ui/navigator.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "utils/offline_write_queue.h"
#include "views/chat/chat_message_list.h"
#include "views/chat/chat_ui.h"
#include "views/chat/image_viewer_dialog.h"
#include "widgets/buttons/k_button.h"
#include "widgets/chat/moderation/blocked_user_warning.h"
#include "widgets/chat/moderation/pending_messages_section.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_keyboard.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/list_end_fill.h"

namespace chat_view_page_detail {
// The composer: Enter sends, Shift+Enter starts a new line, Tab moves on.
class ComposerEdit : public QPlainTextEdit {
public:
    std::function<void()> onSubmit;
    ComposerEdit() { setTabChangesFocus(true); }

protected:
    void keyPressEvent(QKeyEvent *e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & Qt::ShiftModifier)) {
            if (onSubmit)
                onSubmit();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
};

UserModel user() {
    auto *u = Di::tryFind<UserController>();
    return u ? u->sessionUser.get() : UserModel();
}
ChannelsModel school() {
    auto *c = Di::tryFind<ChannelController>();
    return c ? c->selectedChannel.get() : ChannelsModel();
}
int whole(const QString &text) { return text.trimmed().toInt(); }
QString userName() {
    const QString name = user().name;
    return name.isNull() ? QStringLiteral("Unknown") : name;
}

// A send that went out and got no reply in time may have been posted: a second one would show twice.
QString sendNoReplyText() {
    return QStringLiteral("No reply came in time: your message may have been sent. Please check the conversation before "
                          "sending it again.");
}

// A submission for approval that got no reply in time may be with the teacher: a second would hold it twice.
QString submitNoReplyText() {
    return QStringLiteral("No reply came in time: your message may have been submitted for teacher approval. Please check "
                          "with the teacher before sending it again.");
}

QString reportNoReplyText() {
    return QStringLiteral("No reply came in time: the message may have been reported for review. Please check with the school "
                          "before reporting it again.");
}

// A send (or retry) that failed after its conversation was left is still said, to the session and
// school it went out for (not to the next one after a sign-out, nor at another school); its failed
// copy, when kept, waits in the room.
void sayFailedAfterLeaving(const QString &roomName, const SentFor &sentFor) {
    if (!sentFor.stillHere())
        return;
    const ChatController &chat = ChatController::to();
    QString text;
    if (chat.lastSendGotNoReply())
        text = sendNoReplyText();
    else if (chat.lastSendKeptForRoomLeft())
        text = QStringLiteral("Your message in ") + roomName + QStringLiteral(" was not sent. Open the chat to send it again.");
    else
        text = QStringLiteral("Your message in ") + roomName + QStringLiteral(" was not sent. Please try again.");
    ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"), text);
}

// A decision on a held message that failed after the conversation was left is still said (to the
// moderator who took it, at the same school): the message is still held.
void sayDecisionFailedAfterLeaving(const Json &answer, const QString &fallback, const SentFor &sentFor) {
    if (answer.value("success", Json()) == Json(true) || !sentFor.stillHere() || answer.value("message_shown", Json()) == Json(true))
        return;
    const Json message = answer.value("message", Json());
    ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"),
                  message.is_string() ? QString::fromStdString(message.get<std::string>()) : fallback);
}

char16_t fileIcon(const QString &name) {
    const QString ext = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    if (ext == QLatin1String("pdf"))
        return 0xe415; // picture_as_pdf
    if (ext == QLatin1String("doc") || ext == QLatin1String("docx"))
        return 0xe873; // description
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("png") || ext == QLatin1String("gif"))
        return MaterialIcons::image;
    return 0xe226; // attach_file
}

// Hands an attachment's address to the system's own application: true once it was opened. An
// address no application takes is not handed over, nor is any once the page has closed.
QCoro::Task<bool> launchExternally(QString address, QPointer<ChatViewPage> page) {
    auto launcher = Plugins::get<IUrlLauncher>();
    const QUrl url(address);
    bool can = false;
    if (launcher && !address.isEmpty())
        can = co_await launcher->canLaunch(url);
    if (!page || !can)
        co_return false;
    bool launched = false; // assigned, not initialised, for GCC 12 (see sendMessage)
    launched = co_await launcher->launch(url, LaunchMode::ExternalApplication);
    co_return launched;
}
} // namespace chat_view_page_detail

ChatViewPage::ChatViewPage(ChatRoomModel room, QWidget *parent) : QWidget(parent), m_room(std::move(room)) {
    using namespace chat_view_page_detail;
    setObjectName(QStringLiteral("chatViewPage"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#chatViewPage{background:white;}"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);

    // App bar
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("chatAppBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#chatAppBar{background:#3279B6;}"));
    auto *bl = new QHBoxLayout(bar);
    bl->setContentsMargins(8, 8, 8, 8);
    auto *back = ChatUi::iconButton(MaterialIcons::arrowBack, QStringLiteral("Back"), Qt::white, [] { Navigator::instance().back(); });
    back->setObjectName(QStringLiteral("backButton"));
    bl->addWidget(back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    // A long room name is cut, never widening the page past a small window.
    auto *title = ChatUi::oneLine(m_room.getDisplayName(), 18, Qt::white, 600);
    title->setObjectName(QStringLiteral("chatTitle"));
    KitAccessibility::setRole(title, QAccessible::Heading);
    titles->addWidget(title);
    if (!m_room.roomDescription.isNull()) {
        // A long word in it (a pasted link) breaks over lines rather than widening the page.
        auto *desc = ChatUi::wrapping(m_room.roomDescription, 12, QColor(255, 255, 255, 200));
        desc->setObjectName(QStringLiteral("chatDescription"));
        titles->addWidget(desc);
    }
    bl->addLayout(titles, 1);
    auto *info = ChatUi::iconButton(MaterialIcons::info, QStringLiteral("Room Info"), Qt::white,
                                    [this] { fireAndForget(showRoomInfo(), QStringLiteral("room info")); });
    info->setObjectName(QStringLiteral("roomInfoButton"));
    bl->addWidget(info);
    l->addWidget(bar);

    // Held messages (teachers and administrators), the parents' notice
    m_pendingHolder = new QVBoxLayout;
    l->addLayout(m_pendingHolder);
    // Held messages that could not be read are said, with Retry, rather than shown as none held.
    m_pendingFailed = new LoadFailedView(QStringLiteral("Could not load the messages waiting for approval."),
                                         {.form = LoadFailedOptions::Form::Inline,
                                          .button = LoadFailedOptions::Button::Plain,
                                          .objectName = QStringLiteral("pendingLoadFailed"),
                                          .retryName = QStringLiteral("pendingRetry"),
                                          .onRetry = [self = QPointer<ChatViewPage>(this)] {
                                              if (self)
                                                  fireAndForget(self->loadPendingMessages(), QStringLiteral("pending retry"));
                                          }});
    m_pendingFailed->setContentsMargins(12, 6, 12, 6);
    m_pendingFailed->hide();
    l->addWidget(m_pendingFailed);
    if (!m_room.isModerator && isParent()) {
        auto *band = new QWidget;
        band->setObjectName(QStringLiteral("parentsNotice"));
        band->setAttribute(Qt::WA_StyledBackground, true);
        band->setStyleSheet(QStringLiteral("#parentsNotice{background:#FFF3E0;}"));
        auto *nl = new QHBoxLayout(band);
        nl->addWidget(MaterialIcons::label(MaterialIcons::info, 18, ChatUi::orange));
        nl->addWidget(ChatUi::label(QStringLiteral("Messages from parents require teacher approval before appearing in the chat"),
                                    13, QColor::fromRgba(0xFF5D4037)),
                      1);
        l->addWidget(band);
    }

    // Messages
    m_listStack = new QStackedWidget;
    m_listStack->addWidget(ChatUi::spinner());
    m_listStack->addWidget(ChatUi::emptyState(0xe0cb, ChatUi::grey, QStringLiteral("No messages yet"),
                                              QStringLiteral("Be the first to send a message!")));
    m_list = new ChatMessageListView;
    // Over the list's top edge, shown while an older page loads: it never resizes the list,
    // which would lay every row out again, and the list keeps the rows beneath it painted.
    m_loadingMore = m_list->olderBar();
    m_loadingMoreEnd = new QTimer(this);
    m_loadingMoreEnd->setSingleShot(true);
    m_loadingMoreEnd->setInterval(kLoadingMoreLingerMs);
    connect(m_loadingMoreEnd, &QTimer::timeout, m_loadingMore, &QWidget::hide);
    m_listStack->addWidget(m_list);
    // A first page that got no answer is said, with Retry, rather than shown as an empty room.
    m_listStack->addWidget(new LoadFailedView(QStringLiteral("Could not load the messages. Please try again."),
                                              {.objectName = QStringLiteral("messagesLoadFailed"),
                                               .retryName = QStringLiteral("messagesRetry"),
                                               .onRetry = [self = QPointer<ChatViewPage>(this)] {
                                                   if (self)
                                                       fireAndForget(ChatController::to().loadMessages(std::nullopt, true),
                                                                     QStringLiteral("messages retry"));
                                               },
                                               .icon = true,
                                               .fill = true}));
    m_messagesSaved = ChatUi::savedCopyNotice(
        QStringLiteral("messagesSavedNotice"),
        QStringLiteral("Could not load new messages. Showing those saved on this computer; they may be out of date."));
    l->addWidget(m_messagesSaved);
    l->addWidget(m_listStack, 1);

    // Composer area
    auto *composerHolder = new QWidget;
    m_composerArea = new QVBoxLayout(composerHolder);
    m_composerArea->setContentsMargins(0, 0, 0, 0);
    m_composerBox = buildMessageInput();
    m_composerArea->addWidget(m_composerBox);
    l->addWidget(composerHolder);

    ChatController &chat = ChatController::to();
    connect(&chat.messages, &Notifier::changed, this, &ChatViewPage::showMessages);
    connect(&chat.isLoadingMessages, &Notifier::changed, this, &ChatViewPage::showMessages);
    connect(&chat.messagesLoadFailed, &Notifier::changed, this, &ChatViewPage::showMessages);
    connect(&chat.messagesFromSaved, &Notifier::changed, this, &ChatViewPage::showMessages);
    connect(&chat.roomsSending, &Notifier::changed, this, &ChatViewPage::refreshSendButton);
    connect(&chat.selectedRecipients, &Notifier::changed, this, &ChatViewPage::rebuildRecipients);
    connect(&Navigator::instance(), &Navigator::routeChanged, this, &ChatViewPage::reopenIfShownAgain);
    connect(&isBlocked, &Notifier::changed, this, &ChatViewPage::rebuildComposerArea);
    connect(&blockDetails, &Notifier::changed, this, &ChatViewPage::rebuildComposerArea);
    connect(&pendingMessages, &Notifier::changed, this, &ChatViewPage::rebuildPendingSection);
    connect(&showPendingMessages, &Notifier::changed, this, &ChatViewPage::rebuildPendingSection);
    connect(&isProcessingModeration, &Notifier::changed, this, &ChatViewPage::rebuildPendingSection);
    connect(&pendingLoadFailed, &Notifier::changed, this, [this] { m_pendingFailed->setVisible(pendingLoadFailed.get()); });
    connect(m_list, &ChatMessageListView::nearOldestEnd, this,
            [this] { fireAndForget(loadMoreMessages(), QStringLiteral("older messages")); });
    // Only once the room's own first read is shown (what it sends, and when, stays as it was), and
    // none after a read that got no answer or an older page that added no messages.
    m_fill = new ListEndFill(m_list, ListEndFill::End::Top,
                             {.asking = [this] { return m_isLoadingMore || ChatController::to().isLoadingMessages.get(); },
                              .canAskMore =
                                  [this] {
                                      return shownWithItsRoom() && !m_olderEnded && !ChatController::to().messagesLoadFailed.get();
                                  },
                              .ask = [this] { fireAndForget(loadMoreMessages(), QStringLiteral("older messages")); },
                              .inSight = [this] { return m_list->oldestInSight(); }});
    connect(m_list, &ChatMessageListView::optionsRequested, this,
            [this](const ChatMessageModel &m) { fireAndForget(showMessageOptions(m), QStringLiteral("message options")); });
    connect(m_list->bubbles(), &ChatBubbleDelegate::retryPressed, this,
            [this](const ChatMessageModel &m) { fireAndForget(retryMessage(m), QStringLiteral("retry")); });
    connect(m_list->bubbles(), &ChatBubbleDelegate::attachmentPressed, this, [this](const ChatMessageModel &m) {
        fireAndForget(openAttachment(ChatAttachments::addressOf(m.attachmentUrl),
                                     m.attachmentName.isNull() ? QStringLiteral("Attachment") : m.attachmentName),
                      QStringLiteral("open attachment"));
    });
    showMessages();
    rebuildRecipients();
    refreshSendButton();
    QPointer<ChatViewPage> self(this);
    afterFrame(this, [self] {
        if (self)
            self->open();
    });
}

ChatViewPage::~ChatViewPage() {
    if (!m_opened)
        return;
    // Only its own opening: the room may be that of the conversation beneath, opened again.
    auto *chat = Di::tryFind<ChatController>();
    if (chat && chat->currentRoom && chat->currentRoom->roomId == m_room.roomId && chat->opening() == m_roomOpening)
        chat->closeRoom();
}

bool ChatViewPage::isTeacherOrAdmin() const { return ChatRoles::isTeacherOrAdmin(chat_view_page_detail::user().permission); }

void ChatViewPage::open() {
    m_opened = true;
    ChatController &chat = ChatController::to();
    fireAndForget(chat.openRoom(m_room), QStringLiteral("open room"));
    m_roomOpening = chat.opening();
    fireAndForget(checkBlockStatus(), QStringLiteral("block status"));
    if (isTeacherOrAdmin())
        fireAndForget(loadPendingMessages(), QStringLiteral("pending messages"));
}

void ChatViewPage::reopenIfShownAgain() {
    if (!m_opened || !m_openedFor.stillHere())
        return;
    const QWidget *top = Navigator::instance().currentPage();
    if (!top || (top != this && !top->isAncestorOf(this)))
        return;
    ChatController &chat = ChatController::to();
    if (chat.currentRoom && chat.opening() == m_roomOpening)
        return;
    m_olderEnded = false; // the room's newest page comes anew
    fireAndForget(chat.openRoom(m_room), QStringLiteral("reopen room"));
    m_roomOpening = chat.opening();
}

void ChatViewPage::showMessages() {
    const ChatController &chat = ChatController::to();
    m_list->messages()->sync(chat.messages.get());
    m_messagesSaved->setVisible(chat.messagesFromSaved.get() && !chat.messages.get().isEmpty());
    if (chat.isLoadingMessages.get())
        m_listStack->setCurrentIndex(0);
    else if (!chat.messages.get().isEmpty())
        m_listStack->setCurrentIndex(2);
    else
        m_listStack->setCurrentIndex(chat.messagesLoadFailed.get() ? 3 : 1);
    m_fill->queue();
}

bool ChatViewPage::shownWithItsRoom() const {
    const ChatController &chat = ChatController::to();
    if (!m_opened || !m_list->isVisible() || !chat.currentRoom || chat.currentRoom->roomId != m_room.roomId)
        return false;
    // A page of the navigator's stack is shown only while it is the top one: a conversation left
    // beneath another (of the same room, say) stays visible while the one above slides in.
    const QWidget *top = Navigator::instance().currentPage();
    const bool onTheStack = top && top->parentWidget() && top->parentWidget()->isAncestorOf(this);
    return !onTheStack || top == this || top->isAncestorOf(this);
}

QWidget *ChatViewPage::buildMessageInput() {
    using namespace chat_view_page_detail;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("composerBox"));
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    m_recipients = new QWidget(box); // parented before it is shown, or it opens as a window of its own
    m_recipients->setObjectName(QStringLiteral("recipientSelector"));
    m_recipients->setAttribute(Qt::WA_StyledBackground, true);
    m_recipients->setStyleSheet(QStringLiteral("#recipientSelector{background:#F5F5F5;border-bottom:1px solid #E0E0E0;}"));
    new QHBoxLayout(m_recipients);
    m_recipients->setVisible(isTeacherOrAdmin());
    l->addWidget(m_recipients);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("composerBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#composerBar{background:white;border-top:1px solid #EEEEEE;}"));
    auto *bl = new QVBoxLayout(bar);
    bl->setContentsMargins(8, 6, 8, 8);
    m_fileChip = new QWidget;
    m_fileChip->setObjectName(QStringLiteral("fileChip"));
    m_fileChip->setAttribute(Qt::WA_StyledBackground, true);
    m_fileChip->setStyleSheet(QStringLiteral("#fileChip{background:#E3F2FD;border-radius:8px;}"));
    auto *cl = new QHBoxLayout(m_fileChip);
    m_fileIcon = MaterialIcons::label(0xe226, 22, ChatUi::blue);
    KitAccessibility::setDecorative(m_fileIcon); // the file's name and size say it
    cl->addWidget(m_fileIcon);
    auto *names = new QVBoxLayout;
    m_fileName = ChatUi::oneLine(QString(), 13, QColor::fromRgba(0xFF212121), 600);
    m_fileName->setObjectName(QStringLiteral("fileName"));
    m_fileSize = ChatUi::label(QString(), 11, ChatUi::grey);
    m_fileSize->setObjectName(QStringLiteral("fileSize"));
    names->addWidget(m_fileName);
    names->addWidget(m_fileSize);
    cl->addLayout(names, 1);
    auto *remove = ChatUi::iconButton(MaterialIcons::close, QStringLiteral("Remove attachment"), ChatUi::grey, [this] { removeAttachment(); });
    remove->setObjectName(QStringLiteral("removeAttachment"));
    cl->addWidget(remove);
    m_fileChip->hide();
    bl->addWidget(m_fileChip);

    auto *row = new QHBoxLayout;
    auto *clip = ChatUi::iconButton(0xe226, QStringLiteral("Attach file"), ChatUi::blue,
                                    [this] { fireAndForget(pickAttachment(), QStringLiteral("pick attachment")); });
    clip->setObjectName(QStringLiteral("attachButton"));
    row->addWidget(clip, 0, Qt::AlignBottom);
    auto *input = new ComposerEdit;
    input->onSubmit = [this] { fireAndForget(sendMessage(), QStringLiteral("send message")); };
    input->setObjectName(QStringLiteral("messageInput"));
    input->setPlaceholderText(QStringLiteral("Type a message..."));
    input->setAccessibleName(QStringLiteral("Type a message..."));
    input->setFixedHeight(64);
    input->setStyleSheet(QStringLiteral("QPlainTextEdit{border:1px solid #BDBDBD;border-radius:18px;padding:6px 10px;}"
                                        "QPlainTextEdit:focus{border:2px solid #3279B6;}"));
    m_input = input;
    row->addWidget(input, 1);
    m_send = ChatUi::iconButton(0xe163 /* send */, QStringLiteral("Send"), Qt::white,
                                [this] { fireAndForget(sendMessage(), QStringLiteral("send message")); }, nullptr, 22);
    m_send->setObjectName(QStringLiteral("sendButton"));
    m_send->setFixedSize(44, 44);
    m_send->setStyleSheet(QStringLiteral("QToolButton{background:#3279B6;border-radius:22px;}"));
    // While a message goes: the blue round button with a small white ring turning in it.
    m_sendBusy = new QWidget;
    m_sendBusy->setObjectName(QStringLiteral("sendBusy"));
    m_sendBusy->setFixedSize(44, 44);
    m_sendBusy->setAttribute(Qt::WA_StyledBackground, true);
    m_sendBusy->setStyleSheet(QStringLiteral("#sendBusy{background:#3279B6;border-radius:22px;}"));
    auto *busyLayout = new QVBoxLayout(m_sendBusy);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    auto *ring = new LoadingIndicator(20, m_sendBusy);
    ring->setStroke(2.5);
    ring->setColor(Qt::white);
    ring->setAccessibleName(QStringLiteral("Sending"));
    busyLayout->addWidget(ring, 0, Qt::AlignCenter);
    m_sendBusy->hide();
    row->addWidget(m_send, 0, Qt::AlignBottom);
    row->addWidget(m_sendBusy, 0, Qt::AlignBottom);
    bl->addLayout(row);
    l->addWidget(bar);
    return box;
}

void ChatViewPage::refreshSendButton() {
    // Only this room's own message: one still on its way from a room left does not hold this one.
    const bool sending = ChatController::to().isSendingIn(m_room.roomId);
    // The keyboard on the send button stays in the composer, which stays usable while a message
    // goes: hidden with the focus, the button would hand it on to the next control (Back).
    if (sending && m_send->hasFocus())
        m_input->setFocus(KitKeyboard::focusRingShown() ? Qt::TabFocusReason : Qt::OtherFocusReason);
    m_send->setVisible(!sending);
    m_sendBusy->setVisible(sending);
}

void ChatViewPage::rebuildRecipients() {
    if (!isTeacherOrAdmin())
        return;
    auto *l = m_recipients->layout();
    LayoutReset::clear(l);
    auto *row = static_cast<QHBoxLayout *>(l);
    row->setContentsMargins(12, 6, 12, 6);
    QLabel *sendIcon = MaterialIcons::label(0xf05c /* send_to_mobile */, 18, ChatUi::grey);
    sendIcon->setObjectName(QStringLiteral("sendToIcon"));
    KitAccessibility::setDecorative(sendIcon); // "Send to: " says it
    row->addWidget(sendIcon);
    row->addWidget(ChatUi::label(QStringLiteral("Send to: "), 13, ChatUi::grey));
    const QList<int> selected = ChatController::to().selectedRecipients.get();
    if (selected.isEmpty()) {
        // A plain grey chip: regular type on light grey, with nothing to clear.
        auto *chip = ChatUi::label(QStringLiteral("All Class"), 12, QColor::fromRgba(0xFF424242));
        chip->setWordWrap(false);
        chip->setObjectName(QStringLiteral("recipientChip"));
        chip->setAttribute(Qt::WA_StyledBackground, true);
        chip->setStyleSheet(QStringLiteral("#recipientChip{background:#EEEEEE;color:#424242;border-radius:10px;padding:2px 8px;}"));
        chip->setAccessibleName(QStringLiteral("All Class"));
        row->addWidget(chip);
        row->addStretch();
        KButtonOptions o;
        o.color = Qt::transparent;
        o.textColor = QColor(0x23, 0x55, 0x7F); // the blue darkened to read on the composer's grey
        o.icon = 0xe7fe; // person_add
        o.height = 32;
        o.onTap = [] {
            ChatUi::snack(ChatUi::Tone::Notice, QStringLiteral("Coming Soon"),
                          QStringLiteral("Learner selection dialog will be available soon. For now, all class members will "
                                         "receive notifications."));
        };
        auto *pick = new KButton(QStringLiteral("Select Learners"), o);
        // As wide as its words, at the bar's right end (a kit button otherwise takes a share of the
        // room and shows its words in the middle of it).
        pick->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        pick->setObjectName(QStringLiteral("selectLearners"));
        pick->setAccessibleName(QStringLiteral("Select Learners"));
        row->addWidget(pick);
    } else {
        // Bold blue on light blue, as a chosen chip reads.
        const QString count = QString::number(selected.size()) + QStringLiteral(" Selected");
        auto *chip = ChatUi::label(count, 12, ChatUi::blue, 700);
        chip->setWordWrap(false);
        chip->setObjectName(QStringLiteral("recipientChip"));
        chip->setAutoFillBackground(false);
        chip->setAttribute(Qt::WA_StyledBackground, true);
        chip->setStyleSheet(QStringLiteral("#recipientChip{background:#E3F2FD;color:#3279B6;border-radius:10px;padding:2px 8px;}"));
        chip->setAccessibleName(count);
        row->addWidget(chip);
        auto *clear = ChatUi::iconButton(MaterialIcons::close, QStringLiteral("Clear selected learners"), ChatUi::blue,
                                         [] { ChatController::to().selectedRecipients.set({}); });
        row->addWidget(clear);
        row->addStretch();
    }
}

void ChatViewPage::rebuildComposerArea() {
    const bool showWarning = isBlocked.get() && blockDetails.get().has_value();
    if (m_warning) {
        m_warning->deleteLater();
        m_warning = nullptr;
    }
    if (showWarning) {
        m_warning = new BlockedUserWarning(*blockDetails.get(), [] {
            ChatUi::snack(ChatUi::Tone::Info, QStringLiteral("Contact Administration"),
                          QStringLiteral("Please contact your school administration to resolve this matter"));
        });
        m_composerArea->addWidget(m_warning);
    }
    m_composerBox->setVisible(!showWarning);
}

void ChatViewPage::rebuildPendingSection() {
    if (!isTeacherOrAdmin())
        return;
    // A control of the section pressed with the keyboard (its header folds it) keeps the focus in
    // the section built in its place.
    QString focused;
    if (m_pendingSection) {
        if (QWidget *f = window()->focusWidget(); f && m_pendingSection->isAncestorOf(f))
            focused = f->objectName();
        m_pendingSection->hide();
        m_pendingSection->deleteLater();
    }
    QPointer<ChatViewPage> self(this);
    m_pendingSection = new PendingMessagesSection(
        pendingMessages.get(),
        [self](const PendingMessageModel &m, const QString &action, std::optional<QString> reason) {
            if (self)
                fireAndForget(self->handleModerateMessage(m, action, reason), QStringLiteral("moderate"));
        },
        showPendingMessages.get(),
        [self] {
            if (self)
                self->showPendingMessages.set(!self->showPendingMessages.get());
        },
        isProcessingModeration.get(), m_unsentReasons, m_decidedOffline);
    m_pendingSection->setCardsMaximumHeight(pendingCardsHeight());
    m_pendingHolder->addWidget(m_pendingSection);
    // On the next turn, once the layout has shown the new section (the section may be built again
    // meanwhile: the one shown then is searched).
    if (!focused.isEmpty()) {
        const Qt::FocusReason reason = KitKeyboard::focusRingShown() ? Qt::TabFocusReason : Qt::OtherFocusReason;
        QMetaObject::invokeMethod(
            this,
            [self, focused, reason] {
                if (self)
                    self->refocusPendingSection(focused, reason);
            },
            Qt::QueuedConnection);
    }
}

// A control gone with its card (a decision under way or taken) hands the keyboard to the section's
// header, or to the composer once nothing is held: hidden with the focus, the old section handed it
// on to the next control in the window (Back).
void ChatViewPage::refocusPendingSection(const QString &name, Qt::FocusReason reason) {
    QWidget *again = m_pendingSection ? m_pendingSection->findChild<QWidget *>(name) : nullptr;
    if (!again && m_pendingSection)
        again = m_pendingSection->findChild<QWidget *>(QStringLiteral("pendingHeader"));
    if (!again && m_composerBox->isVisibleTo(this))
        again = m_input;
    if (again)
        again->setFocus(reason);
}

// A third of the screen for the held cards, so the conversation and the composer stay in view.
int ChatViewPage::pendingCardsHeight() const { return std::max(120, height() / 3); }

void ChatViewPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (m_pendingSection)
        m_pendingSection->setCardsMaximumHeight(pendingCardsHeight());
}

// ---- opening -------------------------------------------------------------------------------

QCoro::Task<> ChatViewPage::checkBlockStatus() {
    using namespace chat_view_page_detail;
    QPointer<ChatViewPage> alive(this);
    // An answer that comes after a sign-out or a change of school is not this user's here.
    const SentFor askedFor = SentFor::now();
    const BlockStatus s = co_await ChatModerationService::checkIfBlocked(m_room.roomId, whole(school().ChannelID), whole(user().id));
    if (!alive || !askedFor.stillHere())
        co_return;
    blockDetails.set(s.blockDetails);
    isBlocked.set(s.isBlocked);
}

QCoro::Task<> ChatViewPage::loadPendingMessages() {
    using namespace chat_view_page_detail;
    QPointer<ChatViewPage> alive(this);
    // Held messages read for the school left (or the session ended) are not offered for decisions here.
    const SentFor askedFor = SentFor::now();
    const auto list =
        co_await ChatModerationService::readPendingMessages(m_room.roomId, whole(school().ChannelID), whole(user().id));
    if (!alive || !askedFor.stillHere())
        co_return;
    // A failed read keeps the cards shown: only an answer says what is held.
    pendingLoadFailed.set(!list);
    if (list) {
        // A decision or private reply the offline queue still holds keeps its message waiting
        // without buttons, until it has gone (or was discarded).
        m_decidedOffline.clear();
        for (const char *action : {"chat_moderateMessage", "chat_createPrivateChat"})
            for (const QString &id : IOfflineWriteQueue::unsentValuesOf(QString::fromLatin1(action), "pending_id"))
                m_decidedOffline.insert(id.toInt());
        pendingMessages.set(*list);
    }
}

QCoro::Task<> ChatViewPage::loadMoreMessages() {
    QPointer<ChatViewPage> alive(this);
    // The controller holds the messages of the room open now: a page beneath another conversation
    // would ask for a page of that room, before its oldest message.
    const QList<ChatMessageModel> &held = ChatController::to().messages.get();
    if (m_isLoadingMore || held.isEmpty() || !shownWithItsRoom())
        co_return;
    const qint64 oldest = held.last().messageId;
    m_isLoadingMore = true;
    m_loadingMoreEnd->stop();
    m_loadingMore->show();
    co_await ChatController::to().loadMessages(oldest);
    if (!alive)
        co_return;
    m_isLoadingMore = false;
    m_loadingMoreEnd->start();
    const QList<ChatMessageModel> &now = ChatController::to().messages.get();
    m_olderEnded = now.isEmpty() || now.last().messageId == oldest;
    m_fill->queue();
}

// ---- composing -----------------------------------------------------------------------------

QCoro::Task<> ChatViewPage::pickAttachment() {
    QPointer<ChatViewPage> alive(this);
    auto picker = Plugins::get<IFilePicker>();
    QList<PickedFile> files;
    try {
        if (!picker)
            throw PluginError(QStringLiteral("unavailable"), "no file picker");
        FilePickRequest request;
        request.allowedExtensions = {QStringLiteral("pdf"), QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("jpg"),
                                     QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif")};
        request.withData = true;
        request.maxBytes = ChatAttachments::kMaxBytes;
        files = co_await picker->pickFiles(request);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error picking file: ") + QString::fromUtf8(e.what()));
        if (alive)
            ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"), QStringLiteral("Failed to pick file. Please try again."));
        co_return;
    }
    if (!alive || files.isEmpty())
        co_return;
    attachFile(files.first());
}

void ChatViewPage::attachFile(const PickedFile &file) {
    using namespace chat_view_page_detail;
    switch (ChatAttachments::check(file)) {
    case ChatAttachments::Refusal::TooLarge:
        ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("File Too Large"), QStringLiteral("Maximum file size is 10MB"));
        return;
    case ChatAttachments::Refusal::Unreadable:
        ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"), QStringLiteral("Failed to pick file. Please try again."));
        return;
    case ChatAttachments::Refusal::None:
        break;
    }
    PickedFile taken = file;
    taken.name = ChatAttachments::safeFileName(file.name);
    m_selectedFile = taken;
    m_fileName->setFullText(taken.name);
    m_fileSize->setText(QString::number(double(taken.size) / 1024.0, 'f', 1) + QStringLiteral(" KB"));
    m_fileIcon->setText(MaterialIcons::glyph(fileIcon(taken.name)));
    m_fileChip->setAccessibleName(QStringLiteral("Attachment ") + taken.name);
    m_fileChip->show();
}

void ChatViewPage::removeAttachment() {
    m_selectedFile.reset();
    // Remove pressed from the keyboard: the keyboard goes on in the composer, rather than to
    // whatever control Qt picks once the chip hides with it.
    const bool hadFocus = m_fileChip->isAncestorOf(window()->focusWidget());
    m_fileChip->hide();
    if (hadFocus)
        m_input->setFocus(KitKeyboard::focusRingShown() ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

QCoro::Task<> ChatViewPage::sendMessage() {
    QPointer<ChatViewPage> alive(this);
    // A message of invisible marks alone is none: it went out as an empty bubble.
    const QString typed = m_input->toPlainText().trimmed();
    const QString text = Formatters::nothingToSee(typed) ? QString() : typed;
    const bool hasFile = m_selectedFile.has_value();
    // The room of the school left: the message stays in the composer, unsent.
    if ((text.isEmpty() && !hasFile) || !m_openedFor.stillHere())
        co_return;
    if (isBlocked.get()) {
        ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Cannot Send"),
                      QStringLiteral("You are currently blocked from posting in this room"));
        co_return;
    }
    const bool forApproval = m_room.requiresModeration && !isTeacherOrAdmin();
    // A submission for approval carries text only: the file stays picked rather than being lost.
    if (forApproval && hasFile) {
        ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Cannot Send"),
                      QStringLiteral("Files cannot be sent for teacher approval. Remove the file to send your message."));
        co_return;
    }
    m_input->clear();
    const std::optional<PickedFile> file = m_selectedFile;
    removeAttachment();
    if (!forApproval) {
        const QList<int> selected = ChatController::to().selectedRecipients.get();
        std::optional<QList<int>> recipients;
        if (!selected.isEmpty())
            recipients = selected;
        const QString body = text.isEmpty() ? QStringLiteral("📎 Attachment") : text;
        // Failed copies of this text already shown are another send's: only a new one keeps this one.
        QSet<qint64> failedBefore;
        for (const ChatMessageModel &m : ChatController::to().messages.get())
            if (m.isFailed && m.messageText == body)
                failedBefore.insert(m.messageId);
        const QString roomName = m_room.getDisplayName();
        const SentFor sentFor = SentFor::now();
        // Assigned after the await rather than initialised by it: built with the address
        // sanitizer, GCC 12 read a const initialised by this co_await as true after a refusal.
        bool ok = false;
        ok = co_await ChatController::to().sendMessage(body, file, std::nullopt, recipients);
        if (!alive) {
            // The conversation was left while the message went: its failure is still said.
            if (!ok)
                chat_view_page_detail::sayFailedAfterLeaving(roomName, sentFor);
            co_return;
        }
        // Answered after another school was chosen or the session ended, with the page still
        // shown: it is not said there, nor is the text given back to a composer now another's.
        if (!sentFor.stillHere())
            co_return;
        if (!ok) {
            // A failed copy in the list keeps the text and the file it uploaded, and its Retry
            // sends both again. When none was kept (a failed upload) the composer gets them back,
            // unless a new message was begun meanwhile.
            const QList<ChatMessageModel> held = ChatController::to().messages.get();
            const bool kept = std::any_of(held.cbegin(), held.cend(), [&body, &failedBefore](const ChatMessageModel &m) {
                return m.isFailed && m.messageText == body && !failedBefore.contains(m.messageId);
            });
            const bool untouched = m_input->toPlainText().trimmed().isEmpty() && !m_selectedFile;
            if (untouched && !kept) {
                if (file)
                    attachFile(*file);
                m_input->setPlainText(text);
            }
            ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"),
                          ChatController::to().lastSendGotNoReply() ? chat_view_page_detail::sendNoReplyText()
                                                                    : QStringLiteral("Failed to send message. Please try again."));
        }
        co_return;
    }
    const SentFor submittedFor = SentFor::now();
    const bool submitted = co_await submitPendingMessage(text);
    if (!alive || !submittedFor.stillHere())
        co_return;
    if (submitted && m_submitQueued) {
        // Kept on this computer: the teacher sees nothing until it is sent.
        ChatUi::savedOffline(QStringLiteral("Your message"), QStringLiteral("will be sent for teacher approval"));
    } else if (submitted) {
        ChatUi::snack(ChatUi::Tone::Notice, QStringLiteral("Message Submitted"),
                      QStringLiteral("Your message has been submitted for teacher approval"));
    } else {
        // A failed submission is not queued anywhere: give the text back unless a new one was begun.
        if (m_input->toPlainText().trimmed().isEmpty())
            m_input->setPlainText(text);
        // No reply may still mean the teacher has it: a second send would hold it twice.
        ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"),
                      m_submitGotNoReply ? chat_view_page_detail::submitNoReplyText()
                                         : QStringLiteral("Failed to submit message. Please try again."));
    }
}

QCoro::Task<bool> ChatViewPage::submitPendingMessage(QString text) {
    using namespace chat_view_page_detail;
    QPointer<ChatViewPage> alive(this);
    m_submitGotNoReply = false;
    m_submitQueued = false;
    try {
        const ChannelsModel s = school();
        const QString roomName = m_room.getDisplayName();
        const QString sender = user().id;
        const SentFor sentFor = SentFor::now();
        ChatModerationService::Submitted sent;
        sent = co_await ChatModerationService::submitForApproval(
            text, m_room.roomId, whole(s.ChannelID), whole(sender), userName(), ChatRoles::submissionRole(s.roleId, s.roleDesc));
        if (!alive) {
            // The conversation was left while it went: a failure is still said, to the one who wrote
            // it, at the same school.
            if (!sent.ok && sentFor.stillHere())
                ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"),
                              sent.outcomeUnknown ? submitNoReplyText()
                                                  : QStringLiteral("Your message in ") + roomName +
                                                        QStringLiteral(" was not sent for teacher approval. Please try again."));
            co_return false;
        }
        m_submitGotNoReply = sent.outcomeUnknown;
        m_submitQueued = sent.queued;
        co_return sent.ok;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error submitting message: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

// ---- moderation ----------------------------------------------------------------------------

QCoro::Task<> ChatViewPage::handleModerateMessage(PendingMessageModel m, QString action, std::optional<QString> reason) {
    using namespace chat_view_page_detail;
    QPointer<ChatViewPage> alive(this);
    // Confirmed in a dialog left open while another school was chosen: not that school's message.
    if (!m_openedFor.stillHere())
        co_return;
    isProcessingModeration.set(true);
    bool unknown = false;
    try {
        const int userId = whole(user().id);
        const QString name = userName();
        const int schoolId = whole(school().ChannelID);
        const int pendingId = m.pendingId;
        const SentFor sentFor = SentFor::now();
        if (action == QLatin1String("reply_private")) {
            const Json answer = co_await ChatModerationService::createPrivateChat(m.senderId, m.senderName, m.senderRole, m_room.roomId,
                                                                                   pendingId, schoolId, userId, name);
            if (!alive) {
                sayDecisionFailedAfterLeaving(answer, QStringLiteral("Failed to create private chat"), sentFor);
                co_return;
            }
            if (!sentFor.stillHere()) {
                // Answered for the school left (or the session ended), with the page still shown.
            } else if (answer.value("success", Json()) == Json(true) && answer.value("queued", Json()) == Json(true)) {
                // No chat exists yet and the message is still held: it stays in the section.
                m_decidedOffline.insert(pendingId);
                ChatUi::savedOffline(QStringLiteral("The private chat with ") + m.senderName, QStringLiteral("will be created"));
            } else if (answer.value("success", Json()) == Json(true)) {
                ChatUi::snack(ChatUi::Tone::Success, QStringLiteral("Private Chat Created"),
                              QStringLiteral("You can now chat privately with ") + m.senderName);
                pendingMessages.mutate([pendingId](QList<PendingMessageModel> &list) {
                    list.removeIf([pendingId](const PendingMessageModel &p) { return p.pendingId == pendingId; });
                });
            } else if (answer.value("message_shown", Json()) != Json(true)) { // a reason shown already is not said twice
                const Json message = answer.value("message", Json());
                ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"),
                              message.is_string() ? QString::fromStdString(message.get<std::string>())
                                                  : QStringLiteral("Failed to create private chat"));
                unknown = answer.value("outcome_unknown", Json()) == Json(true);
            }
        } else {
            // A report that fails offers its reason again in the next try.
            if (reason)
                m_unsentReasons.insert(pendingId, *reason);
            const Json answer = co_await ChatModerationService::moderateMessage(action, pendingId, reason, schoolId, userId, name);
            if (!alive) {
                sayDecisionFailedAfterLeaving(answer, QStringLiteral("Failed to moderate message"), sentFor);
                co_return;
            }
            if (!sentFor.stillHere()) {
                // Answered for the school left (or the session ended), with the page still shown.
            } else if (answer.value("success", Json()) == Json(true) && answer.value("queued", Json()) == Json(true)) {
                // Still held at the backend until it is sent: the message stays in the section.
                m_unsentReasons.remove(pendingId);
                m_decidedOffline.insert(pendingId);
                ChatUi::savedOffline(action == QLatin1String("allow") ? QStringLiteral("The approval") : QStringLiteral("The report"));
            } else if (answer.value("success", Json()) == Json(true)) {
                m_unsentReasons.remove(pendingId);
                const bool allow = action == QLatin1String("allow");
                ChatUi::snack(ChatUi::Tone::Success, QStringLiteral("Success"),
                              QStringLiteral("Message ") + (allow ? QStringLiteral("approved") : QStringLiteral("reported")) +
                                  QStringLiteral(" successfully"));
                pendingMessages.mutate([pendingId](QList<PendingMessageModel> &list) {
                    list.removeIf([pendingId](const PendingMessageModel &p) { return p.pendingId == pendingId; });
                });
                if (allow) {
                    co_await ChatController::to().loadMessages();
                    if (!alive)
                        co_return;
                }
            } else {
                const Json message = answer.value("message", Json());
                if (answer.value("message_shown", Json()) != Json(true)) // a reason shown already is not said twice
                    ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"),
                                  message.is_string() ? QString::fromStdString(message.get<std::string>())
                                                      : QStringLiteral("Failed to moderate message"));
                unknown = answer.value("outcome_unknown", Json()) == Json(true);
            }
        }
    } catch (const std::exception &e) {
        if (alive)
            ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"),
                          QStringLiteral("Failed to moderate message: ") + QString::fromUtf8(e.what()));
    }
    if (!alive)
        co_return;
    // A decision without a reply may have been taken: the room's held messages read again show
    // whether it is still waiting, rather than offering its buttons for a second one.
    if (unknown) {
        co_await loadPendingMessages();
        if (!alive)
            co_return;
    }
    isProcessingModeration.set(false);
}

// ---- dialogs -------------------------------------------------------------------------------

QWidget *ChatViewPage::infoRow(const QString &label, const QString &value) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("infoRow"));
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 2, 0, 2);
    auto *k = ChatUi::label(label + QStringLiteral(": "), 14, QColor::fromRgba(0xFF212121), 700);
    k->setWordWrap(false);
    l->addWidget(k, 0, Qt::AlignTop);
    // A long name breaks over lines rather than running past the dialog's edge.
    auto *v = ChatUi::wrapping(value, 14, QColor::fromRgba(0xFF212121));
    v->setObjectName(QStringLiteral("infoValue"));
    l->addWidget(v, 1);
    row->setAccessibleName(label + QStringLiteral(": ") + value);
    return row;
}

QCoro::Task<> ChatViewPage::showRoomInfo() {
    QList<QWidget *> rows;
    rows << infoRow(QStringLiteral("Name"), m_room.roomName) << infoRow(QStringLiteral("Type"), m_room.roomType);
    if (!m_room.classId.isNull())
        rows << infoRow(QStringLiteral("Class ID"), m_room.classId);
    rows << infoRow(QStringLiteral("Created"), QLocale::c().toString(m_room.createdAt.toLocalTime(), QStringLiteral("MMM d, yyyy")))
         << infoRow(QStringLiteral("Moderator"), m_room.isModerator ? QStringLiteral("Yes") : QStringLiteral("No"));
    QList<ChatUi::DialogButton> buttons;
    buttons.append(ChatUi::DialogButton{QStringLiteral("Close"), QColor(), {}, QStringLiteral("closeInfo")});
    co_await ChatUi::ask(QStringLiteral("Room Info"), rows, buttons);
}

QCoro::Task<> ChatViewPage::showMessageOptions(ChatMessageModel m) {
    QPointer<ChatViewPage> alive(this);
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("messageOptions"));
    auto *l = new QVBoxLayout(sheet);
    l->setContentsMargins(12, 12, 12, 12);
    struct Entry {
        QString label;
        char16_t icon;
        QColor color;
        int id;
    };
    QList<Entry> entries;
    if (!m.isMine)
        entries.append({QStringLiteral("Report Message"), 0xe153, ChatUi::red, 0});
    entries.append({QStringLiteral("Message Info"), MaterialIcons::info, ChatUi::grey, 1});
    // Keyboard and screen-reader roads to what a bubble offers to the pointer.
    if (m.isFailed)
        entries.append({QStringLiteral("Retry"), MaterialIcons::refresh, ChatUi::blue, 2});
    if (ChatBubbleDelegate::showsAttachment(m))
        entries.append({QStringLiteral("Open Attachment"), 0xe226, ChatUi::blue, 3});
    for (const Entry &e : entries) {
        KButtonOptions o;
        o.color = Qt::transparent;
        o.textColor = e.color;
        o.icon = e.icon;
        const int id = e.id;
        o.onTap = [id] { Navigator::instance().back(QVariant(id)); };
        auto *b = new KButton(e.label, o);
        b->setObjectName(QStringLiteral("option%1").arg(e.id));
        b->setAccessibleName(e.label);
        l->addWidget(b);
    }
    SheetOptions so;
    so.name = QStringLiteral("Message options");
    const QVariant choice = co_await Navigator::instance().showBottomSheet(sheet, so);
    if (!alive || !choice.isValid() || choice.isNull())
        co_return;
    switch (choice.toInt()) {
    case 0:
        co_await reportMessage(m);
        break;
    case 1:
        co_await showMessageInfo(m);
        break;
    case 2:
        co_await retryMessage(m);
        break;
    case 3:
        co_await openAttachment(ChatAttachments::addressOf(m.attachmentUrl),
                                m.attachmentName.isNull() ? QStringLiteral("Attachment") : m.attachmentName);
        break;
    default:
        break;
    }
}

QCoro::Task<> ChatViewPage::showMessageInfo(ChatMessageModel m) {
    const QString format = QStringLiteral("MMM d, yyyy HH:mm");
    QList<QWidget *> rows;
    rows << infoRow(QStringLiteral("Sender"), m.senderName) << infoRow(QStringLiteral("Type"), m.senderType)
         << infoRow(QStringLiteral("Status"), ChatMessageListModel::statusText(m.moderationStatus))
         << infoRow(QStringLiteral("Sent"), QLocale::c().toString(m.createdAt.toLocalTime(), format));
    if (m.isEdited && m.editedAt)
        rows << infoRow(QStringLiteral("Edited"), QLocale::c().toString(m.editedAt->toLocalTime(), format));
    QList<ChatUi::DialogButton> buttons;
    buttons.append(ChatUi::DialogButton{QStringLiteral("Close"), QColor(), {}, QStringLiteral("closeInfo")});
    co_await ChatUi::ask(QStringLiteral("Message Info"), rows, buttons);
}

QCoro::Task<> ChatViewPage::reportMessage(ChatMessageModel m) {
    QPointer<ChatViewPage> alive(this);
    if (ChatController::to().isReporting(m.messageId))
        co_return; // its report is still out: it is not asked for again
    QList<QWidget *> content;
    content << ChatUi::label(QStringLiteral("Why are you reporting this message?"), 14, QColor::fromRgba(0xFF212121));
    QList<ChatUi::DialogButton> buttons;
    buttons.append(ChatUi::DialogButton{QStringLiteral("Cancel"), QColor(), {}, QStringLiteral("cancelReport")});
    buttons.append(ChatUi::DialogButton{QStringLiteral("Report"), ChatUi::red, {}, QStringLiteral("confirmReport")});
    const auto answer = co_await ChatUi::ask(QStringLiteral("Report Message"), content, buttons);
    if (!alive || answer != 1 || !m_openedFor.stillHere())
        co_return;
    const SentFor sentFor = SentFor::now();
    const bool ok = co_await ChatController::to().reportMessage(m.messageId);
    // What became of the report is said even when the conversation was left meanwhile (only to the
    // one who reported, at the same school): a failure would otherwise pass for a report taken.
    if (!sentFor.stillHere())
        co_return;
    if (ok && ChatController::to().lastReportQueued())
        ChatUi::savedOffline(QStringLiteral("The report"));
    else if (ok)
        ChatUi::snack(ChatUi::Tone::Success, QStringLiteral("Reported"), QStringLiteral("Message has been reported for review"));
    else if (ChatController::to().lastReportGotNoReply())
        // The backend may have the report: a second one would report the message twice.
        ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"), chat_view_page_detail::reportNoReplyText());
    else if (!ChatController::to().lastReportRefusalShown())
        // A failure nothing else told of (no connection, a server error): not left silent.
        ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"), QStringLiteral("Failed to report message. Please try again."));
}

QCoro::Task<> ChatViewPage::retryMessage(ChatMessageModel m) {
    QPointer<ChatViewPage> alive(this);
    if (!m_openedFor.stillHere())
        co_return;
    const QString roomName = m_room.getDisplayName();
    const SentFor sentFor = SentFor::now();
    const bool ok = co_await ChatController::to().retryMessage(m);
    if (!alive) {
        if (!ok)
            chat_view_page_detail::sayFailedAfterLeaving(roomName, sentFor);
        co_return;
    }
    if (!ok && sentFor.stillHere())
        ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"),
                      ChatController::to().lastSendGotNoReply() ? chat_view_page_detail::sendNoReplyText()
                                                                : QStringLiteral("Failed to retry message. Please try again."));
}

QCoro::Task<> ChatViewPage::openAttachment(QString address, QString name) {
    QPointer<ChatViewPage> alive(this);
    try {
        if (!address.isEmpty() && ChatAttachments::isImageAddress(address)) {
            QPointer<ChatViewPage> self(this);
            auto *viewer = new ImageViewerDialog(address, [self, address, name] {
                if (self)
                    fireAndForget(self->downloadFile(address, name), QStringLiteral("download"));
            });
            DialogOptions o;
            o.name = QStringLiteral("Image viewer");
            co_await Navigator::instance().showDialog(viewer, o);
            co_return;
        }
        bool opened = false; // assigned, not initialised, for GCC 12 (see sendMessage)
        opened = co_await chat_view_page_detail::launchExternally(address, alive);
        if (!alive)
            co_return;
        if (!opened)
            ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"), QStringLiteral("Could not open file"), true);
    } catch (const std::exception &) {
        if (alive)
            ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"), QStringLiteral("Failed to open attachment"), true);
    }
}

QCoro::Task<> ChatViewPage::downloadFile(QString address, QString name) {
    QPointer<ChatViewPage> alive(this);
    try {
        bool launched = false; // assigned, not initialised, for GCC 12 (see sendMessage)
        launched = co_await chat_view_page_detail::launchExternally(address, alive);
        if (!alive)
            co_return;
        if (!launched) {
            ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"), QStringLiteral("Could not download file"), true);
            co_return;
        }
        ChatUi::snack(ChatUi::Tone::Success, QStringLiteral("Download Started"), name, true);
    } catch (const std::exception &) {
        if (alive)
            ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"), QStringLiteral("Failed to download file"), true);
    }
}
