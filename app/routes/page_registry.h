#pragma once
// Page builders by key. Every subsystem registers the builders of its own pages; a route whose
// builder is not registered yet opens a plain page saying so, with a back button.
//
// Register from a file of the subsystem with a static object (names must be unique across the
// project because of unity builds):
//   namespace fees_pages_detail { const PageRegistry::Add dashboard("/fees_dashboard", [](const RouteCtx &c) {
//       return new FeesDashboard(c); }); }
// A builder reads the navigation's input from the RouteCtx (arguments with their defaults, route
// parameters). Fallbacks for missing arguments are already applied by the route table: the builder
// is only called for its own key when its route's conditions hold.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

#include "nav/route.h"

class QWidget;
class RouteTable;

class PageRegistry {
public:
    using Builder = std::function<QWidget *(const RouteCtx &)>;

    // A later registration under the same key replaces the earlier one.
    static void add(const QString &key, Builder builder);
    static bool has(const QString &key);
    static void remove(const QString &key); // forgets a static registration too

    // The page for ctx.builderKey: its builder's page, the plain text page of a fallback, or the
    // "not available" page. A builder that throws gives the "not available" page too.
    static QWidget *build(const RouteCtx &ctx);
    // The page of another key with the same input (for builders that choose between pages). A key
    // with a rule of its own (route_access.h) gives "Permission needed" to a user it refuses.
    static QWidget *build(const QString &key, const RouteCtx &ctx);
    // A page pushed without a route (the navigator's guard never sees it) that does the work of
    // the route `ruleKey` (the class menu's mark capture is that of "/MarksPage"; a page pushed by
    // its route's key is that route's): "Permission needed" for a user that route's rule refuses,
    // without calling build, so nothing is loaded or sent; else build's page. Either is asked
    // again under that rule when the school or the role changes. A key without a rule: build's.
    static QWidget *buildUnder(const QString &ruleKey, const std::function<QWidget *()> &build);

    // Builder keys the table uses (its entries' keys and their fallbacks') that have no builder yet,
    // in table order, each once.
    static QStringList missing(const RouteTable &table);

    // Registers a builder when constructed (for static registration objects).
    struct Add {
        Add(const QString &key, Builder builder);
    };
    // Keys registered by more than one Add: only one page can win, chosen by link order.
    static QStringList duplicateKeys();

    // Tests: every builder as it stands, and putting such a set back (pages a test added go).
    using Builders = QList<std::pair<QString, Builder>>;
    static Builders snapshotForTests();
    static void restoreForTests(const Builders &builders);
};
