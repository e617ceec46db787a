#pragma once
// The staff block of the principal dashboard: teacher attendance, app adoption and yard duty rates
// against their thresholds (a rising arrow at or above, else the card's warning arrow), class
// management and the top yard-duty performers. Nothing in it leads to a list.
#include <QWidget>

#include "core/json.h"

class QVBoxLayout;
class DashboardRow;

class StaffPerformanceSection : public QWidget {
    Q_OBJECT
public:
    explicit StaffPerformanceSection(QWidget *parent = nullptr);
    void setData(const Json &data);
    bool groupsSideBySide() const;

private:
    void rebuild();
    QWidget *rateCard(const QString &name, const QString &title, const Json &group, const char *rateKey, double threshold,
                      const char *belowIcon, const QString &firstLabel, const char *firstKey, const QColor &firstColor,
                      const QString &secondLabel, const char *secondKey);
    QWidget *yardDuty();
    QWidget *classManagement();
    QWidget *topPerformers();

    Json m_data = Json::object();
    bool m_built = false;
    QVBoxLayout *m_column;
    QList<DashboardRow *> m_groups;
};
