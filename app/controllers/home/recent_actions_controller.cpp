#include "recent_actions_controller.h"

#include <algorithm>
#include <exception>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/console.h"
#include "core/di.h"
#include "models/record_fields.h"
#include "stores/kv_store.h"

namespace recent_actions_controller_detail {
bool isUnknown(const QString &key) { return key.contains(QLatin1String("unknown")); }

QString orUnknown(const QString &v) { return v.isEmpty() ? QStringLiteral("unknown") : v; }
} // namespace recent_actions_controller_detail

void RecentActionsController::onInit() {
    loadRecentActions();
    if (auto *users = Di::tryFind<UserController>()) {
        connect(&users->sessionUser, &Notifier::changed, this, [this] { reloadIfKeyChanged(); });
        connect(&users->isLoggedIn, &Notifier::changed, this, [this] { reloadIfKeyChanged(); });
    }
    if (auto *channels = Di::tryFind<ChannelController>())
        connect(&channels->selectedChannel, &Notifier::changed, this, [this] { reloadIfKeyChanged(); });
    UserController::clearOnSignOut(this, &RecentActionsController::forgetUser, {&recentActions});
}

void RecentActionsController::forgetUser() {
    // The last user's items are not shown to whoever signs in next while the key is still unknown.
    currentKey = QString();
    if (!recentActions.get().isEmpty())
        recentActions.mutate([](QList<RecentActionModel> &l) { l.clear(); });
}

QString RecentActionsController::storageKey() const {
    using namespace recent_actions_controller_detail;
    QString school;
    // The signed-in user's: the user record outlives a sign-out, the list does not follow it there.
    const QString user = UserController::signedInId();
    if (auto *channels = Di::tryFind<ChannelController>())
        school = channels->selectedChannel.get().ChannelID;
    return QStringLiteral("RECENT_ACTIONS_") + orUnknown(user) + QStringLiteral("_") + orUnknown(school);
}

void RecentActionsController::loadRecentActions() {
    using namespace recent_actions_controller_detail;
    const QString key = storageKey();
    Console::line(QStringLiteral("🔍 RecentActions: Loading from key: ") + key);
    if (isUnknown(key)) {
        Console::line(QStringLiteral("⏳ RecentActions: Waiting for valid user/channel data..."));
        return;
    }
    try {
        const Json stored = KvStore::instance().value(key);
        Console::line(QStringLiteral("📦 RecentActions: Raw stored data: ") +
                      (stored.is_null() ? QStringLiteral("null") : QStringLiteral("found")));
        if (stored.is_null()) {
            Console::line(QStringLiteral("📭 RecentActions: No stored data found for key: ") + key);
            recentActions.mutate([](QList<RecentActionModel> &l) { l.clear(); });
            currentKey = key;
            return;
        }
        Json list = Json::array();
        if (stored.is_string())
            list = parseJson(stored.get<QString>().toUtf8());
        else if (stored.is_array())
            list = stored;
        QList<RecentActionModel> actions;
        if (list.is_array()) {
            for (const Json &element : list)
                actions.append(RecentActionModel::fromJson(element.is_string() ? parseJson(element.get<QString>().toUtf8())
                                                                               : element));
        }
        std::stable_sort(actions.begin(), actions.end(),
                         [](const RecentActionModel &a, const RecentActionModel &b) { return a.timestamp > b.timestamp; });
        // Actions compare by id only: replace the list outright.
        recentActions.mutate([&](QList<RecentActionModel> &l) { l = actions; });
        currentKey = key;
        Console::line(QStringLiteral("✅ RecentActions: Loaded ") + QString::number(actions.size()) +
                      QStringLiteral(" actions from storage"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ RecentActions: Error loading: ") + QString::fromUtf8(e.what()));
        recentActions.mutate([](QList<RecentActionModel> &l) { l.clear(); });
    }
}

void RecentActionsController::reloadIfKeyChanged() {
    const QString key = storageKey();
    if (key == currentKey || recent_actions_controller_detail::isUnknown(key))
        return;
    Console::line(QStringLiteral("🔄 RecentActions: Key changed from ") + (currentKey.isNull() ? QStringLiteral("null") : currentKey) +
                  QStringLiteral(" to ") + key + QStringLiteral(", reloading..."));
    loadRecentActions();
}

void RecentActionsController::trackAction(const RecentActionModel &action) {
    if (recent_actions_controller_detail::isUnknown(storageKey())) {
        Console::line(QStringLiteral("⏳ RecentActions: Cannot track action, waiting for valid user/channel"));
        return;
    }
    recentActions.mutate([&](QList<RecentActionModel> &list) {
        list.removeIf([&](const RecentActionModel &a) { return a.actionId == action.actionId; });
        list.prepend(action);
        while (list.size() > kMaxActions)
            list.removeLast();
    });
    persistActions();
    Console::line(QStringLiteral("📝 RecentActions: Tracked \"") + action.label + QStringLiteral("\" (") + action.actionId +
                  QStringLiteral(")"));
}

void RecentActionsController::persistActions() {
    const QString key = storageKey();
    if (recent_actions_controller_detail::isUnknown(key)) {
        Console::line(QStringLiteral("⏳ RecentActions: Cannot persist, waiting for valid user/channel"));
        return;
    }
    try {
        Json list = Json::array();
        for (const RecentActionModel &a : recentActions.get())
            list.push_back(a.toJson());
        KvStore::instance().setString(key, dumpJsonText(list));
        currentKey = key;
        Console::line(QStringLiteral("💾 RecentActions: Persisted ") + QString::number(recentActions.get().size()) +
                      QStringLiteral(" actions to key: ") + key);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ RecentActions: Error persisting: ") + QString::fromUtf8(e.what()));
    }
}

QList<RecentActionModel> RecentActionsController::getRecentForPanel(const QString &panelSource) const {
    QList<RecentActionModel> out;
    for (const RecentActionModel &a : recentActions.get()) {
        if (a.panelSource != panelSource)
            continue;
        out.append(a);
        if (out.size() == kMaxPerPanel)
            break;
    }
    return out;
}
