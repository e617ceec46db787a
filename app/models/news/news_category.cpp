/*
 * Converts a news category to and from JSON, insisting on a usable id but tolerating a missing
 * name.
 */
#include "news_category.h"

#include "models/record_fields.h"
#include "utils/type_util.h"

NewsCategory NewsCategory::fromJson(const Json &j) {
    if (!j.is_object())
        throw RecordError("NewsCategory: not a map");
    const Json &id = TypeUtil::field(j, "id");
    bool ok = false;
    // A null id skips the parse and leaves `ok` false, so it is refused below, as is a number too
    // large for int.
    const int n = id.is_null() ? 0 : TypeUtil::textForm(id).toInt(&ok, 10);
    if (!ok)
        throw RecordError("NewsCategory: \"id\" is not a whole number");
    const Json &name = TypeUtil::field(j, "name");
    return NewsCategory{n, name.is_null() ? QStringLiteral("null") : TypeUtil::textForm(name)};
}

Json NewsCategory::toJson() const {
    Json j = Json::object();
    j["id"] = id;
    j["name"] = name;
    return j;
}
