#pragma once
// A merit or demerit type of the school ("getAllDiscipline").
#include <QString>

#include "core/json.h"

template <class T>
class RecordFields;

struct DisciplineModel {
    QString id = QStringLiteral("");
    QString school = QStringLiteral("");
    QString beskrywing = QStringLiteral(""); // the description shown in pick lists
    QString kategorie = QStringLiteral("");
    QString tipe = QStringLiteral("");
    QString status = QStringLiteral("");
    QString punte = QStringLiteral("");      // points
    QString optrede = QStringLiteral("");    // action taken

    static const RecordFields<DisciplineModel> &fields();
    static DisciplineModel fromJson(const Json &j); // every value by its text form; never fails on a map
    Json toJson() const;

    bool operator==(const DisciplineModel &o) const = default;
};
