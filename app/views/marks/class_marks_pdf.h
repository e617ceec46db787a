#pragma once
// The class marks PDF: A4 landscape with 20-point margins, the title in bold 12 (25 points high),
// then the table from 30 points down: the column titles in bold 7, white on blue, the learners in
// 7, an absent mark ("A") in grey, every second learner row shaded. A long class continues on
// further pages with the column titles repeated.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace ClassMarksPdf {
// `rows`: the column titles first, then one row per learner.
QByteArray generate(const QList<QStringList> &rows, const QString &title);
}
