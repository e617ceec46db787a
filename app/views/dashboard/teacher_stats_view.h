#pragma once
// The "Teacher Statistics" section's body: teacher attendance ("Teachers Present", "Total
// Records") and the teachers' use of the app ("Active on App", "Adoption Rate"), from the merged
// statistics. Numbers read as the reply gives them.
#include <QWidget>

#include "core/json.h"

class QVBoxLayout;

class TeacherStatsView : public QWidget {
    Q_OBJECT
public:
    explicit TeacherStatsView(QWidget *parent = nullptr);
    void setStats(const Json &stats);

private:
    void rebuild();
    Json m_keys = Json::object(); // the keys read, as last shown
    bool m_built = false;
    QVBoxLayout *m_column;
};
