/*
 * Maps the keys of an absence reason to members through one field table that reading and writing
 * share, so the two directions keep the same keys and order.
 */
#include "models/learners/sasams_absent_reasons_model.h"

#include "models/record_fields.h"

const RecordFields<SasamsAbsentReasonsModel> &SasamsAbsentReasonsModel::fields() {
    using M = SasamsAbsentReasonsModel;
    // Built once, on the first call, and reused for each record after that.
    static const RecordFields<M> table("SasamsAbsentReasonsModel", NotAMap::Throw, {
        {"ID", &M::id, As::Text},
        {"ReasonID", &M::reasonId, As::Text},
        {"Reason", &M::reason, As::Text},
        {"ReasonAfr", &M::reasonAfr, As::Text},
        {"Status", &M::status, As::Text},
    });
    return table;
}

SasamsAbsentReasonsModel SasamsAbsentReasonsModel::fromJson(const Json &j) { return fields().read(j); }
Json SasamsAbsentReasonsModel::toJson() const { return fields().write(*this); }
