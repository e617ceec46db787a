/*
 * Builds the fee settings form and moves its values between text controllers and FeesService.
 * loadSettings fills the controllers and notes whom the read was for; saveSettings refuses to run
 * until a read has succeeded, then checks the VAT number and rate and sends what settingsMap
 * collects. The handlers and both coroutines change plain state flags and call refresh, which
 * alone turns them into what the form shows and allows. Both coroutines can resume after the page
 * is gone or another school is chosen, so after each wait they check a QPointer before using
 * members and a SentFor before showing an outcome.
 */
#include "views/fee_admin/fees_admin_settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "models/fees/fee_settings.h"
#include "routes/page_registry.h"
#include "services/fees/fees_exception.h"
#include "services/fees/fees_service.h"
#include "ui/navigator.h"
#include "utils/fee_admin/fee_admin_rules.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/type_util.h"
#include "views/fee_admin/fee_admin_ui.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/input/k_switch.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/shown_page_stack.h"

namespace fees_admin_settings_detail {
// The constructor of this constant does the registering during static initialisation, before any
// QApplication exists. The page is therefore built only inside the lambda, when the route is
// opened; a widget made here directly would abort the program.
const PageRegistry::Add page(QStringLiteral("/fees_admin_settings"), [](const RouteCtx &) { return new FeesAdminSettings(); });

const QColor kDark(0x21, 0x21, 0x21);
constexpr auto Top = FeeAdminUi::Where::Top;

// The field is returned without a parent, so the caller must put it in a layout, which adopts it.
// The controller is only pointed to: it belongs to the page.
KTextField *field(const QString &label, KTextController *c, const QString &hint, KInputKind kind, const char *name,
                  QList<KInputFilter> filters = {}, std::function<void(const QString &)> onChange = {}) {
    KTextFieldOptions o;
    o.controller = c;
    o.hintText = hint;
    o.keyboardType = kind;
    o.inputFormatters = std::move(filters);
    o.onChange = std::move(onChange);
    auto *f = new KTextField(label, o);
    f->setObjectName(QString::fromLatin1(name));
    return f;
}

// The heading goes in above the rows although it is the last argument. The column's widget takes
// ownership of the heading and the rows as they are added, so they can be passed freshly made and
// parentless.
QWidget *section(const QList<QWidget *> &rows, QWidget *heading) {
    auto *w = new QWidget();
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    col->addWidget(heading);
    for (QWidget *r : rows)
        col->addWidget(r);
    return FeeAdminUi::card(w, QStringLiteral("feeSettingsCard"));
}

// The fallback stands in for a value that is not a JSON string, not for an empty one: "" comes
// back as "", while a number such as 5 gives the fallback.
QString textOr(const Json &map, const char *key, const QString &fallback) {
    const Json &v = TypeUtil::field(map, key);
    return v.is_string() ? jsonString(v) : fallback;
}
} // namespace fees_admin_settings_detail

// Serves twice: as the text before a read arrives, and as the fallback when a reply carries no
// text under payment_terms.
QString FeesAdminSettings::defaultPaymentNotice() { return QStringLiteral("All payments must be made before the 5th of each month."); }
QString FeesAdminSettings::defaultPaymentMethods() { return QStringLiteral("Credit Card, Debit Card, EFT, Cash"); }

