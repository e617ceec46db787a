/*
 * Builds the form that adds or edits a bank account and sends what it holds. The constructor lays
 * out one of two shapes depending on isEdit(), and a field that a shape lacks stays null, which
 * the later steps test for. On a press of the main button, submit claims the write, has validate
 * show any errors, turns the controls into a record with fields, and leaves the waiting and the
 * closing to AccountingUi::sendFormWrite. The ledger account list is refilled by fillGlAccounts
 * whenever the controller's chart or its failure flag changes, also while someone is filling in
 * the form.
 */
#include "views/accounting/banking/bank_account_form_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controllers/accounting/accounting_banking_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "models/accounting/accounting_values.h"
#include "utils/type_util.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/text/kit_text.h"
#include "widgets/toasts/form_checks.h"
#include "widgets/utils/unsaved_input.h"

namespace bank_account_form_dialog_detail {
// The first of each pair is the value stored and sent, the second is the label shown. The first
// entry is the choice when an account has no type.
const std::pair<const char *, const char *> kTypes[] = {{"cheque", "Cheque"}, {"savings", "Savings"}, {"money_market", "Money Market"}};

// Starts hidden, and that state carries meaning: validate treats a label that is not hidden as a
// refused field.
QLabel *errorLabel(const QString &name) {
    auto *l = AccountingUi::text(QString(), 12, 400, QColor(AccountingUi::kRed));
    l->setObjectName(name);
    l->hide();
    return l;
}
// Sets the message and its visibility both ways, so an error from an earlier press goes away once
// the field is filled.
bool required(QLineEdit *field, QLabel *error) {
    const bool ok = !FormChecks::isBlank(field->text());
    error->setText(ok ? QString() : QStringLiteral("Required"));
    error->setVisible(!ok);
    return ok;
}
// The account's linked ledger id: an integer, or one sent as digits; 0 or less is no link.
std::optional<qint64> linkedGlId(const Json &account) {
    // The text "17" or " 17 " gives 17. A missing id, "abc", "0", or a number with a fraction part
    // such as 17.0 gives no link.
    const Json &id = TypeUtil::field(account, "gl_account_id");
    bool ok = id.is_number_integer();
    qint64 n = ok ? id.get<qint64>() : 0;
    if (id.is_string())
        n = TypeUtil::textForm(id).trimmed().toLongLong(&ok);
    return ok && n > 0 ? std::optional<qint64>(n) : std::nullopt;
}
// The link as the account's own record names it, for when the chart does not list it.
QString linkedGlLabel(const Json &account, qint64 id) {
    // A null part becomes an empty text here, so the word "null" cannot end up in the label.
    const auto text = [&account](const char *key) {
        const Json &v = TypeUtil::field(account, key);
        return v.is_null() ? QString() : TypeUtil::textForm(v);
    };
    const QString code = text("gl_account_code");
    const QString name = text("gl_account_name");
    // Code "1000" and name "Bank" give "1000 - Bank". With only one of them that one stands alone
    // without the dash, and with neither, id 17 reads "GL account 17".
    if (!code.isEmpty() && !name.isEmpty())
        return code + QStringLiteral(" - ") + name;
    if (!code.isEmpty() || !name.isEmpty())
        return code + name;
    return QStringLiteral("GL account ") + QString::number(id);
}
} // namespace bank_account_form_dialog_detail

// Stacks the label, the field and, when error is given, a hidden error label in a new column on
// into, which must not have a layout yet. A null error means the field is not checked, as for the
// branch code. The constructor later relies on this column when it moves the opening balance
// field.
QLineEdit *BankAccountFormDialog::addField(const QString &label, const QString &hint, const QString &name,
                                           const QString &text, QLabel **error, QWidget *into) {
    auto *col = new QVBoxLayout(into);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(AccountingUi::text(label, 12, 500, QColor(0xFF616161)));
    auto *e = new QLineEdit(text);
    e->setObjectName(name);
    e->setAccessibleName(label);
    e->setPlaceholderText(hint);
    // Enter goes on to the next field, and from the last one presses Create (or Save).
    connect(e, &QLineEdit::returnPressed, e, [e] { KitKeyboard::submitFrom(e); });
    KitText::keepOneLine(e); // a pasted line break would go into the account's name or number
    col->addWidget(e);
    if (error) {
        *error = bank_account_form_dialog_detail::errorLabel(name + QStringLiteral("Error"));
        col->addWidget(*error);
    }
    return e;
}

