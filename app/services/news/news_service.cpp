#include "news_service.h"

#include <algorithm>
#include <optional>

#include "core/console.h"
#include "models/record_fields.h"
#include "utils/gateway/reply_text.h"
#include "utils/gateway/sent_for.h"
#include "utils/off_thread_reader.h"
#include "utils/service_helpers.h"
#include "utils/top_snack_bar.h"
#include "utils/type_util.h"

namespace news_service_detail {
// Writes are not queued offline: the screens report them as done only when the backend took them.
CallOptions write() { return ServiceHelpers::unqueuedWrite(); }
// Category writes read the reply's "success"; the failure text is shown by the caller.
CallOptions categoryWrite() {
    CallOptions o = write();
    o.succeededMappingKey = QStringLiteral("success");
    o.shouldShowPopup = false;
    return o;
}
// A whole number in decimal, or nothing.
std::optional<qint64> decimal(const QString &text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}
QString failureText(const GatewayReply &r) { return r.refused() ? r.refusal : r.error; }
// What a screen says after its lead: the backend's reason once, or why the call failed on the way
// in words; the gateway's own text (the API address, a status line) is for the console.
QString shownFailure(const QString &lead, const GatewayReply &r) {
    const QString why = r.refused() ? r.refusal : r.delivered() ? QString() : ReplyText::failureText(r);
    return why.isEmpty() ? lead : lead + QStringLiteral(": ") + why;
}
// A read the backend answered (not refused, not failed).
// A map with neither "success" nor the list ({"error": ...}) is no answer either.
bool answered(const GatewayReply &r) { return r.delivered() && !r.refused() && !r.valueMissing; }
// An article's save: a refusal keeps the school's words and whether the gateway has shown them.
NewsWrite articleWrite(const GatewayReply &r) {
    NewsWrite out{r.confirmed(), !r.confirmed() && r.outcomeUnknown};
    if (r.refused()) {
        out.refused = true;
        out.message = r.refusal.trimmed();
        out.refusalShown = ReplyText::refusalShown(r);
    }
    return out;
}
// A list read in full (one bad item fails it): a list that cannot be read is a failed read, said in
// the console after `failLine`, and not "none".
template <class T> std::optional<QList<T>> readWhole(const Json &list, const QString &action, const QString &failLine) {
    try {
        return readList<T>(list, action, OnBadItem::Fail);
    } catch (const std::exception &e) {
        Console::line(failLine + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}
// A category write's school (under each of its three names) and owner, after its own fields.
void putCategorySchool(Json &params, const NewsCaller &caller) {
    const int school = caller.schoolNumber();
    params["sid"] = school;
    params["school_id"] = school;
    params["SID"] = school;
    params["owner_id"] = decimal(caller.teacher.id).value_or(0);
}
} // namespace news_service_detail

int NewsCaller::schoolNumber() const {
    const QString sid = !schoolId.isEmpty() ? schoolId : (!teacher.sid.isEmpty() ? teacher.sid : QStringLiteral("0"));
    const auto n = news_service_detail::decimal(sid);
    return n ? int(*n) : 0;
}

QList<NewsModel> NewsService::readNewsReply(const Json &value) { return tryReadNewsReply(value).value_or(QList<NewsModel>{}); }

std::optional<QList<NewsModel>> NewsService::tryReadNewsReply(const Json &value) {
    // A list of articles is read where it is: normalising it or gathering its items first would
    // copy the whole feed.
    std::optional<Json> normalised;
    if (!value.is_array() && !value.is_null())
        normalised = TypeUtil::normalizeListResponse(value, QStringLiteral("getNews"));
    const Json &normal = normalised ? *normalised : value;
    if (normal.is_null() || (normal.is_array() && normal.empty()))
        return QList<NewsModel>{}; // none: the backend says the category has no news
    Json gathered = Json::array();
    const Json *objects = &gathered;
    if (normal.is_array()) {
        if (std::all_of(normal.begin(), normal.end(), [](const Json &item) { return item.is_object(); })) {
            objects = &normal;
        } else {
            for (const Json &item : normal) {
                if (item.is_object()) {
                    gathered.push_back(item);
                } else {
                    Console::line(QStringLiteral("Unexpected item type in news response: ") + TypeUtil::typeName(item));
                    gathered.push_back(Json{{"data", item}});
                }
            }
        }
    } else if (normal.is_object() && normal.contains("data")) {
        const Json &data = normal["data"];
        if (data.is_array())
            objects = &data;
        else
            gathered.push_back(data);
    } else if (normal.is_object()) {
        gathered.push_back(normal);
    } else {
        Console::line(QStringLiteral("Unexpected news response format: ") + TypeUtil::typeName(normal));
        return std::nullopt;
    }
    // A reply that cannot be read says nothing about the category's news: it is not "none".
    return news_service_detail::readWhole<NewsModel>(*objects, QStringLiteral("getNewsV5"), QStringLiteral("Error parsing news data: "));
}

std::optional<QList<NewsModel>> NewsService::readArchivedReply(const Json &value) {
    const Json normal = TypeUtil::normalizeListResponse(value, QStringLiteral("getNewsArchived"));
    if (normal.is_null())
        return QList<NewsModel>{};
    // An answer of another form says nothing about the archive: it is not an empty one.
    if (!normal.is_array()) {
        Console::line(QStringLiteral("FixAddNews: Unexpected result type: ") + TypeUtil::typeName(normal));
        return std::nullopt;
    }
    QList<NewsModel> out;
    for (const Json &item : normal)
        if (item.is_object())
            out.append(NewsModel::fromJson(item));
    return out;
}

std::optional<QList<NewsCategory>> NewsService::readCategoriesReply(const Json &value) {
    const Json normal = TypeUtil::normalizeListResponse(value, QStringLiteral("getNewsCategory"));
    if (normal.is_null())
        return QList<NewsCategory>{};
    const Json *list = &normal;
    if (normal.is_object() && normal.contains("data"))
        list = &normal["data"];
    // An answer that cannot be read says nothing about the school's categories: it is not "none"
    // (which would have the default category created once more on the backend).
    if (!list->is_array()) {
        Console::line(QStringLiteral("Unexpected response format: ") + TypeUtil::typeName(*list));
        return std::nullopt;
    }
    return news_service_detail::readWhole<NewsCategory>(*list, QStringLiteral("getNewsCategory"),
                                                        QStringLiteral("Exception in fetchNewsCategory: "));
}

std::optional<QList<NewsSubscriptionModel>> NewsService::readSubscriptionsReply(const Json &value) {
    const Json normal = TypeUtil::normalizeListResponse(value, QStringLiteral("getNewsSubscriptions"));
    const Json *list = nullptr;
    if (normal.is_array())
        list = &normal;
    else if (normal.is_object() && normal.contains("data") && normal["data"].is_array())
        list = &normal["data"];
    if (!list) {
        Console::line(QStringLiteral("Unexpected response format: ") + TypeUtil::typeName(normal));
        return std::nullopt;
    }
    return news_service_detail::readWhole<NewsSubscriptionModel>(*list, QStringLiteral("getNewsSubscriptions"),
                                                                 QStringLiteral("Error parsing subscriptions: "));
}

// getNewsV5
QCoro::Task<std::optional<QList<NewsModel>>> NewsService::fetchNews(QString schoolId, QString categoryId,
                                                                    std::optional<bool> addPublishingDate,
                                                                    bool isPublisher) {
    const auto sidNumber = news_service_detail::decimal(schoolId);
    Json params = Json::object();
    params["SID"] = sidNumber ? Json(*sidNumber) : Json(schoolId);
    params["category"] = categoryId;
    params["addPublishingDate"] = addPublishingDate ? Json(*addPublishingDate) : Json();
    params["is_publisher"] = isPublisher ? "1" : "0";
    GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getNewsV5"));
    if (!news_service_detail::answered(r))
        co_return std::nullopt;
    // A large feed is read into records off the window's thread.
    // One that cannot be read is a failed read, not an empty feed (which would even replace the
    // offline copy).
    auto news = co_await OffThreadReader::read<std::optional<QList<NewsModel>>>(std::move(r.value), &NewsService::tryReadNewsReply);
    if (news)
        ServiceHelpers::dropRepeated(*news, [](const NewsModel &n) { return n.id; });
    co_return news;
}

// getNewsArchived
QCoro::Task<std::optional<QList<NewsModel>>> NewsService::fetchNewsArchived(QString categoryId, bool isPublisher) {
    Json params = Json::object();
    params["category"] = categoryId;
    params["is_publisher"] = isPublisher ? "1" : "0";
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getNewsArchived"));
    if (!news_service_detail::answered(r))
        co_return std::nullopt;
    try {
        co_return readArchivedReply(r.value);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("getNewsArchived: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

QCoro::Task<bool> NewsService::addNews(NewsDraft draft) {
    const NewsWrite w = co_await addNewsWrite(std::move(draft));
    co_return w.ok;
}

QCoro::Task<bool> NewsService::updateNews(NewsDraft draft, QString articleId) {
    const NewsWrite w = co_await updateNewsWrite(std::move(draft), std::move(articleId));
    co_return w.ok;
}

// addNewsV5
QCoro::Task<NewsWrite> NewsService::addNewsWrite(NewsDraft draft) {
    if (!news_service_detail::decimal(draft.schoolId)) {
        Console::line(QStringLiteral("FixAddNews: the school id is not a number: ") + draft.schoolId);
        co_return NewsWrite{};
    }
    Json params = Json::object();
    params["SID"] = draft.schoolId;
    params["category"] = draft.categoryId;
    params["title"] = draft.title;
    params["message"] = draft.message;
    params["expire_date"] = draft.expiryDate;
    params["publishingDate"] = draft.publishingDate;
    params["status"] = draft.status.value_or(QStringLiteral("Editor"));
    if (!draft.attachments.isEmpty())
        params["media"] = draft.attachments;
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("addNewsV5"), news_service_detail::write());
    if (!r.confirmed())
        Console::line(QStringLiteral("FixAddNews: Error occurred: ") + news_service_detail::failureText(r));
    co_return news_service_detail::articleWrite(r);
}

// updateNewsV5
QCoro::Task<NewsWrite> NewsService::updateNewsWrite(NewsDraft draft, QString articleId) {
    Json params = Json::object();
    params["SID"] = draft.schoolId;
    params["category"] = draft.categoryId;
    params["title"] = draft.title;
    params["message"] = draft.message;
    params["date"] = draft.expiryDate;
    params["expire_date"] = draft.expiryDate;
    params["publishingDate"] = draft.publishingDate;
    params["id"] = articleId;
    params["status"] = draft.status ? Json(*draft.status) : Json();
    params["image"] = draft.attachments;
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("updateNewsV5"), news_service_detail::write());
    co_return news_service_detail::articleWrite(r);
}

// deleteNews
QCoro::Task<NewsWrite> NewsService::deleteNews(QString articleId) {
    Json params = Json::object();
    params["newsID"] = articleId;
    CallOptions o = news_service_detail::write();
    o.shouldShowPopup = false; // the feed shows the outcome itself
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("deleteNews"), o);
    NewsWrite out;
    out.ok = r.confirmed();
    out.outcomeUnknown = !out.ok && r.outcomeUnknown;
    // Only a refusal carries words meant for the user; a transport or HTTP failure is logged and the
    // feed shows its own text instead of the gateway's.
    if (r.refused())
        out.message = r.refusal;
    else if (!out.ok)
        Console::line(QStringLiteral("deleteNews error: ") + r.error);
    co_return out;
}

// getNewsCategory
QCoro::Task<std::optional<QList<NewsCategory>>> NewsService::fetchNewsCategory(QString schoolId) {
    Json params = Json::object();
    params["SID"] = schoolId;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getNewsCategory"));
    if (!r.delivered()) {
        Console::line(QStringLiteral("fetchNewsCategory error: ") + r.error);
        co_return std::nullopt;
    }
    if (r.refused())
        co_return std::nullopt;
    co_return readCategoriesReply(r.value);
}

QCoro::Task<bool> NewsService::createNewsCategory(NewsCategory category, NewsCaller caller) {
    const NewsWrite w = co_await createNewsCategoryWrite(std::move(category), std::move(caller));
    co_return w.ok;
}

// addNewsCategory
QCoro::Task<NewsWrite> NewsService::createNewsCategoryWrite(NewsCategory category, NewsCaller caller) {
    const QString name = category.name.trimmed();
    if (name.isEmpty()) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Category name cannot be empty"));
        co_return NewsWrite{};
    }
    Json params = Json::object();
    params["action"] = "add";
    params["category_name"] = name;
    news_service_detail::putCategorySchool(params, caller);
    const SentFor sentFor = SentFor::now();
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("addNewsCategory"),
                                                                 news_service_detail::categoryWrite());
    if (!r.confirmed()) {
        Console::line(QStringLiteral("createNewsCategory error: ") + news_service_detail::failureText(r));
        co_return NewsWrite{false, r.outcomeUnknown, r.refused() ? r.refusal : QString(), r.refused()};
    }
    if (r.value.is_object() && sentFor.stillHere())
        TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Category created successfully"));
    co_return NewsWrite{true, false, QString()};
}

