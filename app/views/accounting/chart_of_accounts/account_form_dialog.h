#pragma once
// The add and edit dialogs of the chart of accounts: account type, code, name, description, the
// header, active (edit only) and VAT flags and the VAT rate. Submitting sends "acc_createAccount"
// or "acc_updateAccount" through AccountingController; a refused or failed write shows the red
// message and keeps the dialog open with its input.
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "widgets/utils/write_in_flight.h"

class KButton;
class KTextController;
class KTextField;
class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

class AccountFormDialog : public QWidget {
    Q_OBJECT
public:
    // account: none to add, the account map to edit.
    explicit AccountFormDialog(std::optional<Json> account, QWidget *parent = nullptr);
    // Shows the dialog until it is cancelled or a write is confirmed.
    static QCoro::Task<> open(std::optional<Json> account);

    bool isEdit() const { return m_account.has_value(); }
    // The request fields of the form as it stands (in the order they are sent).
    Json fields() const;
    // Checks the form (messages under the fields); true when it may be sent.
    bool validate();
    QCoro::Task<> submit();
    double vatRate() const { return m_rate; }

private:
    void refreshVat();
    // The account types held by the controller as the type choices (the choice made kept), and
    // whether to say that they could not be loaded.
    void fillTypes();

    std::optional<Json> m_account;
    double m_rate = 15;
    QComboBox *m_type = nullptr;
    QLabel *m_typeError = nullptr;
    QWidget *m_typesFailed = nullptr; // "Account types could not be loaded." with Retry
    KTextController *m_code = nullptr, *m_name = nullptr, *m_description = nullptr;
    KTextField *m_codeField = nullptr, *m_nameField = nullptr;
    QCheckBox *m_header = nullptr, *m_active = nullptr, *m_vat = nullptr;
    QWidget *m_rateRow = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_rateText = nullptr;
    KButton *m_submit = nullptr;
    WriteInFlight m_saving; // the dialog stays open while its write is out
};
