/*
 * Holds the chat rooms for a list view and paints a row for each: avatar, name, time, message
 * preview, badges and the kind of room. The model turns a room into ready texts by role, and an
 * empty text means that part is left out. The delegate reads most of its texts through those roles
 * but takes the room itself for the avatar, name and unread state, so it works on this model
 * directly. Row height is chosen from the same label that decides whether a third line is painted,
 * so the two must change together.
 */
#include "views/chat/chat_room_list.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include "utils/formatters.h"
#include "views/chat/chat_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

ChatRoomListModel::ChatRoomListModel(QObject *parent) : QAbstractListModel(parent) {}

// The whole list is replaced as a reset, even when a single room changed, so views drop their
// selection and current row, and indexes held from before become invalid. The assignment has to
// stay between the begin and end calls.
void ChatRoomListModel::setRooms(const QList<ChatRoomModel> &rooms) {
    beginResetModel();
    m_rooms = rooms;
    endResetModel();
}

// A valid parent is a room, and rooms have no children: answering 0 there keeps the list flat.
int ChatRoomListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rooms.size()); }

// Fill of the avatar's disc. The four known types get a tint at a tenth of full strength, so a
// selected row's blue shows through it; another type falls back to grey.
QColor ChatRoomListModel::roomColor(const QString &t) {
    if (t == QLatin1String("class"))
        return KitColors::withAlpha(ChatUi::blue, 0.1);
    if (t == QLatin1String("grade"))
        return KitColors::withAlpha(ChatUi::green, 0.1);
    if (t == QLatin1String("private"))
        return KitColors::withAlpha(ChatUi::purple, 0.1);
    if (t == QLatin1String("school_wide"))
        return KitColors::withAlpha(ChatUi::orange, 0.1);
    return ChatUi::lightGrey;
}

// An empty label is meaningful: a "class" room gets no third line and a shorter row. A type not
// listed here still gets the line, reading "Chat".
QString ChatRoomListModel::roomTypeLabel(const QString &t) {
    if (t == QLatin1String("class"))
        return QString();
    if (t == QLatin1String("grade"))
        return QStringLiteral("Grade Chat");
    if (t == QLatin1String("private"))
        return QStringLiteral("Private");
    if (t == QLatin1String("school_wide"))
        return QStringLiteral("School-Wide");
    return QStringLiteral("Chat");
}

// Painted beside the type label, so a "class" room, whose label is empty, never shows the fallback
// glyph.
char16_t ChatRoomListModel::roomTypeIcon(const QString &t) {
    if (t == QLatin1String("grade"))
        return MaterialIcons::school;
    if (t == QLatin1String("private"))
        return 0xe899; // lock_outline
    if (t == QLatin1String("school_wide"))
        return 0xef49; // campaign
    return 0xe0b7; // chat
}

QVariant ChatRoomListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rooms.size())
        return {};
    const ChatRoomModel &r = m_rooms.at(index.row());
    const bool unread = r.unreadCount > 0;
    // Shared by the preview and the accessible text, so both word a room without messages the same
    // way.
    auto preview = [&r] {
        if (!r.lastMessage)
            return QStringLiteral("No messages yet");
        return r.lastMessage->senderName + QStringLiteral(": ") + r.lastMessage->messageText;
    };
    // Needs both a moderator and a count above zero; a count that is not set is taken as 0.
    // Otherwise the text is empty and no pill is drawn.
    auto pendingBadge = [&r] {
        const int n = r.pendingModerationCount.value_or(0);
        return r.isModerator && n > 0 ? ChatUi::badgeCount(n) : QString();
    };
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return r.getDisplayName();
    case PreviewRole:
        return preview();
    case TimeRole:
        return r.lastMessage ? r.lastMessage->timeAgo : QString();
    case UnreadBadgeRole:
        return unread ? ChatUi::badgeCount(r.unreadCount) : QString();
    case PendingBadgeRole:
        return pendingBadge();
    case TypeLabelRole:
        return roomTypeLabel(r.roomType);
    // Parts are joined by commas and absent ones are skipped: a private room without messages or
    // counts reads as its name, then ", Private, No messages yet".
    case Qt::AccessibleTextRole: {
        // All the row shows: the kind of room and when its last message came are said too.
        QString text = r.getDisplayName();
        if (const QString kind = roomTypeLabel(r.roomType); !kind.isEmpty())
            text += QStringLiteral(", ") + kind;
        text += QStringLiteral(", ") + preview();
        if (r.lastMessage && !r.lastMessage->timeAgo.isEmpty())
            text += QStringLiteral(", ") + r.lastMessage->timeAgo;
        if (unread)
            text += QStringLiteral(", ") + ChatUi::badgeCount(r.unreadCount) + QStringLiteral(" unread");
        if (!pendingBadge().isEmpty())
            text += QStringLiteral(", ") + pendingBadge() + QStringLiteral(" pending");
        return text;
    }
    default:
        return {};
    }
}

