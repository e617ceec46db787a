/*
 * Shows the bank accounts held by the setup controller and adds more through a modal form. The
 * rows are rebuilt whole from setupBankAccounts when that list or the load-failed flag notifies;
 * none is edited in place. The text controllers and the two choices, account type and primary,
 * belong to the step and outlive each form, so opening the dialog resets them first. The form's
 * widgets write into them and _saveBankAccount reads them back. A refused save keeps the dialog
 * open; an accepted one hands a record to the controller and closes it with true, which lets the
 * waiting coroutine show the success message.
 */
#include "views/accounting/setup_wizard/step04_bank_accounts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "models/accounting/opening_balance_csv.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/toasts/form_checks.h"
#include "widgets/utils/unsaved_input.h"

namespace step04_bank_accounts_detail {
// Builds one labelled input around a text controller the step owns. The object name is more than a
// label: _saveBankAccount finds a refused field by it, so a name changed at the call has to change
// there too.
KTextField *field(const QString &label, KTextController *c, const QString &hint, char16_t icon, KInputKind kind,
                  const QString &name, bool digits = false) {
    KTextFieldOptions o;
    o.controller = c;
    o.hintText = hint;
    o.prefixIcon = icon;
    o.keyboardType = kind;
    // Used for the account number and branch code. They stay text throughout, so leading zeros, as
    // in 051001, are kept.
    if (digits)
        o.inputFormatters = {digitsOnlyFilter()};
    auto *f = new KTextField(label, o);
    f->setObjectName(name);
    return f;
}

// The validator's answer to an opening balance that is neither blank nor readable as an amount.
const char *const kAmountMessage = "Enter an amount such as 2500.00";
} // namespace step04_bank_accounts_detail

// Builds the fixed parts once, from top to bottom; later changes redraw only the rows inside
// m_list. The text controllers are children of the step, so they survive each dialog that borrows
// them. The controller passed in must not be null, because its notifiers are connected here
// without a check.
Step04BankAccounts::Step04BankAccounts(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                                       QWidget *parent)
    : SetupStep(controller, std::move(onValidationChanged), parent), m_name(new KTextController({}, this)),
      m_bank(new KTextController({}, this)), m_number(new KTextController({}, this)), m_branch(new KTextController({}, this)),
      m_opening(new KTextController(QStringLiteral("0.00"), this)) {
    setObjectName(QStringLiteral("Step04BankAccounts"));
    // Callbacks below can run after the step is destroyed; the guarded pointer then reads null and
    // they do nothing.
    QPointer<Step04BankAccounts> self(this);
    column()->addWidget(SetupUi::notice(QStringLiteral("Add your school's bank accounts. These will be used for recording "
                                                       "payments and bank reconciliation."),
                                        SetupUi::kLightBlue, AccountingUi::kBlue, 0xe88e));
    KButtonOptions o;
    o.icon = 0xe145;
    o.onTap = [self] {
        if (self)
            fireAndForget(self->_showAddBankAccountDialog(), QStringLiteral("add bank account"));
    };
    auto *add = new KButton(QStringLiteral("Add Bank Account"), o);
    add->setObjectName(QStringLiteral("addBankAccountButton"));
    add->setAccessibleName(QStringLiteral("Add Bank Account"));
    column()->addWidget(add);
    column()->addWidget(AccountingUi::text(QStringLiteral("Bank Accounts"), 18, 700));
    // The rows get a holder of their own, so rebuildList can clear its layout without touching the
    // button above or the branch codes below.
    auto *list = new QWidget();
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(0, 0, 0, 0);
    column()->addWidget(list);

    const std::pair<const char *, const char *> codes[] = {
        {"ABSA", "632005"}, {"Standard Bank", "051001"}, {"FNB", "250655"}, {"Nedbank", "198765"}, {"Capitec", "470010"}};
    // The chips are placed by index, three in the first row and two in the second, so a bank added
    // to or taken from the table needs the rows below changed as well.
    QList<QWidget *> chips;
    for (const auto &[bank, code] : codes) {
        auto *chip = AccountingUi::text(QString::fromLatin1(bank) + QStringLiteral(": ") + QString::fromLatin1(code), 12, 500);
        // setStyleSheet replaces the whole sheet, so the one already set is put in front to keep
        // what it defines.
        chip->setStyleSheet(chip->styleSheet() + QStringLiteral("background: white; border-radius: 10px; padding: 4px 8px;"));
        chips << chip;
    }
    auto *tips = new QWidget();
    auto *tl = new QVBoxLayout(tips);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(SetupUi::row({chips[0], chips[1], chips[2], nullptr}));
    tl->addWidget(SetupUi::row({chips[3], chips[4], nullptr}));
    auto *box = SetupUi::titledBox(QStringLiteral("Common Branch Codes"), {}, SetupUi::kLightOrange, AccountingUi::kOrange, 0xe0f0,
                                   QStringLiteral("branchCodesBox"));
    box->layout()->addWidget(tips);
    column()->addWidget(box);
    column()->addStretch(1);

    // Both notifiers are needed: a failed load can leave the list empty as before, and then only
    // the flag tells that the placeholder must give way to the failure notice.
    connect(&controller->setupBankAccounts, &Notifier::changed, this, &Step04BankAccounts::rebuildList);
    connect(&controller->bankAccountsLoadFailed, &Notifier::changed, this, &Step04BankAccounts::rebuildList);
    // The connections react to later changes only, so the state already held is drawn by hand.
    rebuildList();
    // Loading is left to this callback instead of starting during construction. The step and its
    // controller are checked again when it runs, since either may be gone by then.
    reportValidAfterFirstFrame([self] {
        if (self && self->m_c)
            fireAndForget(self->m_c->loadBankAccounts(true), QStringLiteral("setup bank accounts"));
    });
}

