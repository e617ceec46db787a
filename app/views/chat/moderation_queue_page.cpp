#include "views/chat/moderation_queue_page.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "controllers/chat/chat_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "ui/after_frame.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "utils/offline_write_queue.h"
#include "views/chat/chat_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_accessibility.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/card_list_frame.h"
#include "widgets/utils/layout_reset.h"

namespace moderation_queue_page_detail {
QString decisionNoReplyText() {
    return QStringLiteral("No reply came in time: the decision may have been taken. Please check the queue before deciding again.");
}

// A decision that failed after the queue was left is still said (to the moderator who took it, at
// the same school): the message still waits.
void sayFailedAfterLeaving(bool ok, const SentFor &sentFor, const QString &failed) {
    if (ok || !sentFor.stillHere())
        return;
    ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"),
                  ChatController::to().lastDecisionGotNoReply() ? decisionNoReplyText() : failed);
}

QWidget *statCard(const QString &label, const QString &value, char16_t icon, const QColor &color, const QString &name) {
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *l = new QVBoxLayout(box);
    l->setSpacing(2);
    QLabel *glyph = MaterialIcons::label(icon, 24, color);
    glyph->setObjectName(QStringLiteral("statIcon"));
    l->addWidget(glyph, 0, Qt::AlignCenter);
    // The icon keeps the colour; the figure is its hue darkened to read on the page (the amber
    // and green figures read at under 1.5:1 there).
    auto *v = ChatUi::label(value, 20, KitColors::darkenedToRead(color, KitColors::pageBackground), 700);
    v->setAlignment(Qt::AlignCenter);
    v->setObjectName(QStringLiteral("statValue"));
    l->addWidget(v);
    auto *t = ChatUi::label(label, 12, ChatUi::grey);
    t->setAlignment(Qt::AlignCenter);
    l->addWidget(t);
    box->setAccessibleName(label + QStringLiteral(": ") + value);
    return box;
}

// An entry of the room filter: the room's name, cut with an ellipsis when too long, and at the
// right end an amber label with its waiting messages ("All rooms" has none).
class RoomFilterDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const QVariant count = index.data(ModerationQueuePage::PendingCountRole);
        if (!count.isValid()) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        const QString text = QString::number(count.toInt());
        QFont pillFont = o.font;
        pillFont.setPixelSize(12);
        pillFont.setWeight(QFont::Bold);
        const int pillW = QFontMetrics(pillFont).horizontalAdvance(text) + 16;
        const QRect pill(o.rect.right() - 8 - pillW, o.rect.center().y() - 10, pillW, 20);
        o.text = o.fontMetrics.elidedText(o.text, Qt::ElideRight, std::max(0, pill.left() - o.rect.left() - 16));
        const QWidget *w = o.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(ChatUi::pillFill(ChatUi::orange));
        p->drawRoundedRect(pill, 10, 10);
        p->setPen(Qt::white);
        p->setFont(pillFont);
        p->drawText(pill, Qt::AlignCenter, text);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(std::max(s.height(), 28));
        if (index.data(ModerationQueuePage::PendingCountRole).isValid())
            s.setWidth(s.width() + 56);
        return s;
    }
};

// In the place of a decided card: nothing shown, nothing to Tab to.
QWidget *goneCard() {
    auto *w = new QWidget;
    w->hide();
    return w;
}
} // namespace moderation_queue_page_detail

ModerationQueuePage::Urgency ModerationQueuePage::urgencyOf(int m) {
    if (m < 15)
        return Urgency::Low;
    if (m < 60)
        return Urgency::Medium;
    return Urgency::High;
}

QString ModerationQueuePage::urgencyText(Urgency u) {
    switch (u) {
    case Urgency::Low: return QStringLiteral("low");
    case Urgency::Medium: return QStringLiteral("medium");
    case Urgency::High: return QStringLiteral("high");
    }
    return QStringLiteral("low");
}

