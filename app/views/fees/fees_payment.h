#pragma once
// "Pay School Fees" ("/fees_payment"): the parent's open invoices (a tap fills the form), the
// amount and reference, the payment methods the school accepts, and the payment itself: online
// through the payment page the backend returns (opened in the browser, then confirmed with the
// backend in the Verifying Payment dialog) or at the school office (the instructions with the
// backend's reference). The three requests are direct form posts built here, session token
// included, never written to a console line.
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/gateway/form_post.h"
#include "utils/money/money.h"
#include "widgets/utils/keyboard_keeper.h"

class FeeTapCard;
class KButton;
class KTextController;
class KTextField;
class PaymentMethodSelector;
class QLabel;
class QVBoxLayout;

class FeesPayment : public QWidget {
    Q_OBJECT
public:
    explicit FeesPayment(QWidget *parent = nullptr);

    QCoro::Task<> loadFeeStructures();
    QCoro::Task<> proceedToPayment();
    // What a card tap puts in the amount field: the amount without "R" (with or without a blank
    // after it) and without thousands commas ("R1,500.00" gives "1500.00").
    static QString amountForField(const QString &shown);
    // The amount typed, when it is a plain decimal above zero with at most two decimals ("99.5";
    // blanks around it allowed; not "1,500", "1e3" or "12.345").
    static std::optional<Money> parseAmount(const QString &text);

    bool isBusy() const { return m_busy; }
    const Json &openItems() const { return m_items; }
    bool loadFailed() const { return m_loadFailed; }
    QString selectedInvoiceId() const { return m_selected; }
    QString paymentMethod() const { return m_method; }
    KTextController *amountController() const { return m_amount; }
    KTextController *referenceController() const { return m_reference; }
    KButton *payButton() const { return m_pay; }
    PaymentMethodSelector *methodSelector() const { return m_selector; }
    QList<FeeTapCard *> feeCards() const { return m_cards; }
    QWidget *netcashChip() const { return m_chip; }
    void tapCard(const Json &item);

private:
    QCoro::Task<> payAtSchool(FormFields fields, Money amount, QString description);
    QCoro::Task<> payOnline(FormFields fields);
    // Reads the open invoices; none on any failure.
    static QCoro::Task<std::optional<Json>> fetchOpenItems();
    // True once the invoice is no longer among the open ones, or, when what it owed before the
    // payment is known, once it is listed owing less (a part payment leaves it open).
    static QCoro::Task<bool> isSettled(QString invoiceId, std::optional<Money> owedBefore);
    // What an open item still owes, read from its shown amount ("R 1,500.00"); none when unreadable.
    static std::optional<Money> owedOn(const Json &item);
    void setBusy(bool on);
    void refresh();
    void clearForm();
    // "Error processing payment: " and the description, in the error snack bar.
    static void showError(const QString &description);

    bool m_busy = false;
    Json m_items = Json::array();
    bool m_loadFailed = false; // the last read of the open invoices failed
    quint64 m_loadsAsked = 0;  // reads of the open invoices so far: only the newest one's reply is shown
    QString m_selected;
    QString m_method = QStringLiteral("netcash");
    bool m_methodKnown = false; // the selector has read which methods the school accepts
    KTextController *m_amount = nullptr;
    KTextController *m_reference = nullptr;
    QVBoxLayout *m_cardsBox = nullptr;
    QList<FeeTapCard *> m_cards;
    KeyboardKeeper m_cardsKeyboard{nullptr}; // the keyboard stays on a fee card built again
    PaymentMethodSelector *m_selector = nullptr;
    KButton *m_pay = nullptr;
    // The keyboard waits beside the pay button while it is off (a payment out) and goes back to it.
    KeyboardKeeper m_payKeyboard{nullptr};
    QWidget *m_chip = nullptr;
    QLabel *m_noMethod = nullptr; // said when the school's setting offers no method
};
