/*
 * Builds the last page of the setup wizard: the settings held by the setup controller become
 * eleven cards of label and value rows, each with an Edit button that reports its section's index
 * to the wizard. A pure summary step reads the controller, and a separate drawing step turns the
 * result into widgets, redrawn when one of the watched lists or chart flags changes. Completing
 * runs as a chain of coroutines: confirm, save behind a modal that can't be dismissed, announce,
 * then go to the dashboard. The step may be destroyed during any of those waits, so guarded
 * pointers are tested after each one.
 */
#include "views/accounting/setup_wizard/step12_review_complete.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "services/app_navigation.h"
#include "ui/navigator.h"
#include "utils/formatters.h"
#include "views/accounting/accounting_ui.h"
#include "views/accounting/setup_wizard/step02_financial_year.h"
#include "views/accounting/setup_wizard/step09_vat_settings.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_modal.h"
#include "widgets/kit_nav.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

namespace step12_review_complete_detail {
// How one card looks, apart from its rows. The title must be Latin-1, as it is read with
// fromLatin1, and the colour is 0xAARRGGBB, as QColor::fromRgba expects.
struct Section {
    const char *title;
    char16_t icon;
    quint32 color;
};
// Paired by position with the list that summary() returns: entry 3 here, "Bank Accounts", heads
// the fourth group of rows there. Both hold eleven entries, and rebuild() indexes this array
// without a bounds check, so a section added, removed or moved in one must be changed in the other
// too.
const Section kSections[] = {
    {"School Details", 0xe80c, 0xFF2196F3},   {"Financial Year", 0xe916, 0xFF4CAF50}, {"Chart of Accounts", 0xe97a, 0xFF9C27B0},
    {"Bank Accounts", 0xe84f, 0xFF3F51B5},    {"Fee Categories", 0xe574, 0xFFFF9800}, {"Fee Structures", 0xe227, 0xFF009688},
    {"Invoice Settings", 0xe8b0, 0xFF795548}, {"Payment Gateway", 0xe870, 0xFF9C27B0}, {"VAT Settings", 0xeb58, 0xFFF44336},
    {"Compliance", 0xe90e, 0xFF607D8B},       {"Opening Balances", 0xe85c, 0xFF00BCD4},
};

// Makes one line of a card. Both numbers count from 0 and go into the value's object name, so the
// primary bank account is "review_3_1". A row that comes and goes shifts those after it: "Company
// Reg" is "review_0_1" without VAT registration and "review_0_2" with it.
QWidget *summaryRow(const QString &label, const QString &value, int section, int row) {
    auto *v = AccountingUi::text(value, 14, 500);
    v->setObjectName(QStringLiteral("review_%1_%2").arg(section).arg(row));
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v->setWordWrap(true);
    // The value takes the room the label leaves: beside a stretch it had half the card and broke
    // over two lines ("School Template Applied").
    v->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The label stays on one line while the value may wrap, so a long address or account name
    // grows downwards instead of squeezing its label.
    QLabel *l = SetupUi::grey(label, 14);
    l->setWordWrap(false);
    return SetupUi::row({l, v});
}
} // namespace step12_review_complete_detail

