#pragma once
// The record of a user as the backend sends it: the signed-in user of the session and the users
// listed in a school. Read loosely (texts, numbers or nested values for the same field); stored
// as JSON under "USER_MODEL". A null QString is an absent value; an empty record means no user.
// The backend's password data ("Password", "hash") is never read, kept or written.
#include <QString>

#include "core/json.h"

template <class T>
class RecordFields;

struct UserModel {
    QString id;               // "ID"
    QString title;            // "Title"
    QString name;             // "Name"
    QString surname;          // "Surname"
    QString email;            // "Email"
    QString token;            // "Token" (read from "token" first)
    QString cellnr;           // "Cellnr"
    QString foto;             // "Foto"
    QString status;           // "status"
    QString refCode;          // "RefCode"
    QString permission;       // "Permission"
    QString userInfo;         // "UserInfo" (a nested value arrives as JSON text)
    QString lang;             // "lang"
    QString fullName;         // "FullName" (else "Name Surname")
    QString geslag;           // "Geslag"
    bool upShowTilesLearners = false; // "up_ShowTilesLearners"
    QString firebaseToken;    // "firebaseToken"
    QString microsoftEmail;   // "microsoftEmail"
    bool hasAcceptedTerms = false;    // "hasAcceptedTerms"
    QString termsAcceptedDate; // "termsAcceptedDate"

    static const RecordFields<UserModel> &fields();
    static UserModel fromJson(const Json &j); // never throws; a non-object gives an empty record
    Json toJson() const;                       // the 20 keys in order; truth values as "1"/"0"

    // An ID that is present, not empty and not "0".
    bool hasValidId() const { return isValidId(id); }
    static bool isValidId(const QString &id) { return !id.isEmpty() && id != QLatin1String("0"); }
    bool isEmpty() const { return *this == UserModel{}; }

    bool operator==(const UserModel &o) const = default;
};
