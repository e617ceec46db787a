#pragma once
// The parent's fee overview ("/fees_dashboard"): the amount owed with the next due date and the
// paid ring, the actions (pay, plan, statement), the two most recent months of statement activity
// and the six-month payment trend, with a pay button floating over the bottom. Figures come from
// the fee dashboard statistics and the statements; the transactions are built once per load.
#include <QList>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/money/money.h"
#include "views/fees/fee_transactions.h"

class CustomAppBar;
class FeeProgressRing;
class FeeSparkline;
class FeeTransactionList;
class KButton;
class QLabel;
class QStackedWidget;

class FeesDashboard : public QWidget {
    Q_OBJECT
public:
    explicit FeesDashboard(QWidget *parent = nullptr);

    QCoro::Task<> loadFeesSummary();
    static void showSnackBar(const QString &message, bool isError = false);

    // What the screen holds and shows, for tests.
    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error; }
    Money outstanding() const { return m_outstanding; }
    bool outstandingTooLarge() const { return m_outstandingTooLarge; }
    const QList<FeeTransaction> &transactions() const { return *m_transactions; }
    FeePaidShare paidShare() const;
    std::optional<QDateTime> nextDueDate() const;
    std::optional<Json> firstOutstandingInvoice() const;
    FeePaymentTrend trend() const;
    // "Due 5 Mar" / "Due 30 Apr 2025" (another year) / "Due No due date".
    QString dueText() const;
    QString heroText() const; // the hero amount as shown ("R 12,345.67")
    QString currentView() const; // "loading", "error" or "data"

    void openPayment();
    void openStatement();
    void openPlan();

    CustomAppBar *frame() const { return m_frame; }

protected:
    void resizeEvent(QResizeEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    // The trend and the due day as of `today`: one refresh reads the date once, so the months
    // drawn, the months named and the due day agree when it runs across midnight.
    FeePaymentTrend trendOn(QDate today) const;
    QString dueTextOn(QDate today) const;
    // The floating pay button's height, its gap to the bottom and a gap above it.
    static constexpr int kPayButtonInset = 52 + 12 + 8;
    QWidget *buildHero();
    QWidget *buildActions();
    QWidget *buildActivity();
    QWidget *buildTrend();
    void refresh();

    bool m_loading = false;
    bool m_loaded = false; // a load has succeeded: the figures are the account's, not the initial zeros
    int m_loads = 0; // loads started; only the newest one's replies are applied
    QString m_error;
    Money m_outstanding;
    bool m_outstandingTooLarge = false; // the balance sent is past what an amount holds: shown as a dash
    Json m_rows = Json::array();
    std::shared_ptr<const QList<FeeTransaction>> m_transactions = std::make_shared<const QList<FeeTransaction>>();
    QDateTime m_loadedAt;

    CustomAppBar *m_frame = nullptr;
    QStackedWidget *m_views = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QWidget *m_dataView = nullptr;
    QLabel *m_errorLabel = nullptr;
    QLabel *m_heroWhole = nullptr;
    QLabel *m_heroCents = nullptr;
    QLabel *m_due = nullptr;
    FeeProgressRing *m_ring = nullptr;
    QLabel *m_ringNote = nullptr;
    KButton *m_refresh = nullptr;
    KButton *m_payChip = nullptr;
    QWidget *m_activity = nullptr;
    QWidget *m_emptyActivity = nullptr;
    FeeTransactionList *m_list = nullptr;
    QWidget *m_trendCard = nullptr;
    FeeSparkline *m_sparkline = nullptr;
    QLabel *m_trendNote = nullptr;
    KButton *m_floatingPay = nullptr;
    QWidget *m_fade = nullptr;
};
