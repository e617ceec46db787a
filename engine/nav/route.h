#pragma once
// The route model: how a page is opened (transition), what a navigation carries (arguments) and
// what a page builder is given (RouteCtx). Knows nothing of widgets.
#include <QMap>
#include <QString>
#include <QStringList>
#include <any>
#include <functional>

#include "core/json.h"

// How a page comes in (and goes out, in reverse). Default means the application's default,
// which the navigator holds (a 300 ms fade unless the application sets another).
enum class Transition { Default, Fade, FadeIn, SlideRight, None };

// What a navigation carries: a Json value (usually a map with text keys; null when absent),
// or a typed record (any copyable type, read back with RouteCtx::recordAs<T>()).
// Pass a map as a Json value: RouteArgs(Json::object({{"key", 1}})) or a Json variable.
struct RouteArgs {
    Json json;
    std::any record;

    RouteArgs() = default;
    RouteArgs(Json value) : json(std::move(value)) {} // NOLINT: implicit on purpose
    template <class T>
    static RouteArgs of(T value) {
        RouteArgs a;
        a.record = std::move(value);
        return a;
    }
    bool isEmpty() const { return json.is_null() && !record.has_value(); }
};

// A condition a route's arguments must meet; when they do not, the route opens its fallback
// (another builder key, or a plain page with a text) instead of its own page.
struct RouteFallback {
    enum class Need {
        Nothing,     // never falls back
        Arguments,   // any arguments (a Json value that is not null, or a record)
        ArgKeys,     // a Json map holding every key in `keys` with a non-null value
        IntParams,   // route parameters in `keys` that read as whole numbers other than 0
    };
    Need need = Need::Nothing;
    QStringList keys;
    QString builderKey; // the page opened instead
    QString text;       // or, when builderKey is empty, a plain page with this centred text
};

// One row of a route table.
struct RouteEntry {
    QString name;        // begins with "/"; ":word" segments are parameters
    QString builderKey;  // the page builder, looked up in the page registry
    bool guarded = false; // passes the start-up guard
    Transition transition = Transition::Default;
    QString binding;     // key of a binding run when the route opens (empty: none)
    RouteFallback fallback;

    bool hasParameters() const { return name.contains(QLatin1String("/:")); }
};

// What a page builder gets: the route it was opened by and the navigation's input.
struct RouteCtx {
    QString name;                      // the name as navigated to (path and query)
    const RouteEntry *entry = nullptr; // the entry found; null for pages pushed without a name
    QString builderKey;                // the builder to use: the entry's, or its fallback's
    QString fallbackText;              // set when the fallback is a plain text page
    Json arguments;                    // null when the navigation had none (or they were dropped)
    std::any record;                   // typed record argument, if any
    QMap<QString, QString> parameters; // from parameter segments and from the query

    bool hasArguments() const { return !arguments.is_null() || record.has_value(); }
    template <class T>
    const T *recordAs() const { return std::any_cast<T>(&record); }

    // Map arguments: the value under key, null when the arguments are not a map or lack it.
    Json arg(const QString &key) const;
    // Readers with the default used when the key is missing or null. Numbers sent as text are read.
    QString argString(const QString &key, const QString &def = {}) const;
    qint64 argInt(const QString &key, qint64 def = 0) const;
    double argDouble(const QString &key, double def = 0.0) const;
    bool argBool(const QString &key, bool def = false) const;
    // Route parameters as text, and as a whole number (missing or not a number gives 0).
    QString param(const QString &key, const QString &def = {}) const { return parameters.value(key, def); }
    qint64 paramInt(const QString &key) const;

    // True when the fallback's condition holds for this input (the route's own page may open).
    bool meets(const RouteFallback &f) const;
};
