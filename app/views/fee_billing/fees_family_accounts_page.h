#pragma once
// Family billing accounts (route "/fees_family_accounts"): the list with a search, a balance
// filter and three counts, one account's details, and the form that creates or edits an account.
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <optional>

#include "core/json.h"
#include "models/fees/family_account.h"
#include "utils/fee_billing/family_account_form.h"
#include "utils/gateway/sent_for.h"
#include "widgets/utils/card_blocks.h"
#include "widgets/utils/write_in_flight.h"

class ClockTimer;
class KButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

class FeesFamilyAccountsPage : public QWidget {
    Q_OBJECT
public:
    explicit FeesFamilyAccountsPage(QWidget *parent = nullptr);

    static constexpr int kSearchDelayMs = 1000; // typing in the search field filters after this pause

    void loadFamilyAccounts();
    void filterAccounts();
    void setSearch(const QString &text); // filters at once (typed text waits kSearchDelayMs)
    void setFilter(const QString &filter);
    void showFamilyDetails(const FamilyAccount &account);
    // Opens the form for the account at this index of all accounts (none: a new account).
    void editFamilyAccount(int index);
    void openCreateForm();
    void saveFamilyAccount();
    void clearForm();

    // State and parts for tests.
    bool isLoading() const { return m_loading; }
    const QList<FamilyAccount> &accounts() const { return m_accounts; }
    QList<int> shownIndexes() const { return m_shown; }
    QList<int> counts() const; // total, with balance, Sage linked
    QString emptyText() const;
    // The open form's fields, in the form's order (null when no form is open).
    QList<QLineEdit *> formFields() const;
    QWidget *form() const { return m_form; }
    int builtCards() const; // the shown families listed so far
    // Cards are built a batch at a time, the next batch when the list is scrolled near its end.
    static constexpr int kCardBatch = BatchedCards::kBatch;

private:
    void refresh();
    QWidget *buildCard(int index);
    static QVariant familyKey(const FamilyAccount &a); // what a card's buttons are known by
    void openForm();
    // Drops the families read for another session or school: their ids are not shown, opened or
    // saved under the school chosen since. Says whether they were dropped.
    bool forgetForeignList();
    // The form's family, opened for another session or school, is not saved: the form goes.
    void dropForeignForm();

    bool m_loading = false;
    quint64 m_loads = 0; // loads started; only the newest one's answer is applied
    bool m_listRead = false;   // a list has been read; a failed reload keeps it
    bool m_loadFailed = false; // the newest load failed
    QList<FamilyAccount> m_accounts;
    SentFor m_listFor; // whom the list held was read for
    QList<Json> m_rows; // the reply rows, for what the record does not keep
    QList<int> m_shown;
    QString m_search;
    QString m_filter = QStringLiteral("all");
    // The account the form edits and its reply row, copied when the form opened: a reload
    // meanwhile may put another family at its place in m_accounts.
    std::optional<FamilyAccount> m_editing;
    Json m_editingRow;
    FamilyAccountForm m_formTexts, m_started;
    QPointer<QWidget> m_form;
    SentFor m_formFor; // the session and school the form was opened at
    WriteInFlight m_saving; // the form stays open while its save is out

    QLineEdit *m_searchField = nullptr;
    ClockTimer *m_searchTimer = nullptr;
    QList<QPushButton *> m_filterChips;
    QLabel *m_total = nullptr, *m_withBalance = nullptr, *m_sage = nullptr;
    QStackedWidget *m_stack = nullptr; // progress, list, empty, could not load
    QVBoxLayout *m_cards = nullptr;
    BatchedCards *m_batched = nullptr; // the cards of m_cards
    QLabel *m_emptyText = nullptr;
    KButton *m_addFirst = nullptr;
};
