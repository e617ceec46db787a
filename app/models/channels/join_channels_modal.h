#pragma once
// A school the user may join ("getJoinChannelsV2") or a search hit ("searchChannels"). Stored on
// the device in its toJson form. Fields named after their keys; a null QString is absent.
#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "core/json.h"

struct JoinChannelsModal {
    QString ID, SchoolName, Contact, Email, Active, Private;
    std::optional<QDate> StartDate;
    QString Tel, Logo, Postal, Physical, Fax, Map, Website, TypeChannel, RefCode, veziziz_id, country, org_type;

    // Throws std::runtime_error when "StartDate" is present but not a date.
    static JoinChannelsModal fromJson(const Json &j);
    Json toJson() const; // 19 keys; "StartDate" as "yyyy-MM-dd" or null

    bool operator==(const JoinChannelsModal &o) const = default;
};

QList<JoinChannelsModal> joinChannelsFromJsonList(const Json &list, const QString &label);
Json joinChannelsToJsonList(const QList<JoinChannelsModal> &list);
