#include "models/marks/marks_analytics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "utils/type_util.h"

namespace marks_analytics_detail {
// Every lookup below goes through here, and callers take a null result to mean the key has no
// value.
const Json &member(const Json &map, const char *key) { return TypeUtil::field(map, key); }
// Null becomes an empty text, so ids and names need only an isEmpty() test.
QString text(const Json &v) { return v.is_null() ? QString() : TypeUtil::textForm(v); }
// Reads null and unreadable values alike as 0. Where a missing mark must differ from a mark of 0,
// as in subjectMetrics, parseDouble is called directly instead.
double real(const Json &v) { return TypeUtil::parseDouble(v).value_or(0); }
// Counts that may be malformed go through countOrNone first in gradeMiniMetrics; the summary
// figures come straight here.
int whole(const Json &v) { return v.is_null() ? 0 : TypeUtil::toInt32(v); }
// Absent, or a whole number an int holds (what whole() reads as it is).
bool countOrNone(const Json &v) {
    if (v.is_null())
        return true;
    const std::optional<qint64> n = TypeUtil::parseInt(v);
    // The range is compared while the number is still 64 bits wide, before anything narrows it to
    // int.
    return n && *n >= std::numeric_limits<int>::min() && *n <= std::numeric_limits<int>::max();
}
const Json &summary(const Json &analytics) { return member(analytics, "summary"); }

// A list of per-term percentages as the reply carries it; empty unless every item is a number.
QList<double> realList(const Json &v) {
    QList<double> out;
    if (!v.is_array())
        return out;
    for (const Json &x : v) {
        // One item that is not a number empties the whole list: dropping just that item would move
        // the later terms one place forward. So 55, null, 60 gives no trend at all.
        if (!x.is_number())
            return {};
        // Values outside a percentage's range are pulled to its ends, so 104 is held as 100.
        out << std::clamp(x.get<double>(), 0.0, 100.0);
    }
    return out;
}
} // namespace marks_analytics_detail

// The colour depends on the name alone, so a subject keeps it whatever its position in the list,
// and subjects with the same name share it.
QColor MarksAnalytics::subjectAccent(const QString &name) {
    static const QList<QColor> palette = {QColor(0x1E40AF), QColor(0x0E7490), QColor(0x059669), QColor(0x65A30D),
                                          QColor(0xD97706), QColor(0xDC2626), QColor(0xB45309), QColor(0x7C3AED),
                                          QColor(0x0F766E), QColor(0x1D4ED8)};
    if (name.isEmpty())
        return palette.first();
    quint32 h = 0;
    // The mask keeps the hash within 31 bits after each character. "AB" gives 65, then 66 + 65 *
    // 31 = 2081, and 2081 % 10 picks index 1.
    for (const QChar c : name)
        h = (quint32(c.unicode()) + h * 31u) & 0x7FFFFFFFu;
    // The divisor must equal the number of palette entries; a larger one would index past the end.
    return palette[int(h % 10)];
}

// For each subject this walks all learners once, gathering count, sum, passes and best mark
// together, then derives the averages. Malformed subjects and learners are skipped rather than
// failing the whole result.
QList<SubjectMetric> MarksAnalytics::subjectMetrics(const Json &subjects, const Json &learners) {
    using namespace marks_analytics_detail;
    QList<SubjectMetric> out;
    if (!subjects.is_array())
        return out;
    for (const Json &s : subjects) {
        if (!s.is_object())
            continue;
        const QString id = text(member(s, "SubjectId"));
        if (id.isEmpty())
            continue;
        const Json &nameValue = member(s, "SubjectName");
        SubjectMetric m;
        m.subjectId = id;
        m.subjectName = nameValue.is_null() ? QStringLiteral("Subject") : text(nameValue);
        int count = 0, passes = 0;
        double sum = 0, best = 0;
        QString top;
        if (learners.is_array()) {
            // A learner's "subjects" object is keyed by the subject id in text form, so the id is
            // converted once, before the learner loop.
            const std::string key = id.toStdString();
            for (const Json &l : learners) {
                if (!l.is_object())
                    continue;
                const Json &subs = member(l, "subjects");
                if (!subs.is_object() || !subs.contains(key))
                    continue;
                const Json &entry = subs[key];
                // Only a real boolean true counts; a learner whose flag is missing or of another
                // type stays out of the count, the average and the pass rate.
                const Json &has = member(entry, "hasMarks");
                if (!has.is_boolean() || !has.get<bool>())
                    continue;
                // A percentage that is absent or no number is no mark: taken as 0 it pulled the
                // average down and counted as a fail.
                const std::optional<double> read = TypeUtil::parseDouble(member(entry, "weightedPercent"));
                if (!read)
                    continue;
                const double p = *read;
                // With best starting at 0, "at least" lets a mark of 0 still name a top learner.
                // On a tie the later learner in the list replaces the earlier one.
                if (p >= best) {
                    best = p;
                    top = (text(member(l, "name")) + QLatin1Char(' ') + text(member(l, "surname"))).trimmed();
                }
                ++count;
                sum += p;
                // A pass starts at exactly 40, tested on the unrounded percentage, so 39.9 is not
                // a pass.
                if (p >= 40)
                    ++passes;
            }
        }
        // With no counted learner the figures stay 0 and the top learner is "-", which also avoids
        // dividing by zero.
        m.average = count ? sum / count : 0;
        m.passRate = count ? double(passes) / count * 100 : 0;
        m.topLearner = count && !top.isEmpty() ? top : QStringLiteral("-");
        m.topMark = count ? best : 0;
        m.trend = realList(member(s, "trend"));
        m.accent = subjectAccent(m.subjectName);
        out << m;
    }
    // topSubject and focusSubject take their answer from this descending order without sorting
    // again.
    std::stable_sort(out.begin(), out.end(), [](const SubjectMetric &a, const SubjectMetric &b) { return a.average > b.average; });
    return out;
}

