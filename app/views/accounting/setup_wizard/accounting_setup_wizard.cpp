#include "views/accounting/setup_wizard/accounting_setup_wizard.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "controllers/accounting/accounting_setup_controller.h"
#include "controllers/accounting/shared_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "ui/navigator.h"
#include "ui/after_frame.h"
#include "views/accounting/accounting_ui.h"
#include "views/accounting/setup_wizard/setup_step.h"
#include "views/accounting/setup_wizard/setup_steps.h"
#include "views/accounting/setup_wizard/step11_opening_balances.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_keyboard.h"
#include "widgets/safe_image.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/unsaved_input.h"

namespace accounting_setup_wizard_detail {
const PageRegistry::Add page(QStringLiteral("/accounting_setup_wizard"),
                             [](const RouteCtx &ctx) { return new AccountingSetupWizard(ctx.arguments); });

constexpr int kLast = AccountingSetupController::kSteps - 1;

// The start step of a route argument map: an integer index, clamped to 0-11; none otherwise.
std::optional<int> startStep(const Json &arguments) {
    if (!arguments.is_object())
        return std::nullopt;
    const auto it = arguments.find("startStep");
    if (it == arguments.end() || !it->is_number_integer())
        return std::nullopt;
    return int(std::clamp<qint64>(it->get<qint64>(), 0, kLast));
}

// Whether the navigator's top entry is the page holding `w` (no dialog, sheet or page over it).
bool isTopEntry(const QWidget *w) {
    const QWidget *top = Navigator::instance().topWidget();
    return top && Navigator::instance().topKind() == Navigator::EntryKind::Page && (top == w || top->isAncestorOf(w));
}

QPushButton *flatButton(const QString &text, char16_t icon, quint32 color, const QString &name) {
    auto *b = AccountingUi::textButton(text, icon, {}, name);
    // The text button draws no icon of its own: given one, it stands before the text in the
    // button's colour.
    if (icon) {
        b->setIcon(MaterialIcons::icon(icon, QColor::fromRgba(color), 18));
        b->setIconSize(QSize(18, 18));
    }
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 6px 12px; font-weight: 600; }"
                                    "QPushButton:focus { border: 2px solid %1; border-radius: 6px; }"
                                    "QPushButton:disabled { color: #BDBDBD; }")
                         .arg(QColor::fromRgba(color).name()));
    return b;
}
} // namespace accounting_setup_wizard_detail

const QStringList &AccountingSetupWizard::stepTitles() {
    static const QStringList t = {"School Details",  "Financial Year", "Chart of Accounts", "Bank Accounts",
                                  "Fee Categories",  "Fee Structures", "Invoice Settings",  "Payment Gateway",
                                  "VAT Settings",    "Compliance",     "Opening Balances",  "Review & Complete"};
    return t;
}

const QStringList &AccountingSetupWizard::stepSubtitles() {
    static const QStringList t = {"VAT registration, company details, and address",
                                  "Set your financial year start and current period",
                                  "Setup your chart of accounts",
                                  "Add your bank accounts for reconciliation",
                                  "Configure fee categories (School Fees, Transport, etc.)",
                                  "Define fee amounts and frequencies",
                                  "Invoice prefixes, payment terms, and reminders",
                                  "Manual capture or Netcash integration",
                                  "VAT rates and output/input accounts",
                                  "DoE exemptions and POPI data retention",
                                  "Import opening balances from Sage/Excel",
                                  "Review all settings and complete setup"};
    return t;
}