QColor ModerationQueuePage::urgencyColor(int minutes) {
    switch (urgencyOf(minutes)) {
    case Urgency::Low: return ChatUi::green;
    case Urgency::Medium: return ChatUi::orange;
    case Urgency::High: return ChatUi::red;
    }
    return ChatUi::green;
}

QString ModerationQueuePage::formatDuration(int m) {
    if (m < 60)
        return QString::number(m) + QStringLiteral(" min") + (m == 1 ? QString() : QStringLiteral("s"));
    const int h = m / 60;
    return QString::number(h) + QStringLiteral(" hour") + (h == 1 ? QString() : QStringLiteral("s"));
}

ModerationQueuePage::ModerationQueuePage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("moderationQueue"));
    setFocusPolicy(Qt::ClickFocus); // a click anywhere on the queue lets F5 reach it
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_stats = new QWidget;
    m_stats->setObjectName(QStringLiteral("statsOverview"));
    m_statsRow = new QVBoxLayout(m_stats);
    l->addWidget(m_stats);

    m_filterRow = new QWidget;
    auto *fl = new QHBoxLayout(m_filterRow);
    fl->setContentsMargins(12, 4, 12, 4);
    auto *filterLabel = ChatUi::label(QStringLiteral("Filter by room:"), 14, QColor::fromRgba(0xFF212121), 500);
    filterLabel->setWordWrap(false);
    fl->addWidget(filterLabel);
    m_filter = new QComboBox;
    m_filter->setObjectName(QStringLiteral("roomFilter"));
    m_filter->setAccessibleName(QStringLiteral("Filter by room"));
    m_filter->setItemDelegate(new moderation_queue_page_detail::RoomFilterDelegate(m_filter));
    fl->addWidget(m_filter, 1);
    connect(m_filter, &QComboBox::activated, this, [this](int i) {
        const QVariant v = m_filter->itemData(i);
        chooseRoom(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    });
    l->addWidget(m_filterRow);

    m_stack = new QStackedWidget;
    m_stack->addWidget(ChatUi::spinner());
    m_stack->addWidget(ChatUi::emptyState(0xe92d /* check_circle_outline */, ChatUi::green, QStringLiteral("All caught up!"),
                                          QStringLiteral("No messages pending moderation")));
    // The spinner, "All caught up!" and a failed read are pages of their own beside the cards'.
    m_frame = new CardListFrame({.framed = false, .margins = QMargins(0, 0, 0, 0), .cardMargins = QMargins(12, 8, 12, 8), .cardSpacing = 10});
    m_scroll = m_frame->scrollArea();
    m_stack->addWidget(m_scroll);
    // A queue that could not be read is said, with Retry, rather than shown as "All caught up!".
    m_stack->addWidget(new LoadFailedView(QStringLiteral("Could not load the messages waiting for approval. Please try again."),
                                          {.objectName = QStringLiteral("queueLoadFailed"),
                                           .retryName = QStringLiteral("queueRetry"),
                                           .onRetry = [self = QPointer<ModerationQueuePage>(this)] {
                                               if (self)
                                                   fireAndForget(self->handleRefresh(), QStringLiteral("moderation queue retry"));
                                           },
                                           .icon = true,
                                           .fill = true}));
    l->addWidget(m_stack, 1);
    m_keyboard = KeyboardKeeper(m_stack);

    ChatController &chat = ChatController::to();
    connect(&chat.roomModerationStats, &Notifier::changed, this, &ModerationQueuePage::rebuildStats);
    connect(&chat.pendingMessages, &Notifier::changed, this, &ModerationQueuePage::rebuildList);
    connect(&chat.isLoadingPending, &Notifier::changed, this, &ModerationQueuePage::rebuildList);
    connect(&chat.pendingLoadFailed, &Notifier::changed, this, &ModerationQueuePage::rebuildList);
    rebuildStats();
    rebuildList();
    QPointer<ModerationQueuePage> self(this);
    afterFrame(this, [self] {
        if (self)
            fireAndForget(self->initializeData(), QStringLiteral("moderation queue"));
    });
}

