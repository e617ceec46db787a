#pragma once
// What the learner sheet shows about one learner, as plain values: the status colour and icon,
// the grade chip, the initials, the figures, when "Back At School" is offered, the week whose
// activity is listed and how each activity reads on the timeline.
#include <QDate>
#include <QList>
#include <QString>
#include <QtGlobal>

#include "models/activities/daily_activities_model.h"
#include "models/learners/learners_modal.h"

namespace LearnerSheetRules {
constexpr quint32 kRed = 0xFFDC2626;
constexpr quint32 kAmber = 0xFFD97706;
constexpr quint32 kGreen = 0xFF059669;
constexpr quint32 kBlue = 0xFF3279B6;
constexpr quint32 kGrey = 0xFF94A3B8;
constexpr int kTimelineEntries = 5;

// By the flags first, then by the (status) text: red for absences, amber for out of class, else green.
quint32 statusColor(const LearnersModal &l, const QString &statusText);
enum class StatusIcon { Cross, Clock, Check };
StatusIcon statusIcon(const QString &statusText);

// "Grade <register class>", else "Grade <grade>", else "Grade -".
QString gradeLabel(const LearnersModal &l);
// The first letters of the first two words, upper-cased; "?" without any word.
QString initials(const QString &displayName);
// The figures: "Absent", "Present" or "-"; the learner's place in the class list ("2 / 30").
QString attendanceValue(const LearnersModal &l);
QString positionValue(const LearnersModal &l, const QList<LearnersModal> &list);
// "Back At School" is offered while the learner is absent, on a slip or signed out.
bool offersBackAtSchool(const LearnersModal &l);
// The key of the learner's photo: the admission number, else the id, else "".
QString photoKey(const LearnersModal &l);

// Monday of today's week to today, "yyyy-MM-dd".
struct Week {
    QString start;
    QString end;
};
Week weekOf(const QDate &today);
quint32 activityDotColor(const DailyActivitiesModel &a);
// "Mon 9 Mar, 10:15", or "Recent" without a start time.
QString activityTimeLabel(const DailyActivitiesModel &a);
// The description, then " by " and the title and teacher's names that are not empty.
QString activityText(const DailyActivitiesModel &a);
} // namespace LearnerSheetRules