AccountingSetupWizard::AccountingSetupWizard(const Json &arguments, QWidget *parent) : QWidget(parent) {
    using namespace accounting_setup_wizard_detail;
    // Before any widget: the busy and error states hold only plain buttons and icons, and the
    // kit's keyboard and accessibility rules must cover them as well as the steps.
    KitKeyboard::ensureInstalled();
    setObjectName(QStringLiteral("AccountingSetupWizard"));
    m_controller = &sharedAccountingController<AccountingSetupController>();
    m_kept.openingBalances = std::make_shared<OpeningBalanceScreenState>();
    m_routeStart = startStep(arguments);
    // A step changed and not saved yet lives only here: closing the window asks first.
    UnsavedInput::watch(this, [this] { return m_loaded && m_controller && !m_controller->unsavedSteps().isEmpty(); });
    if (m_routeStart) {
        m_currentStep = *m_routeStart;
        m_isReconfiguring = true;
    }
    // Another school selected while the wizard is open: its fields now hold defaults, not that
    // school's settings, so nothing is shown or saved (a Next would store the defaults over what
    // the school has) until that school's status is read; the steps start again as the route
    // asked, and what was kept of the last school's opening balances goes.
    AccountingUi::onSchoolForgotten(this, m_controller, [this] {
        m_loaded = false;
        m_isLoading = true;
        m_isReconfiguring = m_routeStart.has_value();
        m_currentStep = m_routeStart.value_or(0);
        m_shownStep = -1;
        m_stepValidation.clear();
        m_kept.openingBalances = std::make_shared<OpeningBalanceScreenState>();
        rebuild();
    }, [this] { fireAndForget(_loadExistingProgress(), QStringLiteral("accounting setup progress")); });

    // App bar: back arrow (reconfigure mode), title, step counter.
    auto *bar = new QWidget();
    bar->setObjectName(QStringLiteral("setupWizardAppBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#setupWizardAppBar { background: #3279B6; }"));
    SafeImage::guard(bar); // its blue with white words in dark mode too (inverted: orange, lettered in black)
    auto *bl = new QHBoxLayout(bar);
    bl->setContentsMargins(8, 10, 16, 10);
    QPointer<AccountingSetupWizard> self(this);
    m_backArrow = AccountingUi::textButton(QString(), 0xe5c4, [] { AppNavigation::back(); },
                                           QStringLiteral("setupWizardBack"));
    m_backArrow->setAccessibleName(QStringLiteral("Back"));
    // The text button draws no icon of its own: the arrow is its icon.
    m_backArrow->setIcon(MaterialIcons::icon(MaterialIcons::arrowBack, Qt::white, 24));
    m_backArrow->setIconSize(QSize(24, 24));
    m_backArrow->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; font-size: 22px; padding: 4px; }"
                                              "QPushButton:focus { border: 2px solid white; border-radius: 6px; }"));
    bl->addWidget(m_backArrow);
    m_title = AccountingUi::text(QString(), 20, 600, Qt::white);
    m_title->setObjectName(QStringLiteral("setupWizardTitle"));
    bl->addWidget(m_title, 1);
    m_counter = AccountingUi::text(QString(), 14, 500, Qt::white);
    m_counter->setObjectName(QStringLiteral("setupWizardCounter"));
    bl->addWidget(m_counter);

    // Body: 0 the progress indicator while the status loads, 1 the indicator, step and buttons,
    // 2 the status could not be read.
    m_body = new QStackedWidget();
    m_body->addWidget(AccountingUi::busy());
    auto *content = new QWidget();
    auto *cl = new QVBoxLayout(content);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);

    auto *indicator = new QWidget();
    indicator->setObjectName(QStringLiteral("setupStepIndicator"));
    indicator->setAttribute(Qt::WA_StyledBackground);
    indicator->setStyleSheet(QStringLiteral("#setupStepIndicator { background: white; border-bottom: 1px solid #E0E0E0; }"));
    auto *il = new QVBoxLayout(indicator);
    il->setContentsMargins(16, 12, 16, 12);
    m_stepNumber = AccountingUi::text(QString(), 15, 700, Qt::white);
    m_stepNumber->setObjectName(QStringLiteral("setupStepNumber"));
    m_stepNumber->setFixedSize(36, 36);
    m_stepNumber->setAlignment(Qt::AlignCenter);
    m_stepNumber->setStyleSheet(QStringLiteral("background: #3279B6; border-radius: 18px;"));
    m_stepTitle = AccountingUi::text(QString(), 18, 700);
    m_stepTitle->setObjectName(QStringLiteral("setupStepTitle"));
    m_stepSubtitle = AccountingUi::text(QString(), 14, 400, QColor(AccountingUi::kMuted));
    m_stepSubtitle->setObjectName(QStringLiteral("setupStepSubtitle"));
    auto *head = new QHBoxLayout();
    head->addWidget(m_stepNumber);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(m_stepTitle);
    texts->addWidget(m_stepSubtitle);
    head->addLayout(texts, 1);
    il->addLayout(head);
    m_progress = new QProgressBar();
    m_progress->setObjectName(QStringLiteral("setupProgress"));
    m_progress->setRange(0, AccountingSetupController::kSteps);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(8);
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { background: #E0E0E0; border: none; border-radius: 4px; }"
                                             "QProgressBar::chunk { background: #3279B6; border-radius: 4px; }"));
    il->addWidget(m_progress);
    cl->addWidget(indicator);

    auto *stepArea = new QWidget();
    m_contentLayout = new QVBoxLayout(stepArea);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(stepArea, 1);

    m_navBar = new QWidget();
    m_navBar->setObjectName(QStringLiteral("setupNavigation"));
    m_navKeyboard = KeyboardKeeper(m_navBar);
    m_navBar->setAttribute(Qt::WA_StyledBackground);
    m_navBar->setStyleSheet(QStringLiteral("#setupNavigation { background: white; border-top: 1px solid #E0E0E0; }"));
    new QHBoxLayout(m_navBar);
    cl->addWidget(m_navBar);
    m_body->addWidget(content);

    auto *failed = new LoadFailedView(QStringLiteral("Failed to load setup settings"),
                                      {.button = LoadFailedOptions::Button::Plain,
                                       .objectName = QStringLiteral("setupWizardLoadFailed"),
                                       .messageName = QStringLiteral("setupWizardLoadFailedText"),
                                       .retryName = QStringLiteral("setupWizardRetry"), .onRetry = [self] {
                                           if (self && !self->m_isLoading)
                                               fireAndForget(self->_loadExistingProgress(), QStringLiteral("accounting setup progress"));
                                       }, .icon = true, .fill = true});
    m_body->addWidget(failed);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(bar);
    root->addWidget(m_body, 1);

    rebuild();
    afterFrame(this, [self] {
        if (self)
            fireAndForget(self->_loadExistingProgress(), QStringLiteral("accounting setup progress"));
    });
}

