#pragma once
// One user's choice for one news category: whether they follow it.
#include <QString>

#include "core/json.h"

template <class T>
class RecordFields;

struct NewsSubscriptionModel {
    int id = 0;
    int userUid = 0;
    int schoolSid = 0;
    QString catId = QStringLiteral(""); // never absent: empty when missing
    bool isFollowing = false;           // only "1" (text or number) follows
    QString createdOn;
    QString updatedOn;

    static const RecordFields<NewsSubscriptionModel> &fields();
    // Throws RecordError on an id that is not a whole number or a date that is not text.
    static NewsSubscriptionModel fromJson(const Json &j);
    // "id", "UID", "SID" (numbers), "News_cat_id", "Following" ("1"/"0"), "created_at", "updated_at".
    Json toJson() const;

    bool operator==(const NewsSubscriptionModel &o) const = default;
};