QCoro::Task<> ModerationQueuePage::initializeData() {
    QPointer<ModerationQueuePage> alive(this);
    if (m_isInitialized)
        co_return;
    m_isInitialized = true;
    try {
        auto pending = askForList(std::nullopt);
        auto stats = ChatController::to().loadModerationStats();
        co_await std::move(pending);
        co_await std::move(stats);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error initializing moderation queue: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> ModerationQueuePage::handleRefresh() {
    QPointer<ModerationQueuePage> alive(this);
    std::optional<int> room;
    if (m_selectedRoomId)
        room = m_selectedRoomId->toInt();
    auto pending = askForList(room);
    auto stats = ChatController::to().loadModerationStats();
    co_await std::move(pending);
    co_await std::move(stats);
}

// Pull-to-refresh on a desktop.
void ModerationQueuePage::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_F5) {
        fireAndForget(handleRefresh(), QStringLiteral("moderation queue refresh"));
        return;
    }
    QWidget::keyPressEvent(e);
}

void ModerationQueuePage::chooseRoom(std::optional<QString> roomId) {
    m_selectedRoomId = roomId;
    std::optional<int> room;
    if (roomId)
        room = roomId->toInt();
    fireAndForget(askForList(room), QStringLiteral("moderation filter"));
}

// The newest ask decides the list, so the cards shown are those of the school it was asked at.
QCoro::Task<> ModerationQueuePage::askForList(std::optional<int> room) {
    m_listedFor = SentFor::now();
    return ChatController::to().loadPendingMessages(room);
}

void ModerationQueuePage::rebuildStats() {
    using namespace moderation_queue_page_detail;
    const QList<ChatRoomModerationStats> stats = ChatController::to().roomModerationStats.get();
    LayoutReset::clear(m_statsRow);
    m_stats->setVisible(!stats.isEmpty());
    m_filterRow->setVisible(!stats.isEmpty());
    int total = 0, oldest = 0;
    for (const ChatRoomModerationStats &s : stats) {
        total += s.pendingCount;
        oldest = std::max(oldest, s.oldestPendingMinutes);
    }
    auto *band = new QWidget;
    auto *row = new QHBoxLayout(band);
    row->addWidget(statCard(QStringLiteral("Total Pending"), QString::number(total), 0xef64 /* pending */, ChatUi::orange,
                            QStringLiteral("statTotal")));
    row->addWidget(statCard(QStringLiteral("Rooms"), QString::number(stats.size()), 0xe0b7, ChatUi::blue, QStringLiteral("statRooms")));
    row->addWidget(statCard(QStringLiteral("Oldest"), formatDuration(oldest), 0xe192 /* access_time */, urgencyColor(oldest),
                            QStringLiteral("statOldest")));
    m_statsRow->addWidget(band);

    m_filter->clear();
    m_filter->addItem(QStringLiteral("All rooms"));
    int current = 0;
    for (const ChatRoomModerationStats &s : stats) {
        const QString id = QString::number(s.roomId);
        m_filter->addItem(s.roomName, id);
        const int at = m_filter->count() - 1;
        m_filter->setItemData(at, s.pendingCount, PendingCountRole);
        // Said with its count, as the amber label shows it.
        m_filter->setItemData(at, s.roomName + QStringLiteral(", ") + QString::number(s.pendingCount) + QStringLiteral(" pending"),
                              Qt::AccessibleTextRole);
        if (m_selectedRoomId && *m_selectedRoomId == id)
            current = m_filter->count() - 1;
    }
    m_filter->setCurrentIndex(current);
    // The room chosen has nothing waiting any more: the filter shows "All rooms", so the list
    // follows it rather than staying on that room's empty queue.
    if (m_selectedRoomId && current == 0)
        chooseRoom(std::nullopt);
}

