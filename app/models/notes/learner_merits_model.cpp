/*
 * Reads and writes a learner's merit records through one table, so a key changed there changes
 * both directions.
 */
#include "models/notes/learner_merits_model.h"

#include "models/record_fields.h"

const RecordFields<LearnerMeritsModel> &LearnerMeritsModel::fields() {
    using M = LearnerMeritsModel;
    // Three kinds of entry: plain texts, the two flags read by As::One, and the strict texts for
    // both names and the date, which stays an unparsed text.
    static const RecordFields<M> table("LearnerMeritsModel", NotAMap::Throw, {
        {"ID", &M::id, As::Text},
        {"Punte", &M::punte, As::Text},
        {"Beskrywing", &M::beskrywing, As::Text},
        {"KlasTypeID", &M::klasTypeId, As::Text},
        {"Notas", &M::notas, As::Text},
        {"Signature", &M::signature, As::Text},
        {"Refuse", &M::refuse, As::One},
        {"Witness", &M::witness, As::One},
        {"TFullName", &M::tFullName, As::StrictText},
        {"LFullName", &M::lFullName, As::StrictText},
        {"Datum", &M::datum, As::StrictText},
    });
    return table;
}

LearnerMeritsModel LearnerMeritsModel::fromJson(const Json &j) { return fields().read(j); }
Json LearnerMeritsModel::toJson() const { return fields().write(*this); }
