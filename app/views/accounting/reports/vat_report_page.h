#pragma once
// The VAT return in the VAT201 layout ("/accounting_vat_report"): registration, the period bar
// (the current two-month period at first), output and input VAT with their first ten lines (all of them once "View all" is pressed), and
// whether VAT is payable (the backend's "vat_payable" above 0) or refundable. A generation that
// failed shows the bar's failure and no report.
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>

#include "core/json.h"

class AccountingReportsController;
class QStackedWidget;
class QVBoxLayout;
class VatPeriodBar;
class KFloatingActionButton;

class VatReportPage : public QWidget {
    Q_OBJECT
public:
    explicit VatReportPage(QWidget *parent = nullptr);
    VatPeriodBar *periodBar() const { return m_bar; }
    QWidget *report() const { return m_report; }
    static bool isPayable(const Json &summary);
    // A line's date text: its first 10 characters when it has 10 or more.
    static QString lineDate(const Json &value);

private:
    void rebuild();
    void rebuildStatus();
    // Notes whether a section ("vatOutput", "vatInput") shows all its lines, for its next rebuild.
    std::function<void(bool)> allLines(const QString &section);

    QPointer<AccountingReportsController> m_controller;
    VatPeriodBar *m_bar = nullptr;
    QWidget *m_status = nullptr;
    QVBoxLayout *m_statusLayout = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_report = nullptr;
    QVBoxLayout *m_reportLayout = nullptr;
    KFloatingActionButton *m_export = nullptr;
    QWidget *m_replaced = nullptr; // says the figures held are another page's period
    QSet<QString> m_allLines; // the sections showing every line
};
