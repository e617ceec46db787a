/*
 * Builds a row of three buttons, each starting a coroutine that shows a dialog, waits for the
 * answer and then hands an action word to the stored callback. The words are "allow",
 * "reply_private" and "report", and only the last carries a reason. Each coroutine copies what it
 * needs into local variables before it suspends and reads no member afterwards, so an answer can
 * still be delivered once the row has been replaced. Nothing is posted or blocked here: that is
 * left to whoever supplied the callback.
 */
#include "widgets/chat/moderation/moderation_action_buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "core/async.h"
#include "views/chat/chat_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_accessibility.h"
#include "widgets/style/material_icons.h"

namespace moderation_action_buttons_detail {
// A held message's words (and its sender's name) may hold a long word, a pasted link: it breaks
// over lines, so the moderator reads the whole of what they decide on, not a line cut at the edge.
QLabel *text(const QString &t) { return ChatUi::wrapping(t, 14, QColor::fromRgba(0xFF212121)); }
} // namespace moderation_action_buttons_detail

// The message, callback and draft are stored because the dialogs open long after construction. The
// loading and decided flags only shape what is built here, so a change in either needs a new row.
ModerationActionButtons::ModerationActionButtons(const PendingMessageModel &message, OnAction onAction, bool isLoading,
                                                 QString draftReason, bool decided, QWidget *parent)
    : QWidget(parent), m_message(message), m_onAction(std::move(onAction)), m_draftReason(std::move(draftReason)) {
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 4, 0, 0);
    // The spinner takes the place of the buttons, so no second decision can be started from this
    // row while one is under way.
    if (isLoading) {
        l->addWidget(ChatUi::spinner());
        return;
    }
    struct Look {
        const char *label, *name;
        QColor color;
        char16_t icon;
        int which;
    };
    // The last number of each entry selects the dialog in the tap handler below; the order of the
    // entries sets the order on screen.
    for (const Look &s : {Look{"Allow", "allowButton", ChatUi::green, MaterialIcons::checkCircle, 0},
                          Look{"Private", "privateButton", ChatUi::blue, 0xe0ca /* chat_bubble */, 1},
                          Look{"Report", "reportButton", ChatUi::red, 0xe153 /* flag */, 2}}) {
        KButtonOptions o;
        o.color = s.color;
        o.icon = s.icon;
        o.height = 36;
        // Copied out because s refers to an entry of a temporary list that is gone after the loop,
        // while the handler runs at a later tap.
        const int which = s.which;
        // A tap handler cannot wait for a coroutine, so the task is started and left to run by
        // itself; the text names which one it was.
        o.onTap = [this, which] {
            if (which == 0)
                fireAndForget(showAllowConfirmation(), QStringLiteral("allow"));
            else if (which == 1)
                fireAndForget(showReplyPrivateConfirmation(), QStringLiteral("private"));
            else
                fireAndForget(showReportDialog(), QStringLiteral("report"));
        };
        auto *b = new KButton(QString::fromLatin1(s.label), o);
        b->setObjectName(QString::fromLatin1(s.name));
        b->setAccessibleName(QString::fromLatin1(s.label));
        // Every held message has the three: said after it ("Allow Pieter: Can we...").
        KitAccessibility::nameAfter(b, ChatUi::aboutMessage(message.senderName, message.messageText));
        // The buttons stay visible but off, so the moderator still sees which choices the message
        // had.
        if (decided)
            b->setDisabledState(true);
        l->addWidget(b, 1);
    }
}

// Shows the sender, role and full message, then waits. Code after the co_await may run when this
// widget no longer exists, so anything needed there has to be copied into a local before it, as
// act is.
QCoro::Task<> ModerationActionButtons::showAllowConfirmation() {
    QPointer<ModerationActionButtons> alive(this);
    const PendingMessageModel m = m_message;
    QList<QWidget *> content;
    content << moderation_action_buttons_detail::text(
        QStringLiteral("This will post the message to the class chat.\n\nFrom: ") + m.senderName + QStringLiteral(" (") +
        m.roleDisplayName() + QStringLiteral(")\n\nMessage: \"") + m.messageText + QStringLiteral("\""));
    QList<ChatUi::DialogButton> buttons;
    // The position in this list is the answer compared below: Cancel is 0 and the confirming
    // button is 1. Adding or reordering buttons means changing that comparison too.
    buttons.append(ChatUi::DialogButton{QStringLiteral("Cancel"), QColor(), {}, QStringLiteral("cancelAllow")});
    buttons.append(ChatUi::DialogButton{QStringLiteral("Allow & Post"), ChatUi::green, {}, QStringLiteral("confirmAllow")});
    // Taken before the dialog: the held messages may be shown anew meanwhile (these buttons with
    // them), and the moderator's decision still stands.
    const OnAction act = m_onAction;
    const auto answer = co_await ChatUi::ask(QStringLiteral("Allow Message"), content, buttons);
    if (answer != 1)
        co_return;
    // Calling an empty std::function throws, so a row built without a callback just ends here.
    // Allowing needs no explanation, hence no reason is passed.
    if (act)
        act(QStringLiteral("allow"), std::nullopt);
}