namespace chat_room_list_detail {

// Draws a pill at the right edge of `right`, returns its left edge.
int drawPill(QPainter *p, int right, int y, const QString &text, const QColor &color, char16_t icon) {
    // The painter's font, pen and brush are left changed, so a caller sets its own again before
    // drawing more text.
    const QFont f = ChatUi::font(12, 700);
    const QFontMetrics fm(f);
    const int iconW = icon ? 16 : 0;
    // Eight pixels of padding on either side, plus 16 for an icon. A text 14 wide with an icon
    // gives 14 + 16 + 16 = 46; the text's box below then takes off 24 at the left and 8 at the
    // right, which leaves exactly 14.
    const int w = fm.horizontalAdvance(text) + 16 + iconW;
    const QRect r(right - w, y, w, 20);
    p->setPen(Qt::NoPen);
    p->setBrush(ChatUi::pillFill(color));
    p->drawRoundedRect(r, 10, 10);
    p->setPen(Qt::white);
    if (icon) {
        p->setFont(MaterialIcons::font(13));
        p->drawText(QRect(r.left() + 6, r.top(), 14, r.height()), Qt::AlignCenter, MaterialIcons::glyph(icon));
    }
    p->setFont(f);
    p->drawText(r.adjusted(8 + iconW, 0, -8, 0), Qt::AlignCenter, text);
    return r.left();
}
} // namespace chat_room_list_detail

QSize ChatRoomDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const bool third = !index.data(ChatRoomListModel::TypeLabelRole).toString().isEmpty();
    // As wide as the list shows, beside its scroll bar when there is one.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // The heights follow the offsets in paint: the third line starts 62 below a 6 pixel inset and
    // is 18 high, ending at 86, and the same inset below makes 92. Without it the preview ends at
    // 6 + 24 + 36 = 66, inside 74.
    return QSize(view ? view->viewport()->width() : option.rect.width(), third ? 92 : 74);
}

// Splits a preview into two lines, the second empty when the text fits in one. If 15 characters of
// "Ann: see you tomorrow" fit, the prefix "Ann: see you to" is cut back to its last space, giving
// "Ann: see you" and "tomorrow".
QPair<QString, QString> ChatRoomDelegate::previewLines(const QFontMetrics &fm, const QString &text, int width) {
    if (fm.horizontalAdvance(text) <= width)
        return {text, QString()};
    // The longest prefix that fits, found by halving: measuring ever shorter prefixes one
    // character at a time cost seconds a paint for a long announcement.
    qsizetype fits = 0, over = text.size();
    // A prefix of `fits` characters is known to fit and one of `over` is known not to: the whole
    // text was already found too wide. The gap halves until the two are neighbours, so 100
    // characters take at most seven measurements.
    while (over - fits > 1) {
        const qsizetype mid = (fits + over) / 2;
        if (fm.horizontalAdvance(QStringView(text).left(mid).toString()) <= width)
            fits = mid;
        else
            over = mid;
    }
    // Where a letter ends: an emoji or an accented letter across the edge goes to the second line whole.
    qsizetype cut = Formatters::leftWhole(text, fits).size();
    const qsizetype space = text.left(cut).lastIndexOf(QLatin1Char(' '));
    // A space at position 0 does not count, as breaking there would leave the first line empty.
    // With no usable space, a long word is split where the width ends.
    if (space > 0)
        cut = space;
    // Trimming drops the space the text was broken at, so the second line is not indented.
    return {text.left(cut), fm.elidedText(text.mid(cut).trimmed(), Qt::ElideRight, width)};
}

void ChatRoomDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    using namespace chat_room_list_detail;
    const auto *model = qobject_cast<const ChatRoomListModel *>(index.model());
    // Behind a proxy model the cast gives null and the row stays unpainted. Returning before
    // save() keeps save and restore paired.
    if (!model)
        return;
    const ChatRoomModel &room = model->room(index.row());
    const bool unread = room.unreadCount > 0;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(12, 6, -12, -6);
    // The background covers the full row while the content uses the inset rect, so neighbouring
    // rows' highlights meet without a gap.
    p->fillRect(option.rect, (option.state & QStyle::State_Selected) || (option.state & QStyle::State_HasFocus)
                                 ? QColor::fromRgba(0xFFE3F2FD)
                                 : QColor(Qt::white));
    // Avatar
    const QRect avatar(r.left(), r.top() + 4, 48, 48);
    p->setPen(Qt::NoPen);
    p->setBrush(ChatRoomListModel::roomColor(room.roomType));
    p->drawEllipse(avatar);
    p->setPen(Qt::black);
    static const QFont iconFont = AppFonts::emojiFont(22);
    p->setFont(iconFont);
    p->drawText(avatar, Qt::AlignCenter, room.getRoomIcon());
    const int x = avatar.right() + 12;
    int right = r.right();
    // Line 1
    const QString time = index.data(ChatRoomListModel::TimeRole).toString();
    // The time is placed first because its width decides what is left for the name: a time 40 wide
    // takes 48 from the line, gap included. Without a time the name may use the whole line.
    if (!time.isEmpty()) {
        p->setFont(ChatUi::font(12, unread ? 600 : 400));
        p->setPen(unread ? ChatUi::blue : ChatUi::grey);
        const int w = QFontMetrics(p->font()).horizontalAdvance(time);
        p->drawText(QRect(right - w, r.top(), w, 22), Qt::AlignRight | Qt::AlignVCenter, time);
        right -= w + 8;
    }
    p->setFont(ChatUi::font(16, unread ? 700 : 500));
    p->setPen(QColor::fromRgba(0xFF212121));
    // A room named right to left reads in its own direction, from the right (ending by the time).
    const QString name = QFontMetrics(p->font()).elidedText(room.getDisplayName(), Qt::ElideRight, right - x);
    p->drawText(QRect(x, r.top(), right - x, 22), Qt::AlignLeft | Qt::AlignVCenter | KitText::ownDirection(room.getDisplayName()), name);
    // Badges after the preview: the unread count, then the waiting count at the right end (laid
    // from the right, so the waiting one first).
    int badgeLeft = r.right();
    // Each pill moves `badgeLeft` to its own left edge less a gap of 6, and the preview's width is
    // taken from where it ends up. Both pills therefore have to be drawn before the preview is
    // measured.
    const QString pendingBadge = index.data(ChatRoomListModel::PendingBadgeRole).toString();
    if (!pendingBadge.isEmpty())
        badgeLeft = drawPill(p, badgeLeft, r.top() + 28, pendingBadge, ChatUi::orange, 0xe8b5 /* schedule */) - 6;
    const QString unreadBadge = index.data(ChatRoomListModel::UnreadBadgeRole).toString();
    if (!unreadBadge.isEmpty())
        badgeLeft = drawPill(p, badgeLeft, r.top() + 28, unreadBadge, ChatUi::blue, 0) - 6;
    // Line 2
    const QRect line2(x, r.top() + 24, badgeLeft - x - 4, 36);
    // The box is 36 high, room for two lines of 18, and stops 4 pixels short of the leftmost pill,
    // or of the row's right inset when there is none.
    if (!room.lastMessage) {
        p->setFont(ChatUi::font(13, 400, true));
        p->setPen(ChatUi::grey);
        p->drawText(line2, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("No messages yet"));
    } else {
        p->setFont(ChatUi::font(13, unread ? 500 : 400));
        p->setPen(unread ? QColor::fromRgba(0xFF212121) : ChatUi::grey);
        const QFontMetrics fm(p->font());
        QString text = index.data(ChatRoomListModel::PreviewRole).toString();
        // The preview is measured and split as one running line, so a line break typed in the
        // message must not start a line of its own here.
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const int w = line2.width();
        const auto [first, second] = previewLines(fm, text, w);
        // A preview written right to left (a Hebrew or Arabic name and message) reads in its own
        // direction, from the right, the question mark typed at its end at its left.
        const int start = Qt::AlignLeft | KitText::ownDirection(text);
        // The direction comes from the whole preview, so both halves align to the same side even
        // when the second starts in another script.
        if (!second.isEmpty()) {
            p->drawText(QRect(line2.left(), line2.top(), w, 18), start, first);
            p->drawText(QRect(line2.left(), line2.top() + 18, w, 18), start, second);
        } else {
            p->drawText(line2, start | Qt::AlignTop, first);
        }
    }
    // Line 3
    const QString typeLabel = index.data(ChatRoomListModel::TypeLabelRole).toString();
    // Same test as in sizeHint: with an empty label the row is only 74 high and has no room for a
    // line at this offset.
    if (!typeLabel.isEmpty()) {
        p->setPen(ChatUi::grey);
        p->setFont(MaterialIcons::font(14));
        p->drawText(QRect(x, r.top() + 62, 16, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    MaterialIcons::glyph(ChatRoomListModel::roomTypeIcon(room.roomType)));
        p->setFont(ChatUi::font(12, 400));
        p->drawText(QRect(x + 18, r.top() + 62, 200, 18), Qt::AlignLeft | Qt::AlignVCenter, typeLabel);
    }
    p->setPen(QColor::fromRgba(0xFFF2F2F2));
    p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    p->restore();
}
