#pragma once
// Closing the financial year ("/accounting_year_end"): the year, a ring of the checks met, the
// checklist with a way to the page that fixes each open item, and one action: a normal run when
// the backend says the year is ready, a forced one otherwise, each after its confirmation. A
// confirmed run (with or without "data") shows the result dialog and then the dashboard.
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "widgets/utils/keyboard_keeper.h"

class AccountingReportsController;
class QStackedWidget;
class QVBoxLayout;

class YearEndPage : public QWidget {
    Q_OBJECT
public:
    explicit YearEndPage(QWidget *parent = nullptr);

    QCoro::Task<> loadData();
    QCoro::Task<> confirmYearEnd();
    QCoro::Task<> showForceConfirm();
    // Closes the year held now. The confirmations pass the year they named: that year is closed,
    // and nothing is sent when the school changed while the dialog was open.
    QCoro::Task<> runYearEnd(bool force);
    // The route that fixes an open check, empty for a key the page does not know.
    static QString fixRoute(const QString &checkId);
    void navigateToFix(const QString &checkId);
    QCoro::Task<> showResult(Json result);

private:
    struct NamedYear {
        Json year;
        quint64 forgets = 0; // the school's forget count when the dialog opened
    };
    QCoro::Task<> runYearEnd(bool force, std::optional<NamedYear> named);
    NamedYear heldYear() const;
    void rebuild();
    void fillContent();
    void schoolChanged();

    QPointer<AccountingReportsController> m_controller;
    bool m_failed = false; // the last status read failed
    quint64 m_forgets = 0;    // the controller's schoolForgets() the status on show belongs to
    bool m_reloading = false; // another school was selected: its status is about to be read
    // Reads of the status this page has out. Not the reports' busy state, which a report generated
    // on a page opened from the checklist raises too: the checklist built again under that page
    // took the item that opened it, and the keyboard had nowhere to come back to.
    int m_statusLoads = 0;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    KeyboardKeeper m_keyboard{nullptr};
};
