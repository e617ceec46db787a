#pragma once
// A school the user may join ("getJoinChannelsV2") or a search hit ("searchChannels"). Stored on
// the device in its toJson form. Fields named after their keys; a null QString is absent.
#include <QDate>
#include <QString>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

struct JoinChannelsModal {
    QString ID, SchoolName, Contact, Email, Active, Private;
    std::optional<QDate> StartDate;
    QString Tel, Logo, Postal, Physical, Fax, Map, Website, TypeChannel, RefCode, veziziz_id, country, org_type;

    static const RecordFields<JoinChannelsModal> &fields();
    // Throws RecordError when the value is not a map or "StartDate" is present but not a date.
    static JoinChannelsModal fromJson(const Json &j);
    Json toJson() const; // 19 keys; "StartDate" as "yyyy-MM-dd" or null

    bool operator==(const JoinChannelsModal &o) const = default;
};
