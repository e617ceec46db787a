#pragma once
// The class marks PDF: A4 landscape with 20-point margins, the title in bold 12 (25 points high),
// then the table from 30 points down: the column titles in bold 7, white on blue, the learners in
// 7, an absent mark ("A") in grey, every second learner row shaded. A long class continues on
// further pages with the column titles repeated.
// A table too wide for every column to keep kMinColumnWidth is split into groups of columns, left
// to right, each led by the learner's number and name; each group runs over its own pages with
// its column titles repeated, the groups one after another.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ClassMarksPdf {
// The narrowest column (points): 32 points of text, enough at 7 points for a mark such as "100.0"
// (18) or a short word such as "Learner" or "Criterion" in bold (27 and 31), and 2 points of
// padding on each side.
constexpr double kMinColumnWidth = 36;
// The columns that lead every group: the learner's number and name.
constexpr int kLeadingColumns = 2;

// `rows`: the column titles first, then one row per learner.
QByteArray generate(const QList<QStringList> &rows, const QString &title);

// The column groups of a table of `columns` columns across `width` points: one group of every
// column while each is at least kMinColumnWidth wide; otherwise the leading columns followed by
// runs of the others, left to right, as even in size as the width allows.
QList<QList<int>> columnGroups(int columns, double width);
} // namespace ClassMarksPdf
