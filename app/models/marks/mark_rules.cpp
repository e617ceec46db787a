/*
 * Holds the rules for marks: which key a learner's marks go under, how typed marks, weightings and
 * maximum scores are checked or limited, and how totals, terms, grades and levels are worded.
 * Typed text goes through number(), except in limitWholeMark, which parses whole numbers itself.
 * The limit functions return the text to keep, while the problem functions return a message, or
 * nothing when there is none to report. Criterion rows are grouped by id first and then split into
 * grouped and single ones. The functions share no state.
 */
#include "models/marks/mark_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace mark_rules_detail {
QString wholeText(double v) { return QString::number(qint64(std::llround(v))); }
// Infinity equals its own floor, so it needs the separate finite test; NaN already fails the
// comparison.
bool isWhole(double v) { return std::floor(v) == v && std::isfinite(v); }
} // namespace mark_rules_detail

// A SAMS number of "0" counts as none. With samsNr "0", toelatingsnommer "1042" and id "7" the key
// is "1042". The last fallback turns a null id into an empty text, so the key is never null.
QString MarkRules::markKey(const LearnersModal &l) {
    if (!l.samsNr.isEmpty() && l.samsNr != QLatin1String("0"))
        return l.samsNr;
    if (!l.toelatingsnommer.isEmpty())
        return l.toelatingsnommer;
    return l.id.isNull() ? QString(QLatin1String("")) : l.id;
}