// updateNewsCategory
QCoro::Task<bool> NewsService::updateNewsCategory(NewsCategory category, NewsCaller caller) {
    const QString name = category.name.trimmed();
    if (category.id < 1) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Invalid category ID"));
        co_return false;
    }
    if (name.isEmpty()) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Category name cannot be empty"));
        co_return false;
    }
    Json params = Json::object();
    params["action"] = "update";
    params["category_id"] = category.id;
    params["category_name"] = name;
    news_service_detail::putCategorySchool(params, caller);
    const SentFor sentFor = SentFor::now();
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("updateNewsCategory"),
                                                                 news_service_detail::categoryWrite());
    if (!r.confirmed()) {
        Console::line(QStringLiteral("updateNewsCategory error: ") + news_service_detail::failureText(r));
        // One that got no reply may be stored: "failed" would invite renaming it a second time.
        // Said, also once its page has gone, only to the user and school it was sent for.
        if (sentFor.stillHere())
            TopSnackBar::error(QStringLiteral("Error"),
                               r.outcomeUnknown ? QStringLiteral("No reply came in time: the category may have been renamed. Please "
                                                                 "check the list before renaming it again.")
                                                : news_service_detail::shownFailure(QStringLiteral("Failed to update category"), r));
        co_return false;
    }
    co_return true;
}