double MarksAnalytics::classAverage(const Json &analytics, const QList<SubjectMetric> &metrics) {
    using namespace marks_analytics_detail;
    const double school = real(member(summary(analytics), "schoolAverage"));
    if (school > 0)
        return school;
    // Each subject weighs the same however many learners it has, and one averaging 0 is left out:
    // 60, 40 and 0 give 50.
    double sum = 0;
    int n = 0;
    for (const SubjectMetric &m : metrics)
        if (m.average > 0) {
            sum += m.average;
            ++n;
        }
    return n ? sum / n : 0;
}

// Needs the descending order of subjectMetrics, where the first positive average is the highest.
// None when no subject has one.
std::optional<SubjectMetric> MarksAnalytics::topSubject(const QList<SubjectMetric> &metrics) {
    for (const SubjectMetric &m : metrics)
        if (m.average > 0)
            return m;
    return std::nullopt;
}

// Reads the same list from its end, so it finds the lowest positive average. With a single such
// subject it returns the one topSubject returns.
std::optional<SubjectMetric> MarksAnalytics::focusSubject(const QList<SubjectMetric> &metrics) {
    for (auto it = metrics.crbegin(); it != metrics.crend(); ++it)
        if (it->average > 0)
            return *it;
    return std::nullopt;
}

// The order is part of the contract: distributionCounts picks a band by its index here and uses
// its range key in the result.
const QList<PerformanceBand> &MarksAnalytics::bands() {
    static const QList<PerformanceBand> table = {
        {QStringLiteral("<30"), QStringLiteral("0-29%"), QStringLiteral("Not Achieved")},
        {QStringLiteral("30s"), QStringLiteral("30-39%"), QStringLiteral("Elementary")},
        {QStringLiteral("40s"), QStringLiteral("40-49%"), QStringLiteral("Moderate")},
        {QStringLiteral("50s"), QStringLiteral("50-59%"), QStringLiteral("Adequate")},
        {QStringLiteral("60s"), QStringLiteral("60-69%"), QStringLiteral("Substantial")},
        {QStringLiteral("70s"), QStringLiteral("70-79%"), QStringLiteral("Meritorious")},
        {QStringLiteral("80+"), QStringLiteral("80-100%"), QStringLiteral("Outstanding")},
    };
    return table;
}

QHash<QString, int> MarksAnalytics::distributionCounts(const Json &analytics, const Json &learners) {
    using namespace marks_analytics_detail;
    QHash<QString, int> out;
    const Json &given = member(analytics, "distribution");
    // Counts from the reply are taken as given, even when they are 0, and a repeated range keeps
    // its last count.
    if (given.is_array())
        for (const Json &e : given)
            if (e.is_object())
                out.insert(text(member(e, "range")), whole(member(e, "count")));
    if (!out.isEmpty())
        return out;
    if (!learners.is_array())
        return out;
    for (const Json &l : learners) {
        if (!l.is_object())
            continue;
        const double avg = real(member(l, "overallAverage"));
        if (avg <= 0)
            continue;
        // Each limit belongs to the band above it and nothing is rounded, so 39.5 falls in
        // "30-39%" and 40 in "40-49%".
        const int band = avg < 30 ? 0 : avg < 40 ? 1 : avg < 50 ? 2 : avg < 60 ? 3 : avg < 70 ? 4 : avg < 80 ? 5 : 6;
        // A band nobody falls in gets no key, so a reader has to take a missing key as 0.
        out[bands()[band].rangeKey] += 1;
    }
    return out;
}