void AccountingSetupWizard::rebuild() {
    const int n = m_currentStep + 1;
    m_title->setText(m_isReconfiguring ? QStringLiteral("Reconfigure Settings") : QStringLiteral("Accounting Setup Wizard"));
    const bool failed = !m_isLoading && !m_loaded;
    m_backArrow->setVisible(m_isReconfiguring || failed);
    m_counter->setText(QStringLiteral("Step ") + QString::number(n) + QStringLiteral(" of ") +
                       QString::number(AccountingSetupController::kSteps));
    if (m_isLoading || failed) {
        m_body->setCurrentIndex(failed ? 2 : 0);
        return;
    }
    m_body->setCurrentIndex(1);
    const bool known = m_currentStep >= 0 && m_currentStep < AccountingSetupController::kSteps;
    m_stepNumber->setText(QString::number(n));
    m_stepTitle->setText(known ? stepTitles()[m_currentStep] : QString());
    m_stepSubtitle->setText(known ? stepSubtitles()[m_currentStep] : QString());
    m_progress->setValue(std::clamp(n, 0, AccountingSetupController::kSteps));
    if (m_shownStep != m_currentStep)
        buildStepContent();
    // While a save or the completion runs the step takes no input: an edit typed meanwhile would
    // count as saved by a save that did not carry it, and the review's own button would complete
    // a second time.
    if (m_stepScreen)
        m_stepScreen->setEnabled(!m_isSaving && !m_finished);
    buildNavigationButtons();
}

