/*
 * Turns a marks reply into two forms: rows of text for a table and CSV, and nested results for a
 * spreadsheet. fromReply checks the reply and builds the text rows, filterRows narrows them to
 * chosen terms and works the totals out again, and csv encodes them. For the spreadsheet, sections
 * groups the columns and learnerResults then scores each learner over those groups. What ties it
 * together is a column's position in "columns": the same number finds its mark in a row's "marks"
 * and, two cells further on, its cell in a text row.
 */
#include "models/marks/marks_export.h"

#include <QStringView>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "models/marks/mark_rules.h"
#include "utils/documents/csv_codec.h"
#include "utils/type_util.h"

namespace marks_export_detail {
const Json &member(const Json &map, const char *key) { return TypeUtil::field(map, key); }

QString oneDecimal(double v) { return QString::number(v, 'f', 1); }

// The max mark of a column for the table's totals: 100 when absent or not a number.
double tableMax(const Json &column) { return MarksExport::number(MarksExport::text(member(column, "maxMark"))).value_or(100); }

// Appends the term totals and the year average of one learner row to `out`, over the kept
// columns (positions in "columns"; `cells` the row's mark cells in the same order).
void appendTotals(QStringList &out, const QStringList &cells, const QList<int> &kept, const Json &columns,
                  const QStringList &termsInOrder) {
    // With kept {0, 2}, cells[1] belongs to columns[2]: cells are counted along the kept columns,
    // not along all of them.
    QHash<QString, QList<double>> perTerm;
    for (int i = 0; i < kept.size(); ++i) {
        const QString cell = cells.value(i);
        // Blank and absent cells stay out of the mean instead of counting as 0: 80 and "A" in one
        // term give 80.0, not 40.0.
        if (cell.isEmpty() || cell == QLatin1String("A"))
            continue;
        const Json &column = columns[size_t(kept[i])];
        const double mark = MarksExport::number(cell).value_or(0);
        const double max = tableMax(column);
        // 15 out of 20 is kept as 75. A maximum of 0 or less gives 0 %, which avoids a division by
        // zero.
        perTerm[MarksExport::text(member(column, "term"))].append(max <= 0 ? 0 : mark / max * 100);
    }
    QList<double> means;
    for (const QString &term : termsInOrder) {
        const QList<double> list = perTerm.value(term);
        if (list.isEmpty()) {
            // A term without marks still takes its cell, or the later totals would slide under the
            // wrong headings.
            out << QString();
            continue;
        }
        double sum = 0;
        for (double p : list)
            sum += p;
        // The unrounded mean goes on to the year average; only the shown text is rounded.
        means << sum / list.size();
        out << oneDecimal(means.last());
    }
    if (means.isEmpty()) {
        out << QString();
        return;
    }
    double sum = 0;
    for (double m : means)
        sum += m;
    // A mean of the term means, so each marked term weighs the same: 50 and 70 in one term and 90
    // in another give (60 + 90) / 2 = 75.0, not 70.0.
    out << oneDecimal(sum / means.size());
}

// One heading per term and one for the year, matching cell for cell what appendTotals adds; change
// the two together.
QStringList totalHeadings(const QStringList &termsInOrder, const QHash<QString, QString> &names) {
    QStringList out;
    for (const QString &t : termsInOrder)
        out << MarksExport::termName(names, t) + QStringLiteral(" Total %");
    out << QStringLiteral("Year Average %");
    return out;
}

// A received mark read once: absent (its text is "-1"), blank (no text) or given, with its number
// when its text is one. A whole number is read as it is, without making its text.
struct ReceivedMark {
    bool absent = false;
    bool blank = false;
    std::optional<double> number;
};
ReceivedMark readMark(const Json &raw) {
    if (raw.is_number_integer()) {
        // An unsigned value also passes is_number_integer; reading it by its own type keeps one
        // beyond the signed range from turning negative.
        const double v = raw.is_number_unsigned() ? double(raw.get<std::uint64_t>()) : double(raw.get<std::int64_t>());
        return v == -1 ? ReceivedMark{true, false, std::nullopt} : ReceivedMark{false, false, v};
    }
    const QString text = MarksExport::text(raw);
    if (text == QLatin1String("-1"))
        return {true, false, std::nullopt};
    if (text.isEmpty())
        return {false, true, std::nullopt};
    // Text that is no number still counts as a given mark, only without a number; learnerResults
    // scores it as 0.
    return {false, false, MarksExport::number(text)};
}

const Json &listOrThrow(const Json &data, const char *key) {
    // Static because a reference to it is returned and must outlive the call.
    static const Json empty = Json::array();
    const Json &v = member(data, key);
    if (v.is_null())
        return empty;
    if (!v.is_array())
        throw std::runtime_error(std::string("\"") + key + "\" is not a list");
    return v;
}
} // namespace marks_export_detail

