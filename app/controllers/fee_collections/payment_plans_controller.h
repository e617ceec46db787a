#pragma once
// Payment plans administration: the school's plans under a status filter with the two counters,
// and (CreatePlanForm) the dialog that creates a plan for one outstanding invoice.
#include <QDate>
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "controllers/fee_collections/filtered_list.h"
#include "core/controller.h"
#include "models/fees/fee_invoice.h"
#include "models/fees/payment_plan.h"
#include "utils/money/money.h"

class PaymentPlansController : public Controller {
    Q_OBJECT
public:
    explicit PaymentPlansController(QObject *parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QList<PaymentPlan> &plans() const { return m_plans.items(); }
    QString filter() const { return m_filter; }
    qsizetype countWithStatus(const QString &status) const;

    // "fees_getPaymentPlans" with "status" unless the filter is "all"; a failure shows "Failed to
    // load payment plans" and keeps the list when it was read under the same filter (another
    // filter's plans are dropped, not shown under this one). Only the newest call's reply changes
    // the list: an older filter answered late is not shown.
    QCoro::Task<> loadPaymentPlans();
    // The last load failed and nothing is held for the chosen filter: no list, and no counts, to show.
    bool nothingRead() const { return m_plans.nothingRead(); }
    // "all", "active", "completed" or "defaulted"; stores it and reloads.
    void setFilter(const QString &filter);

private:
    bool m_loading = false;
    quint64 m_plansAsked = 0; // calls of loadPaymentPlans so far
    FilteredList<PaymentPlan, QString> m_plans; // read under a status filter
    QString m_filter = QStringLiteral("all");
};

class CreatePlanForm : public Controller {
    Q_OBJECT
public:
    static constexpr int kMinInstallments = 2;
    static constexpr int kMaxInstallments = 12;

    // The start date is the day the form is made (the day the dialog opens).
    explicit CreatePlanForm(QObject *parent = nullptr);

    bool invoicesLoading() const { return m_invoicesLoading; }
    // The last load of the outstanding invoices failed: none is held, and none is not "none owed".
    bool invoicesFailed() const { return m_invoicesFailed; }
    bool isSubmitting() const { return m_submitting; }
    const QList<FeeInvoice> &invoices() const { return m_invoices; }
    const std::optional<FeeInvoice> &selectedInvoice() const { return m_selected; }
    int installments() const { return m_installments; }
    QString frequency() const { return m_frequency; }
    QDate startDate() const { return m_startDate; }

    // Outstanding invoices with a balance above 0, in the order received; a failure (a refusal too)
    // leaves none and says "Failed to load outstanding invoices".
    QCoro::Task<> loadOutstandingInvoices();
    void selectInvoice(int index); // -1: none
    void setInstallments(int n);   // kept within 2 to 12
    void setFrequency(const QString &key); // "weekly", "biweekly" or "monthly"
    // "3 installments of R333.33 each" (R0.00 without an invoice).
    QString previewLine() const;
    // "Invoice #INV-0042 - R1500.00".
    static QString invoiceEntry(const FeeInvoice &invoice);

    // Sends the plan with these notes (exactly as typed). Without an invoice an orange bar says
    // "Please select an invoice" and nothing is sent. True when the backend confirmed it (a green
    // bar follows), and when no reply came (the plan may exist: an orange bar says so, and the
    // dialog closes for the list to reload rather than offer the same plan again); a failure shows
    // "Failed to create payment plan: " and the error. Answered once the session or school has
    // changed, nothing is said and the invoices read for the last school are dropped.
    QCoro::Task<bool> createPlan(QString notes);

private:
    bool m_invoicesLoading = false;
    bool m_invoicesFailed = false;
    bool m_submitting = false;
    QList<FeeInvoice> m_invoices;
    std::optional<FeeInvoice> m_selected;
    int m_installments = 3;
    QString m_frequency = QStringLiteral("monthly");
    QDate m_startDate;
};