// Draws one of three things: the failure notice with a retry, the empty placeholder, or a card for
// each account. The failure counts only when there is nothing to show: with two accounts held and
// a reload that fails, the two cards stay.
void Step04BankAccounts::rebuildList() {
    namespace d = step04_bank_accounts_detail;
    LayoutReset::clear(m_list);
    // A copy, so the loop below keeps a stable list even if the controller's changes. Without a
    // controller the list is empty.
    const Json accounts = m_c ? m_c->setupBankAccounts.get() : Json::array();
    if (accounts.empty() && m_c && m_c->bankAccountsLoadFailed.get()) {
        // Not "No bank accounts added yet": the school may hold accounts that would be added twice.
        QPointer<Step04BankAccounts> self(this);
        m_list->addWidget(new LoadFailedView(
            QStringLiteral("Could not load the school's bank accounts. Check your connection and try again."),
            {.form = LoadFailedOptions::Form::Inline, .button = LoadFailedOptions::Button::Plain,
             .objectName = QStringLiteral("bankAccountsLoadFailed"), .retryName = QStringLiteral("bankAccountsRetry"),
             .onRetry = [self] {
                 if (self && self->m_c)
                     fireAndForget(self->m_c->loadBankAccounts(true), QStringLiteral("setup bank accounts"));
             }}));
        return;
    }
    if (accounts.empty()) {
        auto *empty = SetupUi::stack({AccountingUi::icon(0xe84f, 40, QColor(AccountingUi::kGrey)),
                                      AccountingUi::text(QStringLiteral("No bank accounts added yet"), 15, 600),
                                      SetupUi::grey(QStringLiteral("Add at least one bank account for payment processing"))});
        empty->setObjectName(QStringLiteral("noBankAccounts"));
        empty->setAttribute(Qt::WA_StyledBackground);
        // The selector names this widget alone, so the labels inside do not take on the grey fill
        // and rounded corners.
        empty->setStyleSheet(QStringLiteral("#noBankAccounts { background: #F5F5F5; border-radius: 8px; }"));
        empty->layout()->setContentsMargins(16, 16, 16, 16);
        m_list->addWidget(empty);
        return;
    }
    int i = 0;
    for (const Json &a : accounts) {
        // Not compared with true, because this step itself writes the flag as 1 or 0. A record
        // without the key passes a null to isSet.
        const bool primary = SetupUi::isSet(a.value("is_primary", Json()));
        auto *avatar = AccountingUi::icon(0xe84f, 20, Qt::white);
        avatar->setFixedSize(40, 40);
        avatar->setAlignment(Qt::AlignCenter);
        // A radius of 20 on the 40 by 40 label makes a circle, blue for a primary account and grey
        // for the others.
        avatar->setStyleSheet(avatar->styleSheet() +
                              QStringLiteral("background: %1; border-radius: 20px;").arg(primary ? "#3279B6" : "#9E9E9E"));
        QList<QWidget *> title{AccountingUi::text(SetupUi::textOf(a, "account_name"), 15, 600)};
        if (primary) {
            auto *badge = AccountingUi::text(QStringLiteral("Primary"), 11, 600, Qt::white);
            badge->setObjectName(QStringLiteral("primaryBadge"));
            badge->setStyleSheet(badge->styleSheet() + QStringLiteral("background: #3279B6; border-radius: 6px; padding: 1px 6px;"));
            title << badge;
        }
        title << nullptr;
        auto *balance = AccountingUi::text(SetupUi::amountText(a, "opening_balance"), 15, 700);
        balance->setObjectName(QStringLiteral("bankBalance_%1").arg(i));
        QWidget *r = SetupUi::row({avatar,
                                   SetupUi::stack({SetupUi::row(title, 6),
                                                   SetupUi::grey(SetupUi::textOf(a, "bank_name") + QStringLiteral(" - ") +
                                                                 SetupUi::textOf(a, "account_number"))},
                                                  2),
                                   nullptr, balance},
                                  12);
        // The index moves on only here, after the balance label has used it, so bankBalance_0 sits
        // inside bankAccount_0.
        m_list->addWidget(AccountingUi::card(r, QStringLiteral("bankAccount_%1").arg(i++)));
    }
}

