#pragma once
// A school's administrative settings ("getAdminPanelDetails"): purchase quote bands, finance
// approver, media return period, timetable shape, break periods and messaging options. Read
// leniently: numbers that do not parse fall back to their defaults. A record created without
// data has every field unset (absent), which toJson writes as null.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

// One band of the purchase quote rule: from `money` (rand) on, `quote` supplier quotes.
struct VezizizDetail {
    std::optional<qint64> quote; // unset when the value is not a whole number
    std::optional<qint64> money;

    static const RecordFields<VezizizDetail> &fields();
    static VezizizDetail fromJson(const Json &j); // a missing key counts as 0
    Json toJson() const;                          // {"quote", "money"} as numbers, unset as null

    bool operator==(const VezizizDetail &o) const = default;
};

struct ChannelSettingsModel {
    QString aID;
    QString byAmount;     // comma list of amount thresholds
    QString byQuote;      // comma list of quote counts, parallel to byAmount
    QString financialTID; // "" when absent
    std::optional<int> mediaReturnDays;
    std::optional<int> timeTablePeriods;
    std::optional<int> timeTableDays;
    QString breakPeriodes; // "" when absent
    std::optional<QStringList> breakPeriodesList;
    std::optional<QList<VezizizDetail>> amountWithQuote;
    std::optional<int> smsAmount;
    std::optional<bool> enableSms;      // true only for "Yes"
    std::optional<bool> enablePushNoti; // true only for "Yes"
    std::optional<int> smsPerDiscipline;
    std::optional<int> smsPerNews;
    std::optional<int> smsPerRollCall;
    std::optional<int> pushPerDiscipline;
    std::optional<int> pushPerNews;
    std::optional<int> pushPerRollCall;
    std::optional<int> senior_grade_cutoff; // 4 when absent

    static const RecordFields<ChannelSettingsModel> &fields();
    // Throws RecordError only when the value is not a map or "breakPeriodesList" is not a list
    // of texts; numbers never fail.
    static ChannelSettingsModel fromJson(const Json &j);
    Json toJson() const; // the 20 keys in order

    bool operator==(const ChannelSettingsModel &o) const = default;
};
