#pragma once
// What a dashboard figure's drill-down shows: the loading text while its rows are fetched, the
// fetch itself, and the list's title, columns, empty message, header colour and count sentence.
#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/dashboard/drill_down_column.h"

struct DrillDownPlan {
    QString loadingText;
    std::function<QCoro::Task<std::optional<QList<Json>>>()> fetch; // nothing: no answer
    QString title;
    QList<DrillDownColumn> columns;
    QString emptyMessage;
    QColor headerColor;
    // The subtitle: N, a blank, the singular or plural noun, then the ending.
    QString singular;
    QString plural;
    QString ending;

    QString subtitle(qsizetype rows) const {
        return QString::number(rows) + QLatin1Char(' ') + (rows == 1 ? singular : plural) + ending;
    }
};