// Creates the account number and opening balance only for a new account, and the Active box only
// for an existing one. fields, validate and the unsaved-input watch depend on the same split, so a
// control moved from one shape to the other has to be followed through all of them.
BankAccountFormDialog::BankAccountFormDialog(std::optional<Json> account, QWidget *parent)
    : QWidget(parent), m_account(std::move(account)) {
    using namespace bank_account_form_dialog_detail;
    const bool edit = isEdit();
    // A local copy, an empty object for a new account. The text helper refers to it by reference,
    // so that helper must not be kept beyond the constructor.
    const Json a = m_account.value_or(Json::object());
    // A value the account does not have starts empty, so a save never stores the word "null".
    const auto text = [&a, edit](const char *k) { return edit ? TypeUtil::textOrNull(TypeUtil::field(a, k)) : QString(); };

    QVBoxLayout *l = AccountingUi::formColumn(this, QStringLiteral("bankAccountFormDialog"));
    AccountingUi::closeAtSchoolSwitch(this, [saving = m_saving] { return saving.running(); });
    l->addWidget(AccountingUi::text(edit ? QStringLiteral("Edit ") + text("account_name") : QStringLiteral("Add Bank Account"), 18, 600));

    auto *nameBox = new QWidget();
    m_name = addField(QStringLiteral("Account Name *"), edit ? QString() : QStringLiteral("e.g., Main Operating Account"),
                      QStringLiteral("bankAccountName"), text("account_name"), &m_nameError, nameBox);
    l->addWidget(nameBox);
    auto *row = new QHBoxLayout();
    auto *bankBox = new QWidget();
    m_bank = addField(QStringLiteral("Bank Name *"), edit ? QString() : QStringLiteral("e.g., FNB"), QStringLiteral("bankName"),
                      text("bank_name"), &m_bankError, bankBox);
    auto *branchBox = new QWidget();
    m_branch = addField(QStringLiteral("Branch Code"), edit ? QString() : QStringLiteral("e.g., 250655"), QStringLiteral("bankBranchCode"),
                        text("branch_code"), nullptr, branchBox);
    row->addWidget(bankBox, 1);
    row->addWidget(branchBox, 1);
    l->addLayout(row);
    // An existing account's number is neither shown nor sent, so it cannot be changed here.
    if (!edit) {
        auto *numberBox = new QWidget();
        m_number = addField(QStringLiteral("Account Number *"), QString(), QStringLiteral("bankAccountNumber"), QString(),
                            &m_numberError, numberBox);
        l->addWidget(numberBox);
    }

    auto *typeRow = new QHBoxLayout();
    auto *typeCol = new QVBoxLayout();
    typeCol->addWidget(AccountingUi::text(QStringLiteral("Account Type"), 12, 500, QColor(0xFF616161)));
    m_type = new QComboBox();
    m_type->setObjectName(QStringLiteral("bankAccountType"));
    m_type->setAccessibleName(QStringLiteral("Account Type"));
    // The stored value travels as the item's data, which is what fields reads. The label can be
    // reworded without changing what is sent.
    for (const auto &[value, label] : kTypes)
        m_type->addItem(QString::fromLatin1(label), QString::fromLatin1(value));
    // A stored type the list does not offer stays a choice (under its own name), so saving an edit
    // keeps it unless someone picks another.
    const QString type = TypeUtil::textOrNull(TypeUtil::field(a, "account_type"));
    // "savings" is found at 1. An unknown "credit" gives -1, is added after the three known types
    // and chosen at 3. An empty type takes the first entry.
    int typeAt = type.isEmpty() ? 0 : m_type->findData(type);
    if (typeAt < 0) {
        m_type->addItem(type, type);
        typeAt = m_type->count() - 1;
    }
    m_type->setCurrentIndex(typeAt);
    typeCol->addWidget(m_type);
    typeRow->addLayout(typeCol, 1);
    if (!edit) {
        auto *openingBox = new QWidget();
        m_opening = addField(QStringLiteral("Opening Balance"), QString(), QStringLiteral("bankOpeningBalance"),
                             QStringLiteral("0.00"), &m_openingError, openingBox);
        // This is only a hint for on-screen keyboards and refuses nothing. Whether the text reads
        // as an amount is checked in validate.
        m_opening->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // "R " stands before the amount, as its prefix.
        auto *col = static_cast<QVBoxLayout *>(openingBox->layout());
        // The position is read before the field is taken out: the label is at 0, the field at 1
        // and the error at 2, so the new row goes back in at 1, between label and error. Removing
        // the field from the layout does not delete it or change its parent.
        const int at = col->indexOf(m_opening);
        col->removeWidget(m_opening);
        auto *amount = new QHBoxLayout();
        amount->setSpacing(4);
        amount->addWidget(AccountingUi::text(QStringLiteral("R "), 14));
        amount->addWidget(m_opening, 1);
        col->insertLayout(at, amount);
        typeRow->addWidget(openingBox, 1);
    }
    l->addLayout(typeRow);

    l->addWidget(AccountingUi::text(QStringLiteral("Linked GL Account"), 12, 500, QColor(0xFF616161)));
    m_gl = new QComboBox();
    m_gl->setObjectName(QStringLiteral("bankGlAccount"));
    m_gl->setAccessibleName(QStringLiteral("Linked GL Account"));
    l->addWidget(m_gl);
    // Only "Select GL Account (optional)" with no word would read as a chart without an account
    // to link to, and the bank account would be created unlinked.
    m_glFailed = AccountingUi::choicesFailed(QStringLiteral("The GL accounts could not be loaded."),
                                             QStringLiteral("bankGlAccounts"), QStringLiteral("Retry loading the GL accounts"), [] {
        if (auto *c = Di::tryFind<AccountingBankingController>())
            fireAndForget(c->loadChartOfAccounts(), QStringLiteral("chart of accounts"));
    });
    l->addWidget(m_glFailed);
    // Without a controller the form still opens, with only the empty choice and, on an edit, the
    // account's stored link.
    if (auto *c = Di::tryFind<AccountingBankingController>()) {
        // Accounts that arrive (or fail) while the dialog is open show in it.
        QPointer<BankAccountFormDialog> glFor(this);
        const auto refill = [glFor] {
            if (glFor)
                glFor->fillGlAccounts();
        };
        // The list and the failure flag notify separately. Both are watched, because a failed load
        // may leave the list as it was and show only in the flag.
        connect(&c->chartOfAccounts, &Notifier::changed, this, refill);
        connect(&c->chartOfAccountsFailed, &Notifier::changed, this, refill);
    }
    // The first fill needs the combo box and the failure row to exist already. It covers a chart
    // that was loaded before the dialog opened, for which no signal would come.
    fillGlAccounts();

    m_primary = new QCheckBox(edit ? QStringLiteral("Primary Account") : QStringLiteral("Primary Account\nUsed as default for payments"));
    m_primary->setObjectName(QStringLiteral("bankIsPrimary"));
    m_primary->setAccessibleName(QStringLiteral("Primary Account"));
    m_primary->setChecked(edit && AccountingValues::flagSet(TypeUtil::field(a, "is_primary"), true));
    l->addWidget(m_primary);
    if (edit) {
        m_active = new QCheckBox(QStringLiteral("Active"));
        m_active->setObjectName(QStringLiteral("bankIsActive"));
        m_active->setAccessibleName(QStringLiteral("Active"));
        m_active->setChecked(AccountingValues::bankAccountActive(a));
        l->addWidget(m_active);
    }

    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("bankCancel"));
    auto *submit = new QPushButton(edit ? QStringLiteral("Save") : QStringLiteral("Create"));
    submit->setObjectName(QStringLiteral("bankSubmit"));
    submit->setStyleSheet(QStringLiteral("QPushButton { background: #3279B6; color: white; padding: 6px 16px; border-radius: 6px; }"));
    for (QPushButton *b : {cancel, submit}) {
        b->setAccessibleName(b->text());
        b->setAutoDefault(true);
    }
    connect(cancel, &QPushButton::clicked, this, [this] { KitModal::close(this); });
    // The guarded pointer lets the handler check that the dialog still exists before it starts the
    // coroutine.
    QPointer<BankAccountFormDialog> self(this);
    connect(submit, &QPushButton::clicked, this, [self] {
        if (self)
            fireAndForget(self->submit(), QStringLiteral("bank account form"));
    });
    KitKeyboard::setMainButton(submit); // Enter in the last field creates (or saves) the account
    m_saving.showOn(submit);
    m_saving.showOn(cancel); // the dialog stays to tell how its write ended
    AccountingUi::addFormActions(l, cancel, submit);
    // Escape or a click outside asks before what was typed goes (the GL list is filled as it comes).
    QList<QWidget *> typed{m_name, m_bank, m_branch, m_number, m_type, m_opening, m_primary, m_active};
    // The controls that this shape of the form did not create are null in the list and are dropped
    // before it is watched.
    typed.removeAll(nullptr);
    UnsavedInput::watchFields(this, typed, [saving = m_saving] { return saving.running(); });
}

