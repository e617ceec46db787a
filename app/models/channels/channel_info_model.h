#pragma once
// The selected school's profile ("getChannelInfo"). Fields named after their keys; a null
// QString is absent. Never fails on odd date or number values.
#include <QDateTime>
#include <QString>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

struct ChannelInfoModel {
    QString ID, SchoolName, Contact, Email, Active;
    Json Private;                          // held exactly as received
    std::optional<QDateTime> StartDate;
    QString Tel;
    QString Logo = QStringLiteral("");     // never absent, so a stored record reads back the same
    QString Postal, Physical, Fax, Map, Website, TypeChannel, veziziz_id, sh_long, sh_lat;
    int signin_radius = 700;               // metres

    static const RecordFields<ChannelInfoModel> &fields();
    static ChannelInfoModel fromJson(const Json &j); // a value that is not a map gives a blank record
    Json toJson() const; // 19 keys in order

    bool operator==(const ChannelInfoModel &o) const = default;
};
