#include "utils/distinct_labels.h"

#include <QHash>
#include <QSet>

namespace DistinctLabels {
QStringList of(const QList<Entry> &entries) {
    QHash<QString, QList<qsizetype>> groups;
    for (qsizetype i = 0; i < entries.size(); ++i)
        groups[entries[i].label].append(i);
    QStringList out;
    out.reserve(entries.size());
    for (const Entry &e : entries)
        out << e.label;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const QList<qsizetype> &members = it.value();
        if (members.size() < 2)
            continue;
        QSet<QString> details;
        bool usable = true;
        for (qsizetype i : members) {
            const QString d = entries[i].detail.trimmed();
            if (d.isEmpty() || details.contains(d)) {
                usable = false;
                break;
            }
            details.insert(d);
        }
        for (qsizetype n = 0; n < members.size(); ++n) {
            const qsizetype i = members[n];
            const QString tail = usable ? entries[i].detail.trimmed()
                                        : QStringLiteral("%1 of %2").arg(n + 1).arg(members.size());
            out[i] = it.key() + QStringLiteral(" · ") + tail;
        }
    }
    return out;
}

} // namespace DistinctLabels