// Rebuilds the whole list on each call while keeping the user's choice. It can run many times
// during one dialog, so it must not assume that the account's stored link is still the one wanted.
void BankAccountFormDialog::fillGlAccounts() {
    using namespace bank_account_form_dialog_detail;
    // Both values are read before clear() empties the box. A count of 0 marks the very first fill,
    // since each later one finds at least the empty choice added below.
    const QVariant chosen = m_gl->count() > 0 ? m_gl->currentData() : QVariant();
    const bool first = m_gl->count() == 0;
    m_gl->clear();
    m_gl->addItem(QStringLiteral("Select GL Account (optional)"), QVariant());
    const auto *c = Di::tryFind<AccountingBankingController>();
    if (c)
        for (const Json &g : c->chartOfAccounts.get()) {
            const Json &id = TypeUtil::field(g, "id");
            const QString category = TypeUtil::textForm(TypeUtil::field(g, "category"));
            // Only asset accounts that are not headers can be linked. An entry without an integer
            // id is skipped too, because the id is the value that is sent.
            if (!id.is_number_integer() || AccountingValues::isHeaderAccount(g) ||
                (category != QLatin1String("Asset") && category != QLatin1String("asset")))
                continue;
            m_gl->addItem(AccountingValues::accountLabel(g), QVariant(id.get<qint64>()));
        }
    // Taken before the stored link is added below. Counted afterwards, that one entry would make a
    // failed chart look loaded and hide the Retry row.
    const bool listed = m_gl->count() > 1;
    // A stored link stays a choice even when the chart failed to load or does not list it, so
    // saving an edit never unlinks the account unless someone chooses so.
    const std::optional<qint64> glId = isEdit() ? linkedGlId(*m_account) : std::nullopt;
    // Index 0 is the empty choice and -1 means not found, so only a result above 0 is a real
    // match.
    if (glId && m_gl->findData(QVariant(*glId)) <= 0)
        m_gl->addItem(linkedGlLabel(*m_account, *glId), QVariant(*glId));
    // The choice made stays; at first an edit shows the account's link.
    const QVariant want = first && glId ? QVariant(*glId) : chosen;
    // On an edit linked to 17, the first fill selects 17. If the user then picks the empty choice,
    // the next refill finds an invalid value and stays at 0 instead of bringing 17 back. A chosen
    // account that has left the chart gives -1 and also falls back to 0.
    const int at = want.isValid() ? m_gl->findData(want) : 0;
    m_gl->setCurrentIndex(at < 0 ? 0 : at);
    // Retry shows only when the load failed and no account is listed. Accounts already there keep
    // it hidden, and an empty chart without a failure is no error.
    if (m_glFailed)
        m_glFailed->setVisible(!listed && c && c->chartOfAccountsFailed.get());
}

