#pragma once
// "Fee Arrangement": the instalment plans the backend offers for one unpaid invoice (at most
// four cards, the recommended one marked), each leading to its schedule, and a card that leads
// to a custom request to the finance office.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/money/money.h"

class CustomAppBar;
class FeeTapCard;
class QLabel;
class QVBoxLayout;

// The invoice a plan is sought for, as the dashboard and statement hand it on.
struct FeeArrangementTarget {
    qint64 invoiceId = 0;
    QString invoiceNumber;
    Money balanceDue;
    QString schoolName;
    Json invoice = Json::object();
};

class FeesArrangementPlans : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPlans = 4;

    explicit FeesArrangementPlans(FeeArrangementTarget target, QWidget *parent = nullptr);

    // Pushes the plans of an invoice row: its "invoice_id" must be a positive whole number, else
    // the error snack bar "Could not find the invoice for this arrangement." and nothing opens.
    // Nothing is pushed while that invoice's plans are the page on top.
    static void openFor(const Json &invoice);
    // "Invoice INV-7", or "Invoice 812" when the number is empty.
    static QString invoiceLine(const QString &invoiceNumber, qint64 invoiceId);
    // "R12,500.00": no blank after the R.
    static QString planCurrency(const Json &value);
    // A plan card's summary: "R1,000.00 deposit + R2,250.00 × 3 monthly" or "R500.00 once-off".
    static QString summaryLine(const Json &plan);

    QCoro::Task<> loadPlans();

    const FeeArrangementTarget &target() const { return m_target; }
    bool isLoading() const { return m_loading; }
    QString errorText() const { return m_error; }
    const Json &plans() const { return m_plans; }
    // The plan cards shown, in order (null for elements that are not maps), then the custom card.
    QList<FeeTapCard *> planCards() const { return m_cards; }
    FeeTapCard *customRequestCard() const { return m_customCard; }
    void openPlan(const Json &plan);
    void openCustomRequest();

private:
    void refresh();
    QWidget *buildPlanCard(const Json &plan);

    FeeArrangementTarget m_target;
    bool m_loading = false;
    QString m_error;
    Json m_plans = Json::array();
    CustomAppBar *m_frame = nullptr;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_bodyContent = nullptr;
    QList<FeeTapCard *> m_cards;
    FeeTapCard *m_customCard = nullptr;
};
