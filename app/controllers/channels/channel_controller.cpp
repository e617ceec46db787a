#include "channel_controller.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "controllers/home/miscellaneous_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/settings.h"
#include "core/toaster.h"
#include "services/app_navigation.h"
#include "models/learners/teachers_model.h"
#include "models/record_fields.h"
#include "services/channels/channel_services.h"
#include "services/learners/school_directory.h"
#include "stores/kv_store.h"
#include "utils/data_cache_manager.h"
#include "utils/distinct_labels.h"
#include "utils/failed_api_tracker.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/off_thread_reader.h"
#include "utils/type_util.h"
#include "utils/urls.h"

namespace channel_controller_detail {
// A stored school list read into learners (on the worker when it is large).
QList<LearnersModal> storedLearners(const Json &list) { return readList<LearnersModal>(list, "learners", OnBadItem::Skip); }

const QString kChanSelected = QStringLiteral("SELECTED_CHANNEL");
// Who chose the stored school: its role and links are that user's, never the next one's.
const QString kChanSelectedUser = QStringLiteral("SELECTED_CHANNEL_USER");
const QString kChanUserChannels = QStringLiteral("user_channels");
const QString kChanJoinChannels = QStringLiteral("JOIN_CHANNELS");
// Whose schools each stored list is: another user's is not read back.
const QString kChanUserChannelsUser = QStringLiteral("user_channels_user");
const QString kChanJoinChannelsUser = QStringLiteral("JOIN_CHANNELS_USER");
const QString kChanUserModel = QStringLiteral("USER_MODEL");

QString chanOrEmpty(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

// The latest list stored per key, so a slow print never overwrites a newer list.
QHash<QString, quint64> &chanListGenerations() {
    static QHash<QString, quint64> generations;
    return generations;
}

// Stores a list's text and, under ownerKey, whose list it is (none recorded when owner is empty).
void chanStoreOwnedText(const QString &key, const QString &text, const QString &ownerKey, const QString &owner) {
    KvStore::instance().setString(key, text);
    if (owner.isEmpty())
        KvStore::instance().remove(ownerKey);
    else
        KvStore::instance().setString(ownerKey, owner);
}

// Whether the list stored under ownerKey's stamp may stand for `uid`: stored for that user, or
// stored before its owner was recorded (taken as the user's own, as the stored school is).
bool chanStoredListIsFor(const QString &ownerKey, const QString &uid) {
    const QString owner = KvStore::instance().getString(ownerKey);
    return owner.isEmpty() || uid.isEmpty() || owner == uid;
}

// Stores a list as JSON text with its owner. A long list (thousands of schools) is printed on a
// worker thread and stored when done, so the window's thread only hands the text to the store.
// Not awaited, so not the large-reply reader: a later list stored under the same key overtakes it.
template <class T>
void chanStoreListText(const QString &key, const QList<T> &list, Json (*toJson)(const QList<T> &), const QString &ownerKey,
                       const QString &owner) {
    const quint64 generation = ++chanListGenerations()[key];
    if (!OffThreadReader::isLargeList(size_t(list.size()))) {
        chanStoreOwnedText(key, dumpJsonText(toJson(list)), ownerKey, owner);
        return;
    }
    auto *watcher = new QFutureWatcher<QString>();
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, key, generation, ownerKey, owner] {
        if (chanListGenerations().value(key) == generation)
            chanStoreOwnedText(key, watcher->result(), ownerKey, owner);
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
// Wired by every controller that starts: hooks put back since (a test's) follow the new one too.
void wireGateway() {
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
// The titled snack bars of joining and granting: 3 s at the bottom, green or red.
void chanSnack(bool success, const QString &title, const QString &message) {
    Toaster::post({.title = title, .message = message, .argb = success ? 0xFF4CAF50 : 0xFFF44336,
                   .position = ToastRequest::Position::Bottom, .durationMs = 3000});
}

QString chanError(const std::exception &e) { return QString::fromUtf8(e.what()); }

// The app-wide busy flag.
void chanSetLoading(bool on) {
    if (auto *misc = Di::tryFind<MiscellaneousController>())
        misc->isLoading.set(on);
}

// The start of a school's directory look-up keys ("learners_list_<sid>_"); the search text follows.
QString chanSearchPrefix(const char *kind, const QString &sid) { return QString::fromLatin1(kind) + sid + QLatin1Char('_'); }
// The empty search is stored as "all"; a search for the text "all" would take the whole-school
// list's key, so it is neither stored nor read back.
bool chanSearchKept(const QString &search) { return search != QLatin1String("all"); }

const int kChanTeacherPage = 10;
const int kChanLearnerPage = 100;
const int kChanDirectoryTtlMinutes = 60;
// A look-up cut by a clearing of the directory is made again at most this often in all.
const int kChanDirectoryAsks = 3;

// The school sent to the directory and record look-ups: the text "null" when none is held.
QString chanSidOrNull(const QString &sid) { return sid.isNull() ? QStringLiteral("null") : sid; }

// The retry of a school menu whose controller has gone.
QCoro::Task<bool> noRetry() { co_return false; }
// A teacher's save that may have reached the school (saved, or sent with no reply in time): the
// controller's state and the roles list are refreshed for it.
bool chanTeacherReachedSchool(ChannelServices::TeacherSave saved) {
    return saved != ChannelServices::TeacherSave::NotSaved && saved != ChannelServices::TeacherSave::Refused &&
           saved != ChannelServices::TeacherSave::Queued;
}
} // namespace channel_controller_detail

ChannelController::ChannelController() = default;


void ChannelController::onInit() {
    userId = channel_controller_detail::chanOrEmpty(channel_controller_detail::chanStoredUserId(false));
    const ChannelsModel stored = sSelectedChannels();
    if (stored.hasChannelId())
        selectedChannel.set(stored);
    channel_controller_detail::wireGateway();
    // The kit's learner pickers search through this controller, which keeps what they found.
    SchoolDirectory::setLearnerSearch([](QString query) {
        if (auto *self = Di::tryFind<ChannelController>())
            return self->fetchLearnersForAutocomplete(std::move(query));
        return SchoolDirectory::requestLearners(SchoolDirectory::selectedSid(), 100, std::move(query));
    });
    // The directory lists and the role catalogue belong to one school.
    // Lists of the directory still open read it again, from the start, for the school chosen now
    // (a page of theirs still out is not kept, as it is the last school's).
    setSchoolSwitchStep(SchoolSwitchStep::Directory, this, [](ChannelsModel) -> QCoro::Task<> {
        if (auto *self = Di::tryFind<ChannelController>()) {
            self->clearDirectory();
            self->refreshGroups({QStringLiteral("school_directory")});
        }
        co_return;
    });
    UserController::clearOnSignOut(this, &ChannelController::forgetUserLists, {&userChannels, &joinChannels});
}

void ChannelController::forgetUserLists() {
    ++m_signOuts; // a school list still out is the last user's: neither kept nor stored
    ++m_menuAsked; // so is a menu (it holds entries granted to that user)
    m_listsUser.clear();
    channelsUnread.set(false);
    userChannels.set({});
    joinChannels.set({});
    channelMenu.set({});
    menuUnread.set(false);
    menuLoading.set(false);
    // Nor the school profile read for them (one still out is not kept).
    ++m_infoAsked;
    channelInfo.set({});
    channelInfoUnread.set(false);
    // What the last user looked up in the school's directory is not the next one's to see.
    clearDirectory();
    // Nor their school search: its text and filters, and hits that leave out the schools they had
    // joined (the next user would read them as all there is). A search still out is not kept.
    m_searchAgain = false;
    searchResults.set({});
    searchCountry.set(QStringLiteral("ZA"));
    searchOrgType.set(QStringLiteral(""));
    searchText.set(QStringLiteral(""));
    searchPage.set(1);
    searchTotal.set(0);
    hasSearched.set(false);
    searchFailed.set(false);
    searchMoreFailed.set(false);
    refreshGroups({QStringLiteral("user_channels"), QStringLiteral("join_channels"), QStringLiteral("switch_channels"),
                   QStringLiteral("search_channels")});
}

void ChannelController::clearDirectory() {
    ++m_directoryClears; // a look-up still out is neither kept nor stored
    channelTeachers.set({});
    channelLearners.set({});
    channelUsers.set({});
    selectedLearner.set(LearnersModal{});
    // The role and the user chosen for a role request, a link or a menu grant are the last
    // school's (a role of its catalogue, one of its users): sent at the next, they would name
    // what that school does not hold.
    selectedRole.set(RolesModel{});
    selectedUser.set(UserModel{});
    roleCatalogue.set({});
    gAllRoles.set({});
    rolesLoaded.set(false);
    rolesLoadFailed.set(false);
}

void ChannelController::addPagesToRefresh(const QStringList &titles) {
    if (auto *misc = Di::tryFind<MiscellaneousController>())
        misc->pagesToRefresh.mutate([&titles](QStringList &l) { l << titles; });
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
    const QString owner = signedInUserId().isEmpty() ? userId : signedInUserId();
    if (owner.isEmpty())
        KvStore::instance().remove(channel_controller_detail::kChanSelectedUser);
    else
        KvStore::instance().setString(channel_controller_detail::kChanSelectedUser, owner);
}

bool ChannelController::storedSelectionIsFor(const QString &uid) const {
    // A school stored before its chooser was recorded is taken as the user's own.
    const QString owner = KvStore::instance().getString(channel_controller_detail::kChanSelectedUser);
    return owner.isEmpty() || owner == uid;
}

QString ChannelController::signedInUserId() const {
    auto *users = Di::tryFind<UserController>();
    return users ? channel_controller_detail::chanOrEmpty(users->sessionUser.get().id) : QString();
}

void ChannelController::openPickerAfterDelay() {
    const quint64 signOuts = m_signOuts;
    const quint64 openings = m_pickerOpenings;
    Clock::singleShot(300, this, [this, signOuts, openings] {
        if (signOuts != m_signOuts)
            return; // signed out meanwhile: the sign-in screen stays
        if (openings != m_pickerOpenings || pickerOpen())
            return; // the picker is already open: not opened a second time
        try {
            AppNavigation::offAllNamed(QStringLiteral("/SwitchChannels"));
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("ChannelController: cannot open /SwitchChannels: ") + QString::fromUtf8(e.what()));
        }
    });
}

bool ChannelController::pickerOpen() const {
    QString current = AppNavigation::currentRoute();
    if (current.startsWith(QLatin1Char('/')))
        current = current.mid(1);
    return current.compare(QLatin1String("SwitchChannels"), Qt::CaseInsensitive) == 0;
}

QString ChannelController::logoUrl(const QString &logo) {
    if (logo.isEmpty())
        return QStringLiteral("");
    const QString storageHost = Settings::get(QStringLiteral("cloud_storage_host"), QStringLiteral("firebasestorage.googleapis.com"));
    if (!URLS::isWebAddress(logo) && !logo.contains(storageHost))
        return URLS::keyAssets() + QStringLiteral("/images") + logo;
    return logo;
}

QString ChannelController::menuCacheKey(const QString &sid, const QString &roleId) {
    return QStringLiteral("menu_") + channel_controller_detail::chanOrEmpty(sid) + QLatin1Char('_') + channel_controller_detail::chanOrEmpty(roleId);
}

// ---- sign-in hand-off ------------------------------------------------------------------

QCoro::Task<> ChannelController::onUserLogin(UserModel user, std::function<bool()> mayNavigate) {
    QPointer<ChannelController> alive(this);
    auto go = [alive, mayNavigate](const QString &route) {
        if (mayNavigate && !mayNavigate())
            return;
        if (alive && route == QLatin1String("/SwitchChannels")) {
            // The list read on the way may have the picker due in 300 ms, or open already: it
            // opens once.
            ++alive->m_pickerOpenings;
            if (alive->pickerOpen())
                return;
        }
        AppNavigation::offAllNamed(route);
    };
    try {
        userId = channel_controller_detail::chanOrEmpty(user.id);
        ChannelsModel stored = sSelectedChannels();
        if (stored.hasChannelId() && !storedSelectionIsFor(userId)) {
            // Another user's school on this computer: neither its role nor its links carry over.
            KvStore::instance().removeKeys({channel_controller_detail::kChanSelected, channel_controller_detail::kChanSelectedUser});
            stored = ChannelsModel();
            selectedChannel.set(ChannelsModel());
        }
        if (stored.hasChannelId())
            selectedChannel.set(stored);
        // Schools held for another user never stand for this one, even when their fetch fails.
        if (m_listsUser != userId)
            forgetUserLists();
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
        const quint64 signOuts = m_signOuts;
        const QString id = signedInUserId();
        if (channel_controller_detail::chanValidId(id)) {
            auto r = co_await ChannelServices::fetchChannels(id);
            if (alive && signOuts == m_signOuts)
                processFetchedChannels(std::move(r), id);
            co_return;
        }
        if (auto *users = Di::tryFind<UserController>()) {
            const bool ok = co_await users->validateAndRefreshUserData();
            if (!alive || signOuts != m_signOuts)
                co_return;
            const QString refreshed = signedInUserId();
            if (ok && channel_controller_detail::chanValidId(refreshed)) {
                auto r = co_await ChannelServices::fetchChannels(refreshed);
                if (!alive || signOuts != m_signOuts)
                    co_return;
                if (r && !r->isEmpty()) {
                    processFetchedChannels(std::move(r), refreshed);
                    co_return;
                }
            }
        }
        const QString stored = channel_controller_detail::chanStoredUserId(false);
        if (!channel_controller_detail::chanValidId(stored))
            co_return;
        if (auto *users = Di::tryFind<UserController>()) // found again: it may have gone meanwhile
            users->sessionUser.mutate([stored](UserModel &u) { u.id = stored; });
        auto r = co_await ChannelServices::fetchChannels(stored);
        if (alive && signOuts == m_signOuts)
            processFetchedChannels(std::move(r), stored);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("fetchChannels failed: ") + QString::fromUtf8(e.what()));
    }
}

void ChannelController::processFetchedChannels(std::optional<QList<ChannelsModel>> list, const QString &forUser) {
    const QString now = signedInUserId();
    if (!now.isEmpty() && forUser != now) {
        Console::line(QStringLiteral("processFetchedChannels: schools of a user no longer signed in are dropped"));
        return;
    }
    // A failed call keeps the lists as they are: "no answer" is not "no schools".
    channelsUnread.set(!list);
    if (!list) {
        refreshGroups({QStringLiteral("switch_channels")});
        return;
    }
    try {
        for (auto &c : *list)
            c.Logo = logoUrl(c.Logo);
        if (m_listsUser != forUser)
            joinChannels.set({}); // the joinable schools held were another user's
        m_listsUser = forUser;
        userChannels.set(*list);
        channel_controller_detail::chanStoreListText(channel_controller_detail::kChanUserChannels, *list, &writeList<ChannelsModel>,
                                                     channel_controller_detail::kChanUserChannelsUser, forUser);
        refreshGroups({QStringLiteral("user_channels"), QStringLiteral("switch_channels")});
        if (pickerOpen())
            return;
        if (list->isEmpty() || (list->size() >= 2 && !selectedChannel.get().hasChannelId()))
            openPickerAfterDelay();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("processFetchedChannels failed: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> ChannelController::fetchBothLists() {
    QPointer<ChannelController> alive(this);
    QCoro::Task<> mine = fetchChannels();
    QCoro::Task<> joinable = fetchJoinChannels();
    co_await mine;
    co_await joinable;
}

QCoro::Task<> ChannelController::fetchJoinChannels() {
    QPointer<ChannelController> alive(this);
    try {
        if (!channel_controller_detail::chanHasUserToFetchFor(Di::tryFind<UserController>()))
            co_return;
        const quint64 signOuts = m_signOuts;
        QString id = signedInUserId();
        if (!channel_controller_detail::chanValidId(id)) {
            Console::line(QStringLiteral("fetchJoinChannels: the user needs to sign in; using the stored user"));
            id = channel_controller_detail::chanStoredUserId(false);
            if (!channel_controller_detail::chanValidId(id))
                co_return;
        }
        auto r = co_await ChannelServices::fetchJoinChannels(id);
        if (!alive || !r || signOuts != m_signOuts)
            co_return;
        const QString now = signedInUserId();
        if (!now.isEmpty() && id != now)
            co_return; // asked for a user no longer signed in
        joinChannels.set(*r);
        channel_controller_detail::chanStoreListText(channel_controller_detail::kChanJoinChannels, *r, &writeList<JoinChannelsModal>,
                                                     channel_controller_detail::kChanJoinChannelsUser, id);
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
    // The lists stored for another user than the one signed in (or last known) are not read back.
    const QString uid = signedInUserId().isEmpty() ? userId : signedInUserId();
    try {
        if (!channel_controller_detail::chanStoredListIsFor(channel_controller_detail::kChanUserChannelsUser, uid))
            Console::line(QStringLiteral("fetchLocal: the stored schools are another user's"));
        else if (auto list = storedList(channel_controller_detail::kChanUserChannels)) {
            userChannels.set(readList<ChannelsModel>(*list, channel_controller_detail::kChanUserChannels, OnBadItem::Fail));
            m_listsUser = uid;
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("fetchLocal: stored schools unreadable: ") + QString::fromUtf8(e.what()));
    }
    try {
        if (!channel_controller_detail::chanStoredListIsFor(channel_controller_detail::kChanJoinChannelsUser, uid))
            Console::line(QStringLiteral("fetchLocal: the stored joinable schools are another user's"));
        else if (auto list = storedList(channel_controller_detail::kChanJoinChannels))
            joinChannels.set(readList<JoinChannelsModal>(*list, channel_controller_detail::kChanJoinChannels, OnBadItem::Fail));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("fetchLocal: stored joinable schools unreadable: ") + QString::fromUtf8(e.what()));
    }
    refreshGroups({QStringLiteral("user_channels"), QStringLiteral("join_channels"), QStringLiteral("switch_channels")});
    co_return;
}

QCoro::Task<> ChannelController::fetchChannelInfo() {
    QPointer<ChannelController> alive(this);
    const quint64 asked = ++m_infoAsked;
    try {
        auto r = co_await ChannelServices::fetchChannelsInfo(selectedChannel.get().ChannelID);
        if (!alive || asked != m_infoAsked)
            co_return; // a newer call (another school chosen meanwhile) decides
        channelInfoUnread.set(!r);
        channelInfo.set(r ? *r : ChannelInfoModel{});
        update();
    } catch (...) {
    }
}

// ---- school switch ----------------------------------------------------------------------

void ChannelController::onSchoolChanged(QObject *owner, std::function<void()> forget, bool fromNone) {
    auto *channels = Di::tryFind<ChannelController>();
    if (!channels || !owner || !forget)
        return;
    auto held = std::make_shared<QString>(channels->selectedChannel.get().ChannelID);
    connect(&channels->selectedChannel, &Notifier::changed, owner, [channels, held, forget = std::move(forget), fromNone] {
        const QString now = channels->selectedChannel.get().ChannelID;
        if (now == *held)
            return;
        const bool wasNone = held->isEmpty();
        *held = now;
        if (fromNone || !wasNone)
            forget();
    });
}

void ChannelController::onSchoolEntered(QObject *owner, std::function<void()> read) {
    auto *channels = Di::tryFind<ChannelController>();
    if (!channels || !owner || !read)
        return;
    connect(&channels->group(QStringLiteral("school_entered")), &Notifier::changed, owner, std::move(read));
}

void ChannelController::setSchoolSwitchStep(SchoolSwitchStep step, QObject *owner, SchoolSwitchWork work) {
    if (!work) {
        m_switchSteps.remove(int(step));
        return;
    }
    m_switchSteps.insert(int(step), SwitchStep{owner, std::move(work)});
}

QCoro::Task<> ChannelController::addSelectedChannel(ChannelsModel channel) {
    QPointer<ChannelController> alive(this);
    // Once another school is chosen, this switch stops: the newer one loads, forgets and navigates.
    // A sign-out stops it too: nothing more is loaded for the last user and the sign-in screen stays.
    const quint64 asked = ++m_switchesAsked;
    const quint64 signOuts = m_signOuts;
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
        const bool anotherSchool = selectedChannel.get().ChannelID != channel.ChannelID;
        selectedChannel.set(channel);
        saveSelectedChannel(channel);
        channelMenu.set({});
        menuUnread.set(false); // the new school's read decides
        if (anotherSchool) {
            // The last school's contact details are not shown under this one's name meanwhile.
            channelInfo.set({});
            channelInfoUnread.set(false);
        }
        Clock::singleShot(0, this, [this] { update(); });

        // The profile and the menu load together.
        QCoro::Task<> info = fetchChannelInfo();
        QCoro::Task<> menu = fetchMenu();
        co_await info;
        co_await menu;
        if (!alive || asked != m_switchesAsked || signOuts != m_signOuts)
            co_return;

        // A step that fails is logged and the others still run: each area forgets the school left
        // whatever another one did, and the switch ends at the school chosen.
        const QList<int> order = m_switchSteps.keys();
        for (int key : order) {
            const SwitchStep step = m_switchSteps.value(key);
            if (!step.owner || !step.work)
                continue;
            SchoolSwitchWork work = step.work;
            try {
                co_await work(channel);
            } catch (const std::exception &e) {
                Console::line(QStringLiteral("addSelectedChannel: a school switch step failed: ") + QString::fromUtf8(e.what()));
            }
            if (!alive || asked != m_switchesAsked || signOuts != m_signOuts)
                co_return;
        }

        if (auto *users = Di::tryFind<UserController>()) {
            users->forgetSchoolRecords();
            try {
                co_await users->getTeacherDetails();
            } catch (const std::exception &e) {
                Console::line(QStringLiteral("addSelectedChannel: teacher record not loaded: ") + QString::fromUtf8(e.what()));
            }
            if (!alive || asked != m_switchesAsked || signOuts != m_signOuts)
                co_return;
        }

        const QString role = selectedChannel.get().roleId;
        const bool entered = (!role.isEmpty() && role != QLatin1String("0")) || selectedChannel.get().count == 1;
        AppNavigation::offAllNamed(entered ? QStringLiteral("/homeSR") : QStringLiteral("/SwitchChannels"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("addSelectedChannel failed: ") + QString::fromUtf8(e.what()));
    }
    // The switch has ended, entered or not: the school chosen is the selected one, so what waits
    // for the end reads it (a switch overtaken by a newer one or a sign-out ends with that instead).
    if (alive && asked == m_switchesAsked && signOuts == m_signOuts)
        refreshGroups({QStringLiteral("switch_channels"), QStringLiteral("home"), QStringLiteral("school_entered")});
}

// ---- menu -------------------------------------------------------------------------------

QCoro::Task<> ChannelController::fetchMenu() {
    QPointer<ChannelController> alive(this);
    const quint64 asked = ++m_menuAsked;
    const QString sid = channel_controller_detail::chanOrEmpty(selectedChannel.get().ChannelID);
    const QString role = channel_controller_detail::chanOrEmpty(selectedChannel.get().roleId);
    const QString uid = signedInUserId();
    try {
        if (sid.isEmpty() || role.isEmpty() || uid.isEmpty()) {
            Console::line(QStringLiteral("fetchMenu: missing IDs (SID '") + sid + QStringLiteral("', role '") + role +
                          QStringLiteral("', user '") + uid + QStringLiteral("')"));
            menuLoading.set(false); // a read still out was for other IDs
            co_return;
        }
        registerMenuRetryHandler();
        menuLoading.set(true);
        auto r = co_await ChannelServices::fetchMenus(sid, role, uid);
        if (!alive || asked != m_menuAsked)
            co_return; // a newer call (another school or role chosen meanwhile) decides
        const QList<MenuModel> list = r.value_or(QList<MenuModel>{});
        if (!list.isEmpty()) {
            channelMenu.set(list);
            KvStore::instance().setString(menuCacheKey(sid, role), dumpJsonText(writeList(list)));
            clearMenuFailure();
            menuUnread.set(false);
            menuLoading.set(false);
            update();
            co_return;
        }
        loadMenuFromCache(sid, role);
        menuUnread.set(!r && channelMenu.get().isEmpty());
        // A school that answered with no menu answered: only a read that failed is a failed call
        // (one tracked would stay in the failed-call list for good, as its retry finds none either).
        if (r)
            clearMenuFailure();
        else
            trackMenuFailure(QStringLiteral("Server fetch failed, using cache"));
        menuLoading.set(false);
    } catch (const std::exception &e) {
        if (!alive || asked != m_menuAsked)
            co_return;
        loadMenuFromCache(channel_controller_detail::chanOrEmpty(selectedChannel.get().ChannelID), channel_controller_detail::chanOrEmpty(selectedChannel.get().roleId));
        menuUnread.set(channelMenu.get().isEmpty());
        trackMenuFailure(QString::fromUtf8(e.what()));
        menuLoading.set(false);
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

Json ChannelController::menuCallParams() const {
    return Json{{"SID", channel_controller_detail::chanOrEmpty(selectedChannel.get().ChannelID)},
                {"UserPerms", channel_controller_detail::chanOrEmpty(selectedChannel.get().roleId)},
                {"UID", signedInUserId()}};
}

void ChannelController::trackMenuFailure(const QString &error) {
    if (auto *tracker = Di::tryFind<FailedApiTracker>())
        tracker->trackFailedCall(QStringLiteral("getUserMenu"), error, menuCallParams(), QStringLiteral("Menu"));
}

void ChannelController::clearMenuFailure() {
    if (auto *tracker = Di::tryFind<FailedApiTracker>())
        tracker->removeCall(FailedApiTracker::callId(QStringLiteral("getUserMenu"), menuCallParams()));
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
    // Not counted as a call: a menu asked for meanwhile (another school or role) supersedes this
    // retry, but the retry does not supersede a load of the same menu.
    const quint64 asked = m_menuAsked;
    const QString sid = channel_controller_detail::chanOrEmpty(selectedChannel.get().ChannelID);
    const QString role = channel_controller_detail::chanOrEmpty(selectedChannel.get().roleId);
    const QString uid = signedInUserId();
    try {
        auto r = co_await ChannelServices::fetchMenus(sid, role, uid);
        if (!alive || asked != m_menuAsked || !r)
            co_return false; // failed, or another school or role was chosen meanwhile: its menu decides
        if (r->isEmpty()) {
            // Answered with no menu: the call no longer fails (what is shown is as fetchMenu leaves it).
            loadMenuFromCache(sid, role);
            menuUnread.set(false);
            co_return true;
        }
        channelMenu.set(*r);
        KvStore::instance().setString(menuCacheKey(sid, role), dumpJsonText(writeList(*r)));
        menuUnread.set(false);
        update();
        co_return true;
    } catch (...) {
        co_return false;
    }
}

// ---- search, join, create, leave ----------------------------------------------------------

QCoro::Task<> ChannelController::searchChannels(bool resetPage) {
    QPointer<ChannelController> alive(this);
    if (isSearching.get()) {
        // The running search may be for older input: a new one asked for meanwhile follows it.
        if (resetPage)
            m_searchAgain = true;
        co_return;
    }
    isSearching.set(true);
    quint64 signOuts = m_signOuts;
    bool fresh = resetPage;
    bool again = true;
    // A further page that fails is asked for again on the next scroll, not skipped.
    auto pageFailed = [this, &fresh] {
        if (!fresh && searchPage.get() > 1)
            searchPage.set(searchPage.get() - 1);
        if (!fresh)
            searchMoreFailed.set(true);
    };
    // A sign-out came during the request: its answer (or failure) was the last user's, and the
    // sign-out emptied the search. A search the next user asked for meanwhile is made afresh;
    // otherwise the loop ends.
    auto restartForNextUser = [this, &signOuts, &again, &fresh] {
        if (!m_searchAgain)
            return false;
        signOuts = m_signOuts;
        again = fresh = true;
        return true;
    };
    while (again) {
        again = false;
        m_searchAgain = false;
        searchMoreFailed.set(false);
        try {
            if (fresh) {
                searchPage.set(1);
                searchResults.set({});
            }
            QString uid = signedInUserId();
            if (uid.isEmpty())
                uid = userId;
            const QString country = searchCountry.get(), orgType = searchOrgType.get(), text = searchText.get();
            const int page = searchPage.get();
            // The directory is asked for the words: a run of blanks inside is one, as names are
            // written ("Sample  High" finds Sample High School).
            auto r = co_await ChannelServices::searchChannels(country, orgType, page, text.simplified(), uid);
            if (!alive)
                co_return;
            if (signOuts != m_signOuts) {
                if (restartForNextUser())
                    continue;
                break;
            }
            // A new search asked for while this one ran replaces its reply, unless it asks for
            // the same first page.
            if (m_searchAgain && (!fresh || country != searchCountry.get() || orgType != searchOrgType.get() ||
                                  text != searchText.get())) {
                again = fresh = true;
                continue;
            }
            if (fresh)
                searchFailed.set(!r);
            if (r) {
                searchTotal.set(r->total);
                if (fresh)
                    searchResults.set(r->channels);
                else
                    searchResults.mutate([&r](QList<JoinChannelsModal> &l) { l.append(r->channels); });
                hasSearched.set(true);
            } else {
                pageFailed();
            }
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("searchChannels failed: ") + channel_controller_detail::chanError(e));
            if (!alive)
                co_return;
            if (signOuts != m_signOuts) {
                if (restartForNextUser())
                    continue;
                break;
            }
            if (!m_searchAgain) {
                pageFailed();
                if (fresh)
                    searchFailed.set(true);
            }
            again = fresh = m_searchAgain;
        }
    }
    m_searchAgain = false;
    isSearching.set(false);
    refreshGroups({QStringLiteral("search_channels")});
}

QCoro::Task<> ChannelController::loadMoreSearchResults() {
    QPointer<ChannelController> alive(this);
    if (isSearching.get() || searchResults.get().size() >= searchTotal.get())
        co_return;
    searchPage.set(searchPage.get() + 1);
    co_await searchChannels(false);
}

QCoro::Task<> ChannelController::addJoinChannel(QString schoolId, QString schoolName) {
    QPointer<ChannelController> alive(this);
    const QStringList groups{QStringLiteral("user_channels"), QStringLiteral("join_channels"), QStringLiteral("switch_channels")};
    const QString uid = signedInUserId();
    if (!UserModel::isValidId(uid)) {
        channel_controller_detail::chanSnack(false, QStringLiteral("Error"), QStringLiteral("User not found. Please try logging in again."));
        co_return;
    }
    // Join pressed again while this school's join runs: it is sent once.
    const auto joining = m_joining.start(schoolId);
    if (!joining)
        co_return;
    channel_controller_detail::chanSetLoading(true);
    // Signed out while joining: the school is neither entered nor announced for the next user.
    const quint64 signOuts = m_signOuts;
    try {
        const ChannelServices::JoinSent sent = co_await ChannelServices::addChannel(uid, schoolId);
        if (!alive)
            co_return;
        if (signOuts != m_signOuts) {
            channel_controller_detail::chanSetLoading(false);
            co_return;
        }
        if (sent == ChannelServices::JoinSent::NoReply) {
            // The user may be a member now: the lists are read again, and Join is not invited
            // as if it had failed.
            co_await fetchBothLists();
            if (!alive)
                co_return;
            if (signOuts != m_signOuts) {
                channel_controller_detail::chanSetLoading(false);
                co_return;
            }
            channel_controller_detail::chanSnack(false, QStringLiteral("Error"),
                                                 QStringLiteral("No reply came in time: you may have joined the school. Please "
                                                                "check your schools before joining again."));
        } else if (sent == ChannelServices::JoinSent::Joined) {
            co_await Clock::delay(500);
            if (!alive)
                co_return;
            co_await fetchBothLists();
            if (!alive)
                co_return;
            co_await Clock::delay(500);
            if (!alive)
                co_return;
            if (signOuts != m_signOuts) {
                channel_controller_detail::chanSetLoading(false);
                co_return;
            }
            std::optional<ChannelsModel> listed;
            for (const ChannelsModel &c : userChannels.get())
                if (c.ChannelID == schoolId) {
                    listed = c;
                    break;
                }
            const QString asGuest = QStringLiteral("Joined as guest. You can request a role any time.");
            if (!listed || listed->count == 1) {
                ChannelsModel channel;
                if (listed) {
                    channel = *listed;
                } else {
                    channel.ChannelID = schoolId;
                    channel.SchoolName = schoolName.isNull() ? schoolId : schoolName;
                    channel.count = 1;
                    channel.roleId = QStringLiteral("0");
                    channel.roleDesc = QStringLiteral("Guest");
                    channel.Active = QStringLiteral("1");
                    // The role lists as a listed school's record has them: the role chooser
                    // (the drawer's role chip) offers the role held instead of nothing.
                    channel.list_roleId = channel.roleId;
                    channel.list_roleDesc = channel.roleDesc;
                    channel.list_linkToUser = QStringLiteral("");
                }
                co_await addSelectedChannel(channel);
                if (!alive)
                    co_return;
                if (auto *users = Di::tryFind<UserController>())
                    co_await users->updateOnboarding();
                if (!alive)
                    co_return;
                const QString role = selectedChannel.get().roleId;
                const bool guest = role.isEmpty() || role == QLatin1String("0");
                channel_controller_detail::chanSnack(true, QStringLiteral("Success"),
                                                     guest ? asGuest : QStringLiteral("Successfully joined channel"));
            } else {
                channel_controller_detail::chanSnack(true, QStringLiteral("Success"), QStringLiteral("Successfully joined channel"));
                AppNavigation::offAllNamed(QStringLiteral("/SwitchChannels"));
            }
        } else if (sent == ChannelServices::JoinSent::NotJoined) {
            // A refusal's own reason (an invitation needed, a closed school) the gateway has shown:
            // "Please try again" after it would invite a join refused the same way.
            channel_controller_detail::chanSnack(false, QStringLiteral("Error"), QStringLiteral("Failed to join channel. Please try again."));
        }
        channel_controller_detail::chanSetLoading(false);
        refreshGroups(groups);
        co_await Clock::delay(500);
        if (!alive)
            co_return;
        addPagesToRefresh({QStringLiteral("Switch")});
        refreshGroups(groups);
    } catch (const std::exception &e) {
        channel_controller_detail::chanSetLoading(false);
        Console::line(QStringLiteral("addJoinChannel failed: ") + channel_controller_detail::chanError(e));
        if (!alive)
            co_return;
        channel_controller_detail::chanSnack(false, QStringLiteral("Error"),
                                             QStringLiteral("An error occurred while joining the channel. Please try again."));
        refreshGroups(groups);
    }
}

QCoro::Task<ChannelCreation> ChannelController::createChannel(QString organizationName, QString contact, QString tel,
                                                              QString email, QString website, QString postal,
                                                              QString physical, QString fax, QString logo) {
    QPointer<ChannelController> alive(this);
    ChannelCreation created;
    try {
        Json params{{"OrganizationName", organizationName},
                    {"Contact", contact},
                    {"Email", email},
                    {"PostalA", postal},
                    {"PhysicalA", physical},
                    {"Tel", tel},
                    {"Fax", fax},
                    {"website", website},
                    {"Logo", logo},
                    {"TypeChannel", "1"},
                    {"Private", "No"},
                    {"UID", signedInUserId()}};
        created = co_await ChannelServices::createChannel(std::move(params));
        if (!alive)
            co_return created;
        // Without a reply it may have been created: the list then shows it if it was.
        if (created.created || created.noReply) {
            co_await fetchChannels();
            if (!alive)
                co_return created;
        }
        update();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("createChannel failed: ") + channel_controller_detail::chanError(e));
    }
    co_return created;
}

QCoro::Task<bool> ChannelController::unfollowChannel(QString schoolId) {
    QPointer<ChannelController> alive(this);
    const ChannelLeave leave = co_await leaveChannel(std::move(schoolId));
    co_return leave.left;
}

QCoro::Task<ChannelLeave> ChannelController::leaveChannel(QString schoolId) {
    QPointer<ChannelController> alive(this);
    try {
        const QString uid = signedInUserId();
        if (uid.isEmpty())
            co_return ChannelLeave{};
        // Signed out meanwhile: the lists held now are nobody's or the next user's, and are
        // neither shortened nor stored as this user's.
        const quint64 signOuts = m_signOuts;
        const ChannelLeave leave = co_await ChannelServices::unfollowChannel(schoolId, uid);
        if (!alive)
            co_return leave;
        if (signOuts != m_signOuts)
            co_return leave;
        if (leave.left) {
            QList<ChannelsModel> rest = userChannels.get();
            rest.removeIf([&schoolId](const ChannelsModel &c) { return c.ChannelID == schoolId; });
            userChannels.set(rest);
            channel_controller_detail::chanStoreListText(channel_controller_detail::kChanUserChannels, rest, &writeList<ChannelsModel>,
                                                         channel_controller_detail::kChanUserChannelsUser, uid);
            // The school left no longer opens at the next start: the stored choice goes (the one
            // in force stays for the pages of this run), so the start asks for a school again.
            if (sSelectedChannels().ChannelID == schoolId)
                KvStore::instance().removeKeys({channel_controller_detail::kChanSelected, channel_controller_detail::kChanSelectedUser});
            co_await fetchJoinChannels();
            if (!alive)
                co_return leave;
            addPagesToRefresh({QStringLiteral("Switch")});
            refreshGroups({QStringLiteral("user_channels"), QStringLiteral("join_channels"), QStringLiteral("switch_channels")});
        } else if (leave.noReply) {
            // The school may have been left: the lists are read again to show where things stand.
            co_await fetchBothLists();
            if (!alive)
                co_return leave;
            refreshGroups({QStringLiteral("user_channels"), QStringLiteral("join_channels"), QStringLiteral("switch_channels")});
        }
        co_return leave;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("unfollowChannel failed: ") + channel_controller_detail::chanError(e));
    }
    co_return ChannelLeave{};
}

// ---- menu catalogue -------------------------------------------------------------------------

QCoro::Task<> ChannelController::fetchAllMenu(bool forAdminPortal) {
    QPointer<ChannelController> alive(this);
    Rx<MenuLoad> &load = forAdminPortal ? adminPortalMenusLoad : allMenusLoad;
    QString assignee;
    try {
        const RolesModel role = selectedRole.get();
        Json params = Json::object();
        params["adminPortal"] = forAdminPortal ? "1" : "0";
        if (role.RoleID.isNull()) {
            params["UserPerms"] = "0";
            params["UID"] = channel_controller_detail::chanOrEmpty(selectedUser.get().id);
        } else {
            params["UserPerms"] = role.RoleID;
            params["UID"] = "0";
        }
        // Whose grants, at which school, in which session: a reply for the school left (or the user
        // signed out) is not the catalogue of the next.
        const auto askedNow = [this](const QString &who) {
            return selectedChannel.get().ChannelID + QLatin1Char('/') + QString::number(m_signOuts) + QLatin1Char('/') + who;
        };
        const QString who = params["UserPerms"].get<QString>() + QLatin1Char('/') + params["UID"].get<QString>();
        assignee = askedNow(who);
        if (assignee != m_menusAskedFor)
            (forAdminPortal ? allMenusLoad : adminPortalMenusLoad).set(MenuLoad::Idle);
        m_menusAskedFor = assignee;
        load.set(MenuLoad::Loading);
        auto r = co_await ChannelServices::fetchAllMenus(std::move(params));
        if (!alive)
            co_return;
        if (assignee != m_menusAskedFor)
            co_return; // another role or user was chosen meanwhile: this one's grants must not be marked for them
        if (askedNow(who) != assignee) {
            load.set(MenuLoad::Idle); // the school was left or the user signed out: not the next one's catalogue
            co_return;
        }
        const QList<MenuModel> list = r.value_or(QList<MenuModel>{});
        if (forAdminPortal)
            allAdminPortalMenus.set(list);
        else
            allMenus.set(list);
        load.set(r ? MenuLoad::Loaded : MenuLoad::Failed);
        menuSelectionApplied.set(false);
        update();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("fetchAllMenu failed: ") + channel_controller_detail::chanError(e));
        if (alive && assignee == m_menusAskedFor)
            load.set(MenuLoad::Failed);
    }
}

// ---- school directory -------------------------------------------------------------------------

QString ChannelController::directorySchoolId() const {
    const QString sid = selectedChannel.get().ChannelID;
    if (sid.isEmpty() || sid == QLatin1String("0") || sid == QLatin1String("null"))
        return QStringLiteral("");
    return sid;
}

QString ChannelController::teachersCacheKey(const QString &sid, const QString &search) {
    return channel_controller_detail::chanSearchPrefix("teachers_list_", sid) + (search.isEmpty() ? QStringLiteral("all") : search);
}

QString ChannelController::learnersCacheKey(const QString &sid, const QString &search) {
    return channel_controller_detail::chanSearchPrefix("learners_list_", sid) + (search.isEmpty() ? QStringLiteral("all") : search);
}

void ChannelController::dropStaleSearches(const QString &prefix) {
    // Every text typed is a key of its own: without this they would pile up for ever.
    const qint64 now = Clock::nowMs();
    if (const auto last = m_searchesSwept.constFind(prefix); last != m_searchesSwept.cend() && now - *last < 60 * 1000)
        return;
    m_searchesSwept.insert(prefix, now);
    DataCacheManager::removeExpiredByPrefix(prefix);
}

QString ChannelController::learnerLabel(const LearnersModal &learner) {
    QString label = channel_controller_detail::chanOrEmpty(learner.fullName);
    if (!learner.toelatingsnommer.isEmpty())
        label += QStringLiteral(" (") + learner.toelatingsnommer + QLatin1Char(')');
    return label;
}

ChannelController::DirectoryAsk ChannelController::directoryAsk() const {
    return DirectoryAsk{directorySchoolId(), m_signOuts, m_directoryClears};
}

bool ChannelController::cutMeanwhile(const DirectoryAsk &ask) const { return ask.clears != m_directoryClears; }

bool ChannelController::mayAskAgain(const DirectoryAsk &ask, int asked) const {
    return asked < channel_controller_detail::kChanDirectoryAsks && ask.signOuts == m_signOuts && !ask.sid.isEmpty() &&
           ask.sid == directorySchoolId();
}

QCoro::Task<std::optional<QStringList>> ChannelController::getTeacherList(QString search) {
    QPointer<ChannelController> alive(this);
    for (int asked = 1;; ++asked) {
        const DirectoryAsk ask = directoryAsk();
        std::optional<QStringList> names = co_await teacherNamesOnce(search);
        if (!alive || !cutMeanwhile(ask))
            co_return names;
        if (!mayAskAgain(ask, asked))
            co_return std::nullopt; // could not load (the school was left, or its user signed out): not "no teachers"
    }
}

QCoro::Task<std::optional<QStringList>> ChannelController::teacherNamesOnce(QString search) {
    QPointer<ChannelController> alive(this);
    auto names = [](const QList<TeachersModel> &list) {
        QStringList out;
        for (const TeachersModel &t : list)
            out << channel_controller_detail::chanOrEmpty(t.fullName);
        return out;
    };
    try {
        const QString sid = directorySchoolId();
        if (sid.isEmpty())
            co_return QStringList{};
        const QString key = teachersCacheKey(sid, search);
        const bool kept = channel_controller_detail::chanSearchKept(search);
        const quint64 clears = m_directoryClears;
        const bool online = co_await HttpService::isInternetConneced();
        bool askFailed = false;
        if (!alive || clears != m_directoryClears)
            co_return std::nullopt;
        if (online) {
            auto r = co_await ChannelServices::fetchTeachersChannels(sid, channel_controller_detail::kChanTeacherPage, 0, search);
            if (!alive || clears != m_directoryClears)
                co_return std::nullopt;
            if (r) {
                channelTeachers.set(*r);
                dropStaleSearches(channel_controller_detail::chanSearchPrefix("teachers_list_", sid));
                if (kept)
                    fireAndForget(DataCacheManager::cacheData(writeList(*r), key, sid, channel_controller_detail::kChanDirectoryTtlMinutes),
                                  QStringLiteral("teacher list cache"));
                co_return names(*r);
            }
            // A failed read is no list: the stored copy is offered as when offline, never replaced by an empty one.
            askFailed = true;
        }
        if (auto cached = kept ? DataCacheManager::getCachedData(key) : std::nullopt; cached && cached->data.is_array()) {
            channelTeachers.set(readList<TeachersModel>(cached->data, key, OnBadItem::Skip));
            co_return names(channelTeachers.get());
        }
        // The teachers held answer; with none held, a read the school did not answer loaded nothing.
        if (askFailed && channelTeachers.get().isEmpty())
            co_return std::nullopt;
        co_return names(channelTeachers.get());
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("getTeacherList failed: ") + channel_controller_detail::chanError(e));
    }
    co_return std::nullopt;
}

