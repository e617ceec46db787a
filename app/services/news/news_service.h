#pragma once
// The news backend actions, one coroutine each. Readers give nothing (std::nullopt) when the
// call failed or was refused and an empty list when the backend confirmed none; writers answer
// true only for a reply the backend confirmed.
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/learners/teachers_model.h"
#include "models/news/news_category.h"
#include "models/news/news_model.h"
#include "models/news/news_subscription_model.h"
#include "utils/http_service.h"

// Who is asking: the selected school, the signed-in user and their teacher record.
struct NewsCaller {
    QString schoolId;
    QString userId;
    TeachersModel teacher;

    bool isPublisher() const { return teacher.isNewsPublisher == 1; }
    // The school number of category writes: the selected school, else the teacher record's
    // school, else 0.
    int schoolNumber() const;
};

// The fields of an article as the editor sends them.
struct NewsDraft {
    QString categoryId;
    QString expiryDate;    // "yyyy-MM-dd"
    QString attachments;   // the comma-joined attachment list
    QString message;       // stored rich text
    QString publishingDate;
    QString schoolId;
    std::optional<QString> status;
    QString title;
};

// How an article's save ended: `outcomeUnknown` when it went out and no reply came in time, so the
// article may be stored already and is not to be sent again unchecked.
struct NewsWrite {
    bool ok = false;
    bool outcomeUnknown = false;
    QString message; // the backend's text of a refusal, where the caller shows it
    bool refused = false; // answered with a refusal (else, when not ok, the call itself failed)
    bool refusalShown = false; // a refusal whose "desc" the gateway has shown already
};

class NewsService {
public:
    // "getNewsV5": SID (a number when it is one), category, addPublishingDate (true or null),
    // is_publisher.
    static QCoro::Task<std::optional<QList<NewsModel>>> fetchNews(QString schoolId, QString categoryId,
                                                                  std::optional<bool> addPublishingDate,
                                                                  bool isPublisher);
    // "getNewsArchived": category, is_publisher.
    static QCoro::Task<std::optional<QList<NewsModel>>> fetchNewsArchived(QString categoryId, bool isPublisher);
    // "addNewsV5"; false without a call when the school id is not a whole number.
    static QCoro::Task<bool> addNews(NewsDraft draft);
    static QCoro::Task<NewsWrite> addNewsWrite(NewsDraft draft);
    // "updateNewsV5": the attachments as "image", the expiry date as "date" and "expire_date".
    static QCoro::Task<bool> updateNews(NewsDraft draft, QString articleId);
    static QCoro::Task<NewsWrite> updateNewsWrite(NewsDraft draft, QString articleId);
    // "deleteNews" with "newsID": ok only when confirmed; the message is the backend's text of a
    // refusal, and empty when the call itself failed.
    static QCoro::Task<NewsWrite> deleteNews(QString articleId);

    // "getNewsCategory": the school's categories; nothing when the call failed, was refused or
    // its answer cannot be read, an empty list for an answer that lists none.
    static QCoro::Task<std::optional<QList<NewsCategory>>> fetchNewsCategory(QString schoolId);
    static QCoro::Task<bool> createNewsCategory(NewsCategory category, NewsCaller caller);
    static QCoro::Task<NewsWrite> createNewsCategoryWrite(NewsCategory category, NewsCaller caller);
    static QCoro::Task<bool> updateNewsCategory(NewsCategory category, NewsCaller caller);
    static QCoro::Task<bool> deleteNewsCategory(NewsCategory category, NewsCaller caller);

    // "getNewsSubscriptions" with UID and SID.
    static QCoro::Task<std::optional<QList<NewsSubscriptionModel>>> fetchNewsSubscriptions(QString userId,
                                                                                          QString schoolId);
    // "updateNewsSubscription": is_subscribed "1"/"0".
    static QCoro::Task<bool> updateNewsSubscription(QString userId, QString schoolId, QString categoryId,
                                                    bool subscribe);
    // The same, saying whether the call got no reply in time (the change may be stored).
    static QCoro::Task<NewsWrite> updateNewsSubscriptionWrite(QString userId, QString schoolId, QString categoryId,
                                                              bool subscribe);

    // Reply readers (no calls). A feed reply of an unexpected form or with one unreadable article
    // cannot be read: none from tryReadNewsReply, an empty list from readNewsReply.
    static std::optional<QList<NewsModel>> tryReadNewsReply(const Json &value);
    static QList<NewsModel> readNewsReply(const Json &value);
    // None for an answer that is not a list; throws on an unreadable article.
    static std::optional<QList<NewsModel>> readArchivedReply(const Json &value);
    static std::optional<QList<NewsCategory>> readCategoriesReply(const Json &value);
    static std::optional<QList<NewsSubscriptionModel>> readSubscriptionsReply(const Json &value);
};
