#pragma once
// The fees administration hub's state: the accounting-setup gate, the four headline figures and
// the count of learners not invoiced this month.
//
// The gate opens the figures only for a school whose setup status says it is complete, sends a
// school whose status says it is not complete to the setup wizard (replacing the hub), and keeps
// the hub with an error and a retry when the status cannot be read: a failed request must never
// open the wizard for a school that is set up, where its steps would save defaults over the
// school's settings.
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/json.h"
#include "utils/money/money.h"

class FeesAdminHubController : public Controller {
    Q_OBJECT
public:
    enum class Gate { Checking, Complete, NotComplete, Failed };

    // What the figure cards show; empty texts before the first load, "—" for an amount (and the
    // rate of an amount) that is there but could not be read.
    struct Figures {
        QString totalCollected;    // "R 12500.00"
        QString outstandingAmount; // "R 2500.00"
        qint64 activeStructures = 0;
        QString paymentRate;       // "83.3%" or "0%"
        bool loaded = false;
    };

    explicit FeesAdminHubController(QObject *parent = nullptr);

    Gate gate() const { return m_gate; }
    bool isBusy() const { return m_busy; }
    const Figures &figures() const { return m_figures; }
    qint64 uninvoicedCount() const { return m_uninvoiced; }
    // The last load of the figures failed. With figures().loaded false nothing was ever read: the
    // page shows the failure, not blank figures and "All learners have been invoiced".
    bool loadFailed() const { return m_loadFailed; }

    // The gate, then the figures when the setup is complete.
    QCoro::Task<> checkSetupAndLoad();
    // How a status saying "not complete" sends the user to the setup wizard; unset, the wizard
    // replaces the top page. The hub's page sets it to replace only itself: by the time the status
    // comes, a dialog or another page may lie over it.
    std::function<void()> openSetupWizard;
    // Both requests at once; on any failure nothing changes and a red bar offers "Retry".
    // True when the figures were replaced. Only the newest call's answer counts: an older one
    // answered late (Refresh pressed while a slow load was out) changes nothing.
    QCoro::Task<bool> loadDashboardStats();
    // Takes down the failure bar of the last load, if it is still up (the hub is covered by a page
    // opened from it: the bar is about the hub's figures, not that page).
    void withdrawFailureNotice();

    // True when the reply's "data" map, or else the reply itself, has "setup_completed" set (true,
    // 1, "1" or "true", as the setup controller reads it); false, 0, "0" or absent is not complete.
    static bool setupCompleted(const Json &status);
    // The figures of a stats reply. Throws std::runtime_error when "invoice_breakdown" is present
    // and not a list.
    static Figures figuresOf(const Json &stats);
    // collected ÷ (collected + outstanding) × 100 with one decimal and "%"; "0%" when the sum is not above 0.
    static QString paymentRate(Money collected, Money outstanding);

    static constexpr const char *kLoadFailed = "Failed to load dashboard stats. Pull to refresh to retry.";
    static constexpr const char *kSetupUnreadable =
        "Could not check the accounting setup. Check your connection and try again.";

private:
    void setGate(Gate g);
    Gate m_gate = Gate::Checking;
    bool m_busy = false;
    bool m_loadFailed = false;
    quint64 m_statsAsked = 0; // calls of loadDashboardStats so far
    quint64 m_checksAsked = 0; // calls of checkSetupAndLoad so far
    // Lives while the failure bar (which waits for its Retry) may be up: gone when a new load
    // starts or the hub closes, so the bar does not stay over the pages opened from the hub.
    QObject *m_failureShown = nullptr;
    Figures m_figures;
    qint64 m_uninvoiced = 0;
};
