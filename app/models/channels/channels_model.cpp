#include "channels_model.h"

#include <stdexcept>

#include "core/console.h"
#include "utils/type_util.h"
#include "utils/urls.h"

namespace channels_model_detail {
const Json &channelMember(const Json &j, const char *key) {
    static const Json nullValue;
    auto it = j.find(key);
    return it == j.end() ? nullValue : *it;
}

QString channelStrictText(const Json &j, const char *key) {
    const Json &v = channelMember(j, key);
    if (v.is_null())
        return QString();
    if (!v.is_string())
        throw std::runtime_error(std::string("ChannelsModel: \"") + key + "\" is not a text");
    const QString s = QString::fromStdString(v.get<std::string>());
    return s.isNull() ? QStringLiteral("") : s;
}

Json channelTextOrNull(const QString &s) { return s.isNull() ? Json() : Json(s); }
} // namespace channels_model_detail

using namespace channels_model_detail;

ChannelsModel ChannelsModel::fromJson(const Json &j) {
    if (!j.is_object())
        throw std::runtime_error("ChannelsModel: not a map");
    ChannelsModel c;
    c.Role = channelStrictText(j, "Role");
    c.ChannelID = channelStrictText(j, "ChannelID");
    c.SchoolName = channelStrictText(j, "SchoolName");
    c.Active = channelStrictText(j, "Active");
    c.roleId = channelStrictText(j, "roleId");
    c.roleDesc = channelStrictText(j, "roleDesc");
    c.linkToUser = channelStrictText(j, "linkToUser");
    const Json &count = channelMember(j, "count");
    if (count.is_null()) {
        c.count = 0;
    } else {
        bool ok = false;
        const int n = TypeUtil::textForm(count).toInt(&ok);
        if (ok)
            c.count = n;
    }
    c.list_linkToUser = j.contains("list_linkToUser") ? channelStrictText(j, "list_linkToUser") : c.linkToUser;
    c.list_roleId = j.contains("list_roleId") ? channelStrictText(j, "list_roleId") : c.roleId;
    c.list_roleDesc = j.contains("list_roleDesc") ? channelStrictText(j, "list_roleDesc") : c.roleDesc;
    const QString logo = channelStrictText(j, "Logo");
    c.Logo = logo.isNull() ? QStringLiteral("") : URLS::rewriteUrl(logo);
    if (c.Logo.isNull())
        c.Logo = QStringLiteral("");
    const Json &org = channelMember(j, "org_type");
    if (!org.is_null())
        c.org_type = TypeUtil::textForm(org);
    return c;
}

Json ChannelsModel::toJson() const {
    Json j = Json::object();
    j["Role"] = channelTextOrNull(Role);
    j["ChannelID"] = channelTextOrNull(ChannelID);
    j["SchoolName"] = channelTextOrNull(SchoolName);
    j["linkToUser"] = channelTextOrNull(linkToUser);
    j["count"] = count ? Json(*count) : Json();
    j["roleId"] = channelTextOrNull(roleId);
    j["roleDesc"] = channelTextOrNull(roleDesc);
    j["Active"] = channelTextOrNull(Active);
    j["Logo"] = channelTextOrNull(Logo);
    j["list_linkToUser"] = channelTextOrNull(list_linkToUser);
    j["list_roleId"] = channelTextOrNull(list_roleId);
    j["list_roleDesc"] = channelTextOrNull(list_roleDesc);
    j["org_type"] = channelTextOrNull(org_type);
    return j;
}

QString ChannelsModel::toRawJson() const { return dumpJsonText(toJson()); }

QList<ChannelsModel> channelsFromJsonList(const Json &list, const QString &label) {
    QList<ChannelsModel> out;
    if (!list.is_array())
        return out;
    for (const Json &item : list) {
        try {
            out.append(ChannelsModel::fromJson(item));
        } catch (const std::exception &e) {
            Console::line(label + QStringLiteral(": skipped a channel record: ") + QString::fromUtf8(e.what()));
        }
    }
    return out;
}

Json channelsToJsonList(const QList<ChannelsModel> &list) {
    Json a = Json::array();
    for (const auto &c : list)
        a.push_back(c.toJson());
    return a;
}
