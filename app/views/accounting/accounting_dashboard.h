#pragma once
// The hub of school accounting ("/accounting_dashboard"): after its first frame it asks for the
// school's accounting setup status; a complete setup shows the month's figures, open work and
// the module grid, an incomplete one hands over to the setup wizard, and a status that could not
// be read shows an error with a retry button (a set-up school is never sent to the wizard by a
// passing failure).
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "widgets/utils/keyboard_keeper.h"

class AccountingReportsController;
class AccountingSetupController;
class QStackedWidget;
class QVBoxLayout;
class QLabel;

class AccountingDashboard : public QWidget {
    Q_OBJECT
public:
    explicit AccountingDashboard(QWidget *parent = nullptr);

    enum class State { Checking, Failed, Ready };
    State state() const { return m_state; }
    // The setup check (runs after the first frame; the retry button runs it again).
    QCoro::Task<> checkSetup();
    // The month's figures (after a complete setup check, and on Refresh).
    QCoro::Task<> loadStats();
    // Opens a module's page over the dashboard; back on the dashboard, the figures are read again.
    QCoro::Task<> open(QString route);
    // The Quick Start Guide's address on the active backend host.
    static QString quickStartUrl();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void schoolChanged();
    void setState(State s);
    void rebuildContent();
    QWidget *buildStats(bool narrow);
    QWidget *buildActionItems(bool narrow);
    QWidget *buildModules(bool narrow);

    QPointer<AccountingSetupController> m_setup;
    QPointer<AccountingReportsController> m_reports;
    State m_state = State::Checking;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    bool m_lastNarrow = false;
    bool m_statsFailed = false; // the last figures load failed
    // Reads of the figures this page has out. Not the reports' busy state, which a report
    // generated on a page opened from here raises too: the content built again under that page
    // took the card that opened it, and the keyboard had nowhere to come back to.
    int m_statsLoads = 0;
    KeyboardKeeper m_keyboard{nullptr};
    quint64 m_forgets = 0;      // the reports controller's schoolForgets() the page shows
    // The figures were never read: zeros and "All up to date" would be no answer.
    bool statsUnread() const;
};
