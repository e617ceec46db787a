#pragma once
// The rules the marks screens share: which key identifies a learner in marks, how typed marks are
// limited, a learner's weighted total over a criterion's sub-tasks, the weighting check, term
// names and the CAPS achievement level.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

#include "models/learners/learners_modal.h"
#include "models/marks/subject_criterion_model.h"

namespace MarkRules {
// The SA-SAMS number when present, not empty and not "0"; else the admission number when not
// empty; else the learner's ID ("" when the learner has none of them).
QString markKey(const LearnersModal &learner);

// A plain decimal number ("12", "12.5", ".5", "-3"; blanks around allowed); none otherwise.
std::optional<double> number(const QString &text);
// "A" in either case, or "-1": the learner was absent.
bool isAbsent(const QString &text);
// A whole value without decimals, anything else with one decimal (68, 37.5); one that rounds to
// a whole number at one decimal is written whole (49.99999 is 50).
QString wholeOrOneDecimal(double value);

// What a criterion mark field holds after the user typed `text` (limit: the criterion's score).
// A number above the score becomes the score; a negative number becomes 0; a decimal comma is
// read as a point; "-1" (absent) stays. Other text stays as typed.
QString limitCriterionMark(const QString &text, std::optional<int> score);
// A share of learners done as the criteria bar shows it: "58%".
QString completionText(double fraction);
// A task's weighting on its card and chip: "40%" or "12.5%"; nothing when 0 or less.
QString weightingPercent(double weighting);
// What a sub-task mark field holds after the user typed `text` (limit: the sub-task's raw mark):
// "a" becomes "A"; other text keeps only the digits 0 to 9 and "." (a comma read as a point); a number
// above the maximum becomes the maximum as it is (12.55 stays 12.55), a negative one 0.
QString limitSubTaskMark(const QString &text, const std::optional<QString> &rawMark);
// The first marks page: the text read as a whole number (0 when it is not one) and held to the score.
QString limitWholeMark(const QString &text, std::optional<int> score);

// One learner's total over a grouped criterion's sub-tasks.
struct GroupedTotal {
    int entered = 0;                     // sub-tasks with a mark (absent included)
    int criterionScore = 100;            // the first row's score
    QStringList missing;                 // names of sub-tasks without a mark ("?" for a nameless one)
    std::optional<double> weightedTotal; // none when no weighted sub-task counts
    int subTaskCount = 0;
    enum class State { None, Partial, Complete };
    State state() const {
        return entered == 0 ? State::None : entered >= subTaskCount ? State::Complete : State::Partial;
    }
    // "68/100", "37.5/50", or "2/3" without a weighted total.
    QString chipText() const;
};
// `markOf(row)` gives the learner's field text of that sub-task row ("" when none).
template <class MarkOf>
GroupedTotal groupedTotal(const QList<SubjectCriterionModel> &rows, MarkOf markOf);

// The sum of the weightings counts as 100 when it is less than 1 away from it.
bool weightingComplete(double total);

// Terms.
int termCount(const std::optional<bool> &customMarksEnabled, const std::optional<int> &marksTerms);
QString termDisplayName(const std::optional<QStringList> &termNames, int index, const QString &word = QStringLiteral("Term"));
// Reads "marks_term_names": none unless it is a JSON text holding a list of texts; throws
// std::exception on undecodable JSON or an element that is not text.
std::optional<QStringList> readTermNames(const Json &value);

// The CAPS achievement level 1 to 7 of a percentage (rounded half away from zero).
int capsLevel(double percentage);

// Rows grouped by criterion id in order of first appearance (rows without one left out).
QList<QPair<int, QList<SubjectCriterionModel>>> groupAssignmentsByCriterionId(const QList<SubjectCriterionModel> &rows);

// A term's rows split into grouped criteria and single rows. `singleRowWithActivity`: a
// criterion of one row that names a sub-task counts as grouped (the capture page) or not (the
// first marks page).
struct CriteriaSplit {
    QList<QPair<int, QList<SubjectCriterionModel>>> grouped;
    QList<SubjectCriterionModel> single;
};
CriteriaSplit splitCriteria(const QList<SubjectCriterionModel> &rows, bool singleRowWithActivity);

// A weighting as sent: the typed number (a decimal comma read as a point) in its shortest form
// with at least one decimal (40 -> "40.0", 12.5 -> "12.5"); none when it is not a number.
std::optional<QString> realText(const QString &typed);
// What is wrong with a typed weighting, a task's share of the term (a number from 0 to 100, a
// decimal comma read as a point), said under the dialog's fields; none when it is usable or blank.
std::optional<QString> weightingProblem(const QString &typed);
// What is wrong with a typed maximum (a task's "Max Score" is a whole number, a sub-task's any
// number; either above 0), said under the dialog's fields; none when it is usable or blank.
std::optional<QString> maxScoreProblem(const QString &typed, bool whole);
// A sub-task's typed weight as sent: trimmed, a decimal comma read as a point ("12,5" -> "12.5");
// none when it is not a number of 0 or more. The learner's total reads the weight back as a
// number, so one it cannot read would leave the sub-task out of it.
std::optional<QString> subTaskWeightText(const QString &typed);
QString subTaskWeightProblem();
// A stored weighting in that same form, for a field that may be saved back unchanged (33.333
// stays "33.333", not a rounded "33.3").
QString weightingText(double weighting);

// Grade labels: "Grade R" is "0", "Grade 10" is "10".
QString gradeNumber(const QString &label);
QString gradeLabel(const QString &grade);
QStringList gradeLabels();
// Marks sent or held (term or payload -> task -> learner -> mark) as a console line shows them: how
// many marks in how many tasks, never whose or which ("12 marks in 2 tasks").
QString markCountsForLog(const Json &marks);
} // namespace MarkRules

template <class MarkOf>
MarkRules::GroupedTotal MarkRules::groupedTotal(const QList<SubjectCriterionModel> &rows, MarkOf markOf) {
    GroupedTotal t;
    t.subTaskCount = int(rows.size());
    double weightSum = 0, weightedSum = 0;
    for (const SubjectCriterionModel &row : rows) {
        const QString text = markOf(row).trimmed();
        if (text.isEmpty()) {
            t.missing << (row.hasActivity() ? *row.activity : QStringLiteral("?"));
            continue;
        }
        ++t.entered;
        if (isAbsent(text))
            continue;
        const auto mark = number(text);
        if (!mark)
            continue;
        const double raw = number(row.rawMark.value_or(QString())).value_or(0);
        const double weight = number(row.weight.value_or(QString())).value_or(0);
        if (raw > 0 && weight > 0) {
            weightSum += weight;
            weightedSum += *mark / raw * weight;
        }
    }
    if (!rows.isEmpty() && rows.first().criterionScore)
        t.criterionScore = *rows.first().criterionScore;
    if (weightSum > 0)
        t.weightedTotal = weightedSum / weightSum * t.criterionScore;
    return t;
}
