#include "views/chat/chat_rooms_page.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/chat/chat_controller.h"
#include "controllers/chat/chat_roles.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "ui/after_frame.h"
#include "ui/navigator.h"
#include "views/chat/chat_room_list.h"
#include "views/chat/chat_ui.h"
#include "views/chat/chat_view_page.h"
#include "views/chat/class_chats_tab.h"
#include "views/chat/moderation_queue_page.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_tab_controller.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/utils/cell_press.h"

namespace chat_rooms_page_detail {
const PageRegistry::Add page(QStringLiteral("/chat-rooms"), [](const RouteCtx &) { return new ChatRoomsPage(); });
} // namespace chat_rooms_page_detail

ChatRoomsPage::ChatRoomsPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chatRoomsPage"));
    ChatController &chat = ChatController::to();
    auto *users = Di::tryFind<UserController>();
    m_staff = ChatRoles::isStaffForRooms(users ? users->sessionUser.get().permission : QString());
    m_tabs = new KTabController(m_staff ? 3 : 2, 0, this);

    m_chats = new QStackedWidget;
    m_chats->setObjectName(QStringLiteral("chatsTab"));
    m_chats->addWidget(ChatUi::spinner());
    m_chats->addWidget(ChatUi::emptyState(0xe0cb /* chat_bubble_outline */, ChatUi::grey, QStringLiteral("No messages yet"),
                                          QStringLiteral("Your class chats will appear here when they are created")));
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("roomList"));
    m_list->setAccessibleName(QStringLiteral("Chats"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setUniformItemSizes(false);
    m_list->setLayoutMode(QListView::Batched);
    // Rows as wide as the list: laid out again when its vertical scroll bar comes or goes, with
    // nothing to scroll sideways.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setBatchSize(50);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_model = new ChatRoomListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ChatRoomDelegate(m_list));
    // A click, or Enter on the current row; one screen even where a style reports both.
    CellPress::connect(m_list, [self = QPointer<ChatRoomsPage>(this)](const QModelIndex &i) {
        if (self)
            self->openRoom(i.row());
    });
    m_chats->addWidget(m_list);
    // A read that got no answer is said, with Retry, rather than shown as no rooms.
    m_chats->addWidget(new LoadFailedView(QStringLiteral("Could not load your chats. Please try again."),
                                          {.objectName = QStringLiteral("roomsLoadFailed"),
                                           .retryName = QStringLiteral("roomsRetry"),
                                           .onRetry = [self = QPointer<ChatRoomsPage>(this)] {
                                               if (self)
                                                   fireAndForget(self->handleRefresh(), QStringLiteral("chat rooms retry"));
                                           },
                                           .icon = true,
                                           .fill = true}));

    m_classes = new ClassChatsTab;
    // The Chats tab: the rooms, under a band while they are the copy saved on this computer.
    auto *chatsBox = new QWidget;
    auto *chatsLayout = new QVBoxLayout(chatsBox);
    chatsLayout->setContentsMargins(0, 0, 0, 0);
    chatsLayout->setSpacing(0);
    m_roomsSaved = ChatUi::savedCopyNotice(QStringLiteral("roomsSavedNotice"),
                                           QStringLiteral("Could not refresh your chats. Showing those saved on this computer; they may be out of date."));
    chatsLayout->addWidget(m_roomsSaved);
    chatsLayout->addWidget(m_chats, 1);
    QList<KTabEntry> tabs{{QStringLiteral("Chats"), chatsBox}, {QStringLiteral("Classes"), m_classes}};
    if (m_staff) {
        m_queue = new ModerationQueuePage;
        tabs.append({QStringLiteral("Pending"), m_queue});
    }

    auto *menu = new QWidget;
    auto *ml = new QHBoxLayout(menu);
    ml->setContentsMargins(0, 0, 0, 0);
    auto *dnd = ChatUi::iconButton(0xef44 /* bedtime */, QStringLiteral("Do Not Disturb Settings"), Qt::white, [] {
        fireAndForget(Navigator::instance().toNamed(QStringLiteral("/settings/dnd")), QStringLiteral("open dnd"));
    });
    dnd->setObjectName(QStringLiteral("dndButton"));
    auto *refresh = ChatUi::iconButton(0xe5d5, QStringLiteral("Refresh"), Qt::white, [this] { refreshAll(); });
    refresh->setObjectName(QStringLiteral("refreshButton"));
    ml->addWidget(dnd);
    ml->addWidget(refresh);

    CustomAppBarOptions o;
    o.topTabController = m_tabs;
    o.topTabs = tabs;
    o.optionMenu = menu;
    m_frame = new CustomAppBar(QStringLiteral("Messages"), o, this);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_frame);

    connect(&chat.gChatRooms, &Notifier::changed, this, &ChatRoomsPage::showRooms);
    connect(&chat.gIsLoadingRooms, &Notifier::changed, this, &ChatRoomsPage::showRooms);
    connect(&chat.gRoomsLoadFailed, &Notifier::changed, this, &ChatRoomsPage::showRooms);
    connect(&chat.roomsFromSaved, &Notifier::changed, this, &ChatRoomsPage::showRooms);
    showRooms();
    QPointer<ChatRoomsPage> self(this);
    afterFrame(this, [self] {
        if (!self)
            return;
        fireAndForget(self->initializeData(), QStringLiteral("chat rooms"));
        fireAndForget(self->m_classes->loadClasses(), QStringLiteral("chat classes"));
    });
    // Another school entered with the page open: the last school's rooms went with the switch (a
    // read still out then is dropped as that school's), so the new school's rooms and classes are read.
    ChannelController::onSchoolEntered(this, [this] { refreshAll(); });
}

