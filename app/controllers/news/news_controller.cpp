#include "news_controller.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <memory>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/menu_access.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "models/record_fields.h"
#include "stores/kv_store.h"
#include "utils/data_cache_manager.h"
#include "utils/http_service.h"
#include "utils/off_thread_reader.h"

// One running load that later callers wait for.
struct NewsController::Run {
    async_detail::Latch done;
    bool result = false;
    std::exception_ptr error;
    quint64 feedLoad = 0; // the feed load it stands for; renewed when a caller joins it
    QString schoolId;     // the school it loads for: only callers for the same school join it
};

namespace news_controller_detail {
// Stands for "after the next frame": the window draws before the list changes.
QCoro::Task<> nextTurn() {
    QTimer t;
    t.setSingleShot(true);
    t.start(0);
    co_await t; // QCoro's timer wait: a signal wait on QTimer::timeout binds its private tag to null
}

QCoro::Task<> waitFor(std::shared_ptr<NewsController::Run> run) {
    if (!run->done.done)
        co_await qCoro(&run->done, &async_detail::Latch::fired);
}

// The followed-categories fan-out: the answers are gathered in the order they arrive.
struct FanOut {
    QList<NewsModel> collected;
    QSet<QString> ids; // of the articles collected: one that another category returned too is shown once
    int done = 0;
    int answered = 0; // categories whose read came back (an empty list counts)
    int total = 0;
    bool allAnswered = true;
    async_detail::Latch finished;
    std::shared_ptr<NewsController::Run> run;
};

QCoro::Task<> fetchOne(QPointer<NewsController> owner, std::shared_ptr<FanOut> fan, QString schoolId,
                       NewsCategory category, std::optional<bool> flag, bool publisher);
} // namespace news_controller_detail

NewsController::~NewsController() = default;