// Turns the controller's current values into text, one group of rows per section, without touching
// any widget. The order of the groups is the contract with kSections, and their index is also what
// the Edit buttons pass on. A section with nothing filled in still gives its group, since leaving
// one out would put every later group under the wrong title.
QList<QList<std::pair<QString, QString>>> Step12ReviewComplete::summary(const AccountingSetupController &c) {
    namespace d = step12_review_complete_detail;
    using Rows = QList<std::pair<QString, QString>>;
    const auto yesNo = [](bool b) { return b ? QStringLiteral("Yes") : QStringLiteral("No"); };
    QList<Rows> out;
    // 1 School details.
    Rows one{{"VAT Registered", yesNo(c.vatRegistered.get())}};
    // The number has a row just when the school is registered, so this group has three or four
    // rows.
    if (c.vatRegistered.get())
        one.append({"VAT Number", c.vatRegNumber.get()});
    one.append({"Company Reg", c.companyRegNumber.get().isEmpty() ? QStringLiteral("Not set") : c.companyRegNumber.get()});
    const QString address = c.schoolAddress.get();
    one.append({"Address", address.isEmpty() ? QStringLiteral("Not set") : Formatters::leftWhole(address, 30) + QStringLiteral("...")});
    out << one;
    // 2 Financial year.
    const qint64 month = c.financialYearStartMonth.get();
    // Months count from 1 and the list of names from 0, so month 3 reads entry 2. A value outside
    // 1 to 12 is shown as its plain number rather than used as an index.
    out << Rows{{"Start Month", month >= 1 && month <= 12 ? Step02FinancialYear::_months()[int(month - 1)] : QString::number(month)},
                {"Current Year", QString::number(c.currentFinancialYear.get())},
                {"Current Period", QStringLiteral("Period ") + QString::number(c.currentPeriod.get())}};
    // 3 Chart of accounts.
    // The school's chart as last read; none read (yet, or at all) is no count of 0.
    const QString accounts = c.chartOfAccountsFailed.get() ? QStringLiteral("Could not be loaded")
                             : c.chartOfAccountsRead.get() ? QString::number(c.chartOfAccounts.get().size()) + QStringLiteral(" accounts")
                                                           : QStringLiteral("Loading...");
    // The failed flag is tested before the read flag, so when both are set the row tells of the
    // failure and not of the count read earlier.
    out << Rows{{"Accounts", accounts},
                {"Template", c.useSchoolTemplate.get() ? QStringLiteral("School Template Applied") : QStringLiteral("Custom")}};
    // 4 Bank accounts: the first account marked primary (true, 1 or "1").
    const Json &banks = c.setupBankAccounts.get();
    // Three outcomes: "Not set" when no account is marked, the account's name when one is, and
    // "Set" when the marked one has no name. The search stops at the first marked account, so a
    // second one marked as well has no effect.
    QString primary = QStringLiteral("Not set");
    for (const Json &b : banks) {
        if (b.is_object() && SetupUi::isSet(b.value("is_primary", Json()))) {
            const QString name = SetupUi::textOf(b, "account_name");
            primary = name.isEmpty() ? QStringLiteral("Set") : name;
            break;
        }
    }
    out << Rows{{"Configured", QString::number(banks.size()) + QStringLiteral(" account(s)")}, {"Primary", primary}};
    // 5 Fee categories.
    int enabled = 0;
    // An entry that isn't an object counts as not enabled; the type is tested first, so value() is
    // called on objects alone.
    for (const Json &cat : c.setupFeeCategories.get())
        enabled += cat.is_object() && SetupUi::isSet(cat.value("enabled", Json()));
    out << Rows{{"Enabled", QString::number(enabled) + QStringLiteral(" categories")}};
    // 6 Fee structures: what is charged each month, the monthly structures' amounts. An annual,
    // per-term or once-off fee added in would read as charged every month.
    const auto monthly = [](const Json &s) { return s.is_object() && SetupUi::textOf(s, "frequency") == QLatin1String("monthly"); };
    // The two rows cover different sets. With one monthly and two annual structures, "Defined"
    // says 3 while "Total Monthly" adds up the single monthly amount.
    out << Rows{{"Defined", QString::number(c.setupFeeStructures.get().size()) + QStringLiteral(" fee structure(s)")},
                {"Total Monthly", SetupUi::totalText(c.setupFeeStructures.get(), "amount", monthly)}};
    // 7 Invoice settings.
    out << Rows{{"Invoice Prefix", c.invoiceNoPrefix.get()},
                {"Statement Prefix", c.statementNoPrefix.get()},
                {"Payment Terms", QString::number(c.termsDays.get()) + QStringLiteral(" days")},
                {"Auto-generate", yesNo(c.autoGenerateInvoices.get())}};
    // 8 Payment gateway: the merchant id is never shown.
    const QString mode = c.gatewayMode.get();
    // Any mode other than "both" or "netcash", an empty one included, reads as manual capture and
    // gets no merchant or fee row.
    Rows eight{{"Method", mode == QLatin1String("both")      ? QStringLiteral("Manual + Netcash")
                          : mode == QLatin1String("netcash") ? QStringLiteral("Netcash Only")
                                                             : QStringLiteral("Manual Capture Only")}};
    if (mode == QLatin1String("both") || mode == QLatin1String("netcash")) {
        // The mask is a fixed eight asterisks, so it tells that an id is present but not how long
        // it is.
        eight.append({"Merchant ID", c.gatewayMerchantId.get().isEmpty() ? QStringLiteral("Not set") : QStringLiteral("********")});
        eight.append({"Platform Fee", QStringLiteral("1% on Netcash volume (billed monthly)")});
    }
    out << eight;
    // 9 VAT settings.
    out << Rows{{"VAT Rate", Step09VatSettings::realText(c.vatRatePercent.get()) + QStringLiteral("%")},
                {"Status", c.vatRegistered.get() ? QStringLiteral("VAT Registered") : QStringLiteral("Not VAT Registered")}};
    // 10 Compliance.
    out << Rows{{"Full Exemption", QString::number(c.fullExemptionThreshold.get()) + QStringLiteral("x school fee")},
                {"Partial Exemption", QString::number(c.partialExemptionThreshold.get()) + QStringLiteral("x school fee")},
                {"Invoice Retention", QString::number(c.invoiceRetentionYears.get()) + QStringLiteral(" years")},
                {"Payment Retention", QString::number(c.paymentRetentionYears.get()) + QStringLiteral(" years")}};
    // 11 Opening balances.
    out << Rows{{"Imported", QString::number(c.openingBalanceRows.get().size()) + QStringLiteral(" balance(s)")},
                {"Total Outstanding", SetupUi::totalText(c.openingBalanceRows.get(), "balance")}};
    return out;
}