QString MarksExport::text(const Json &value) { return value.is_null() ? QString() : TypeUtil::textForm(value); }

std::optional<double> MarksExport::number(const QString &text) { return MarkRules::number(text); }

// Names are paired with the keys sorted as text, not in their order of appearance: keys "3", "1"
// with names "First", "Third" give 1 = First and 3 = Third. A key beyond the last name gets no
// entry, and termName then shows the key itself.
QHash<QString, QString> MarksExport::termDisplayNames(const QStringList &keys, const std::optional<QStringList> &termNames) {
    QHash<QString, QString> out;
    if (!termNames || termNames->isEmpty())
        return out;
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < sorted.size() && i < termNames->size(); ++i)
        out.insert(sorted[i], termNames->at(i));
    return out;
}

QString MarksExport::termName(const QHash<QString, QString> &names, const QString &key) { return names.value(key, key); }

// Ends in one of three ways: data, none when the reply failed or has no columns or no rows, or a
// std::runtime_error when "data", "columns" or "rows" has the wrong shape. A caller has to handle
// all three.
std::optional<MarksExportData> MarksExport::fromReply(const Json &reply, const QString &subjectName,
                                                      const std::optional<QStringList> &termNames) {
    using namespace marks_export_detail;
    const Json &success = member(reply, "success");
    if (!success.is_boolean() || !success.get<bool>())
        return std::nullopt;
    const Json &data = member(reply, "data");
    if (data.is_null())
        return std::nullopt;
    if (!data.is_object())
        throw std::runtime_error("\"data\" is not a map");
    const Json &columns = listOrThrow(data, "columns");
    const Json &rows = listOrThrow(data, "rows");
    if (columns.empty() || rows.empty())
        return std::nullopt;

    MarksExportData out;
    out.columns = columns;
    out.rows = rows;
    out.subjectName = subjectName.isEmpty() ? QStringLiteral("Subject") : subjectName;
    // Terms are listed as they first appear among the columns, and the totals follow that order.
    for (const Json &c : columns) {
        const QString term = text(member(c, "term"));
        if (!out.terms.contains(term))
            out.terms << term;
    }
    const QHash<QString, QString> names = termDisplayNames(out.terms, termNames);

    out.headerRow << QStringLiteral("No") << QStringLiteral("Learner Name");
    for (const Json &c : columns) {
        // Builds, for example, "Term 1 - Test (Paper 1) /50"; the bracketed activity and the
        // maximum are left off when empty.
        QString h = termName(names, text(member(c, "term"))) + QStringLiteral(" - ") + text(member(c, "description"));
        const QString activity = text(member(c, "activityName"));
        if (!activity.isEmpty())
            h += QStringLiteral(" (") + activity + QLatin1Char(')');
        const QString max = text(member(c, "maxMark"));
        if (!max.isEmpty())
            h += QStringLiteral(" /") + max;
        out.headerRow << h;
    }
    out.headerRow << totalHeadings(out.terms, names);
    // The headings are row 0 of csvRows; filterRows counts on that.
    out.csvRows << out.headerRow;

    QList<int> all;
    for (int i = 0; i < int(columns.size()); ++i)
        all << i;
    for (const Json &r : rows) {
        QStringList row{text(member(r, "learnerKey")), text(member(r, "learnerName"))};
        const Json &marks = member(r, "marks");
        QStringList cells;
        for (int i = 0; i < int(columns.size()); ++i) {
            // A row with fewer marks than columns, or without a list of marks, gets blank cells,
            // so every row keeps the same width and the totals stay in place.
            const Json &m = marks.is_array() && size_t(i) < marks.size() ? marks[size_t(i)] : Json();
            const QString t = text(m);
            cells << (t == QLatin1String("-1") ? QStringLiteral("A") : t);
        }
        row << cells;
        appendTotals(row, cells, all, columns, out.terms);
        out.csvRows << row;
    }
    return out;
}

