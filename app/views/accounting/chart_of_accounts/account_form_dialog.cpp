/*
 * Builds the form that adds or edits one account of the chart, checks it and sends it through
 * AccountingController. Whether an account map was handed in decides the mode: it fills the
 * fields, adds the Is Active box and picks the update call instead of the create call. The
 * constructor sets the fields once, while the type choices are filled again whenever the
 * controller's list or its failure flag changes. The main button runs submit, which takes the
 * write guard, validates, collects the request and awaits the reply. The VAT rate lives in m_rate,
 * fed by the slider and read by the label and the request.
 */
#include "views/accounting/chart_of_accounts/account_form_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "controllers/accounting/accounting_controller.h"
#include "controllers/accounting/shared_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "models/accounting/accounting_values.h"
#include "utils/type_util.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/toasts/form_checks.h"
#include "widgets/utils/unsaved_input.h"

namespace account_form_dialog_detail {
// Rounds for display, so 17.5 reads "18%" while m_rate itself keeps its fraction.
QString rateLabel(double rate) { return QString::number(qRound(rate)) + QStringLiteral("%"); }

// The subtitle becomes a second line of the box's text, but the accessible name is the label
// alone. The box has no parent yet; adding it to the form's layout gives it one.
QCheckBox *check(const QString &label, const QString &subtitle, const QString &name, bool on) {
    auto *c = new QCheckBox(subtitle.isEmpty() ? label : label + QStringLiteral("\n") + subtitle);
    c->setObjectName(name);
    c->setAccessibleName(label);
    c->setChecked(on);
    return c;
}
} // namespace account_form_dialog_detail

