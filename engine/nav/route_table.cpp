/*
 * Resolves a navigation name to a route entry and the input its page builder gets. Appending
 * splits a name into segments once, and lookup compares these with the path, shortening it until
 * an entry fits. resolve wraps lookup with the start-up guard, then moves the arguments in and
 * picks the entry's own builder or its fallback.
 */
#include "route_table.h"

#include <QUrl>

#include "auth_middleware.h"
#include "core/console.h"

namespace route_table_detail {
QStringList segmentsOf(const QString &path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

// Query pairs of a name, decoded ("+" is a space); a key without "=" gets the empty text.
QMap<QString, QString> queryOf(const QString &query) {
    QMap<QString, QString> out;
    auto decode = [](QString t) {
        // Must come before percent decoding, so that an encoded plus survives: "a%2Bb+c" becomes
        // "a+b c".
        t.replace(QLatin1Char('+'), QLatin1Char(' '));
        return QUrl::fromPercentEncoding(t.toUtf8());
    };
    for (const QString &pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Only the first "=" splits, so "a=b=c" gives a the value "b=c"; a repeated key keeps its
        // last value.
        const int eq = pair.indexOf(QLatin1Char('='));
        if (eq < 0)
            out.insert(decode(pair), QString());
        else
            out.insert(decode(pair.left(eq)), decode(pair.mid(eq + 1)));
    }
    return out;
}
} // namespace route_table_detail

RouteTable::RouteTable(std::vector<RouteEntry> entries) {
    m_entries.reserve(entries.size());
    for (auto &e : entries)
        append(std::move(e));
}

void RouteTable::append(RouteEntry entry) {
    Compiled c;
    c.segments = route_table_detail::segmentsOf(entry.name);
    for (const QString &s : c.segments) {
        // A lone ":" is ordinary text, as it has no name to store a value under.
        const bool p = s.startsWith(QLatin1Char(':')) && s.size() > 1;
        c.isParam.append(p);
        c.hasParams = c.hasParams || p;
    }
    // Both vectors must grow together, since lookup uses one index for both. Growth may also move
    // the entries, so a pointer from entry or lookup holds only until the next append.
    m_entries.push_back(std::move(entry));
    m_compiled.push_back(std::move(c));
}

void RouteTable::append(const std::vector<RouteEntry> &entries) {
    for (const auto &e : entries)
        append(e);
}

bool RouteTable::contains(const QString &name) const { return entry(name) != nullptr; }

const RouteEntry *RouteTable::entry(const QString &name) const {
    for (const auto &e : m_entries)
        if (e.name == name)
            return &e;
    return nullptr;
}

bool RouteTable::matches(const Compiled &c, const QStringList &parts, int count) const {
    // "/" has no segments, so it matches only at count 0, the last one tried.
    if (c.segments.size() != count)
        return false;
    for (int i = 0; i < count; ++i)
        if (!c.isParam[i] && c.segments[i] != parts[i])
            return false;
    return true;
}

RouteTable::Match RouteTable::lookup(const QString &name) const {
    Match m;
    QString path = name;
    QString query;
    const int q = name.indexOf(QLatin1Char('?'));
    if (q >= 0) {
        path = name.left(q);
        query = name.mid(q + 1);
    }
    const int hash = query.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        query.truncate(hash);
    m.parameters = route_table_detail::queryOf(query);

    const QStringList parts = route_table_detail::segmentsOf(path);
    // From the whole path down to "/": the first leading part that finds an entry wins.
    for (int count = int(parts.size()); count >= 0; --count) {
        const RouteEntry *found = nullptr;
        int foundIndex = -1;
        // With "/course/new" and "/course/:id" listed, "/course/new" is found here whatever their
        // order. "/course/7/x" finds nothing at count 3, then "/course/:id" at count 2, as an
        // ancestor whose id is not filled in.
        for (size_t i = 0; i < m_entries.size() && !found; ++i)
            if (!m_compiled[i].hasParams && matches(m_compiled[i], parts, count)) {
                found = &m_entries[i];
                foundIndex = int(i);
            }
        for (size_t i = 0; i < m_entries.size() && !found; ++i)
            if (m_compiled[i].hasParams && matches(m_compiled[i], parts, count)) {
                found = &m_entries[i];
                foundIndex = int(i);
            }
        if (!found)
            continue;
        m.entry = found;
        m.wholePath = count == parts.size();
        if (m.wholePath) {
            const Compiled &c = m_compiled[size_t(foundIndex)];
            // Inserted after the query pairs, so the path wins: "/course/7?id=9" gives id 7.
            for (int i = 0; i < count; ++i)
                if (c.isParam[i])
                    m.parameters.insert(c.segments[i].mid(1), parts[i]);
        }
        return m;
    }
    return m;
}

RouteCtx RouteTable::resolve(const QString &name, RouteArgs args) const {
    RouteCtx ctx;
    QString current = name;
    // A redirect is looked up again; its target lets the next pass through, so this ends quickly.
    for (int hop = 0; hop < 4; ++hop) {
        Match m = lookup(current);
        ctx.name = current;
        ctx.entry = m.entry;
        ctx.parameters = m.parameters;
        // Leaves before the entry is dereferenced below.
        if (!m.entry)
            return ctx;
        if (m.entry->guarded) {
            if (auto target = AuthMiddleware::redirect(current)) {
                current = *target;
                args = RouteArgs(); // a redirected navigation loses its arguments
                continue;
            }
        }
        break;
    }
    ctx.arguments = std::move(args.json);
    ctx.record = std::move(args.record);
    ctx.builderKey = ctx.entry->builderKey;
    const RouteFallback &f = ctx.entry->fallback;
    // The condition reads arguments, record and parameters, so all three must be in ctx by now.
    if (!ctx.meets(f)) {
        ctx.builderKey = f.builderKey;
        ctx.fallbackText = f.builderKey.isEmpty() ? f.text : QString();
    }
    return ctx;
}