QStringList ChannelController::learnerLabels(const QList<LearnersModal> &learners) {
    QList<DistinctLabels::Entry> entries;
    entries.reserve(learners.size());
    // The register class tells two learners of one name apart, else the grade ("None" is no class).
    const auto given = [](const QString &v) { return !v.isEmpty() && v != QLatin1String("None"); };
    for (const LearnersModal &l : learners)
        entries.append({learnerLabel(l), given(l.regKlas) ? l.regKlas : given(l.graad) ? l.graad : QString()});
    return DistinctLabels::of(entries);
}

QCoro::Task<QStringList> ChannelController::getLearnersList(QString search) {
    QPointer<ChannelController> alive(this);
    std::optional<QStringList> found = co_await searchLearnersList(std::move(search));
    co_return found.value_or(QStringList{});
}

QCoro::Task<std::optional<QStringList>> ChannelController::searchLearnersList(QString search) {
    QPointer<ChannelController> alive(this);
    for (int asked = 1;; ++asked) {
        const DirectoryAsk ask = directoryAsk();
        std::optional<QStringList> found = co_await learnerLabelsOnce(search);
        if (!alive || !cutMeanwhile(ask))
            co_return found;
        if (!mayAskAgain(ask, asked))
            co_return std::nullopt; // could not search (the school was left): not "nobody"
    }
}