// Builds the form, shows it and waits for it to close. The record is saved by the Add button's
// handler while the dialog is still open, not after the wait, so that a refused form can stay on
// screen with its input.
QCoro::Task<> Step04BankAccounts::_showAddBankAccountDialog() {
    namespace d = step04_bank_accounts_detail;
    QPointer alive(this);
    // The controllers still hold what was typed for the last account. The reset has to come before
    // the widgets are built, since the fields show these texts and the checkbox takes its first
    // state from m_isPrimary.
    m_name->clear();
    m_bank->clear();
    m_number->clear();
    m_branch->clear();
    m_opening->setText(QStringLiteral("0.00"));
    m_accountType = QStringLiteral("cheque");
    // The first account is offered as primary: ticked when the list is empty, unticked once one is
    // held. The user can change it either way.
    m_isPrimary = !m_c || m_c->setupBankAccounts.get().empty();

    auto *body = new QWidget();
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(d::field(QStringLiteral("Account Name"), m_name, QStringLiteral("e.g., Main Operating Account"), 0xe84f,
                           KInputKind::Text, QStringLiteral("bankAccountName")));
    bl->addWidget(d::field(QStringLiteral("Bank Name"), m_bank, QStringLiteral("e.g., Standard Bank"), 0xe0af, KInputKind::Text,
                           QStringLiteral("bankName")));
    bl->addWidget(d::field(QStringLiteral("Account Number"), m_number, QStringLiteral("e.g., 123456789"), 0xeac7 /* numbers */,
                           KInputKind::Number, QStringLiteral("bankAccountNumber"), true));
    bl->addWidget(d::field(QStringLiteral("Branch Code"), m_branch, QStringLiteral("e.g., 250655"), 0xf045 /* pin */, KInputKind::Number,
                           QStringLiteral("bankBranchCode"), true));
    auto *type = new QComboBox();
    type->setObjectName(QStringLiteral("bankAccountType"));
    type->setAccessibleName(QStringLiteral("Account Type"));
    // The label is shown and the data is what gets saved. The cheque entry has to stay first: the
    // box opens on its first item without telling anyone, so that item must match the value
    // m_accountType was reset to.
    type->addItem(QStringLiteral("Cheque Account"), QStringLiteral("cheque"));
    type->addItem(QStringLiteral("Savings Account"), QStringLiteral("savings"));
    type->addItem(QStringLiteral("Transmission Account"), QStringLiteral("transmission"));
    QPointer<Step04BankAccounts> self(this);
    // activated fires for a choice made by the user, not for one set by code, so m_accountType
    // keeps its reset value until then.
    connect(type, &QComboBox::activated, this, [self, type](int i) {
        if (self && i >= 0)
            self->m_accountType = type->itemData(i).toString();
    });
    bl->addWidget(AccountingUi::text(QStringLiteral("Account Type"), 13, 500));
    auto *typeIcon = AccountingUi::icon(0xe574, 20, QColor(AccountingUi::kGrey)); // category
    typeIcon->setFixedSize(28, 28);
    typeIcon->setObjectName(QStringLiteral("bankAccountTypeIcon"));
    bl->addWidget(SetupUi::row({typeIcon, type}));
    KTextFieldOptions oo;
    oo.controller = m_opening;
    oo.hintText = QStringLiteral("0.00");
    oo.prefixIcon = 0xe227;
    oo.keyboardType = KInputKind::DecimalNumber;
    // An empty answer means no error. Blank passes because _saveBankAccount takes it as the
    // default amount; other text has to be readable by the same function the save uses.
    oo.validator = [](const QString &t) {
        return t.trimmed().isEmpty() || OpeningBalanceCsv::readTypedAmount(t) ? QString() : QString::fromLatin1(d::kAmountMessage);
    };
    // Kept for _saveBankAccount, which validates this field and reaches the form through its
    // parent. The member is a guarded pointer, so it turns null when the dialog's widgets are
    // destroyed.
    m_openingField = new KTextField(QStringLiteral("Opening Balance"), oo);
    m_openingField->setObjectName(QStringLiteral("bankOpeningBalance"));
    bl->addWidget(m_openingField);
    auto *primary = new QCheckBox(QStringLiteral("Primary Account"));
    primary->setObjectName(QStringLiteral("bankPrimary"));
    primary->setAccessibleName(QStringLiteral("Primary Account"));
    // Set before the connection below, as m_isPrimary already holds this value.
    primary->setChecked(m_isPrimary);
    connect(primary, &QCheckBox::toggled, this, [self](bool on) {
        if (self)
            self->m_isPrimary = on;
    });
    bl->addWidget(primary);
    bl->addWidget(SetupUi::grey(QStringLiteral("Used as default for payments"), 12));

    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("bankDialogCancel"));
    // A push button with the keyboard answers Enter only if it is auto-default; otherwise the
    // space bar alone presses it.
    cancel->setAutoDefault(true);
    KButtonOptions ao;
    ao.icon = 0xe145;
    ao.mainAction = true; // Enter in the last field adds the account
    auto *addButton = new KButton(QStringLiteral("Add Account"), ao);
    addButton->setObjectName(QStringLiteral("bankDialogAdd"));
    addButton->setAccessibleName(QStringLiteral("Add Account"));
    QWidget *content = AccountingUi::dialog(AccountingUi::text(QStringLiteral("Add Bank Account"), 18, 600),
                                            AccountingUi::formScroll(body), {cancel, addButton}, 460);
    content->setObjectName(QStringLiteral("addBankAccountDialog"));
    connect(cancel, &QPushButton::clicked, content, [content] { KitModal::close(content, false); });
    QPointer<QWidget> dialog(content);
    // Set only now because the handler needs the finished dialog that holds the button. A false
    // from _saveBankAccount leaves the dialog open with everything typed still in place.
    addButton->setOnTap([self, dialog] {
        if (self && dialog && self->_saveBankAccount())
            KitModal::close(dialog, true);
    });
    // Escape or a click outside asks before the account typed goes (Cancel is meant).
    QList<QWidget *> typed;
    // A text field added to the body later is found here by itself; the combo box and the checkbox
    // are of other types and are added by hand.
    for (KTextField *f : body->findChildren<KTextField *>())
        typed << f;
    typed << type << primary;
    UnsavedInput::watchFields(content, typed);
    const QVariant answer = co_await KitModal::show(content);
    // The step may have been destroyed during the wait. This pointer lives in the coroutine, so it
    // can be tested without touching a member.
    if (!alive)
        co_return;
    // The Add button closes with true and Cancel with false; an answer with no value counts as
    // nothing added.
    if (answer.isValid() && answer.toBool())
        AccountingUi::snack(QStringLiteral("Bank account added successfully"), AccountingUi::kGreen, 4000);
}