void ModerationQueuePage::rebuildList() {
    const ChatController &chat = ChatController::to();
    if (chat.isLoadingPending.get()) {
        m_keyboard.note();
        // The cards go while the queue is read again: left behind the spinner, the last list's
        // stayed in the window (and in its searches) until an answer came.
        forgetCards();
        m_stack->setCurrentIndex(0);
        return;
    }
    // A decision the offline queue still holds keeps its card waiting without buttons, however
    // often the list is read, until it has gone (or was discarded): cards whose state changed are
    // built anew.
    QSet<qint64> waiting;
    for (const QString &id : IOfflineWriteQueue::unsentValuesOf(QStringLiteral("chat_moderateMessage"), "message_id"))
        waiting.insert(id.toLongLong());
    if (waiting != m_decidedOffline) {
        m_decidedOffline = waiting;
        m_shown.clear();
        m_shownCards.clear();
        m_gone.clear();
    }
    m_moderating.removeIf([](QHash<qint64, WriteInFlight>::iterator it) { return !it.value().running(); });
    const QList<ChatPendingMessageModel> &list = chat.pendingMessages.get();
    const int page = !list.isEmpty() ? 2 : chat.pendingLoadFailed.get() ? 3 : 1;
    if (list.isEmpty()) {
        // Nothing waits (the last one decided, none read, another school chosen): the cards go in
        // one move. Taken out one by one as decided ones, a long list's were emptied card by card
        // and their batches stayed behind "All caught up!" or the failed read.
        QWidget *focus = window()->focusWidget();
        const bool keyed = focus && m_scroll->isAncestorOf(focus);
        forgetCards();
        m_stack->setCurrentIndex(page);
        // Nothing left to decide: the queue itself keeps the keyboard, so F5 still reloads.
        if (keyed)
            setFocus(Qt::OtherFocusReason);
        m_keyboard.restore();
        return;
    }
    // Messages taken out of the queue (a decision) leave the other cards as they are: a queue of
    // hundreds is not built again for every approval.
    const auto sameCard = [](const ChatPendingMessageModel &a, const ChatPendingMessageModel &b) {
        return a.messageId == b.messageId && a.roomName == b.roomName && a.senderName == b.senderName && a.messageText == b.messageText &&
               a.hasAttachment == b.hasAttachment && a.attachmentName == b.attachmentName && a.attachmentType == b.attachmentType &&
               a.attachmentUrl == b.attachmentUrl && a.waitingTimeMinutes == b.waitingTimeMinutes && a.createdAt == b.createdAt;
    };
    QList<int> kept; // rows of m_shown, one per message of the list
    for (int i = 0, j = 0; i < list.size(); ++i, ++j) {
        while (j < m_shown.size() && (m_gone.contains(j) || !sameCard(m_shown[j], list[i])))
            ++j;
        if (j == m_shown.size())
            break;
        kept << j;
    }
    if (kept.size() == list.size() && !m_shown.isEmpty()) {
        m_stack->setCurrentIndex(page);
        // A decided card's button with the keyboard hands it to the same button of the card taking
        // its place (the one before it when it was the last): gone with its card, it was left nowhere.
        QWidget *focus = window()->focusWidget();
        QString focusedName;
        qsizetype focusedAt = -1; // in `kept`
        for (int j = 0, k = 0; j < m_shown.size(); ++j) {
            if (k < kept.size() && kept[k] == j) {
                ++k;
                continue;
            }
            if (m_gone.contains(j))
                continue;
            m_gone.insert(j);
            QWidget *gone = m_shownCards[j];
            if (!gone) // not built yet: it never will be
                continue;
            if (focus && gone->isAncestorOf(focus)) {
                focusedName = focus->objectName();
                focusedAt = k;
            }
            // An empty stand-in keeps the other cards of its batch in their rows.
            delete gone->parentWidget()->layout()->replaceWidget(gone, moderation_queue_page_detail::goneCard());
            gone->hide();
            gone->deleteLater();
            m_shownCards[j] = nullptr;
        }
        if (focusedAt >= 0) {
            QWidget *next = nullptr;
            if (!kept.isEmpty()) {
                const int row = kept.at(std::min(focusedAt, kept.size() - 1));
                m_frame->reach(row + 1); // the card taking the keyboard is built when it waited
                QWidget *card = m_shownCards.value(row);
                next = card ? card->findChild<QWidget *>(focusedName) : nullptr;
            }
            // Nothing left to decide: the queue itself keeps it, so F5 still reloads.
            (next && next->isEnabled() ? next : this)->setFocus(Qt::OtherFocusReason);
        }
        m_keyboard.restore(); // back from the spinner
        return;
    }
    // A long queue is built a batch at a time; the card whose button had the keyboard among the first.
    m_keyboard.note();
    // The old cards go before the list is shown again: back from the spinner, a queue of 2,000
    // was shown and laid out once more only to be emptied.
    forgetCards();
    m_stack->setCurrentIndex(page);
    m_shown = list;
    m_shownCards = QList<QPointer<QWidget>>(list.size());
    m_gone.clear();
    int keyboardRow = -1;
    if (m_keyboard.notedKey().isValid())
        for (int i = 0; i < m_shown.size() && keyboardRow < 0; ++i)
            if (QVariant(m_shown.at(i).messageId) == m_keyboard.notedKey())
                keyboardRow = i;
    m_frame->show(
        {}, int(m_shown.size()),
        [this](int row) {
            QWidget *c = card(m_shown.at(row));
            m_shownCards[row] = c;
            return c;
        },
        keyboardRow + 1);
    m_keyboard.restore();
    // Back from the spinner the cards are laid out anew: once they are, the card that took the
    // keyboard back is brought into sight (the view was left far from it).
    if (QWidget *focus = keyboardRow >= 0 ? window()->focusWidget() : nullptr; focus && m_scroll->isAncestorOf(focus))
        QTimer::singleShot(0, focus, [scroll = QPointer<QScrollArea>(m_scroll), focus] {
            if (scroll && focus->hasFocus())
                scroll->ensureWidgetVisible(focus);
        });
}

