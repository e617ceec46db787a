#pragma once
// "Bank Statement Import" (route "/fees_bank_import"): four steps over a real statement file.
// 1 choose the bank, the statement period and the file (read off the window's thread); 2 review
// its rows (credits only when ticked; the period and the bank filter them) and tick the ones to
// process (all at first; coming back to the same file keeps the user's choices); 3 match them
// against the school's outstanding invoices (exact by invoice number, medium by amount and
// surname) and match the rest by hand; 4 the matched payments with their invoices. No backend action records bank payments, so nothing is sent: step 4 says so.
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/fees/bank_transaction.h"
#include "utils/fee_imports/bank_statement.h"
#include "utils/fee_imports/payment_matcher.h"
#include "views/fee_imports/import_wizard_frame.h"
#include "views/fee_reports/fee_card_list.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;
class KButton;
class BankRowsModel;

struct BankMatchRow {
    int line = -1;              // index into the statement's lines
    BankTransaction transaction{Money()};
    int invoice = -1;           // index into the matcher's invoices; -1 unmatched
};

class FeesBankImportPage : public QWidget {
    Q_OBJECT
public:
    explicit FeesBankImportPage(QWidget *parent = nullptr);
    ~FeesBankImportPage() override;

    static QStringList banks();

    int step() const { return m_step; }
    bool canProceed() const;
    void next();
    void back();
    QCoro::Task<> pickFile();
    // Reads a file as if it had been picked (the page's own reading, off the window's thread).
    QCoro::Task<> readFile(QString path, qint64 size);

    void setCreditsOnly(bool on);
    void setBank(const QString &bank);
    void setPeriod(const QDate &from, const QDate &to);
    // Ticks or clears a shown row (index into shownLines()).
    void setTicked(int shownRow, bool on);
    void setAllTicked(bool on);

    const BankStatement &statement() const { return m_statement; }
    const QList<int> &shownLines() const { return m_shown; }
    const QList<int> &selection() const { return m_selection; }
    bool isTicked(int line) const { return m_selected.contains(line); }
    // The ticked lines' amounts added up, in cents; none when the sum is beyond what an amount holds.
    std::optional<qint64> selectionCents() const;
    const QList<BankMatchRow> &matched() const { return m_matched; }
    const QList<BankMatchRow> &unmatched() const { return m_unmatched; }
    int matchRate() const; // whole percent
    bool isBusy() const { return m_chooser.reading || m_matching; }
    const PaymentMatcher *matcher() const { return m_matcher.get(); }

    // The manual-match dialog for a row of the matched (true) or unmatched list.
    void showManualMatchDialog(bool fromMatched, int row);
    // Matches a row by hand to an invoice of the matcher.
    void matchManually(bool fromMatched, int row, int invoice);

    KButton *nextButton() const { return m_next; }
    KButton *backButton() const { return m_back; }
    KButton *doneButton() const { return m_done; }
    QLabel *fileError() const { return m_chooser.status; }
    QLabel *stepFourNote() const { return m_note; }
    FeeCardList *matchedList() const { return m_matchedList; }
    FeeCardList *unmatchedList() const { return m_unmatchedList; }
    FeeCardList *confirmList() const { return m_confirmList; }
    QTableView *table() const { return m_table; }
    QCheckBox *creditsOnlyBox() const { return m_creditsOnly; }

private:
    QCoro::Task<> matchSelection();
    void refilter();
    void refresh();
    // Notes which shown rows the user left unticked on leaving step 2, to show them so again.
    void rememberTicks();

    int m_step = 1;
    ImportFileChooser m_chooser;
    QString m_bank = QStringLiteral("FNB");
    QDate m_from;
    QDate m_to;
    bool m_creditsOnlyOn = true;
    BankStatement m_statement;
    QList<int> m_shown;      // statement lines shown in step 2
    QList<int> m_selection;  // statement lines ticked, in tick order
    QSet<int> m_selected;
    bool m_reviewed = false; // step 2 has been shown for this file
    QSet<int> m_cleared;     // lines of this file the user left unticked in step 2
    std::shared_ptr<const PaymentMatcher> m_matcher;
    QList<BankMatchRow> m_matched;
    QList<BankMatchRow> m_unmatched;
    QList<FeeCard> m_matchedCards; // the cards of m_matched and m_unmatched, row for row
    QList<FeeCard> m_unmatchedCards;
    bool m_matching = false;
    quint64 m_matchRun = 0; // the newest match started; an older one's answer is dropped
    QString m_matchError;
    bool m_cardsStale = true; // the card lists no longer show m_matched / m_unmatched
    bool m_confirmStale = true; // the same for the confirmation list

    ImportStepIndicator *m_indicator = nullptr;
    QStackedWidget *m_steps = nullptr;
    QComboBox *m_bankBox = nullptr;
    QDateEdit *m_fromEdit = nullptr;
    QDateEdit *m_toEdit = nullptr;
    QCheckBox *m_creditsOnly = nullptr;
    QCheckBox *m_all = nullptr;
    QLabel *m_totalCount = nullptr; // the figures over the rows shown in step 2
    QLabel *m_selectedCount = nullptr;
    QLabel *m_selectedTotal = nullptr;
    QTableView *m_table = nullptr;
    BankRowsModel *m_model = nullptr;
    QLabel *m_noRows = nullptr;
    QLabel *m_leftOut = nullptr; // rows of the file outside the statement dates or bank chosen
    QLabel *m_problems = nullptr;
    QLabel *m_matchStatus = nullptr;
    QPushButton *m_matchRetry = nullptr;
    QWidget *m_matchedCount = nullptr; // summary cards
    QWidget *m_unmatchedCount = nullptr;
    QWidget *m_rate = nullptr;
    QWidget *m_paymentCount = nullptr;
    QWidget *m_paymentTotal = nullptr;
    FeeCardList *m_matchedList = nullptr;
    FeeCardList *m_unmatchedList = nullptr;
    QLabel *m_noMatched = nullptr;
    QLabel *m_allMatched = nullptr;
    FeeCardList *m_confirmList = nullptr;
    QLabel *m_note = nullptr;
    KButton *m_back = nullptr;
    KButton *m_next = nullptr;
    KButton *m_done = nullptr;
    ImportWizard::ForwardKeyboard m_forwardKeyboard;
};
