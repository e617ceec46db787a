#include "channel_settings_model.h"

#include "models/record_fields.h"

const RecordFields<VezizizDetail> &VezizizDetail::fields() {
    using M = VezizizDetail;
    static const RecordFields<M> table("VezizizDetail", NotAMap::ReadAsEmpty, {
        {"quote", &M::quote, As::Int, {.absent = 0}},
        {"money", &M::money, As::Int, {.absent = 0}},
    });
    return table;
}

VezizizDetail VezizizDetail::fromJson(const Json &j) { return fields().read(j); }
Json VezizizDetail::toJson() const { return fields().write(*this); }

namespace channel_settings_model_detail {
// Any list gives the bands (every item read, none fails); anything else no band.
void readBands(const Json &v, ChannelSettingsModel &s) {
    QList<VezizizDetail> bands;
    if (v.is_array())
        for (const Json &item : v)
            bands.append(VezizizDetail::fromJson(item));
    s.amountWithQuote = bands;
}
Json writeBands(const ChannelSettingsModel &s) { return writeList(s.amountWithQuote.value_or(QList<VezizizDetail>())); }
} // namespace channel_settings_model_detail

const RecordFields<ChannelSettingsModel> &ChannelSettingsModel::fields() {
    using M = ChannelSettingsModel;
    using namespace channel_settings_model_detail;
    static const RecordFields<M> table("ChannelSettingsModel", NotAMap::Throw, {
        {"aID", &M::aID, As::Text},
        {"byAmount", &M::byAmount, As::Text},
        {"byQuote", &M::byQuote, As::Text},
        {"financialTID", &M::financialTID, As::Text, {.absent = ""}},
        {"mediaReturnDays", &M::mediaReturnDays, As::IntElseAbsent, {.absent = 0}},
        {"timeTablePeriods", &M::timeTablePeriods, As::IntElseAbsent, {.absent = 0}},
        {"timeTableDays", &M::timeTableDays, As::IntElseAbsent, {.absent = 0}},
        {"breakPeriodes", &M::breakPeriodes, As::Text, {.absent = ""}},
        {"breakPeriodesList", &M::breakPeriodesList, As::StrictTextList, {.absent = Json::array()}},
        {"amountWithQuote", readBands, writeBands, {.absent = Json::array()}},
        {"smsAmount", &M::smsAmount, As::IntElseAbsent, {.absent = 0}},
        {"enableSms", &M::enableSms, As::Yes, {.absent = false}},
        {"enablePushNoti", &M::enablePushNoti, As::Yes, {.absent = false}},
        {"smsPerDiscipline", &M::smsPerDiscipline, As::IntElseAbsent, {.absent = 0}},
        {"smsPerNews", &M::smsPerNews, As::IntElseAbsent, {.absent = 0}},
        {"smsPerRollCall", &M::smsPerRollCall, As::IntElseAbsent, {.absent = 0}},
        {"pushPerDiscipline", &M::pushPerDiscipline, As::IntElseAbsent, {.absent = 0}},
        {"pushPerNews", &M::pushPerNews, As::IntElseAbsent, {.absent = 0}},
        {"pushPerRollCall", &M::pushPerRollCall, As::IntElseAbsent, {.absent = 0}},
        {"senior_grade_cutoff", &M::senior_grade_cutoff, As::IntElseAbsent, {.absent = 4}},
    });
    return table;
}

ChannelSettingsModel ChannelSettingsModel::fromJson(const Json &j) { return fields().read(j); }
Json ChannelSettingsModel::toJson() const { return fields().write(*this); }