void NewsController::onInit() {
    connect(&isLoading, &Notifier::changed, this, [this] { update(); });
    // A notice speaks of the list it was set with (a kept copy, none kept): any other list drops
    // it, whoever sets that list. The kept-copy road sets its notice after its list.
    connect(&gNewsChannels, &Notifier::changed, this, [this] {
        ++m_feedChanges;
        newsNotice.set(std::nullopt);
    });
    UserController::clearOnSignOut(this, &NewsController::clearForSignOut,
                                   {&gNewsChannels, &newsCategories, &newsSubscriptions, &gNewsSelected});
    // A school switch drops the previous school's news; the new school's home loads its own.
    if (auto *channels = Di::tryFind<ChannelController>())
        channels->setSchoolSwitchStep(ChannelController::SchoolSwitchStep::News, this, [](ChannelsModel) -> QCoro::Task<> {
            if (auto *self = Di::tryFind<NewsController>())
                self->forgetSchool();
            co_return;
        });
    try {
        auto *users = Di::tryFind<UserController>();
        if (users && users->isLoggedIn.get())
            fireAndForget(loadInitialData(), QStringLiteral("News start-up"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("NewsController initialization error: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> NewsController::loadInitialData() {
    QPointer alive(this);
    beginLoad();
    // The stored copy only stands in for a feed nobody has asked for or shown since.
    const quint64 feedLoadsAtStart = m_feedLoads;
    const quint64 feedChangesAtStart = m_feedChanges;
    try {
        co_await fetchNewsSubscriptions();
        if (!alive)
            co_return;
        const QList<NewsModel> stored = sNewsChannels();
        if (!stored.isEmpty() && m_feedLoads == feedLoadsAtStart && m_feedChanges == feedChangesAtStart)
            gNewsChannels.set(activeOnly(stored, Clock::now().date(), false));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error loading initial news data: ") + QString::fromUtf8(e.what()));
    }
    if (alive)
        endLoad();
}

void NewsController::clearForSignOut() { forgetSchool(); }

void NewsController::forgetSchool() {
    ++m_forgets;
    ++m_feedLoads; // a feed load still out is no longer the newest: it shows nothing
    m_feedLoadOut = false;
    // Later loads never join one started for the last user or school.
    m_followedRun.reset();
    m_categoriesRun.reset();
    gNewsSelected.set(NewsModel());
    gNewsChannels.set({});
    newsCategories.set({});
    categoriesStandIn = false;
    categoriesUnread = false;
    newsSubscriptions.set({});
    newsNotice.set(std::nullopt);
    currentNewsSid.reset();
    currentCategoryId.reset();
    isCategoriesLoading.set(false);
    isLoading.set(m_loadsOut > 0);
    categoriesListeners.notify();
    update();
}

void NewsController::beginLoad() {
    ++m_loadsOut;
    isLoading.set(true);
}

void NewsController::endLoad() {
    if (m_loadsOut > 0)
        --m_loadsOut;
    if (m_loadsOut == 0 && !m_feedLoadOut)
        isLoading.set(false);
}

quint64 NewsController::beginFeedLoad() {
    m_feedLoadOut = true;
    isLoading.set(true);
    return ++m_feedLoads;
}

void NewsController::endFeedLoad(quint64 load) {
    if (!isNewestFeedLoad(load))
        return; // the newer load ends the loading state
    m_feedLoadOut = false;
    if (m_loadsOut == 0)
        isLoading.set(false);
}

QList<NewsModel> NewsController::sNewsChannels() const {
    const QString text = KvStore::instance().getString(QStringLiteral("NEWS_MODEL"));
    if (text.isEmpty())
        return {};
    try {
        return newsModelFromJson(text);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("NEWS_MODEL could not be read: ") + QString::fromUtf8(e.what()));
        return {};
    }
}

QCoro::Task<bool> NewsController::fetchNewsSubscriptions() {
    QPointer alive(this);
    beginLoad();
    bool ok = false;
    const quint64 forgets = m_forgets;
    try {
        const NewsCaller who = caller();
        auto list = co_await NewsService::fetchNewsSubscriptions(who.userId, who.schoolId);
        if (!alive)
            co_return false;
        if (list && forgets == m_forgets && caller().schoolId == who.schoolId) {
            newsSubscriptions.set(*list);
            ok = true;
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error in fetchNewsSubscriptions: ") + QString::fromUtf8(e.what()));
    }
    if (alive)
        endLoad();
    co_return ok;
}

QStringList NewsController::followedCategoryIds() const {
    QStringList ids;
    for (const NewsSubscriptionModel &s : newsSubscriptions.get())
        if (s.isFollowing)
            ids << s.catId;
    return ids;
}

void NewsController::setFollowing(const QString &categoryId, bool following) {
    newsSubscriptions.mutate([&](QList<NewsSubscriptionModel> &list) {
        for (NewsSubscriptionModel &s : list)
            if (s.catId == categoryId) {
                s.isFollowing = following;
                return;
            }
        NewsSubscriptionModel added;
        added.catId = categoryId;
        added.isFollowing = following;
        list.append(added);
    });
}

QList<NewsCategory> NewsController::followedCategories() const {
    const QStringList ids = followedCategoryIds();
    QList<NewsCategory> out;
    for (const NewsCategory &c : newsCategories.get())
        if (ids.contains(QString::number(c.id)))
            out.append(c);
    return out;
}

bool NewsController::isActive(const NewsModel &article, const QDate &today) {
    if (!article.expiresOn.isValid())
        return true;
    return article.expiresOn.toLocalTime().date() >= today;
}

QList<NewsModel> NewsController::activeOnly(const QList<NewsModel> &articles, const QDate &today, bool log) {
    QList<NewsModel> out;
    out.reserve(articles.size());
    for (const NewsModel &a : articles) {
        if (isActive(a, today)) {
            out.append(a);
        } else if (log) {
            Console::line(QStringLiteral("📅 Filtering out expired news: ") + a.title + QStringLiteral(" (expired: ") +
                          a.expiresOn.toString(Qt::ISODate) + QLatin1Char(')'));
        }
    }
    return out;
}

void NewsController::sortFeed(QList<NewsModel> &articles, const QDateTime &now) {
    auto key = [&now](const NewsModel &a) {
        return a.publishingDate.isValid() ? a.publishingDate : (a.date.isValid() ? a.date : now);
    };
    std::stable_sort(articles.begin(), articles.end(), [&key](const NewsModel &a, const NewsModel &b) { return key(a) > key(b); });
}

QString NewsController::cacheKey(const QString &schoolId) { return QStringLiteral("news_") + schoolId; }

QString NewsController::categoryCacheKey(const QString &schoolId, const QString &categoryId) {
    return QStringLiteral("news_") + schoolId + QStringLiteral("_category_") + categoryId;
}

NewsCaller NewsController::caller() {
    NewsCaller who;
    if (auto *channels = Di::tryFind<ChannelController>())
        who.schoolId = channels->selectedChannel.get().ChannelID;
    if (auto *users = Di::tryFind<UserController>()) {
        who.userId = users->sUserModel().id;
        who.teacher = users->teacherRecord.get();
    }
    return who;
}

std::optional<bool> NewsController::publishingDateFlag() {
    auto *channels = Di::tryFind<ChannelController>();
    const QStringList roles = HomeTabs::rolesOf(channels ? channels->selectedChannel.get().roleId : QString());
    const bool staff = roles.contains(QStringLiteral("1")) || roles.contains(QStringLiteral("2"));
    const TeachersModel t = caller().teacher;
    const bool holdsRight = t.isNewsWriter == 1 || t.isNewsEditor == 1 || t.isNewsPublisher == 1;
    if (staff && holdsRight)
        return std::nullopt;
    return true;
}

bool NewsController::isNewsEditor() {
    auto *channels = Di::tryFind<ChannelController>();
    const QStringList roles = HomeTabs::rolesOf(channels ? channels->selectedChannel.get().roleId : QString());
    const bool staff = roles.contains(QStringLiteral("1")) || roles.contains(QStringLiteral("2"));
    return staff && caller().teacher.isNewsEditor != 0;
}

std::optional<NewsCategory> NewsController::defaultCategoryOf(const QList<NewsCategory> &categories) {
    for (const NewsCategory &c : categories)
        if (c.name == NewsCategory::defaultName())
            return c;
    if (categories.isEmpty())
        return std::nullopt;
    return categories.first();
}

void NewsController::writeCache(const QList<NewsModel> &articles, const QString &key, const QString &schoolId) {
    if (!OffThreadReader::isLargeList(size_t(articles.size()))) {
        fireAndForget(DataCacheManager::cacheData(writeList(articles), key, schoolId, kCacheMinutes), QStringLiteral("News cache"));
        return;
    }
    // A large feed's copy is written out and printed on the worker that reads large replies; the
    // window's thread only takes the finished text over (the entry comes back behind a pointer:
    // a future hands out copies of its result).
    const QDateTime cachedAt = Clock::now();
    QFuture<std::shared_ptr<PrintedCacheEntry>> printing = QtConcurrent::run(OffThreadReader::pool(), [articles, cachedAt, schoolId] {
        return DataCacheManager::printEntry(writeList(articles), cachedAt, schoolId, kCacheMinutes, std::nullopt);
    });
    fireAndForget(DataCacheManager::storeWhenPrinted(std::move(printing), key), QStringLiteral("News cache"));
}

void NewsController::loadNewsFromCache(const QString &key, quint64 load, bool readFailed) {
    try {
        const auto entry = DataCacheManager::getCachedData(key);
        if (!entry || !entry->data.is_array()) {
            gNewsChannels.set({});
            newsNotice.set(readFailed ? QStringLiteral("The news could not be loaded") : QStringLiteral("No news data available offline"));
        } else {
            // An article that no longer reads (an older version's record, a damaged item) is left
            // out, so the others are still shown.
            const QList<NewsModel> list = readList<NewsModel>(entry->data, QStringLiteral("cached news"), OnBadItem::Skip);
            gNewsChannels.set(activeOnly(list, Clock::now().date(), false));
            // A young copy has no age warning: after a failed read it would pass for the news just read.
            std::optional<QString> notice = entry->stalenessWarning();
            if (!notice && readFailed) {
                const QString age = entry->ageMinutes < 1 ? QStringLiteral("just now") : entry->ageString();
                notice = QStringLiteral("The news could not be refreshed (cached ") + age + QLatin1Char(')');
            }
            newsNotice.set(notice);
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error parsing cached news: ") + QString::fromUtf8(e.what()));
        gNewsChannels.set({});
        newsNotice.set(QStringLiteral("Error loading cached news"));
    }
    endFeedLoad(load);
    update();
}

QCoro::Task<> NewsController::fetchNews(QString schoolId, std::optional<NewsCategory> category, bool override) {
    QPointer alive(this);
    const QString categoryId = category ? QString::number(category->id) : QString();
    const QString key = categoryCacheKey(schoolId, categoryId);
    // The category already shown, or on its way: nothing to ask, and its own load (if one is
    // still out) ends the loading state.
    if (category && currentCategoryId == categoryId && !override)
        co_return;
    newsNotice.set(std::nullopt);
    if (!category)
        co_return; // nothing asked: the loading state is the other loads' to end
    currentNewsSid = schoolId;
    currentCategoryId = categoryId;
    const quint64 asked = beginFeedLoad();
    try {
        const bool online = co_await HttpService::isInternetConneced();
        if (!alive || asked != m_feedLoads)
            co_return; // gone, or the feed was asked for something else meanwhile: that load decides
        if (!online) {
            loadNewsFromCache(key, asked, false);
            co_return;
        }
        const auto flag = publishingDateFlag();
        const bool publisher = caller().isPublisher();
        const auto reply = co_await NewsService::fetchNews(schoolId, categoryId, flag, publisher);
        if (!alive || asked != m_feedLoads)
            co_return;
        if (!reply) {
            // A failed read shows the last good copy with its notice, not an empty feed.
            loadNewsFromCache(key, asked, true);
            co_return;
        }
        const QList<NewsModel> active = activeOnly(*reply, Clock::now().date(), true);
        co_await news_controller_detail::nextTurn();
        if (!alive || asked != m_feedLoads)
            co_return;
        gNewsChannels.set(active);
        endFeedLoad(asked);
        update();
        writeCache(active, key, schoolId);
    } catch (const std::exception &e) {
        if (!alive || asked != m_feedLoads)
            co_return;
        endFeedLoad(asked);
        Console::line(QStringLiteral("fetchNews exception: ") + QString::fromUtf8(e.what()));
        loadNewsFromCache(key, asked, true);
    }
}

void NewsController::publishProgress(const QList<NewsModel> &collected) {
    QList<NewsModel> list = activeOnly(collected, Clock::now().date(), false);
    sortFeed(list, Clock::now());
    gNewsChannels.set(list);
    update();
}

QCoro::Task<> news_controller_detail::fetchOne(QPointer<NewsController> owner, std::shared_ptr<FanOut> fan,
                                               QString schoolId, NewsCategory category, std::optional<bool> flag,
                                               bool publisher) {
    bool failed = false;
    std::optional<QList<NewsModel>> reply;
    try {
        reply = co_await NewsService::fetchNews(schoolId, QString::number(category.id), flag, publisher);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error fetching news from category ") + category.name + QStringLiteral(": ") +
                      QString::fromUtf8(e.what()));
        failed = true;
    }
    if (reply) {
        ++fan->answered;
        // An article returned by two followed categories (filed under both, or listed with each) is
        // one article: shown twice, it looked like two.
        for (const NewsModel &a : *reply) {
            if (a.id.isEmpty() || !fan->ids.contains(a.id))
                fan->collected.append(a);
            if (!a.id.isEmpty())
                fan->ids.insert(a.id);
        }
    } else {
        fan->allAnswered = false;
    }
    ++fan->done;
    // Nothing is published before a category has answered: the feed shown stays until then.
    if (!failed && fan->answered > 0 && owner && owner->isNewestFeedLoad(fan->run->feedLoad) &&
        (fan->done % 2 == 0 || fan->done == fan->total))
        owner->publishProgress(fan->collected);
    if (fan->done == fan->total)
        fan->finished.fire();
}

QCoro::Task<> NewsController::fetchNewsFromFollowedCategories(QString schoolId, bool fresh) {
    QPointer alive(this);
    if (!fresh && m_followedRun && m_followedRun->schoolId == schoolId) {
        auto running = m_followedRun;
        running->feedLoad = beginFeedLoad(); // asked for again: the running load's articles are shown
        currentCategoryId.reset();
        co_await news_controller_detail::waitFor(running);
        if (running->error)
            std::rethrow_exception(running->error);
        co_return;
    }
    auto run = std::make_shared<Run>();
    run->feedLoad = beginFeedLoad();
    run->schoolId = schoolId;
    currentCategoryId.reset(); // the feed no longer shows one category: picking one loads it
    m_followedRun = run;
    co_await runFollowed(schoolId, run);
    if (alive) {
        endFeedLoad(run->feedLoad); // also when a caller joined it after it had shown its articles
        if (m_followedRun == run)
            m_followedRun.reset();
    }
    run->done.fire();
}

QCoro::Task<> NewsController::runFollowed(QString schoolId, std::shared_ptr<Run> run) {
    QPointer alive(this);
    const QString key = cacheKey(schoolId);
    newsNotice.set(std::nullopt);
    try {
        const bool online = co_await HttpService::isInternetConneced();
        if (!alive || !isNewestFeedLoad(run->feedLoad))
            co_return; // gone, or the feed was asked for something else meanwhile: that load decides
        if (!online) {
            loadNewsFromCache(key, run->feedLoad, false);
            co_return;
        }
        if (newsSubscriptions.get().isEmpty()) {
            const bool loaded = co_await fetchNewsSubscriptions();
            if (!alive || !isNewestFeedLoad(run->feedLoad))
                co_return;
            if (!loaded) {
                // Shown alone, the default category would pass for all the followed news.
                const bool shown = co_await fallbackToDefaultCategory(schoolId, run);
                if (shown && alive && isNewestFeedLoad(run->feedLoad))
                    newsNotice.set(kFollowedUnreadText);
                co_return;
            }
        }
        const auto flag = publishingDateFlag();
        const bool publisher = caller().isPublisher();
        const QList<NewsCategory> followed = followedCategories();
        if (!followed.isEmpty()) {
            auto fan = std::make_shared<news_controller_detail::FanOut>();
            fan->total = int(followed.size());
            fan->run = run;
            for (const NewsCategory &c : followed)
                fireAndForget(news_controller_detail::fetchOne(QPointer<NewsController>(this), fan, schoolId, c, flag, publisher),
                              QStringLiteral("News category"));
            if (!fan->finished.done)
                co_await qCoro(&fan->finished, &async_detail::Latch::fired);
            if (!alive || !isNewestFeedLoad(run->feedLoad))
                co_return;
            if (fan->answered == 0) {
                // No category answered: the last good copy with its notice, not an empty feed.
                loadNewsFromCache(key, run->feedLoad, true);
                co_return;
            }
            QList<NewsModel> list = activeOnly(fan->collected, Clock::now().date(), true);
            sortFeed(list, Clock::now());
            gNewsChannels.set(list);
            // Shown as the whole feed, the categories that failed would look like categories
            // without news.
            if (!fan->allAnswered)
                newsNotice.set(kSomeCategoriesUnreadText);
            endFeedLoad(run->feedLoad);
            update();
            // Cached only when every category answered, so a failure never shrinks the copy.
            if (fan->allAnswered)
                writeCache(list, key, schoolId);
            co_return;
        }
        co_await fallbackToDefaultCategory(schoolId, run);
    } catch (const std::exception &e) {
        run->error = std::current_exception();
        if (!alive || !isNewestFeedLoad(run->feedLoad))
            co_return;
        endFeedLoad(run->feedLoad);
        Console::line(QStringLiteral("❌ fetchNewsFromFollowedCategories exception: ") + QString::fromUtf8(e.what()));
        loadNewsFromCache(key, run->feedLoad, true);
    }
}

QCoro::Task<bool> NewsController::fallbackToDefaultCategory(QString schoolId, std::shared_ptr<Run> run) {
    QPointer alive(this);
    try {
        const auto category = defaultCategoryOf(newsCategories.get());
        if (!category)
            throw std::runtime_error("No categories available");
        const auto flag = publishingDateFlag();
        const bool publisher = caller().isPublisher();
        const auto reply = co_await NewsService::fetchNews(schoolId, QString::number(category->id), flag, publisher);
        if (!alive || !isNewestFeedLoad(run->feedLoad))
            co_return false;
        if (!reply) {
            // A failed read shows the followed feed's last good copy, as offline does.
            loadNewsFromCache(cacheKey(schoolId), run->feedLoad, true);
            co_return false;
        }
        gNewsChannels.set(activeOnly(*reply, Clock::now().date(), true));
        endFeedLoad(run->feedLoad);
        update();
        co_return true;
    } catch (const std::exception &e) {
        if (!alive || !isNewestFeedLoad(run->feedLoad))
            co_return false;
        Console::line(QStringLiteral("❌ Error with fallback category: ") + QString::fromUtf8(e.what()));
        gNewsChannels.set({});
        endFeedLoad(run->feedLoad);
    }
    co_return false;
}

QCoro::Task<> NewsController::fetchNewsArchived(std::optional<NewsCategory> category) {
    QPointer alive(this);
    if (!category)
        co_return;
    const quint64 asked = beginFeedLoad();
    currentCategoryId.reset(); // the archive is shown: picking the category's current articles loads them
    newsNotice.set(std::nullopt);
    try {
        const auto reply = co_await NewsService::fetchNewsArchived(QString::number(category->id), caller().isPublisher());
        if (!alive || asked != m_feedLoads)
            co_return; // gone, or the feed was asked for something else meanwhile: that load decides
        co_await news_controller_detail::nextTurn();
        if (!alive || asked != m_feedLoads)
            co_return;
        gNewsChannels.set(reply.value_or(QList<NewsModel>{}));
        // A failed read is not an empty archive: the feed says so.
        if (!reply)
            newsNotice.set(QStringLiteral("Archived news could not be loaded"));
        endFeedLoad(asked);
        update();
    } catch (const std::exception &e) {
        if (!alive || asked != m_feedLoads)
            co_return;
        endFeedLoad(asked);
        Console::line(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<bool> NewsController::fetchNewsCategory(QString schoolId, bool fresh) {
    QPointer alive(this);
    if (!fresh && m_categoriesRun && m_categoriesRun->schoolId == schoolId) {
        auto running = m_categoriesRun;
        co_await news_controller_detail::waitFor(running);
        co_return running->result;
    }
    auto run = std::make_shared<Run>();
    run->schoolId = schoolId;
    m_categoriesRun = run;
    const quint64 read = ++m_categoryReads;
    const quint64 forgets = m_forgets;
    // Who asks, taken now: the default category belongs to the school asked for, not to one
    // selected while the read was out.
    const NewsCaller who = caller();
    beginLoad();
    isCategoriesLoading.set(true);
    try {
        auto reply = co_await NewsService::fetchNewsCategory(schoolId);
        if (!alive) {
            run->done.fire();
            co_return false;
        }
        // Another school selected meanwhile (or signed out), or a newer read started after a
        // write: nothing of this reply is kept.
        auto current = [&] { return forgets == m_forgets && caller().schoolId == who.schoolId && read == m_categoryReads; };
        QList<NewsCategory> list = reply.value_or(QList<NewsCategory>{});
        // A read that failed says nothing new: the school's categories held stay (the default one
        // in their place would rename every article's category and the feed's choice).
        const bool keepHeld = !reply && current() && who.schoolId == schoolId && !newsCategories.get().isEmpty();
        if (keepHeld)
            list = newsCategories.get();
        else if (list.isEmpty() && current()) {
            // Created on the backend only when it confirmed the school has none; a read that failed
            // or could not be read shows the default category without asking for a new one.
            if (reply && who.schoolId == schoolId) {
                co_await NewsService::createNewsCategory(NewsCategory::defaultCategory(), who);
                if (!alive) {
                    run->done.fire();
                    co_return false;
                }
            }
            list = {NewsCategory::defaultCategory()};
        }
        if (read != m_categoryReads && forgets == m_forgets) {
            // A newer read, started after a write, sets the list: who waited for this one waits for
            // it, or is answered as it was when it has ended already.
            const std::shared_ptr<Run> newer = m_categoriesRun;
            if (newer && newer != run && newer->schoolId == schoolId) {
                co_await news_controller_detail::waitFor(newer);
                if (!alive) {
                    run->done.fire();
                    co_return false;
                }
                run->result = newer->result;
            } else {
                run->result = caller().schoolId == who.schoolId;
            }
        } else if (current()) {
            // A stand-in for a read that failed: the next refresh reads the categories again.
            categoriesStandIn = !reply || who.schoolId != schoolId;
            categoriesUnread = !reply;
            newsCategories.mutate([&list](QList<NewsCategory> &l) { l = list; });
            categoriesListeners.notify();
            run->result = true;
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error in fetchNewsCategory: ") + QString::fromUtf8(e.what()));
        run->result = false;
    }
    if (alive) {
        endLoad();
        if (m_categoriesRun == run) { // else a sign-out, a switch or another school's load let it go
            isCategoriesLoading.set(false);
            m_categoriesRun.reset();
        }
    }
    run->done.fire();
    co_return run->result;
}

QCoro::Task<bool> NewsController::createNewsCategory(NewsCategory category) {
    QPointer alive(this);
    const NewsWrite w = co_await createNewsCategoryWrite(std::move(category));
    co_return w.ok;
}

QCoro::Task<NewsWrite> NewsController::createNewsCategoryWrite(NewsCategory category) {
    QPointer alive(this);
    beginLoad();
    NewsWrite w;
    try {
        w = co_await NewsService::createNewsCategoryWrite(category, caller());
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Error in createNewsCategory: ") + QString::fromUtf8(e.what()));
    }
    if (alive)
        endLoad();
    co_return w;
}

QCoro::Task<bool> NewsController::updateNewsCategory(NewsCategory category) {
    QPointer alive(this);
    beginLoad();
    bool ok = false;
    try {
        ok = co_await NewsService::updateNewsCategory(category, caller());
        if (!alive)
            co_return ok;
        if (ok && currentNewsSid)
            co_await fetchNewsCategory(*currentNewsSid, true);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("updateNewsCategory error: ") + QString::fromUtf8(e.what()));
    }
    if (alive)
        endLoad();
    co_return ok;
}

QCoro::Task<bool> NewsController::deleteNewsCategory(NewsCategory category) {
    QPointer alive(this);
    beginLoad();
    bool ok = false;
    try {
        ok = co_await NewsService::deleteNewsCategory(category, caller());
        if (!alive)
            co_return ok;
        if (ok && currentNewsSid)
            co_await fetchNewsCategory(*currentNewsSid, true);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("deleteNewsCategory error: ") + QString::fromUtf8(e.what()));
    }
    if (alive)
        endLoad();
    co_return ok;
}
