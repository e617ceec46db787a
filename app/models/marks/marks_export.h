#pragma once
// A subject's mark list as the export turns it into files: the table (one row per learner, one
// cell per marked item, then a total per term and the year average), the term filter of the
// preview, CSV text, the criterion sections and per-learner results of the workbook, and safe
// file names.
//
// "columns" and "rows" are the reply's lists as received: a column map has "term",
// "criterionId", "description", "weighting", "activityName", "maxMark" and "weight"; a row map
// has "learnerKey", "learnerName" and "marks" (aligned with the columns; "-1" is absent).
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"

struct MarksExportData {
    Json columns = Json::array();
    QList<QStringList> csvRows; // the header row first
    QStringList headerRow;
    Json rows = Json::array();
    QString subjectName;
    QStringList terms; // distinct term keys of the columns, in order of first appearance
};

// One criterion of one term in the workbook.
struct ExcelSection {
    QString description;
    double weighting = 0;
    QList<int> columns; // positions in "columns"
};

// One learner's figures in the workbook.
struct ExcelSubtask {
    QString activityName;
    Json rawMark;         // as received; null when the learner has none at that position
    std::optional<double> rawNumber; // the received mark when its text is a number
    double maxMark = 0;
    std::optional<double> percentage;
    bool isAbsent = false;
};
struct ExcelSectionResult {
    std::optional<double> percentage;
    std::optional<int> level;
    QList<ExcelSubtask> subtasks;
};
struct ExcelLearnerResult {
    QString name;
    QString key;
    QList<ExcelSectionResult> sections;
    std::optional<double> grandTotal;
    std::optional<int> grandLevel;
};

namespace MarksExport {
// The export data of an "exportMarksClasslist" reply; none unless "success" is true and "data"
// holds non-empty "columns" and "rows". Throws std::runtime_error when "data", "columns" or
// "rows" is there but of the wrong kind.
std::optional<MarksExportData> fromReply(const Json &reply, const QString &subjectName,
                                         const std::optional<QStringList> &termNames);

// Term key -> the school's name: the keys sorted as text, the i-th key named by the i-th name.
QHash<QString, QString> termDisplayNames(const QStringList &keys, const std::optional<QStringList> &termNames);
QString termName(const QHash<QString, QString> &names, const QString &key);

// The table's rows limited to the selected terms, term totals and year average worked out again
// over the kept columns; every term selected gives the rows unchanged.
QList<QStringList> filterRows(const QList<QStringList> &rows, const Json &columns, const QStringList &terms,
                              const QStringList &selected, const QHash<QString, QString> &names);

// CSV: "," separated, fields quoted only when needed, CR LF between rows (none after the last),
// UTF-8 without byte-order mark; a cell a spreadsheet would run as a formula gets a leading
// apostrophe (marks, "A" and totals stay as they are).
QByteArray csv(const QList<QStringList> &rows);

// Sections of the selected terms' columns, keyed by term and criterion id, in order of first
// appearance.
QList<ExcelSection> sections(const Json &columns, const QStringList &selectedTerms);
// Every learner's results over the sections.
QList<ExcelLearnerResult> learnerResults(const Json &columns, const Json &rows, const QList<ExcelSection> &sections);

// A name reduced to a safe file base name: no path separators, "..", control characters or
// characters file systems refuse; blanks become "_"; at most 120 bytes of UTF-8, cut between
// letters; never empty (`fallback`).
QString safeBaseName(const QString &name, const QString &fallback = QStringLiteral("export"));
// "<class name>_<subject name>_marks", safe.
QString fileBaseName(const QString &className, const QString &subjectName);

// A value's text form ("" for null or a missing key).
QString text(const Json &value);
// A text read as a number; none when it is not one.
std::optional<double> number(const QString &text);
} // namespace MarksExport