QList<QStringList> MarksExport::filterRows(const QList<QStringList> &rows, const Json &columns, const QStringList &terms,
                                           const QStringList &selected, const QHash<QString, QString> &names) {
    using namespace marks_export_detail;
    // Only the sizes are compared, so the selection must be drawn from the terms without repeats.
    // With all of them selected the rows go back as they came, totals included.
    if (selected.size() == terms.size())
        return rows;
    QList<int> kept;
    for (int i = 0; i < int(columns.size()); ++i)
        if (selected.contains(text(member(columns[size_t(i)], "term"))))
            kept << i;
    // Walks the terms rather than the selection, so totals keep the table's order whatever order
    // the terms were chosen in.
    QStringList termsInOrder;
    for (const QString &t : terms)
        if (selected.contains(t))
            termsInOrder << t;
    QList<QStringList> out;
    out.reserve(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &given = rows[r];
        QStringList row{given.value(0), given.value(1)};
        QStringList cells;
        // The first two cells are number and name, so column 2 is cell 4. The old totals behind
        // the marks are not copied, as they covered other terms.
        for (int i : kept)
            cells << given.value(2 + i);
        row << cells;
        if (r == 0)
            row << totalHeadings(termsInOrder, names);
        else
            appendTotals(row, cells, kept, columns, termsInOrder);
        out << row;
    }
    return out;
}

QByteArray MarksExport::csv(const QList<QStringList> &rows) {
    CsvOptions o;
    o.byteOrderMark = false;
    o.finalLineEnd = false;
    o.formulaGuard = true; // learner and activity names come from records
    return Csv::encode(rows, o);
}

QList<ExcelSection> MarksExport::sections(const Json &columns, const QStringList &selectedTerms) {
    using namespace marks_export_detail;
    QList<ExcelSection> out;
    // Holds positions in the list, not pointers, because the list may move its items as it grows.
    QHash<QString, int> byKey;
    for (int i = 0; i < int(columns.size()); ++i) {
        const Json &c = columns[size_t(i)];
        const QString term = text(member(c, "term"));
        if (!selectedTerms.contains(term))
            continue;
        // The term is part of the key, so one criterion marked in two terms makes two sections.
        // Description and weighting come from the section's first column; later ones only add
        // their position.
        const QString key = term + QLatin1Char('_') + text(member(c, "criterionId"));
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            ExcelSection s;
            s.description = text(member(c, "description"));
            s.weighting = number(text(member(c, "weighting"))).value_or(0);
            out << s;
            it = byKey.insert(key, int(out.size()) - 1);
        }
        // The position counts all columns, not just the selected ones, as learnerResults uses it
        // to look up both column and mark.
        out[*it].columns << i;
    }
    return out;
}

// The sections must have been made from these same columns, since their positions index the column
// facts directly.
QList<ExcelLearnerResult> MarksExport::learnerResults(const Json &columns, const Json &rows,
                                                      const QList<ExcelSection> &sections) {
    using namespace marks_export_detail;
    // What every learner reads of a column, read once.
    struct ColumnFacts {
        QString activityName;
        double maxMark = 0;
        double weight = 1;
    };
    QList<ColumnFacts> facts;
    facts.reserve(qsizetype(columns.size()));
    // Without a readable maximum a column has 0 here and its marks score 0 %, unlike tableMax,
    // which takes 100. A missing weight counts as 1.
    for (const Json &c : columns)
        facts << ColumnFacts{text(member(c, "activityName")), number(text(member(c, "maxMark"))).value_or(0),
                             number(text(member(c, "weight"))).value_or(1)};
    QList<ExcelLearnerResult> out;
    out.reserve(int(rows.size()));
    for (const Json &r : rows) {
        // The reference stays valid because the list does not grow again until the next learner.
        ExcelLearnerResult &learner = out.emplaceBack();
        learner.name = text(member(r, "learnerName"));
        learner.key = text(member(r, "learnerKey"));
        const Json &marks = member(r, "marks");
        double weightingSum = 0, grandSum = 0;
        learner.sections.reserve(sections.size());
        for (const ExcelSection &s : sections) {
            ExcelSectionResult &sr = learner.sections.emplaceBack();
            double weightSum = 0, weightedSum = 0;
            bool marked = false;
            sr.subtasks.reserve(s.columns.size());
            for (int pos : s.columns) {
                const ColumnFacts &column = facts[pos];
                ExcelSubtask &st = sr.subtasks.emplaceBack();
                st.activityName = column.activityName;
                st.rawMark = marks.is_array() && size_t(pos) < marks.size() ? marks[size_t(pos)] : Json();
                st.maxMark = column.maxMark;
                const double weight = column.weight;
                const ReceivedMark raw = readMark(st.rawMark);
                st.rawNumber = raw.number;
                if (raw.absent) {
                    st.isAbsent = true;
                } else if (!raw.blank) {
                    // Absent and blank marks never get here, so they have no percentage and add no
                    // weight.
                    const double mark = raw.number.value_or(0);
                    st.percentage = st.maxMark <= 0 ? 0 : mark / st.maxMark * 100;
                    marked = true;
                    weightSum += weight;
                    weightedSum += *st.percentage * weight;
                }
            }
            // 75 % at weight 1 and 90 % at weight 3 give (75 + 270) / 4 = 86.25. A section with no
            // mark keeps no percentage, and its weighting stays out of the grand total.
            if (marked && weightSum > 0) {
                sr.percentage = weightedSum / weightSum;
                sr.level = MarkRules::capsLevel(*sr.percentage);
                weightingSum += s.weighting;
                grandSum += *sr.percentage * s.weighting;
            }
        }
        if (weightingSum > 0) {
            // Divides by the weightings of the scored sections only: 80 % at 30 and 60 % at 10
            // give 3000 / 40 = 75, even if an unmarked section holds the other 60.
            learner.grandTotal = grandSum / weightingSum;
            learner.grandLevel = MarkRules::capsLevel(*learner.grandTotal);
        }
    }
    return out;
}

