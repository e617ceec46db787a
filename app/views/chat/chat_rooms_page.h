#pragma once
// "/chat-rooms", titled "Messages": the user's rooms (Chats), the class chats (Classes) and, for
// staff, the moderation queue (Pending); the moon opens the quiet hours, refresh reloads rooms
// and classes together (and the queue while its tab is shown).
#include <QWidget>
#include <qcoro/qcorotask.h>

struct ChatRoomModel;
class ChatRoomListModel;
class ClassChatsTab;
class CustomAppBar;
class QKeyEvent;
class KTabController;
class ModerationQueuePage;
class QLabel;
class QListView;
class QStackedWidget;

class ChatRoomsPage : public QWidget {
    Q_OBJECT
public:
    explicit ChatRoomsPage(QWidget *parent = nullptr);

    bool isStaff() const { return m_staff; }
    KTabController *tabs() const { return m_tabs; }
    CustomAppBar *frame() const { return m_frame; }
    QListView *roomList() const { return m_list; }
    ChatRoomListModel *roomModel() const { return m_model; }
    ClassChatsTab *classesTab() const { return m_classes; }
    ModerationQueuePage *queue() const { return m_queue; } // staff only
    static constexpr int kPendingTab = 2;

    QCoro::Task<> handleRefresh();
    void refreshAll(); // the refresh button: rooms, classes (and the shown queue), none awaited
    void openRoom(int row);

protected:
    // F5 reloads the tab shown, as pulling its list down would: the rooms or the classes (the
    // queue reloads itself).
    void keyPressEvent(QKeyEvent *e) override;

private:
    QCoro::Task<> initializeData();
    // Opens the conversation and, once it is closed, reads the rooms again.
    QCoro::Task<> showRoom(ChatRoomModel room);
    void showRooms();

    bool m_staff = false;
    KTabController *m_tabs = nullptr;
    CustomAppBar *m_frame = nullptr;
    QStackedWidget *m_chats = nullptr;
    QLabel *m_roomsSaved = nullptr;
    QListView *m_list = nullptr;
    ChatRoomListModel *m_model = nullptr;
    ClassChatsTab *m_classes = nullptr;
    ModerationQueuePage *m_queue = nullptr;
};
