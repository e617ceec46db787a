#include "models/identity/parents_details_model.h"

#include "models/record_fields.h"

const RecordFields<ParentsDetailsModel> &ParentsDetailsModel::fields() {
    using M = ParentsDetailsModel;
    const FieldOptions empty{.absent = ""};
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

ParentsDetailsModel ParentsDetailsModel::fromJson(const Json &j) { return fields().read(j); }
Json ParentsDetailsModel::toJson() const { return fields().write(*this); }
