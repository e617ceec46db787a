#include "cptd_model.h"

#include "models/record_fields.h"

const RecordFields<CptdModel> &CptdModel::fields() {
    using M = CptdModel;
    static const RecordFields<M> table("CptdModel", NotAMap::Throw, {
        {"fullName", &M::fullName, As::StrictText},
        {"RegKlas", &M::RegKlas, As::StrictText},
        {"description", &M::description, As::StrictText},
        {"option", &M::option, As::StrictText},
        {"count", &M::count, As::StrictText},
        {"tID", &M::tID, As::StrictText},
        {"status", &M::status, As::StrictText},
        {"statusDesc", &M::statusDesc, As::StrictText},
        {"date", &M::date, As::StrictText},
        {"ID", &M::ID, As::StrictText},
    });
    return table;
}

CptdModel CptdModel::fromJson(const Json &j) { return fields().read(j); }
Json CptdModel::toJson() const { return fields().write(*this); }
