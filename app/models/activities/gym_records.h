#pragma once
// The school gym: a user's membership, the packages offered to a role and the member's visits.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

// One gym membership. "Status": "0" pending, "1" active, anything else no membership.
struct AccessControlModel {
    QString ID;  // the member code is "GYM_" + ID
    QString PID; // the package
    QString Status;
    QString SID;
    QString LID;
    QString UID;
    std::optional<QDateTime> startDate; // the current moment when the reply has none
    std::optional<QDateTime> endDate;
    QString InvoiceNr;
    QString InvoiceDate;
    QString Description;
    QString Duration;
    QString totalVisits; // "0" when the reply has none
    QString pdfsSignedPath; // signed document paths separated by ","

    bool isActive() const { return Status == QLatin1String("1"); }
    bool isPending() const { return Status == QLatin1String("0"); }
    QString memberCode() const { return QStringLiteral("GYM_") + ID; }

    static const RecordFields<AccessControlModel> &fields();
    static AccessControlModel fromJson(const Json &j); // throws RecordError (a date that does not read, a strict text)
    Json toJson() const;
    bool operator==(const AccessControlModel &o) const = default;
};

struct GymPackagesModel {
    QString ID;
    QString Description; // also the text by which the user picks it
    QString SID;
    std::optional<int> Duration = 0; // months; none when not a whole number
    QString role;
    QString cost;
    QStringList pdfRequired; // split at ",", empty pieces kept
    QStringList pdfViewable;

    static const RecordFields<GymPackagesModel> &fields();
    static GymPackagesModel fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const GymPackagesModel &o) const = default;
};

struct GymVisitsModel {
    QString ID;
    QString MID;
    std::optional<QDateTime> dateIn;
    std::optional<QDateTime> dateOut;
    QString timeIn;
    QString Status;
    QString SID;

    static const RecordFields<GymVisitsModel> &fields();
    static GymVisitsModel fromJson(const Json &j);
    Json toJson() const;
    bool operator==(const GymVisitsModel &o) const = default;
};

namespace GymDates {
// The end of a membership: the start plus `months`, on the same day or, where that month is
// shorter, its last day (31 January + 1 month is 28 or 29 February).
QDate endDate(const QDate &start, int months);
} // namespace GymDates