// Checks the required texts first and the opening balance second, so one kind of problem is
// reported at a time. The branch code may stay blank. False tells the Add button to leave the
// dialog open.
bool Step04BankAccounts::_saveBankAccount() {
    // Blanks alone are no name, bank or number: the account would be created with none.
    if (FormChecks::isBlank(m_name->text()) || FormChecks::isBlank(m_bank->text()) || FormChecks::isBlank(m_number->text())) {
        const QString missing = QStringLiteral("Please fill in all required fields");
        AccountingUi::snack(missing, AccountingUi::kRed, 4000);
        // The first of them left blank takes the keyboard and says so.
        const struct {
            const char *field;
            KTextController *text;
        } required[] = {{"bankAccountName", m_name}, {"bankName", m_bank}, {"bankAccountNumber", m_number}};
        // The opening balance's parent is the form body, which holds the other fields too. The
        // table follows the order on screen: with the name filled in but bank and number blank,
        // the bank field gets the keyboard.
        if (QWidget *form = m_openingField ? m_openingField->parentWidget() : nullptr)
            for (const auto &r : required)
                if (FormChecks::isBlank(r.text->text())) {
                    KitKeyboard::toRefusedField(form->findChild<KTextField *>(QLatin1String(r.field)), missing);
                    break;
                }
        return false;
    }
    // Blank text keeps the default Money. Other text is parsed, and what cannot be read leaves the
    // optional empty, which is refused below.
    std::optional<Money> opening = Money();
    if (!m_opening->text().trimmed().isEmpty())
        opening = OpeningBalanceCsv::readTypedAmount(m_opening->text());
    if (!opening) {
        // Runs the field's own validator, which applies the same reading as above, so the field's
        // message and the refusal agree.
        if (m_openingField)
            KTextField::validateForm({m_openingField});
        return false;
    }
    Json record = Json::object();
    // rebuildList reads the name, bank, number, balance and primary flag back under these keys, so
    // both places must change together.
    record["account_name"] = m_name->text();
    record["bank_name"] = m_bank->text();
    record["account_number"] = m_number->text();
    record["branch_code"] = m_branch->text();
    record["account_type"] = m_accountType;
    record["opening_balance"] = opening->toJson();
    record["is_primary"] = m_isPrimary ? 1 : 0;
    if (m_c)
        m_c->addBankAccount(record);
    return true;
}
