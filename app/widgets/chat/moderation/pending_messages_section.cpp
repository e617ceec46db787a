/*
 * Draws the held messages as a foldable block: a pressable header with the count, then a scroll
 * area holding a card per message. Everything is built once in the constructor from the lists and
 * flags passed in, so new messages, folding or loading are shown by making a new section.
 * Construction stops early when there are no messages, when folded or when loading, and the scroll
 * area then does not exist. Decisions travel from a card's ModerationActionButtons through a
 * lambda that adds the message, and on to the caller's callback.
 */
#include "widgets/chat/moderation/pending_messages_section.h"

#include <QFrame>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "utils/formatters.h"
#include "views/chat/chat_ui.h"
#include "widgets/chat/moderation/moderation_action_buttons.h"
#include "widgets/kit_accessibility.h"
#include "widgets/style/material_icons.h"

namespace pending_messages_section_detail {
// The cards' scroll area: as tall as its cards, up to its maximum height, then it scrolls.
class CardsArea : public QScrollArea {
public:
    // QScrollArea limits its own hint to a size based on the font, so the height is worked out
    // from the cards instead. With no frame and a maximum of 240, cards 180 high give 180, and
    // cards 400 high give 240 and scroll.
    QSize sizeHint() const override {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return {QScrollArea::sizeHint().width(), std::min(content.height() + 2 * frameWidth(), maximumHeight())};
    }
    // Lets the layout squeeze the area to 120 in a low window, but asks no more than the cards
    // fill: a hint of 80 gives 80, a hint of 240 gives 120.
    QSize minimumSizeHint() const override {
        return {QScrollArea::minimumSizeHint().width(), std::min(sizeHint().height(), 120)};
    }
};
} // namespace pending_messages_section_detail

// Compares in lower case, so "Parent" and "parent" match; an unknown or empty role gets grey.
QColor PendingMessagesSection::roleColor(const QString &role) {
    const QString r = role.toLower();
    if (r == QLatin1String("parent"))
        return QColor::fromRgba(0xFF2196F3);
    if (r == QLatin1String("learner"))
        return QColor::fromRgba(0xFF4CAF50);
    if (r == QLatin1String("teacher"))
        return QColor::fromRgba(0xFF9C27B0);
    return QColor::fromRgba(0xFF9E9E9E);
}

// Ignores case like roleColor(); an unknown, empty or null type falls through to the general
// attachment icon.
char16_t PendingMessagesSection::mediaIcon(const QString &mediaType) {
    const QString t = mediaType.toLower();
    if (t == QLatin1String("image"))
        return 0xe3f4;
    if (t == QLatin1String("video"))
        return 0xe04b; // videocam
    if (t == QLatin1String("audio"))
        return 0xe405; // music_note
    if (t == QLatin1String("document"))
        return 0xe873; // description
    return 0xe226; // attach_file
}