// The order of construction matters: fillTypes needs m_type and m_typesFailed, and refreshVat
// needs m_vat, m_rateRow, m_slider and m_rateText, so each is called after its widgets exist.
AccountFormDialog::AccountFormDialog(std::optional<Json> account, QWidget *parent)
    : QWidget(parent), m_account(std::move(account)) {
    using namespace account_form_dialog_detail;
    // A local copy, an empty object when adding, so that the lookups below need no test for a
    // missing account. The lambda hands out references, which must not be kept beyond the
    // constructor.
    const Json a = m_account.value_or(Json::object());
    const auto field = [&a](const char *k) -> const Json & { return TypeUtil::field(a, k); };

    QVBoxLayout *l = AccountingUi::formColumn(this, QStringLiteral("accountFormDialog"));
    AccountingUi::closeAtSchoolSwitch(this, [saving = m_saving] { return saving.running(); });
    l->addWidget(AccountingUi::text(isEdit() ? QStringLiteral("Edit Account: ") + TypeUtil::textOrNull(field("account_code"))
                                             : QStringLiteral("Add New Account"),
                                    18, 600));

    m_type = new QComboBox();
    m_type->setObjectName(QStringLiteral("accountType"));
    m_type->setAccessibleName(QStringLiteral("Account Type *"));
    l->addWidget(AccountingUi::text(QStringLiteral("Account Type *"), 12, 500, QColor(0xFF616161)));
    l->addWidget(m_type);
    QPointer<AccountFormDialog> typesFor(this);
    // Only "Select account type" with no word would read as a school without account types.
    m_typesFailed = AccountingUi::choicesFailed(QStringLiteral("Account types could not be loaded."),
                                             QStringLiteral("accountTypes"), QStringLiteral("Retry loading the account types"), [] {
        if (auto *c = Di::tryFind<AccountingController>())
            fireAndForget(c->loadAccountTypes(), QStringLiteral("account types"));
    });
    l->addWidget(m_typesFailed);
    // Without a controller the form still opens: the choices are then the placeholder and, in an
    // edit, the account's stored type.
    if (auto *c = Di::tryFind<AccountingController>()) {
        // Types that arrive (or fail) while the dialog is open show in it.
        const auto refill = [typesFor] {
            if (typesFor)
                typesFor->fillTypes();
        };
        connect(&c->accountTypes, &Notifier::changed, this, refill);
        connect(&c->accountTypesFailed, &Notifier::changed, this, refill);
    }
    // The notifiers report only later changes, so types the controller already holds have to be
    // filled in here.
    fillTypes();
    m_typeError = AccountingUi::text(QStringLiteral("Please select account type"), 12, 400, QColor(AccountingUi::kRed));
    m_typeError->setObjectName(QStringLiteral("accountTypeError"));
    m_typeError->hide();
    l->addWidget(m_typeError);

    // A value the account does not have starts empty, so a save never stores the word "null".
    const auto text = [&](const char *key) { return isEdit() ? TypeUtil::textOrNull(field(key)) : QString(); };
    // The controllers are children of the dialog, so fields() and validate() can read them for as
    // long as the form lives.
    m_code = new KTextController(text("account_code"), this);
    m_name = new KTextController(text("account_name"), this);
    m_description = new KTextController(text("description"), this);
    // An empty error text means an optional field: it gets no validator, and its return value is
    // not kept because validate() checks just the code and the name.
    const auto makeField = [&](const QString &label, KTextController *ctrl, const QString &hint, const QString &name,
                               const QString &error) {
        KTextFieldOptions o;
        o.controller = ctrl;
        o.keyboardType = KInputKind::Text;
        // The samples are for a new account; an edit whose field is emptied shows a blank instead
        // of "e.g., 1100".
        o.hintText = isEdit() ? QStringLiteral(" ") : hint;
        if (!error.isEmpty())
            o.validator = [error](const QString &t) { return FormChecks::isBlank(t) ? error : QString(); };
        auto *f = new KTextField(label, o);
        f->setObjectName(name);
        l->addWidget(f);
        return f;
    };
    m_codeField = makeField(QStringLiteral("Account Code *"), m_code, QStringLiteral("e.g., 1100"), QStringLiteral("accountCode"),
                            QStringLiteral("Account code is required"));
    m_nameField = makeField(QStringLiteral("Account Name *"), m_name, QStringLiteral("e.g., Bank Account"),
                            QStringLiteral("accountName"), QStringLiteral("Account name is required"));
    makeField(QStringLiteral("Description"), m_description, QStringLiteral("Optional description"),
              QStringLiteral("accountDescription"), QString());

    const bool edit = isEdit();
    // In a new account the flag is not looked up at all and the box starts unticked; the same
    // holds for the VAT box below.
    m_header = check(QStringLiteral("Is Header Account"), edit ? QString() : QStringLiteral("Header accounts group other accounts"),
                     QStringLiteral("accountIsHeader"), edit && AccountingValues::flagSet(field("is_header"), true));
    l->addWidget(m_header);
    // Adding leaves m_active null, which fields() and the list of watched inputs both have to
    // allow for.
    if (edit) {
        // Asks whether the flag is cleared rather than whether it is set, so the box starts ticked
        // unless the stored value counts as cleared.
        m_active = check(QStringLiteral("Is Active"), QString(), QStringLiteral("accountIsActive"),
                         !AccountingValues::flagCleared(field("is_active"), true));
        l->addWidget(m_active);
    }
    m_vat = check(QStringLiteral("VAT Applicable"), edit ? QString() : QStringLiteral("Enable VAT for transactions"),
                  QStringLiteral("accountVatApplicable"), edit && AccountingValues::flagSet(field("vat_applicable"), true));
    l->addWidget(m_vat);
    if (edit) {
        // A number or its text; anything else ("NaN" included, which would be saved back as such) is 15.
        m_rate = TypeUtil::parseDouble(field("default_vat_rate")).value_or(15);
    }
    m_rateRow = new QWidget();
    auto *rr = new QHBoxLayout(m_rateRow);
    rr->setContentsMargins(0, 0, 0, 0);
    rr->addWidget(AccountingUi::text(QStringLiteral("VAT Rate: "), 14));
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(QStringLiteral("accountVatRate"));
    m_slider->setAccessibleName(QStringLiteral("VAT Rate"));
    m_slider->setRange(0, 25);
    m_slider->setSingleStep(1);
    // The slider takes whole numbers from 0 to 25, so the stored rate is rounded and bounded for
    // it alone. A stored 17.5 puts it at 18, and a stored 30 puts it at 25 with "30%" beside it.
    m_slider->setValue(qBound(0, qRound(m_rate), 25));
    rr->addWidget(m_slider, 1);
    m_rateText = AccountingUi::text(rateLabel(m_rate), 14, 600);
    m_rateText->setObjectName(QStringLiteral("accountVatRateText"));
    rr->addWidget(m_rateText);
    l->addWidget(m_rateRow);
    // Connected after the first setValue on purpose of order: an earlier connection would write
    // the rounded value into m_rate, and opening an account at 17.5 would change its rate to 18.
    // As it stands the stored rate is sent back until the slider is moved.
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        m_rate = v;
        refreshVat();
    });
    connect(m_vat, &QCheckBox::toggled, this, [this] { refreshVat(); });
    refreshVat();

    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("accountCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setAutoDefault(true);
    connect(cancel, &QPushButton::clicked, this, [this] { KitModal::close(this); });
    KButtonOptions bo;
    QPointer<AccountFormDialog> self(this);
    bo.onTap = [self] {
        if (self)
            fireAndForget(self->submit(), QStringLiteral("account form"));
    };
    bo.icon = 0;
    bo.mainAction = true; // Enter in the last field creates (or saves) the account
    m_submit = new KButton(edit ? QStringLiteral("Save Changes") : QStringLiteral("Create Account"), bo);
    m_submit->setObjectName(QStringLiteral("accountSubmit"));
    m_submit->setAccessibleName(m_submit->text());
    m_saving.showOn(m_submit);
    m_saving.showOn(cancel); // the dialog stays to tell how its write ended
    // A new account has no such wait: its button follows the write guard alone.
    if (edit) {
        // Save Changes waits while the controller is busy.
        if (auto *c = Di::tryFind<AccountingController>()) {
            // The notifier tells of changes only, so the state at opening is read once here.
            m_submit->setDisabledState(c->isLoading.get());
            // The controller is looked up again at each change instead of being captured, so the
            // handler does not depend on the one found at construction still being there.
            connect(&c->isLoading, &Notifier::changed, m_submit, [self] {
                if (self && self->m_submit)
                    if (auto *ctrl = Di::tryFind<AccountingController>())
                        self->m_submit->setDisabledState(ctrl->isLoading.get());
            });
        }
    }
    AccountingUi::addFormActions(l, cancel, m_submit);
    // Escape or a click outside asks before what was typed goes (the types are filled as they come).
    QList<QWidget *> typed;
    for (KTextField *f : findChildren<KTextField *>())
        typed << f;
    // m_active may be null here, hence the removal of null entries before the list is handed on.
    typed << m_header << m_active << m_vat;
    typed.removeAll(nullptr);
    UnsavedInput::watchFields(this, typed, [saving = m_saving] { return saving.running(); });
}

