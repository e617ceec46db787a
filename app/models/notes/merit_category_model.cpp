/*
 * Reads and writes merit categories: five texts go through the table, while the active flag is
 * handled by hand around it under the key "Status".
 */
#include "models/notes/merit_category_model.h"

#include "models/record_fields.h"
#include "utils/type_util.h"

const RecordFields<MeritCategoryModel> &MeritCategoryModel::fields() {
    using M = MeritCategoryModel;
    static const RecordFields<M> table("MeritCategoryModel", NotAMap::Throw, {
        {"ID", &M::id, As::Text},
        {"Beskrywing", &M::beskrywing, As::Text},
        {"Punte", &M::punte, As::Text},
        {"MeritLevelname", &M::meritLevelName, As::Text},
        {"KlasTypeName", &M::klasTypeName, As::Text},
    });
    return table;
}

MeritCategoryModel MeritCategoryModel::fromJson(const Json &j) {
    MeritCategoryModel m = fields().read(j);
    // The table has already read `j` by now, and the contains test limits the lookup to a key that
    // exists.
    const Json &status = j.contains("Status") ? j["Status"] : Json();
    // Only the exact text form "1" is active; "0", "01" and a missing status are not.
    m.active = !status.is_null() && TypeUtil::textForm(status) == QLatin1String("1");
    return m;
}

Json MeritCategoryModel::toJson() const {
    Json out = fields().write(*this);
    out["Status"] = active ? "1" : "0";
    return out;
}
