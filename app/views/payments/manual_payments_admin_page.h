#pragma once
// "/manual_payments_admin": the school's pay-at-office payments, awaiting or all, each confirmed
// by the administrator once the money has arrived (with an optional receipt number and notes).
// Loads after the first frame, on a filter change, on refresh and after a confirmation; a failed
// load keeps what was shown.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/gateway/sent_for.h"
#include "widgets/utils/keyboard_keeper.h"

class BatchedCards;
class QLabel;
class QPushButton;
class QVBoxLayout;
class CustomAppBar;

class ManualPaymentsAdminPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kAwaiting = "awaiting_payment";
    static constexpr const char *kAll = "all";

    explicit ManualPaymentsAdminPage(QWidget *parent = nullptr);

    // The payments under the selected filter. Only the newest call's reply changes them: an older
    // filter answered late is not shown.
    QCoro::Task<> loadPayments();
    // Selecting a chip: a new filter loads; the selected one again changes nothing.
    void selectFilter(const QString &filter);
    QCoro::Task<> confirmPayment(Json payment);

    QString filter() const { return m_filter; }
    const QList<Json> &payments() const { return m_payments; }
    qint64 total() const { return m_total; }
    bool isLoading() const { return m_loading; }
    QWidget *listArea() const { return m_listArea; }
    QLabel *awaitingLine() const { return m_awaitingLine; }

private:
    void render();
    void renderList();
    QWidget *buildCard(const Json &payment);
    // The list held was read for another session or school: it is dropped, and the page says it
    // could not be read (Retry reads the school selected now).
    void forgetForeignList();
    // After a confirmation's reload, the keyboard goes to the Confirm of the card in the confirmed
    // payment's place in `order` (the invoice ids listed before).
    void keyboardToPlaceOf(const QStringList &order, const QString &invoiceId);

    bool m_loading = false;
    bool m_loadedOnce = false; // a list has been read since the page opened
    QString m_loadedFilter;    // the filter the payments held were read under
    bool m_loadFailed = false; // the newest load failed or was refused
    quint64 m_paymentsAsked = 0; // calls of loadPayments so far
    QString m_filter = QString::fromLatin1(kAwaiting);
    QList<Json> m_payments;
    SentFor m_listFor; // whom the payments held were read for
    qint64 m_total = 0;
    QString m_confirming; // invoice id whose confirmation runs
    // Invoice ids confirmed (or whose confirmation got no reply) since the last list that loaded:
    // their button stays off until a list read afterwards shows their state.
    QSet<QString> m_sent;
    CustomAppBar *m_frame = nullptr;
    QLabel *m_awaitingLine = nullptr;
    QPushButton *m_awaitingChip = nullptr;
    QPushButton *m_allChip = nullptr;
    QWidget *m_listArea = nullptr;
    QVBoxLayout *m_list = nullptr;     // above the cards: the spinner, a failure, the empty state
    QWidget *m_notes = nullptr;        // m_list's widget, hidden while empty
    QWidget *m_cardBox = nullptr;      // the cards, a batch at a time (a school's list runs to thousands)
    BatchedCards *m_cards = nullptr;
    QVBoxLayout *m_foot = nullptr;     // below the cards: "Showing N of M"
    QWidget *m_footBox = nullptr;
    KeyboardKeeper m_keyboard{nullptr}; // the keyboard stays on a card's button built again
};