FeesAdminSettings::FeesAdminSettings(QWidget *parent) : QWidget(parent) {
    using namespace fees_admin_settings_detail;
    setObjectName(QStringLiteral("feesAdminSettings"));
    // The controllers are made before the form because field() takes their pointers, and are
    // parented to the page so that they last as long as the coroutines and handlers that use them
    // through it.
    m_notice = new KTextController(defaultPaymentNotice(), this);
    m_methods = new KTextController(defaultPaymentMethods(), this);
    m_vatNumber = new KTextController(QString(), this);
    m_company = new KTextController(QString(), this);
    m_address = new KTextController(QString(), this);
    m_bank = new KTextController(QString(), this);
    m_footer = new KTextController(QString(), this);
    m_rate = new KTextController(QStringLiteral("15.0"), this);

    auto *content = new QWidget();
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(16);

    m_loadFailed = new QWidget();
    m_loadFailed->setObjectName(QStringLiteral("feeSettingsLoadFailed"));
    // Makes Qt paint the style sheet's background and border on a bare QWidget. The rule names the
    // widget by its object name, so the labels and button inside do not inherit the frame.
    m_loadFailed->setAttribute(Qt::WA_StyledBackground);
    m_loadFailed->setStyleSheet(QStringLiteral("#feeSettingsLoadFailed { background: #FFEBEE; border: 1px solid #E57373; border-radius: 8px; }"));
    auto *failRow = new QHBoxLayout(m_loadFailed);
    failRow->addWidget(MaterialIcons::label(MaterialIcons::errorOutline, 22, QColor(0xC6, 0x28, 0x28)));
    failRow->addWidget(FeeAdminUi::text(QStringLiteral("The school's settings could not be loaded, so saving is off until they load."), 13,
                                        QColor(0xB7, 0x1C, 0x1C)),
                       1);
    m_retry = FeeAdminUi::textButton(QStringLiteral("Retry"), MaterialIcons::refresh, QColor(0xC6, 0x28, 0x28),
                                     QStringLiteral("feeSettingsRetry"));
    // Pressing this while another read is out does no harm: loadSettings numbers its reads and
    // only the newest one may change the form.
    connect(m_retry, &QPushButton::clicked, this, [this] { fireAndForget(loadSettings(), QStringLiteral("Fee Settings")); });
    failRow->addWidget(m_retry);
    m_loadFailed->hide();
    col->addWidget(m_loadFailed);

    col->addWidget(FeeAdminUi::text(QStringLiteral("School Fee Settings"), 22, kDark, 700));
    col->addWidget(section({field(QStringLiteral("Payment Notice"), m_notice, QStringLiteral("Enter payment notice text"),
                                  KInputKind::Multiline, "feeSettingsNotice"),
                            field(QStringLiteral("Available Payment Methods"), m_methods, QStringLiteral("List available payment methods"),
                                  KInputKind::Text, "feeSettingsMethods")},
                           FeeAdminUi::text(QStringLiteral("General Settings"), 16, kDark, 700)));

    auto *taxHeading = new QWidget();
    auto *th = new QHBoxLayout(taxHeading);
    th->setContentsMargins(0, 0, 0, 0);
    th->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("receipt")), 22, QColor(0x21, 0x96, 0xF3)));
    th->addWidget(FeeAdminUi::text(QStringLiteral("SARS Tax Invoice Settings"), 16, kDark, 700), 1);
    m_vatSwitch = new KSwitch(false, [this](bool on) { setVatRegistered(on); }, QStringLiteral("VAT Registered"));
    m_vatSwitch->setObjectName(QStringLiteral("feeSettingsVatRegistered"));
    // This filter is also given the controller's present text, to weigh the new text against it;
    // the rate's filter judges the new text alone. Each edit is checked again at once, so the
    // error label follows the typing.
    m_vatField = field(QStringLiteral("VAT Number"), m_vatNumber, QStringLiteral("10 digit VAT number (e.g., 4123456789)"),
                       KInputKind::Number, "feeSettingsVatNumber", {[this](const QString &t) { return FeeAdminRules::vatNumberFilter(t, m_vatNumber->text()); }},
                       [this](const QString &t) { validateVatNumber(t); });
    m_vatErrorLabel = FeeAdminUi::text(QString(), 12, QColor(0xD3, 0x2F, 0x2F));
    m_vatErrorLabel->setObjectName(QStringLiteral("feeSettingsVatError"));
    m_vatErrorLabel->hide();
    m_rateField = field(QStringLiteral("Default VAT Rate (%)"), m_rate, QStringLiteral("15.0"), KInputKind::DecimalNumber,
                        "feeSettingsVatRate", {[](const QString &t) { return FeeAdminRules::vatRateFilter(t); }});
    col->addWidget(section({m_vatSwitch, m_vatField, m_vatErrorLabel,
                            field(QStringLiteral("Company Registration Number"), m_company, QStringLiteral("Enter company registration number"),
                                  KInputKind::Text, "feeSettingsCompany"),
                            field(QStringLiteral("Physical Address"), m_address, QStringLiteral("Enter physical address for tax invoices"),
                                  KInputKind::Multiline, "feeSettingsAddress"),
                            field(QStringLiteral("Bank Details"), m_bank, QStringLiteral("Bank name, account number, branch code"),
                                  KInputKind::Multiline, "feeSettingsBank"),
                            field(QStringLiteral("Invoice Footer"), m_footer, QStringLiteral("Footer text for tax invoices"),
                                  KInputKind::Multiline, "feeSettingsFooter"),
                            m_rateField},
                           taxHeading));

    auto *buttons = new QHBoxLayout();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("feeSettingsCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel->setMinimumHeight(44);
    cancel->setStyleSheet(QStringLiteral("QPushButton { background: #9E9E9E; color: white; border: none; border-radius: 10px; }"
                                         "QPushButton:focus { border: 2px solid #424242; }"));
    // Only asks the navigator to go back: nothing is sent, and the controllers are not put back to
    // the loaded values.
    connect(cancel, &QPushButton::clicked, this, [] { Navigator::instance().back(); });
    m_save = new QPushButton(QStringLiteral("Save Settings"));
    m_save->setObjectName(QStringLiteral("feeSettingsSave"));
    m_save->setAccessibleName(QStringLiteral("Save Settings"));
    KitKeyboard::setMainButton(m_save); // Enter goes on through the fields, then saves
    m_save->setMinimumHeight(44);
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: #2196F3; color: white; border: none; border-radius: 10px; }"
                                         "QPushButton:disabled { background: #90CAF9; }"
                                         "QPushButton:focus { border: 2px solid #0D47A1; }"));
    connect(m_save, &QPushButton::clicked, this, [this] { fireAndForget(saveSettings(), QStringLiteral("Fee Settings")); });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(m_save, 1);
    col->addLayout(buttons);

    auto *security = new QWidget();
    security->setObjectName(QStringLiteral("feeSettingsSecurity"));
    security->setAttribute(Qt::WA_StyledBackground);
    security->setStyleSheet(QStringLiteral("#feeSettingsSecurity { background: #FFF3E0; border: 1px solid #FF9800; border-radius: 8px; }"));
    auto *sc = new QVBoxLayout(security);
    auto *sh = new QHBoxLayout();
    sh->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("security")), 22, QColor(0xFF, 0x98, 0x00)));
    sh->addWidget(FeeAdminUi::text(QStringLiteral("Security Notice"), 15, QColor(0xA8, 0x43, 0x00), 700), 1);
    sc->addLayout(sh);
    // The bullets lie outside Latin-1, so these lines are read as UTF-8, unlike the object names
    // in field().
    for (const char *line : {"• API keys are encrypted and stored securely", "• Never share your merchant credentials",
                             "• Test connection regularly to ensure payment processing"})
        sc->addWidget(FeeAdminUi::text(QString::fromUtf8(line), 13, QColor(0x6D, 0x4C, 0x41)));
    col->addWidget(security);
    col->addStretch(1);

    // Sized to the state shown: the spinner stood at the middle of the form's height, at the
    // window's bottom edge or below it.
    m_stack = new ShownPageStack();
    auto *spinner = new QWidget();
    auto *spc = new QVBoxLayout(spinner);
    spc->addWidget(new LoadingIndicator(36), 0, Qt::AlignCenter);
    // The order of these two calls fixes the page numbers refresh uses: 0 is the spinner, 1 the
    // form.
    m_stack->addWidget(spinner);
    m_stack->addWidget(content);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{m_stack};
    l->addWidget(new CustomAppBar(QStringLiteral("Fee Settings"), o, this));
    // Must come after all the widgets above are made: refresh uses the stack, the VAT widgets, the
    // save button and the failure panel without null checks.
    refresh();

    QPointer<FeesAdminSettings> self(this);
    // The first read starts on a later turn of the event loop, when the constructor has returned,
    // rather than from inside it.
    QTimer::singleShot(0, this, [self] {
        if (self)
            fireAndForget(self->loadSettings(), QStringLiteral("Fee Settings"));
    });
    // Another school entered with the page open: its settings are read in place of the last school's.
    ChannelController::onSchoolEntered(this, [self] {
        // If the last school's read is still out, this call outdates it, so a late reply cannot
        // overwrite the new school's values.
        if (self)
            fireAndForget(self->loadSettings(), QStringLiteral("Fee Settings"));
    });
}

