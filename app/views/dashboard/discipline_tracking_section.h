#pragma once
// The discipline block of the principal dashboard: incidents by severity with the trend against
// the previous period, suspensions, repeat offenders with the high-risk strip, detentions (when the
// statistics carry them) and incidents per grade as bars. Rows, the strip and bars with a count of
// at least 1 hand their category back for the drill-down list.
#include <QWidget>
#include <functional>

#include "core/json.h"

class QVBoxLayout;
class DashboardRow;

class DisciplineTrackingSection : public QWidget {
    Q_OBJECT
public:
    explicit DisciplineTrackingSection(std::function<void(const QString &)> onDrillDown, QWidget *parent = nullptr);
    // Rebuilds from the statistics map when it changed (anything but a map reads as empty).
    void setData(const Json &data);
    bool summariesSideBySide() const;

private:
    void rebuild();
    QWidget *incidents();
    QWidget *suspensions();
    QWidget *repeatOffenders();
    QWidget *detentions();
    QWidget *byGrade();
    void tap(const QString &key) const;

    std::function<void(const QString &)> m_onDrillDown;
    Json m_data = Json::object();
    bool m_built = false;
    QVBoxLayout *m_column;
    DashboardRow *m_summaries = nullptr;
};