void AccountingSetupWizard::buildStepContent() {
    SetupUi::discard(m_stepScreen);
    m_stepScreen = nullptr;
    m_shownStep = m_currentStep;
    QPointer<AccountingSetupWizard> self(this);
    const int index = m_currentStep;
    Console::line(QStringLiteral("AccountingSetupWizard: Building step content for index ") + QString::number(index));
    auto onValidationChanged = [self, index](bool valid) {
        if (self)
            self->setStepValidation(index, valid);
    };
    auto onEditStep = [self](int step) {
        if (self)
            self->goToStep(step);
    };
    m_stepScreen = SetupSteps::make(index, m_controller, onValidationChanged, onEditStep, m_kept);
    if (!m_stepScreen) {
        auto *unknown = AccountingUi::text(QStringLiteral("Unknown step"), 16);
        unknown->setAlignment(Qt::AlignCenter);
        m_stepScreen = unknown;
    }
    m_contentLayout->addWidget(m_stepScreen);
}

void AccountingSetupWizard::buildNavigationButtons() {
    using namespace accounting_setup_wizard_detail;
    auto *l = static_cast<QHBoxLayout *>(m_navBar->layout());
    // Next, Back or Skip pressed from the keyboard goes with these buttons (off while the step is
    // saved, then those of the next step): the same button's new self takes the keyboard back, so
    // Tab does not begin again at the page's top; Next stands in for Skip or Back where the step
    // has none.
    m_navKeyboard.note();
    LayoutReset::clear(l);
    l->setContentsMargins(16, 10, 16, 10);
    QPointer<AccountingSetupWizard> self(this);
    const bool saving = m_isSaving;
    const bool off = m_isSaving || m_finished;
    if (m_currentStep > 0) {
        KButtonOptions o;
        o.color = QColor(0xFF9E9E9E);
        o.icon = 0xe5c4;
        o.disabled = off;
        o.onTap = [self] {
            if (self && !self->m_isSaving && !self->m_finished)
                self->_previousStep();
        };
        auto *back = new KButton(QStringLiteral("Back"), o);
        back->setObjectName(QStringLiteral("setupBackButton"));
        back->setAccessibleName(QStringLiteral("Back"));
        l->addWidget(back);
    }
    l->addStretch(1);
    if (m_isReconfiguring && m_currentStep != kLast) {
        auto *save = flatButton(QStringLiteral("Save & Return"), 0xe161, SetupUi::kDarkGreen, QStringLiteral("setupSaveReturn"));
        save->setEnabled(!off);
        connect(save, &QPushButton::clicked, this, [self] {
            if (self && !self->m_isSaving && !self->m_finished)
                fireAndForget(self->_saveAndReturn(), QStringLiteral("setup save and return"));
        });
        l->addWidget(save);
    }
    if (!m_isReconfiguring && (m_currentStep == 4 || m_currentStep == 5 || m_currentStep == 10)) {
        auto *skip = flatButton(QStringLiteral("Skip"), 0, 0xFF757575, QStringLiteral("setupSkip"));
        skip->setEnabled(!off);
        connect(skip, &QPushButton::clicked, this, [self] {
            if (self && !self->m_isSaving && !self->m_finished)
                fireAndForget(self->_nextStep(), QStringLiteral("setup skip"));
        });
        l->addWidget(skip);
    }
    const bool last = m_currentStep == kLast;
    QString label = last ? (m_isReconfiguring ? QStringLiteral("Save & Return") : QStringLiteral("Complete Setup"))
                         : QStringLiteral("Next");
    if (saving)
        label = QStringLiteral("Saving...");
    KButtonOptions o;
    o.icon = last ? 0xe86c : 0xe5c8;
    o.disabled = off;
    o.mainAction = true;
    o.onTap = [self, last] {
        if (!self || self->m_isSaving || self->m_finished)
            return;
        if (last)
            fireAndForget(self->_completeSetup(), QStringLiteral("setup completion"));
        else
            fireAndForget(self->_nextStep(), QStringLiteral("setup next"));
    };
    auto *main = new KButton(label, o);
    main->setObjectName(QStringLiteral("setupMainButton"));
    main->setAccessibleName(label);
    l->addWidget(main);
    m_navKeyboard.restore({{QStringLiteral("setupSkip"), QStringLiteral("setupMainButton")},
                           {QStringLiteral("setupBackButton"), QStringLiteral("setupMainButton")}});
}

void AccountingSetupWizard::setStepValidation(int index, bool valid) {
    const auto it = m_stepValidation.constFind(index);
    if (it != m_stepValidation.constEnd() && *it == valid)
        return;
    m_stepValidation.insert(index, valid);
    rebuild();
}

