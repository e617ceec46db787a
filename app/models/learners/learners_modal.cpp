/*
 * Maps the wide learner record to and from JSON through one field table, and finds a learner by a
 * code in several lists. The table also fixes what a missing value becomes, and the lookup depends
 * on that: missing ids are read as empty texts, so an empty code has to be turned away before the
 * search.
 */
#include "learners_modal.h"

#include "models/record_fields.h"
#include "models/learners/record_flag.h"

const RecordFields<LearnersModal> &LearnersModal::fields() {
    using M = LearnersModal;
    // Made once: the table is asked for again by each flag read, several times a record.
    static const Json none = "";
    // The entries fall into groups with different results for a missing key. Most basic details
    // become "", RegKlas becomes "None", absent becomes "0" and the flags become false. Texts with
    // no fallback, such as Status and the medical-aid details, stay unset. Moving a field between
    // these groups changes what callers see when they test for null.
    static const RecordFields<M> table("LearnersModal", NotAMap::ReadAsEmpty, {
        {"ID", &M::id, As::Text, {.absent = none}},
        {"UID", &M::uid, As::Text, {.absent = none}},
        {"Name", &M::name, As::Text, {.absent = none}},
        {"Surname", &M::surname, As::Text, {.absent = none}},
        {"RegKlas", &M::regKlas, As::Text, {.absent = "None"}},
        {"Ouderdom", &M::ouderdom, As::Text, {.absent = none}},
        {"Geslag", &M::geslag, As::Text, {.absent = none}},
        {"Graad", &M::graad, As::Text, {.absent = none}},
        {"Toelatingsnommer", &M::toelatingsnommer, As::Text, {.absent = none}},
        {"TPWD", &M::tpwd, As::Text, {.absent = none}},
        {"Status", &M::status, As::Text},
        {"Foto", &M::foto, As::Text, {.absent = none}},
        {"FullName", &M::fullName, As::Text, {.absent = none}},
        {"absentReason", &M::absentReason, As::Text, {.absent = none}},
        {"startTime", &M::startTime, As::StrictDateTime},
        {"endTime", &M::endTime, As::StrictDateTime},
        {"RollCallID", &M::rollCallId, As::Text},
        flagField<M, &M::isAbsent>("_isAbsent", {.absent = false}),
        flagField<M, &M::isPresent>("_isPresent", {.absent = false}),
        flagField<M, &M::isAbsentWithoutReason>("_isAbsentWithoutReason", {.absent = false}),
        flagField<M, &M::isHasRollCall>("_isHasRollCall", {.absent = false}),
        flagField<M, &M::isNotInClass>("_isNotInClass", {.absent = false}),
        flagField<M, &M::isPermissionSlipOngoing>("_isPermissionSlipOngoing", {.absent = false}),
        flagField<M, &M::isSignedOutAtOffice>("_isSignedOutAtOffice", {.absent = false}),
        flagField<M, &M::isOnBus>("_isOnBus", {.absent = false, .written = false}),
        {"assignedTeacher", &M::assignedTeacher, As::Text},
        {"TID", &M::assignedTID, As::Text},
        {"description", &M::description, As::Text},
        {"SamsNr", &M::samsNr, As::Text},
        {"absent", &M::absent, As::Text, {.absent = "0"}},
        {"DOB", &M::dob, As::Text},
        {"IDNumber", &M::idNumber, As::Text},
        {"medical_aid_name", &M::medicalAidName, As::Text},
        {"medical_aid_number", &M::medicalAidNumber, As::Text},
        {"medical_aid_schema", &M::medicalAidSchema, As::Text},
        {"medical_aid_card_front", &M::medicalAidCardFront, As::Text},
        {"medical_aid_card_back", &M::medicalAidCardBack, As::Text},
        {"medical_aid_contact_number", &M::medicalAidContactNumber, As::Text},
        {"medical_aid_contact_name", &M::medicalAidContactName, As::Text},
        {"house_doctor_number", &M::houseDoctorNumber, As::Text},
        // The plain key when present, else its SA-SAMS form (the form written).
        {"SAMS_HomeLanguage", &M::homeLanguage, As::Text, {.prefer = "HomeLanguage"}},
        {"SAMS_Religion", &M::religion, As::Text, {.prefer = "Religion"}},
        {"SAMS_Race", &M::race, As::Text, {.prefer = "Race"}},
        {"SAMS_Citizenship", &M::citizenship, As::Text, {.prefer = "Citizenship"}},
        {"SAMS_MedicalConditions", &M::medicalConditions, As::Text, {.prefer = "MedicalConditions"}},
        {"SAMS_DrName", &M::drName, As::Text, {.prefer = "DrName"}},
        {"SAMS_DrTel", &M::drTel, As::Text, {.prefer = "DrTel"}},
        {"SAMS_Transport", &M::transport, As::Text, {.prefer = "Transport"}},
        {"SAMS_Address1", &M::address1, As::Text, {.prefer = "Address1"}},
        {"SAMS_Address2", &M::address2, As::Text, {.prefer = "Address2"}},
        {"SAMS_Address3", &M::address3, As::Text, {.prefer = "Address3"}},
        {"SAMS_AddressCode", &M::addressCode, As::Text, {.prefer = "AddressCode"}},
        {"Parents", &M::parentsField, As::Text},
    });
    return table;
}

// A value that is not a map is read as an empty record, so the fallbacks of the table apply to it
// too.
LearnersModal LearnersModal::fromJson(const Json &j) { return fields().read(j); }
Json LearnersModal::toJson() const { return fields().write(*this); }

// Returns a copy of the first match, so the result stays valid when the lists change later. The
// pointers in lists are followed without a test and must not be null; an empty list is fine.
std::optional<LearnersModal> LearnersModal::byCode(const QString &code, std::initializer_list<const QList<LearnersModal> *> lists) {
    // Without this, an empty code would match the first learner whose admission number was
    // missing, since that reads as "".
    if (code.isEmpty())
        return std::nullopt;
    // The key is the outer loop, so an admission number in any list beats an id in an earlier one.
    // With code "12", a learner with id 12 in the first list loses to one with admission number 12
    // in the second. Within one key, the order of the lists and then of their learners decides
    // between duplicates.
    for (QString LearnersModal::*key : {&LearnersModal::toelatingsnommer, &LearnersModal::id})
        for (const QList<LearnersModal> *list : lists)
            for (const LearnersModal &l : *list)
                if (l.*key == code)
                    return l;
    return std::nullopt;
}
