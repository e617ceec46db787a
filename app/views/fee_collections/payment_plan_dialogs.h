#pragma once
// The two dialogs of payment plans administration: the read-only details of one plan with its
// instalments, and the form that creates a plan for an outstanding invoice.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "models/fees/payment_plan.h"

class CreatePlanForm;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
namespace CollectionsUi {
class ChipRow;
}

class PaymentPlanDetailsDialog : public QWidget {
    Q_OBJECT
public:
    explicit PaymentPlanDetailsDialog(const PaymentPlan &plan, QWidget *parent = nullptr);
};

class CreatePaymentPlanDialog : public QWidget {
    Q_OBJECT
public:
    // `onCreated` runs after a plan was created (the page reloads its list).
    explicit CreatePaymentPlanDialog(std::function<void()> onCreated, QWidget *parent = nullptr);
    CreatePlanForm *form() const { return m_form; }
    QComboBox *invoicePicker() const { return m_invoices; }
    QSlider *installmentsSlider() const { return m_slider; }
    QPlainTextEdit *notesField() const { return m_notes; }
    QPushButton *createButton() const { return m_create; }
    QCoro::Task<> createPlan();

private:
    void render();
    CreatePlanForm *m_form = nullptr;
    std::function<void()> m_onCreated;
    QStackedWidget *m_stack = nullptr;
    QComboBox *m_invoices = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_sliderValue = nullptr;
    QLabel *m_preview = nullptr;
    CollectionsUi::ChipRow *m_frequency = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_create = nullptr;
    int m_shownInvoices = -1;
};