// Lays out the fixed parts of the page once: the notice, the box for the cards, the reminders and
// the launch card. Just the box for the cards is filled again later, by rebuild().
Step12ReviewComplete::Step12ReviewComplete(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                                           std::function<void(int)> onEditStep, QWidget *parent)
    : SetupStep(controller, std::move(onValidationChanged), parent), m_onEditStep(std::move(onEditStep)) {
    setObjectName(QStringLiteral("Step12ReviewComplete"));
    column()->addWidget(SetupUi::titledBox(QStringLiteral("Ready to Complete Setup"),
                                           {QStringLiteral("Review your settings below. Click \"Edit\" to make changes to any section.")},
                                           SetupUi::kLightGreen, AccountingUi::kGreen, 0xe86c));
    auto *sections = new QWidget();
    // The cards get a layout of their own so that rebuild() can empty it without removing the
    // boxes above and below, which sit in the step's column.
    m_sections = new QVBoxLayout(sections);
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(12);
    column()->addWidget(sections);
    column()->addWidget(SetupUi::titledBox(QStringLiteral("Before You Complete"),
                                           {QStringLiteral("1. Ensure all bank account details are correct"),
                                            QStringLiteral("2. Verify your VAT registration status"),
                                            QStringLiteral("3. Opening balances should match your Sage trial balance"),
                                            QStringLiteral("4. You can still modify settings after setup, but some require admin access")},
                                           SetupUi::kLightOrange, AccountingUi::kOrange, 0xe002));
    // The button's callback holds a guarded pointer, so a tap that arrives after the step is gone
    // does nothing.
    QPointer<Step12ReviewComplete> self(this);
    KButtonOptions o;
    o.color = QColor(AccountingUi::kGreen);
    o.icon = 0xe86c;
    o.onTap = [self] {
        if (self)
            fireAndForget(self->_confirmComplete(), QStringLiteral("confirm setup completion"));
    };
    auto *complete = new KButton(QStringLiteral("Complete Setup"), o);
    complete->setObjectName(QStringLiteral("reviewCompleteButton"));
    complete->setAccessibleName(QStringLiteral("Complete Setup"));
    auto *launchText = SetupUi::grey(QStringLiteral("Click the button below to complete setup and start using your new accounting system."), 14);
    launchText->setAlignment(Qt::AlignCenter);
    auto *heading = AccountingUi::text(QStringLiteral("Ready to Launch Your Accounting System?"), 18, 700);
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    auto *rocket = AccountingUi::icon(0xeb9b, 40, QColor(AccountingUi::kPrimary));
    rocket->setAlignment(Qt::AlignCenter);
    column()->addWidget(AccountingUi::card(SetupUi::stack({rocket, heading, launchText, complete}, 12), QStringLiteral("launchCard")));
    column()->addStretch(1);
    // These lists can change while the review is on screen, and each change redraws all the cards.
    // The connections are made before the chart is loaded below, so that what the load changes is
    // seen here.
    for (Rx<Json> *list : {&controller->chartOfAccounts, &controller->setupBankAccounts, &controller->setupFeeCategories,
                           &controller->setupFeeStructures, &controller->openingBalanceRows})
        connect(list, &Notifier::changed, this, &Step12ReviewComplete::rebuild);
    for (Rx<bool> *flag : {&controller->chartOfAccountsRead, &controller->chartOfAccountsFailed})
        connect(flag, &Notifier::changed, this, &Step12ReviewComplete::rebuild);
    // The chart the template (or the school) made, read afresh each time the review shows.
    fireAndForget(controller->loadChartOfAccounts(), QStringLiteral("setup chart of accounts"));
    // Draws at once with what the controller holds now, without waiting for the chart; its row
    // says "Loading..." until a read has succeeded or failed.
    rebuild();
    reportValidAfterFirstFrame();
}