// There are three results: an empty or missing field is zero, readable text is its amount, and
// text that does not read is no value at all. validate depends on that last case to refuse the
// input.
std::optional<Money> BankAccountFormDialog::openingBalance() const {
    // A field left empty is an account opened without a balance, as the bank accounts step takes it.
    const QString text = m_opening ? m_opening->text() : QString();
    return text.trimmed().isEmpty() ? std::optional<Money>(Money()) : AccountingValues::typedAmount(text);
}

// Checks every field the form has instead of stopping at the first bad one, so all the messages
// appear together. Only the first of them gets the keyboard.
bool BankAccountFormDialog::validate() {
    using bank_account_form_dialog_detail::required;
    bool ok = required(m_name, m_nameError);
    // The check stands before "&& ok" on purpose. The other way round, an empty account name would
    // skip this call, and the bank name's message would not be brought up to date.
    ok = required(m_bank, m_bankError) && ok;
    if (m_number)
        ok = required(m_number, m_numberError) && ok;
    // Zero and negative amounts are not refused here; the only question is whether the text reads
    // as an amount.
    if (m_opening) {
        const bool reads = openingBalance().has_value();
        m_openingError->setText(reads ? QString() : QStringLiteral("Enter an amount such as 1500.00"));
        m_openingError->setVisible(!reads);
        ok = reads && ok;
    }
    // The first refused field, in the form's order, takes the keyboard and says why.
    const std::pair<QLineEdit *, QLabel *> checked[] = {{m_name, m_nameError}, {m_bank, m_bankError}, {m_number, m_numberError},
                                                        {m_opening, m_openingError}};
    // A field that is null in this shape of the form is passed over. isHidden tells whether the
    // label itself was hidden, while isVisible would also be false whenever the dialog around it
    // is not on screen.
    for (const auto &[field, error] : checked)
        if (field && error && !error->isHidden()) {
            KitKeyboard::toRefusedField(field, error->text());
            break;
        }
    return ok;
}

