#include "channel_roles_dialog.h"

#include <QWidget>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/parents_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "models/channels/channel_roles.h"
#include "utils/gateway/sent_for.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/kit_env.h"
#include "widgets/kit_modal.h"
#include "widgets/utils/unsaved_input.h"

QCoro::Task<bool> ChannelRolesDialog::mayLeaveOpenPages() {
    if (!UnsavedInput::any())
        co_return true;
    QWidget *dialog = KPopup::leaveQuestion(
        QStringLiteral("Unsaved changes"),
        QStringLiteral("You have changes that are not saved. If you enter this school now, they will be lost."),
        QStringLiteral("Keep Editing"), QStringLiteral("Discard Changes"), QStringLiteral("leaveInput"));
    const QVariant answer = co_await KitModal::show(dialog, {.dismissible = false, .escapeCloses = true});
    co_return answer.toBool();
}

QCoro::Task<> ChannelRolesDialog::enterWithRole(ChannelsModel channel, ParentCheck check) {
    const bool mayLeave = co_await mayLeaveOpenPages();
    if (!mayLeave)
        co_return;
    const SentFor entering = SentFor::now();
    if (auto *channels = Di::tryFind<ChannelController>())
        co_await channels->addSelectedChannel(channel);
    if (auto *users = Di::tryFind<UserController>())
        co_await users->updateOnboarding();
    // The role the school was entered with: one without a chosen role takes its first, which may
    // be the parent's. The check looks at that role ("3"), and only while this school is selected.
    ChannelsModel entered;
    if (auto *channels = Di::tryFind<ChannelController>())
        entered = channels->selectedChannel.get();
    if (!entered.hasChannelId() || entered.ChannelID != channel.ChannelID)
        co_return;
    if (check == ParentCheck::Record) {
        if (auto *channels = Di::tryFind<ChannelController>())
            co_await channels->sendParentToProfileIfIncomplete();
        co_return;
    }
    // Signed out meanwhile: the sign-in screen stays.
    if (entered.roleId != QLatin1String("3") || entering.session != SentFor::now().session)
        co_return;
    if (auto *parents = Di::tryFind<ParentsController>())
        co_await parents->checkAndShowNagScreen();
}

QCoro::Task<> ChannelRolesDialog::getChannelRoles(ChannelsModel channel) {
    const auto choices = ChannelRoles::choices(channel);
    if (!choices || choices->isEmpty())
        co_return;
    QList<QWidget *> buttons;
    for (const ChannelRoleChoice &choice : *choices) {
        KButtonOptions o;
        o.color = QColor::fromRgba(0xFF3279B6);
        o.textColor = Qt::white;
        o.height = 40;
        o.margin = QMargins(0, 0, 0, 16);
        o.onTap = [channel, choice] {
            ChannelsModel chosen = channel;
            ChannelRoles::choose(chosen, choice);
            KPopup::closeTop(QVariant(choice.roleId));
            fireAndForget(enterWithRole(chosen, ParentCheck::Completeness), QStringLiteral("Role choice"));
        };
        auto *b = new KButton(choice.roleDesc, o);
        b->setObjectName(QStringLiteral("roleChoice"));
        b->setAccessibleName(choice.roleDesc);
        buttons << b;
    }
    const QString title = KitEnv::localized(QStringLiteral("Choose Role"), QStringLiteral("Kies Rol"), QStringLiteral("Khetha Iqhaza"));
    co_await KPopup::popUp(title, buttons);
}