// Classes are first summed per grade, then turned into percentages, sorted and cut to six.
QList<GradeMiniMetric> MarksAnalytics::gradeMiniMetrics(const Json &classes, int selectedGrade, double classAverage) {
    using namespace marks_analytics_detail;
    QStringList order;
    // Per grade, learners first and learners with marks second, in 64 bits so that adding int
    // counts cannot overflow.
    QHash<QString, QPair<qint64, qint64>> sums;
    if (classes.is_array())
        for (const Json &c : classes) {
            if (!c.is_object())
                continue;
            const Json &g = member(c, "grade");
            const QString key = text(g.is_null() ? member(c, "Grade") : g);
            if (key.isEmpty())
                continue;
            // A count sent but not a number (or past int's range) leaves its class out: taken as
            // 0, a class of "n/a" learners with 6 marked made its grade's coverage read above 100%.
            const Json &learnerCount = member(c, "learnerCount");
            const Json &withMarks = member(c, "learnersWithMarks");
            if (!countOrNone(learnerCount) || !countOrNone(withMarks))
                continue;
            // The hash has no order of its own; this list remembers which grade came first, so the
            // stable sort below has a defined order for equal keys.
            if (!sums.contains(key))
                order << key;
            auto &s = sums[key];
            // Summing before dividing weighs classes by size: 15 of 30 and 10 of 10 give 25 of 40,
            // or 62.5, not the 75 a mean of the two percentages would give.
            s.first += whole(learnerCount);
            s.second += whole(withMarks);
        }
    QList<GradeMiniMetric> rows;
    for (const QString &key : order) {
        const auto s = sums.value(key);
        // A grade without learners has no coverage to show and would divide by zero.
        if (s.first == 0)
            continue;
        rows.append({key, double(s.second) / double(s.first) * 100});
    }
    // A grade that is not a whole number sorts as -1, ahead of grade 0.
    auto gradeNumber = [](const QString &k) {
        bool ok = false;
        const int n = k.toInt(&ok);
        return ok ? n : -1;
    };
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const GradeMiniMetric &a, const GradeMiniMetric &b) { return gradeNumber(a.grade) < gradeNumber(b.grade); });
    if (rows.isEmpty())
        return {GradeMiniMetric{QString::number(selectedGrade), classAverage}};
    // Cut only after sorting, so the lowest grades remain; fewer than six rows are returned as
    // they are.
    return rows.mid(0, 6);
}

int MarksAnalytics::learnerCount(const Json &analytics, const Json &learners) {
    using namespace marks_analytics_detail;
    const Json &total = member(summary(analytics), "totalLearners");
    // A total that is present wins even when it is 0; only a null one falls back to the length of
    // the learner list.
    if (!total.is_null())
        return whole(total);
    return learners.is_array() ? int(learners.size()) : 0;
}

int MarksAnalytics::atRiskCount(const Json &analytics) {
    return marks_analytics_detail::whole(marks_analytics_detail::member(marks_analytics_detail::summary(analytics), "atRiskCount"));
}

int MarksAnalytics::missingMarks(const Json &analytics) {
    return marks_analytics_detail::whole(
        marks_analytics_detail::member(marks_analytics_detail::summary(analytics), "missingMarksCount"));
}

QList<double> MarksAnalytics::classTrend(const Json &analytics) {
    return marks_analytics_detail::realList(marks_analytics_detail::member(marks_analytics_detail::summary(analytics), "trend"));
}

QString MarksAnalytics::gradeLabel(int grade) {
    return grade == 0 ? QStringLiteral("Grade R") : QStringLiteral("Grade ") + QString::number(grade);
}

QString MarksAnalytics::termLabel(int term, const QStringList &termNames) {
    // Terms count from 1 and the list from 0. A term outside the list gets the plain "Term 5"
    // form.
    if (term >= 1 && term <= termNames.size())
        return termNames[term - 1];
    return QStringLiteral("Term ") + QString::number(term);
}

// The limits test the unrounded value, so 69.6 gets the middle colour although percentText writes
// it as "70%".
QColor MarksAnalytics::performanceColor(double v) {
    return v >= 70 ? QColor(0x059669) : v >= 50 ? QColor(0xD97706) : QColor(0xDC2626);
}

// Uses the limits of performanceColor and ends each gradient in that function's colour, so the two
// have to change together.
QPair<QColor, QColor> MarksAnalytics::performanceGradient(double v) {
    if (v >= 70)
        return {QColor(0x047857), QColor(0x059669)};
    if (v >= 50)
        return {QColor(0xB45309), QColor(0xD97706)};
    return {QColor(0xB91C1C), QColor(0xDC2626)};
}

// Converting to an integer after rounding keeps decimals and exponents out of the text.
QString MarksAnalytics::percentText(double v) { return QString::number(qint64(std::round(v))) + QLatin1Char('%'); }