void ModerationQueuePage::forgetCards() {
    m_frame->clear();
    m_shown.clear();
    m_shownCards.clear();
    m_gone.clear();
}

QWidget *ModerationQueuePage::card(const ChatPendingMessageModel &m) {
    const QColor color = urgencyColor(m.waitingTimeMinutes);
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("pendingCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("#pendingCard{background:white;border-radius:10px;border:1px solid #E0E0E0;}"));
    auto *l = new QVBoxLayout(card);
    l->setContentsMargins(0, 0, 0, 8);
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("pendingHeader"));
    header->setAttribute(Qt::WA_StyledBackground, true);
    // Scoped to the header: its labels would otherwise paint the see-through tint a second time.
    header->setStyleSheet(QStringLiteral("#pendingHeader{background:%1;border-top-left-radius:10px;border-top-right-radius:10px;}")
                              .arg(KitColors::css(KitColors::withAlpha(color, 0.12))));
    auto *hl = new QHBoxLayout(header);
    auto *titles = new QVBoxLayout;
    // Long words break over lines rather than widening the card past the window, which pushed
    // the urgency badge and the Reject and Approve buttons out of sight.
    auto *room = ChatUi::wrapping(m.roomName, 15, QColor::fromRgba(0xFF212121), 700);
    room->setObjectName(QStringLiteral("roomName"));
    titles->addWidget(room);
    if (!m.classId.isNull())
        titles->addWidget(ChatUi::label(QStringLiteral("Class: ") + m.classId, 12, ChatUi::grey));
    hl->addLayout(titles, 1);
    const Urgency u = urgencyOf(m.waitingTimeMinutes);
    const char16_t icon = u == Urgency::Low ? 0xe88e : (u == Urgency::Medium ? 0xe8b5 : 0xe645 /* priority_high */);
    auto *badge = ChatUi::pill(formatDuration(m.waitingTimeMinutes), color, icon);
    badge->setObjectName(QStringLiteral("urgencyBadge"));
    badge->setProperty("urgency", urgencyText(u));
    hl->addWidget(badge, 0, Qt::AlignTop);
    l->addWidget(header);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 6, 12, 0);
    auto *sender = new QHBoxLayout;
    auto *avatar = ChatUi::label(m.senderName.isEmpty() ? QStringLiteral("P") : Formatters::firstLetter(m.senderName).toUpper(), 14, Qt::white, 700);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFixedSize(32, 32);
    avatar->setStyleSheet(QStringLiteral("background:#3279B6;border-radius:16px;"));
    avatar->setObjectName(QStringLiteral("senderAvatar"));
    sender->addWidget(avatar);
    auto *who = new QVBoxLayout;
    auto *senderName = ChatUi::wrapping(m.senderName, 14, QColor::fromRgba(0xFF212121), 600);
    senderName->setObjectName(QStringLiteral("senderName"));
    who->addWidget(senderName);
    auto *waited = ChatUi::label(m.getWaitingTimeText(), 12, ChatUi::grey);
    waited->setObjectName(QStringLiteral("waitingText"));
    who->addWidget(waited);
    sender->addLayout(who, 1);
    body->addLayout(sender);
    auto *text = ChatUi::wrapping(m.messageText, 14, QColor::fromRgba(0xFF212121));
    text->setObjectName(QStringLiteral("messageText"));
    text->setStyleSheet(QStringLiteral("background:#F5F5F5;border-radius:6px;padding:8px;"));
    ChatUi::selectable(text);
    body->addWidget(text);
    if (m.hasAttachment) {
        auto *att = new QHBoxLayout;
        att->addWidget(MaterialIcons::label(0xe226 /* attach_file */, 16, ChatUi::grey));
        att->addWidget(ChatUi::wrapping(m.attachmentName.isNull() ? QStringLiteral("Attachment") : m.attachmentName, 13, ChatUi::grey), 1);
        body->addLayout(att);
    }
    l->addLayout(body);

    auto *actions = new QHBoxLayout;
    actions->setContentsMargins(12, 4, 12, 0);
    actions->addStretch();
    KButtonOptions rejectO;
    rejectO.color = Qt::transparent;
    rejectO.textColor = ChatUi::red;
    rejectO.icon = 0xe14b; // block
    rejectO.onTap = [this, m] { fireAndForget(rejectMessage(m), QStringLiteral("reject")); };
    auto *reject = new KButton(QStringLiteral("Reject"), rejectO);
    reject->setObjectName(QStringLiteral("rejectButton"));
    reject->setAccessibleName(QStringLiteral("Reject"));
    KButtonOptions approveO;
    approveO.color = ChatUi::green;
    approveO.icon = MaterialIcons::check;
    approveO.onTap = [this, m] { fireAndForget(approveMessage(m), QStringLiteral("approve")); };
    auto *approve = new KButton(QStringLiteral("Approve"), approveO);
    approve->setObjectName(QStringLiteral("approveButton"));
    approve->setAccessibleName(QStringLiteral("Approve"));
    reject->setProperty(KeyboardKeeper::kKey, m.messageId);
    approve->setProperty(KeyboardKeeper::kKey, m.messageId);
    const QString about = ChatUi::aboutMessage(m.senderName, m.messageText); // every held message has both
    KitAccessibility::nameAfter(reject, about);
    KitAccessibility::nameAfter(approve, about);
    WriteInFlight &deciding = m_moderating[m.messageId];
    deciding.showOn(reject);
    deciding.showOn(approve);
    if (m_decidedOffline.contains(m.messageId)) {
        QLabel *waiting = ChatUi::waitingToSend();
        waiting->setContentsMargins(12, 4, 12, 0); // in line with the card's text
        l->addWidget(waiting);
        reject->setDisabledState(true);
        approve->setDisabledState(true);
    }
    actions->addWidget(reject);
    actions->addWidget(approve);
    l->addLayout(actions);
    return card;
}