// Redraws the form from the flags and can be called at any time after construction. Code that
// changes m_loading, m_saving, m_loaded, m_vatRegistered or m_vatError has to call it, or the form
// goes on showing the earlier state.
void FeesAdminSettings::refresh() {
    // A read again (Retry) puts the spinner over the form: the keyboard waits on the page and goes
    // back to Retry when the read fails again (it stays on the page when the form comes: Tab goes
    // on into it).
    if (m_loading)
        m_keeper.note();
    // Switched only after the keyboard's place is noted, because hiding the form takes the focus
    // off whatever held it.
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    m_vatField->setEnabled(m_vatRegistered);
    m_vatSwitch->setValue(m_vatRegistered);
    m_vatErrorLabel->setText(m_vatError);
    m_vatErrorLabel->setVisible(!m_vatError.isEmpty());
    m_save->setText(m_saving ? QStringLiteral("Saving...") : QStringLiteral("Save Settings"));
    // Both conditions matter: without m_loaded the form's starting texts could be saved over the
    // school's real settings, and without m_saving a second save could go out beside the first.
    m_save->setEnabled(!m_saving && m_loaded);
    m_loadFailed->setVisible(!m_loading && !m_loaded);
    // Runs after the panel is made visible, since Retry cannot take the keyboard while it is
    // hidden.
    if (!m_loading && !m_loaded)
        m_keeper.restore();
}