// Throws away all the cards and builds them anew from summary(), so no widget inside a card may be
// kept by pointer across a call. It runs once from the constructor and again on each watched
// change.
void Step12ReviewComplete::rebuild() {
    namespace d = step12_review_complete_detail;
    // Cleared before the controller is tested: with the controller gone the section area is left
    // empty rather than showing old values.
    LayoutReset::clear(m_sections);
    if (!m_c)
        return;
    const auto all = summary(*m_c);
    QPointer<Step12ReviewComplete> self(this);
    for (int s = 0; s < all.size(); ++s) {
        // Relies on summary() giving no more groups than kSections has entries.
        const d::Section &sec = d::kSections[s];
        const QColor color = QColor::fromRgba(sec.color);
        const QString title = QString::fromLatin1(sec.title);
        auto *edit = AccountingUi::textButton(QStringLiteral("Edit"), 0xe3c9, [self, s] {
            // The callback is copied before it is called, because moving to another step may
            // destroy this one and the function stored in it while the call is still running. A
            // step already gone gives an empty function, which the test below skips. The index
            // counts from 0, so "VAT Settings" passes 8.
            const auto f = self ? self->m_onEditStep : nullptr;
            if (f)
                f(s);
        }, QStringLiteral("editStep_%1").arg(s));
        edit->setAccessibleName(QStringLiteral("Edit ") + title);
        edit->setIcon(MaterialIcons::icon(MaterialIcons::edit, QColor(AccountingUi::kPrimary), 18)); // the pencil before "Edit"
        edit->setIconSize(QSize(18, 18));
        // The band is the accent at 25/255 over the white card; its title is the accent deepened
        // as far as it takes to read there (the plain orange, cyan or green read at 2 to 2.8:1).
        const auto over = [&color](int c) { return (c * 25 + 255 * 230) / 255; };
        // The opaque colour that the see-through band ends up as on white, needed to choose a
        // readable title. For the orange 255, 152, 0 it gives 255, 244, 230: green is (152 * 25 +
        // 58650) / 255, rounded down.
        const QColor tint(over(color.red()), over(color.green()), over(color.blue()));
        auto *band = SetupUi::row({AccountingUi::icon(sec.icon, 20, color),
                                   AccountingUi::text(title, 15, 700, AccountingUi::readableOn(sec.color, tint.name())), nullptr, edit});
        // Must be set before the style sheet, which takes the name for its selector. Selecting by
        // name keeps the background on the band itself and off the icon, title and button inside
        // it.
        band->setObjectName(QStringLiteral("reviewBand_%1").arg(s));
        band->setAttribute(Qt::WA_StyledBackground);
        // The alpha of 25 is the same 25 used to work out the tint; change both together, or the
        // title's colour is chosen against a background that isn't drawn.
        band->setStyleSheet(QStringLiteral("#%1 { background: rgba(%2,%3,%4,25); border-radius: 6px; }")
                                .arg(band->objectName()).arg(color.red()).arg(color.green()).arg(color.blue()));
        band->layout()->setContentsMargins(10, 6, 10, 6);
        QList<QWidget *> parts{band};
        for (int r = 0; r < all[s].size(); ++r)
            parts << d::summaryRow(all[s][r].first, all[s][r].second, s, r);
        m_sections->addWidget(AccountingUi::card(SetupUi::stack(parts), QStringLiteral("reviewSection_%1").arg(s)));
    }
}

