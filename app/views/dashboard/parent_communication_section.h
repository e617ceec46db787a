#pragma once
// The communication block of the principal dashboard: news posts published and drafted with the
// trend against the previous period, active channels, posts per day, posts per category (the first
// five) and the recent posts.
#include <QWidget>

#include "core/json.h"

class QVBoxLayout;
class DashboardRow;

class ParentCommunicationSection : public QWidget {
    Q_OBJECT
public:
    explicit ParentCommunicationSection(QWidget *parent = nullptr);
    void setData(const Json &data);
    bool rowsSideBySide() const;

private:
    void rebuild();
    QWidget *newsPosts();
    QWidget *channels();
    QWidget *postingRate();
    QWidget *categories();
    QWidget *recentPosts();

    Json m_data = Json::object();
    bool m_built = false;
    QVBoxLayout *m_column;
    QList<DashboardRow *> m_rows;
};
