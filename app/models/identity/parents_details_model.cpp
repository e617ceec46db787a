/*
 * Turns the backend's parent record into a typed struct and back through one field table. Reading
 * takes two passes: the table fills every field, then fromJson goes over the lists that run
 * parallel to the learner ids and restores the empty pieces where the positions can be trusted.
 * The second pass depends on the first, because it takes the number of children from the LIDs list
 * already read.
 */
#include "models/identity/parents_details_model.h"

#include "models/record_fields.h"

#include <utility>

#include "utils/type_util.h"

const RecordFields<ParentsDetailsModel> &ParentsDetailsModel::fields() {
    using M = ParentsDetailsModel;
    const FieldOptions empty{.absent = ""};
    // Built on the first call and shared by later ones. "ID", "SID" and "is_verified" carry no
    // fallback, so a missing one stays null and can be told from an empty text.
    static const RecordFields<M> table("ParentsDetailsModel", NotAMap::Throw, {
        {"ID", &M::ID, As::Text},
        {"title", &M::title, As::Text, empty},
        {"name", &M::name, As::Text, empty},
        {"surname", &M::surname, As::Text, empty},
        {"email", &M::email, As::Text, empty},
        {"cell", &M::cell, As::Text, empty},
        {"UID", &M::UID, As::Text, empty},
        {"code", &M::code, As::Text, empty},
        {"SID", &M::SID, As::Text},
        {"is_verified", &M::is_verified, As::Text},
        {"learnerNames", &M::learnerNames, As::CommaList, empty},
        {"Toelatingsnommers", &M::Toelatingsnommers, As::CommaList, empty},
        {"LIDs", &M::LIDs, As::CommaList, empty},
        {"medical_aid_names", &M::medical_aid_names, As::CommaList, empty},
        {"medical_aid_numbers", &M::medical_aid_numbers, As::CommaList, empty},
        {"medical_aid_schemas", &M::medical_aid_schemas, As::CommaList, empty},
        {"medical_aid_card_fronts", &M::medical_aid_card_fronts, As::CommaList, empty},
        {"medical_aid_card_backs", &M::medical_aid_card_backs, As::CommaList, empty},
        {"medical_aid_contact_numbers", &M::medical_aid_contact_numbers, As::CommaList, empty},
        {"medical_aid_contact_names", &M::medical_aid_contact_names, As::CommaList, empty},
        {"house_doctor_numbers", &M::house_doctor_numbers, As::CommaList, empty},
        {"relationship", &M::relationship, As::StrictText, empty},
        {"idNum", &M::idNum, As::Text, empty},
    });
    return table;
}

ParentsDetailsModel ParentsDetailsModel::fromJson(const Json &j) {
    using M = ParentsDetailsModel;
    // This throws for a value that is not a map, so the code below works on a filled record.
    M r = fields().read(j);
    // Position p of each per-child list is child p, so a child without a value (an empty piece)
    // keeps its place when the list has one piece per learner id.
    static const std::pair<const char *, std::optional<QStringList> M::*> perChild[] = {
        {"learnerNames", &M::learnerNames},
        {"Toelatingsnommers", &M::Toelatingsnommers},
        {"medical_aid_names", &M::medical_aid_names},
        {"medical_aid_numbers", &M::medical_aid_numbers},
        {"medical_aid_schemas", &M::medical_aid_schemas},
        {"medical_aid_card_fronts", &M::medical_aid_card_fronts},
        {"medical_aid_card_backs", &M::medical_aid_card_backs},
        {"medical_aid_contact_numbers", &M::medical_aid_contact_numbers},
        {"medical_aid_contact_names", &M::medical_aid_contact_names},
        {"house_doctor_numbers", &M::house_doctor_numbers},
    };
    // LIDs sets the count and is therefore not in perChild itself. With LIDs "11,12,13", the names
    // "Ann,,Cy" have three pieces and are kept as Ann, empty, Cy, so Cy stays with learner 13. The
    // names "Ann,Cy" have two pieces and keep the list from the table. A new per-child list needs
    // an entry in both the table and perChild.
    const qsizetype children = r.LIDs ? r.LIDs->size() : 0;
    if (j.is_object())
        for (const auto &[key, member] : perChild)
            if (auto kept = record_rules::commaPositions(TypeUtil::field(j, key), children))
                r.*member = std::move(*kept);
    return r;
}
Json ParentsDetailsModel::toJson() const { return fields().write(*this); }
