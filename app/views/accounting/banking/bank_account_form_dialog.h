#pragma once
// The add and edit dialogs of a bank account: name, bank, branch code, account number (add
// only), type, opening balance (add only), linked ledger account and the primary and active
// flags. A refused or failed write shows the red message and keeps the dialog and its input; an
// opening balance that does not read as an amount is refused under its field, never sent as 0.
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/money/money.h"
#include "widgets/utils/write_in_flight.h"

class KTextController;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class BankAccountFormDialog : public QWidget {
    Q_OBJECT
public:
    explicit BankAccountFormDialog(std::optional<Json> account, QWidget *parent = nullptr);
    static QCoro::Task<> open(std::optional<Json> account);

    bool isEdit() const { return m_account.has_value(); }
    // Checks the form (messages under the fields); true when it may be sent.
    bool validate();
    // The request fields (in the order they are sent); only meaningful after validate().
    Json fields() const;
    QCoro::Task<> submit();

private:
    // The opening balance typed: an empty field is none (0); none when the text does not read.
    std::optional<Money> openingBalance() const;
    QLineEdit *addField(const QString &label, const QString &hint, const QString &name, const QString &text,
                        QLabel **error, QWidget *into);
    // The chart's asset accounts held by the controller as the link choices (the choice made
    // kept, an edit's stored link always offered), and whether to say they could not be loaded.
    void fillGlAccounts();

    std::optional<Json> m_account;
    QLineEdit *m_name = nullptr, *m_bank = nullptr, *m_branch = nullptr, *m_number = nullptr, *m_opening = nullptr;
    QLabel *m_nameError = nullptr, *m_bankError = nullptr, *m_numberError = nullptr, *m_openingError = nullptr;
    QComboBox *m_type = nullptr, *m_gl = nullptr;
    QCheckBox *m_primary = nullptr, *m_active = nullptr;
    QWidget *m_glFailed = nullptr; // "The GL accounts could not be loaded." with Retry
    WriteInFlight m_saving; // the dialog stays open while its write is out
};
