#pragma once
// The principal's one-page view of the school: the app bar's period, year and term choices and
// refresh, then a scrolling column with the header card, the priority alerts, the key figures and
// the sections in their fixed order, each in its frame with its own load state. Figures of fees,
// discipline and the alerts open their drill-down lists. F5 reloads every section (the desktop's
// pull to refresh).
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "controllers/dashboard/drill_down_plan.h"
#include "models/dashboard/dashboard_periods.h"

class DashboardSection;
class AcademicSectionView;
class AttendanceSectionView;
class SubjectPerformanceBlock;
class DisciplineTrackingSection;
class TermCompletionView;
class WhereaboutsSectionView;
class EngagementView;
class TeacherStatsView;
class FeeCollectionSection;
class ParentCommunicationSection;
class StaffPerformanceSection;
class PrincipalDashboardController;
class LoadFailedView;
class PriorityAlertsSection;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class SectionTimeSelector;
class LoadingIndicator;

class PrincipalDashboard : public QWidget {
    Q_OBJECT
public:
    explicit PrincipalDashboard(QWidget *parent = nullptr);

    PrincipalDashboardController &controller() const { return *m_ctrl; }
    // The drill-down openers; each completes once its list is open (or, for an alert without a
    // list, at once).
    QCoro::Task<> handleFeeTap(QString category);
    QCoro::Task<> handleDisciplineTap(QString category);
    QCoro::Task<> handleAlertTap(QString category, QString code);

    DashboardSection *section(const QString &key) const { return m_sections.value(key); }
    SectionTimeSelector *selector(const QString &key) const { return m_selectors.value(key); }
    PriorityAlertsSection *alerts() const { return m_alerts; }
    AcademicSectionView *academicView() const { return m_academic; }
    SubjectPerformanceBlock *subjectBlock() const { return m_subjects; }
    WhereaboutsSectionView *whereaboutsView() const { return m_whereabouts; }
    TermCompletionView *termCompletionView() const { return m_termCompletion; }
    AttendanceSectionView *attendanceView() const { return m_attendance; }
    TeacherStatsView *teacherView() const { return m_teacher; }
    EngagementView *engagementView() const { return m_engagement; }
    DisciplineTrackingSection *disciplineView() const { return m_discipline; }
    FeeCollectionSection *feesView() const { return m_fees; }
    StaffPerformanceSection *staffView() const { return m_staff; }
    ParentCommunicationSection *communicationView() const { return m_communication; }
    QLabel *metricValue(int index) const { return m_metricValues.value(index); }
    // Shown while the school's head counts could not be loaded (with Retry).
    LoadFailedView *metricsFailed() const { return m_metricsFailed; }
    QLabel *headerLine() const { return m_headerLine; }
    QComboBox *periodBox() const { return m_period; }
    QComboBox *yearBox() const { return m_year; }
    QComboBox *termBox() const { return m_term; }
    // True while the three choices sit in their strip under the bar (narrow windows).
    bool filtersUnderBar() const { return m_filters->parentWidget() == m_filterStrip; }
    bool spinnerShown() const;
    // Key figures four in a row (block wider than 800) or two to a row.
    bool metricsInOneRow() const { return m_metricsOneRow; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QWidget *buildHeader();
    QWidget *buildKeyMetrics();
    void addSection(const QString &key, const QString &title, char16_t icon, const QColor &accent,
                    const QList<TimePeriodOption> *options, QWidget *content = nullptr);
    void addComponent(const QString &key, const QString &title, char16_t icon, const QColor &accent, QWidget *content,
                      const QString &refreshTip);
    void scheduleSync();
    void sync();
    void applyWidth();
    QCoro::Task<> openDrillDown(DrillDownPlan plan);
    // The learner details page for the dashboard's year and term.
    void openLearner(const QString &learnerId);
    // The id trimmed, or nothing (said to the user) for a row without a usable learner id.
    std::optional<QString> usableLearnerId(const QString &learnerId);
    // The missing-marks input for a learner; a confirmed save reloads the academic section.
    void showInputMarks(const QString &learnerId);
    // Sets the whereabouts filters and reloads that section.
    void setWhereaboutsFilters(const QString &status, const QString &grade);

    PrincipalDashboardController *m_ctrl = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    LoadingIndicator *m_spinner = nullptr;
    QLabel *m_headerLine = nullptr;
    PriorityAlertsSection *m_alerts = nullptr;
    QWidget *m_metrics = nullptr;
    QGridLayout *m_metricGrid = nullptr;
    QList<QWidget *> m_metricCards;
    QList<QLabel *> m_metricValues;
    LoadFailedView *m_metricsFailed = nullptr;
    bool m_metricsOneRow = false;
    bool m_metricsKeyboardParked = false; // on the block while its Retry's reads run
    QHash<QString, DashboardSection *> m_sections;
    QHash<QString, SectionTimeSelector *> m_selectors;
    QStringList m_components; // shown once their first load has ended
    TermCompletionView *m_termCompletion = nullptr;
    WhereaboutsSectionView *m_whereabouts = nullptr;
    AcademicSectionView *m_academic = nullptr;
    SubjectPerformanceBlock *m_subjects = nullptr;
    AttendanceSectionView *m_attendance = nullptr;
    TeacherStatsView *m_teacher = nullptr;
    EngagementView *m_engagement = nullptr;
    DisciplineTrackingSection *m_discipline = nullptr;
    FeeCollectionSection *m_fees = nullptr;
    StaffPerformanceSection *m_staff = nullptr;
    ParentCommunicationSection *m_communication = nullptr;
    QComboBox *m_period = nullptr;
    QComboBox *m_year = nullptr;
    QComboBox *m_term = nullptr;
    QWidget *m_filters = nullptr;     // the three choices
    QFrame *m_filterStrip = nullptr;  // their place under the bar on narrow windows
    QPointer<QWidget> m_barSlot;      // their place in the bar
    bool m_syncQueued = false;
    QHash<QString, QList<quint64>> m_handed; // part -> the revisions of what it was last handed
};
