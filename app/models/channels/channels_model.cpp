/*
 * Converts the user's school records between JSON and typed form, one at a time or as a list.
 * Texts are read strictly: a key holding another kind of value throws, and channelsFromJsonList
 * catches that for each record, logs it and goes on. The role count and org_type are read through
 * their text form and do not need to be strings. The comma lists filled in here are what
 * ChannelRoles later splits into choices.
 */
#include "channels_model.h"

#include <stdexcept>

#include "core/console.h"
#include "utils/type_util.h"
#include "utils/urls.h"

namespace channels_model_detail {
// Lets callers treat a missing key and a JSON null alike. The reference points into the given
// value or to a shared null.
const Json &channelMember(const Json &j, const char *key) {
    static const Json nullValue;
    auto it = j.find(key);
    return it == j.end() ? nullValue : *it;
}

// A null QString comes back only for a missing or null key; an empty text is forced to be
// non-null, so toJson writes "" for it and not null.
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

ChannelsModel ChannelsModel::fromJson(const Json &j) {
    if (!j.is_object())
        throw std::runtime_error("ChannelsModel: not a map");
    ChannelsModel c;
    c.Role = channels_model_detail::channelStrictText(j, "Role");
    c.ChannelID = channels_model_detail::channelStrictText(j, "ChannelID");
    c.SchoolName = channels_model_detail::channelStrictText(j, "SchoolName");
    c.Active = channels_model_detail::channelStrictText(j, "Active");
    c.roleId = channels_model_detail::channelStrictText(j, "roleId");
    c.roleDesc = channels_model_detail::channelStrictText(j, "roleDesc");
    c.linkToUser = channels_model_detail::channelStrictText(j, "linkToUser");
    const Json &count = channels_model_detail::channelMember(j, "count");
    // Absent means 0, but a value that does not parse leaves the count unset: "3" gives 3, "x"
    // gives no count.
    if (count.is_null()) {
        c.count = 0;
    } else {
        bool ok = false;
        const int n = TypeUtil::textForm(count).toInt(&ok);
        if (ok)
            c.count = n;
    }
    // Must follow the reading of linkToUser, roleId and roleDesc, which supply the defaults. The
    // test is for the key, not for null: a list stored as null stays null when read back instead
    // of taking the single value. With roleId "3", roleDesc "Parent" and no list keys,
    // ChannelRoles::choices finds one choice at position 0.
    c.list_linkToUser = j.contains("list_linkToUser") ? channels_model_detail::channelStrictText(j, "list_linkToUser") : c.linkToUser;
    c.list_roleId = j.contains("list_roleId") ? channels_model_detail::channelStrictText(j, "list_roleId") : c.roleId;
    c.list_roleDesc = j.contains("list_roleDesc") ? channels_model_detail::channelStrictText(j, "list_roleDesc") : c.roleDesc;
    const QString logo = channels_model_detail::channelStrictText(j, "Logo");
    // The second check covers a null result from the rewriting, so the logo ends non-null on both
    // paths.
    c.Logo = logo.isNull() ? QStringLiteral("") : URLS::rewriteUrl(logo);
    if (c.Logo.isNull())
        c.Logo = QStringLiteral("");
    const Json &org = channels_model_detail::channelMember(j, "org_type");
    // Read through the text form, so a number here does not reject the record as it would for the
    // strict texts.
    if (!org.is_null())
        c.org_type = TypeUtil::textForm(org);
    return c;
}

Json ChannelsModel::toJson() const {
    Json j = Json::object();
    j["Role"] = channels_model_detail::channelTextOrNull(Role);
    j["ChannelID"] = channels_model_detail::channelTextOrNull(ChannelID);
    j["SchoolName"] = channels_model_detail::channelTextOrNull(SchoolName);
    j["linkToUser"] = channels_model_detail::channelTextOrNull(linkToUser);
    j["count"] = count ? Json(*count) : Json();
    j["roleId"] = channels_model_detail::channelTextOrNull(roleId);
    j["roleDesc"] = channels_model_detail::channelTextOrNull(roleDesc);
    j["Active"] = channels_model_detail::channelTextOrNull(Active);
    j["Logo"] = channels_model_detail::channelTextOrNull(Logo);
    j["list_linkToUser"] = channels_model_detail::channelTextOrNull(list_linkToUser);
    j["list_roleId"] = channels_model_detail::channelTextOrNull(list_roleId);
    j["list_roleDesc"] = channels_model_detail::channelTextOrNull(list_roleDesc);
    j["org_type"] = channels_model_detail::channelTextOrNull(org_type);
    return j;
}

QString ChannelsModel::toRawJson() const { return dumpJsonText(toJson()); }

QList<ChannelsModel> channelsFromJsonList(const Json &list, const QString &label) {
    QList<ChannelsModel> out;
    // A reply that is not a list gives an empty result without a log line.
    if (!list.is_array())
        return out;
    for (const Json &item : list) {
        // The try sits inside the loop so that one bad record costs only itself; the remaining
        // schools keep their order.
        try {
            out.append(ChannelsModel::fromJson(item));
        } catch (const std::exception &e) {
            Console::line(label + QStringLiteral(": skipped a channel record: ") + QString::fromUtf8(e.what()));
        }
    }
    return out;
}

// Writes the records in list order, in the form channelsFromJsonList accepts.
Json channelsToJsonList(const QList<ChannelsModel> &list) {
    Json a = Json::array();
    for (const auto &c : list)
        a.push_back(c.toJson());
    return a;
}