// The message's card built again as waiting to be sent, in its place.
void ModerationQueuePage::showDecidedOffline(qint64 messageId) {
    m_decidedOffline.insert(messageId);
    for (int j = 0; j < m_shown.size(); ++j) {
        if (m_shown[j].messageId != messageId || !m_shownCards[j])
            continue;
        QWidget *old = m_shownCards[j];
        QWidget *fresh = card(m_shown[j]);
        delete old->parentWidget()->layout()->replaceWidget(old, fresh);
        old->deleteLater();
        m_shownCards[j] = fresh;
    }
}

QCoro::Task<> ModerationQueuePage::approveMessage(ChatPendingMessageModel m) {
    QPointer<ModerationQueuePage> alive(this);
    // A card of the school left (or listed in a session ended) is not decided under the one now chosen.
    if (!m_listedFor.stillHere())
        co_return;
    const std::optional<WriteInFlight::Run> run = m_moderating[m.messageId].start();
    if (!run)
        co_return;
    const QString failed = QStringLiteral("Failed to approve message. Please try again.");
    const SentFor sentFor = SentFor::now();
    const bool ok = co_await ChatController::to().approveMessage(m.messageId);
    if (!alive) {
        moderation_queue_page_detail::sayFailedAfterLeaving(ok, sentFor, failed);
        co_return;
    }
    // Answered for the school left (or the session ended), with the queue still shown: not said there.
    if (!sentFor.stillHere())
        co_return;
    const bool taken = co_await decisionTaken(ok, m.messageId, failed, QStringLiteral("The approval"));
    if (!alive || !taken)
        co_return;
    ChatUi::snack(ChatUi::Tone::Success, QStringLiteral("Approved"),
                  QStringLiteral("Message has been approved and is now visible in the chat"), false, 2000);
    co_await ChatController::to().loadModerationStats();
}