QString MarksExport::safeBaseName(const QString &name, const QString &fallback) {
    // Read by code point, not by UTF-16 unit: a letter or emoji beyond the first 65 536 (Gothic,
    // the rarer CJK ideographs, most emoji) is two units, each of which alone reads as a surrogate.
    QList<char32_t> points;
    points.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            points.append(QChar::surrogateToUcs4(c, name.at(i + 1)));
            ++i;
        } else if (!c.isSurrogate()) {
            // A surrogate without its partner matches neither branch and is dropped.
            points.append(c.unicode());
        }
    }
    const auto kept = [](char32_t u) {
        const QChar::Category cat = QChar::category(u);
        if (cat == QChar::Other_Control || cat == QChar::Other_Format || cat == QChar::Other_Surrogate ||
            cat == QChar::Other_PrivateUse || cat == QChar::Other_NotAssigned)
            return false;
        // The range test comes first: cut down to a char, U+012F would read as "/" and be lost.
        return u > 0x7F || std::string_view("/\\:*?\"<>|").find(char(u)) == std::string_view::npos;
    };
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        const char32_t u = points.at(i);
        // Tested before kept, which would drop tabs and line breaks as control characters and run
        // the words together.
        if (QChar::isSpace(u)) {
            out += QLatin1Char('_');
            continue;
        }
        // The joiners are invisible but shape a word (Persian) or an emoji of several: kept inside one.
        const bool joiner = u == 0x200C || u == 0x200D;
        // Joiners are format characters, which kept refuses, so they have their own test: one
        // stays only between two characters that stay.
        if (joiner ? (out.isEmpty() || out.endsWith(QLatin1Char('_')) || i + 1 >= points.size() ||
                      QChar::isSpace(points.at(i + 1)) || !kept(points.at(i + 1)))
                   : !kept(u))
            continue;
        out += QStringView(QChar::fromUcs4(u));
    }
    // Repeated because one pass can leave a pair: "...." becomes "..", then ".".
    while (out.contains(QStringLiteral("..")))
        out.replace(QStringLiteral(".."), QStringLiteral("."));
    // A leading dot hides a file on Unix, and a leading hyphen can be read as a command option.
    while (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char('-')))
        out.remove(0, 1);
    // At most 120 bytes as the file system stores it (UTF-8; a folder's names hold 255 and this is
    // only a part of one): a Greek or CJK name counts two or three bytes a letter. Cut where a
    // letter ends, an accent written as its own character kept with its letter.
    constexpr qsizetype kMaxBytes = 120;
    if (out.toUtf8().size() > kMaxBytes) {
        QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, out);
        qsizetype end = 0;
        qsizetype bytes = 0;
        // At the end toNextBoundary returns -1, which stops the loop.
        for (qsizetype next = letters.toNextBoundary(); next > end; next = letters.toNextBoundary()) {
            bytes += QStringView(out).sliced(end, next - end).toUtf8().size();
            // The letter that crosses the limit is left out whole: after 119 bytes, a two-byte
            // letter makes 121, and the cut stays at 119.
            if (bytes > kMaxBytes)
                break;
            end = next;
        }
        out.truncate(end);
    }
    // Done after the cut, which may itself leave a dot at the end.
    while (out.endsWith(QLatin1Char('.')))
        out.chop(1);
    return out.isEmpty() ? fallback : out;
}

QString MarksExport::fileBaseName(const QString &className, const QString &subjectName) {
    // The cut takes from the end, so with long names "_marks" is the first part to go.
    return safeBaseName(className + QLatin1Char('_') + subjectName + QStringLiteral("_marks"), QStringLiteral("marks"));
}
