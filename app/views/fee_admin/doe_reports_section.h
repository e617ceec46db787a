#pragma once
// The education-department reports tab of the fee exemptions page: a report type, a year and,
// for the quarterly report, a quarter go to the backend, which compiles the school's exemption
// figures; the tab shows them. A reply whose "success" is not true is shown as an error with its
// message, never as a report of zeros.
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class QButtonGroup;
class QComboBox;
class QPushButton;
class QVBoxLayout;

class DoEReportsSection : public QWidget {
    Q_OBJECT
public:
    explicit DoEReportsSection(QWidget *parent = nullptr);

    struct ReportType {
        QString value, label, description;
    };
    static const QList<ReportType> &reportTypes();

    QCoro::Task<> generateReport();
    void selectType(const QString &value);
    void selectYear(int year);
    void selectQuarter(int quarter);

    // State and parts for tests.
    bool isGenerating() const { return m_generating; }
    std::optional<Json> result() const { return m_result; }
    std::optional<QString> type() const { return m_type; }
    int year() const { return m_year; }
    std::optional<int> quarter() const { return m_quarter; }
    QComboBox *yearBox() const { return m_yearBox; }
    QComboBox *quarterBox() const { return m_quarterBox; }
    QPushButton *button() const { return m_button; }
    QStringList resultTexts() const { return m_resultTexts; }

private:
    void refresh();
    void showResult();

    bool m_generating = false;
    std::optional<QString> m_type;
    int m_year = 0;
    std::optional<int> m_quarter;
    int m_choices = 0; // counts the changes of type, year and quarter
    std::optional<Json> m_result;
    QStringList m_resultTexts;

    QButtonGroup *m_types = nullptr;
    QComboBox *m_yearBox = nullptr;
    QComboBox *m_quarterBox = nullptr;
    QPushButton *m_button = nullptr;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_panelHolder = nullptr;
};
