/*
 * Loads the parent's home bundle with one backend call and spreads its parts over the channel,
 * class, news and parents controllers. fetchAndDistributeParentDashboard drives it: a cached copy
 * for the current user, school and role is shown first, its version goes out with the request, and
 * a newer bundle is handed over and then cached. Handing over has two phases, a parse into Parts
 * that may throw and then the controller writes. The identity is captured before the network wait
 * and compared after it. The progress flags are static, so each return path resets them itself.
 */
#include "services/dashboard/dashboard_service.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <optional>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/parents_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/news/news_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "models/channels/channel_info_model.h"
#include "models/home/menu_model.h"
#include "models/identity/parents_details_model.h"
#include "models/learners/classes_model.h"
#include "models/record_fields.h"
#include "stores/kv_store.h"
#include "utils/data_cache_manager.h"
#include "utils/http_service.h"
#include "utils/type_util.h"

namespace dashboard_service_bundle_detail {
// The identity a bundle belongs to, held as copies so that it can still be compared after the
// network wait.
struct Who {
    QString sid;
    QString roleId;
    QString userId;
    QString parentId;
};

// A controller that is not registered leaves its fields empty, so an empty sid is what "no school"
// looks like to the callers.
Who who() {
    Who w;
    if (auto *channels = Di::tryFind<ChannelController>()) {
        const ChannelsModel &school = channels->selectedChannel.get();
        w.sid = school.ChannelID;
        w.roleId = school.roleId;
        w.parentId = school.linkToUser;
    }
    if (auto *users = Di::tryFind<UserController>())
        w.userId = users->sUserModel().id;
    return w;
}

// "0" stands for a missing id in both the request and the cache key.
QString orZero(const QString &s) { return s.isEmpty() ? QStringLiteral("0") : s; }

bool signedIn() {
    auto *users = Di::tryFind<UserController>();
    return users && users->isLoggedIn.get();
}

// A bundle asked for one user, school and role is not handed to another, nor after a sign-out.
bool sameAudience(const Who &a, bool wasSignedIn) {
    // The identity is read afresh here. The sign-in state counts only if the request started
    // signed in; one started signed out is not dropped for still being so.
    const Who now = who();
    return now.sid == a.sid && now.roleId == a.roleId && now.userId == a.userId && now.parentId == a.parentId &&
           (!wasSignedIn || signedIn());
}

// The parts of a bundle, read before any is handed over.
struct Parts {
    // An unset optional means the bundle did not bring that part, and the controller keeps what it
    // has. A set but empty list is a real value and replaces the old one.
    std::optional<ChannelInfoModel> channelInfo;
    std::optional<QList<MenuModel>> menu;
    std::optional<QList<ClassTypesModel>> classTypes;
    std::optional<QList<NewsCategory>> categories;
    bool categoriesStandIn = false; // none came: the default stands in, not created on the backend
    std::optional<QList<NewsSubscriptionModel>> subscriptions;
    std::optional<QList<NewsModel>> news;
    std::optional<ParentsDetailsModel> parent;
};

// Tells an absent part from a broken one: a missing key or a value that is no array gives nullopt,
// while OnBadItem::Fail makes a bad item fail the read rather than quietly shorten the list.
template <class T>
std::optional<QList<T>> listOf(const Json &bundle, const char *key) {
    const auto it = bundle.find(key);
    if (it == bundle.end() || !it->is_array())
        return std::nullopt;
    return readList<T>(*it, QString::fromLatin1(key), OnBadItem::Fail);
}

// Touches no controller, so an exception from any part leaves nothing half handed over.
Parts read(const Json &bundle) {
    Parts p;
    if (const auto it = bundle.find("channelInfo"); it != bundle.end() && it->is_object())
        p.channelInfo = ChannelInfoModel::fromJson(*it);
    p.menu = listOf<MenuModel>(bundle, "menu");
    if (auto types = listOf<ClassTypesModel>(bundle, "classesTypes")) {
        QList<ClassTypesModel> named;
        for (const ClassTypesModel &t : *types)
            if (!t.name.isEmpty())
                named.append(t);
        // Case is ignored and equal names keep the backend's order: "beta", "Alpha", "ALPHA"
        // becomes "Alpha", "ALPHA", "beta".
        std::stable_sort(named.begin(), named.end(), [](const ClassTypesModel &a, const ClassTypesModel &b) {
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
        p.classTypes = named;
    }
    p.categories = listOf<NewsCategory>(bundle, "newsCategories");
    // Must be worked out before the default is put in, since the list is no longer empty
    // afterwards. A missing key leaves the flag false and the categories unset.
    p.categoriesStandIn = p.categories && p.categories->isEmpty();
    if (p.categoriesStandIn)
        p.categories = QList<NewsCategory>{NewsCategory::defaultCategory()};
    p.subscriptions = listOf<NewsSubscriptionModel>(bundle, "newsSubscriptions");
    p.news = listOf<NewsModel>(bundle, "news");
    // The record arrives wrapped in an array and only its first element is read; an empty array
    // counts as no record.
    if (const auto it = bundle.find("parentDetails"); it != bundle.end() && it->is_array() && !it->empty()) {
        if (!it->front().is_object())
            throw RecordError("parentDetails: the record is not a map");
        p.parent = ParentsDetailsModel::fromJson(it->front());
    }
    return p;
}
} // namespace dashboard_service_bundle_detail

bool DashboardService::aggregatedFetchInProgress = false;

// The function-local static is built on first use, so callers do not depend on the order in which
// static objects are initialised.
Rx<bool> &DashboardService::isRefreshing() {
    static Rx<bool> flag{false};
    return flag;
}

void DashboardService::resetForTests() {
    isRefreshing().set(false);
    aggregatedFetchInProgress = false;
}


// School and role are part of the key, so one user's copies for two schools stay apart. With sid
// "12", role "3" and no user the key is "parentDashboard_12_3_0".
QString DashboardService::cacheKey(const QString &sid, const QString &roleId, const QString &userId) {
    return QStringLiteral("parentDashboard_") + sid + QLatin1Char('_') + roleId + QLatin1Char('_') +
           dashboard_service_bundle_detail::orZero(userId);
}

// Controllers that are not registered are skipped. The update() calls stand at the end so that a
// rebuild they trigger finds all the parts in place.
void DashboardService::distributeData(const Json &bundle, bool withArticles) {
    using namespace dashboard_service_bundle_detail;
    if (!bundle.is_object())
        throw RecordError("the bundle is not a map");
    Parts p = read(bundle);
    const Who w = who();
    auto *channels = Di::tryFind<ChannelController>();
    auto *classes = Di::tryFind<ClassController>();
    auto *news = Di::tryFind<NewsController>();
    if (channels && p.channelInfo)
        channels->channelInfo.set(*p.channelInfo);
    if (p.menu) {
        if (channels)
            channels->channelMenu.set(*p.menu);
        // The menu loader's offline copy.
        KvStore::instance().setString(ChannelController::menuCacheKey(w.sid, w.roleId), dumpJsonText(writeList(*p.menu)));
        dashboardDebug(QStringLiteral("📦 Distributed menu: ") + QString::number(p.menu->size()) + QStringLiteral(" items"));
    }
    if (classes && p.classTypes)
        classes->classTypesList.set(*p.classTypes);
    if (news) {
        if (p.categories) {
            // Both flags below are written before the list changes, so a listener woken by the
            // change reads flags that match it.
            const QList<NewsCategory> list = *p.categories;
            // They replace a read that failed: the pages that said so show them.
            news->categoriesUnread = false;
            news->categoriesStandIn = p.categoriesStandIn;
            news->newsCategories.mutate([&list](QList<NewsCategory> &l) { l = list; });
            news->categoriesListeners.notify();
        }
        if (p.subscriptions)
            news->newsSubscriptions.set(*p.subscriptions);
        if (p.news && withArticles) {
            // Following nothing means no filter. With "3" and "5" followed, an article of category
            // "4" is left out; with none followed it is shown.
            const QStringList followed = news->followedCategoryIds();
            QList<NewsModel> shown;
            for (const NewsModel &a : NewsController::activeOnly(*p.news, Clock::now().date(), false))
                if (followed.isEmpty() || followed.contains(a.category))
                    shown.append(a);
            news->gNewsChannels.set(shown);
            news->currentCategoryId.reset(); // the feed no longer shows one category: picking one loads it
            dashboardDebug(QStringLiteral("📦 Distributed news: ") + QString::number(shown.size()) + QStringLiteral(" items"));
        }
    }
    if (p.parent)
        if (auto *parents = Di::tryFind<ParentsController>())
            parents->parentRecord.set(*p.parent);
    // Done even when the bundle held no "news" list, so the feed does not stay in its loading
    // state.
    if (news && withArticles)
        news->isLoading.set(false); // else the user's own load ends it
    if (channels)
        channels->update();
    if (classes)
        classes->update();
    if (news)
        news->update();
}

// getParentDashboard
QCoro::Task<Json> DashboardService::getParentDashboard(qint64 cacheVersion) {
    using namespace dashboard_service_bundle_detail;
    // No school, a failed call, a refusal and a value that is no map all end as an empty map, so
    // the caller cannot tell them apart; only the first two are logged.
    const Who w = who();
    if (w.sid.isEmpty()) {
        logServiceError(QStringLiteral("getParentDashboard"), QStringLiteral("No channel selected"));
        co_return Json::object();
    }
    Json params = Json::object();
    params["SID"] = w.sid;
    params["UID"] = orZero(w.userId);
    // The role id may be a comma-separated list, of which only the first goes out: "4,7" sends
    // "4". The cache key keeps the whole text.
    params["UserPerms"] = (w.roleId.isEmpty() ? QStringLiteral("0") : w.roleId).split(QLatin1Char(',')).first();
    params["adminPortal"] = "0";
    params["PID"] = orZero(w.parentId);
    params["category"] = "";
    params["addPublishingDate"] = "1";
    params["is_publisher"] = "0";
    params["cache_version"] = QString::number(cacheVersion);
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getParentDashboard"));
    if (!r.delivered()) {
        logServiceError(QStringLiteral("getParentDashboard"), r.error);
        co_return Json::object();
    }
    if (r.refused() || !r.value.is_object())
        co_return Json::object();
    co_return r.value;
}

QCoro::Task<bool> DashboardService::fetchAndDistributeParentDashboard(bool forceRefresh) {
    using namespace dashboard_service_bundle_detail;
    aggregatedFetchInProgress = true;
    qint64 cachedVersion = 0;
    // Kept apart from the version because a copy without an integer version is shown too, leaving
    // cachedVersion at 0.
    bool cachedShown = false;
    try {
        const Who w = who();
        const QString key = cacheKey(w.sid, w.roleId, w.userId);
        const auto cached = DataCacheManager::getCachedData(key);
        // A copy without the format marker reads as null here, differs from the constant and is
        // ignored like one of another format.
        if (!forceRefresh && cached && cached->data.is_object() &&
            cached->data.value("_cacheFormatVersion", Json()) == Json(kBundleCacheFormatVersion)) {
            distributeData(cached->data);
            cachedShown = true;
            const Json &version = TypeUtil::field(cached->data, "version");
            cachedVersion = version.is_number_integer() ? version.get<qint64>() : 0;
            dashboardDebug(QStringLiteral("📦 Showing cached parent dashboard (version ") + QString::number(cachedVersion) +
                          QStringLiteral(", cached ") + cached->ageString() + QLatin1Char(')'));
        }
        isRefreshing().set(true);
        const qint64 sent = forceRefresh ? 0 : cachedVersion;
        dashboardDebug(QStringLiteral("📦 Asking the server (cache_version ") + QString::number(sent) +
                      QStringLiteral(", forceRefresh ") + (forceRefresh ? QStringLiteral("true") : QStringLiteral("false")) +
                      QLatin1Char(')'));
        const bool wasSignedIn = signedIn();
        // A category, archive or followed load the user starts while the bundle is out shows
        // what was chosen: the bundle's articles (the followed ones) do not replace it.
        const QPointer<NewsController> asking(Di::tryFind<NewsController>());
        // Compared again after the wait: 7 now and 8 then means the user started a feed load of
        // their own. The QPointer turns null if the controller is destroyed meanwhile.
        const quint64 feedLoadAtAsk = asking ? asking->newestFeedLoad() : 0;
        Json result = co_await getParentDashboard(sent);
        isRefreshing().set(false);
        // Looked up again because the controller may have been replaced during the wait; the load
        // numbers are compared only when it is the same object.
        auto *news = Di::tryFind<NewsController>();
        const bool feedChosenSince = news && news == asking.data() && news->newestFeedLoad() != feedLoadAtAsk;
        // Stands before every controller write that follows the wait, so a late reply cannot reach
        // another user's pages.
        if (!sameAudience(w, wasSignedIn)) {
            dashboardDebug(QStringLiteral("📦 Parent dashboard dropped: the user, school or role changed meanwhile"));
            aggregatedFetchInProgress = false;
            co_return false;
        }
        // With no new data the answer rests on the cached copy: version 12 shown gives true, while
        // none shown, or one without a positive version, gives false.
        if (result.empty()) {
            aggregatedFetchInProgress = false;
            if (news && !feedChosenSince)
                news->isLoading.set(false);
            co_return cachedVersion > 0;
        }
        // Only a JSON true counts; a 1 or the text "true" is treated as a new bundle.
        if (result.value("unchanged", Json()) == Json(true)) {
            dashboardDebug(QStringLiteral("📦 Parent dashboard unchanged"));
            aggregatedFetchInProgress = false;
            if (news && !feedChosenSince)
                news->isLoading.set(false);
            // Only true when the cached copy really was handed over.
            co_return cachedShown;
        }
        distributeData(result, !feedChosenSince);
        // Stamps the copy about to be cached with the marker checked on the next read. Raising the
        // constant makes older copies be ignored.
        result["_cacheFormatVersion"] = kBundleCacheFormatVersion;
        // This refers into result, so it has to be used before result is moved into the cache call
        // below.
        const Json &version = TypeUtil::field(result, "version");
        dashboardDebug(QStringLiteral("📦 Distributed parent dashboard version ") +
                      QString::number(version.is_number_integer() ? version.get<qint64>() : 0));
        // The store is not awaited, so true does not mean the copy is written yet. The key and ids
        // are those captured before the request.
        fireAndForget(DataCacheManager::cacheData(std::move(result), key, w.sid, kBundleCacheMinutes, orZero(w.userId)),
                      QStringLiteral("Parent dashboard cache"));
        aggregatedFetchInProgress = false;
        co_return true;
    } catch (const std::exception &e) {
        isRefreshing().set(false);
        logServiceError(QStringLiteral("fetchAndDistributeParentDashboard"), QString::fromUtf8(e.what()));
        aggregatedFetchInProgress = false;
        co_return false;
    }
}
