#pragma once
// The principal's one-page view of the school: the app bar's period, year and term choices and
// refresh, then a scrolling column with the header card, the priority alerts, the key figures and
// the sections in their fixed order, each in its frame with its own load state. Figures of fees,
// discipline and the alerts open their drill-down lists. F5 reloads every section (the desktop's
// pull to refresh).
#include <QHash>
#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "controllers/dashboard/drill_down_plan.h"
#include "models/dashboard/dashboard_periods.h"

class DashboardSection;
class PrincipalDashboardController;
class PriorityAlertsSection;
class QComboBox;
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
    QLabel *metricValue(int index) const { return m_metricValues.value(index); }
    QLabel *headerLine() const { return m_headerLine; }
    QComboBox *periodBox() const { return m_period; }
    QComboBox *yearBox() const { return m_year; }
    QComboBox *termBox() const { return m_term; }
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
                    const QList<TimePeriodOption> *options);
    void addComponent(const QString &key, const QString &title, char16_t icon, const QColor &accent);
    void scheduleSync();
    void sync();
    void applyWidth();
    QCoro::Task<> openDrillDown(DrillDownPlan plan);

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
    bool m_metricsOneRow = false;
    QHash<QString, DashboardSection *> m_sections;
    QHash<QString, SectionTimeSelector *> m_selectors;
    QStringList m_components; // shown only once loaded or failed
    QComboBox *m_period = nullptr;
    QComboBox *m_year = nullptr;
    QComboBox *m_term = nullptr;
    bool m_syncQueued = false;
};
