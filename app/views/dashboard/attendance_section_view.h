#pragma once
// The "Student Attendance" section's body: the present/absent ring with its figures, attendance by
// gender and by grade as bar charts, the day-on-day and week-on-week comparisons, and the absent
// learners (five, then "View all"), each leading to the learner's details.
#include <QWidget>
#include <functional>

#include "core/json.h"

class KBarChart;
class KPieChart;
class QVBoxLayout;

class AttendanceSectionView : public QWidget {
    Q_OBJECT
public:
    using LearnerAction = std::function<void(const QString &learnerId)>;
    AttendanceSectionView(LearnerAction onViewLearner, QWidget *parent = nullptr);
    void setData(const Json &attendanceStats);
    // Wide forms (side by side, full comparison cards) above 800 pixels of content width.
    bool isWide() const { return m_wide; }
    KPieChart *pie() const { return m_pie; }
    KBarChart *genderChart() const { return m_gender; }
    KBarChart *gradeChart() const { return m_grade; }
    // A bar's label under the axis ("Gr 8\n(160/12)") and its tooltip.
    static QString barLabel(const Json &entry, bool grade);
    static QString barTooltip(const Json &entry, bool grade);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();
    QWidget *overallCard();
    QWidget *barCard(const QString &name, const QString &title, const Json &list, bool grade);
    QWidget *comparisons();
    QWidget *absentLearners();

    LearnerAction m_onViewLearner;
    Json m_data = Json::object();
    bool m_built = false;
    bool m_wide = false;
    QVBoxLayout *m_column;
    KPieChart *m_pie = nullptr;
    KBarChart *m_gender = nullptr;
    KBarChart *m_grade = nullptr;
};
