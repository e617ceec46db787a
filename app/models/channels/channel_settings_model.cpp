#include "channel_settings_model.h"

#include <climits>
#include <stdexcept>

#include "utils/type_util.h"

namespace channel_settings_model_detail {
const Json &settingsMember(const Json &j, const char *key) {
    static const Json nullValue;
    auto it = j.find(key);
    return it == j.end() ? nullValue : *it;
}

// The value's text form parsed as a whole number; the fallback text when absent.
std::optional<qint64> settingsWhole(const Json &v, const char *fallback) {
    const QString text = v.is_null() ? QString::fromLatin1(fallback) : TypeUtil::textForm(v);
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

int settingsInt(const Json &j, const char *key, int fallback) {
    const QByteArray text = QByteArray::number(fallback);
    const auto n = settingsWhole(settingsMember(j, key), text.constData());
    if (!n || *n < INT_MIN || *n > INT_MAX)
        return fallback;
    return int(*n);
}

QString settingsText(const Json &j, const char *key) {
    const Json &v = settingsMember(j, key);
    return v.is_null() ? QString() : TypeUtil::textForm(v);
}

Json settingsOpt(const std::optional<int> &v) { return v ? Json(*v) : Json(); }
Json settingsOptText(const QString &s) { return s.isNull() ? Json() : Json(s); }
} // namespace channel_settings_model_detail

using namespace channel_settings_model_detail;

VezizizDetail VezizizDetail::fromJson(const Json &j) {
    VezizizDetail d;
    d.quote = settingsWhole(settingsMember(j, "quote"), "0");
    d.money = settingsWhole(settingsMember(j, "money"), "0");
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
    s.aID = settingsText(j, "aID");
    s.byAmount = settingsText(j, "byAmount");
    s.byQuote = settingsText(j, "byQuote");
    s.financialTID = settingsText(j, "financialTID");
    if (s.financialTID.isNull())
        s.financialTID = QStringLiteral("");
    s.mediaReturnDays = settingsInt(j, "mediaReturnDays", 0);
    s.timeTablePeriods = settingsInt(j, "timeTablePeriods", 0);
    s.timeTableDays = settingsInt(j, "timeTableDays", 0);
    s.breakPeriodes = settingsText(j, "breakPeriodes");
    if (s.breakPeriodes.isNull())
        s.breakPeriodes = QStringLiteral("");
    QStringList breaks;
    const Json &list = settingsMember(j, "breakPeriodesList");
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
    const Json &amounts = settingsMember(j, "amountWithQuote");
    if (amounts.is_array())
        for (const Json &item : amounts)
            bands.append(VezizizDetail::fromJson(item));
    s.amountWithQuote = bands;
    s.smsAmount = settingsInt(j, "smsAmount", 0);
    s.enableSms = TypeUtil::textForm(settingsMember(j, "enableSms")) == QLatin1String("Yes");
    s.enablePushNoti = TypeUtil::textForm(settingsMember(j, "enablePushNoti")) == QLatin1String("Yes");
    s.smsPerDiscipline = settingsInt(j, "smsPerDiscipline", 0);
    s.smsPerNews = settingsInt(j, "smsPerNews", 0);
    s.smsPerRollCall = settingsInt(j, "smsPerRollCall", 0);
    s.pushPerDiscipline = settingsInt(j, "pushPerDiscipline", 0);
    s.pushPerNews = settingsInt(j, "pushPerNews", 0);
    s.pushPerRollCall = settingsInt(j, "pushPerRollCall", 0);
    s.senior_grade_cutoff = settingsInt(j, "senior_grade_cutoff", 4);
    return s;
}

Json ChannelSettingsModel::toJson() const {
    Json j = Json::object();
    j["aID"] = settingsOptText(aID);
    j["byAmount"] = settingsOptText(byAmount);
    j["byQuote"] = settingsOptText(byQuote);
    j["financialTID"] = settingsOptText(financialTID);
    j["mediaReturnDays"] = settingsOpt(mediaReturnDays);
    j["timeTablePeriods"] = settingsOpt(timeTablePeriods);
    j["timeTableDays"] = settingsOpt(timeTableDays);
    j["breakPeriodes"] = settingsOptText(breakPeriodes);
    Json breaks = Json::array();
    if (breakPeriodesList)
        for (const QString &b : *breakPeriodesList)
            breaks.push_back(b);
    j["breakPeriodesList"] = breakPeriodesList ? breaks : Json();
    Json bands = Json::array();
    if (amountWithQuote)
        for (const VezizizDetail &d : *amountWithQuote)
            bands.push_back(d.toJson());
    j["amountWithQuote"] = bands;
    j["smsAmount"] = settingsOpt(smsAmount);
    j["enableSms"] = enableSms ? Json(*enableSms) : Json();
    j["enablePushNoti"] = enablePushNoti ? Json(*enablePushNoti) : Json();
    j["smsPerDiscipline"] = settingsOpt(smsPerDiscipline);
    j["smsPerNews"] = settingsOpt(smsPerNews);
    j["smsPerRollCall"] = settingsOpt(smsPerRollCall);
    j["pushPerDiscipline"] = settingsOpt(pushPerDiscipline);
    j["pushPerNews"] = settingsOpt(pushPerNews);
    j["pushPerRollCall"] = settingsOpt(pushPerRollCall);
    j["senior_grade_cutoff"] = settingsOpt(senior_grade_cutoff);
    return j;
}
