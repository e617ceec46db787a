#pragma once
// Payment plans administration ("/fees_admin_payment_plans"): counters, the status filter, the
// plan cards with progress, the details dialog and the create-plan dialog.
#include <QWidget>

#include "widgets/utils/keyboard_keeper.h"

class PaymentPlansController;
class QLabel;
class BatchedCards;
class QVBoxLayout;
namespace CollectionsUi {
class ChipRow;
}
struct PaymentPlan;

class FeesAdminPaymentPlans : public QWidget {
    Q_OBJECT
public:
    explicit FeesAdminPaymentPlans(QWidget *parent = nullptr);
    PaymentPlansController *controller() const { return m_plans; }
    bool isLoading() const;
    void showPlanDetails(const PaymentPlan &plan);
    void showCreatePlanDialog();

private:
    void render();
    void renderList();
    QWidget *buildPaymentPlanCard(const PaymentPlan &plan, int index);

    PaymentPlansController *m_plans = nullptr;
    QLabel *m_active = nullptr;
    QLabel *m_completed = nullptr;
    CollectionsUi::ChipRow *m_filter = nullptr;
    QVBoxLayout *m_list = nullptr;
    // A school's list runs to thousands: the cards come a batch at a time as it is scrolled.
    BatchedCards *m_cards = nullptr;
    KeyboardKeeper m_keyboard{nullptr}; // the keyboard stays on a card built again
};