// Asks before anything is saved. The awaited dialog gives back what its buttons pass to
// KitModal::close, and a true answer leads on to _completeSetup().
QCoro::Task<> Step12ReviewComplete::_confirmComplete() {
    QPointer alive(this);
    if (m_completed)
        co_return;
    auto *title = SetupUi::row({AccountingUi::icon(0xe86c, 24, QColor(AccountingUi::kGreen)),
                                AccountingUi::text(QStringLiteral("Complete Setup?"), 18, 600), nullptr});
    auto *body = AccountingUi::text(QStringLiteral("This will finalize your accounting system setup. You can still modify most settings "
                                                   "later from the accounting dashboard.\n\nAre you sure you want to complete the setup?"),
                                    14);
    body->setWordWrap(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("confirmCompleteCancel"));
    cancel->setAutoDefault(true);
    auto *ok = new QPushButton(QStringLiteral("Complete Setup"));
    ok->setObjectName(QStringLiteral("confirmCompleteOk"));
    ok->setAutoDefault(true);
    ok->setStyleSheet(QStringLiteral("QPushButton { background: #4CAF50; color: white; padding: 6px 14px; border-radius: 6px; }"));
    ok->setIcon(MaterialIcons::icon(MaterialIcons::checkCircle, Qt::white, 18));
    ok->setIconSize(QSize(18, 18));
    QWidget *content = AccountingUi::dialog(title, body, {cancel, ok}, 440);
    content->setObjectName(QStringLiteral("confirmCompleteDialog"));
    // The dialog is the context object of both connections, so they end with it and the captured
    // pointer isn't used after its deletion.
    connect(cancel, &QPushButton::clicked, content, [content] { KitModal::close(content, false); });
    connect(ok, &QPushButton::clicked, content, [content] { KitModal::close(content, true); });
    const QVariant answer = co_await KitModal::show(content);
    if (!alive)
        co_return;
    // An invalid answer counts as no. The completed flag is tested again because it may have been
    // set while the dialog was open, and the setup would then be sent a second time.
    if (answer.isValid() && answer.toBool() && !m_completed)
        co_await _completeSetup();
}

