#pragma once
// The payments register ("/fees_admin_payments"): a tab of the school's fee payments, each
// reversible with a reason, and a tab of the parents' account credits, each applicable to an
// invoice. Both lists are painted rows of one view, so thousands of payments scroll freely.
#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

struct AccountCredit;
class CardListView;
struct FeePayment;
class KTabController;
class PaymentsRegisterController;
class QStackedWidget;
class CustomAppBar;

class FeesAdminPaymentsPage : public QWidget {
    Q_OBJECT
public:
    explicit FeesAdminPaymentsPage(QWidget *parent = nullptr);
    PaymentsRegisterController *controller() const { return m_register; }
    CardListView *paymentsView() const { return m_payments; }
    CardListView *creditsView() const { return m_credits; }
    bool isLoading() const;

private:
    void render();
    // Reverse and Apply from a list: the dialog, then the keyboard it found on the list back there.
    QCoro::Task<> reverse(FeePayment payment);
    QCoro::Task<> applyCredit(AccountCredit credit);
    void paintPayment(class QPainter *p, const QRect &r, int row, bool current) const;
    void paintCredit(class QPainter *p, const QRect &r, int row, bool current) const;

    PaymentsRegisterController *m_register = nullptr;
    KTabController *m_tabs = nullptr;
    CustomAppBar *m_frame = nullptr;
    QStackedWidget *m_paymentsStack = nullptr;
    QStackedWidget *m_creditsStack = nullptr;
    CardListView *m_payments = nullptr;
    CardListView *m_credits = nullptr;
    // The ids of the rows each view shows, in order.
    QList<qint64> m_shownPayments;
    QList<int> m_paymentHeights; // the payment cards' heights as last laid out
    QList<qint64> m_shownCredits;
};