std::optional<double> MarkRules::number(const QString &text) {
    // An optional sign, ASCII digits with at most one point, and at least one digit.
    const QStringView t = QStringView(text).trimmed();
    qsizetype i = t.startsWith(u'+') || t.startsWith(u'-') ? 1 : 0;
    bool digit = false, point = false;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (c == u'.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (!digit)
        return std::nullopt;
    return t.toDouble();
}

bool MarkRules::isAbsent(const QString &text) {
    const QString t = text.trimmed();
    return t.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0 || t == QLatin1String("-1");
}

QString MarkRules::wholeOrOneDecimal(double value) {
    if (mark_rules_detail::isWhole(value))
        return mark_rules_detail::wholeText(value);
    // A sum that is whole but off by the last binary digit (1/3 x 50 + 2/3 x 50 is 49.99999...)
    // reads as the whole number, not "50.0".
    const QString text = QString::number(value, 'f', 1);
    // Anything that rounds to a whole number loses its ".0" as well: 12.04 reads "12", while 12.34
    // reads "12.3".
    return text.endsWith(QLatin1String(".0")) ? text.chopped(2) : text;
}

// With a score of 50, "62" becomes "50", "12,5" becomes "12.5" and "-3" becomes "0". Text that is
// not a number, such as "A", comes back exactly as typed, and without a score there is no upper
// limit.
QString MarkRules::limitCriterionMark(const QString &typed, std::optional<int> score) {
    QString text = typed.trimmed();
    if (text.isEmpty())
        return text; // blanks are no mark
    if (text == QLatin1String("-1"))
        return text; // absent, as the backend writes it: not a mark of 0
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    const auto v = number(text);
    if (!v)
        return typed;
    if (*v < 0)
        return QStringLiteral("0");
    if (score && *v > std::max(*score, 0)) // a stored maximum below 0 makes no mark below 0
        return QString::number(std::max(*score, 0));
    return text;
}

QString MarkRules::limitSubTaskMark(const QString &typed, const std::optional<QString> &rawMark) {
    QString text = typed.trimmed();
    if (text.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("A");
    if (text == QLatin1String("-1"))
        return text; // absent, as the backend writes it
    // Only text that is not yet a number is filtered: "7,5" becomes "7.5" and "1x2" becomes "12".
    // A valid "-4" skips this, keeps its sign and is caught by the test below 0.
    if (!text.isEmpty() && !number(text)) {
        QString kept;
        for (QChar c : text) {
            if (c == QLatin1Char(','))
                c = QLatin1Char('.');
            if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')) // plain digits: "٣" or "３" is no mark
                kept += c;
        }
        text = kept;
        if (!number(text))
            return text; // e.g. "1.2.3": left for the next keystroke
    }
    if (text.isEmpty())
        return text;
    // The dereference holds because text that is empty or no number has already returned.
    const double v = *number(text);
    if (v < 0)
        return QStringLiteral("0");
    // A raw mark that is missing or not a number sets no limit.
    const auto max = number(rawMark.value_or(QString()));
    if (max && v > std::max(*max, 0.0)) {
        // The maximum itself: rounded to one decimal, 12.55 became 12.6, a mark above it.
        const double limit = std::max(*max, 0.0);
        // Fifteen significant digits keep the maximum as it was given, so 12.55 stays "12.55" and
        // 40 is "40".
        return mark_rules_detail::isWhole(limit) ? mark_rules_detail::wholeText(limit) : QString::number(limit, 'g', 15);
    }
    return text;
}

// With a score of 20, "25" becomes "20". Text such as "abc" counts as 0, which is never above the
// limit, so it comes back as typed.
QString MarkRules::limitWholeMark(const QString &typed, std::optional<int> score) {
    bool ok = false;
    const qint64 v = typed.toLongLong(&ok);
    // A stored maximum below 0 makes no mark below 0 (every mark typed became that negative one).
    if (score && (ok ? v : 0) > std::max(*score, 0))
        return QString::number(std::max(*score, 0));
    return typed;
}

QString MarkRules::GroupedTotal::chipText() const {
    // Shows the points reached when there is a weighted total, as in "34.5/50", and otherwise how
    // many sub-tasks have been entered, as in "2/3".
    if (weightedTotal)
        return wholeOrOneDecimal(*weightedTotal) + QLatin1Char('/') + QString::number(criterionScore);
    return QString::number(entered) + QLatin1Char('/') + QString::number(subTaskCount);
}

// Leaves room for rounded shares such as three times 33.3, which make 99.9. The bounds are
// exclusive: 99 and 101 are not complete.
bool MarkRules::weightingComplete(double total) { return std::fabs(total - 100.0) < 1.0; }

// The stored count matters only when custom terms are switched on: 3 terms without the switch
// still give 4.
int MarkRules::termCount(const std::optional<bool> &custom, const std::optional<int> &terms) {
    if (custom.value_or(false))
        return terms.value_or(4);
    return 4;
}

QString MarkRules::termDisplayName(const std::optional<QStringList> &names, int index, const QString &word) {
    // The index counts from 0. Past the end of the names the number takes over: the word "Term"
    // and index 2 give "Term 3".
    if (names && index >= 0 && index < names->size())
        return names->at(index);
    return word + QLatin1Char(' ') + QString::number(index + 1);
}

// The list arrives as JSON inside a text. A value that is not text means no names, whereas text
// that does not hold a list of texts throws, so the two cases stay apart for the caller.
std::optional<QStringList> MarkRules::readTermNames(const Json &value) {
    if (!value.is_string())
        return std::nullopt;
    const Json list = parseJson(QByteArray::fromStdString(value.get<std::string>())); // throws on undecodable text
    if (!list.is_array())
        throw std::runtime_error("marks_term_names is not a list");
    QStringList out;
    for (const Json &item : list) {
        if (!item.is_string())
            throw std::runtime_error("marks_term_names holds a value that is not text");
        out << item.get<QString>();
    }
    return out;
}

int MarkRules::capsLevel(double percentage) {
    // Rounding comes before the bands, so 79.5 reaches level 7 while 79.4 stays at 6.
    const double p = std::round(percentage); // halves away from zero
    if (p >= 80)
        return 7;
    if (p >= 70)
        return 6;
    if (p >= 60)
        return 5;
    if (p >= 50)
        return 4;
    if (p >= 40)
        return 3;
    if (p >= 30)
        return 2;
    return 1;
}

// Groups stand in the order their id is first met, which is why a list is searched and no map is
// used: ids 4, 7, 4 give group 4 with two rows, then group 7 with one. Rows without an id are left
// out.
QList<QPair<int, QList<SubjectCriterionModel>>> MarkRules::groupAssignmentsByCriterionId(const QList<SubjectCriterionModel> &rows) {
    QList<QPair<int, QList<SubjectCriterionModel>>> out;
    for (const SubjectCriterionModel &row : rows) {
        if (!row.criterionId)
            continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const auto &g) { return g.first == *row.criterionId; });
        if (it == out.end())
            out.append({*row.criterionId, {row}});
        else
            it->second.append(row);
    }
    return out;
}

// Each row lands on exactly one side. A group qualifies with more than one row, or with a single
// row that has an activity when the caller asks for that. Calling first() is sound because a group
// is created with its first row.
MarkRules::CriteriaSplit MarkRules::splitCriteria(const QList<SubjectCriterionModel> &rows, bool singleRowWithActivity) {
    CriteriaSplit split;
    for (const auto &g : groupAssignmentsByCriterionId(rows))
        if (g.second.size() > 1 || (singleRowWithActivity && g.second.first().hasActivity()))
            split.grouped.append(g);
    for (const SubjectCriterionModel &row : rows) {
        // Rows without a criterion id, which the grouping skipped, come back here as single ones.
        const bool inGroup = row.criterionId && std::any_of(split.grouped.begin(), split.grouped.end(),
                                                            [&](const auto &g) { return g.first == *row.criterionId; });
        if (!inGroup)
            split.single.append(row);
    }
    return split;
}

