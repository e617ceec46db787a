/*
 * Converts the schools a user may join between JSON and typed form, singly or as a list. Texts are
 * read loosely, since any value that is not null is taken in its text form, so what can reject a
 * record here is a value that is not a map or a start date that does not parse.
 * joinChannelsFromJsonList turns such a rejection into a logged skip. On writing, a null QString
 * becomes JSON null and an empty one stays "", which keeps absent and empty apart when a stored
 * list is read again.
 */
#include "join_channels_modal.h"

#include <stdexcept>

#include "core/console.h"
#include "utils/type_util.h"
#include "utils/urls.h"

namespace join_channels_modal_detail {
// Returns a null QString only for a missing or null key. A null text form of a present value is
// replaced by "", since toJson would otherwise write it as absent.
QString joinTextFormOf(const Json &j, const char *key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return QString();
    const QString s = TypeUtil::textForm(*it);
    return s.isNull() ? QStringLiteral("") : s;
}
Json joinTextOrNull(const QString &s) { return s.isNull() ? Json() : Json(s); }
} // namespace join_channels_modal_detail

JoinChannelsModal JoinChannelsModal::fromJson(const Json &j) {
    if (!j.is_object())
        throw std::runtime_error("JoinChannelsModal: not a map");
    JoinChannelsModal m;
    m.ID = join_channels_modal_detail::joinTextFormOf(j, "ID");
    m.SchoolName = join_channels_modal_detail::joinTextFormOf(j, "SchoolName");
    m.Contact = join_channels_modal_detail::joinTextFormOf(j, "Contact");
    m.Email = join_channels_modal_detail::joinTextFormOf(j, "Email");
    m.Active = join_channels_modal_detail::joinTextFormOf(j, "Active");
    // Held as text, unlike ChannelInfoModel, which keeps the same key as raw JSON.
    m.Private = join_channels_modal_detail::joinTextFormOf(j, "Private");
    const QString start = join_channels_modal_detail::joinTextFormOf(j, "StartDate");
    // Tests for null, not for empty: an absent date is allowed and stays unset, while an empty
    // text is still handed to the parser.
    if (!start.isNull()) {
        // Wrapped again because parseDateTime takes a JSON value; going through the text form
        // first means that a value that is not a string is also tried.
        const auto dt = TypeUtil::parseDateTime(Json(start));
        // Stricter than ChannelInfoModel, where a date that does not parse leaves the field unset:
        // here the whole record fails, and the list reader drops it.
        if (!dt)
            throw std::runtime_error("JoinChannelsModal: \"StartDate\" is not a date");
        // Only the calendar day is kept; the time of day is lost from here on.
        m.StartDate = dt->date();
    }
    m.Tel = join_channels_modal_detail::joinTextFormOf(j, "Tel");
    const QString logo = join_channels_modal_detail::joinTextFormOf(j, "Logo");
    // An absent logo is passed on as "", and the check after it covers a null result, so the field
    // ends non-null and toJson writes it as a text.
    m.Logo = URLS::rewriteUrl(logo.isNull() ? QStringLiteral("") : logo);
    if (m.Logo.isNull())
        m.Logo = QStringLiteral("");
    m.Postal = join_channels_modal_detail::joinTextFormOf(j, "Postal");
    m.Physical = join_channels_modal_detail::joinTextFormOf(j, "Physical");
    m.Fax = join_channels_modal_detail::joinTextFormOf(j, "Fax");
    m.Map = join_channels_modal_detail::joinTextFormOf(j, "Map");
    m.Website = join_channels_modal_detail::joinTextFormOf(j, "Website");
    m.TypeChannel = join_channels_modal_detail::joinTextFormOf(j, "TypeChannel");
    m.RefCode = join_channels_modal_detail::joinTextFormOf(j, "RefCode");
    m.veziziz_id = join_channels_modal_detail::joinTextFormOf(j, "veziziz_id");
    m.country = join_channels_modal_detail::joinTextFormOf(j, "country");
    m.org_type = join_channels_modal_detail::joinTextFormOf(j, "org_type");
    return m;
}

Json JoinChannelsModal::toJson() const {
    Json j = Json::object();
    j["ID"] = join_channels_modal_detail::joinTextOrNull(ID);
    j["SchoolName"] = join_channels_modal_detail::joinTextOrNull(SchoolName);
    j["Contact"] = join_channels_modal_detail::joinTextOrNull(Contact);
    j["Email"] = join_channels_modal_detail::joinTextOrNull(Email);
    j["Active"] = join_channels_modal_detail::joinTextOrNull(Active);
    j["Private"] = join_channels_modal_detail::joinTextOrNull(Private);
    // The order year, month, day is what fromJson has to parse when a stored record is read back.
    // An unset or invalid date is written as null, which reads back as unset.
    j["StartDate"] = StartDate && StartDate->isValid() ? Json(StartDate->toString(QStringLiteral("yyyy-MM-dd"))) : Json();
    j["Tel"] = join_channels_modal_detail::joinTextOrNull(Tel);
    j["Logo"] = join_channels_modal_detail::joinTextOrNull(Logo);
    j["Postal"] = join_channels_modal_detail::joinTextOrNull(Postal);
    j["Physical"] = join_channels_modal_detail::joinTextOrNull(Physical);
    j["Fax"] = join_channels_modal_detail::joinTextOrNull(Fax);
    j["Map"] = join_channels_modal_detail::joinTextOrNull(Map);
    j["Website"] = join_channels_modal_detail::joinTextOrNull(Website);
    j["TypeChannel"] = join_channels_modal_detail::joinTextOrNull(TypeChannel);
    j["RefCode"] = join_channels_modal_detail::joinTextOrNull(RefCode);
    j["veziziz_id"] = join_channels_modal_detail::joinTextOrNull(veziziz_id);
    j["country"] = join_channels_modal_detail::joinTextOrNull(country);
    j["org_type"] = join_channels_modal_detail::joinTextOrNull(org_type);
    return j;
}

QList<JoinChannelsModal> joinChannelsFromJsonList(const Json &list, const QString &label) {
    QList<JoinChannelsModal> out;
    // Anything but a list counts as no schools and is not logged.
    if (!list.is_array())
        return out;
    for (const Json &item : list) {
        // Caught per item, so a school with a bad date is left out and logged under the caller's
        // label while the others are still returned.
        try {
            out.append(JoinChannelsModal::fromJson(item));
        } catch (const std::exception &e) {
            Console::line(label + QStringLiteral(": skipped a joinable school: ") + QString::fromUtf8(e.what()));
        }
    }
    return out;
}

// An empty list gives an empty array, not null, so it passes the list check when read back.
Json joinChannelsToJsonList(const QList<JoinChannelsModal> &list) {
    Json a = Json::array();
    for (const auto &c : list)
        a.push_back(c.toJson());
    return a;
}
