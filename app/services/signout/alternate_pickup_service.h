#pragma once
// A parent's authorisation of another adult to fetch a child ("createAlternatePickupAuth").
// Stateless; never throws, and a refusal is never a success.
#include <QDate>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "core/json.h"

// What "createAlternatePickupAuth" takes; the caller trims the texts and keeps only the digits of
// the identity number.
struct AlternatePickupRequest {
    QString learnerId; // the child's admission number
    QString parentId;
    QString fullName;
    QString idNumber;
    QString relationship; // sent only when not empty
    QString cell;         // sent only when not empty
    QString note;         // sent only when not empty
    QDate expires;
};

struct AlternatePickupOutcome {
    bool success = false;
    QString message; // the backend's text; empty when the call failed on the way
    QString authId;
    // The request went out and no readable reply came: the authorization may exist already.
    bool noReply = false;
    // A refusal whose words the gateway has already shown.
    bool refusalShown = false;
};

class AlternatePickupService {
public:
    static Json createParams(const AlternatePickupRequest &request);
    // Success only when the backend confirmed (or the write was queued offline).
    static QCoro::Task<AlternatePickupOutcome> createAuthorization(AlternatePickupRequest request);
    // The nine relationships offered, in order.
    static QStringList relationshipOptions();
    // The digits of the text make a 13-digit number whose check digit (Luhn) holds.
    static bool validateSAIdNumber(const QString &text);
};
