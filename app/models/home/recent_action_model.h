#pragma once
// One remembered action of the "Recently Used" strips: what the user opened, from which panel,
// and when. Two actions are the same action when their actionId is equal.
#include <QDateTime>
#include <QString>
#include <optional>

#include "core/json.h"

struct RecentActionModel {
    QString actionId;
    QString panelSource;  // "learner", "parents" or "menu"
    QString label;
    QString iconName;     // a panel item name, or a Material Icons code point in decimal
    QString route;        // null: none
    QDateTime timestamp;  // local time
    std::optional<Json> metadata;

    // Throws RecordError when a required key is missing or the timestamp does not parse.
    static RecentActionModel fromJson(const Json &j);
    Json toJson() const;
    QString toString() const;

    bool operator==(const RecentActionModel &o) const { return actionId == o.actionId; }
};
