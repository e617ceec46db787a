#pragma once
// School events (the backend calls them activities) and their tasks, as the events screens read
// them from "getActivities" and "getActivitiesTasks".
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

struct ActivitiesModel {
    QString actId = QStringLiteral(""); // "act_id": empty text when the reply has none
    QString name;                       // the text fields below: null when absent
    std::optional<QDateTime> dateStart;
    std::optional<QDateTime> dateEnd;
    QString place;
    QString total;
    QString status;
    QString busID;
    QStringList responsibleTID; // comma lists, split at every "," (empty pieces kept)
    QStringList allowedTID;
    QStringList allowedRID;
    QStringList allowedTDetails;     // names parallel to allowedTID
    QStringList responsibleTDetails; // names parallel to responsibleTID
    QString SID;

    static const RecordFields<ActivitiesModel> &fields();
    // Throws RecordError when a date or id list is not a text.
    static ActivitiesModel fromJson(const Json &j);
    // The fourteen keys; dates as ISO-8601 text, the id lists without empty entries.
    Json toJson() const;

    // The lenient reader of the event dates: absent for nothing, an empty text, the backend's
    // zero date ("0000-00-00", logged as ignored) or a text that is no ISO-8601 date (logged).
    // Out-of-range parts roll over (day 42 of January is 11 February).
    static std::optional<QDateTime> parseDateTime(const QString &text);
    // "2024-05-01T08:30:00.000", with a final "Z" for UTC values.
    static QString isoText(const QDateTime &dt);
    // isoText of a date-time that may be absent ("" when absent).
    static QString isoText(const std::optional<QDateTime> &dt) { return dt ? isoText(*dt) : QString(); }

    bool operator==(const ActivitiesModel &o) const = default;
};

struct ActivitiesTaskModel {
    QString ID; // the nine texts: null when absent
    QString aID;
    QString title;
    QString description;
    QString dateStart; // "date_start" as the backend sent it
    QString dateEnd;
    QString status; // "1" done, anything else open
    QString tID;
    QString SID;
    QStringList TDetails; // split at ",", empty pieces dropped

    bool isDone() const { return status == QLatin1String("1"); }

    static const RecordFields<ActivitiesTaskModel> &fields();
    // Throws RecordError when a text key holds another kind of value.
    static ActivitiesTaskModel fromJson(const Json &j);
    Json toMap() const;
    QString toJson() const; // the JSON text of toMap

    bool operator==(const ActivitiesTaskModel &o) const = default;
};
