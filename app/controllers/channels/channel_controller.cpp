#include "channel_controller.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/settings.h"
#include "services/app_navigation.h"
#include "models/learners/teachers_model.h"
#include "models/record_fields.h"
#include "services/channels/channel_list_service.h"
#include "stores/kv_store.h"
#include "utils/failed_api_tracker.h"
#include "utils/http_service.h"
#include "utils/off_thread_reader.h"
#include "utils/type_util.h"
#include "utils/urls.h"

namespace channel_controller_detail {
const QString kChanSelected = QStringLiteral("SELECTED_CHANNEL");
const QString kChanUserChannels = QStringLiteral("user_channels");
const QString kChanJoinChannels = QStringLiteral("JOIN_CHANNELS");
const QString kChanUserModel = QStringLiteral("USER_MODEL");

QString chanOrEmpty(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

// The latest list stored per key, so a slow print never overwrites a newer list.
QHash<QString, quint64> &chanListGenerations() {
    static QHash<QString, quint64> generations;
    return generations;
}

// Stores a list as JSON text. A long list (thousands of schools) is printed on a worker thread
// and stored when done, so the window's thread only hands the text to the store.
template <class T>
void chanStoreListText(const QString &key, const QList<T> &list, Json (*toJson)(const QList<T> &)) {
    const quint64 generation = ++chanListGenerations()[key];
    if (list.size() < qsizetype(OffThreadReader::kLargeListItems)) {
        KvStore::instance().setString(key, dumpJsonText(toJson(list)));
        return;
    }
    auto *watcher = new QFutureWatcher<QString>();
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, key, generation] {
        if (chanListGenerations().value(key) == generation)
            KvStore::instance().setString(key, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([list, toJson] { return dumpJsonText(toJson(list)); }));
}

// The ID of the stored user record; `textOnly` accepts only the JSON-text form.
QString chanStoredUserId(bool textOnly) {
    const Json v = KvStore::instance().value(kChanUserModel);
    Json j;
    if (v.is_string()) {
        auto parsed = tryParseJson(QByteArray::fromStdString(v.get<std::string>()));
        if (!parsed || !parsed->is_object()) {
            Console::line(QStringLiteral("ChannelController: the stored user record cannot be read"));
            return QString();
        }
        j = *parsed;
    } else if (v.is_object() && !textOnly) {
        j = v;
    } else {
        return QString();
    }
    return UserModel::fromJson(j).id;
}

bool chanValidId(const QString &id) { return UserModel::isValidId(id); }

// The school lists load for a signed-in user, or for the user of a stored record with a valid ID.
bool chanHasUserToFetchFor(const UserController *users) {
    return (users && users->isLoggedIn.get()) || chanValidId(chanStoredUserId(false));
}

// The gateway reads the selected school from the registered controller (the stored one before).
void wireGateway() {
    static bool wired = false;
    if (wired)
        return;
    wired = true;
    auto &hooks = HttpService::instance().hooks();
    auto storedSchool = hooks.schoolId;
    auto storedLogo = hooks.schoolLogo;
    hooks.schoolId = [storedSchool] {
        if (auto *c = Di::tryFind<ChannelController>())
            return chanOrEmpty(c->selectedChannel.get().ChannelID);
        return storedSchool ? storedSchool() : QString();
    };
    hooks.schoolLogo = [storedLogo] {
        if (auto *c = Di::tryFind<ChannelController>())
            return chanOrEmpty(c->selectedChannel.get().Logo);
        return storedLogo ? storedLogo() : QString();
    };
}
// The retry of a school menu whose controller has gone.
QCoro::Task<bool> noRetry() { co_return false; }
} // namespace channel_controller_detail

ChannelController::ChannelController() = default;


void ChannelController::onInit() {
    userId = channel_controller_detail::chanOrEmpty(channel_controller_detail::chanStoredUserId(false));
    const ChannelsModel stored = sSelectedChannels();
    if (stored.hasChannelId())
        selectedChannel.set(stored);
    channel_controller_detail::wireGateway();
}

Notifier &ChannelController::group(const QString &name) {
    auto it = m_groups.find(name);
    if (it == m_groups.end())
        it = m_groups.insert(name, new Notifier(this));
    return **it;
}

void ChannelController::refreshGroups(const QStringList &names) {
    for (const QString &n : names)
        group(n).notify();
}

ChannelsModel ChannelController::sSelectedChannels() const {
    try {
        const Json v = KvStore::instance().value(channel_controller_detail::kChanSelected);
        if (v.is_object())
            return ChannelsModel::fromJson(v);
        if (v.is_string()) {
            auto parsed = tryParseJson(QByteArray::fromStdString(v.get<std::string>()));
            if (parsed && parsed->is_object())
                return ChannelsModel::fromJson(*parsed);
            Console::line(QStringLiteral("sSelectedChannels: the stored school cannot be read"));
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("sSelectedChannels: ") + QString::fromUtf8(e.what()));
    }
    return ChannelsModel{};
}

void ChannelController::saveSelectedChannel(const ChannelsModel &channel) {
    KvStore::instance().setString(channel_controller_detail::kChanSelected, channel.toRawJson());
}

QString ChannelController::signedInUserId() const {
    auto *users = Di::tryFind<UserController>();
    return users ? channel_controller_detail::chanOrEmpty(users->sessionUser.get().id) : QString();
}

void ChannelController::goAfterDelay(const QString &route) {
    Clock::singleShot(300, this, [route] {
        try {
            AppNavigation::offAllNamed(route);
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("ChannelController: cannot open ") + route + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    });
}

QString ChannelController::logoUrl(const QString &logo) {
    if (logo.isEmpty())
        return QStringLiteral("");
    const QString storageHost = Settings::get(QStringLiteral("cloud_storage_host"), QStringLiteral("firebasestorage.googleapis.com"));
    if (!logo.startsWith(QLatin1String("http")) && !logo.contains(storageHost))
        return URLS::keyAssets() + QStringLiteral("/images") + logo;
    return logo;
}

QString ChannelController::menuCacheKey(const QString &sid, const QString &roleId) {
    return QStringLiteral("menu_") + channel_controller_detail::chanOrEmpty(sid) + QLatin1Char('_') + channel_controller_detail::chanOrEmpty(roleId);
}

// ---- sign-in hand-off ------------------------------------------------------------------

QCoro::Task<> ChannelController::onUserLogin(UserModel user, std::function<bool()> mayNavigate) {
    QPointer<ChannelController> alive(this);
    auto go = [mayNavigate](const QString &route) {
        if (!mayNavigate || mayNavigate())
            AppNavigation::offAllNamed(route);
    };
    try {
        userId = channel_controller_detail::chanOrEmpty(user.id);
        const ChannelsModel stored = sSelectedChannels();
        if (stored.hasChannelId())
            selectedChannel.set(stored);
        co_await refreshChannels();
        if (!alive)
            co_return;
        const QList<ChannelsModel> list = userChannels.get();
        if (list.isEmpty()) {
            go(QStringLiteral("/SwitchChannels"));
        } else if (list.size() == 1) {
            const ChannelsModel &only = list.first();
            bool storedListed = false;
            if (stored.hasChannelId())
                for (const auto &c : list)
                    storedListed = storedListed || c.ChannelID == stored.ChannelID;
            if (!storedListed) {
                selectedChannel.set(only);
                saveSelectedChannel(only);
            }
            if (!selectedChannel.get().hasChannelId()) {
                go(QStringLiteral("/SwitchChannels"));
            } else if (!user.hasAcceptedTerms) {
                go(QStringLiteral("/termsAcceptance"));
            } else {
                co_await fetchMenu();
                if (!alive)
                    co_return;
                go(QStringLiteral("/home"));
            }
        } else {
            go(user.hasAcceptedTerms ? QStringLiteral("/SwitchChannels") : QStringLiteral("/termsAcceptance"));
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("onUserLogin failed: ") + QString::fromUtf8(e.what()));
        try {
            go(QStringLiteral("/SwitchChannels"));
        } catch (...) {
        }
    }
}

// ---- lists ------------------------------------------------------------------------------

QCoro::Task<> ChannelController::refreshChannels() {
    QPointer<ChannelController> alive(this);
    try {
        if (userId.isEmpty())
            userId = channel_controller_detail::chanOrEmpty(channel_controller_detail::chanStoredUserId(true));
        if (userId.isEmpty())
            co_return;
        co_await fetchChannels();
        if (!alive)
            co_return;
        co_await fetchJoinChannels();
        if (!alive)
            co_return;
        update();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("refreshChannels failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> ChannelController::fetchChannels() {
    QPointer<ChannelController> alive(this);
    try {
        if (!channel_controller_detail::chanHasUserToFetchFor(Di::tryFind<UserController>()))
            co_return;
        const QString id = signedInUserId();
        if (channel_controller_detail::chanValidId(id)) {
            auto r = co_await ChannelListService::fetchChannels(id);
            if (alive)
                processFetchedChannels(std::move(r));
            co_return;
        }
        if (auto *users = Di::tryFind<UserController>()) {
            const bool ok = co_await users->validateAndRefreshUserData();
            if (!alive)
                co_return;
            const QString refreshed = signedInUserId();
            if (ok && channel_controller_detail::chanValidId(refreshed)) {
                auto r = co_await ChannelListService::fetchChannels(refreshed);
                if (!alive)
                    co_return;
                if (r && !r->isEmpty()) {
                    processFetchedChannels(std::move(r));
                    co_return;
                }
            }
        }
        const QString stored = channel_controller_detail::chanStoredUserId(false);
        if (!channel_controller_detail::chanValidId(stored))
            co_return;
        if (auto *users = Di::tryFind<UserController>()) // found again: it may have gone meanwhile
            users->sessionUser.mutate([stored](UserModel &u) { u.id = stored; });
        auto r = co_await ChannelListService::fetchChannels(stored);
        if (alive)
            processFetchedChannels(std::move(r));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("fetchChannels failed: ") + QString::fromUtf8(e.what()));
    }
}

void ChannelController::processFetchedChannels(std::optional<QList<ChannelsModel>> list) {
    // A failed call keeps the lists as they are: "no answer" is not "no schools".
    if (!list)
        return;
    try {
        for (auto &c : *list)
            c.Logo = logoUrl(c.Logo);
        userChannels.set(*list);
        channel_controller_detail::chanStoreListText(channel_controller_detail::kChanUserChannels, *list, &writeList<ChannelsModel>);
        refreshGroups({QStringLiteral("user_channels"), QStringLiteral("switch_channels")});
        QString current = AppNavigation::currentRoute();
        if (current.startsWith(QLatin1Char('/')))
            current = current.mid(1);
        const bool pickerOpen = current.compare(QLatin1String("SwitchChannels"), Qt::CaseInsensitive) == 0;
        if (pickerOpen)
            return;
        if (list->isEmpty() || (list->size() >= 2 && !selectedChannel.get().hasChannelId()))
            goAfterDelay(QStringLiteral("/SwitchChannels"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("processFetchedChannels failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> ChannelController::fetchJoinChannels() {
    QPointer<ChannelController> alive(this);
    try {
        if (!channel_controller_detail::chanHasUserToFetchFor(Di::tryFind<UserController>()))
            co_return;
        QString id = signedInUserId();
        if (!channel_controller_detail::chanValidId(id)) {
            Console::line(QStringLiteral("fetchJoinChannels: the user needs to sign in; using the stored user"));
            id = channel_controller_detail::chanStoredUserId(false);
            if (!channel_controller_detail::chanValidId(id))
                co_return;
        }
        auto r = co_await ChannelListService::fetchJoinChannels(id);
        if (!alive || !r)
            co_return;
        joinChannels.set(*r);
        channel_controller_detail::chanStoreListText(channel_controller_detail::kChanJoinChannels, *r, &writeList<JoinChannelsModal>);
        refreshGroups({QStringLiteral("join_channels"), QStringLiteral("switch_channels")});
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("fetchJoinChannels failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> ChannelController::fetchLocal() {
    KvStore &store = KvStore::instance();
    auto storedList = [&store](const QString &key) -> std::optional<Json> {
        const Json v = store.value(key);
        if (v.is_null())
            return std::nullopt;
        if (!v.is_string())
            throw std::runtime_error("not JSON text");
        Json list = parseJson(QByteArray::fromStdString(v.get<std::string>()));
        if (!list.is_array())
            throw std::runtime_error("not a list");
        return list;
    };
    try {
        if (auto list = storedList(channel_controller_detail::kChanUserChannels))
            userChannels.set(readList<ChannelsModel>(*list, channel_controller_detail::kChanUserChannels, OnBadItem::Fail));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("fetchLocal: stored schools unreadable: ") + QString::fromUtf8(e.what()));
    }
    try {
        if (auto list = storedList(channel_controller_detail::kChanJoinChannels))
            joinChannels.set(readList<JoinChannelsModal>(*list, channel_controller_detail::kChanJoinChannels, OnBadItem::Fail));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("fetchLocal: stored joinable schools unreadable: ") + QString::fromUtf8(e.what()));
    }
    refreshGroups({QStringLiteral("user_channels"), QStringLiteral("join_channels"), QStringLiteral("switch_channels")});
    co_return;
}

QCoro::Task<> ChannelController::fetchChannelInfo() {
    QPointer<ChannelController> alive(this);
    try {
        auto r = co_await ChannelListService::fetchChannelsInfo(selectedChannel.get().ChannelID);
        if (!alive)
            co_return;
        channelInfo.set(r ? *r : ChannelInfoModel{});
        update();
    } catch (...) {
    }
}

// ---- school switch ----------------------------------------------------------------------

void ChannelController::setSchoolSwitchStep(SchoolSwitchStep step, QObject *owner, SchoolSwitchWork work) {
    if (!work) {
        m_switchSteps.remove(int(step));
        return;
    }
    m_switchSteps.insert(int(step), SwitchStep{owner, std::move(work)});
}

QCoro::Task<> ChannelController::addSelectedChannel(ChannelsModel channel) {
    QPointer<ChannelController> alive(this);
    try {
        // A school entered without a chosen role takes the first of the user's roles there, or
        // the guest role.
        if (channel.roleId.isEmpty()) {
            const QStringList roles = channel.list_roleId.split(QLatin1Char(','), Qt::SkipEmptyParts);
            if (!roles.isEmpty()) {
                channel.roleId = roles.first();
                const QStringList descs = channel.list_roleDesc.split(QLatin1Char(','), Qt::SkipEmptyParts);
                if (!descs.isEmpty())
                    channel.roleDesc = descs.first();
            } else {
                channel.roleId = QStringLiteral("0");
                channel.roleDesc = QStringLiteral("Guest");
            }
        }
        selectedChannel.set(channel);
        saveSelectedChannel(channel);
        channelMenu.set({});
        Clock::singleShot(0, this, [this] { update(); });

        // The profile and the menu load together.
        QCoro::Task<> info = fetchChannelInfo();
        QCoro::Task<> menu = fetchMenu();
        co_await info;
        co_await menu;
        if (!alive)
            co_return;

        const QList<int> order = m_switchSteps.keys();
        for (int key : order) {
            const SwitchStep step = m_switchSteps.value(key);
            if (!step.owner || !step.work)
                continue;
            SchoolSwitchWork work = step.work;
            co_await work(channel);
            if (!alive)
                co_return;
        }

        if (auto *users = Di::tryFind<UserController>()) {
            users->teacherRecord.set(TeachersModel{});
            try {
                co_await users->getTeacherDetails();
            } catch (const std::exception &e) {
                Console::line(QStringLiteral("addSelectedChannel: teacher record not loaded: ") + QString::fromUtf8(e.what()));
            }
            if (!alive)
                co_return;
        }

        const QString role = selectedChannel.get().roleId;
        const bool entered = (!role.isEmpty() && role != QLatin1String("0")) || selectedChannel.get().count == 1;
        AppNavigation::offAllNamed(entered ? QStringLiteral("/homeSR") : QStringLiteral("/SwitchChannels"));
        refreshGroups({QStringLiteral("switch_channels"), QStringLiteral("home")});
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("addSelectedChannel failed: ") + QString::fromUtf8(e.what()));
    }
}

// ---- menu -------------------------------------------------------------------------------

QCoro::Task<> ChannelController::fetchMenu() {
    QPointer<ChannelController> alive(this);
    const QString sid = channel_controller_detail::chanOrEmpty(selectedChannel.get().ChannelID);
    const QString role = channel_controller_detail::chanOrEmpty(selectedChannel.get().roleId);
    const QString uid = signedInUserId();
    try {
        if (sid.isEmpty() || role.isEmpty() || uid.isEmpty()) {
            Console::line(QStringLiteral("fetchMenu: missing IDs (SID '") + sid + QStringLiteral("', role '") + role +
                          QStringLiteral("', user '") + uid + QStringLiteral("')"));
            co_return;
        }
        registerMenuRetryHandler();
        auto r = co_await ChannelListService::fetchMenus(sid, role, uid);
        if (!alive)
            co_return;
        const QList<MenuModel> list = r.value_or(QList<MenuModel>{});
        if (!list.isEmpty()) {
            channelMenu.set(list);
            KvStore::instance().setString(menuCacheKey(sid, role), dumpJsonText(writeList(list)));
            clearMenuFailure();
            update();
            co_return;
        }
        loadMenuFromCache(sid, role);
        trackMenuFailure(QStringLiteral("Server fetch failed, using cache"));
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        loadMenuFromCache(channel_controller_detail::chanOrEmpty(selectedChannel.get().ChannelID), channel_controller_detail::chanOrEmpty(selectedChannel.get().roleId));
        trackMenuFailure(QString::fromUtf8(e.what()));
    }
}

void ChannelController::loadMenuFromCache(const QString &sid, const QString &roleId) {
    const Json v = KvStore::instance().value(menuCacheKey(sid, roleId));
    if (v.is_null() || TypeUtil::textForm(v).isEmpty()) {
        channelMenu.set({});
        update();
        return;
    }
    try {
        channelMenu.set(readList<MenuModel>(parseJson(QByteArray::fromStdString(v.get<std::string>())), menuCacheKey(sid, roleId),
                                            OnBadItem::Fail));
        update();
    } catch (...) {
        channelMenu.set({});
    }
}

void ChannelController::trackMenuFailure(const QString &error) {
    if (auto *tracker = Di::tryFind<FailedApiTracker>()) {
        Json params{{"SID", channel_controller_detail::chanOrEmpty(selectedChannel.get().ChannelID)},
                    {"UserPerms", channel_controller_detail::chanOrEmpty(selectedChannel.get().roleId)},
                    {"UID", signedInUserId()}};
        tracker->trackFailedCall(QStringLiteral("getUserMenu"), error, params, QStringLiteral("Menu"));
    }
}

void ChannelController::clearMenuFailure() {
    if (auto *tracker = Di::tryFind<FailedApiTracker>()) {
        Json params{{"SID", channel_controller_detail::chanOrEmpty(selectedChannel.get().ChannelID)},
                    {"UserPerms", channel_controller_detail::chanOrEmpty(selectedChannel.get().roleId)},
                    {"UID", signedInUserId()}};
        tracker->removeCall(FailedApiTracker::callId(QStringLiteral("getUserMenu"), params));
    }
}

void ChannelController::registerMenuRetryHandler() {
    auto *tracker = Di::tryFind<FailedApiTracker>();
    if (!tracker)
        return;
    QPointer<ChannelController> self(this);
    tracker->registerRetryHandler(QStringLiteral("getUserMenu"),
                                  [self] { return self ? self->retryMenu() : channel_controller_detail::noRetry(); });
}

QCoro::Task<bool> ChannelController::retryMenu() {
    QPointer alive(this);
    const QString sid = channel_controller_detail::chanOrEmpty(selectedChannel.get().ChannelID);
    const QString role = channel_controller_detail::chanOrEmpty(selectedChannel.get().roleId);
    const QString uid = signedInUserId();
    try {
        auto r = co_await ChannelListService::fetchMenus(sid, role, uid);
        if (!alive || !r || r->isEmpty())
            co_return false;
        channelMenu.set(*r);
        KvStore::instance().setString(menuCacheKey(sid, role), dumpJsonText(writeList(*r)));
        update();
        co_return true;
    } catch (...) {
        co_return false;
    }
}
