#pragma once
// One parent in one school, with the linked learners and the medical-aid details as parallel
// lists (the backend sends each list as one comma-separated text).
#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

struct ParentsDetailsModel {
    QString ID;
    QString title;
    QString name;
    QString surname;
    QString email;
    QString cell;
    QString UID;
    QString code;
    QString SID;
    QString is_verified; // "0": not verified
    std::optional<QStringList> learnerNames;
    std::optional<QStringList> Toelatingsnommers;
    std::optional<QStringList> LIDs;
    std::optional<QStringList> medical_aid_names;
    std::optional<QStringList> medical_aid_numbers;
    std::optional<QStringList> medical_aid_schemas;
    std::optional<QStringList> medical_aid_card_fronts;
    std::optional<QStringList> medical_aid_card_backs;
    std::optional<QStringList> medical_aid_contact_numbers;
    std::optional<QStringList> medical_aid_contact_names;
    std::optional<QStringList> house_doctor_numbers;
    QString relationship;
    QString idNum;

    static const RecordFields<ParentsDetailsModel> &fields();
    // Texts by their text form ("" when missing; "ID", "SID", "is_verified" stay null); the lists
    // split at commas (empty when missing); a per-child list keeps its empty pieces when it has
    // exactly one piece per learner id in "LIDs", else drops them. Throws RecordError when
    // "relationship" is not a text.
    static ParentsDetailsModel fromJson(const Json &j);
    Json toJson() const; // lists as JSON lists

    bool operator==(const ParentsDetailsModel &o) const = default;
};