// Follows the same steps as showAllowConfirmation(). The dialog text leaves out the message itself
// and says what will not happen to it, and the callback gets "reply_private" without a reason.
QCoro::Task<> ModerationActionButtons::showReplyPrivateConfirmation() {
    QPointer<ModerationActionButtons> alive(this);
    const PendingMessageModel m = m_message;
    QList<QWidget *> content;
    content << moderation_action_buttons_detail::text(
        QStringLiteral("This will create a private 1-on-1 chat between you and ") + m.senderName +
        QStringLiteral(".\n\nThe original message will NOT be posted to the class.\n\nYou can address this matter privately."));
    QList<ChatUi::DialogButton> buttons;
    buttons.append(ChatUi::DialogButton{QStringLiteral("Cancel"), QColor(), {}, QStringLiteral("cancelPrivate")});
    buttons.append(ChatUi::DialogButton{QStringLiteral("Create Private Chat"), ChatUi::blue, {}, QStringLiteral("confirmPrivate")});
    const OnAction act = m_onAction; // as above
    const auto answer = co_await ChatUi::ask(QStringLiteral("Reply Privately"), content, buttons);
    if (answer != 1)
        co_return;
    if (act)
        act(QStringLiteral("reply_private"), std::nullopt);
}

// Differs from the other two dialogs in that confirming depends on input: the reason field is
// checked when the red button is pressed, and its text goes to the callback with "report".
QCoro::Task<> ModerationActionButtons::showReportDialog() {
    QPointer<ModerationActionButtons> alive(this);
    const PendingMessageModel m = m_message;
    auto *intro = ChatUi::wrapping(QStringLiteral("You are reporting ") + m.senderName + QStringLiteral(" for inappropriate content."),
                                   14, QColor::fromRgba(0xFF212121), 700);
    auto *will = ChatUi::label(QStringLiteral("This will:"), 13, QColor::fromRgba(0xFF212121), 600);
    will->setObjectName(QStringLiteral("reportWill"));
    auto *effects = ChatUi::label(QStringLiteral("• Block this user from posting in this room\n• Notify school "
                                                 "administration\n• Keep the message hidden from class"),
                                  13, QColor::fromRgba(0xFF212121));
    effects->setObjectName(QStringLiteral("reportEffects"));
    auto *reason = new QPlainTextEdit;
    reason->setObjectName(QStringLiteral("reportReason"));
    reason->setAccessibleName(QStringLiteral("Reason for reporting *"));
    reason->setPlaceholderText(QStringLiteral("Explain why you are reporting this user..."));
    reason->setFixedHeight(76);
    // Without this, Tab would type a tab character into the field and keyboard users could not
    // move on to the buttons.
    reason->setTabChangesFocus(true);
    // Brings back the reason given to the constructor, so that it need not be typed again; an
    // empty draft leaves the placeholder showing.
    reason->setPlainText(m_draftReason);
    auto *caption = ChatUi::label(QStringLiteral("Reason for reporting *"), 12, ChatUi::grey, 600);
    auto *contentLabel = ChatUi::label(QStringLiteral("Message content:"), 12, ChatUi::grey, 600);
    auto *message = ChatUi::wrapping(m.messageText, 13, QColor::fromRgba(0xFF212121));
    message->setObjectName(QStringLiteral("reportedText"));
    message->setStyleSheet(QStringLiteral("background:#F5F5F5;border-radius:6px;padding:6px;"));
    // Shared between the button's check and this coroutine. The text is copied out of the field
    // while the dialog is open, so reading it after the answer does not depend on the field still
    // existing.
    auto typed = std::make_shared<QString>();
    QList<QWidget *> content;
    content << intro << will << effects << caption << reason << contentLabel << message;
    QList<ChatUi::DialogButton> buttons;
    buttons.append(ChatUi::DialogButton{QStringLiteral("Cancel"), QColor(), {}, QStringLiteral("cancelReport")});
    buttons.append(ChatUi::DialogButton{QStringLiteral("Report & Block User"), ChatUi::red,
                                        [reason, typed] {
                                            *typed = reason->toPlainText().trimmed();
                                            // The text was trimmed first, so a reason of three
                                            // spaces becomes empty and is refused with an error,
                                            // while " spam " is accepted and passed on as "spam".
                                            if (typed->isEmpty()) {
                                                ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"),
                                                              QStringLiteral("Please provide a reason for reporting"));
                                                return false;
                                            }
                                            return true;
                                        },
                                        QStringLiteral("confirmReport")});
    const OnAction act = m_onAction; // as above
    const auto answer = co_await ChatUi::ask(QStringLiteral("Report User"), content, buttons, true, 0xe153 /* flag */, ChatUi::red);
    if (answer != 1)
        co_return;
    // The answer 1 comes from the confirming button, whose check has by then filled typed with a
    // non-empty reason.
    if (act)
        act(QStringLiteral("report"), *typed);
}
