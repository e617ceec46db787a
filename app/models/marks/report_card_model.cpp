/*
 * Parses the backend's report JSON into nested learner, term, subject, criterion and activity
 * values, then derives from them what a report card page shows. Parsing enters at
 * ReportCardModel::fromJson and descends through list(), which hands the nested readers an object
 * for each item. Scalars are read leniently: one that cannot be read becomes empty, 0 or false,
 * while a list key holding another kind throws RecordError. The rules keep no report state of
 * their own; they take the parsed report and, for the term pickers, an index that counts
 * unreleased terms too. photoUrl also needs the session token held in KvStore.
 */
#include "models/marks/report_card_model.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "models/marks/marks_analytics.h"
#include "models/marks/marks_export.h"
#include "models/record_fields.h"
#include "stores/kv_store.h"
#include "utils/formatters.h"
#include "utils/type_util.h"
#include "utils/urls.h"

namespace report_card_model_detail {
// Returns a reference, so the null fallback has to be static; a local one would be gone before the
// caller read it. Anything but an object reads as null for every key, which lets the readers go
// without checks of their own.
const Json &member(const Json &map, const char *key) {
    static const Json none;
    return map.is_object() ? TypeUtil::field(map, key) : none;
}
QString text(const Json &v) { return v.is_null() ? QString() : TypeUtil::textForm(v); }
// A whole number from the text form; none for anything else (12.5 included).
std::optional<int> integer(const Json &v) {
    if (v.is_null())
        return std::nullopt;
    bool ok = false;
    // toInt reports failure for an empty text, a fraction and a number past int's range, so " 10 "
    // gives 10 while "2147483648" gives none.
    const int n = TypeUtil::textForm(v).trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}
std::optional<double> real(const Json &v) {
    if (v.is_null())
        return std::nullopt;
    const QString t = TypeUtil::textForm(v).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}
// true, 1, "1" or "true": a term released with 1 is shown like one released with true.
bool flag(const Json &v) { return TypeUtil::toBool(v); }

template <class T>
QList<T> list(const Json &map, const char *key) {
    const Json &v = member(map, key);
    QList<T> out;
    // A missing or null list is an empty one, so a term without subjects is still readable.
    if (v.is_null())
        return out;
    if (!v.is_array())
        throw RecordError(std::string("report card: \"") + key + "\" is not a list");
    // An item that is not an object is read as an empty one, not skipped, so the result has as
    // many entries as the reply's list.
    for (const Json &item : v)
        out << T::fromJson(item.is_object() ? item : Json::object());
    return out;
}
} // namespace report_card_model_detail

ActivityMarkModel ActivityMarkModel::fromJson(const Json &j) {
    using namespace report_card_model_detail;
    ActivityMarkModel a;
    a.name = text(member(j, "name"));
    a.rawMark = real(member(j, "rawMark"));
    // A missing rawMark stays apart from a mark of 0, but a missing maximum becomes 0, so check
    // for 0 before dividing by it.
    a.maxMark = real(member(j, "maxMark")).value_or(0);
    a.absent = flag(member(j, "absent"));
    return a;
}

CriterionMarkModel CriterionMarkModel::fromJson(const Json &j) {
    using namespace report_card_model_detail;
    CriterionMarkModel c;
    c.description = text(member(j, "description"));
    c.mark = real(member(j, "mark"));
    c.maxScore = real(member(j, "maxScore")).value_or(0);
    c.percent = real(member(j, "percent"));
    c.weighting = real(member(j, "weighting")).value_or(0);
    c.activities = list<ActivityMarkModel>(j, "activities");
    return c;
}

SubjectMarkModel SubjectMarkModel::fromJson(const Json &j) {
    using namespace report_card_model_detail;
    SubjectMarkModel s;
    s.subjectId = integer(member(j, "subjectId")).value_or(0);
    s.subjectName = text(member(j, "subjectName"));
    s.weightedPercent = real(member(j, "weightedPercent"));
    const Json &symbol = member(j, "symbol");
    // Left unset on null, which is what lets cardSymbol() fall back to the level of the
    // percentage.
    if (!symbol.is_null())
        s.symbol = text(symbol);
    s.hasMarks = flag(member(j, "hasMarks"));
    s.criteria = list<CriterionMarkModel>(j, "criteria");
    return s;
}

ReportTermModel ReportTermModel::fromJson(const Json &j) {
    using namespace report_card_model_detail;
    ReportTermModel t;
    t.name = text(member(j, "name"));
    t.term = integer(member(j, "term")).value_or(0);
    t.released = flag(member(j, "released"));
    t.subjects = list<SubjectMarkModel>(j, "subjects");
    return t;
}

