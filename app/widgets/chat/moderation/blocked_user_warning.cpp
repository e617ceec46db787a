/*
 * Builds the whole notice in its constructor: a heading, a fixed explanation, a box with the
 * reason, advice and a contact button. The block details are read once, for the reason text, and
 * no reference to them is kept, so a changed reason needs a new widget. The only thing that
 * happens later is a tap on the button, which runs the caller's callback.
 */
#include "widgets/chat/moderation/blocked_user_warning.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "views/chat/chat_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/style/material_icons.h"

BlockedUserWarning::BlockedUserWarning(const BlockDetailsModel &blockDetails, std::function<void()> onContactAdmin, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("blockedWarning"));
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set. The sheet is tied to the object name, because a rule without a selector would also give
    // the labels inside the red border.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#blockedWarning{background:#FFEBEE;border:3px solid #A51A10;border-radius:10px;}"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(16, 14, 16, 14);
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(0xe14b /* block */, 24, ChatUi::red));
    auto *title = ChatUi::label(QStringLiteral("Messages Under Review"), 16, QColor::fromRgba(0xFF7F0000), 700);
    head->addWidget(title, 1);
    l->addLayout(head);
    l->addWidget(ChatUi::label(QStringLiteral("Your messages in this room are currently under review by administration."), 14,
                               QColor::fromRgba(0xFF212121)));
    auto *reasonBox = new QWidget;
    reasonBox->setObjectName(QStringLiteral("reasonBox"));
    reasonBox->setAttribute(Qt::WA_StyledBackground, true);
    reasonBox->setStyleSheet(QStringLiteral("#reasonBox{background:white;border-radius:6px;}"));
    auto *rl = new QVBoxLayout(reasonBox);
    rl->addWidget(ChatUi::label(QStringLiteral("Reason:"), 13, QColor::fromRgba(0xFF212121), 700));
    // A long word (a pasted link) breaks over lines rather than being cut at the warning's edge.
    auto *reason = ChatUi::wrapping(blockDetails.blockedReason, 13, QColor::fromRgba(0xFF212121));
    reason->setObjectName(QStringLiteral("blockedReason"));
    rl->addWidget(reason);
    l->addWidget(reasonBox);
    l->addWidget(ChatUi::label(QStringLiteral("You will not be able to send new messages until this matter is resolved. If you "
                                              "have questions, please contact the school administration."),
                               12, ChatUi::grey));
    KButtonOptions o;
    o.icon = 0xe0be; // email
    // The button takes over the callback and this widget keeps no copy, so onContactAdmin must not
    // be used after this line.
    o.onTap = std::move(onContactAdmin);
    auto *contact = new KButton(QStringLiteral("Contact Administration"), o);
    contact->setObjectName(QStringLiteral("contactAdmin"));
    contact->setAccessibleName(QStringLiteral("Contact Administration"));
    l->addWidget(contact);
}