// Builds the record for the write. An edit carries account_id and is_active, a new account carries
// account_number and opening_balance, and the rest is common to both. Flags and ids go out as
// text.
Json BankAccountFormDialog::fields() const {
    Json out = Json::object();
    const QVariant gl = m_gl->currentData();
    // The empty choice has an invalid value and is sent as an empty text, not left out. A chosen
    // account 17 goes out as "17".
    const QString glText = gl.isValid() ? QString::number(gl.toLongLong()) : QString();
    if (isEdit()) {
        const Json &id = TypeUtil::field(*m_account, "id");
        // The id is sent as text whether the record held 17 or "17".
        out["account_id"] = id.is_number_integer() ? QString::number(id.get<qint64>()) : TypeUtil::textForm(id);
        out["account_name"] = m_name->text();
        out["bank_name"] = m_bank->text();
        out["branch_code"] = m_branch->text();
        out["account_type"] = m_type->currentData().toString();
        out["is_primary"] = m_primary->isChecked() ? "1" : "0";
        out["gl_account_id"] = glText;
        out["is_active"] = m_active->isChecked() ? "1" : "0";
        return out;
    }
    out["account_name"] = m_name->text();
    out["bank_name"] = m_bank->text();
    out["account_number"] = m_number->text();
    out["branch_code"] = m_branch->text();
    out["account_type"] = m_type->currentData().toString();
    out["is_primary"] = m_primary->isChecked() ? "1" : "0";
    out["gl_account_id"] = glText;
    // submit calls this only after validate has passed, so a typed amount reads by now. A field
    // left empty goes out as a zero amount.
    out["opening_balance"] = openingBalance().value_or(Money()).wireText();
    return out;
}

// Claims the write before anything else, so a second press during the wait ends at once. The claim
// is a local of the coroutine and is held until sendFormWrite has finished. A failed check or a
// missing controller returns before anything is sent, and the dialog stays open with its input.
QCoro::Task<> BankAccountFormDialog::submit() {
    QPointer alive(this);
    // A second press while the write is out would create the account (and its opening balance) twice.
    const std::optional<WriteInFlight::Run> run = m_saving.start();
    if (!run)
        co_return;
    if (!validate())
        co_return;
    Json f = fields();
    auto *c = Di::tryFind<AccountingBankingController>();
    if (!c)
        co_return;
    const bool edit = isEdit();
    // Only one branch runs, so the record is moved once. The call starts the request, and
    // sendFormWrite receives the task already running.
    auto write = edit ? c->updateBankAccountRecord(std::move(f)) : c->createBankAccountRecord(std::move(f));
    co_await AccountingUi::sendFormWrite(
        this, std::move(write),
        edit ? QStringLiteral("Bank account updated successfully") : QStringLiteral("Bank account created successfully"),
        edit ? QStringLiteral("Failed to update bank account") : QStringLiteral("Failed to create bank account"),
        edit ? QStringLiteral("No reply came in time: the bank account may have been updated. Please check the bank accounts "
                              "before saving it again.")
             : QStringLiteral("No reply came in time: the bank account may have been created. Please check the bank accounts "
                              "before creating it again."));
}

// No account opens the form for a new one, a record opens it for editing. The record is taken by
// value and moved on into the dialog, which keeps its own copy. The task ends when showForm
// returns.
QCoro::Task<> BankAccountFormDialog::open(std::optional<Json> account) {
    auto *dialog = new BankAccountFormDialog(std::move(account));
    co_await AccountingUi::showForm(dialog);
}