bool AccountingSetupWizard::_validateCurrentStep() const { return m_stepValidation.value(m_currentStep, true); }

void AccountingSetupWizard::goToStep(int index) {
    if (index < 0 || index > accounting_setup_wizard_detail::kLast)
        return;
    m_currentStep = index;
    rebuild();
}

void AccountingSetupWizard::showSnackBar(const QString &message, bool isError) {
    if (message.isEmpty())
        return; // a refusal whose reason the gateway has shown: said once
    AccountingUi::snack(message, isError ? AccountingUi::kRed : AccountingUi::kGreen);
}

bool AccountingSetupWizard::stepNeedsSave(int index) const {
    const int step = index + 1;
    // First time, a step the backend does not hold yet is always saved. One it already holds (below
    // the resume point) follows the reconfigure rule: unread and untouched, its fields are defaults.
    if (!m_isReconfiguring && (!m_controller || step > m_controller->setupStepCompleted.get()))
        return true;
    // The payment step's keys are never read back: passed through unedited, it would send them
    // empty over the school's stored keys.
    if (step == 8)
        return m_controller && m_controller->stepEdited(8);
    return m_controller && m_controller->stepHasValues(step);
}

QCoro::Task<> AccountingSetupWizard::_loadExistingProgress() {
    QPointer alive(this);
    m_isLoading = true;
    rebuild();
    QPointer<AccountingSetupController> c = m_controller;
    const quint64 forgets = c ? c->schoolForgets() : 0;
    bool loaded = false;
    if (c) {
        // False only when the status could not be read; a school without a setup record yet is
        // a status too (nothing completed).
        loaded = co_await c->loadSetupStatus();
        if (!alive)
            co_return;
        c = m_controller;
        if (c && c->schoolForgets() != forgets)
            co_return; // asked for the school left meanwhile: the new school's read decides
    }
    m_loaded = loaded && c;
    if (m_loaded) {
        if (c->setupCompleted.get())
            m_isReconfiguring = true;
        if (!m_isReconfiguring && c->setupStepCompleted.get() > 0)
            m_currentStep = int(std::min<qint64>(c->setupStepCompleted.get(), accounting_setup_wizard_detail::kLast));
    }
    m_isLoading = false;
    m_shownStep = -1; // the step is built anew from the loaded values
    rebuild();
}

QCoro::Task<> AccountingSetupWizard::_nextStep() {
    QPointer alive(this);
    if (!m_loaded || m_isSaving || m_finished)
        co_return; // the fields hold defaults, not the school's settings
    if (!_validateCurrentStep()) {
        showSnackBar(QStringLiteral("Please complete all required fields"), true);
        co_return;
    }
    const int index = m_currentStep;
    if (!stepNeedsSave(index)) {
        if (m_currentStep < accounting_setup_wizard_detail::kLast)
            goToStep(m_currentStep + 1);
        co_return;
    }
    m_isSaving = true;
    rebuild();
    QPointer<AccountingSetupController> c = m_controller;
    const quint64 forgets = c ? c->schoolForgets() : 0;
    AccountingReplies::WriteAnswer answer;
    if (c)
        answer = co_await c->saveStep(index + 1);
    if (!alive)
        co_return;
    m_isSaving = false;
    if (c && c->schoolForgets() != forgets) {
        // Answered for the school left meanwhile: the wizard stands for the new school now, whose
        // own status decides its step.
        rebuild();
        co_return;
    }
    if (answer.outcomeUnknown) // "Failed" would invite a second send of what may be stored
        showSnackBar(QString::fromUtf8(SetupUi::kStepNoReply), true);
    else if (!answer.ok)
        showSnackBar(answer.failureText(QStringLiteral("Failed to save step")), true);
    else if (m_currentStep < accounting_setup_wizard_detail::kLast)
        m_currentStep += 1;
    rebuild();
}

void AccountingSetupWizard::_previousStep() {
    if (m_currentStep > 0)
        goToStep(m_currentStep - 1);
}

