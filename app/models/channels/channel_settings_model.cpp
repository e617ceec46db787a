/*
 * Converts a school's settings between JSON and typed fields. On reading, each value is fetched
 * through settingsMember, which makes a missing key look like a JSON null, and then goes through a
 * helper for whole numbers or for texts. Numbers are forgiving and fall back to a default, while a
 * wrong top-level value or a malformed list of break periods throws. On writing, the settingsOpt
 * helpers turn unset numbers and null texts into JSON null.
 */
#include "channel_settings_model.h"

#include <climits>
#include <stdexcept>

#include "utils/type_util.h"

namespace channel_settings_model_detail {
// Returns a reference, either into the given value or to one shared null, so no copy is made. The
// reference into the given value must not be used after that value is gone.
const Json &settingsMember(const Json &j, const char *key) {
    static const Json nullValue;
    auto it = j.find(key);
    return it == j.end() ? nullValue : *it;
}

// The value's text form parsed as a whole number; the fallback text when absent.
std::optional<qint64> settingsWhole(const Json &v, const char *fallback) {
    // The fallback stands in for null only. A value that is present but does not parse gives an
    // unset result, and the caller decides what that means: " 12 " gives 12, "1.5" gives unset.
    const QString text = v.is_null() ? QString::fromLatin1(fallback) : TypeUtil::textForm(v);
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Folds missing, unreadable and out-of-range values into the same fallback. Parsing in 64 bits
// first lets the range be checked before narrowing: 3000000000 parses but exceeds INT_MAX, so the
// fallback is returned instead of a wrapped number.
int settingsInt(const Json &j, const char *key, int fallback) {
    // Named so that the buffer outlives the call below, which only receives a pointer into it.
    const QByteArray text = QByteArray::number(fallback);
    const auto n = settingsWhole(settingsMember(j, key), text.constData());
    if (!n || *n < INT_MIN || *n > INT_MAX)
        return fallback;
    return int(*n);
}

// Absent stays a null QString here; callers that need "" instead replace it themselves.
QString settingsText(const Json &j, const char *key) {
    const Json &v = settingsMember(j, key);
    return v.is_null() ? QString() : TypeUtil::textForm(v);
}

Json settingsOpt(const std::optional<int> &v) { return v ? Json(*v) : Json(); }
Json settingsOptText(const QString &s) { return s.isNull() ? Json() : Json(s); }
} // namespace channel_settings_model_detail

VezizizDetail VezizizDetail::fromJson(const Json &j) {
    VezizizDetail d;
    // Uses settingsWhole directly, not settingsInt, so that an unreadable amount remains unset and
    // is not mistaken for 0, and so that values beyond 32 bits are kept. {"quote": 3} gives quote
    // 3 and money 0; {"quote": "x"} gives quote unset and money 0.
    d.quote = channel_settings_model_detail::settingsWhole(channel_settings_model_detail::settingsMember(j, "quote"), "0");
    d.money = channel_settings_model_detail::settingsWhole(channel_settings_model_detail::settingsMember(j, "money"), "0");
    return d;
}

Json VezizizDetail::toJson() const {
    Json j = Json::object();
    j["quote"] = quote ? Json(*quote) : Json();
    j["money"] = money ? Json(*money) : Json();
    return j;
}

ChannelSettingsModel ChannelSettingsModel::fromJson(const Json &j) {
    if (!j.is_object())
        throw std::runtime_error("ChannelSettingsModel: not a map");
    ChannelSettingsModel s;
    s.aID = channel_settings_model_detail::settingsText(j, "aID");
    s.byAmount = channel_settings_model_detail::settingsText(j, "byAmount");
    s.byQuote = channel_settings_model_detail::settingsText(j, "byQuote");
    s.financialTID = channel_settings_model_detail::settingsText(j, "financialTID");
    // Unlike the three texts above, this one and breakPeriodes are made non-null, so toJson writes
    // them as "" and not as null.
    if (s.financialTID.isNull())
        s.financialTID = QStringLiteral("");
    s.mediaReturnDays = channel_settings_model_detail::settingsInt(j, "mediaReturnDays", 0);
    s.timeTablePeriods = channel_settings_model_detail::settingsInt(j, "timeTablePeriods", 0);
    s.timeTableDays = channel_settings_model_detail::settingsInt(j, "timeTableDays", 0);
    s.breakPeriodes = channel_settings_model_detail::settingsText(j, "breakPeriodes");
    if (s.breakPeriodes.isNull())
        s.breakPeriodes = QStringLiteral("");
    QStringList breaks;
    const Json &list = channel_settings_model_detail::settingsMember(j, "breakPeriodesList");
    // A missing or null list is accepted and ends as an empty list that is set. A value of another
    // kind, or one item that is not a text, rejects the whole settings record.
    if (!list.is_null()) {
        if (!list.is_array())
            throw std::runtime_error("ChannelSettingsModel: \"breakPeriodesList\" is not a list");
        for (const Json &item : list) {
            if (!item.is_string())
                throw std::runtime_error("ChannelSettingsModel: \"breakPeriodesList\" holds a value that is not a text");
            breaks << QString::fromStdString(item.get<std::string>());
        }
    }
    s.breakPeriodesList = breaks;
    QList<VezizizDetail> bands;
    const Json &amounts = channel_settings_model_detail::settingsMember(j, "amountWithQuote");
    // Anything other than an array is passed over and leaves the bands empty, in contrast to the
    // break periods above, which throw.
    if (amounts.is_array())
        for (const Json &item : amounts)
            bands.append(VezizizDetail::fromJson(item));
    s.amountWithQuote = bands;
    s.smsAmount = channel_settings_model_detail::settingsInt(j, "smsAmount", 0);
    // The comparison is exact and case-sensitive, so "yes" gives false. The result is set either
    // way; it stays unset only in a record that did not come from fromJson.
    s.enableSms = TypeUtil::textForm(channel_settings_model_detail::settingsMember(j, "enableSms")) == QLatin1String("Yes");
    s.enablePushNoti = TypeUtil::textForm(channel_settings_model_detail::settingsMember(j, "enablePushNoti")) == QLatin1String("Yes");
    s.smsPerDiscipline = channel_settings_model_detail::settingsInt(j, "smsPerDiscipline", 0);
    s.smsPerNews = channel_settings_model_detail::settingsInt(j, "smsPerNews", 0);
    s.smsPerRollCall = channel_settings_model_detail::settingsInt(j, "smsPerRollCall", 0);
    s.pushPerDiscipline = channel_settings_model_detail::settingsInt(j, "pushPerDiscipline", 0);
    s.pushPerNews = channel_settings_model_detail::settingsInt(j, "pushPerNews", 0);
    s.pushPerRollCall = channel_settings_model_detail::settingsInt(j, "pushPerRollCall", 0);
    // The one number here whose default is not 0: both a missing and an unreadable cutoff become
    // 4.
    s.senior_grade_cutoff = channel_settings_model_detail::settingsInt(j, "senior_grade_cutoff", 4);
    return s;
}

Json ChannelSettingsModel::toJson() const {
    Json j = Json::object();
    j["aID"] = channel_settings_model_detail::settingsOptText(aID);
    j["byAmount"] = channel_settings_model_detail::settingsOptText(byAmount);
    j["byQuote"] = channel_settings_model_detail::settingsOptText(byQuote);
    j["financialTID"] = channel_settings_model_detail::settingsOptText(financialTID);
    j["mediaReturnDays"] = channel_settings_model_detail::settingsOpt(mediaReturnDays);
    j["timeTablePeriods"] = channel_settings_model_detail::settingsOpt(timeTablePeriods);
    j["timeTableDays"] = channel_settings_model_detail::settingsOpt(timeTableDays);
    j["breakPeriodes"] = channel_settings_model_detail::settingsOptText(breakPeriodes);
    Json breaks = Json::array();
    if (breakPeriodesList)
        for (const QString &b : *breakPeriodesList)
            breaks.push_back(b);
    // Keeps an unset list (null) apart from an empty one ([]) in the output; fromJson reads both
    // as an empty list.
    j["breakPeriodesList"] = breakPeriodesList ? breaks : Json();
    Json bands = Json::array();
    if (amountWithQuote)
        for (const VezizizDetail &d : *amountWithQuote)
            bands.push_back(d.toJson());
    j["amountWithQuote"] = bands;
    j["smsAmount"] = channel_settings_model_detail::settingsOpt(smsAmount);
    j["enableSms"] = enableSms ? Json(*enableSms) : Json();
    j["enablePushNoti"] = enablePushNoti ? Json(*enablePushNoti) : Json();
    j["smsPerDiscipline"] = channel_settings_model_detail::settingsOpt(smsPerDiscipline);
    j["smsPerNews"] = channel_settings_model_detail::settingsOpt(smsPerNews);
    j["smsPerRollCall"] = channel_settings_model_detail::settingsOpt(smsPerRollCall);
    j["pushPerDiscipline"] = channel_settings_model_detail::settingsOpt(pushPerDiscipline);
    j["pushPerNews"] = channel_settings_model_detail::settingsOpt(pushPerNews);
    j["pushPerRollCall"] = channel_settings_model_detail::settingsOpt(pushPerRollCall);
    j["senior_grade_cutoff"] = channel_settings_model_detail::settingsOpt(senior_grade_cutoff);
    return j;
}
