#pragma once
// Payment reminders ("/fees_admin_reminders"): overdue invoices as painted, selectable rows, the
// reminder tone and the button that sends reminders for the selection.
#include <QWidget>

class CardListView;
class PaymentRemindersController;
class QLabel;
class QStackedWidget;
class KButton;
namespace CollectionsUi {
class ChipRow;
}

class FeesAdminReminders : public QWidget {
    Q_OBJECT
public:
    explicit FeesAdminReminders(QWidget *parent = nullptr);
    PaymentRemindersController *controller() const { return m_reminders; }
    CardListView *invoicesView() const { return m_list; }
    bool isLoading() const;

private:
    void render();
    void paintInvoice(class QPainter *p, const QRect &r, int row, bool current) const;

    PaymentRemindersController *m_reminders = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_selected = nullptr;
    CollectionsUi::ChipRow *m_types = nullptr;
    QLabel *m_description = nullptr;
    KButton *m_selectAll = nullptr;
    KButton *m_send = nullptr;
    QStackedWidget *m_stack = nullptr;
    CardListView *m_list = nullptr;
    int m_shownRows = -1;
};