QCoro::Task<std::optional<QStringList>> ChannelController::learnerLabelsOnce(QString search) {
    QPointer<ChannelController> alive(this);
    try {
        const QString sid = directorySchoolId();
        if (sid.isEmpty())
            co_return QStringList{};
        const QString key = learnersCacheKey(sid, search);
        const bool kept = channel_controller_detail::chanSearchKept(search);
        const quint64 asked = ++m_learnersAsked;
        const quint64 clears = m_directoryClears;
        const bool online = co_await HttpService::isInternetConneced();
        bool askFailed = false;
        if (!alive || clears != m_directoryClears)
            co_return std::nullopt;
        if (online) {
            auto r = co_await ChannelServices::fetchLearnersChannels(sid, channel_controller_detail::kChanLearnerPage, search);
            if (!alive || clears != m_directoryClears)
                co_return std::nullopt;
            if (r) {
                if (asked == m_learnersAsked) // else a newer search was made meanwhile: its reply decides
                    channelLearners.set(*r);
                dropStaleSearches(channel_controller_detail::chanSearchPrefix("learners_list_", sid));
                if (kept)
                    fireAndForget(DataCacheManager::cacheData(writeList(*r), key, sid, channel_controller_detail::kChanDirectoryTtlMinutes),
                                  QStringLiteral("learner list cache"));
                co_return learnerLabels(*r);
            }
            // A failed or refused read is no list: the stored copy is offered as when offline, never replaced by an empty one.
            askFailed = true;
        }
        std::optional<CachedDataResult> cached;
        if (kept)
            cached = co_await DataCacheManager::getCachedDataOffThread(key);
        if (!alive || clears != m_directoryClears)
            co_return std::nullopt;
        if (cached && cached->data.is_array()) {
            const QList<LearnersModal> list =
                co_await OffThreadReader::read(std::move(cached->data), &channel_controller_detail::storedLearners);
            if (!alive || clears != m_directoryClears)
                co_return std::nullopt;
            if (asked == m_learnersAsked)
                channelLearners.set(list);
            co_return learnerLabels(list);
        }
        // Offline the learners held answer; a search the school did not answer could not be made.
        if (askFailed || channelLearners.get().isEmpty())
            co_return std::nullopt;
        co_return learnerLabels(channelLearners.get());
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("getLearnersList failed: ") + channel_controller_detail::chanError(e));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<LearnersModal>>> ChannelController::fetchLearnersForAutocomplete(QString search) {
    QPointer<ChannelController> alive(this);
    for (int asked = 1;; ++asked) {
        const DirectoryAsk ask = directoryAsk();
        std::optional<QList<LearnersModal>> found = co_await learnersForPickerOnce(search);
        if (!alive || !cutMeanwhile(ask))
            co_return found;
        if (!mayAskAgain(ask, asked))
            co_return std::nullopt; // could not search (the school was left): not "nobody"
    }
}

QCoro::Task<std::optional<QList<LearnersModal>>> ChannelController::learnersForPickerOnce(QString search) {
    QPointer<ChannelController> alive(this);
    try {
        const QString sid = directorySchoolId();
        if (sid.isEmpty())
            co_return QList<LearnersModal>{};
        const quint64 clears = m_directoryClears;
        auto r = co_await ChannelServices::fetchLearnersChannels(sid, channel_controller_detail::kChanLearnerPage, search);
        if (!alive || clears != m_directoryClears)
            co_return std::nullopt; // asked before a sign-out or a school switch: not the picker's any more
        if (!r)
            co_return std::nullopt; // a failed read leaves the learners held as they were
        channelLearners.set(*r);
        co_return *r;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("fetchLearnersForAutocomplete failed: ") + channel_controller_detail::chanError(e));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<LearnersModal>> ChannelController::fetchLeerdersSpecific(QString code) {
    QPointer<ChannelController> alive(this);
    try {
        const QString sid = channel_controller_detail::chanSidOrNull(selectedChannel.get().ChannelID);
        const quint64 clears = m_directoryClears;
        const bool online = co_await HttpService::isInternetConneced();
        if (!alive || clears != m_directoryClears)
            co_return std::nullopt;
        if (online) {
            const std::optional<LearnersModal> answer = co_await ChannelServices::fetchLeerdersSpecific(code, sid);
            if (!alive || clears != m_directoryClears)
                co_return std::nullopt;
            // No answer is not "no such learner": the code stays typed for another try.
            if (!answer)
                co_return std::nullopt;
            const LearnersModal found = *answer;
            selectedLearner.set(found);
            addPagesToRefresh({QStringLiteral("Receive Books"), QStringLiteral("Allocate Books")});
            if (auto *misc = Di::tryFind<MiscellaneousController>(); misc && misc->codeScanEditing)
                misc->codeScanEditing->setText(QString());
            update();
            co_return found;
        }
        // Offline: the learners held, then the stored school list, as the backend would answer
        // (by admission number before any id).
        const QList<LearnersModal> held = channelLearners.get();
        std::optional<LearnersModal> found = LearnersModal::byCode(code, {&held});
        if (!found || found->toelatingsnommer != code) {
            QList<LearnersModal> stored;
            std::optional<CachedDataResult> cached =
                co_await DataCacheManager::getCachedDataOffThread(learnersCacheKey(directorySchoolId(), QString()));
            if (!alive || clears != m_directoryClears)
                co_return std::nullopt;
            if (cached && cached->data.is_array())
                stored = co_await OffThreadReader::read(std::move(cached->data), &channel_controller_detail::storedLearners);
            if (!alive || clears != m_directoryClears)
                co_return std::nullopt;
            found = LearnersModal::byCode(code, {&held, &stored});
        }
        if (found) {
            selectedLearner.set(*found);
            update();
            co_return *found;
        }
        co_return LearnersModal{};
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("fetchLeerdersSpecific failed: ") + channel_controller_detail::chanError(e));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<TeachersModel>>> ChannelController::fetchTeachersChannels(int pageIndex, QString search) {
    QPointer<ChannelController> alive(this);
    try {
        const QString sid = channel_controller_detail::chanSidOrNull(selectedChannel.get().ChannelID);
        const quint64 clears = m_directoryClears;
        auto r = co_await ChannelServices::fetchTeachersChannels(sid, channel_controller_detail::kChanTeacherPage, pageIndex, search);
        if (!alive || clears != m_directoryClears)
            co_return std::nullopt; // not read for the school there is now: its lists read again ("school_directory")
        if (!r)
            co_return std::nullopt; // not read: the teachers held stay
        QList<TeachersModel> list = *r;
        channelTeachers.set(list);
        update();
        if (list.isEmpty()) {
            // The pick-from-list fields expect one (blank) row for an empty page.
            list.append(TeachersModel{});
            channelTeachers.set(list);
        }
        co_return list;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("fetchTeachersChannels failed: ") + channel_controller_detail::chanError(e));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<UserModel>>> ChannelController::fetchUsersChannels(int pageSize, int pageIndex, QString search) {
    QPointer<ChannelController> alive(this);
    try {
        const QString sid = channel_controller_detail::chanSidOrNull(selectedChannel.get().ChannelID);
        const quint64 clears = m_directoryClears;
        auto r = co_await ChannelServices::fetchUsersChannels(sid, pageSize, pageIndex, search);
        if (!alive || clears != m_directoryClears)
            co_return std::nullopt; // not read for the school there is now: its lists read again ("school_directory")
        if (!r)
            co_return std::nullopt; // not read: the users held stay
        channelUsers.set(*r);
        update();
        co_return *r;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("fetchUsersChannels failed: ") + channel_controller_detail::chanError(e));
    }
    co_return std::nullopt;
}

QCoro::Task<ChannelServices::TeacherSave> ChannelController::createTeacher(Json params) {
    QPointer<ChannelController> alive(this);
    const ChannelServices::TeacherSave saved = co_await ChannelServices::createTeachersChannels(std::move(params));
    if (!alive || !channel_controller_detail::chanTeacherReachedSchool(saved))
        co_return saved;
    update();
    // Also after no reply: the list shows whether the teacher was saved.
    addPagesToRefresh({QStringLiteral("All Roles")});
    co_return saved;
}

QCoro::Task<ChannelServices::TeacherSave> ChannelController::updateTeacher(Json params) {
    QPointer<ChannelController> alive(this);
    const ChannelServices::TeacherSave saved = co_await ChannelServices::updateTeachersChannels(std::move(params));
    if (!alive || !channel_controller_detail::chanTeacherReachedSchool(saved))
        co_return saved;
    update();
    addPagesToRefresh({QStringLiteral("All Roles")});
    co_return saved;
}

// ---- roles, special permissions, account linking ------------------------------------------------

QCoro::Task<std::optional<QList<RolesAllModel>>> ChannelController::loadRoles() {
    QPointer<ChannelController> alive(this);
    Console::line(QStringLiteral("🔍 Starting fetchAllRoles..."));
    const quint64 clears = m_directoryClears;
    auto r = co_await ChannelServices::fetchAllRoles();
    // Asked before a school switch or a sign-out: the catalogue is the last school's.
    if (!alive || clears != m_directoryClears)
        co_return std::nullopt;
    // A read that failed keeps the roles held: the role pickers and the access checks go on
    // naming the school's roles instead of losing them all.
    if (!r) {
        Console::line(QStringLiteral("📋 Fetched 0 roles from API"));
        rolesLoadFailed.set(true);
        co_return r; // none after a failed read: the next fetchAllRolesOnce asks again
    }
    const QList<RolesAllModel> &list = *r;
    Console::line(QStringLiteral("📋 Fetched ") + QString::number(list.size()) + QStringLiteral(" roles from API"));
    QList<RolesModel> roles;
    for (const RolesAllModel &entry : list)
        roles.append(RolesModel::fromCatalogue(entry));
    roleCatalogue.set(list);
    gAllRoles.set(roles);
    rolesLoadFailed.set(false);
    Console::line(QStringLiteral("✅ Assigned ") + QString::number(roles.size()) + QStringLiteral(" roles to gAllRoles"));
    co_return r;
}

QCoro::Task<> ChannelController::fetchAllRoles() {
    QPointer<ChannelController> alive(this);
    try {
        co_await loadRoles();
        if (alive)
            update();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error in fetchAllRoles: ") + channel_controller_detail::chanError(e));
    }
}

QCoro::Task<> ChannelController::fetchAllRolesOnce() {
    QPointer<ChannelController> alive(this);
    if (rolesLoaded.get())
        co_return;
    try {
        const std::optional<QList<RolesAllModel>> loaded = co_await loadRoles();
        if (!alive || !loaded)
            co_return;
        rolesLoaded.set(true);
        update();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error in fetchAllRoles: ") + channel_controller_detail::chanError(e));
    }
}

QCoro::Task<bool> ChannelController::addSpecialPermToUser(QString granted, QString role, QString uID) {
    QPointer<ChannelController> alive(this);
    try {
        const QString sid = channel_controller_detail::chanOrEmpty(selectedChannel.get().ChannelID);
        // Nothing chosen: nothing is sent and nothing is reported.
        if (role.isEmpty() && uID.isEmpty())
            co_return false;
        const SentFor sentFor = SentFor::now();
        ChannelServices::Grant sent = ChannelServices::Grant::NotSaved;
        if (role.isEmpty())
            sent = co_await ChannelServices::addSpecialPerm(granted, sid, uID);
        else // a role grant wins over a user grant
            sent = co_await ChannelServices::addGroupPerm(granted, sid, role);
        const bool granted_ = sent == ChannelServices::Grant::Saved;
        // Answered after a sign-out or a move to another school: nothing is said or opened there,
        // nor is the choice made since dropped.
        if (!alive || !sentFor.unchanged())
            co_return granted_;
        if (!granted_) {
            // The choice stays, so the administrator can try again; without a reply the grant may
            // have been saved, and nothing is sent again by itself.
            channel_controller_detail::chanSnack(
                false, QStringLiteral("Error"),
                sent == ChannelServices::Grant::NoReply
                    ? QStringLiteral("No reply came in time: the permissions may have been saved. Please open them again to "
                                     "check before adding again.")
                    : QStringLiteral("The permissions were not saved. Please try again."));
            co_return false;
        }
        selectedRole.set(RolesModel{});
        selectedUser.set(UserModel{});
        channel_controller_detail::chanSnack(true, QStringLiteral("Success"), QStringLiteral("Successfully added!"));
        update();
        AppNavigation::offNamed(QStringLiteral("/home"));
        AppNavigation::toNamed(QStringLiteral("/chooseAssignGroup"));
        co_return true;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("addSpecialPermToUser failed: ") + channel_controller_detail::chanError(e));
    }
    co_return false;
}

QCoro::Task<Json> ChannelController::linkParentWithLearners(QStringList learnerIdNums, QString parentCell,
                                                            QString parentEmail, QString parentIdNum, QString parentName,
                                                            QString parentSurname, QString relationship) {
    QPointer<ChannelController> alive(this);
    try {
        Json params{{"LearnerIDNums", learnerIdNums.join(QLatin1Char(','))},
                    {"UID", signedInUserId()},
                    {"SID", channel_controller_detail::chanOrEmpty(selectedChannel.get().ChannelID)}};
        const std::pair<const char *, QString> optional[] = {
            {"ParentName", parentName}, {"ParentSurname", parentSurname}, {"ParentIDNum", parentIdNum},
            {"ParentCell", parentCell}, {"ParentEmail", parentEmail},     {"Relationship", relationship}};
        for (const auto &[key, value] : optional)
            if (!value.isEmpty())
                params[key] = value;
        Json answer = co_await ChannelServices::linkParentWithLearners(std::move(params));
        if (alive)
            update();
        co_return answer;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("linkParentWithLearners failed: ") + channel_controller_detail::chanError(e));
    }
    Json failed{{"success", false}, {"message", "An error occurred"}};
    co_return failed;
}

QCoro::Task<ChannelServices::CodeSend> ChannelController::linkAccSend(QString email, QString roleId) {
    QPointer<ChannelController> alive(this);
    try {
        bool isNumber = false;
        const int rid = roleId.trimmed().toInt(&isNumber);
        if (!isNumber)
            co_return ChannelServices::CodeSend::NotSent;
        Json params{{"Email", email}, {"RID", rid}};
        const ChannelServices::CodeSend sent = co_await ChannelServices::linkAccSend(std::move(params));
        if (alive)
            update();
        co_return sent;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("linkAccSend failed: ") + channel_controller_detail::chanError(e));
    }
    co_return ChannelServices::CodeSend::NotSent;
}

