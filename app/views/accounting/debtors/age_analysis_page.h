#pragma once
// Every debtor with an outstanding balance split into the backend's age columns
// ("/accounting_age_analysis"), as at a date, optionally for one grade and above a minimum
// balance, with the column totals on top.
#include <QDate>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/money/money.h"

class AccountingDebtorsController;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTableView;

class AgeAnalysisPage : public QWidget {
    Q_OBJECT
public:
    explicit AgeAnalysisPage(QWidget *parent = nullptr);

    QCoro::Task<> loadData();
    bool isLoading() const { return m_loading; }
    QDate asAtDate() const { return m_asAt; }
    void setAsAtDate(QDate d);
    // "R", "1" ... "12", or none for all grades.
    void setGrade(std::optional<QString> grade);
    // The Min Balance field's text, applied as on Enter: an amount as typed in accounting
    // ("1,500", "1500.50"); empty, zero or negative clears the filter. Text that does not read
    // shows an error and keeps the filter in force.
    void applyMinBalance(const QString &text);
    Money minBalance() const { return m_minBalance; }
    QTableView *table() const { return m_table; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void fitColumnWidths();
    void fitTableHeight();
    void start();
    QString filters() const;

    QPointer<AccountingDebtorsController> m_controller;
    bool m_loading = true;
    quint64 m_loadsAsked = 0;
    QString m_rowsFilters; // the filters the rows shown were loaded for
    bool m_failed = false; // the newest filters' load failed: their rows are not known
    QDate m_asAt;
    std::optional<QString> m_grade;
    Money m_minBalance;
    bool m_minSubmitted = false; // Enter took the field's text; its editingFinished follows
    QStackedWidget *m_stack = nullptr;
    QPushButton *m_dateButton = nullptr;
    QComboBox *m_gradeBox = nullptr;
    QLineEdit *m_min = nullptr;
    QList<QLabel *> m_totals;
    QStandardItemModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    int m_nameWidth = 0; // the learner column's width for its texts
    QWidget *m_empty = nullptr;
    QLabel *m_failedNote = nullptr;
};