// Goes by the subjects' own flags, not their percentages, so a term can have marks and still give
// overall() nothing to average. False for a term without subjects.
bool ReportTermModel::hasMarks() const {
    return std::any_of(subjects.cbegin(), subjects.cend(), [](const SubjectMarkModel &s) { return s.hasMarks; });
}

ReportCardLearnerModel ReportCardLearnerModel::fromJson(const Json &j) {
    using namespace report_card_model_detail;
    ReportCardLearnerModel l;
    l.name = text(member(j, "name"));
    l.surname = text(member(j, "surname"));
    l.grade = integer(member(j, "grade")).value_or(0);
    l.toelatingsnommer = text(member(j, "toelatingsnommer"));
    return l;
}

ReportCardModel ReportCardModel::fromJson(const Json &j) {
    using namespace report_card_model_detail;
    ReportCardModel r;
    const Json &learner = member(j, "learner");
    // A learner that is missing or not an object gives blank names and grade 0, and the terms are
    // still read.
    r.learner = ReportCardLearnerModel::fromJson(learner.is_object() ? learner : Json::object());
    r.year = text(member(j, "year"));
    r.terms = list<ReportTermModel>(j, "terms");
    return r;
}

QString ReportCardRules::level(double p) {
    // The thresholds are tested from the top down, so the first one reached decides. 79.6 gives
    // "6" although rounded() shows it as 80.
    return QString::number(p >= 80 ? 7 : p >= 70 ? 6 : p >= 60 ? 5 : p >= 50 ? 4 : p >= 40 ? 3 : p >= 30 ? 2 : 1);
}

// Matches the exact text. Whatever is not "2" to "7" gets the last colour, so the "-" from
// cardSymbol() is coloured like "1".
QColor ReportCardRules::symbolColor(const QString &symbol) {
    if (symbol == QLatin1String("7"))
        return QColor(0x065F46);
    if (symbol == QLatin1String("6"))
        return QColor(0x059669);
    if (symbol == QLatin1String("5"))
        return QColor(0x65A30D);
    if (symbol == QLatin1String("4"))
        return QColor(0xD97706);
    if (symbol == QLatin1String("3"))
        return QColor(0xEA580C);
    if (symbol == QLatin1String("2"))
        return QColor(0xDC2626);
    return QColor(0x991B1B);
}

QColor ReportCardRules::subjectAccent(const QString &rawName) { return MarksAnalytics::subjectAccent(rawName); }