QCoro::Task<bool> ChannelController::linkAccVerify(QString email, QString code, QString roleId) {
    QPointer<ChannelController> alive(this);
    const ChannelServices::LinkVerify verified = co_await verifyLinkedAccount(std::move(email), std::move(code), std::move(roleId));
    co_return verified == ChannelServices::LinkVerify::Verified;
}

QCoro::Task<ChannelServices::LinkVerify> ChannelController::verifyLinkedAccount(QString email, QString code, QString roleId) {
    QPointer<ChannelController> alive(this);
    using LinkVerify = ChannelServices::LinkVerify;
    try {
        bool isNumber = false;
        const int rid = roleId.trimmed().toInt(&isNumber);
        if (!isNumber)
            co_return LinkVerify::NotVerified;
        Json params{{"Email", email}, {"Code", code}, {"RID", rid}, {"UID", signedInUserId()}};
        const LinkVerify verified = co_await ChannelServices::linkAccVerify(std::move(params));
        if (!alive)
            co_return verified;
        if (verified == LinkVerify::Verified || verified == LinkVerify::NoReply) {
            co_await refreshChannels();
            if (!alive)
                co_return verified;
        }
        update();
        co_return verified;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("linkAccVerify failed: ") + channel_controller_detail::chanError(e));
    }
    co_return LinkVerify::NotVerified;
}

// ---- parent profile check ------------------------------------------------------------------------

void ChannelController::setParentDetailsCheck(QObject *owner, ParentDetailsCheck check) {
    m_parentCheckOwner = owner;
    m_parentCheck = std::move(check);
}

QCoro::Task<bool> ChannelController::sendParentToProfileIfIncomplete() {
    QPointer<ChannelController> alive(this);
    if (selectedChannel.get().roleId != QLatin1String("3") || !m_parentCheckOwner || !m_parentCheck)
        co_return false;
    ParentDetailsCheck check = m_parentCheck;
    const SentFor asked = SentFor::now();
    const bool incomplete = co_await check();
    // Answered after a sign-out or once another school was chosen: those were the last school's
    // parent's details, and whoever is here now is not sent to the profile for them.
    if (!alive || !incomplete || !asked.unchanged())
        co_return false;
    Json args{{"completeDetails", true}};
    AppNavigation::offAllNamed(QStringLiteral("/myProfile"), RouteArgs(args));
    co_return true;
}