PendingMessagesSection::PendingMessagesSection(QList<PendingMessageModel> pendingMessages, OnModerate onModerate, bool isExpanded,
                                               std::function<void()> onToggleExpanded, bool isLoading,
                                               QHash<int, QString> draftReasons, QSet<int> decidedOffline, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("pendingSection"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The outer margins are still zero here and are only widened further down, so an empty section
    // adds no padding of its own. It also hides itself, and m_cardsArea stays null.
    if (pendingMessages.isEmpty()) {
        hide();
        return;
    }
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("pendingBlock"));
    block->setAttribute(Qt::WA_StyledBackground, true);
    // Limited to the object name, since a bare rule would pass the border on to every child
    // widget.
    block->setStyleSheet(QStringLiteral("#pendingBlock{background:#FFF8E1;border:2px solid #EEAD4D;border-radius:8px;}"));
    outer->setContentsMargins(8, 6, 8, 6);
    outer->addWidget(block);
    auto *l = new QVBoxLayout(block);
    l->setContentsMargins(10, 8, 10, 8);

    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("pendingHeader"));
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(0, 0, 0, 0);
    QLabel *headerIcon = MaterialIcons::label(0xf1bb /* pending_actions */, 20, ChatUi::orange);
    headerIcon->setObjectName(QStringLiteral("pendingHeaderIcon"));
    hl->addWidget(headerIcon);
    hl->addWidget(ChatUi::label(QStringLiteral("Pending Messages"), 15, QColor::fromRgba(0xFF212121), 700), 1);
    auto *count = ChatUi::pill(QString::number(pendingMessages.size()), ChatUi::orange);
    count->setObjectName(QStringLiteral("pendingCount"));
    hl->addWidget(count);
    hl->addWidget(MaterialIcons::label(isExpanded ? 0xe5ce /* expand_less */ : MaterialIcons::expandMore, 22, ChatUi::grey));
    // Pressing only reports to the caller. The folded state is fixed for this section, so the
    // arrow and the accessible name change when the caller builds another one.
    KitAccessibility::setPressable(header, [onToggleExpanded] {
        if (onToggleExpanded)
            onToggleExpanded();
    });
    KitAccessibility::pressOnClick(header);
    // Read aloud as one phrase, such as "Pending Messages, 3, collapsed", because the arrow and
    // the count pill do not explain themselves to a screen reader.
    header->setAccessibleName(QStringLiteral("Pending Messages, ") + QString::number(pendingMessages.size()) +
                              (isExpanded ? QStringLiteral(", expanded") : QStringLiteral(", collapsed")));
    l->addWidget(header);
    if (!isExpanded)
        return;
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color:#EEAD4D;"));
    l->addWidget(line);
    // The spinner stands in for all the cards, so no message can be decided on while loading.
    if (isLoading) {
        l->addWidget(ChatUi::spinner());
        return;
    }
    // The cards scroll on their own, so that many of them never push the conversation and the
    // composer out of the window.
    m_cardsArea = new pending_messages_section_detail::CardsArea;
    m_cardsArea->setObjectName(QStringLiteral("pendingCards"));
    m_cardsArea->setFrameShape(QFrame::NoFrame);
    // Keeps the body as wide as the viewport, so long messages wrap and grow downwards. With the
    // horizontal bar switched off, anything wider could not be reached.
    m_cardsArea->setWidgetResizable(true);
    m_cardsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cardsArea->setMaximumHeight(kDefaultCardsHeight);
    m_cardsArea->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto *cardsBody = new QWidget;
    cardsBody->setObjectName(QStringLiteral("pendingCardsBody"));
    cardsBody->setAttribute(Qt::WA_StyledBackground, true);
    cardsBody->setStyleSheet(QStringLiteral("#pendingCardsBody{background:#FFF8E1;}"));
    auto *cardsLayout = new QVBoxLayout(cardsBody);
    cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsArea->setWidget(cardsBody);
    // The viewport would otherwise fill itself with the palette's background instead of letting
    // the block's colour through.
    m_cardsArea->viewport()->setAutoFillBackground(false);
    l->addWidget(m_cardsArea);
    for (int i = 0; i < pendingMessages.size(); ++i) {
        // A copy, because the decision handler below captures the message and runs long after the
        // list passed in is gone.
        const PendingMessageModel m = pendingMessages.at(i);
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("pendingMessageCard"));
        auto *cl = new QVBoxLayout(card);
        cl->setContentsMargins(0, 6, 0, 6);
        auto *row = new QHBoxLayout;
        // A sender without a name gets "?", so firstLetter() is never asked about an empty string.
        auto *avatar = ChatUi::label(m.senderName.isEmpty() ? QStringLiteral("?") : Formatters::firstLetter(m.senderName).toUpper(), 14, Qt::white, 700);
        avatar->setAlignment(Qt::AlignCenter);
        avatar->setFixedSize(32, 32);
        // The role's hue, dark enough for the white initial to read (the parents' blue gave 3.1:1).
        avatar->setStyleSheet(QStringLiteral("background:%1;border-radius:16px;").arg(ChatUi::pillFill(roleColor(m.senderRole)).name()));
        row->addWidget(avatar);
        auto *who = new QVBoxLayout;
        // A long name is cut and a long word broken: neither widens the section past the window,
        // which pushed the decision buttons out of sight.
        auto *name = ChatUi::oneLine(m.senderName, 14, QColor::fromRgba(0xFF212121), 700);
        name->setObjectName(QStringLiteral("senderName"));
        who->addWidget(name);
        auto *role = ChatUi::label(m.roleDisplayName(), 12, ChatUi::grey);
        role->setObjectName(QStringLiteral("senderRole"));
        who->addWidget(role);
        row->addLayout(who, 1);
        row->addWidget(ChatUi::label(m.timeAgo, 12, ChatUi::grey), 0, Qt::AlignTop);
        cl->addLayout(row);
        auto *text = ChatUi::wrapping(m.messageText, 14, QColor::fromRgba(0xFF212121));
        text->setObjectName(QStringLiteral("heldText"));
        text->setStyleSheet(QStringLiteral("background:white;border-radius:6px;padding:6px;"));
        cl->addWidget(text);
        if (m.hasMedia()) {
            auto *media = new QHBoxLayout;
            media->addWidget(MaterialIcons::label(mediaIcon(m.mediaType), 16, ChatUi::grey));
            // A type of "image" reads "Has image attachment"; a null type reads "Has media
            // attachment".
            auto *caption = ChatUi::label(QStringLiteral("Has ") + (m.mediaType.isNull() ? QStringLiteral("media") : m.mediaType) +
                                              QStringLiteral(" attachment"),
                                          12, ChatUi::grey);
            QFont f = caption->font();
            f.setItalic(true);
            caption->setFont(f);
            caption->setObjectName(QStringLiteral("mediaCaption"));
            media->addWidget(caption, 1);
            cl->addLayout(media);
        }
        // Matched by pendingId, not by position, so the mark stays with its message when the list
        // changes order. The card then gets the waiting note, and its buttons are built switched
        // off.
        const bool decided = decidedOffline.contains(m.pendingId);
        if (decided)
            cl->addWidget(ChatUi::waitingToSend());
        // The buttons know only the action and the reason; this wrapper adds which message it was,
        // so one callback serves all the cards. A message without a draft gets an empty string
        // from value().
        cl->addWidget(new ModerationActionButtons(
            m, [onModerate, m](const QString &action, std::optional<QString> reason) {
                if (onModerate)
                    onModerate(m, action, reason);
            },
            isLoading, draftReasons.value(m.pendingId), decided));
        cardsLayout->addWidget(card);
        // A line goes only between cards: three cards get two lines, a single card none.
        if (i + 1 < pendingMessages.size()) {
            auto *sep = new QFrame;
            sep->setFrameShape(QFrame::HLine);
            sep->setStyleSheet(QStringLiteral("color:#F0E0C0;"));
            cardsLayout->addWidget(sep);
        }
    }
}

// Does nothing when the section is empty, folded or loading, and the height is not remembered. A
// newly built section starts at kDefaultCardsHeight, so the caller has to set its own height on
// each one.
void PendingMessagesSection::setCardsMaximumHeight(int height) {
    if (!m_cardsArea)
        return;
    m_cardsArea->setMaximumHeight(height);
    // sizeHint() depends on the maximum height, so the layout has to ask for it again. For cards
    // 300 high, lowering the maximum from 240 to 200 makes the area 200.
    m_cardsArea->updateGeometry();
}