// Normalises a typed number to text with a decimal part: "7,5" gives "7.5" and "40" gives "40.0".
// The sign is not checked.
std::optional<QString> MarkRules::realText(const QString &typed) {
    QString t = typed.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const auto v = number(t);
    if (!v)
        return std::nullopt;
    return weightingText(*v);
}

std::optional<QString> MarkRules::subTaskWeightText(const QString &typed) {
    QString t = typed.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const auto v = number(t);
    if (!v || *v < 0)
        return std::nullopt;
    // The typed digits are kept and not reformatted, so "+12,50" becomes "12.50".
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    return t;
}

QString MarkRules::subTaskWeightProblem() { return QStringLiteral("Weight must be a number, e.g. 50 or 12.5"); }

QString MarkRules::completionText(double fraction) {
    // Whole percents, never rounded up (99.6% done is not "100%"); 0.58 * 100 is 57.99... in
    // binary and still 58%.
    return QString::number(int(std::floor(fraction * 100 + 1e-9))) + QLatin1Char('%');
}

QString MarkRules::weightingPercent(double weighting) {
    // A weighting of 0 or below gives an empty text and not "0%".
    return weighting > 0 ? wholeOrOneDecimal(weighting) + QLatin1Char('%') : QString();
}

std::optional<QString> MarkRules::weightingProblem(const QString &typed) {
    if (typed.trimmed().isEmpty())
        return std::nullopt; // the dialogs' own rule decides about an empty weighting
    QString t = typed.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const auto v = number(t);
    if (!v)
        return QStringLiteral("Weighting must be a number, e.g. 40 or 12.5");
    // Below 0 or above 100 a task takes from the others' share, and the term's total is no total.
    if (*v < 0 || *v > 100)
        return QStringLiteral("Weighting must be from 0 to 100, e.g. 40 or 12.5");
    return std::nullopt;
}

// A comma is not turned into a point here, so "12,5" is reported. In whole mode "40.0" passes,
// since the value counts and not the spelling, and the upper bound keeps it within int.
std::optional<QString> MarkRules::maxScoreProblem(const QString &typed, bool whole) {
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return std::nullopt; // the dialogs' own rule decides about an empty maximum
    const auto v = number(t);
    if (whole && !(v && *v > 0 && mark_rules_detail::isWhole(*v) && *v <= std::numeric_limits<int>::max()))
        return QStringLiteral("Max Score must be a whole number above 0, e.g. 100");
    if (!whole && !(v && *v > 0))
        return QStringLiteral("Max Score must be a number above 0, e.g. 100 or 12.5");
    return std::nullopt;
}

QString MarkRules::weightingText(double weighting) {
    // Fifteen digits hide binary noise, so 0.1 + 0.2 reads "0.3". Whole values then gain ".0", but
    // exponent forms such as "1e+20" are left alone.
    QString out = QString::number(weighting, 'g', 15);
    if (!out.contains(QLatin1Char('.')) && !out.contains(QLatin1Char('e')))
        out += QStringLiteral(".0");
    return out;
}

QString MarkRules::gradeNumber(const QString &label) {
    // This label has no digits to collect, so it is handled first. "Grade 10" gives "10", and any
    // other label without digits gives an empty text.
    if (label == QLatin1String("Grade R"))
        return QStringLiteral("0");
    QString digits;
    for (QChar c : label)
        if (c.isDigit())
            digits += c;
    return digits;
}

// The reverse of gradeNumber for the labels that gradeLabels lists.
QString MarkRules::gradeLabel(const QString &grade) {
    return grade == QLatin1String("0") ? QStringLiteral("Grade R") : QStringLiteral("Grade ") + grade;
}

QStringList MarkRules::gradeLabels() {
    QStringList out{QStringLiteral("Grade R")};
    for (int i = 1; i <= 12; ++i)
        out << QStringLiteral("Grade %1").arg(i);
    return out;
}

// Puts only totals in the text, never a mark or a learner's key. An entry that is not a map still
// counts as a task but adds no marks.
QString MarkRules::markCountsForLog(const Json &marks) {
    int count = 0, tasks = 0;
    for (const Json &byTask : marks) {
        if (!byTask.is_object())
            continue;
        for (const Json &byLearner : byTask) {
            ++tasks;
            count += byLearner.is_object() ? int(byLearner.size()) : 0;
        }
    }
    return QStringLiteral("%1 marks in %2 tasks").arg(count).arg(tasks);
}
