#pragma once
// "/marksAnalytics": how one grade is doing in every subject for a year and term: the hero strip
// with the class average and the top and focus subjects, the filter panel, subjects ranked by
// average, the seven-band distribution with capture coverage per grade, and the subject
// breakdown. Trend lines appear only where the replies carry per-term figures.
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/marks/marks_analytics.h"
#include "widgets/utils/keyboard_keeper.h"

class QComboBox;
class QLabel;
class QPushButton;
class QResizeEvent;
class QVBoxLayout;
class KBarChart;

class MarksAnalyticsDashboard : public QWidget {
    Q_OBJECT
public:
    explicit MarksAnalyticsDashboard(QWidget *parent = nullptr);

    QCoro::Task<> loadConfig();
    // The figures of the chosen grade, term and year, and the capture state of the classes.
    // Only the newest call's reply changes them: an older choice answered late is not shown.
    QCoro::Task<> fetchData();
    QCoro::Task<> fetchClassesData();
    QCoro::Task<> reloadAll();
    // Opens the marks audit log over the dashboard; its figures are read again when it closes.
    QCoro::Task<> openAuditLog();
    void selectGrade(int grade);
    void selectTerm(int term);
    void toggleExcludeRegister();

    // What the screen shows, for tests.
    QStringList heroTexts() const { return m_heroTexts; }
    QStringList rankedNames() const { return m_ranked; }
    QString breakdownSubtitle() const { return m_breakdownSubtitle; }
    QString emptyText() const { return m_emptyText; }
    int trendCharts() const { return m_trendCharts; }
    KBarChart *distributionChart() const { return m_bars; }
    QStringList gradeRows() const { return m_gradeRows; }
    // Wide (860 and more available): the ranked subjects and the distribution share a row.
    bool isWide() const { return m_wide; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    QWidget *hero();
    QWidget *filterPanel();
    QWidget *rankedCard(const QList<SubjectMetric> &metrics);
    QWidget *distributionCard(double classAverage);
    QWidget *breakdownCard(const QList<SubjectMetric> &metrics);
    QString termLabel() const;

    QString m_year;
    int m_term = 1;
    int m_termCount = 4;
    QStringList m_termNames;
    int m_grade = 7;
    bool m_gradeChosen = false; // a grade chip was pressed: the classes read no longer picks the grade
    bool m_compare = true;
    bool m_excludeRegister = false;
    bool m_loadingAnalytics = true; // from the start: "no marks" is not shown before the first read answers
    bool m_analyticsFailed = false; // the last marks data read was refused, failed or unreadable
    bool m_loadingClasses = false;
    bool m_classesFailed = false; // the last class status read was refused, failed or unreadable
    bool m_wide = false;
    Json m_subjects = Json::array();
    Json m_learners = Json::array();
    Json m_analytics = Json::object();
    Json m_classes = Json::array();
    quint64 m_analyticsAsked = 0; // calls of fetchData so far
    quint64 m_classesAsked = 0;   // calls of fetchClassesData so far

    QVBoxLayout *m_body = nullptr;
    // The dashboard is drawn again for each choice and load: the keyboard goes back to the chip,
    // box or button that had it (else Qt handed it on to Back).
    KeyboardKeeper m_keyboard{nullptr};
    KBarChart *m_bars = nullptr;
    QStringList m_heroTexts;
    QStringList m_ranked;
    QStringList m_gradeRows;
    QString m_breakdownSubtitle;
    QString m_emptyText;
    int m_trendCharts = 0;
};
