/*
 * Reads and writes merit and demerit types through one table of plain text fields. Points stay
 * text too, so code that adds or sorts by `punte` must convert it first.
 */
#include "models/notes/discipline_model.h"

#include "models/record_fields.h"

const RecordFields<DisciplineModel> &DisciplineModel::fields() {
    using M = DisciplineModel;
    // Built once, on the first call, and returned by reference afterwards.
    static const RecordFields<M> table("DisciplineModel", NotAMap::Throw, {
        {"ID", &M::id, As::Text},
        {"School", &M::school, As::Text},
        {"Beskrywing", &M::beskrywing, As::Text},
        {"Kategorie", &M::kategorie, As::Text},
        {"Tipe", &M::tipe, As::Text},
        {"Status", &M::status, As::Text},
        {"Punte", &M::punte, As::Text},
        {"Optrede", &M::optrede, As::Text},
    });
    return table;
}

DisciplineModel DisciplineModel::fromJson(const Json &j) { return fields().read(j); }
Json DisciplineModel::toJson() const { return fields().write(*this); }
