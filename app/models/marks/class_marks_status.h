#pragma once
// One class of the "getClassMarksStatus" reply as the marks overview reads it, the five status
// groups, the summary figures and the status filter.
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/json.h"

struct ClassMarksStatus {
    QString klasId;
    QString className;
    QString teacher;
    QString teacherId;
    Json grade;          // as received (handed to the mark setup page)
    QString classType;
    QString typeId;
    QString regKlas;     // "" when missing
    QString subjectIds;
    QStringList subjectNames;
    int learnerCount = 0;
    bool hasSubjectLinked = false; // only JSON true counts
    bool hasMarksSetup = false;
    int criteriaCount = 0;
    int activityCount = 0;
    int learnersWithMarks = 0;
    int totalMarksEntered = 0;
    double marksCompletion = 0;

    static ClassMarksStatus fromJson(const Json &j);
    // "noSubject", "noSetup", "marksComplete", "setupDone" or "marksIncomplete".
    QString status() const;
    // learnerCount x criteriaCount when set up and both are above 0, else 0 (also past int's range).
    int expectedTotal() const;
    // "marksCompletion" with no decimals and "%"; a class not yet complete never reads "100%"
    // (99.6 shows as 99%, under "Marks Incomplete").
    QString completionText() const;
    QString gradeText() const;
    QColor accent() const;
};

struct MarksOverviewSummary {
    int totalClasses = 0;
    int classesWithoutSubject = 0;
    int classesWithSetup = 0;
    int classesWithoutSetup = 0;
    int totalLearners = 0; // each class (by class id) once, however many subject cards it has
    int classesWithMarks = 0;
};

struct StatusGroup {
    QString key;
    QString heading;
    QColor colour;
    QList<ClassMarksStatus> classes;
};

namespace MarksOverviewRules {
QList<ClassMarksStatus> read(const Json &classes);
MarksOverviewSummary summary(const QList<ClassMarksStatus> &classes);
// "all", "noSubject", "noSetup", "withSetup" or "withMarks" (anything else keeps all).
bool passes(const ClassMarksStatus &c, const QString &filter);
QList<ClassMarksStatus> filtered(const QList<ClassMarksStatus> &classes, const QString &filter);
int count(const QList<ClassMarksStatus> &classes, const QString &filter);
// The non-empty groups in their fixed order.
QList<StatusGroup> groups(const QList<ClassMarksStatus> &classes);
QColor statusColour(const QString &status);
} // namespace MarksOverviewRules
