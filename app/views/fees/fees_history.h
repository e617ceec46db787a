#pragma once
// "Fee Payment History" ("/fees_history"): the parent's payments in the order the backend sends
// them, each with its status, and a summary of what was paid this calendar year and what is
// still outstanding (each invoice counted once, with its latest payment's balance).
#include <QColor>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "views/fees/fee_transactions.h"

class BatchedCards;
class QLabel;
class QVBoxLayout;

class FeesHistory : public QWidget {
    Q_OBJECT
public:
    explicit FeesHistory(QWidget *parent = nullptr);

    QCoro::Task<> loadPaymentHistory();

    static QString statusLabel(const QString &status);
    static QColor statusColor(const QString &status);
    // "R 1500.00": two decimals, no grouping; "R -20.00" for a negative amount.
    static QString moneyText(Money amount);

    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error; }
    const Json &payments() const { return m_payments; }
    FeeHistoryTotals totals() const { return m_totals; }
    // What the history card shows: "loading", "error", "empty" or "list".
    QString cardState() const;
    bool summaryShown() const;

private:
    void refresh();
    QWidget *buildPaymentCard(const Json &payment);

    bool m_loading = false;
    int m_loads = 0; // loads started; only the newest one's reply is applied
    QString m_error;
    Json m_payments = Json::array();
    FeeHistoryTotals m_totals;
    QString m_cardState;
    QVBoxLayout *m_cardBody = nullptr;
    BatchedCards *m_cards = nullptr; // the payments' cards in m_cardBody
    QWidget *m_summary = nullptr;
    QLabel *m_paidYear = nullptr;
    QLabel *m_outstanding = nullptr;
    QLabel *m_outstandingIcon = nullptr;
    QWidget *m_paidTile = nullptr;
    QWidget *m_outstandingTile = nullptr;
};
