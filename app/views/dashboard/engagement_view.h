#pragma once
// The "App Engagement" section's body: the parents' use of the app and the app users by role
// (each role with its icon), from the merged statistics. Numbers read as the reply gives them.
#include <QWidget>

#include "core/json.h"

class QVBoxLayout;

class EngagementView : public QWidget {
    Q_OBJECT
public:
    explicit EngagementView(QWidget *parent = nullptr);
    void setStats(const Json &stats);
    // The icon of a role line: teacher, parent, admin (compared whole, any case), else a person.
    static QString iconNameForRole(const Json &role);

private:
    void rebuild();
    Json m_keys = Json::object();
    bool m_built = false;
    QVBoxLayout *m_column;
};
