#pragma once
// The VAT report's period bar and its generation step: "VAT Period:", a from and a to date and
// "Generate", which asks AccountingReportsController for the report of that period. The bar
// tells its page which state the report is in; a generation that fails ends in Failed, so the
// page shows the failure and never the previous period's figures as the new report.
#include <QDate>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>
#include <utility>

class QLabel;
class QPushButton;

class VatPeriodBar : public QWidget {
    Q_OBJECT
public:
    enum class State { NotGenerated, Generating, Generated, Failed };

    explicit VatPeriodBar(QWidget *parent = nullptr);

    // The current two-month VAT period around `today`: from the first day of its odd month
    // (January, March, ... November) to the last day of the month after.
    static std::pair<QDate, QDate> currentPeriod(const QDate &today);

    QDate fromDate() const { return m_from; }
    QDate toDate() const { return m_to; }
    // The period of the report on screen: the dates as they were at the last Generate that came.
    QDate generatedFrom() const { return m_generatedFrom; }
    QDate generatedTo() const { return m_generatedTo; }
    void setFromDate(const QDate &d);
    void setToDate(const QDate &d);
    State state() const { return m_state; }
    QCoro::Task<> generate();

Q_SIGNALS:
    void stateChanged(VatPeriodBar::State state);
    // A date of the period was changed (the report on screen keeps the period it was made for).
    void periodChanged();

private:
    void setState(State s);
    void refresh();

    QDate m_from, m_to;
    QDate m_generatedFrom, m_generatedTo;
    quint64 m_forgets = 0;    // the reports controller's schoolForgets() the report belongs to
    quint64 m_generation = 0; // Generates started, and school changes, so far
    State m_state = State::NotGenerated;
    QPushButton *m_fromButton = nullptr, *m_toButton = nullptr, *m_generate = nullptr;
    QLabel *m_failure = nullptr;
};
