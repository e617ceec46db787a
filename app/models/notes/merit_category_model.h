#pragma once
// A merit category as the yard-duty lists show it: its level and class-type names and whether
// it is active.
#include <QString>

#include "core/json.h"

template <class T>
class RecordFields;

struct MeritCategoryModel {
    QString id = QStringLiteral("");
    QString beskrywing = QStringLiteral("");
    QString punte = QStringLiteral("0");
    QString meritLevelName = QStringLiteral("");
    QString klasTypeName = QStringLiteral("");
    bool active = false; // "Status" whose text form is "1"

    static const RecordFields<MeritCategoryModel> &fields();
    static MeritCategoryModel fromJson(const Json &j); // every value by its text form; never fails on a map
    // "ID", "Beskrywing", "Punte", "MeritLevelname", "KlasTypeName", then "Status" "1" or "0".
    Json toJson() const;

    bool operator==(const MeritCategoryModel &o) const = default;
};