QCoro::Task<> ModerationQueuePage::rejectMessage(ChatPendingMessageModel m) {
    QPointer<ModerationQueuePage> alive(this);
    if (!m_listedFor.stillHere())
        co_return;
    const std::optional<WriteInFlight::Run> run = m_moderating[m.messageId].start();
    if (!run)
        co_return;
    std::optional<QString> draft;
    if (const auto it = m_unsentReasons.constFind(m.messageId); it != m_unsentReasons.constEnd())
        draft = *it;
    // Confirmed after another school was chosen (or the session ended), the message is not that school's.
    const SentFor askedFor = SentFor::now();
    const auto result = co_await RejectMessageDialog::show(draft);
    if (!alive || !result || result->value("confirm", Json()) != Json(true) || !askedFor.stillHere())
        co_return;
    const Json reason = result->value("reason", Json());
    std::optional<QString> r;
    if (reason.is_string())
        r = QString::fromStdString(reason.get<std::string>());
    // Kept until the rejection is taken, so a failed try does not lose what was chosen or typed.
    if (r)
        m_unsentReasons.insert(m.messageId, *r);
    const QString failed = QStringLiteral("Failed to reject message. Please try again.");
    const SentFor sentFor = SentFor::now();
    const bool ok = co_await ChatController::to().rejectMessage(m.messageId, r);
    if (!alive) {
        moderation_queue_page_detail::sayFailedAfterLeaving(ok, sentFor, failed);
        co_return;
    }
    if (!sentFor.stillHere())
        co_return;
    if (ok)
        m_unsentReasons.remove(m.messageId);
    const bool taken = co_await decisionTaken(ok, m.messageId, failed, QStringLiteral("The rejection"));
    if (!alive || !taken)
        co_return;
    ChatUi::snack(ChatUi::Tone::Notice, QStringLiteral("Rejected"), QStringLiteral("Message has been rejected"), false, 2000);
    co_await ChatController::to().loadModerationStats();
}

QCoro::Task<bool> ModerationQueuePage::decisionTaken(bool ok, qint64 messageId, QString failed, QString offlineWhat) {
    QPointer<ModerationQueuePage> alive(this);
    if (!ok) {
        if (ChatController::to().lastDecisionGotNoReply()) {
            co_await decisionGotNoReply();
            co_return false;
        }
        ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"), failed);
        co_return false;
    }
    if (ChatController::to().lastDecisionQueued()) {
        showDecidedOffline(messageId);
        ChatUi::savedOffline(offlineWhat);
        co_return false;
    }
    co_return true;
}