// deleteNewsCategory: the selected school's number, as creation and renaming send it.
QCoro::Task<bool> NewsService::deleteNewsCategory(NewsCategory category, NewsCaller caller) {
    Json params = Json::object();
    params["action"] = "delete";
    params["category_id"] = category.id;
    params["SID"] = caller.schoolNumber();
    const SentFor sentFor = SentFor::now();
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("deleteNewsCategory"),
                                                                 news_service_detail::categoryWrite());
    if (!r.confirmed()) {
        Console::line(QStringLiteral("deleteNewsCategory error: ") + news_service_detail::failureText(r));
        if (sentFor.stillHere()) // also once its page has gone, only to the user and school it was sent for
            TopSnackBar::error(QStringLiteral("Error"),
                               r.outcomeUnknown ? QStringLiteral("No reply came in time: the category may have been deleted. Please "
                                                                 "check the list before deleting it again.")
                                                : news_service_detail::shownFailure(QStringLiteral("Failed to delete category"), r));
        co_return false;
    }
    co_return true;
}

// getNewsSubscriptions
QCoro::Task<std::optional<QList<NewsSubscriptionModel>>> NewsService::fetchNewsSubscriptions(QString userId,
                                                                                            QString schoolId) {
    Json params = Json::object();
    params["UID"] = userId;
    params["SID"] = schoolId;
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("getNewsSubscriptions"));
    if (!r.delivered()) {
        Console::line(QStringLiteral("Error fetching news subscriptions: ") + r.error);
        co_return std::nullopt;
    }
    if (r.refused())
        co_return std::nullopt;
    co_return readSubscriptionsReply(r.value);
}

QCoro::Task<bool> NewsService::updateNewsSubscription(QString userId, QString schoolId, QString categoryId, bool subscribe) {
    const NewsWrite w = co_await updateNewsSubscriptionWrite(std::move(userId), std::move(schoolId), std::move(categoryId), subscribe);
    co_return w.ok;
}

// updateNewsSubscription
QCoro::Task<NewsWrite> NewsService::updateNewsSubscriptionWrite(QString userId, QString schoolId, QString categoryId,
                                                                bool subscribe) {
    Json params = Json::object();
    params["UID"] = userId;
    params["SID"] = schoolId;
    params["category_id"] = categoryId;
    params["is_subscribed"] = subscribe ? "1" : "0";
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("updateNewsSubscription"),
                                                                 news_service_detail::write());
    if (!r.confirmed())
        Console::line(QStringLiteral("Error updating news subscription: ") + news_service_detail::failureText(r));
    co_return NewsWrite{r.confirmed(), !r.confirmed() && r.outcomeUnknown, r.refused() ? r.refusal : QString(), r.refused()};
}