// Saves and reports the outcome. Each failure returns with the completed flag still false, so the
// user can press the button again; success sets it before the closing dialog is shown.
QCoro::Task<> Step12ReviewComplete::_completeSetup() {
    QPointer alive(this);
    // The wizard's page, kept across the waits (the step itself may be rebuilt meanwhile).
    QPointer<QWidget> page = Navigator::instance().currentPage();
    // If the current page doesn't contain this step, it isn't the wizard's page and must not be
    // remembered as such.
    if (page && !page->isAncestorOf(this))
        page = nullptr;
    auto *progress = SetupUi::row({AccountingUi::busy(), AccountingUi::text(QStringLiteral("Completing setup..."), 15)});
    progress->setObjectName(QStringLiteral("completingSetup"));
    KitModal::Options modal;
    modal.dismissible = false;
    modal.escapeCloses = false;
    // Guarded because the progress box may be deleted during the save, in which case there is
    // nothing left to close.
    QPointer<QWidget> shown(progress);
    // Started without being awaited: the task ends when the dialog closes, and this dialog is
    // closed further down, after the save, so waiting here would never get that far.
    fireAndForget(KitModal::show(progress, modal), QStringLiteral("completing setup"));
    QPointer<AccountingSetupController> c = m_c;
    AccountingReplies::WriteAnswer answer;
    // With the controller gone nothing is sent, and the answer keeps its default values for the
    // tests below.
    if (c)
        answer = co_await c->completeSetup();
    // Done before the test of whether the step is alive. The user can't dismiss this modal, so
    // returning first would leave it covering the window.
    if (shown)
        KitModal::close(shown);
    if (!alive)
        co_return;
    // Tested before the plain failure, since no reply doesn't mean that nothing was saved; the
    // user gets a message of its own instead of being told that completing failed.
    if (answer.outcomeUnknown) {
        AccountingUi::snack(QString::fromUtf8(SetupUi::kCompleteNoReply), AccountingUi::kRed, 8000);
        co_return;
    }
    if (!answer.ok) {
        if (answer.offline())
            AccountingUi::snack(answer.failedText(QStringLiteral("Failed to complete setup")), AccountingUi::kRed, 8000);
        else
            AccountingUi::snack(QStringLiteral("Failed to complete setup. Please try again."), AccountingUi::kRed);
        co_return;
    }
    // Set as soon as success is known, so that _confirmComplete() returns at once from here on,
    // whatever happens to the dialog below.
    m_completed = true;
    if (auto *complete = findChild<KButton *>(QStringLiteral("reviewCompleteButton")))
        complete->setDisabledState(true);
    auto *title = SetupUi::row({AccountingUi::icon(0xea65, 24, QColor(AccountingUi::kGreen)),
                                AccountingUi::text(QStringLiteral("Setup Complete!"), 18, 600), nullptr});
    auto *body = AccountingUi::text(QStringLiteral("Your accounting system is now ready to use. You will be redirected to the accounting "
                                                   "dashboard."),
                                    14);
    body->setWordWrap(true);
    auto *go = new QPushButton(QStringLiteral("Go to Dashboard"));
    go->setObjectName(QStringLiteral("goToDashboard"));
    go->setAutoDefault(true);
    go->setIcon(MaterialIcons::icon(0xe871, QColor(AccountingUi::kPrimary), 18)); // dashboard
    go->setIconSize(QSize(18, 18));
    QWidget *done = AccountingUi::dialog(title, body, {go}, 440);
    done->setObjectName(QStringLiteral("setupCompleteDialog"));
    connect(go, &QPushButton::clicked, done, [done] { KitModal::close(done, true); });
    // Reuses the progress box's options, so neither Escape nor dismissing closes this dialog and
    // the button is the way on.
    const QVariant chosen = co_await KitModal::show(done, modal);
    // Only after "Go to Dashboard": a dialog closed otherwise (its entry replaced, or the stack
    // cleared at sign-out) must not replace whatever page is on top now. And only from the wizard:
    // the dialog came over whatever was on top when the reply came (a dialog or page opened
    // meanwhile), which stays.
    if (!chosen.toBool() || !KitNav::pageOnTop(page))
        co_return;
    AppNavigation::offNamed(QStringLiteral("/fees_admin_dashboard"));
}