void ChatRoomsPage::showRooms() {
    const ChatController &chat = ChatController::to();
    m_roomsSaved->setVisible(chat.roomsFromSaved.get() && !chat.gIsLoadingRooms.get() && !chat.gChatRooms.get().isEmpty());
    if (chat.gIsLoadingRooms.get()) {
        m_chats->setCurrentIndex(0);
        return;
    }
    // A read of the rooms (each poll) resets the list: the keyboard's row is kept by its room, or
    // by its place when that room is gone, and the list is left where it was scrolled.
    const QModelIndex was = m_list->currentIndex();
    const int wasRoom = was.isValid() ? m_model->room(was.row()).roomId : 0;
    const bool wasSelected = was.isValid() && m_list->selectionModel()->isSelected(was);
    const int scrolled = m_list->verticalScrollBar()->value();
    m_model->setRooms(chat.gChatRooms.get());
    if (was.isValid() && m_model->rowCount() > 0) {
        int row = std::min(was.row(), m_model->rowCount() - 1);
        for (int i = 0; i < m_model->rowCount(); ++i)
            if (m_model->room(i).roomId == wasRoom) {
                row = i;
                break;
            }
        m_list->selectionModel()->setCurrentIndex(m_model->index(row), wasSelected ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);
    }
    m_list->verticalScrollBar()->setValue(scrolled);
    if (chat.gChatRooms.get().isEmpty())
        m_chats->setCurrentIndex(chat.gRoomsLoadFailed.get() ? 3 : 1);
    else
        m_chats->setCurrentIndex(2);
}

QCoro::Task<> ChatRoomsPage::initializeData() {
    QPointer<ChatRoomsPage> alive(this);
    try {
        co_await ChatController::to().refreshRooms();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error initializing chat rooms: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> ChatRoomsPage::handleRefresh() { co_await ChatController::to().refreshRooms(true); }

void ChatRoomsPage::refreshAll() {
    fireAndForget(handleRefresh(), QStringLiteral("chat rooms refresh"));
    fireAndForget(m_classes->loadClasses(), QStringLiteral("chat classes refresh"));
    // The queue has no bar of its own: while it is shown this button refreshes it too.
    if (m_queue && m_tabs->index() == kPendingTab)
        fireAndForget(m_queue->handleRefresh(), QStringLiteral("moderation queue refresh"));
}

void ChatRoomsPage::keyPressEvent(QKeyEvent *e) {
    if (e->key() != Qt::Key_F5) {
        QWidget::keyPressEvent(e);
        return;
    }
    if (m_tabs->index() == 0)
        fireAndForget(handleRefresh(), QStringLiteral("chat rooms refresh"));
    else if (m_tabs->index() == 1)
        fireAndForget(m_classes->loadClasses(), QStringLiteral("chat classes refresh"));
    else if (m_queue)
        fireAndForget(m_queue->handleRefresh(), QStringLiteral("moderation queue refresh"));
}

void ChatRoomsPage::openRoom(int row) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    fireAndForget(showRoom(m_model->room(row)), QStringLiteral("open chat"));
}

QCoro::Task<> ChatRoomsPage::showRoom(ChatRoomModel room) {
    QPointer<ChatRoomsPage> alive(this);
    std::function<QWidget *()> build = [room] { return new ChatViewPage(room); };
    co_await Navigator::instance().push(std::move(build));
    if (!alive)
        co_return;
    // Back from the conversation: what was read and sent there shows in the list (its unread
    // count, its last message) without waiting for a refresh by hand.
    if (Di::tryFind<ChatController>())
        co_await ChatController::to().refreshRooms(false);
}