QString ReportCardRules::cleanSubjectName(const QString &name) {
    // Anchored at the end, so a bracketed grade in the middle of a name stays. "Art (Gr 9)"
    // becomes "Art", while "Art (Gr 9) Theory" is unchanged.
    static const QRegularExpression grade(QStringLiteral("\\s*\\((Gr|Grade)\\s*\\d+\\)\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return QString(name).remove(grade).trimmed();
}

// Converted to an integer first because QString::number on a double switches to exponent form for
// large values, and so that -0.4 gives "0" and not "-0".
QString ReportCardRules::rounded(double value) { return QString::number(qint64(std::round(value))); }

// Keeps the report's order but closes the gaps, so a position in the result is not an index into
// report.terms.
QList<ReportTermModel> ReportCardRules::releasedTerms(const ReportCardModel &report) {
    QList<ReportTermModel> out;
    for (const ReportTermModel &t : report.terms)
        if (t.released)
            out << t;
    return out;
}

QList<ReportTermModel> ReportCardRules::eligibleTerms(const ReportCardModel &report) {
    QList<ReportTermModel> out;
    for (const ReportTermModel &t : report.terms)
        if (t.released && t.hasMarks())
            out << t;
    return out;
}

std::optional<ReportTermModel> ReportCardRules::selectedTerm(const ReportCardModel &report, int index) {
    // Has to come before the clamp, whose upper bound would be -1 without terms, below the lower
    // bound of 0. With four terms, index 9 gives the last one and -1 the first.
    if (report.terms.isEmpty())
        return std::nullopt;
    return report.terms[std::clamp(index, 0, int(report.terms.size()) - 1)];
}

std::optional<ReportTermModel> ReportCardRules::shownTerm(const ReportCardModel &report, int index) {
    const auto selected = selectedTerm(report, index);
    if (selected && selected->released)
        return selected;
    const QList<ReportTermModel> released = releasedTerms(report);
    if (released.isEmpty())
        return std::nullopt;
    return released.first();
}

// Takes the selected term when it is released and has marks, else the latest released term with
// marks, else the first released one. shownTerm() falls back to the first released term instead:
// with terms 1 and 2 released with marks and an unreleased term 3 selected, it gives term 1 and
// this gives term 2. The snapshot's term number tells which was used.
OverallSnapshot ReportCardRules::overall(const ReportCardModel &report, int index) {
    OverallSnapshot out;
    const QList<ReportTermModel> released = releasedTerms(report);
    if (released.isEmpty())
        return out;
    std::optional<ReportTermModel> term = selectedTerm(report, index);
    if (!term || !term->released || !term->hasMarks()) {
        term.reset();
        for (auto it = released.crbegin(); it != released.crend(); ++it)
            if (it->hasMarks()) {
                term = *it;
                break;
            }
        // No released term has marks. The snapshot then carries this term's number but no mark or
        // symbol.
        if (!term)
            term = released.first();
    }
    out.term = term->term;
    double sum = 0;
    int n = 0;
    // A plain mean in which every marked subject counts the same and the others are left out, not
    // counted as 0. 60, 70 and an unmarked subject give 130 / 2 = 65, level "5".
    for (const SubjectMarkModel &s : term->subjects)
        if (s.marked()) {
            sum += *s.weightedPercent;
            ++n;
        }
    // Reached also when subjects are flagged as having marks but none has a percentage; the mean
    // would divide by zero.
    if (n == 0)
        return out;
    out.mark = sum / n;
    out.symbol = level(*out.mark);
    return out;
}

// Uses the first and last words, so "Anna van Wyk" is taken from "Anna" and "Wyk". A single word
// gives one initial and a blank name "?".
QString ReportCardRules::initials(const QString &fullName) {
    const QStringList parts = fullName.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("?");
    if (parts.size() == 1)
        return Formatters::firstLetter(parts.first()).toUpper();
    return (Formatters::firstLetter(parts.first()) + Formatters::firstLetter(parts.last())).toUpper();
}

QList<std::optional<double>> ReportCardRules::trend(const ReportCardModel &report, int subjectId) {
    QList<std::optional<double>> out;
    // Walks all terms and adds an empty value for an unreleased one, so that position i in the
    // result stays term i of the report.
    for (const ReportTermModel &t : report.terms) {
        std::optional<double> v;
        if (t.released)
            for (const SubjectMarkModel &s : t.subjects)
                if (s.subjectId == subjectId) {
                    if (s.hasMarks)
                        v = s.weightedPercent;
                    // The first subject with the id decides, even when it has no marks; a later
                    // duplicate is not looked at.
                    break;
                }
        out << v;
    }
    return out;
}

QString ReportCardRules::cardSymbol(const SubjectMarkModel &subject) {
    if (subject.symbol)
        return *subject.symbol;
    if (subject.weightedPercent)
        return level(*subject.weightedPercent);
    return QStringLiteral("-");
}

QString ReportCardRules::photoUrl(const QString &admissionNumber, const QString &schoolId) {
    if (admissionNumber.isEmpty())
        return {};
    const KvStore &store = KvStore::instance();
    // Two spellings of the key are tried, and the second is read when the first holds nothing.
    QString token = store.getString(QStringLiteral("TOKEN"));
    if (token.isEmpty())
        token = store.getString(QStringLiteral("token"));
    const QString encodedToken = URLS::encodePart(token);
    if (encodedToken.isEmpty())
        return {};
    // Each value encoded: a school id or admission number from a reply cannot add to the query.
    return URLS::apiBase() + QStringLiteral("/services/proxy/learnerPhoto.php?sid=") + URLS::encodePart(schoolId) +
           QStringLiteral("&id=") + URLS::encodePart(admissionNumber) + QStringLiteral("&token=") + encodedToken;
}

QString ReportCardRules::fileName(const QString &termName, const QString &year) {
    return QStringLiteral("ReportCard_") + MarksExport::safeBaseName(termName, QStringLiteral("Term")) + QLatin1Char('_') +
           MarksExport::safeBaseName(year, QStringLiteral("year")) + QStringLiteral(".pdf");
}

// The term name and year go in unchanged, unlike in fileName(), as this is a text to read and not
// a path.
QString ReportCardRules::shareSubject(const QString &termName, const QString &year) {
    return QStringLiteral("Report Card — ") + termName + QLatin1Char(' ') + year;
}

bool ReportCardRules::usableAddress(const QUrl &url) { return URLS::isFetchableAddress(url.toString()); }

// Looks at the first five bytes alone. An empty body or an HTML error page sent in place of the
// document fails, but a PDF cut short still passes.
bool ReportCardRules::looksLikePdf(const QByteArray &body) { return body.startsWith("%PDF-"); }
