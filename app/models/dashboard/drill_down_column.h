#pragma once
// One column of a drill-down list: the row member it shows, its heading, an optional formatter of
// the raw value (the dashboard's currency text for amounts), and for the table an optional width
// and whether its heading sorts.
#include <QString>
#include <functional>
#include <optional>

#include "core/json.h"

struct DrillDownColumn {
    QString key;
    QString label;
    // Turns the raw member (null when absent) into the shown text.
    std::function<QString(const Json &)> formatter;
    std::optional<int> width; // table column width in pixels; none: sized to the contents
    bool sortable = true;
};
