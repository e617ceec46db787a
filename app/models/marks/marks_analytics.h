#pragma once
// The figures of the marks analytics dashboard, worked out from the "getMarksOverview" and
// "getClassMarksStatus" replies as held: subject averages, pass rates and top learners, the class
// average, the top and focus subjects, the seven achievement bands, capture coverage per grade and
// the performance colours.
//
// Trend lines are drawn only from figures the replies carry: a subject map's "trend" and the
// summary's "trend" (per-term percentages, oldest first). A reply without them has no trend.
#include <QColor>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"

struct SubjectMetric {
    QString subjectName;
    double average = 0;
    double passRate = 0;
    QString topLearner;
    double topMark = 0;
    QList<double> trend; // real per-term figures only; empty when the reply carries none
    QColor accent;
    QString subjectId;
};

struct PerformanceBand {
    QString shortLabel;
    QString rangeKey;
    QString levelName;
};

struct GradeMiniMetric {
    QString grade; // "0" for Grade R
    double value = 0;
};

namespace MarksAnalytics {
// One metric per subject with an id, sorted by average, highest first (equal averages keep the
// subjects' order).
QList<SubjectMetric> subjectMetrics(const Json &subjects, const Json &learners);
// The summary's "schoolAverage" when above 0, else the mean of the positive subject averages.
double classAverage(const Json &analytics, const QList<SubjectMetric> &metrics);
std::optional<SubjectMetric> topSubject(const QList<SubjectMetric> &metrics);
std::optional<SubjectMetric> focusSubject(const QList<SubjectMetric> &metrics);
QColor subjectAccent(const QString &name);

const QList<PerformanceBand> &bands();
// Range key -> count: the analytics' own "distribution" when it gives any entry, else the
// learners' overall averages counted per band (0 and below not counted).
QHash<QString, int> distributionCounts(const Json &analytics, const Json &learners);
// Capture coverage per grade (the six lowest grades), or one row of the selected grade with the
// class average when the class status has none.
QList<GradeMiniMetric> gradeMiniMetrics(const Json &classes, int selectedGrade, double classAverage);

int learnerCount(const Json &analytics, const Json &learners);
int atRiskCount(const Json &analytics);
int missingMarks(const Json &analytics);
// The summary's real trend of the class average; empty when it carries none.
QList<double> classTrend(const Json &analytics);

QString gradeLabel(int grade);
QString termLabel(int term, const QStringList &termNames);
QColor performanceColor(double value);
QPair<QColor, QColor> performanceGradient(double value);
// Whole-number percentage text ("63%"), halves away from zero.
QString percentText(double value);
} // namespace MarksAnalytics