// More than a test: it also sets or clears the error text and redraws the form. The answer depends
// on the VAT switch as well as the text, so the same number can be judged differently once the
// switch moves.
bool FeesAdminSettings::validateVatNumber(const QString &text) {
    const bool ok = FeeAdminRules::vatNumberAcceptable(m_vatRegistered, text);
    m_vatError = ok ? QString() : QStringLiteral("VAT number must be 10 digits");
    refresh();
    return ok;
}

// Records that the user has made a choice, which settingsMap then sends in place of the stored
// flag. Turning the switch off clears the error but keeps the number; turning it on checks nothing
// until the next edit or save.
void FeesAdminSettings::setVatRegistered(bool on) {
    m_vatRegistered = on;
    m_vatChosen = true;
    if (!on)
        m_vatError.clear();
    refresh();
}

QCoro::Task<> FeesAdminSettings::loadSettings() {
    using namespace fees_admin_settings_detail;
    QPointer<FeesAdminSettings> alive(this);
    // Numbers this read. If a second one starts while the first is out, m_loadsAsked becomes 2,
    // and the first, holding 1, stops without touching the form or the spinner, which the second
    // read will take down.
    const quint64 asked = ++m_loadsAsked;
    m_loading = true;
    refresh();
    // Taken before the wait, so it names the session and school the request was made for, not
    // those chosen by the time the reply comes.
    const SentFor sender = SentFor::now();
    try {
        const Json map = co_await services::FeesService::instance().getSettings();
        // The alive test has to stand first: once the page is destroyed, reading m_loadsAsked
        // would touch freed memory. Only the coroutine's own locals are still valid then.
        if (!alive || asked != m_loadsAsked)
            co_return; // a newer read (the school entered since, Retry) decides
        if (!sender.stillHere()) { // another school's settings are not shown here, nor saved over this one's
            // With both flags off, refresh shows the failure panel with Retry and keeps saving
            // off.
            m_loaded = false;
            m_loading = false;
            refresh();
            co_return;
        }
        if (map.is_object() && !map.empty()) {
            const FeeSettings s = FeeSettings::fromJson(map);
            m_notice->setText(textOr(map, "payment_terms", defaultPaymentNotice()));
            m_methods->setText(defaultPaymentMethods());
            m_vatRegistered = s.vatRegistered;
            // The reply's own flag is kept apart from the model's value shown on the switch,
            // because the two may differ. Clearing m_vatChosen below makes a save send this stored
            // flag until the user moves the switch.
            m_vatStored = TypeUtil::toBool(TypeUtil::field(map, "vat_registered"));
            m_vatChosen = false;
            m_vatNumber->setText(s.vatNumber);
            m_company->setText(s.companyRegistration);
            m_address->setText(s.physicalAddress);
            m_bank->setText(s.bankDetails);
            m_footer->setText(s.invoiceFooter);
            m_rate->setText(FeeAdminRules::shortestDecimal(s.defaultVatRate));
        }
        m_loaded = true;
        // Remembered with the values so that saveSettings can tell whether the form still belongs
        // to the school selected at that time.
        m_loadedFor = sender;
    } catch (const std::exception &) {
        // A failure also arrives after the wait, so the page may be gone or the read outdated here
        // too; the same test is needed before any member is used.
        if (!alive || asked != m_loadsAsked)
            co_return;
        // A failed read leaves m_loaded as it was, so a first read that fails keeps saving off. If
        // the school has changed meanwhile, the failure is not announced and the form counts as
        // unloaded.
        if (sender.stillHere())
            FeeAdminUi::notice(QStringLiteral("Failed to load settings"), true, Top);
        else
            m_loaded = false;
    }
    // Success and failure both end here. An outdated read never does, so it cannot take the
    // spinner away from a newer one.
    m_loading = false;
    refresh();
}

