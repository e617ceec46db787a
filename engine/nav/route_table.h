#pragma once
// An ordered table of route entries and the lookup of a name in it.
//
// Lookup: the query pairs of the name become parameters; the path is cut into its leading parts
// ("/", first segment, first two, ... the whole path; empty segments skipped). For each part an
// entry is sought: an entry without parameter segments (the earliest of equal names) before the
// earliest parameter entry that matches. The entry of the longest part that has one wins, so an
// unknown name opens its nearest listed ancestor and at worst "/". Parameter segments of an entry
// that matched the whole path become parameters too. Names are case-sensitive.
//
// Resolution adds the start-up guard: a guarded entry asks AuthMiddleware; a redirect is looked up
// again without the navigation's arguments.
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

#include "route.h"

class RouteTable {
public:
    struct Match {
        const RouteEntry *entry = nullptr;
        QMap<QString, QString> parameters;
        bool wholePath = false; // the entry matched the whole path, not an ancestor
    };

    RouteTable() = default;
    explicit RouteTable(std::vector<RouteEntry> entries);

    void append(RouteEntry entry);
    void append(const std::vector<RouteEntry> &entries);

    const std::vector<RouteEntry> &entries() const { return m_entries; }
    int size() const { return int(m_entries.size()); }

    // Whether an entry has exactly this name (no patterns, no trailing-slash tolerance).
    bool contains(const QString &name) const;
    // The first entry with exactly this name, or null.
    const RouteEntry *entry(const QString &name) const;

    Match lookup(const QString &name) const;

    // Lookup, guard and redirect, and the entry's fallback: everything a page builder needs.
    // ctx.entry is null when nothing matched (a table without "/").
    RouteCtx resolve(const QString &name, RouteArgs args) const;

private:
    struct Compiled {
        QStringList segments;
        QList<bool> isParam;
        bool hasParams = false;
    };
    bool matches(const Compiled &c, const QStringList &parts, int count) const;

    std::vector<RouteEntry> m_entries;
    std::vector<Compiled> m_compiled;
};