// Runs once from the constructor and again for each change of the types, so it must rebuild the
// list without losing the choice. It notes the choice, clears, adds the controller's types, adds
// the account's own type if it is not among them, and then selects.
void AccountFormDialog::fillTypes() {
    // The placeholder carries an invalid QVariant, so "nothing chosen" and "first run" look the
    // same below: an edit falls back to the account's type and a new account to the placeholder.
    const QVariant chosen = m_type->count() > 0 ? m_type->currentData() : QVariant();
    m_type->clear();
    m_type->addItem(QStringLiteral("Select account type"), QVariant());
    const auto *c = Di::tryFind<AccountingController>();
    if (c)
        for (const Json &t : c->accountTypes.get()) {
            const Json &id = TypeUtil::field(t, "id");
            // An entry without a whole-number id could not be sent as account_type_id, so it is
            // not offered.
            if (!id.is_number_integer())
                continue;
            m_type->addItem(TypeUtil::textForm(TypeUtil::field(t, "name")) + QStringLiteral(" (") +
                                TypeUtil::textForm(TypeUtil::field(t, "category")) + QStringLiteral(")"),
                            QVariant(id.get<qint64>()));
        }
    // Taken before the stored type is added. With no types loaded and an account of type 7 the box
    // ends up with two entries, yet listed is false and the failure message can still show.
    const bool listed = m_type->count() > 1;
    const Json a = m_account.value_or(Json::object());
    const Json &stored = TypeUtil::field(a, "account_type_id");
    if (isEdit() && stored.is_number_integer()) {
        const qint64 typeId = stored.get<qint64>();
        if (m_type->findData(QVariant(typeId)) < 0) {
            // The types did not load, or do not list the account's: its stored type stays the
            // choice, so an edit neither stops at "Please select account type" nor asks for
            // another type to be picked.
            const QString name = TypeUtil::textOrNull(TypeUtil::field(a, "account_type_name")).trimmed();
            // With no stored name, type 7 is offered as "Type 7".
            m_type->addItem(name.isEmpty() ? QStringLiteral("Type ") + QString::number(typeId) : name, QVariant(typeId));
        }
    }
    // The choice made stays; at first an edit shows the account's type.
    QVariant want = chosen;
    // Applies the account's type only when no choice was noted; otherwise types arriving late
    // would undo what the user had just picked.
    if (!want.isValid() && isEdit() && stored.is_number_integer())
        want = QVariant(stored.get<qint64>());
    // findData gives -1 when the noted choice is no longer listed; the selection then returns to
    // the placeholder at index 0.
    const int at = want.isValid() ? m_type->findData(want) : 0;
    m_type->setCurrentIndex(at < 0 ? 0 : at);
    if (m_typesFailed)
        m_typesFailed->setVisible(!listed && c && c->accountTypesFailed.get());
}

