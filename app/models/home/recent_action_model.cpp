#include "recent_action_model.h"

#include "models/record_fields.h"
#include "utils/type_util.h"

namespace recent_action_model_detail {
QString required(const Json &j, const char *key) {
    const Json &v = TypeUtil::field(j, key);
    if (!v.is_string())
        throw RecordError(std::string("RecentActionModel: \"") + key + "\" missing or not a text");
    return v.get<QString>();
}
} // namespace recent_action_model_detail

RecentActionModel RecentActionModel::fromJson(const Json &j) {
    using namespace recent_action_model_detail;
    if (!j.is_object())
        throw RecordError("RecentActionModel: not a map");
    RecentActionModel a;
    a.actionId = required(j, "actionId");
    a.panelSource = required(j, "panelSource");
    a.label = required(j, "label");
    a.iconName = required(j, "iconName");
    const Json &route = TypeUtil::field(j, "route");
    if (route.is_string())
        a.route = route.get<QString>();
    a.timestamp = QDateTime::fromString(required(j, "timestamp"), Qt::ISODateWithMs);
    if (!a.timestamp.isValid())
        throw RecordError("RecentActionModel: timestamp does not parse");
    const Json &meta = TypeUtil::field(j, "metadata");
    if (meta.is_object())
        a.metadata = meta;
    return a;
}

Json RecentActionModel::toJson() const {
    return Json{{"actionId", actionId},
                {"panelSource", panelSource},
                {"label", label},
                {"iconName", iconName},
                {"route", route.isNull() ? Json() : Json(route)},
                {"timestamp", timestamp.toString(Qt::ISODateWithMs)},
                {"metadata", metadata ? *metadata : Json()}};
}

QString RecentActionModel::toString() const {
    return QStringLiteral("RecentActionModel(actionId: ") + actionId + QStringLiteral(", label: ") + label +
           QStringLiteral(", panelSource: ") + panelSource + QStringLiteral(")");
}
