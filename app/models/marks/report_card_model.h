#pragma once
// A learner's report card for one data year as the backend compiles it: the learner, the year's
// report terms with their release state, per term the subjects with their final percentage and
// symbol, per subject the criteria and per criterion the activities. Read once from the reply
// and never written back. A list key holding anything but a list makes the whole reply
// unreadable (RecordError).
//
// ReportCardRules holds what the report card page derives: levels, colours, the overall figure,
// initials, trends, and the saved file's name.
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

#include "core/json.h"

// Marks are read as numbers, halves included: a sub-task's 7.5 is a mark, not "no mark".
struct ActivityMarkModel {
    QString name;
    std::optional<double> rawMark;
    double maxMark = 0;
    bool absent = false;
    static ActivityMarkModel fromJson(const Json &j);
};

struct CriterionMarkModel {
    QString description;
    std::optional<double> mark;
    double maxScore = 0;
    std::optional<double> percent;
    double weighting = 0;
    QList<ActivityMarkModel> activities;
    static CriterionMarkModel fromJson(const Json &j);
};

struct SubjectMarkModel {
    int subjectId = 0;
    QString subjectName;
    std::optional<double> weightedPercent;
    std::optional<QString> symbol;
    bool hasMarks = false;
    QList<CriterionMarkModel> criteria;
    static SubjectMarkModel fromJson(const Json &j);
    // Has marks and a percentage.
    bool marked() const { return hasMarks && weightedPercent.has_value(); }
};

struct ReportTermModel {
    QString name;
    int term = 0;
    bool released = false;
    QList<SubjectMarkModel> subjects;
    static ReportTermModel fromJson(const Json &j);
    bool hasMarks() const;
};

struct ReportCardLearnerModel {
    QString name;
    QString surname;
    int grade = 0;
    QString toelatingsnommer;
    static ReportCardLearnerModel fromJson(const Json &j);
    QString fullName() const { return name + QLatin1Char(' ') + surname; }
};

struct ReportCardModel {
    ReportCardLearnerModel learner;
    QString year;
    QList<ReportTermModel> terms;
    static ReportCardModel fromJson(const Json &j);
};

struct OverallSnapshot {
    std::optional<double> mark;
    std::optional<QString> symbol;
    int term = 0;
};

namespace ReportCardRules {
// "1" to "7" from a percentage (80 or more "7", under 30 "1"), from the unrounded value.
QString level(double percentage);
QColor symbolColor(const QString &symbol);
QColor subjectAccent(const QString &rawName);
// Drops a trailing bracketed grade ("(Gr 10)", "(Grade 9)") and trims.
QString cleanSubjectName(const QString &name);
// Whole number, halves away from zero.
QString rounded(double value);

QList<ReportTermModel> releasedTerms(const ReportCardModel &report);
QList<ReportTermModel> eligibleTerms(const ReportCardModel &report);
// The term at the index (clamped); none without terms.
std::optional<ReportTermModel> selectedTerm(const ReportCardModel &report, int index);
// The selected term when released, else the first released term.
std::optional<ReportTermModel> shownTerm(const ReportCardModel &report, int index);
OverallSnapshot overall(const ReportCardModel &report, int index);
QString initials(const QString &fullName);
// One value per term of the report: the subject's percentage where the term is released and the
// subject is marked there.
QList<std::optional<double>> trend(const ReportCardModel &report, int subjectId);
// The card symbol: the backend's, else the level of the percentage, else "-".
QString cardSymbol(const SubjectMarkModel &subject);

// The learner's photo on the backend's photo proxy, for the school the report is read at; empty
// without an admission number or without a session token (the proxy answers nothing without one).
QString photoUrl(const QString &admissionNumber, const QString &schoolId);

// "ReportCard_<term>_<year>.pdf" with the term name and year reduced to safe base names.
QString fileName(const QString &termName, const QString &year);
QString shareSubject(const QString &termName, const QString &year);
// A document address that may be fetched: https, or http on this machine only (URLS::isFetchableAddress).
bool usableAddress(const QUrl &url);
// The body starts like a PDF document.
bool looksLikePdf(const QByteArray &body);
} // namespace ReportCardRules