// A decision without a reply may have been taken: the queue read again shows whether the message
// still waits, rather than offering its buttons for a second decision.
QCoro::Task<> ModerationQueuePage::decisionGotNoReply() {
    QPointer<ModerationQueuePage> alive(this);
    ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"), moderation_queue_page_detail::decisionNoReplyText());
    co_await handleRefresh();
}

const QStringList &RejectMessageDialog::reasons() {
    static const QStringList list{QStringLiteral("Inappropriate content"), QStringLiteral("Off-topic"), QStringLiteral("Spam"),
                                  QStringLiteral("Violation of school policy"), QStringLiteral("Other")};
    return list;
}

QCoro::Task<std::optional<Json>> RejectMessageDialog::show(std::optional<QString> draft) {
    auto *line = ChatUi::label(QStringLiteral("Why are you rejecting this message?"), 14, QColor::fromRgba(0xFF212121));
    auto *reason = new QComboBox;
    reason->setObjectName(QStringLiteral("rejectReason"));
    reason->setAccessibleName(QStringLiteral("Reason"));
    reason->setPlaceholderText(QStringLiteral("Reason"));
    reason->addItems(reasons());
    reason->setCurrentIndex(-1);
    // Each field keeps its label in sight once it holds a value (a placeholder goes as a reason is chosen).
    auto *reasonLabel = ChatUi::label(QStringLiteral("Reason"), 12, ChatUi::grey, 600);
    reasonLabel->setObjectName(QStringLiteral("rejectReasonLabel"));
    reasonLabel->setBuddy(reason);
    auto *other = new QPlainTextEdit;
    other->setObjectName(QStringLiteral("rejectOther"));
    other->setAccessibleName(QStringLiteral("Please specify"));
    other->setPlaceholderText(QStringLiteral("Please specify"));
    other->setFixedHeight(72);
    other->setTabChangesFocus(true);
    other->hide();
    auto *otherLabel = ChatUi::label(QStringLiteral("Please specify"), 12, ChatUi::grey, 600);
    otherLabel->setObjectName(QStringLiteral("rejectOtherLabel"));
    otherLabel->setBuddy(other);
    otherLabel->hide();
    QObject::connect(reason, &QComboBox::currentTextChanged, other, [other, otherLabel](const QString &t) {
        other->setVisible(t == QLatin1String("Other"));
        otherLabel->setVisible(t == QLatin1String("Other"));
    });
    if (draft) {
        const qsizetype listed = reasons().indexOf(*draft);
        if (listed >= 0 && *draft != QLatin1String("Other")) {
            reason->setCurrentIndex(int(listed));
        } else {
            reason->setCurrentText(QStringLiteral("Other"));
            other->setPlainText(*draft);
        }
    }
    // The choice is read when Reject is pressed, before the dialog's widgets go.
    auto chosen = std::make_shared<Json>();
    QList<QWidget *> content;
    content << line << reasonLabel << reason << otherLabel << other;
    QList<ChatUi::DialogButton> buttons;
    buttons.append(ChatUi::DialogButton{QStringLiteral("Cancel"), QColor(), {}, QStringLiteral("cancelReject")});
    buttons.append(ChatUi::DialogButton{QStringLiteral("Reject"), ChatUi::red,
                                        [reason, other, chosen] {
                                            const QString r = reason->currentText();
                                            if (reason->currentIndex() < 0)
                                                *chosen = Json();
                                            else if (r == QLatin1String("Other"))
                                                // Blanks alone are no reason: they go as the empty text an untouched field sends.
                                                *chosen = Json(Formatters::nothingToSee(other->toPlainText()) ? QStringLiteral("")
                                                                                                               : other->toPlainText());
                                            else
                                                *chosen = Json(r);
                                            return true;
                                        },
                                        QStringLiteral("confirmReject")});
    const auto answer = co_await ChatUi::ask(QStringLiteral("Reject Message"), content, buttons);
    if (!answer)
        co_return std::nullopt;
    if (*answer == 0) {
        Json cancelled{{"confirm", false}};
        co_return cancelled;
    }
    Json result{{"confirm", true}, {"reason", *chosen}};
    co_return result;
}