// Hides the rate row without touching m_rate, so unticking and ticking VAT again brings back the
// same rate.
void AccountFormDialog::refreshVat() {
    m_rateRow->setVisible(m_vat->isChecked());
    m_rateText->setText(account_form_dialog_detail::rateLabel(m_rate));
    m_slider->setToolTip(m_rateText->text());
}

Json AccountFormDialog::fields() const {
    // Flags go out as the texts "1" and "0", the type id as a number, and the texts trimmed, which
    // agrees with the blank check of the validators.
    Json out = Json::object();
    if (m_account)
        out["account_id"] = TypeUtil::field(*m_account, "id");
    out["account_code"] = m_code->text().trimmed();
    out["account_name"] = m_name->text().trimmed();
    const QVariant type = m_type->currentData();
    // The placeholder gives a null id; submit() does not get this far with it because validate()
    // refuses it first.
    out["account_type_id"] = type.isValid() ? Json(type.toLongLong()) : Json();
    out["description"] = m_description->text().trimmed();
    out["is_header"] = m_header->isChecked() ? "1" : "0";
    if (m_active)
        out["is_active"] = m_active->isChecked() ? "1" : "0";
    out["vat_applicable"] = m_vat->isChecked() ? "1" : "0";
    // Sent even with VAT unticked, so the rate last set goes along with the flag.
    out["default_vat_rate"] = AccountingValues::realText(m_rate);
    return out;
}

// Every check runs before the result is formed, with no early return, so one press shows all the
// messages together.
bool AccountFormDialog::validate() {
    const bool typeOk = m_type->currentData().isValid();
    m_typeError->setVisible(!typeOk);
    m_codeField->markChecked();
    m_nameField->markChecked();
    // Runs before the type is dealt with, so that the type's own call below has the last word on
    // where the keyboard goes.
    const bool fieldsOk = KTextField::validateForm({m_codeField, m_nameField});
    // The type stands first in the form: when it is missing too, it takes the keyboard.
    if (!typeOk)
        KitKeyboard::toRefusedField(m_type, m_typeError->text());
    else
        m_type->setAccessibleDescription(QString());
    return typeOk && fieldsOk;
}

// The guard comes first, then the checks, then the request. Each early return ends the coroutine
// and with it the run, so a refused form can be submitted again.
QCoro::Task<> AccountFormDialog::submit() {
    QPointer alive(this);
    // A second press while the write is out would send it again.
    const std::optional<WriteInFlight::Run> run = m_saving.start();
    if (!run)
        co_return;
    if (!validate())
        co_return;
    Json f = fields();
    auto *c = Di::tryFind<AccountingController>();
    if (!c)
        co_return;
    const bool edit = isEdit();
    auto write = edit ? c->updateAccount(std::move(f)) : c->createAccount(std::move(f));
    // A missing reply has its own message because the write may have reached the server: repeating
    // a create blindly could add the account twice.
    co_await AccountingUi::sendFormWrite(
        this, std::move(write), edit ? QStringLiteral("Account updated successfully") : QStringLiteral("Account created successfully"),
        edit ? QStringLiteral("Failed to update account") : QStringLiteral("Failed to create account"),
        edit ? QStringLiteral("No reply came in time: the account may have been updated. Please check the chart of accounts "
                              "before saving it again.")
             : QStringLiteral("No reply came in time: the account may have been created. Please check the chart of accounts "
                              "before creating it again."));
}

QCoro::Task<> AccountFormDialog::open(std::optional<Json> account) {
    auto *dialog = new AccountFormDialog(std::move(account));
    co_await AccountingUi::showForm(dialog);
}
