#pragma once
// "Subject Performance" at the dashboard's very end: each subject's rank on its mark colour, name,
// number of assessments and average. It has no frame or load state of its own.
#include <QWidget>

#include "core/json.h"

class QVBoxLayout;

class SubjectPerformanceBlock : public QWidget {
    Q_OBJECT
public:
    explicit SubjectPerformanceBlock(QWidget *parent = nullptr);
    void setStats(const Json &stats);

private:
    void rebuild();
    Json m_subjects = Json::array();
    bool m_built = false;
    QVBoxLayout *m_lines;
};
