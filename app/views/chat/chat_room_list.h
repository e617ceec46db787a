#pragma once
// The Chats tab's list: one painted row per room of the chat controller, in its order, built as
// rows scroll into view. Enter, a click or a screen reader's press opens the room.
#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include "models/chat/chat_room_model.h"

class ChatRoomListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        NameRole = Qt::UserRole + 1, // display name
        PreviewRole,                 // line 2: "sender: text" or "No messages yet"
        TimeRole,                    // last message's time_ago, empty without one
        UnreadBadgeRole,             // "", "7", "99+"
        PendingBadgeRole,            // moderators only
        TypeLabelRole,               // line 3, empty for class rooms
    };
    explicit ChatRoomListModel(QObject *parent = nullptr);
    void setRooms(const QList<ChatRoomModel> &rooms);
    const ChatRoomModel &room(int row) const { return m_rooms.at(row); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    static QColor roomColor(const QString &roomType);
    static QString roomTypeLabel(const QString &roomType);
    static char16_t roomTypeIcon(const QString &roomType);

private:
    QList<ChatRoomModel> m_rooms;
};

class ChatRoomDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // A preview on at most two lines of `width`: the first broken at a space where one fits, the
    // second cut with an ellipsis (empty when all of it fits on the first).
    static QPair<QString, QString> previewLines(const QFontMetrics &fm, const QString &text, int width);
};
