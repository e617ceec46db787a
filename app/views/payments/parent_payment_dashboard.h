#pragma once
// The parent's fee payment page ("/ParentPaymentDashboard"): the invoices tab (account summary,
// status and date filters, one page of invoice cards with paging, and per invoice pay, PDF and
// e-mail), the payment history tab, and the payment plans tab (labelled "Settings"). Invoices and
// paying come from the shared PaymentController; every opening reloads page 1 without filters.
#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/fees/fee_payment.h"
#include "models/payments/payment_invoice_model.h"
#include "services/payments/payment_service.h"
#include "utils/gateway/sent_for.h"
#include "widgets/utils/keyboard_keeper.h"
#include "widgets/utils/write_in_flight.h"

class CardListFrame;
class KDropDown;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class CustomAppBar;
class KTabController;
class PaymentController;

class ParentPaymentDashboard : public QWidget {
    Q_OBJECT
public:
    explicit ParentPaymentDashboard(QWidget *parent = nullptr);

    // Paying one invoice: the confirmation, the payment, the payment page and the status check.
    QCoro::Task<> handlePayment(PaymentInvoiceModel invoice);
    QCoro::Task<> handleDownloadPdf(PaymentInvoiceModel invoice);
    QCoro::Task<> handleEmailInvoice(PaymentInvoiceModel invoice);
    QCoro::Task<> fetchPaymentHistory();

    // The filters as the controls set them.
    void selectStatus(std::optional<QString> status);
    void setStartDate(QDate d);
    void setEndDate(QDate d);
    void clearFilters();
    void goToPage(int page);

    static QColor getStatusColor(const QString &status);
    static QColor getPaymentStatusColor(const QString &status);
    static QString formatDate(const QString &text);

    // For tests and the frame.
    KTabController *tabs() const { return m_tabs; }
    CustomAppBar *frame() const { return m_frame; }
    QWidget *invoiceArea() const { return m_invoiceArea; }
    QWidget *historyArea() const { return m_historyArea; }
    QWidget *plansHolder() const { return m_plansHolder; }
    QLabel *totalDueLabel() const { return m_totalDue; }
    QLabel *totalPaidLabel() const { return m_totalPaid; }
    QComboBox *statusBox() const { return m_statusBox; }
    const QList<FeePayment> &history() const { return m_history; }
    int historyRequests() const { return m_historyRequests; }

private:
    static PaymentController *controller();
    // "Email Invoice"'s write, run while its dialog stays open: true once the invoice was sent, or
    // once the session or school it was opened for has gone (the dialog then closes untold).
    static QCoro::Task<bool> emailInvoice(QPointer<ParentPaymentDashboard> page, PaymentInvoiceModel invoice, QString address,
                                          SentFor openedFor);
    QWidget *invoicesTab();
    QWidget *historyTab();
    QWidget *filterSection();
    QWidget *buildInvoiceCard(const PaymentInvoiceModel &invoice);
    QWidget *buildPaymentCard(const FeePayment &payment);
    QCoro::Task<> pickDate(bool start);
    InvoiceFilters filters() const;
    void scheduleRender();
    void renderInvoices();
    void fillInvoices(); // renderInvoices without keeping the keyboard
    QWidget *invoiceButton(const char *name, const QVariant &invoice) const; // of the list shown, by its invoice number
    // Which of the invoice's buttons has the keyboard ("payNow", "emailInvoice", ...), or none.
    QString keyboardOnInvoice(const QString &invoiceNumber) const;
    // A dialog over the page has closed: the keyboard it found on the invoice's button `name` goes
    // back to that invoice, whether the list was built again meanwhile or not shown yet.
    void keyboardBackTo(const QString &name, const QString &invoiceNumber);
    void renderSummary();
    void renderHistory();
    void releaseHistory(QList<FeePayment> next); // the history read in place of the one held
    void renderDates();
    // The page's own texts in the language in force; filters, pages and the scroll position stay.
    void retranslate();
    void onTabChanged(int index);
    void reloadFirstPage();
    void afterPayment(); // the invoices, and the history when read, once a payment may have gone through

    KTabController *m_tabs = nullptr;
    CustomAppBar *m_frame = nullptr;
    std::optional<QString> m_status;
    std::optional<QDate> m_start;
    std::optional<QDate> m_end;
    QList<FeePayment> m_history;
    bool m_historyLoading = false;
    QString m_historyError;
    int m_historyRequests = 0; // history loads started so far; only the newest one's reply is shown
    bool m_renderQueued = false;
    bool m_firstReadAsked = false; // this opening has asked for its first page (the controller may hold an older one)
    WriteInFlight m_paying; // one payment at a time, from confirmation to the status check

    QWidget *m_invoiceArea = nullptr;
    QVBoxLayout *m_invoiceLayout = nullptr;
    KeyboardKeeper m_invoiceKeyboard{nullptr}; // the keyboard stays on a button of the list built again
    QVariant m_keyboardPayNow; // the invoice whose Pay Now had the keyboard at the last build
    QWidget *m_historyArea = nullptr;
    CardListFrame *m_historyFrame = nullptr; // the count, or the spinner, failure or empty message, over the cards
    QWidget *m_plansHolder = nullptr;
    QLabel *m_totalDue = nullptr;
    QLabel *m_totalPaid = nullptr;
    KDropDown *m_statusDrop = nullptr;
    QComboBox *m_statusBox = nullptr; // the drop-down's combo box
    QPushButton *m_startButton = nullptr;
    QPushButton *m_endButton = nullptr;
};
