#pragma once
// The news state of the selected school: the articles the feed shows, the school's categories,
// the user's subscriptions, the article chosen for editing and the loading flags. It decides
// which articles are shown (followed categories, one category or the archive), drops expired
// ones, orders them and keeps a 30-minute copy for offline use. Registered permanently; found
// with Di::find<NewsController>().
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"
#include "models/news/news_category.h"
#include "models/news/news_model.h"
#include "models/news/news_subscription_model.h"
#include "services/news/news_service.h"

class NewsController : public Controller {
    Q_OBJECT
public:
    static constexpr int kCacheMinutes = 30;
    // The notice over a followed feed of which some categories could not be read.
    static inline const QString kSomeCategoriesUnreadText =
        QStringLiteral("Some followed categories could not be loaded: the news shown may be incomplete.");
    // The notice over the default category shown because the follow choices could not be read.
    static inline const QString kFollowedUnreadText =
        QStringLiteral("Your followed categories could not be loaded: the news shown may be incomplete.");

    Rx<NewsModel> gNewsSelected;
    Rx<QList<NewsModel>> gNewsChannels;
    Rx<QList<NewsCategory>> newsCategories;
    Rx<QList<NewsSubscriptionModel>> newsSubscriptions;
    // On while a load the feed waits for is out: the newest load of the feed's articles, and
    // every opening, subscription and category load or write.
    Rx<bool> isLoading{false};
    Rx<bool> isCategoriesLoading{false};
    Rx<std::optional<QString>> newsNotice;
    std::optional<QString> currentNewsSid;
    std::optional<QString> currentCategoryId;
    // Listeners of the category list by name ("news_categories").
    Notifier categoriesListeners;

    NewsController() = default;
    ~NewsController() override;
    void onInit() override;
    // Sign-out: the feed, categories, subscriptions and choices of the last user go, and a load
    // of theirs still out changes nothing when it ends.
    void clearForSignOut();
    // The same at a school switch (the previous school's news must not be shown or written to).
    void forgetSchool();

    // The articles kept under "NEWS_MODEL" in the key-value store (never written here).
    QList<NewsModel> sNewsChannels() const;
    QCoro::Task<bool> fetchNewsSubscriptions();
    QStringList followedCategoryIds() const;
    // A follow choice the school confirmed: the followed feed loads with it from now on.
    void setFollowing(const QString &categoryId, bool following);
    QList<NewsCategory> followedCategories() const;
    // The feed's articles from one category, every followed one or a category's archive. Only
    // the newest of these loads changes the feed: one asked for before it and answered late is
    // not shown.
    // One category's current articles; the same category again is a no-op unless `override`.
    QCoro::Task<> fetchNews(QString schoolId, std::optional<NewsCategory> category, bool override = false);
    // Every followed category at once, the list filled as the answers arrive. One run at a time:
    // a second caller for the same school waits for the running one (whose articles are then
    // shown again); one for another school starts its own.
    // `fresh`: asked after a write (a delete, a save): a load already running was sent before it,
    // so a new one starts instead of joining it.
    QCoro::Task<> fetchNewsFromFollowedCategories(QString schoolId, bool fresh = false);
    QCoro::Task<> fetchNewsArchived(std::optional<NewsCategory> category);
    // The school's categories; a school the backend confirms has none gets "Whole School" (only
    // while it is the selected school). A second caller for the same school waits for the
    // running load, unless `fresh` (asked after a write: the running load was sent before it), and
    // then only the newest read sets the list. A reply that lands after the selected school
    // changed is not kept.
    // The categories held stand in for a read that failed (the default one, or those read
    // before it): the next refresh reads them again.
    bool categoriesStandIn = false;
    // The newest read of the categories was refused or got no answer: what is held stands in for
    // them and may name no stored category (a page that renames or deletes them says so instead).
    bool categoriesUnread = false;
    QCoro::Task<bool> fetchNewsCategory(QString schoolId, bool fresh = false);
    QCoro::Task<bool> createNewsCategory(NewsCategory category);
    QCoro::Task<NewsWrite> createNewsCategoryWrite(NewsCategory category);
    QCoro::Task<bool> updateNewsCategory(NewsCategory category);
    QCoro::Task<bool> deleteNewsCategory(NewsCategory category);

    // Shown when it has no expiry date or expires today or later.
    static bool isActive(const NewsModel &article, const QDate &today);
    // The active articles; `log` writes a line per dropped one.
    static QList<NewsModel> activeOnly(const QList<NewsModel> &articles, const QDate &today, bool log);
    // Newest first by publishing date, else date, else `now`.
    static void sortFeed(QList<NewsModel> &articles, const QDateTime &now);
    static QString cacheKey(const QString &schoolId);
    static QString categoryCacheKey(const QString &schoolId, const QString &categoryId);
    // The selected school, the signed-in user and their teacher record.
    static NewsCaller caller();
    // Staff (role 1 or 2 in the selected school) with any news right read without the flag.
    static std::optional<bool> publishingDateFlag();
    // Staff whose teacher record grants the news-editor right.
    static bool isNewsEditor();
    // The category shown by default: "Whole School", else the first.
    static std::optional<NewsCategory> defaultCategoryOf(const QList<NewsCategory> &categories);
    // A progressive update of the followed-categories load: what has arrived so far, active
    // and in feed order.
    void publishProgress(const QList<NewsModel> &collected);
    // Whether the feed load numbered `load` is still the newest one.
    bool isNewestFeedLoad(quint64 load) const { return load == m_feedLoads; }
    // The number of the newest feed load (grows with each category, followed or archive load).
    quint64 newestFeedLoad() const { return m_feedLoads; }

    // A running load that later callers wait for.
    struct Run;

private:
    // A load other than the feed's articles: the loading state lasts until every one has ended.
    void beginLoad();
    void endLoad();
    // A load of the feed's articles: takes the next number and holds the loading state until it,
    // or a newer one, ends. Ending an older one changes nothing.
    quint64 beginFeedLoad();
    void endFeedLoad(quint64 load);
    // The kept copy in place of articles that were not read: offline, or (`readFailed`) a read
    // that failed or was refused, which the notice then says even of a young copy.
    void loadNewsFromCache(const QString &key, quint64 load, bool readFailed);
    QCoro::Task<> loadInitialData();
    // True when the default category's articles were read and shown.
    QCoro::Task<bool> fallbackToDefaultCategory(QString schoolId, std::shared_ptr<Run> run);
    QCoro::Task<> runFollowed(QString schoolId, std::shared_ptr<Run> run);
    void writeCache(const QList<NewsModel> &articles, const QString &key, const QString &schoolId);

    std::shared_ptr<Run> m_followedRun;
    std::shared_ptr<Run> m_categoriesRun;
    quint64 m_feedLoads = 0; // loads of the feed's articles so far (category, followed, archive)
    bool m_feedLoadOut = false; // the newest of them is still out
    int m_loadsOut = 0;         // other loads still out
    quint64 m_feedChanges = 0;  // changes of the shown articles, by whoever made them
    quint64 m_forgets = 0;      // sign-outs and school switches so far: a load started before one keeps nothing
    quint64 m_categoryReads = 0; // reads of the categories started so far: only the newest sets them
};
