/*
 * Reads and writes a user's follow choice through one field table that serves both directions.
 * Function pairs handle the values that need more than a plain copy: the three ids, which must
 * parse as whole numbers, and the follow flag, which is a bool in memory but a text in JSON.
 */
#include "news_subscription_model.h"

#include "models/record_fields.h"
#include "utils/type_util.h"

namespace news_subscription_model_detail {
// Parses the text form in base 10: "12" gives 12, while "12a", an empty text or a number beyond
// the range of int throws. `key` serves only to name the field in the error.
int wholeNumber(const Json &v, const char *key) {
    bool ok = false;
    const int n = TypeUtil::textForm(v).toInt(&ok, 10);
    if (!ok)
        throw RecordError(std::string("NewsSubscriptionModel: \"") + key + "\" is not a whole number");
    return n;
}
void readId(const Json &v, NewsSubscriptionModel &m) { m.id = wholeNumber(v, "id"); }
void readUid(const Json &v, NewsSubscriptionModel &m) { m.userUid = wholeNumber(v, "UID"); }
void readSid(const Json &v, NewsSubscriptionModel &m) { m.schoolSid = wholeNumber(v, "SID"); }
Json writeId(const NewsSubscriptionModel &m) { return m.id; }
Json writeUid(const NewsSubscriptionModel &m) { return m.userUid; }
Json writeSid(const NewsSubscriptionModel &m) { return m.schoolSid; }
// Followed as "1", 1, true or "true"; "0", 0, false or absent is not.
void readFollowing(const Json &v, NewsSubscriptionModel &m) { m.isFollowing = TypeUtil::toBool(v); }
// Written as text rather than as a JSON boolean; readFollowing takes both texts back.
Json writeFollowing(const NewsSubscriptionModel &m) { return m.isFollowing ? "1" : "0"; }
} // namespace news_subscription_model_detail

const RecordFields<NewsSubscriptionModel> &NewsSubscriptionModel::fields() {
    using namespace news_subscription_model_detail;
    // The two timestamps stay texts, so nothing here checks that they hold a date.
    static const RecordFields<NewsSubscriptionModel> table("NewsSubscriptionModel", NotAMap::Throw, {
        {"id", &readId, &writeId},
        {"UID", &readUid, &writeUid},
        {"SID", &readSid, &writeSid},
        {"News_cat_id", &NewsSubscriptionModel::catId, As::Text},
        {"Following", &readFollowing, &writeFollowing},
        {"created_at", &NewsSubscriptionModel::createdOn, As::StrictText},
        {"updated_at", &NewsSubscriptionModel::updatedOn, As::StrictText},
    });
    return table;
}

NewsSubscriptionModel NewsSubscriptionModel::fromJson(const Json &j) { return fields().read(j); }

Json NewsSubscriptionModel::toJson() const { return fields().write(*this); }