// Reads the controllers as they stand, without checking them; saveSettings does that first. Each
// value goes out as a string, the rate as typed and the VAT flag as "1" or "0".
Json FeesAdminSettings::settingsMap() const {
    Json map = Json::object();
    map["payment_terms"] = m_notice->text();
    // With a stored flag of true and an untouched switch this sends "1", even if the switch shows
    // off. Once the user has moved it, the switch decides: left at off, it sends "0", even after
    // being turned on and back.
    map["vat_registered"] = (m_vatChosen ? m_vatRegistered : m_vatStored) ? "1" : "0";
    map["vat_number"] = m_vatNumber->text();
    map["company_registration"] = m_company->text();
    map["physical_address"] = m_address->text();
    map["bank_details"] = m_bank->text();
    map["invoice_footer"] = m_footer->text();
    map["default_vat_rate"] = m_rate->text();
    return map;
}

QCoro::Task<> FeesAdminSettings::saveSettings() {
    using namespace fees_admin_settings_detail;
    QPointer<FeesAdminSettings> alive(this);
    // Checked here as well as through the disabled button, so that a call from elsewhere cannot
    // send unloaded values or a second save.
    if (!m_loaded || m_saving)
        co_return;
    // Read for another school or session: they are not saved over the school chosen since; the
    // page offers to read the settings of the school selected now.
    if (!m_loadedFor.stillHere()) {
        m_loaded = false;
        refresh();
        co_return;
    }
    // A value refused is said at the top, and its field takes the keyboard with the reason.
    const auto refuse = [](KTextField *field, const QString &problem) {
        FeeAdminUi::titledNotice(QStringLiteral("Validation Error"), problem, true, Top);
        KitKeyboard::toRefusedField(field, problem);
    };
    // The number is checked only while the switch is on. The check also puts its message under the
    // field, in addition to the notice that refuse shows.
    if (m_vatRegistered && !validateVatNumber(m_vatNumber->text())) {
        refuse(m_vatField, QStringLiteral("Please enter a valid 10-digit VAT number"));
        co_return;
    }
    // The form of the number is settled before its size, so the percentage test below sees only
    // text accepted as an amount, and its message can speak of the limit alone.
    if (!FeeAdminRules::plainAmount(m_rate->text())) {
        refuse(m_rateField, QStringLiteral("Please enter a valid VAT rate, such as 15.0"));
        co_return;
    }
    if (!FeeAdminRules::isPercentage(m_rate->text())) {
        refuse(m_rateField, QStringLiteral("Please enter a VAT rate of 100 or less"));
        co_return;
    }
    // Save goes off while the save is out; pressed from the keyboard, the keyboard waits beside it
    // (else it went into the page's first field, which the next Space typed into).
    KitKeyboard::setOffKeepingKeyboard(m_save, true, m_save->parentWidget());
    // Set only when the checks have passed, so a refused value leaves the button usable. The
    // redraw below disables the button too, which is why the call that keeps the keyboard has to
    // come before it.
    m_saving = true;
    refresh();
    // The values are collected before the wait. The fields stay open to typing during the save,
    // and what is typed then is not part of this request.
    Json map = settingsMap();
    // Left while the save is out, the page still tells its outcome, but only to whoever sent it.
    const SentFor sender = SentFor::now();
    // Nothing in this block or its handler uses a member of the page, so the outcome can be told
    // even when the page has been destroyed during the wait.
    try {
        co_await services::FeesService::instance().updateSettings(std::move(map));
        if (sender.stillHere())
            FeeAdminUi::notice(QStringLiteral("Settings saved successfully!"), false, Top);
    } catch (const std::exception &e) {
        // Written for every failure, even when the sender has left and no notice is shown.
        Console::line(QStringLiteral("Error saving fee settings: ") + QString::fromUtf8(e.what()));
        // No reply in time is no plain failure: the settings may have been saved.
        if (sender.stillHere())
            FeeAdminUi::notice(FeesException::outcomeUnknownOf(e) ? GatewayReply::stillRunningText(QStringLiteral("saving the settings"))
                                                                  : QStringLiteral("Failed to save settings"),
                               true, Top);
    }
    // From here on members are used again, so a destroyed page must stop first.
    if (!alive)
        co_return;
    m_saving = false;
    refresh();
    KitKeyboard::setOffKeepingKeyboard(m_save, false, m_save->parentWidget());
    // Asks about m_loadedFor, not sender: if the new school's read finished during the save, the
    // form already holds that school's values and stays usable.
    if (!m_loadedFor.stillHere()) { // the settings shown are another school's now
        m_loaded = false;
        refresh();
    }
}