QCoro::Task<> AccountingSetupWizard::_saveAndReturn() {
    QPointer alive(this);
    if (!m_loaded || m_isSaving || m_finished)
        co_return;
    if (!_validateCurrentStep()) {
        showSnackBar(QStringLiteral("Please complete all required fields"), true);
        co_return;
    }
    // Every step changed since its last save goes, the one shown among them: an edit left behind
    // with Back or Edit is not dropped under "No changes to save".
    QList<int> steps = m_controller ? m_controller->unsavedSteps() : QList<int>();
    if (stepNeedsSave(m_currentStep) && !steps.contains(m_currentStep + 1))
        steps << m_currentStep + 1;
    std::sort(steps.begin(), steps.end());
    for (int step : steps)
        if (m_stepValidation.value(step - 1, true) == false) {
            goToStep(step - 1); // a step left with a value its own check refuses: shown, not sent
            showSnackBar(QStringLiteral("Please complete all required fields"), true);
            co_return;
        }
    if (steps.isEmpty()) {
        AccountingUi::snack(QStringLiteral("No changes to save"), AccountingUi::kBlue);
        AppNavigation::back();
        co_return;
    }
    m_isSaving = true;
    rebuild();
    QPointer<AccountingSetupController> c = m_controller;
    const quint64 forgets = c ? c->schoolForgets() : 0;
    const auto schoolLeft = [&c, forgets] { return c && c->schoolForgets() != forgets; };
    AccountingReplies::WriteAnswer answer{c != nullptr};
    for (int step : steps) {
        // Once the school is left the fields hold defaults: the steps still to go would store
        // them over the new school's settings.
        if (!answer.ok || !c || schoolLeft())
            break;
        answer = co_await c->saveStep(step);
        if (!alive)
            co_return;
    }
    if (!alive)
        co_return;
    if (schoolLeft()) {
        m_isSaving = false;
        rebuild();
        co_return;
    }
    if (!answer.ok) {
        m_isSaving = false;
        rebuild();
        showSnackBar(answer.outcomeUnknown ? QStringLiteral("No reply came in time: the settings may have been saved. Please check "
                                                            "them before saving them again.")
                                           : answer.failureText(QStringLiteral("Failed to save settings")),
                     true);
        co_return;
    }
    showSnackBar(QStringLiteral("Settings saved successfully!"));
    co_await Clock::delay(300);
    if (!alive)
        co_return;
    m_isSaving = false;
    m_finished = true;
    rebuild();
    // Only the wizard itself: a dialog opened over it meanwhile, or a page the user went on to,
    // stays open (the snack bar has said the settings were saved).
    Navigator::instance().backFrom(this);
}

QCoro::Task<> AccountingSetupWizard::_completeSetup() {
    QPointer alive(this);
    if (!m_loaded || m_isSaving || m_finished)
        co_return;
    m_isSaving = true;
    rebuild();
    QPointer<AccountingSetupController> c = m_controller;
    const quint64 forgets = c ? c->schoolForgets() : 0;
    AccountingReplies::WriteAnswer answer;
    if (c)
        answer = co_await c->completeSetup();
    if (!alive)
        co_return;
    if (c && c->schoolForgets() != forgets) {
        // Completed (or not) for the school left meanwhile: nothing of it is told under the new
        // school, nor its dashboard opened.
        m_isSaving = false;
        rebuild();
        co_return;
    }
    if (!answer.ok) {
        m_isSaving = false;
        rebuild();
        showSnackBar(answer.outcomeUnknown ? QString::fromUtf8(SetupUi::kCompleteNoReply)
                                           : answer.failureText(QStringLiteral("Failed to complete setup")),
                     true);
        co_return;
    }
    showSnackBar(QStringLiteral("Setup completed successfully!"));
    co_await Clock::delay(500);
    if (!alive)
        co_return;
    m_isSaving = false;
    m_finished = true;
    rebuild();
    // The dashboard takes the wizard's place only while the wizard is on top: replacing the top
    // entry would otherwise replace a dialog opened over it, or a page the user went on to.
    if (accounting_setup_wizard_detail::isTopEntry(this))
        AppNavigation::offNamed(QStringLiteral("/fees_admin_dashboard"));
}
