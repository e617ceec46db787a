#pragma once
// One news category of a school. An id below 1 marks a category that is not stored yet.
#include <QString>

#include "core/json.h"

struct NewsCategory {
    int id = 0;
    QString name;

    static constexpr int kDefaultId = 1;
    static QString defaultName() { return QStringLiteral("Whole School"); }
    static NewsCategory defaultCategory() { return NewsCategory{kDefaultId, defaultName()}; }

    // "id" must read as a decimal whole number (RecordError otherwise); an absent name reads "null".
    static NewsCategory fromJson(const Json &j);
    Json toJson() const; // {"id": number, "name": text}
    NewsCategory copyWith(const QString &newName) const { return NewsCategory{id, newName}; }
    QString toString() const { return QString::number(id); }

    bool operator==(const NewsCategory &o) const = default;
};
