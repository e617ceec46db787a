#pragma once
// The billing account of a family, under which its learners' fees are invoiced. Built from a row
// of the backend's family list (fromFamilyRow), never failing: values that do not parse leave the
// field empty. Fields no screen fills stay empty and are written as null.
#include <QString>
#include <optional>

#include "core/json.h"
#include "utils/money/money.h"

struct FamilyAccount {
    std::optional<qint64> familyId;
    QString schoolId;          // not filled
    QString familyCode;
    QString familyName;
    QString primaryParentId;   // not filled
    QString billingAddress;    // one line
    QString billingEmail;      // not filled
    QString billingPhone;
    QString sageAccountNumber;
    QString sageCustomerId;    // not filled
    std::optional<Money> balance;
    QString creditLimit;       // not filled
    int paymentTermsDays = 30;
    bool isActive = false;
    QString notes;
    QString createdAt;         // not filled
    QString updatedAt;         // not filled
    // Not written by toJson:
    QString contactPerson;
    QString email;
    std::optional<qint64> memberCount;

    // A row of "fees_getFamilyAccounts": "family_id", "account_code", "account_name",
    // "contact_person", "email", "phone", "address" (a map of "line1", "line2", "city",
    // "postal_code", or a text), "current_balance", "sage_account_code", "member_count",
    // "status" ("active") and "notes".
    static FamilyAccount fromFamilyRow(const Json &row);
    // The seventeen keys in order, every field as held (null when empty).
    Json toJson() const;
    // The family name; else the contact person + " Family"; else the family code; else "Unknown Family".
    QString displayName() const;
    // A row's stored "address" map written into a save's fields as its parts ("address_line1",
    // "address_line2", "city", "postal_code", those the map holds), never as one flattened line.
    static void putAddressParts(const Json &address, Json &fields);
};
