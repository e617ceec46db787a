#pragma once
// Labels for a text-only picker whose records may share a name. The picker hands back the label
// chosen, so two records with one label could not be told apart: the second would always map to
// the first.
#include <QList>
#include <QString>
#include <QStringList>

namespace DistinctLabels {
struct Entry {
    QString label;  // what the picker shows for the record
    QString detail; // what tells it from another record of the same label (class, code, e-mail)
};
// One label per entry, in order. A label shared by several entries gets its detail
// ("Sipho Dlamini · 5A") when the details of that group are all given and all differ, else its
// place in the group ("Sipho Dlamini · 2 of 3"). Labels no other entry shares are unchanged.
QStringList of(const QList<Entry> &entries);
} // namespace DistinctLabels
