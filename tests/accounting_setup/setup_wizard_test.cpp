// The setup wizard through its widgets: resuming and reconfiguring, the step validity contract,
// the reconfigure rule that never sends untouched defaults, refused saves, completion from the
// review, and the steps whose input needs checking (amounts, CSV, credentials, review rows).
#include <cstdlib>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QVariantAnimation>

#include "answers_util.h"
#include "accessibility_audit.h"
#include "backend_test.h"
#include "dark_stage.h"
#include "controllers/settings/theme_controller.h"
#include "widgets/utils/unsaved_input.h"
#include "controllers/accounting/accounting_setup_controller.h"
#include "controllers/accounting/shared_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "plugins/i_file_picker.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "services/app_navigation.h"
#include "views/accounting/setup_wizard/accounting_setup_wizard.h"
#include "views/accounting/setup_wizard/step01_school_details.h"
#include "views/accounting/setup_wizard/step02_financial_year.h"
#include "views/accounting/setup_wizard/step03_chart_of_accounts.h"
#include "views/accounting/setup_wizard/step04_bank_accounts.h"
#include "views/accounting/setup_wizard/step05_fee_categories.h"
#include "views/accounting/setup_wizard/step06_fee_structures.h"
#include "views/accounting/setup_wizard/step07_invoice_settings.h"
#include "views/accounting/setup_wizard/step08_payment_gateway.h"
#include "views/accounting/setup_wizard/step09_vat_settings.h"
#include "views/accounting/setup_wizard/step10_compliance.h"
#include "views/accounting/setup_wizard/step11_opening_balances.h"
#include "views/accounting/setup_wizard/step12_review_complete.h"
#include "widgets/buttons/k_button.h"
#include "widgets/input/k_switch.h"
#include "widgets/input/k_text_field.h"
#include "ui/navigator.h"
#include "widgets/kit_modal.h"
#include "widgets/style/material_icons.h"

namespace setup_wizard_test {
Json js(const char *text) { return parseJson(QByteArray(text)); }

// Answers every pick with the same file.
class OneFile : public IFilePicker {
public:
    explicit OneFile(PickedFile file) : m_file(std::move(file)) {}
    QCoro::Task<QList<PickedFile>> pickFiles(FilePickRequest) override { co_return QList<PickedFile>{m_file}; }

private:
    PickedFile m_file;
};

// A file dialog that fails, as the platform's does for a file it cannot read or when it has none.
class FailingPicker : public IFilePicker {
public:
    explicit FailingPicker(PluginError error) : m_error(std::move(error)) {}
    QCoro::Task<QList<PickedFile>> pickFiles(FilePickRequest) override {
        throw m_error;
        co_return QList<PickedFile>{};
    }

private:
    PluginError m_error;
};

class SetupWizardTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        backend.reply("acc_saveSetupStep", js(R"({"success":true})"));
        backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[]})"));
        backend.reply("acc_getSchoolTemplate", js(R"({"success":true,"data":[]})"));
    }
    // A wizard opened with these route arguments, once its status load is done.
    std::unique_ptr<AccountingSetupWizard> open(const char *status, Json args = Json()) {
        backend.reply("acc_getSetupStatus", js(status));
        const int before = backend.count("acc_getSetupStatus");
        auto w = std::make_unique<AccountingSetupWizard>(args);
        w->resize(900, 800);
        w->show();
        EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getSetupStatus") > before && !w->isLoading(); }));
        return w;
    }
    // The wizard as the top page of the navigator (over a placeholder page), as the app shows it;
    // code without widgets still navigates through the recorder unless the test says otherwise.
    QPointer<AccountingSetupWizard> onNavigator(std::unique_ptr<AccountingSetupWizard> w) {
        if (Navigator::instance().host() != &window)
            showNavigatorOn(window, 900, 800);
        AccountingSetupWizard *page = w.release();
        (void)Navigator::instance().push([page] { return page; });
        EXPECT_EQ(Navigator::instance().currentPage(), page);
        return page;
    }
    // Whether the wizard's page has left the navigator.
    bool closed(const QPointer<AccountingSetupWizard> &w) {
        return testutil::waitUntil([&] { return !w || Navigator::instance().currentPage() != w.data(); });
    }
    QWidget window;
    template <class W>
    W *find(QWidget *root, const QString &name) {
        return root->findChild<W *>(name);
    }
    QString text(QWidget *root, const QString &name) {
        auto *l = find<QLabel>(root, name);
        return l ? l->text() : QStringLiteral("<none>");
    }
    KButton *mainButton(QWidget *w) { return find<KButton>(w, "setupMainButton"); }
    void type(QWidget *root, const QString &field, const QString &value) {
        auto *f = find<KTextField>(root, field);
        ASSERT_TRUE(f) << field.toStdString();
        auto *line = qobject_cast<QLineEdit *>(f->editor());
        ASSERT_TRUE(line);
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, value);
    }
    QStringList snacks() const {
        QStringList out;
        for (const auto &t : toaster.shown)
            out << t.message;
        return out;
    }
    bool stepShown(AccountingSetupWizard &w, int index, const char *screen) {
        return testutil::waitUntil([&] {
            return w.currentStep() == index && w.stepScreen() && w.stepScreen()->objectName() == QLatin1String(screen) &&
                   !w.isSaving();
        });
    }
};

TEST_F(SetupWizardTest, FirstTimeResumesAfterTheHighestSavedStep) {
    auto w = open(R"({"success":true,"data":{"setup_completed":false,"setup_step_completed":5,
                      "fee_categories":[{"name":"School Fees","enabled":true}]}})");
    ASSERT_TRUE(stepShown(*w, 5, "Step06FeeStructures"));
    EXPECT_EQ(text(w.get(), "setupWizardTitle"), "Accounting Setup Wizard");
    EXPECT_EQ(text(w.get(), "setupWizardCounter"), "Step 6 of 12");
    EXPECT_EQ(text(w.get(), "setupStepTitle"), "Fee Structures");
    EXPECT_TRUE(find<QPushButton>(w.get(), "setupWizardBack")->isHidden());
    EXPECT_TRUE(find<QPushButton>(w.get(), "setupSkip"));
    EXPECT_FALSE(find<QPushButton>(w.get(), "setupSaveReturn"));
    EXPECT_EQ(mainButton(w.get())->text(), "Next");
    EXPECT_EQ(testutil::accessibilityProblems(w.get()).join("\n").toStdString(), "");
    // Back moves without saving; Skip saves like Next.
    find<KButton>(w.get(), "setupBackButton")->click();
    ASSERT_TRUE(stepShown(*w, 4, "Step05FeeCategories"));
    EXPECT_EQ(backend.count("acc_saveSetupStep"), 0);
    find<QPushButton>(w.get(), "setupSkip")->click();
    ASSERT_TRUE(stepShown(*w, 5, "Step06FeeStructures"));
    ASSERT_EQ(backend.count("acc_saveSetupStep"), 1);
    EXPECT_EQ(backend.last("acc_saveSetupStep")->field("step"), "5");
    // A status past the last step stays on the review.
    auto past = open(R"({"success":true,"setup_completed":false,"setup_step_completed":14})");
    EXPECT_TRUE(stepShown(*past, 11, "Step12ReviewComplete"));
    EXPECT_EQ(mainButton(past.get())->text(), "Complete Setup");
}

// Next, Skip or Back pressed from the keyboard: the navigation buttons are built again (off while
// the step is saved, then the next step's), and the keyboard went with them (Tab began again at
// the page's top). The same button keeps it, or Next where the new step has no such button.
// Each step shown is noted on the console with its index, so a log tells where the user was.
// In dark mode the wizard's blue bar turned orange, its white title and step count black, unlike
// the page frames' bars; it keeps its blue and white while the page under it turns dark.
TEST_F(SetupWizardTest, TheBarKeepsItsBlueAndWhiteInDarkMode) {
    auto &theme = Di::putPermanent<ThemeController>();
    auto w = open(R"({"success":true,"data":{"setup_completed":false,"setup_step_completed":0}})");
    testutil::DarkStage stage;
    AccountingSetupWizard *wizard = w.release();
    stage.column->addWidget(wizard, 1);
    stage.show(QSize(800, 600));
    QWidget *bar = find<QWidget>(wizard, "setupWizardAppBar");
    QWidget *counter = find<QWidget>(wizard, "setupWizardCounter");
    ASSERT_TRUE(bar && counter);
    const auto fill = [&](const QImage &shot) { return shot.pixelColor(bar->mapTo(&stage.window, QPoint(bar->width() / 2, 3)) * shot.devicePixelRatio()); };
    const auto brightestOfCounter = [&](const QImage &shot) {
        int brightest = 0;
        const QRect r(counter->mapTo(&stage.window, QPoint()), counter->size());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                brightest = std::max(brightest, qGray(shot.pixel(QPoint(x, y) * shot.devicePixelRatio())));
        return brightest;
    };
    EXPECT_EQ(fill(stage.window.grab().toImage()).name().toStdString(), "#3279b6");
    theme.themeMode.set(ThemeController::Mode::Dark);
    ASSERT_TRUE(stage.overlay->inverting());
    const QImage dark = stage.window.grab().toImage();
    EXPECT_EQ(fill(dark).name().toStdString(), "#3279b6");
    EXPECT_GT(brightestOfCounter(dark), 240); // its white step count
    EXPECT_EQ(stage.pageColour(dark).name().toStdString(), "#000000");
    theme.themeMode.set(ThemeController::Mode::Light);
}

TEST_F(SetupWizardTest, EachStepShownIsNotedWithItsIndex) {
    auto w = open(R"({"success":true,"data":{"setup_completed":false,"setup_step_completed":2}})");
    ASSERT_TRUE(stepShown(*w, 2, "Step03ChartOfAccounts"));
    EXPECT_TRUE(consoleHas("AccountingSetupWizard: Building step content for index 2"));
    find<KButton>(w.get(), "setupBackButton")->click();
    ASSERT_TRUE(stepShown(*w, 1, "Step02FinancialYear"));
    EXPECT_TRUE(consoleHas("AccountingSetupWizard: Building step content for index 1"));
}

TEST_F(SetupWizardTest, TheNavigationButtonPressedFromTheKeyboardKeepsIt) {
    auto w = open(R"({"success":true,"data":{"setup_completed":false,"setup_step_completed":4,
                      "fee_categories":[{"name":"School Fees","enabled":true}]}})");
    ASSERT_TRUE(stepShown(*w, 4, "Step05FeeCategories"));
    struct Press {
        const char *button;
        int step;
        const char *screen;
        const char *keeps;
    } presses[] = {
        {"setupMainButton", 5, "Step06FeeStructures", "setupMainButton"},
        {"setupBackButton", 4, "Step05FeeCategories", "setupBackButton"},
        {"setupSkip", 5, "Step06FeeStructures", "setupSkip"},
        {"setupSkip", 6, "Step07InvoiceSettings", "setupMainButton"}, // no Skip on that step
    };
    for (const Press &p : presses) {
        SCOPED_TRACE(p.button);
        testutil::drainEvents(); // the step's first frame
        const QPointer<QAbstractButton> pressed = find<QAbstractButton>(w.get(), p.button);
        ASSERT_TRUE(pressed);
        ASSERT_TRUE(testutil::giveKeyboard(pressed, Qt::OtherFocusReason));
        ASSERT_EQ(w->focusWidget(), pressed.data());
        QTest::keyClick(pressed, Qt::Key_Space);
        ASSERT_TRUE(stepShown(*w, p.step, p.screen));
        EXPECT_TRUE(testutil::waitUntil([&] {
            QWidget *f = w->focusWidget();
            return (!pressed || pressed->window() != w->window()) && f && f->objectName() == QLatin1String(p.keeps) && f->isVisible();
        }));
    }
}

// First time, the steps below the resume point are already stored: passed again with Back and
// Next (or Skip) unread and untouched, they are not sent with their defaults, and the payment step
// never with its empty keys. An edited step and a step not stored yet are saved as before.
// Another school selected while the wizard is open: the controller's fields go back to their
// defaults, so the wizard saves nothing (Next would store them over the new school's settings)
// until it has read the new school's status, and it resumes where that school stands.
TEST_F(SetupWizardTest, AfterASchoolSwitchNothingIsSavedUntilTheNewSchoolsStatusIsRead) {
    auto w = open(R"({"success":true,"data":{"setup_completed":false,"setup_step_completed":5,
                      "fee_categories":[{"name":"School Fees","enabled":true}]}})");
    ASSERT_TRUE(stepShown(*w, 5, "Step06FeeStructures"));
    const int reads = backend.count("acc_getSetupStatus");
    backend.reply("acc_getSetupStatus", js(R"({"success":true,"data":{"setup_completed":false,"setup_step_completed":2}})"));
    backend.delay("acc_getSetupStatus", 200);
    sharedAccountingController<AccountingSetupController>().forgetSchool(); // what a school switch does
    EXPECT_FALSE(w->isLoaded());
    await(w->_nextStep());
    EXPECT_EQ(backend.count("acc_saveSetupStep"), 0);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getSetupStatus") == reads + 1 && w->isLoaded(); }));
    EXPECT_TRUE(stepShown(*w, 2, "Step03ChartOfAccounts"));
    EXPECT_EQ(backend.count("acc_saveSetupStep"), 0);
}

// Another school selected while a step's save is out: the answer is the last school's. Save &
// Return sends none of the steps still to go (the fields hold defaults then, and would be stored
// over the new school's settings) and neither says "Settings saved successfully!" nor closes; Next
// does not move the new school's wizard on past a step it never saved.
TEST_F(SetupWizardTest, ASaveAnsweredAfterASchoolSwitchMovesAndSavesNothingMore) {
    for (const bool saveAndReturn : {true, false}) {
        SCOPED_TRACE(saveAndReturn ? "Save & Return" : "Next");
        auto &c = sharedAccountingController<AccountingSetupController>();
        c.forgetSchool();
        std::unique_ptr<AccountingSetupWizard> w =
            saveAndReturn ? open(R"({"success":true,"data":{"setup_completed":true,"setup_step_completed":12}})", Json{{"startStep", 6}})
                          : open(R"({"success":true,"data":{"setup_completed":false,"setup_step_completed":0}})");
        ASSERT_TRUE(stepShown(*w, saveAndReturn ? 6 : 0, saveAndReturn ? "Step07InvoiceSettings" : "Step01SchoolDetails"));
        if (saveAndReturn) {
            type(w.get(), "invoicePrefixField", "SCH/");
            c.markStepEdited(9);
            c.markStepEdited(10);
        }
        backend.clearRequests();
        backend.delay("acc_saveSetupStep", 200);
        toaster.shown.clear();
        QCoro::Task<> saving = saveAndReturn ? w->_saveAndReturn() : w->_nextStep();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_saveSetupStep") == 1; }));
        backend.reply("acc_getSetupStatus", js(R"({"success":true,"data":{"setup_completed":false,"setup_step_completed":0}})"));
        c.forgetSchool(); // what a school switch does
        await(std::move(saving));
        ASSERT_TRUE(testutil::waitUntil([&] { return w->isLoaded() && !w->isSaving(); }));
        ASSERT_TRUE(testutil::waitForAnswers()); // and what they set off
        EXPECT_EQ(backend.count("acc_saveSetupStep"), 1);
        EXPECT_FALSE(snacks().contains("Settings saved successfully!"));
        EXPECT_EQ(w->currentStep(), saveAndReturn ? 6 : 0);
        backend.delay("acc_saveSetupStep", 0);
    }
}

TEST_F(SetupWizardTest, FirstTimeNeverSendsDefaultsOverStepsAlreadyStored) {
    auto w = open(R"({"success":true,"data":{"setup_completed":false,"setup_step_completed":8,
                      "payment_gateway_type":"both","netcash_merchant_id":"NC-5501","default_vat_rate":15}})");
    ASSERT_TRUE(stepShown(*w, 8, "Step09VatSettings"));
    struct Case {
        int index;
        const char *screen;
    } passed[] = {{7, "Step08PaymentGateway"}, {6, "Step07InvoiceSettings"}, {4, "Step05FeeCategories"}};
    for (const Case &k : passed) {
        SCOPED_TRACE(k.screen);
        w->goToStep(k.index);
        ASSERT_TRUE(stepShown(*w, k.index, k.screen));
        testutil::drainEvents(); // the step's first frame
        if (QPushButton *skip = find<QPushButton>(w.get(), "setupSkip"))
            skip->click();
        else
            mainButton(w.get())->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return w->currentStep() == k.index + 1 && !w->isSaving(); }));
        EXPECT_EQ(backend.count("acc_saveSetupStep"), 0);
    }
    // An edit is sent.
    w->goToStep(7);
    ASSERT_TRUE(stepShown(*w, 7, "Step08PaymentGateway"));
    find<QRadioButton>(w.get(), "gateway_manual")->click();
    mainButton(w.get())->click();
    ASSERT_TRUE(stepShown(*w, 8, "Step09VatSettings"));
    ASSERT_EQ(backend.count("acc_saveSetupStep"), 1);
    EXPECT_EQ(backend.last("acc_saveSetupStep")->field("step"), "8");
    // A step the backend does not hold yet is saved untouched.
    mainButton(w.get())->click();
    ASSERT_TRUE(stepShown(*w, 9, "Step10Compliance"));
    ASSERT_EQ(backend.count("acc_saveSetupStep"), 2);
    EXPECT_EQ(backend.last("acc_saveSetupStep")->field("step"), "9");
}

TEST_F(SetupWizardTest, ReconfigureOpensTheChosenStepClamped) {
    const std::pair<Json, int> cases[] = {{Json{{"startStep", 11}}, 11}, {Json{{"startStep", 14}}, 11}, {Json{{"startStep", -2}}, 0},
                                          {Json{{"startStep", 3}}, 3}};
    for (const auto &[args, index] : cases) {
        SCOPED_TRACE(args.dump());
        auto w = open(R"({"success":true,"setup_completed":true,"setup_step_completed":12})", args);
        EXPECT_EQ(w->currentStep(), index);
        EXPECT_TRUE(w->isReconfiguring());
        EXPECT_EQ(text(w.get(), "setupWizardTitle"), "Reconfigure Settings");
        EXPECT_FALSE(find<QPushButton>(w.get(), "setupWizardBack")->isHidden());
        EXPECT_FALSE(find<QPushButton>(w.get(), "setupSkip"));
        EXPECT_EQ(mainButton(w.get())->text(), index == 11 ? "Save & Return" : "Next");
        EXPECT_EQ(bool(find<QPushButton>(w.get(), "setupSaveReturn")), index != 11);
    }
    // A completed setup opened without arguments is reconfigured from step 1.
    auto w = open(R"({"success":true,"setup_completed":true,"setup_step_completed":12})");
    EXPECT_EQ(w->currentStep(), 0);
    EXPECT_TRUE(w->isReconfiguring());
}

TEST_F(SetupWizardTest, ReconfigureSendsOnlyStepsHoldingTheSchoolsValues) {
    const char *status = R"({"success":true,"data":{"setup_completed":true,"setup_step_completed":12,"vat_registered":0,
                             "default_vat_rate":15}})";
    QPointer<AccountingSetupWizard> w = onNavigator(open(status, Json{{"startStep", 6}}));
    ASSERT_TRUE(stepShown(*w, 6, "Step07InvoiceSettings"));
    // Invoice settings were not read back and not touched: passed without saving.
    mainButton(w.data())->click();
    ASSERT_TRUE(stepShown(*w, 7, "Step08PaymentGateway"));
    EXPECT_EQ(backend.count("acc_saveSetupStep"), 0);
    // Choosing a payment method is an edit: Save & Return sends step 8 and goes back.
    find<QRadioButton>(w.data(), "gateway_both")->click();
    find<QPushButton>(w.data(), "setupSaveReturn")->click();
    ASSERT_TRUE(closed(w));
    ASSERT_EQ(backend.count("acc_saveSetupStep"), 1);
    EXPECT_EQ(backend.last("acc_saveSetupStep")->field("step"), "8");
    EXPECT_TRUE(snacks().contains("Settings saved successfully!"));
    // A step the status carried is sent as read back (VAT settings).
    auto again = open(status, Json{{"startStep", 8}});
    ASSERT_TRUE(stepShown(*again, 8, "Step09VatSettings"));
    mainButton(again.get())->click();
    ASSERT_TRUE(stepShown(*again, 9, "Step10Compliance"));
    EXPECT_EQ(backend.last("acc_saveSetupStep")->field("data"), R"({"default_vat_rate":15.0})");
}

// An edit left behind with Back is saved by Save & Return from another step, never dropped under
// "No changes to save".
TEST_F(SetupWizardTest, SaveAndReturnSavesEveryStepEditedSinceItsLastSave) {
    QPointer<AccountingSetupWizard> w =
        onNavigator(open(R"({"success":true,"data":{"setup_completed":true,"setup_step_completed":12}})", Json{{"startStep", 6}}));
    ASSERT_TRUE(stepShown(*w, 6, "Step07InvoiceSettings"));
    type(w.data(), "invoicePrefixField", "SCH/");
    find<KButton>(w.data(), "setupBackButton")->click();
    ASSERT_TRUE(stepShown(*w, 5, "Step06FeeStructures"));
    find<QPushButton>(w.data(), "setupSaveReturn")->click();
    ASSERT_TRUE(closed(w));
    ASSERT_EQ(backend.count("acc_saveSetupStep"), 1);
    EXPECT_EQ(backend.last("acc_saveSetupStep")->field("step"), "7");
    EXPECT_EQ(parseJson(backend.last("acc_saveSetupStep")->field("data").toUtf8())["invoice_prefix"], "SCH/");
    EXPECT_TRUE(snacks().contains("Settings saved successfully!"));
    EXPECT_FALSE(snacks().contains("No changes to save"));
}

// A step changed and not saved is held only by the wizard: closing the window asks, until the
// step is saved (Save & Return, or Next) or the wizard is gone.
TEST_F(SetupWizardTest, ClosingTheWindowAsksWhileAStepIsChangedAndNotSaved) {
    QPointer<AccountingSetupWizard> w =
        onNavigator(open(R"({"success":true,"data":{"setup_completed":true,"setup_step_completed":12}})", Json{{"startStep", 6}}));
    ASSERT_TRUE(stepShown(*w, 6, "Step07InvoiceSettings"));
    EXPECT_FALSE(UnsavedInput::any()); // opened, nothing typed
    type(w.data(), "invoicePrefixField", "SCH/");
    EXPECT_TRUE(UnsavedInput::any()) << "closing the window asks";
    find<KButton>(w.data(), "setupBackButton")->click(); // left behind on another step: still unsaved
    ASSERT_TRUE(stepShown(*w, 5, "Step06FeeStructures"));
    EXPECT_TRUE(UnsavedInput::any());
    // Refused: still only here.
    backend.reply("acc_saveSetupStep", js(R"({"success":false,"message":"No access"})"));
    find<QPushButton>(w.data(), "setupSaveReturn")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_saveSetupStep") == 1 && !w->isSaving(); }));
    EXPECT_TRUE(UnsavedInput::any());
    backend.reply("acc_saveSetupStep", js(R"({"success":true})"));
    find<QPushButton>(w.data(), "setupSaveReturn")->click();
    ASSERT_TRUE(closed(w));
    EXPECT_FALSE(UnsavedInput::any());

    // First time: typed on a step, then saved with Next.
    auto first = open(R"({"success":true,"data":{"setup_completed":false,"setup_step_completed":6}})");
    ASSERT_TRUE(stepShown(*first, 6, "Step07InvoiceSettings"));
    EXPECT_FALSE(UnsavedInput::any());
    type(first.get(), "invoicePrefixField", "INV/");
    EXPECT_TRUE(UnsavedInput::any());
    mainButton(first.get())->click();
    ASSERT_TRUE(stepShown(*first, 7, "Step08PaymentGateway"));
    EXPECT_FALSE(UnsavedInput::any());
}

// The payment step's keys never come back with the status: read back and passed unedited, it
// is not sent, so the school's stored keys are not overwritten with empty ones.
TEST_F(SetupWizardTest, ReconfigurePassesThePaymentStepUnsentUnlessEdited) {
    auto w = open(R"({"success":true,"data":{"setup_completed":true,"setup_step_completed":12,
                      "payment_gateway_type":"both","netcash_merchant_id":"NC-5501"}})",
                  Json{{"startStep", 7}});
    ASSERT_TRUE(stepShown(*w, 7, "Step08PaymentGateway"));
    mainButton(w.get())->click();
    ASSERT_TRUE(stepShown(*w, 8, "Step09VatSettings"));
    EXPECT_EQ(backend.count("acc_saveSetupStep"), 0);
}

// A VAT registration stored as the text "1" reads as registered, so step 1 read back and sent
// unchanged keeps it.
TEST_F(SetupWizardTest, ReconfigureKeepsATextVatRegistration) {
    const std::pair<const char *, bool> cases[] = {{R"("1")", true}, {"1", true}, {"true", true}, {R"("0")", false}, {"0", false}};
    for (const auto &[stored, registered] : cases) {
        SCOPED_TRACE(stored);
        const QByteArray status = QByteArray(R"({"success":true,"data":{"setup_completed":true,"setup_step_completed":12,)"
                                             R"("vat_number":"4123456789","vat_registered":)") +
                                  stored + "}}";
        auto w = open(status.constData());
        ASSERT_TRUE(stepShown(*w, 0, "Step01SchoolDetails"));
        auto *vatNumber = find<KTextField>(w.get(), "vatNumberField");
        testutil::waitUntil([&] { return vatNumber->isVisibleTo(w.get()) == registered; });
        EXPECT_EQ(vatNumber->isVisibleTo(w.get()), registered);
        const int before = backend.count("acc_saveSetupStep");
        mainButton(w.get())->click();
        ASSERT_TRUE(stepShown(*w, 1, "Step02FinancialYear"));
        ASSERT_EQ(backend.count("acc_saveSetupStep"), before + 1);
        const Json sent = parseJson(backend.last("acc_saveSetupStep")->field("data").toUtf8());
        EXPECT_EQ(sent["vat_registered"], registered);
        EXPECT_EQ(sent["vat_number"], "4123456789");
    }
}

// A VAT rate that does not read as 0 to 100 shows the field's message, keeps the last good rate
// and its worked example, and holds the step back until it is mended.
TEST_F(SetupWizardTest, VatRateMustReadFrom0To100) {
    auto w = open(R"({"success":true,"data":{"setup_completed":true,"setup_step_completed":12,"vat_registered":1,
                      "default_vat_rate":15}})",
                  Json{{"startStep", 8}});
    ASSERT_TRUE(stepShown(*w, 8, "Step09VatSettings"));
    auto &c = sharedAccountingController<AccountingSetupController>();
    auto *field = find<KTextField>(w.get(), "vatRateField");
    ASSERT_TRUE(field);
    auto *error = field->findChild<QLabel *>("error");
    auto *line = qobject_cast<QLineEdit *>(field->editor());
    ASSERT_TRUE(error && line);
    const auto paste = [line](const char *text) {
        line->selectAll();
        line->insert(QString::fromLatin1(text));
    };
    struct Case {
        const char *typed;
        bool ok;
        double kept;
        const char *label, *vat;
    } cases[] = {{"15,5", false, 15, "VAT @ 15.0%", "R\u00A0150.00"},  {"-15", false, 15, "VAT @ 15.0%", "R\u00A0150.00"},
                 {"150", false, 15, "VAT @ 15.0%", "R\u00A0150.00"},   {"abc", false, 15, "VAT @ 15.0%", "R\u00A0150.00"},
                 {"16.5", true, 16.5, "VAT @ 16.5%", "R\u00A0165.00"}, {"1e1", false, 16.5, "VAT @ 16.5%", "R\u00A0165.00"}};
    for (const Case &k : cases) {
        paste(k.typed);
        EXPECT_EQ(error->isVisibleTo(field), !k.ok) << k.typed;
        if (!k.ok) {
            // The message is broken at the field's width; the step shown just now may still wait
            // for its layout (a busy machine), and the field is narrow until then.
            const QString message = QStringLiteral("Enter a rate from 0 to 100, such as 15");
            EXPECT_TRUE(testutil::waitUntil([&] { return error->text() == message; })) << k.typed;
            EXPECT_EQ(error->text(), message) << k.typed;
        }
        EXPECT_DOUBLE_EQ(c.vatRatePercent.get(), k.kept) << k.typed;
        EXPECT_EQ(text(w.get(), "vatExampleLabel"), k.label) << k.typed;
        EXPECT_EQ(text(w.get(), "vatExampleAmount"), k.vat) << k.typed;
    }
    mainButton(w.get())->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return snacks().contains("Please complete all required fields"); }));
    EXPECT_EQ(w->currentStep(), 8);
    EXPECT_EQ(backend.count("acc_saveSetupStep"), 0);
    paste("16.5");
    EXPECT_FALSE(error->isVisibleTo(field));
    mainButton(w.get())->click();
    ASSERT_TRUE(stepShown(*w, 9, "Step10Compliance"));
    EXPECT_EQ(backend.last("acc_saveSetupStep")->field("data"), R"({"default_vat_rate":16.5})");
}

TEST_F(SetupWizardTest, AStatusThatCannotBeReadShowsAnErrorAndSavesNothingUntilARetryLoads) {
    // A lost connection, a refusal and replies that are no status: the stored settings are unknown,
    // so even an edited step (a gateway choice, one payment term) must not be sent with defaults.
    struct Case {
        StandInReply reply;
        Json args;
    };
    const Case cases[] = {
        {StandInReply::json(js(R"({"success":false,"desc":"Try later"})")), Json{{"startStep", 7}}},
        {StandInReply{200, "<b>Warning</b>: busy", "text/html"}, Json()},
        {StandInReply::json(js("[]")), Json{{"startStep", 10}}},
        {StandInReply{500, "down", "text/plain"}, Json{{"startStep", 6}}},
    };
    auto &c = sharedAccountingController<AccountingSetupController>();
    std::unique_ptr<AccountingSetupWizard> w;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.reply.body.toStdString());
        backend.replySequence("acc_getSetupStatus", {k.reply});
        const int before = backend.count("acc_getSetupStatus");
        w.reset(); // the new page's first frame is its own
        w = std::make_unique<AccountingSetupWizard>(k.args);
        w->resize(900, 800);
        w->show();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getSetupStatus") > before && !w->isLoading(); }));
        EXPECT_FALSE(w->isLoaded());
        ASSERT_TRUE(find<QWidget>(w.get(), "setupWizardLoadFailed"));
        EXPECT_TRUE(find<QWidget>(w.get(), "setupWizardLoadFailed")->isVisible());
        EXPECT_EQ(text(w.get(), "setupWizardLoadFailedText"), "Failed to load setup settings");
        EXPECT_TRUE(find<QPushButton>(w.get(), "setupWizardRetry")->isVisible());
        EXPECT_FALSE(find<QPushButton>(w.get(), "setupWizardBack")->isHidden()); // a way out in either mode
        EXPECT_FALSE(mainButton(w.get()) && mainButton(w.get())->isVisible());
        EXPECT_EQ(testutil::accessibilityProblems(w.get()).join("\n").toStdString(), "");
        c.markStepEdited(w->currentStep() + 1);
        await(w->_saveAndReturn());
        await(w->_nextStep());
        EXPECT_EQ(backend.count("acc_saveSetupStep"), 0);
        EXPECT_FALSE(snacks().contains("Settings saved successfully!"));
    }
    // Retry reads the status: the step opens with the school's values and sends those.
    backend.reply("acc_getSetupStatus", js(R"({"success":true,"data":{"setup_completed":true,"setup_step_completed":12,
                                                "invoice_prefix":"SCH/","statement_prefix":"ST/","payment_terms_days":45}})"));
    QPointer<AccountingSetupWizard> shown = onNavigator(std::move(w));
    find<QPushButton>(shown.data(), "setupWizardRetry")->click();
    ASSERT_TRUE(stepShown(*shown, 6, "Step07InvoiceSettings"));
    EXPECT_TRUE(shown->isLoaded());
    // The buttons of the rebuilt row (the row shown while loading may still await deletion).
    QPushButton *save = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        for (QPushButton *b : shown->findChildren<QPushButton *>(QStringLiteral("setupSaveReturn")))
            if (b->isVisible())
                save = b;
        return save != nullptr;
    }));
    save->click();
    ASSERT_TRUE(closed(shown));
    ASSERT_EQ(backend.count("acc_saveSetupStep"), 1);
    const Json sent = parseJson(backend.last("acc_saveSetupStep")->field("data").toUtf8());
    EXPECT_EQ(sent["invoice_prefix"], "SCH/");
    EXPECT_EQ(sent["statement_prefix"], "ST/");
    EXPECT_EQ(sent["payment_terms_days"], 45);
    // A school without a setup record yet is a status, not a failure: the wizard starts at step 1.
    auto fresh = open(R"({"success":true})");
    EXPECT_TRUE(fresh->isLoaded());
    ASSERT_TRUE(stepShown(*fresh, 0, "Step01SchoolDetails"));
    EXPECT_FALSE(find<QWidget>(fresh.get(), "setupWizardLoadFailed")->isVisible());
}

TEST_F(SetupWizardTest, VatNumberRuleAndRefusedSaves) {
    auto w = open(R"({"success":true,"setup_completed":false,"setup_step_completed":0})");
    ASSERT_TRUE(stepShown(*w, 0, "Step01SchoolDetails"));
    find<KSwitch>(w.get(), "vatRegisteredSwitch")->toggle();
    mainButton(w.get())->click();
    EXPECT_TRUE(testutil::waitUntil([&] { return snacks().contains("Please complete all required fields"); }));
    EXPECT_EQ(backend.count("acc_saveSetupStep"), 0);
    type(w.get(), "vatNumberField", "41234567ab89"); // letters are not taken
    EXPECT_EQ(Di::find<AccountingSetupController>().vatRegNumber.get(), "4123456789");
    // A refusal is said once: the school's reason by the gateway's toast, one the gateway has not
    // shown by the wizard after its own words, and without a reason the wizard's words alone.
    const struct {
        const char *reply;
        QStringList said;
    } refusals[] = {
        {R"({"success":false,"desc":"Try later"})", {"Try later"}},
        {R"({"success":false,"message":"Try later"})", {"Failed to save step: Try later"}},
        {R"({"success":false,"desc":""})", {"Failed to save step"}},
    };
    for (const auto &k : refusals) {
        SCOPED_TRACE(k.reply);
        backend.reply("acc_saveSetupStep", js(k.reply));
        toaster.shown.clear();
        const int sent = backend.count("acc_saveSetupStep");
        mainButton(w.get())->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_saveSetupStep") == sent + 1 && !w->isSaving(); }));
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(snacks(), k.said);
        EXPECT_TRUE(stepShown(*w, 0, "Step01SchoolDetails"));
        EXPECT_TRUE(mainButton(w.get())->isEnabled());
        EXPECT_EQ(mainButton(w.get())->text(), "Next");
    }
    backend.reply("acc_saveSetupStep", js(R"({"success":true})"));
    mainButton(w.get())->click();
    ASSERT_TRUE(stepShown(*w, 1, "Step02FinancialYear"));
    const Json sent = parseJson(backend.last("acc_saveSetupStep")->field("data").toUtf8());
    EXPECT_EQ(sent["vat_registered"], true);
    EXPECT_EQ(sent["vat_number"], "4123456789");
    EXPECT_EQ(Di::find<AccountingSetupController>().setupStepCompleted.get(), 1);
}

// A school held as VAT registered without a whole VAT number: the step is not valid on entry,
// so Next asks for the number instead of saving the school's VAT details without it.
TEST_F(SetupWizardTest, AVatRegisteredSchoolWithoutItsNumberIsAskedForItOnEntry) {
    for (const char *number : {"", "41234"}) {
        SCOPED_TRACE(number);
        toaster.shown.clear();
        const int saves = backend.count("acc_saveSetupStep");
        auto w = open((QByteArray(R"({"success":true,"setup_completed":false,"setup_step_completed":0,"vat_registered":1,"vat_number":")") +
                       number + R"("})")
                          .constData());
        ASSERT_TRUE(stepShown(*w, 0, "Step01SchoolDetails"));
        testutil::drainEvents(); // the step's first frame
        mainButton(w.get())->click();
        EXPECT_TRUE(testutil::waitUntil([&] { return snacks().contains("Please complete all required fields"); }));
        EXPECT_EQ(backend.count("acc_saveSetupStep"), saves);
        EXPECT_EQ(w->currentStep(), 0);
        type(w.get(), "vatNumberField", "4123456789");
        mainButton(w.get())->click();
        ASSERT_TRUE(stepShown(*w, 1, "Step02FinancialYear"));
        EXPECT_EQ(parseJson(backend.last("acc_saveSetupStep")->field("data").toUtf8())["vat_number"], "4123456789");
    }
    // Not registered, or registered with the number: valid on entry as before.
    auto w = open(R"({"success":true,"setup_completed":false,"setup_step_completed":0,"vat_registered":0})");
    ASSERT_TRUE(stepShown(*w, 0, "Step01SchoolDetails"));
    testutil::drainEvents();
    mainButton(w.get())->click();
    EXPECT_TRUE(stepShown(*w, 1, "Step02FinancialYear"));
}

// The categories step shown again (Back, Edit, a reconfigure) shows what is held: a category left
// out of it stays off, and one that is no tile is kept.
TEST_F(SetupWizardTest, FeeCategoriesShownAgainKeepWhatIsHeld) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    c.setupFeeCategories.set(js(R"([{"name":"School Fees","enabled":true},{"name":"Boarding","enabled":true}])"));
    {
        Step05FeeCategories step(&c, [](bool) {});
        step.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return step.findChild<QLabel *>("categoriesEnabled") != nullptr; }));
        testutil::drainEvents(); // the first frame writes the list back
        EXPECT_EQ(c.setupFeeCategories.get().dump(), R"([{"name":"School Fees","enabled":true},{"name":"Boarding","enabled":true}])");
    }
    c.setupFeeCategories.set(Json::array()); // nothing held: the step's defaults
    Step05FeeCategories fresh(&c, [](bool) {});
    fresh.show();
    testutil::drainEvents();
    EXPECT_EQ(c.setupFeeCategories.get().dump(), R"([{"name":"School Fees","enabled":true},{"name":"Transport","enabled":true}])");
}

// "Disable All" left an empty list, and the step shown again (Back then Next, the review's Edit)
// took it for nothing held: School Fees and Transport came back on, and the next save stored
// them. So did a school read back with no category in use. Both stay without any now.
TEST_F(SetupWizardTest, FeeCategoriesAllSwitchedOffStayOffWhenShownAgain) {
    for (const bool readBack : {false, true}) {
        SCOPED_TRACE(readBack ? "read back" : "disabled here");
        AccountingSetupController c;
        c.onInit();
        if (readBack) {
            backend.reply("acc_getSetupStatus", js(R"({"success":true,"data":{"setup_completed":true,
                              "setup_step_completed":12,"fee_categories":[]}})"));
            ASSERT_TRUE(await(c.loadSetupStatus()));
            ASSERT_EQ(c.setupFeeCategories.get().dump(), "[]");
        } else {
            Step05FeeCategories step(&c, [](bool) {});
            step.show();
            testutil::drainEvents();
            find<QPushButton>(&step, "disableAllCategories")->click();
            ASSERT_EQ(c.setupFeeCategories.get().dump(), "[]");
        }
        Step05FeeCategories again(&c, [](bool) {});
        again.show();
        testutil::drainEvents(); // the first frame writes the list back
        EXPECT_EQ(c.setupFeeCategories.get().dump(), "[]");
        EXPECT_EQ(find<QLabel>(&again, "categoriesEnabled")->text(), "0 categories enabled");
        EXPECT_FALSE(find<QPushButton>(&again, "category_0")->isChecked());
    }
}

// Each fee category tile shows its icon above its name, in the category's colour while on and
// grey while off, and a check badge only while on; a tap turns both over.
TEST_F(SetupWizardTest, FeeCategoryTilesShowTheirIconNameAndCheck) {
    AccountingSetupController c;
    c.onInit(); // School Fees, Transport, Stationery and Extra-curricular on
    Step05FeeCategories step(&c, [](bool) {});
    step.resize(700, 800);
    step.show();
    testutil::drainEvents();
    const struct {
        const char *name;
        char16_t icon;
        quint32 color;
    } tiles[] = {{"School Fees", 0xe80c, 0xFF2196F3}, {"Transport", 0xe530, 0xFF4CAF50}, {"Stationery", 0xe865, 0xFFFF9800},
                 {"Extra-curricular", 0xea2f, 0xFF9C27B0}, {"Uniform", 0xf19e, 0xFF009688}, {"Technology", 0xe30a, 0xFF3F51B5}};
    const auto check = [&](int i, bool on) {
        SCOPED_TRACE(tiles[i].name);
        auto *tile = find<QPushButton>(&step, QStringLiteral("category_%1").arg(i));
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->isChecked(), on);
        auto *icon = find<QLabel>(tile, QStringLiteral("categoryIcon_%1").arg(i));
        auto *name = find<QLabel>(tile, QStringLiteral("categoryName_%1").arg(i));
        ASSERT_TRUE(icon && name);
        EXPECT_EQ(icon->text(), MaterialIcons::glyph(tiles[i].icon));
        EXPECT_EQ(name->text(), tiles[i].name);
        EXPECT_LT(icon->geometry().bottom(), name->geometry().top()) << "the icon stands above the name";
        const QColor ink = on ? QColor::fromRgba(tiles[i].color) : QColor(0xFF757575);
        // Drawn in that colour: some pixel of the glyph is it.
        const QImage drawn = icon->grab().toImage();
        bool inked = false;
        for (int y = 0; y < drawn.height() && !inked; ++y)
            for (int x = 0; x < drawn.width() && !inked; ++x) {
                const QColor px = drawn.pixelColor(x, y);
                inked = std::abs(px.red() - ink.red()) + std::abs(px.green() - ink.green()) + std::abs(px.blue() - ink.blue()) < 24;
            }
        EXPECT_TRUE(inked) << "icon drawn in " << ink.name().toStdString();
        EXPECT_EQ(name->font().bold(), on);
        EXPECT_EQ(find<QLabel>(tile, QStringLiteral("categoryCheck_%1").arg(i)) != nullptr, on);
    };
    for (int i = 0; i < 6; ++i)
        check(i, i < 4);
    QTest::mouseClick(find<QPushButton>(&step, "category_4"), Qt::LeftButton); // the click lands on the tile's face
    QTest::mouseClick(find<QPushButton>(&step, "category_0"), Qt::LeftButton);
    testutil::drainEvents();
    check(4, true);
    check(0, false);
    EXPECT_EQ(find<QLabel>(&step, "categoriesEnabled")->text(), "4 categories enabled");
}

// Each field shows what it holds in front: the VAT rate wore a fridge, the VAT and account
// numbers a text sign and the branch code a map pin (the address's).
TEST_F(SetupWizardTest, FieldIconsSayWhatTheFieldsHold) {
    showNavigatorOn(window, 900, 800);
    auto &c = sharedAccountingController<AccountingSetupController>();
    c.vatRegistered.set(true);
    Step01SchoolDetails details(&c, [](bool) {});
    Step09VatSettings vat(&c, [](bool) {});
    Step04BankAccounts banks(&c, [](bool) {});
    fireAndForget(banks._showAddBankAccountDialog(), "dialog");
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<QWidget>() && KitModal::top<QWidget>()->objectName() == "addBankAccountDialog"; }));
    QWidget *dialog = KitModal::top<QWidget>();
    const struct {
        QWidget *root;
        const char *field;
        char16_t icon;
    } cases[] = {{&details, "vatNumberField", 0xeac7},  {&details, "companyRegField", 0xe0af}, {&details, "addressField", 0xe55f},
                 {&details, "invoiceFooterField", 0xe262}, {&vat, "vatRateField", 0xeb58},      {dialog, "bankAccountName", 0xe84f},
                 {dialog, "bankName", 0xe0af},           {dialog, "bankAccountNumber", 0xeac7}, {dialog, "bankBranchCode", 0xf045},
                 {dialog, "bankOpeningBalance", 0xe227}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.field);
        auto *f = find<KTextField>(k.root, k.field);
        ASSERT_TRUE(f);
        auto *icon = find<QLabel>(f, "prefixIcon");
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->text(), MaterialIcons::glyph(k.icon));
    }
    KitModal::close(dialog);
    // The review's VAT Settings section wears the same percent sign.
    Step12ReviewComplete review(&c, [](bool) {}, [](int) {});
    auto *band = find<QWidget>(&review, "reviewBand_8");
    ASSERT_TRUE(band);
    QStringList glyphs;
    for (auto *l : band->findChildren<QLabel *>())
        glyphs << l->text();
    EXPECT_TRUE(glyphs.contains(MaterialIcons::glyph(0xeb58))) << glyphs.join(",").toStdString();
}

// An icon on a button is the glyph asked for: the same picture as MaterialIcons draws it.
bool wearsIcon(const QAbstractButton *b, char16_t glyph, const QColor &color) {
    if (!b || b->icon().isNull())
        return false;
    return b->icon().pixmap(QSize(18, 18)).toImage() == MaterialIcons::pixmap(glyph, 18, color).toImage();
}

// A tile switched on or off jumped from one look to the other; it passes over 200 ms, and only
// the tiles that changed do.
TEST_F(SetupWizardTest, AFeeCategoryTileSwitchedFadesToItsNewLook) {
    AccountingSetupController c;
    c.onInit(); // School Fees, Transport, Stationery and Extra-curricular on
    Step05FeeCategories step(&c, [](bool) {});
    step.resize(700, 800);
    step.show();
    testutil::drainEvents();
    EXPECT_TRUE(step.findChildren<QVariantAnimation *>("categoryFade").isEmpty()) << "nothing changed yet";
    QTest::mouseClick(find<QPushButton>(&step, "category_4"), Qt::LeftButton); // Uniform on
    auto *uniform = find<QPushButton>(&step, "category_4");
    ASSERT_TRUE(uniform);
    const auto fades = step.findChildren<QVariantAnimation *>("categoryFade");
    ASSERT_EQ(fades.size(), 1);
    EXPECT_EQ(fades.first()->parent(), uniform);
    EXPECT_EQ(fades.first()->duration(), 200);
    EXPECT_EQ(fades.first()->state(), QAbstractAnimation::Running);
    EXPECT_FALSE(uniform->styleSheet().contains("2px solid #009688")) << "starts from the look it had";
    ASSERT_TRUE(testutil::waitUntil([&] { return step.findChildren<QVariantAnimation *>("categoryFade").isEmpty(); }));
    uniform = find<QPushButton>(&step, "category_4");
    EXPECT_TRUE(uniform->styleSheet().contains("2px solid #009688")) << uniform->styleSheet().toStdString();
    // Disable All fades the five tiles that were on; the one already off stays as it is.
    find<QPushButton>(&step, "disableAllCategories")->click();
    EXPECT_EQ(step.findChildren<QVariantAnimation *>("categoryFade").size(), 5);
    EXPECT_TRUE(find<QPushButton>(&step, "category_5")->findChildren<QVariantAnimation *>().isEmpty());
    ASSERT_TRUE(testutil::waitUntil([&] { return step.findChildren<QVariantAnimation *>("categoryFade").isEmpty(); }));
    EXPECT_TRUE(find<QPushButton>(&step, "category_4")->styleSheet().contains("1px solid #bdbdbd"));
}

// The fee categories' three chips were bare words; each shows its sign before its text.
TEST_F(SetupWizardTest, FeeCategoryChipsWearTheirIcons) {
    AccountingSetupController c;
    c.onInit();
    Step05FeeCategories step(&c, [](bool) {});
    const struct {
        const char *chip;
        char16_t icon;
    } cases[] = {{"enableAllCategories", 0xe162}, {"disableAllCategories", 0xebb6}, {"defaultCategories", 0xe8b3}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.chip);
        auto *chip = find<QPushButton>(&step, k.chip);
        ASSERT_TRUE(chip);
        EXPECT_TRUE(wearsIcon(chip, k.icon, QColor(0xFF212121)));
    }
}

// The add dialogs' drop-downs stood without the sign of what they choose, unlike the fields
// around them: the account type and the fee's category wear the category sign, its frequency a
// calendar, each in front of its drop-down.
TEST_F(SetupWizardTest, TheAddDialogsDropDownsWearTheirIcons) {
    showNavigatorOn(window, 900, 800);
    auto &c = sharedAccountingController<AccountingSetupController>();
    Step04BankAccounts banks(&c, [](bool) {});
    Step06FeeStructures fees(&c, [](bool) {});
    const struct {
        const char *dialog;
        std::function<void()> open;
        QList<std::tuple<const char *, const char *, char16_t>> dropDowns;
    } cases[] = {
        {"addBankAccountDialog", [&] { fireAndForget(banks._showAddBankAccountDialog(), "dialog"); },
         {{"bankAccountType", "bankAccountTypeIcon", 0xe574}}},
        {"addFeeStructureDialog", [&] { fireAndForget(fees._showAddFeeStructureDialog(), "dialog"); },
         {{"feeCategory", "feeCategoryIcon", 0xe574}, {"feeFrequency", "feeFrequencyIcon", 0xe935}}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.dialog);
        k.open();
        ASSERT_TRUE(testutil::waitUntil([&] { return KitModal::top<QWidget>() && KitModal::top<QWidget>()->objectName() == k.dialog; }));
        QWidget *dialog = KitModal::top<QWidget>();
        testutil::drainEvents();
        for (const auto &[box, iconName, glyph] : k.dropDowns) {
            SCOPED_TRACE(box);
            auto *combo = find<QWidget>(dialog, box);
            auto *icon = find<QLabel>(dialog, iconName);
            ASSERT_TRUE(combo && icon);
            EXPECT_EQ(icon->text(), MaterialIcons::glyph(glyph));
            EXPECT_EQ(icon->parentWidget(), combo->parentWidget()) << "on the drop-down's row";
            EXPECT_LT(icon->geometry().right(), combo->geometry().left());
        }
        KitModal::close(dialog);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<QWidget>() == nullptr; }));
    }
}

// Rows of one card were set apart by space alone where a rule belongs: the two invoice options,
// the platform fee rows and its note, the two VAT accounts and the three retention periods.
TEST_F(SetupWizardTest, RowsOfACardAreSetApartByRules) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    c.gatewayMode.set(QStringLiteral("both"));
    Step07InvoiceSettings invoices(&c, [](bool) {});
    Step08PaymentGateway gateway(&c, [](bool) {});
    Step09VatSettings vat(&c, [](bool) {});
    Step10Compliance compliance(&c, [](bool) {});
    const struct {
        QWidget *step;
        const char *divider;
        int count;
        const char *above, *below; // a label text standing above the first rule, and one below the last
    } cases[] = {{&invoices, "invoiceOptionsDivider", 1, "Auto-generate Monthly Invoices", "Include School Logo"},
                 {&gateway, "platformFeeDivider", 1, "Platform fee on manual payments",
                  "The 1% platform fee is calculated monthly on total Netcash payment volume and invoiced separately by Quorvale."},
                 {&vat, "vatAccountsDivider", 1, "VAT Output", "VAT Input"},
                 {&compliance, "retentionDivider", 2, "Invoices & Statements", "Audit Logs"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.divider);
        k.step->resize(700, 2400);
        k.step->show();
        testutil::drainEvents();
        const auto rules = k.step->findChildren<QWidget *>(QString::fromLatin1(k.divider));
        ASSERT_EQ(rules.size(), k.count);
        const auto labelY = [&](const char *text) {
            for (auto *l : k.step->findChildren<QLabel *>())
                if (l->text() == QString::fromUtf8(text) && l->isVisibleTo(k.step))
                    return l->mapTo(k.step, QPoint(0, 0)).y();
            return -1;
        };
        const int above = labelY(k.above), below = labelY(k.below);
        ASSERT_GE(above, 0);
        ASSERT_GE(below, 0);
        EXPECT_LT(above, rules.first()->mapTo(k.step, QPoint(0, 0)).y());
        EXPECT_GT(below, rules.last()->mapTo(k.step, QPoint(0, 0)).y());
        k.step->hide();
    }
}

// A fee structure's money sign stood bare beside its name; it sits in a circle, as a bank
// account's sign does on the step before.
TEST_F(SetupWizardTest, AFeeStructureWearsItsMoneySignInACircle) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    c.setupFeeStructures.set(js(R"([{"name":"Tuition","amount":2500,"frequency":"monthly","category":"School Fees","vat_applicable":false}])"));
    Step06FeeStructures step(&c, [](bool) {});
    step.resize(700, 900);
    step.show();
    testutil::drainEvents();
    auto *avatar = find<QLabel>(&step, "feeAvatar_0");
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->text(), MaterialIcons::glyph(0xe227));
    EXPECT_EQ(avatar->size(), QSize(40, 40));
    EXPECT_TRUE(avatar->styleSheet().contains("border-radius: 20px")) << avatar->styleSheet().toStdString();
}

// The platform fee's rows gave their labels half the box beside a stretch, so "Platform fee on
// Netcash payments" broke over two lines with room to spare; each label reads on one line.
TEST_F(SetupWizardTest, ThePlatformFeeRowsReadOnOneLine) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    c.gatewayMode.set(QStringLiteral("netcash"));
    Step08PaymentGateway step(&c, [](bool) {});
    step.resize(900, 2400);
    step.show();
    testutil::drainEvents();
    const auto labels = step.findChildren<QLabel *>("feeRowLabel");
    ASSERT_EQ(labels.size(), 2);
    for (QLabel *l : labels) {
        SCOPED_TRACE(l->text().toStdString());
        EXPECT_LT(l->height(), 2 * l->fontMetrics().lineSpacing());
        EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text()));
    }
}

// A switch's texts had half the card beside a stretch, so "VAT will be calculated and shown on
// invoices" and the invoice options' subtitles broke over two lines with room to spare; they read
// on one line.
TEST_F(SetupWizardTest, SwitchSubtitlesReadOnOneLine) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    c.vatRegistered.set(true);
    Step01SchoolDetails details(&c, [](bool) {});
    Step07InvoiceSettings invoices(&c, [](bool) {});
    for (QWidget *step : {static_cast<QWidget *>(&details), static_cast<QWidget *>(&invoices)}) {
        step->resize(900, 1600);
        step->show();
        testutil::drainEvents();
        QList<QLabel *> subtitles = step->findChildren<QLabel *>("switchSubtitle");
        if (auto *vat = step->findChild<QLabel *>("vatSubtitle"))
            subtitles << vat;
        ASSERT_FALSE(subtitles.isEmpty()) << step->objectName().toStdString();
        for (QLabel *l : subtitles) {
            SCOPED_TRACE(l->text().toStdString());
            EXPECT_LT(l->height(), 2 * l->fontMetrics().lineSpacing());
        }
        step->hide();
    }
}

// A box's icon and title, and the chart template's group rows, shared their row evenly: the
// icon stood in one half and its title, or the group's names, in the other, the names wrapping.
// The title and the texts stand just beside their icon now.
TEST_F(SetupWizardTest, TitlesAndGroupTextsStandBesideTheirIcons) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    Step02FinancialYear year(&c, [](bool) {});
    Step03ChartOfAccounts chart(&c, [](bool) {});
    const struct {
        QWidget *step;
        const char *title;
        const char *below; // a line under the title that must read on one line, or none
    } cases[] = {{&year, "Periods", nullptr},
                 {&chart, "Assets (1000-1999)", "Bank Accounts, Debtors Control, Fixed Assets"},
                 {&chart, "Liabilities (2000-2999)", "Creditors Control, VAT Output/Input, PAYE/UIF Payable"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.title);
        k.step->resize(900, 1600);
        k.step->show();
        testutil::drainEvents();
        QLabel *title = nullptr, *below = nullptr;
        for (QLabel *l : k.step->findChildren<QLabel *>()) {
            if (l->text() == QLatin1String(k.title))
                title = l;
            if (k.below && l->text() == QLatin1String(k.below))
                below = l;
        }
        ASSERT_TRUE(title);
        // The icon is the title's first sibling in its row.
        QLabel *icon = nullptr;
        for (QObject *o : title->parentWidget()->children())
            if (auto *l = qobject_cast<QLabel *>(o); l && !icon)
                icon = l;
        if (icon == title) { // a group row: the texts stand in a column beside the icon
            for (QObject *o : title->parentWidget()->parentWidget()->children())
                if (auto *l = qobject_cast<QLabel *>(o); l && icon == title)
                    icon = l;
        }
        ASSERT_TRUE(icon && icon != title);
        const int gap = title->mapTo(k.step, QPoint(0, 0)).x() - (icon->mapTo(k.step, QPoint(icon->width(), 0)).x());
        EXPECT_LT(gap, 24) << "title " << gap << " px right of its icon";
        if (k.below) {
            ASSERT_TRUE(below);
            EXPECT_LT(below->height(), 2 * below->fontMetrics().lineSpacing());
        }
        k.step->hide();
    }
}

TEST_F(SetupWizardTest, FinancialYearLabels) {
    const std::tuple<int, int, const char *> cases[] = {{1, 2025, "2025 (Jan - Dec)"},           {2, 2025, "2025/26 (February - January)"},
                                                        {3, 2025, "2025/26 (March - February)"}, {6, 2025, "2025/26 (June - May)"},
                                                        {7, 2025, "2024/25 (July - June)"},     {12, 2025, "2024/25 (December - November)"}};
    for (const auto &[m, y, label] : cases)
        EXPECT_EQ(Step02FinancialYear::financialYearLabel(m, y), label);
}

TEST_F(SetupWizardTest, BankAccountsThatCouldNotBeLoadedAreNotNoneAddedYet) {
    // "No bank accounts added yet" over a read that failed invites the school's accounts a second time.
    auto &c = sharedAccountingController<AccountingSetupController>();
    backend.replyRaw("acc_getBankAccounts", 500, "down", "text/plain");
    Step04BankAccounts step(&c, [](bool) {});
    step.resize(800, 600);
    step.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return step.findChild<QWidget *>("bankAccountsLoadFailed") != nullptr; }));
    EXPECT_FALSE(step.findChild<QWidget *>("noBankAccounts"));
    EXPECT_EQ(testutil::accessibilityProblems(&step).join("\n").toStdString(), "");
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[]})"));
    step.findChild<QAbstractButton *>("bankAccountsRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return step.findChild<QWidget *>("noBankAccounts") != nullptr; }));
    EXPECT_FALSE(step.findChild<QWidget *>("bankAccountsLoadFailed"));
    EXPECT_FALSE(c.bankAccountsLoadFailed.get());
    // The empty state's hint reads on its grey box, as a school without accounts sees it.
    EXPECT_EQ(testutil::faintTexts(&step).join("\n").toStdString(), "");
}

// A bank account added on the step and not yet saved (Back pressed, then Next again): the step
// shown again reads the school's accounts, and that list took the place of the one added, which
// was gone from the step and from its save. It stays, after the school's own.
TEST_F(SetupWizardTest, ABankAccountNotYetSavedOutlastsTheStepShownAgain) {
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[{"id":9,"account_name":"Old","bank_name":"ABSA"}]})"));
    auto w = open(R"({"success":true,"setup_completed":false,"setup_step_completed":3})");
    ASSERT_TRUE(stepShown(*w, 3, "Step04BankAccounts"));
    auto &c = sharedAccountingController<AccountingSetupController>();
    ASSERT_TRUE(testutil::waitUntil([&] { return c.setupBankAccounts.get().size() == 1; }));
    c.addBankAccount(js(R"({"account_name":"New","bank_name":"FNB","account_number":"620"})"));
    find<KButton>(w.get(), "setupBackButton")->click();
    ASSERT_TRUE(stepShown(*w, 2, "Step03ChartOfAccounts"));
    const int reads = backend.count("acc_getBankAccounts");
    mainButton(w.get())->click();
    ASSERT_TRUE(stepShown(*w, 3, "Step04BankAccounts"));
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getBankAccounts") > reads && !c.isLoading.get(); }));
    ASSERT_TRUE(testutil::settle());
    QStringList names;
    for (const Json &a : c.setupBankAccounts.get())
        names << QString::fromStdString(a["account_name"].get<std::string>());
    EXPECT_EQ(names, QStringList({"Old", "New"}));
    // Saved, the backend's list (with the new account's id) is the list: it is not added twice.
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[{"id":9,"account_name":"Old"},{"id":10,"account_name":"New"}]})"));
    mainButton(w.get())->click();
    ASSERT_TRUE(stepShown(*w, 4, "Step05FeeCategories"));
    const Json sent = parseJson(backend.last("acc_saveSetupStep")->field("data").toUtf8());
    EXPECT_EQ(sent["bank_accounts"].size(), 2u);
    ASSERT_TRUE(testutil::waitUntil([&] { return !c.isLoading.get(); }));
    EXPECT_EQ(c.setupBankAccounts.get().dump(), R"([{"id":9,"account_name":"Old"},{"id":10,"account_name":"New"}])");
}

// A template preview that could not be read is said, with Retry, rather than no preview at all.
TEST_F(SetupWizardTest, ATemplatePreviewThatCouldNotBeLoadedSaysSo) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    backend.replyRaw("acc_getSchoolTemplate", 500, "down", "text/plain");
    Step03ChartOfAccounts step(&c, [](bool) {});
    step.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return step.findChild<QWidget *>("templatePreviewFailed") != nullptr; }));
    EXPECT_EQ(testutil::accessibilityProblems(&step).join("\n").toStdString(), "");
    backend.reply("acc_getSchoolTemplate", js(R"({"success":true,"data":[{"account_code":"1000","account_name":"Assets","is_header":1}]})"));
    step.findChild<QAbstractButton *>("templatePreviewRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return step.findChild<QWidget *>("templateRow_0") != nullptr; }));
    EXPECT_FALSE(step.findChild<QWidget *>("templatePreviewFailed"));
}

// The step left (Next, Back) while the template is being applied: whether it was applied is still
// said once, and nothing after a sign-out or under another school chosen meanwhile, also while the
// step is still there (the wizard reads the new school's status beneath it): the last school's
// template read as applied for the new one, and its step no longer offered it.
TEST_F(SetupWizardTest, ATemplateAnsweredAfterTheStepWasLeftIsToldOnlyToWhoAskedForIt) {
    enum Then { Stays, SignedOut, OtherSchool };
    const struct {
        bool applied;
        Then then;
        const char *told;
        bool left = true;
    } cases[] = {
        {true, Stays, "Chart of Accounts template applied successfully!"},
        {false, Stays, "Failed to apply the template. Please try again."},
        {true, SignedOut, ""},
        {false, OtherSchool, ""},
        {true, OtherSchool, "", false},
        {false, SignedOut, "", false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.told) + (k.left ? " (left)" : " (shown)") + " then " + std::to_string(k.then));
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        auto &c = sharedAccountingController<AccountingSetupController>(); // the one a sign-out left
        backend.reply("acc_applyChartTemplate", Json{{"success", k.applied}});
        backend.delay("acc_applyChartTemplate", 300);
        c.forgetSchool(); // no template applied yet in this run (the first case applies one)
        auto step = std::make_unique<Step03ChartOfAccounts>(&c, [](bool) {});
        step->show();
        const int before = backend.count("acc_applyChartTemplate");
        fireAndForget(step->_applyTemplate(), QStringLiteral("apply"));
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_applyChartTemplate") == before + 1; }));
        toaster.shown.clear();
        if (k.left)
            step.reset(); // the step left while the template is out
        if (k.then == SignedOut)
            signIn(QString());
        if (k.then == OtherSchool)
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        ASSERT_TRUE(testutil::waitForAnswers()); // the template's answer, come after the change
        EXPECT_EQ(snacks().join(" | ").toStdString(), k.told);
        if (step) {
            EXPECT_FALSE(step->templateApplied());
            EXPECT_TRUE(step->findChild<KButton *>("applyTemplateButton"));
        }
        backend.delay("acc_applyChartTemplate", 0);
    }
}

// Applying the template makes the school's accounts: when no reply came it may have been done, and
// the step says so (applied again, its accounts could be made twice); a refusal still says nothing.
TEST_F(SetupWizardTest, ATemplateAppliedWithNoReplyMayHaveBeenApplied) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    Step03ChartOfAccounts step(&c, [](bool) {});
    step.show();
    const auto messages = [this] {
        QStringList out;
        for (const auto &t : toaster.shown)
            out << t.message;
        return out;
    };
    // Refused, or failed on the way: said, not left to the button coming back.
    backend.reply("acc_applyChartTemplate", js(R"({"success":false})"));
    await(step._applyTemplate());
    EXPECT_FALSE(step.templateApplied());
    EXPECT_EQ(messages(), QStringList({"Failed to apply the template. Please try again."}));
    backend.replyRaw("acc_applyChartTemplate", 500, "down", "text/plain");
    await(step._applyTemplate());
    EXPECT_EQ(messages().count("Failed to apply the template. Please try again."), 2);
    EXPECT_FALSE(messages().join("\n").contains("No reply came in time"));
    backend.dropConnection("acc_applyChartTemplate");
    await(step._applyTemplate());
    EXPECT_FALSE(step.templateApplied());
    EXPECT_TRUE(messages().contains("No reply came in time: the template may have been applied. Please check the chart of "
                                    "accounts before applying it again."));
    EXPECT_EQ(backend.count("acc_applyChartTemplate"), 3);
}

// "Use School Template" pressed from the keyboard went as it turned into "Applying..." and back,
// so after a refusal the keyboard was on no control; the button's new self takes it back.
TEST_F(SetupWizardTest, TheTemplateButtonPressedFromTheKeyboardKeepsIt) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    backend.reply("acc_getSchoolTemplate", js(R"({"success":true,"data":[]})"));
    Step03ChartOfAccounts step(&c, [](bool) {});
    step.show();
    QApplication::setActiveWindow(&step);
    ASSERT_TRUE(testutil::waitUntil([&] {
        auto *b = step.findChild<QWidget *>("applyTemplateButton");
        return b && b->isEnabled() && backend.count("acc_getSchoolTemplate") == 1;
    }));
    backend.reply("acc_applyChartTemplate", js(R"({"success":false})"));
    QWidget *button = step.findChild<QWidget *>("applyTemplateButton");
    ASSERT_TRUE(testutil::giveKeyboard(button));
    QTest::keyClick(button, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_applyChartTemplate") == 1; }));
    ASSERT_TRUE(testutil::waitUntil([&] {
        auto *b = step.findChild<QWidget *>("applyTemplateButton");
        return b && b->isEnabled();
    }));
    EXPECT_TRUE(testutil::waitUntil([&] {
        QWidget *focus = QApplication::focusWidget();
        return focus && focus->objectName() == QLatin1String("applyTemplateButton");
    })) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
}

// A template applied stays applied when the step is shown again (Next then Back, the review's
// Edit): the button came back, and pressed again it asked the backend to make the school's chart
// a second time. Another school's step offers it again.
TEST_F(SetupWizardTest, AnAppliedTemplateIsNotOfferedAgainOnTheNextVisit) {
    backend.reply("acc_applyChartTemplate", js(R"({"success":true})"));
    auto w = open(R"({"success":true,"data":{"setup_completed":false,"setup_step_completed":2}})");
    ASSERT_TRUE(stepShown(*w, 2, "Step03ChartOfAccounts"));
    auto *step = qobject_cast<Step03ChartOfAccounts *>(w->stepScreen());
    ASSERT_TRUE(step);
    await(step->_applyTemplate());
    ASSERT_TRUE(step->templateApplied());
    await(w->_nextStep());
    ASSERT_TRUE(stepShown(*w, 3, "Step04BankAccounts"));
    w->_previousStep();
    ASSERT_TRUE(stepShown(*w, 2, "Step03ChartOfAccounts"));
    step = qobject_cast<Step03ChartOfAccounts *>(w->stepScreen());
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->templateApplied());
    EXPECT_TRUE(step->findChild<QWidget *>("templateAppliedBox"));
    EXPECT_FALSE(step->findChild<QWidget *>("applyTemplateButton"));
    EXPECT_EQ(backend.count("acc_applyChartTemplate"), 1);

    auto &c = sharedAccountingController<AccountingSetupController>();
    c.forgetSchool(); // what a school switch does
    Step03ChartOfAccounts other(&c, [](bool) {});
    other.show();
    EXPECT_FALSE(other.templateApplied());
    EXPECT_TRUE(other.findChild<QWidget *>("applyTemplateButton"));
}

// In an 800x600 window the bank account dialog was taller than the room it is given: once the
// opening balance was refused, its message squeezed the field to half its height, cutting the
// typed text and the label in two. The form scrolls instead, every field at its full height.
TEST_F(SetupWizardTest, TheBankAccountDialogKeepsItsFieldsWholeInASmallWindow) {
    showNavigatorOn(window, 800, 600);
    auto &c = sharedAccountingController<AccountingSetupController>();
    Step04BankAccounts step(&c, [](bool) {});
    fireAndForget(step._showAddBankAccountDialog(), "dialog");
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<QWidget>() && KitModal::top<QWidget>()->objectName() == "addBankAccountDialog"; }));
    QWidget *dialog = KitModal::top<QWidget>();
    for (const char *name : {"bankAccountName", "bankName", "bankAccountNumber"})
        type(dialog, name, "12345");
    type(dialog, "bankOpeningBalance", "abc");
    find<KButton>(dialog, "bankDialogAdd")->click();
    testutil::drainEvents();
    ASSERT_EQ(find<KTextField>(dialog, "bankOpeningBalance")->validate(), "Enter an amount such as 2500.00");
    for (KTextField *f : dialog->findChildren<KTextField *>()) {
        EXPECT_GE(f->height(), f->minimumSizeHint().height()) << f->objectName().toStdString();
    }
    auto *add = find<QWidget>(dialog, "bankDialogAdd");
    EXPECT_TRUE(dialog->rect().contains(QRect(add->mapTo(dialog, QPoint(0, 0)), add->size())));
    KitModal::close(dialog);
}

// Enter in the last field of the Add Bank Account or Add Fee Structure dialog did nothing (the
// dialog is no Qt dialog, and its Add was no form's main button), so the entry typed by keyboard
// could not be added without the mouse. Enter walks the fields and adds from the last one now.
TEST_F(SetupWizardTest, EnterInTheLastFieldOfAnAddDialogAddsTheEntry) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    Step04BankAccounts banks(&c, [](bool) {});
    Step06FeeStructures fees(&c, [](bool) {});
    const struct {
        const char *dialog;
        std::function<void()> open;
        QList<std::pair<const char *, const char *>> typed;
        Rx<Json> *list;
    } cases[] = {
        {"addBankAccountDialog", [&] { fireAndForget(banks._showAddBankAccountDialog(), "dialog"); },
         {{"bankAccountName", "Main"}, {"bankName", "FNB"}, {"bankAccountNumber", "62012345678"}}, &c.setupBankAccounts},
        {"addFeeStructureDialog", [&] { fireAndForget(fees._showAddFeeStructureDialog(), "dialog"); },
         {{"feeName", "Tuition"}, {"feeAmount", "2850.00"}}, &c.setupFeeStructures},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.dialog);
        k.open();
        ASSERT_TRUE(testutil::waitUntil([&] { return KitModal::top<QWidget>() && KitModal::top<QWidget>()->objectName() == k.dialog; }));
        QWidget *dialog = KitModal::top<QWidget>();
        for (const auto &[field, value] : k.typed)
            type(dialog, field, value);
        find<KTextField>(dialog, k.typed.first().first)->editor()->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 10 && k.list->get().empty(); ++i)
            QTest::keyClick(dialog->window()->focusWidget(), Qt::Key_Return);
        EXPECT_EQ(k.list->get().size(), 1u);
        EXPECT_TRUE(testutil::waitUntil([] { return KitModal::top<QWidget>() == nullptr; }));
        if (QWidget *left = KitModal::top<QWidget>())
            KitModal::close(left);
    }
}

TEST_F(SetupWizardTest, AmountsReadOrAreRefused) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    showNavigatorOn(window, 800, 600); // the dialogs shown, so that a refused field can take the keyboard
    {
        Step04BankAccounts step(&c, [](bool) {});
        step.show();
        fireAndForget(step._showAddBankAccountDialog(), "dialog");
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<QWidget>() && KitModal::top<QWidget>()->objectName() == "addBankAccountDialog"; }));
        QWidget *dialog = KitModal::top<QWidget>();
        EXPECT_TRUE(find<QCheckBox>(dialog, "bankPrimary")->isChecked()); // the first account is offered as primary
        type(dialog, "bankAccountName", "Main");
        type(dialog, "bankName", "FNB");
        type(dialog, "bankAccountNumber", "62012345678");
        // Unreadable, a decimal comma, which must not read as 123450.00, and a third decimal,
        // which must not be rounded away.
        for (const char *bad : {"abc", "1234,50", "2500.555"}) {
            type(dialog, "bankOpeningBalance", bad);
            EXPECT_FALSE(step._saveBankAccount()) << bad;
            EXPECT_EQ(dialog->window()->focusWidget(), find<KTextField>(dialog, "bankOpeningBalance")->editor()) << bad;
            EXPECT_EQ(find<KTextField>(dialog, "bankOpeningBalance")->validate(), "Enter an amount such as 2500.00") << bad;
            EXPECT_TRUE(c.setupBankAccounts.get().empty());
        }
        type(dialog, "bankOpeningBalance", "2,500");
        // Blanks alone are no name, bank or number: nothing is added.
        for (const char *field : {"bankAccountName", "bankName", "bankAccountNumber"}) {
            const QString kept = find<KTextField>(dialog, field)->controller()->text();
            type(dialog, field, "   ");
            EXPECT_FALSE(step._saveBankAccount()) << field;
            EXPECT_TRUE(c.setupBankAccounts.get().empty()) << field;
            // The field left blank has the keyboard, and says why.
            QWidget *editor = find<KTextField>(dialog, field)->editor();
            EXPECT_EQ(dialog->window()->focusWidget(), editor) << field;
            EXPECT_EQ(editor->accessibleDescription(), "Please fill in all required fields") << field;
            type(dialog, field, kept);
        }
        EXPECT_TRUE(step._saveBankAccount());
        EXPECT_EQ(c.setupBankAccounts.get().dump(),
                  R"([{"account_name":"Main","bank_name":"FNB","account_number":"62012345678","branch_code":"","account_type":"cheque",)"
                  R"("opening_balance":2500.0,"is_primary":1}])");
        KitModal::close(dialog);
    }
    Step06FeeStructures step(&c, [](bool) {});
    step.show();
    c.setupFeeCategories.set(js(R"([{"name":"Tuition","enabled":true},{"name":"Transport","enabled":false},{"name":"Sport","enabled":true}])"));
    EXPECT_EQ(step.offeredCategories(), QStringList({"Tuition", "Sport"}));
    fireAndForget(step._showAddFeeStructureDialog(), "dialog");
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<QWidget>() && KitModal::top<QWidget>()->objectName() == "addFeeStructureDialog"; }));
    QWidget *dialog = KitModal::top<QWidget>();
    type(dialog, "feeName", "  ");
    type(dialog, "feeAmount", "R 2,500.50");
    EXPECT_FALSE(step._saveFeeStructure()); // blanks alone are no name
    EXPECT_EQ(dialog->window()->focusWidget(), find<KTextField>(dialog, "feeName")->editor()); // which has the keyboard
    type(dialog, "feeName", "Monthly Tuition");
    EXPECT_TRUE(step._saveFeeStructure());
    for (const char *bad : {"two thousand", "1 234,50", "2500.505"}) {
        type(dialog, "feeAmount", bad);
        EXPECT_FALSE(step._saveFeeStructure()) << bad;
        EXPECT_EQ(dialog->window()->focusWidget(), find<KTextField>(dialog, "feeAmount")->editor()) << bad;
    }
    // A fee below zero would lower the invoices it is charged on.
    for (const char *negative : {"-2500", "(2,500.00)", "R -1"}) {
        type(dialog, "feeAmount", negative);
        EXPECT_FALSE(step._saveFeeStructure()) << negative;
        EXPECT_EQ(find<KTextField>(dialog, "feeAmount")->validate(), "A fee cannot be negative") << negative;
    }
    EXPECT_EQ(c.setupFeeStructures.get().dump(),
              R"([{"name":"Monthly Tuition","amount":2500.5,"frequency":"monthly","category":"Tuition","vat_applicable":false}])");
    KitModal::close(dialog);
}

// A fee structure's bin pressed from the keyboard went with its row as the list was made again,
// leaving the keyboard on no control; it goes to the bin of the row taking its place (the one
// before it for the last row), and to Add Fee Structure once none is left.
TEST_F(SetupWizardTest, AFeeStructureDeletedFromTheKeyboardKeepsItOnTheList) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    c.setupFeeStructures.set(js(R"([{"name":"Tuition","amount":2500.0,"frequency":"monthly","category":"School Fees"},
                                    {"name":"Bus","amount":400.0,"frequency":"monthly","category":"Transport"},
                                    {"name":"Camp","amount":900.0,"frequency":"annual","category":"School Fees"}])"));
    Step06FeeStructures step(&c, [](bool) {});
    step.show();
    QApplication::setActiveWindow(&step);
    testutil::drainEvents();
    const auto focusName = [] {
        QWidget *f = QApplication::focusWidget();
        return f ? f->objectName().toStdString() : std::string("no focus");
    };
    const struct {
        const char *press;
        const char *lands;
        const char *left; // the names of the fees left
    } steps[] = {
        {"removeFee_0", "removeFee_0", "Bus, Camp"},
        {"removeFee_1", "removeFee_0", "Bus"},
        {"removeFee_0", "addFeeStructureButton", ""},
    };
    for (const auto &st : steps) {
        SCOPED_TRACE(st.press);
        QWidget *bin = step.findChild<QWidget *>(QString::fromLatin1(st.press));
        ASSERT_TRUE(bin);
        ASSERT_TRUE(testutil::giveKeyboard(bin));
        ASSERT_EQ(QApplication::focusWidget(), bin);
        QTest::keyClick(bin, Qt::Key_Space);
        QStringList names;
        for (const Json &f : c.setupFeeStructures.get())
            names << QString::fromStdString(f.value("name", std::string()));
        EXPECT_EQ(names.join(", ").toStdString(), st.left);
        EXPECT_EQ(focusName(), st.lands);
        testutil::drainEvents();
        EXPECT_EQ(focusName(), st.lands);
    }
}

// The import method cards give their title and description the card's width, at 800x600 as in
// a wide window: neither wraps, and the texts start right after the radio and the icon.
TEST_F(SetupWizardTest, ImportMethodCardsGiveTheirTextsTheWidth) {
    auto w = open(R"({"success":true,"setup_completed":false,"setup_step_completed":10})");
    ASSERT_TRUE(stepShown(*w, 10, "Step11OpeningBalances"));
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        w->resize(size);
        ASSERT_TRUE(testutil::waitUntil([&] { return w->width() == size.width(); }));
        QCoreApplication::processEvents();
        for (const char *method : {"skip", "csv", "manual"}) {
            auto *card = find<QWidget>(w.get(), QStringLiteral("methodCard_") + QLatin1String(method));
            ASSERT_TRUE(card) << method;
            for (QLabel *label : card->findChildren<QLabel *>()) {
                if (label->text().isEmpty() || label->width() < 40)
                    continue; // the icon
                EXPECT_LT(label->mapTo(card, QPoint(0, 0)).x(), 120) << method << " at " << size.width();
                EXPECT_LE(label->height(), label->fontMetrics().height() + 4)
                    << label->text().toStdString() << " wraps at " << size.width();
            }
        }
    }
}

// A payment method or an import method is chosen by a click anywhere on its card, its texts
// and its badge included, as by a click on its radio.
TEST_F(SetupWizardTest, AChoiceCardIsChosenByAClickAnywhereOnIt) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    Step08PaymentGateway gateway(&c, [](bool) {});
    Step11OpeningBalances balances(&c, [](bool) {});
    const struct {
        QWidget *step;
        const char *card;
        std::function<bool()> chosen;
    } cases[] = {
        {&gateway, "gatewayCard_both", [&] { return c.gatewayMode.get() == "both"; }},
        {&gateway, "gatewayCard_manual", [&] { return c.gatewayMode.get() == "manual"; }},
        {&balances, "methodCard_manual", [&] { return balances.findChild<QWidget *>("manualLearnerNumber") != nullptr; }},
        {&balances, "methodCard_csv", [&] { return balances.findChild<QWidget *>("chooseFileButton") != nullptr; }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.card);
        k.step->resize(900, 800);
        k.step->show();
        testutil::drainEvents();
        auto *card = find<QWidget>(k.step, k.card);
        ASSERT_TRUE(card);
        ASSERT_FALSE(k.chosen());
        auto *radio = card->findChild<QRadioButton *>();
        ASSERT_TRUE(radio);
        ASSERT_FALSE(radio->isChecked());
        // Beside the texts, right of the radio and the icon.
        const QPoint at(card->width() - 12, card->height() / 2);
        ASSERT_FALSE(radio->geometry().contains(at));
        QTest::mouseClick(card, Qt::LeftButton, {}, at);
        EXPECT_TRUE(testutil::waitUntil(k.chosen));
        auto *again = find<QWidget>(k.step, k.card);
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->findChild<QRadioButton *>()->isChecked());
        k.step->hide();
    }
    EXPECT_TRUE(c.stepEdited(8));
    EXPECT_TRUE(find<QWidget>(&gateway, "netcashSection")->isHidden());
}

TEST_F(SetupWizardTest, OpeningBalancesFromCsvAndByHand) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    Step11OpeningBalances step(&c, [](bool) {});
    step.show();
    step.selectMethod("csv");
    await(step.loadFile("balances.xlsx", "PK"));
    EXPECT_TRUE(snacks().contains("Only CSV files can be previewed. Please export your spreadsheet to CSV and try again."));
    await(step.loadFile("only-header.csv", "Learner Number,Balance\n"));
    EXPECT_TRUE(snacks().contains("Error loading file: File is empty or has no data rows"));
    EXPECT_TRUE(step.previewRows().empty());
    await(step.loadFile("balances.csv", "Learner Number,Name,Balance\r\n001,Ann,\"R 1,500.00\"\r\n002,Ben,abc\r\n003,Cara,(150.00)\r\n"
                                        "004,Dan,100.005\r\n"));
    EXPECT_TRUE(snacks().contains("Loaded 2 records from balances.csv"));
    ASSERT_TRUE(find<QLabel>(&step, "skippedRows"));
    EXPECT_EQ(text(&step, "skippedRows"), "1 row was skipped because its balance is not an amount.");
    EXPECT_EQ(text(&step, "rowsWithTooManyDecimals"), "1 row was skipped because its balance has more than two decimals.");
    EXPECT_EQ(text(&step, "selectedFile"), "✓ Selected: balances.csv");
    step._importPreviewData();
    EXPECT_EQ(c.openingBalanceRows.get().dump(),
              R"([{"learner_number":"001","learner_name":"Ann","balance":1500.0},{"learner_number":"003","learner_name":"Cara","balance":-150.0}])");
    EXPECT_EQ(c._getStepData(11)["opening_balance_option"], "csv");
    step.selectMethod("manual");
    type(&step, "manualLearnerNumber", "   "); // blanks alone are no learner: nothing is added
    type(&step, "manualBalance", "250");
    step._addManualEntry();
    EXPECT_EQ(c.openingBalanceRows.get().size(), 2u);
    type(&step, "manualLearnerNumber", "L001");
    for (const char *bad : {"abc", "(150.005)"}) {
        type(&step, "manualBalance", bad);
        step._addManualEntry();
        EXPECT_EQ(c.openingBalanceRows.get().size(), 2u) << bad;
        EXPECT_EQ(find<KTextField>(&step, "manualBalance")->validate(), "Enter an amount such as 2500.00") << bad;
    }
    type(&step, "manualBalance", "250");
    step._addManualEntry();
    ASSERT_EQ(c.openingBalanceRows.get().size(), 3u);
    EXPECT_EQ(c._getStepData(11)["opening_balance_option"], "manual");
    EXPECT_EQ(text(&step, "importedTotal"), "Total: R\u00A01600.00");
    step._removeOpeningBalance(1);
    EXPECT_EQ(c.openingBalanceRows.get().size(), 2u);
    EXPECT_EQ(c.openingBalanceRows.get()[1]["learner_number"], "L001");
}

// Opening balances typed by hand that each can be held but together add up past what an amount
// holds: the total threw out of the step's list (the window closed). Every balance is listed and
// the totals of the step and the review show a dash.
TEST_F(SetupWizardTest, OpeningBalancesTooLargeToAddUpAreListedWithoutATotal) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    Step11OpeningBalances step(&c, [](bool) {});
    step.show();
    step.selectMethod("manual");
    const std::pair<const char *, const char *> typed[] = {{"L001", "50000000000000"}, {"L002", "50000000000000"}, {"L003", "-1"}};
    for (const auto &[learner, balance] : typed) {
        type(&step, "manualLearnerNumber", learner);
        type(&step, "manualBalance", balance);
        step._addManualEntry();
    }
    ASSERT_EQ(c.openingBalanceRows.get().size(), 3u);
    EXPECT_EQ(text(&step, "importedTotal"), "Total: —");
    EXPECT_EQ(Step12ReviewComplete::summary(c)[10][1].second, "—");
    step._removeOpeningBalance(1);
    EXPECT_EQ(text(&step, "importedTotal"), "Total: R\u00A049999999999999.00");
    // Monthly fees alike on the review.
    c.setupFeeStructures.set(js(R"([{"amount":50000000000000,"frequency":"monthly"},{"amount":50000000000000,"frequency":"monthly"}])"));
    EXPECT_EQ(Step12ReviewComplete::summary(c)[5][1].second, "—");
    c.setupFeeStructures.set(js(R"([{"amount":50000000000000,"frequency":"monthly"},{"amount":50000000000000,"frequency":"annual"}])"));
    EXPECT_EQ(Step12ReviewComplete::summary(c)[5][1].second, "R\u00A050000000000000.00");
    // One fee or balance too large to hold on its own (a saved step read back) was left out of the
    // total as 0 and listed as R 0.00; it shows a dash in both.
    c.setupFeeStructures.set(js(R"([{"amount":1e20,"frequency":"monthly"},{"amount":100,"frequency":"monthly"}])"));
    EXPECT_EQ(Step12ReviewComplete::summary(c)[5][1].second, "—");
    c.openingBalanceRows.set(js(R"([{"learner_number":"L001","balance":1e20},{"learner_number":"L002","balance":5}])"));
    EXPECT_EQ(Step12ReviewComplete::summary(c)[10][1].second, "—");
    EXPECT_EQ(SetupUi::amountText(c.openingBalanceRows.get()[0], "balance"), "—");
    EXPECT_EQ(SetupUi::amountText(c.openingBalanceRows.get()[1], "balance"), "R\u00A05.00");
}

// The same file imported twice, or a learner typed again, leaves one balance per learner: two
// would give the learner both.
TEST_F(SetupWizardTest, AnOpeningBalanceImportedAgainReplacesTheLearnersBalance) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    Step11OpeningBalances step(&c, [](bool) {});
    step.show();
    step.selectMethod("csv");
    const QByteArray file = "Learner Number,Name,Balance\n001,Ann,100\n002,Ben,200\n";
    await(step.loadFile("balances.csv", file));
    step._importPreviewData();
    await(step.loadFile("balances.csv", file.left(file.size() - 4) + "250\n"));
    step._importPreviewData();
    EXPECT_EQ(c.openingBalanceRows.get().dump(),
              R"([{"learner_number":"001","learner_name":"Ann","balance":100.0},{"learner_number":"002","learner_name":"Ben","balance":250.0}])");
    EXPECT_EQ(snacks().last(), "Opening balances imported successfully. 2 rows replaced the balance already listed for the same "
                               "learner number.");
    EXPECT_EQ(text(&step, "importedTotal"), "Total: R\u00A0350.00");
    step.selectMethod("manual");
    type(&step, "manualLearnerNumber", "001");
    type(&step, "manualBalance", "75");
    step._addManualEntry();
    ASSERT_EQ(c.openingBalanceRows.get().size(), 2u);
    EXPECT_EQ(c.openingBalanceRows.get()[0]["balance"], 75.0);
    EXPECT_EQ(snacks().last(), "Opening balance of 001 replaced");
    EXPECT_EQ(c._getStepData(11)["imported_balances"].size(), 2u);
    // Blanks typed around a learner number are no part of it, as in a file's cells.
    type(&step, "manualLearnerNumber", " 003 ");
    type(&step, "manualBalance", "10");
    step._addManualEntry();
    ASSERT_EQ(c.openingBalanceRows.get().size(), 3u);
    EXPECT_EQ(c.openingBalanceRows.get()[2]["learner_number"], "003");
}

TEST_F(SetupWizardTest, CredentialsAreMaskedUntestedAndNeverLogged) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    {
        Step08PaymentGateway step(&c, [](bool) {});
        step.show();
        step.choose("netcash");
        ASSERT_TRUE(find<QWidget>(&step, "netcashSection")->isVisible());
        type(&step, "merchantIdField", "NC-77");
        type(&step, "apiKeyField", "API-KEY-SECRET-1");
        type(&step, "secretKeyField", "SECRET-KEY-SECRET-2");
        for (const char *masked : {"apiKeyField", "secretKeyField"})
            EXPECT_EQ(qobject_cast<QLineEdit *>(find<KTextField>(&step, masked)->editor())->echoMode(), QLineEdit::Password);
        step._testConnection();
        EXPECT_TRUE(snacks().contains(Step08PaymentGateway::untestedText()));
        EXPECT_FALSE(snacks().contains("Connection successful!"));
    }
    EXPECT_EQ(c.gatewayApiKey.get(), "API-KEY-SECRET-1");
    const auto rows = Step12ReviewComplete::summary(c)[7];
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].second, "Netcash Only");
    EXPECT_EQ(rows[1].second, "********");
    EXPECT_TRUE(await(c.saveStep(8)));
    EXPECT_FALSE(consoleHasSecret("API-KEY-SECRET-1"));
    EXPECT_FALSE(consoleHasSecret("SECRET-KEY-SECRET-2"));
    EXPECT_FALSE(consoleHasSecret("NC-77"));
}

TEST_F(SetupWizardTest, ReviewRows) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    auto initial = Step12ReviewComplete::summary(c);
    EXPECT_EQ(initial[0][0].second, "No");
    EXPECT_EQ(initial[0][1], std::make_pair(QStringLiteral("Company Reg"), QStringLiteral("Not set")));
    EXPECT_EQ(initial[1][0].second, "January");
    EXPECT_EQ(initial[3][1].second, "Not set");
    EXPECT_EQ(initial[7].size(), 1);
    EXPECT_EQ(initial[8][0].second, "15.0%");
    EXPECT_EQ(initial[10][1].second, "R\u00A00.00");
    c.schoolAddress.set("12 Oak Avenue, Pretoria, Gauteng, 0181 South Africa");
    c.setupBankAccounts.set(js(R"([{"account_name":"Savings","is_primary":0},{"account_name":"Main","is_primary":"1"},{"account_name":"Other","is_primary":true}])"));
    // "Total Monthly" is what is charged each month: an annual, per-term or once-off fee added in
    // read as R 13,000 a month for a school charging R 1,500.
    c.setupFeeStructures.set(js(R"([{"amount":1000,"frequency":"monthly"},{"amount":12000,"frequency":"annual"},
        {"amount":900,"frequency":"term"},{"amount":350,"frequency":"once_off"},{"amount":"500.00","frequency":"monthly"}])"));
    c.openingBalanceRows.set(js(R"([{"balance":500},{"balance":-200}])"));
    const auto rows = Step12ReviewComplete::summary(c);
    EXPECT_EQ(rows[0][2].second, "12 Oak Avenue, Pretoria, Gaute...");
    EXPECT_EQ(rows[3][0].second, "3 account(s)");
    EXPECT_EQ(rows[3][1].second, "Main");
    EXPECT_EQ(rows[5][0].second, "5 fee structure(s)");
    EXPECT_EQ(rows[5][1].second, "R\u00A01500.00");
    EXPECT_EQ(rows[10][1].second, "R\u00A0300.00");
    // A figure in a row that wraps keeps its "R" with the number: in a row too narrow for it the
    // figure stays one line rather than leaving the "R" on a line of its own.
    Step12ReviewComplete review(&c, [](bool) {}, [](int) {});
    auto *total = review.findChild<QLabel *>("review_5_1");
    ASSERT_TRUE(total && total->wordWrap());
    const int oneLine = total->heightForWidth(1000);
    EXPECT_EQ(total->heightForWidth(total->fontMetrics().horizontalAdvance(total->text()) - 4), oneLine);
    // Each section's title reads on its band (the accent over the white card), in every accent.
    review.resize(900, 2400);
    review.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(testutil::faintTexts(&review).join("\n").toStdString(), "");
    EXPECT_EQ(Step09VatSettings::example("15").first, "150.00");
    EXPECT_EQ(Step09VatSettings::example("abc").second, "1150.00");
    EXPECT_EQ(Step09VatSettings::example("0").second, "1000.00");
}

// The review's values had half a section beside a stretch, so "School Template Applied", the
// platform fee and an address cut at 30 letters broke over two lines with room to spare; they
// read on one line, their labels whole beside them.
TEST_F(SetupWizardTest, ReviewValuesReadOnOneLine) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    c.schoolAddress.set("12 Oak Avenue, Pretoria, Gauteng, 0181");
    c.gatewayMode.set(QStringLiteral("both"));
    Step12ReviewComplete review(&c, [](bool) {}, [](int) {});
    review.resize(900, 2600);
    review.show();
    testutil::drainEvents();
    for (const char *name : {"review_0_2", "review_2_1", "review_7_2"}) {
        SCOPED_TRACE(name);
        auto *v = find<QLabel>(&review, name);
        ASSERT_TRUE(v);
        EXPECT_LT(v->height(), 2 * v->fontMetrics().lineSpacing()) << v->text().toStdString();
    }
    for (QLabel *l : review.findChildren<QLabel *>())
        if (l->text() == QLatin1String("Total Outstanding") || l->text() == QLatin1String("Partial Exemption")) {
            EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << l->text().toStdString();
        }
}

// The review's "Accounts" counted a list nothing filled, so a school whose chart the template had
// just made read "0 accounts" as if it had none. It is the school's chart as the backend lists
// it; a chart that could not be read is said to be so, not counted as none.
TEST_F(SetupWizardTest, TheReviewCountsTheSchoolsChartOfAccounts) {
    const char *status = R"({"success":true,"setup_completed":false,"setup_step_completed":11})";
    backend.reply("acc_getAccounts", js(R"({"success":true,"data":[{"id":1,"account_code":"1000","is_header":1},
        {"id":2,"account_code":"1100"},{"id":3,"account_code":"4000"}]})"));
    auto w = open(status);
    ASSERT_TRUE(stepShown(*w, 11, "Step12ReviewComplete"));
    EXPECT_TRUE(testutil::waitUntil([&] { return text(w.get(), "review_2_0") == "3 accounts"; })) << text(w.get(), "review_2_0").toStdString();
    EXPECT_EQ(backend.last("acc_getAccounts")->field("SID"), "77");
    for (const bool refused : {true, false}) {
        Di::resetForTests();
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        if (refused)
            backend.reply("acc_getAccounts", js(R"({"success":false,"desc":"No access"})"));
        else
            backend.replyRaw("acc_getAccounts", 500, "down", "text/plain");
        auto failed = open(status);
        ASSERT_TRUE(stepShown(*failed, 11, "Step12ReviewComplete"));
        EXPECT_TRUE(testutil::waitUntil([&] { return text(failed.get(), "review_2_0") == "Could not be loaded"; }))
            << refused << " " << text(failed.get(), "review_2_0").toStdString();
    }
}

TEST_F(SetupWizardTest, CompletionFromTheReview) {
    QPointer<AccountingSetupWizard> w = onNavigator(open(R"({"success":true,"setup_completed":false,"setup_step_completed":11})"));
    ASSERT_TRUE(stepShown(*w, 11, "Step12ReviewComplete"));
    // Edit jumps without saving.
    find<QPushButton>(w.data(), "editStep_9")->click();
    ASSERT_TRUE(stepShown(*w, 9, "Step10Compliance"));
    EXPECT_EQ(backend.count("acc_saveSetupStep"), 0);
    w->goToStep(11);
    ASSERT_TRUE(stepShown(*w, 11, "Step12ReviewComplete"));
    backend.reply("acc_completeSetup", js(R"({"success":false,"desc":"Steps missing"})"));
    find<KButton>(w.data(), "reviewCompleteButton")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<QWidget>() && KitModal::top<QWidget>()->objectName() == "confirmCompleteDialog"; }));
    KitModal::top<QWidget>()->findChild<QPushButton *>("confirmCompleteOk")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return snacks().contains("Failed to complete setup. Please try again."); }));
    EXPECT_EQ(backend.count("acc_completeSetup"), 1);
    EXPECT_TRUE(routes.isEmpty());
    backend.reply("acc_completeSetup", js(R"({"success":true})"));
    find<KButton>(w.data(), "reviewCompleteButton")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<QWidget>() && KitModal::top<QWidget>()->objectName() == "confirmCompleteDialog"; }));
    KitModal::top<QWidget>()->findChild<QPushButton *>("confirmCompleteOk")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<QWidget>() && KitModal::top<QWidget>()->objectName() == "setupCompleteDialog"; }));
    KitModal::top<QWidget>()->findChild<QPushButton *>("goToDashboard")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return routes.contains("replace /fees_admin_dashboard"); }));
    EXPECT_TRUE(Di::find<AccountingSetupController>().setupCompleted.get());
}

// The review's confirmation and its closing dialog offered their buttons as bare words: the
// confirming "Complete Setup" wears its check and "Go to Dashboard" the dashboard sign.
TEST_F(SetupWizardTest, TheCompletionDialogsButtonsWearTheirIcons) {
    QPointer<AccountingSetupWizard> w = onNavigator(open(R"({"success":true,"setup_completed":false,"setup_step_completed":11})"));
    ASSERT_TRUE(stepShown(*w, 11, "Step12ReviewComplete"));
    backend.reply("acc_completeSetup", js(R"({"success":true})"));
    find<KButton>(w.data(), "reviewCompleteButton")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<QWidget>() && KitModal::top<QWidget>()->objectName() == "confirmCompleteDialog"; }));
    auto *ok = KitModal::top<QWidget>()->findChild<QPushButton *>("confirmCompleteOk");
    EXPECT_TRUE(wearsIcon(ok, 0xe86c, Qt::white));
    ok->click();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<QWidget>() && KitModal::top<QWidget>()->objectName() == "setupCompleteDialog"; }));
    auto *go = KitModal::top<QWidget>()->findChild<QPushButton *>("goToDashboard");
    EXPECT_TRUE(wearsIcon(go, 0xe871, QColor(0xFF3279B6)));
    go->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return routes.contains("replace /fees_admin_dashboard"); }));
}

// "Save & Return" and the review's "Edit" buttons showed their words alone: the save sign and
// the pencil stand before them now.
TEST_F(SetupWizardTest, SaveAndReturnAndEditWearTheirIcons) {
    auto w = open(R"({"success":true,"data":{"setup_completed":true,"setup_step_completed":12}})", Json{{"startStep", 6}});
    ASSERT_TRUE(stepShown(*w, 6, "Step07InvoiceSettings"));
    EXPECT_TRUE(wearsIcon(find<QPushButton>(w.get(), "setupSaveReturn"), 0xe161, QColor(0xFF2E7D32)));
    w->goToStep(11);
    ASSERT_TRUE(stepShown(*w, 11, "Step12ReviewComplete"));
    for (int s = 0; s < 11; ++s)
        EXPECT_TRUE(wearsIcon(find<QPushButton>(w.get(), QStringLiteral("editStep_%1").arg(s)), 0xe3c9, QColor(0xFF3279B6))) << s;
}

// The completion's reply comes while a dialog lies over the wizard: "Setup Complete!" shows over
// that dialog, and its Go to Dashboard leaves the dialog alone instead of replacing it.
TEST_F(SetupWizardTest, GoToDashboardReplacesOnlyTheWizard) {
    QPointer<AccountingSetupWizard> w = onNavigator(open(R"({"success":true,"setup_completed":false,"setup_step_completed":11})"));
    ASSERT_TRUE(stepShown(*w, 11, "Step12ReviewComplete"));
    backend.reply("acc_completeSetup", js(R"({"success":true})"));
    backend.delay("acc_completeSetup", 300);
    find<KButton>(w.data(), "reviewCompleteButton")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<QWidget>() && KitModal::top<QWidget>()->objectName() == "confirmCompleteDialog"; }));
    KitModal::top<QWidget>()->findChild<QPushButton *>("confirmCompleteOk")->click();
    QPointer<QWidget> cover = new QLabel("over");
    fireAndForget(Navigator::instance().showDialog(cover), "cover");
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<QWidget>() && KitModal::top<QWidget>()->objectName() == "setupCompleteDialog"; }));
    KitModal::top<QWidget>()->findChild<QPushButton *>("goToDashboard")->click();
    ASSERT_TRUE(testutil::settle());
    EXPECT_FALSE(routes.contains("replace /fees_admin_dashboard")) << routes.join(",").toStdString();
    EXPECT_EQ(Navigator::instance().topWidget(), cover.data());
    // Back on the wizard, the review's Complete Setup completes nothing a second time.
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().topWidget() == w.data(); }));
    find<KButton>(w.data(), "reviewCompleteButton")->click();
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(Navigator::instance().topWidget(), w.data());
    EXPECT_EQ(backend.count("acc_completeSetup"), 1);
}

TEST_F(SetupWizardTest, WizardCompletionWithoutConfirmation) {
    QPointer<AccountingSetupWizard> w = onNavigator(open(R"({"success":true,"setup_completed":false,"setup_step_completed":11})"));
    ASSERT_TRUE(stepShown(*w, 11, "Step12ReviewComplete"));
    backend.reply("acc_completeSetup", js(R"({"success":false})"));
    mainButton(w.data())->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return snacks().contains("Failed to complete setup"); }));
    EXPECT_TRUE(stepShown(*w, 11, "Step12ReviewComplete"));
    backend.reply("acc_completeSetup", js(R"({"success":true})"));
    mainButton(w.data())->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return routes.contains("replace /fees_admin_dashboard"); }));
    EXPECT_TRUE(snacks().contains("Setup completed successfully!"));
}

// A step save or the completion that got no reply may have been done: the wizard stays where it is
// and says so rather than "Failed". The bank accounts step reads its accounts again, so the next
// save carries them with the ids the backend gave them instead of creating them a second time.
TEST_F(SetupWizardTest, AStepSaveOrCompletionWithNoReplyMayHaveBeenDone) {
    const QString stepNoReply = "No reply came in time: this step may have been saved. Please check it before saving it again.";
    auto w = open(R"({"success":true,"setup_completed":false,"setup_step_completed":3})");
    ASSERT_TRUE(stepShown(*w, 3, "Step04BankAccounts"));
    auto &c = Di::find<AccountingSetupController>();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acc_getBankAccounts") >= 1 && !c.isLoading.get(); }));
    c.addBankAccount(Json{{"account_name", "Main Operating Account"}});
    StandInReply dropped = StandInReply::json(js(R"({"success":true})"));
    dropped.dropConnection = true;
    backend.replySequence("acc_saveSetupStep", {dropped, StandInReply::json(js(R"({"success":true})"))});
    backend.reply("acc_getBankAccounts", js(R"({"success":true,"data":[{"id":9,"account_name":"Main Operating Account"}]})"));
    mainButton(w.get())->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return snacks().contains(stepNoReply); }));
    EXPECT_FALSE(snacks().contains("Failed to save step"));
    EXPECT_TRUE(stepShown(*w, 3, "Step04BankAccounts"));
    EXPECT_EQ(backend.count("acc_saveSetupStep"), 1);
    ASSERT_TRUE(testutil::waitUntil([&] { return c.setupBankAccounts.get().dump() == R"([{"id":9,"account_name":"Main Operating Account"}])"; }));
    mainButton(w.get())->click();
    ASSERT_TRUE(stepShown(*w, 4, "Step05FeeCategories"));
    EXPECT_EQ(parseJson(backend.last("acc_saveSetupStep")->field("data").toUtf8())["bank_accounts"].dump(),
              R"([{"id":9,"account_name":"Main Operating Account"}])");

    QPointer<AccountingSetupWizard> review = onNavigator(open(R"({"success":true,"setup_completed":false,"setup_step_completed":11})"));
    ASSERT_TRUE(stepShown(*review, 11, "Step12ReviewComplete"));
    backend.dropConnection("acc_completeSetup");
    mainButton(review.data())->click();
    ASSERT_TRUE(testutil::waitUntil([&] {
        return snacks().contains("No reply came in time: the setup may have been completed. Please check the accounting dashboard "
                                 "before completing it again.");
    }));
    EXPECT_FALSE(snacks().contains("Failed to complete setup"));
    EXPECT_TRUE(stepShown(*review, 11, "Step12ReviewComplete"));
    EXPECT_FALSE(routes.contains("replace /fees_admin_dashboard"));
    EXPECT_EQ(backend.count("acc_completeSetup"), 1);

    // "Save & Return" in a reconfigure stays on the wizard with the same word.
    auto again = open(R"({"success":true,"data":{"setup_completed":true,"setup_step_completed":12}})", Json{{"startStep", 7}});
    ASSERT_TRUE(stepShown(*again, 7, "Step08PaymentGateway"));
    find<QRadioButton>(again.get(), "gateway_manual")->click();
    backend.replySequence("acc_saveSetupStep", {dropped});
    const int saves = backend.count("acc_saveSetupStep");
    find<QPushButton>(again.get(), "setupSaveReturn")->click();
    ASSERT_TRUE(testutil::waitUntil([&] {
        return snacks().contains("No reply came in time: the settings may have been saved. Please check them before saving them again.");
    }));
    EXPECT_FALSE(snacks().contains("Failed to save settings"));
    EXPECT_FALSE(snacks().contains("Settings saved successfully!"));
    EXPECT_EQ(backend.count("acc_saveSetupStep"), saves + 1);
    EXPECT_TRUE(stepShown(*again, 7, "Step08PaymentGateway"));
}

// While the wizard saves a step or completes, the step takes no input: the review's own button
// cannot complete a second time, and nothing typed meanwhile is counted as saved by a save that
// did not carry it.
TEST_F(SetupWizardTest, TheStepTakesNoInputWhileASaveOrTheCompletionRuns) {
    QPointer<AccountingSetupWizard> w = onNavigator(open(R"({"success":true,"setup_completed":false,"setup_step_completed":11})"));
    ASSERT_TRUE(stepShown(*w, 11, "Step12ReviewComplete"));
    backend.reply("acc_completeSetup", js(R"({"success":true})"));
    backend.hold("acc_completeSetup"); // out while the review's own button is pressed
    mainButton(w.data())->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return w->isSaving(); }));
    EXPECT_FALSE(w->stepScreen()->isEnabled());
    find<KButton>(w.data(), "reviewCompleteButton")->click();
    testutil::drainEvents();
    EXPECT_FALSE(KitModal::top<QWidget>() && KitModal::top<QWidget>()->objectName() == "confirmCompleteDialog");
    backend.release("acc_completeSetup");
    ASSERT_TRUE(testutil::waitUntil([&] { return routes.contains("replace /fees_admin_dashboard"); }));
    EXPECT_EQ(backend.count("acc_completeSetup"), 1);
    Navigator::instance().back();
    ASSERT_TRUE(closed(w));

    auto first = open(R"({"success":true,"setup_completed":false,"setup_step_completed":0})");
    ASSERT_TRUE(stepShown(*first, 0, "Step01SchoolDetails"));
    backend.hold("acc_saveSetupStep");
    mainButton(first.get())->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return first->isSaving(); }));
    EXPECT_FALSE(first->stepScreen()->isEnabled());
    backend.release("acc_saveSetupStep");
    ASSERT_TRUE(stepShown(*first, 1, "Step02FinancialYear"));
    EXPECT_TRUE(first->stepScreen()->isEnabled());
}
// Save & Return and the completion end after a wait (the saves, then a short pause): by then the
// user may have opened a dialog over the wizard or gone on to another page. That stays open; the
// wizard closes, or gives its place to the dashboard, only while it is the top entry.
TEST_F(SetupWizardTest, AWaitEndingUnderADialogOrAnotherPageLeavesThemOpen) {
    // Save & Return closes through the real navigator (the recorder would close nothing); the
    // completion's replacement is read from the recorder.
    const AppNavigation::Backend recorder = AppNavigation::install({});
    AppNavigation::install(recorder);
    struct Case {
        const char *name;
        bool complete; // the completion, else Save & Return
        bool page;     // another page over the wizard, else a dialog
    };
    const Case cases[] = {
        {"save and return under a dialog", false, false},
        {"save and return under another page", false, true},
        {"completion under a dialog", true, false},
        {"completion under another page", true, true},
    };
    backend.reply("acc_completeSetup", js(R"({"success":true})"));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        toaster.shown.clear();
        routes.clear();
        if (k.complete)
            AppNavigation::install(recorder);
        else
            useRealNavigator();
        QPointer<AccountingSetupWizard> w =
            k.complete ? onNavigator(open(R"({"success":true,"setup_completed":false,"setup_step_completed":11})"))
                       : onNavigator(open(R"({"success":true,"data":{"setup_completed":true,"setup_step_completed":12}})",
                                          Json{{"startStep", 6}}));
        ASSERT_TRUE(stepShown(*w, k.complete ? 11 : 6, k.complete ? "Step12ReviewComplete" : "Step07InvoiceSettings"));
        const int depth = Navigator::instance().depth();
        if (k.complete) {
            backend.delay("acc_completeSetup", 300);
            mainButton(w.data())->click();
        } else {
            type(w.data(), "invoicePrefixField", k.page ? "PG/" : "DL/");
            backend.delay("acc_saveSetupStep", 300);
            find<QPushButton>(w.data(), "setupSaveReturn")->click();
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return w->isSaving(); }));
        QPointer<QWidget> over;
        if (k.page) {
            (void)Navigator::instance().push([&over] {
                auto *p = new QLabel("another page");
                over = p;
                return p;
            });
        } else {
            auto *content = new QLabel("a dialog");
            over = content;
            (void)Navigator::instance().showDialog(content);
        }
        ASSERT_TRUE(over);
        const char *done = k.complete ? "Setup completed successfully!" : "Settings saved successfully!";
        ASSERT_TRUE(testutil::waitUntil([&] { return snacks().contains(done) && !w->isSaving(); }));
        ASSERT_TRUE(testutil::settle());
        EXPECT_TRUE(over);
        EXPECT_EQ(Navigator::instance().topWidget(), over.data());
        EXPECT_EQ(Navigator::instance().depth(), depth + 1);
        EXPECT_TRUE(w);
        EXPECT_FALSE(routes.contains("replace /fees_admin_dashboard"));
        // Closing what was opened over it shows the wizard again, which sends nothing more: the
        // same press again saved the settings, or completed the setup, a second time.
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().topWidget() == w.data(); }));
        const char *action = k.complete ? "acc_completeSetup" : "acc_saveSetupStep";
        const int sent = backend.count(action);
        if (k.complete) {
            mainButton(w.data())->click();
            EXPECT_TRUE(mainButton(w.data())->options().disabled);
        } else {
            find<QPushButton>(w.data(), "setupSaveReturn")->click();
            EXPECT_FALSE(find<QPushButton>(w.data(), "setupSaveReturn")->isEnabled());
        }
        ASSERT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(backend.count(action), sent);
        EXPECT_FALSE(w->isSaving());
        Navigator::instance().back();
        ASSERT_TRUE(closed(w));
    }
}

// The "Setup Complete!" dialog leads to the dashboard only through its button: closed otherwise
// (as when signing out clears the stack under it) it replaces no page.
TEST_F(SetupWizardTest, TheSetupCompleteDialogClosedOtherwiseOpensNoDashboard) {
    QPointer<AccountingSetupWizard> w = onNavigator(open(R"({"success":true,"setup_completed":false,"setup_step_completed":11})"));
    ASSERT_TRUE(stepShown(*w, 11, "Step12ReviewComplete"));
    backend.reply("acc_completeSetup", js(R"({"success":true})"));
    find<KButton>(w.data(), "reviewCompleteButton")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<QWidget>() && KitModal::top<QWidget>()->objectName() == "confirmCompleteDialog"; }));
    KitModal::top<QWidget>()->findChild<QPushButton *>("confirmCompleteOk")->click();
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<QWidget>() && KitModal::top<QWidget>()->objectName() == "setupCompleteDialog"; }));
    Navigator::instance().back(); // closes the dialog with no result
    ASSERT_TRUE(testutil::waitUntil([&] { return Navigator::instance().topWidget() == w.data(); }));
    ASSERT_TRUE(testutil::settle());
    EXPECT_FALSE(routes.contains("replace /fees_admin_dashboard"));
    EXPECT_TRUE(Di::find<AccountingSetupController>().setupCompleted.get());
}

// A chosen file is decoded and split away from the window's thread: until its rows are in, the
// step says it is importing and Choose File is off; then the preview and the notice are as before.
TEST_F(SetupWizardTest, AnOpeningBalanceFileIsReadAwayFromTheWindow) {
    QByteArray csv = "Learner Number,Name,Balance\n";
    constexpr int kRows = 5000;
    for (int i = 1; i <= kRows; ++i)
        csv += QByteArray::number(i) + ",Learner " + QByteArray::number(i) + ",\"R 1,250.00\"\n";
    Plugins::registerPlugin<IFilePicker>(std::make_shared<OneFile>(PickedFile{"balances.csv", "/tmp/balances.csv", csv.size(), csv}));
    auto &c = sharedAccountingController<AccountingSetupController>();
    Step11OpeningBalances step(&c, [](bool) {});
    step.show();
    step.selectMethod("csv");
    auto picking = step._pickFile();
    ASSERT_TRUE(find<KButton>(&step, "chooseFileButton"));
    EXPECT_EQ(find<KButton>(&step, "chooseFileButton")->text(), "Importing...");
    EXPECT_FALSE(find<KButton>(&step, "chooseFileButton")->isEnabled());
    EXPECT_TRUE(step.previewRows().empty());
    await(std::move(picking));
    EXPECT_EQ(step.previewRows().size(), size_t(kRows));
    EXPECT_EQ(step.previewRows()[0].dump(), R"({"learner_number":"1","learner_name":"Learner 1","balance":1250.0})");
    EXPECT_TRUE(snacks().contains("Loaded 5000 records from balances.csv"));
    EXPECT_EQ(find<KButton>(&step, "chooseFileButton")->text(), "Choose File");
    EXPECT_EQ(text(&step, "selectedFile"), "✓ Selected: balances.csv");

    // Next pressed while a file is being read: its rows are previewed on coming back.
    auto w = open(R"({"success":true,"setup_completed":false,"setup_step_completed":10})");
    ASSERT_TRUE(stepShown(*w, 10, "Step11OpeningBalances"));
    auto *shown = qobject_cast<Step11OpeningBalances *>(w->stepScreen());
    ASSERT_TRUE(shown);
    shown->selectMethod("csv");
    auto reading = shown->_pickFile();
    mainButton(w.get())->click();
    ASSERT_TRUE(stepShown(*w, 11, "Step12ReviewComplete"));
    await(std::move(reading));
    find<KButton>(w.get(), "setupBackButton")->click();
    ASSERT_TRUE(stepShown(*w, 10, "Step11OpeningBalances"));
    shown = qobject_cast<Step11OpeningBalances *>(w->stepScreen());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->previewRows().size(), size_t(kRows));
    ASSERT_TRUE(find<QTableView>(shown, "previewTable"));
    EXPECT_EQ(find<KButton>(shown, "chooseFileButton")->text(), "Choose File");
}

// A file dialog that fails says the file could not be read (or names the dialog this computer
// lacks), not the dialog's own text with its path, which goes to the console.
TEST_F(SetupWizardTest, AnOpeningBalanceFileThatCannotBeReadIsSaidInWords) {
    const struct {
        PluginError thrown;
        const char *said;
    } cases[] = {{PluginError(PluginError::kFailed, QStringLiteral("could not read /home/finance/balances.csv: Permission denied")),
                  "Error loading file: Could not read file data"},
                 {PluginError::unavailable(QStringLiteral("file dialog")), "Error loading file: File dialog is not available on this platform"}};
    auto &c = sharedAccountingController<AccountingSetupController>();
    for (const auto &k : cases) {
        SCOPED_TRACE(k.said);
        toaster.shown.clear();
        Plugins::registerPlugin<IFilePicker>(std::make_shared<FailingPicker>(k.thrown));
        Step11OpeningBalances step(&c, [](bool) {});
        step.show();
        step.selectMethod("csv");
        await(step._pickFile());
        EXPECT_EQ(snacks(), QStringList{k.said});
        EXPECT_TRUE(consoleHas(QString::fromUtf8(k.thrown.what())));
    }
}

// The preview and the imported balances show every row's cells as before; a row's Delete, clicked
// or reached with Enter, removes that row.
TEST_F(SetupWizardTest, OpeningBalanceTablesShowTheRowsAndDeleteFromTheirLastColumn) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    Step11OpeningBalances step(&c, [](bool) {});
    step.resize(900, 900);
    step.show();
    step.selectMethod("csv");
    await(step.loadFile("balances.csv", "Learner Number,Name,Balance\n001,Ann,\"R 1,500.00\"\n002,,(150.00)\n"));
    auto cells = [](QTableView *table, int row) {
        QStringList out;
        for (int column = 0; column < table->model()->columnCount(); ++column)
            out << table->model()->index(row, column).data().toString();
        return out.join(QLatin1Char('|'));
    };
    auto headers = [](QTableView *table) {
        QStringList out;
        for (int column = 0; column < table->model()->columnCount(); ++column)
            out << table->model()->headerData(column, Qt::Horizontal).toString();
        return out.join(QLatin1Char('|'));
    };
    QTableView *preview = find<QTableView>(&step, "previewTable");
    ASSERT_TRUE(preview);
    EXPECT_EQ(headers(preview), "Learner #|Name|Balance");
    EXPECT_EQ(preview->model()->rowCount(), 2);
    EXPECT_EQ(cells(preview, 0), "001|Ann|R\u00A01500.00");
    EXPECT_EQ(cells(preview, 1), "002||R\u00A0-150.00");

    step._importPreviewData();
    QTableView *balances = find<QTableView>(&step, "balancesTable");
    ASSERT_TRUE(balances);
    EXPECT_EQ(headers(balances), "#|Learner #|Name|Balance|");
    EXPECT_EQ(cells(balances, 0), "1|001|Ann|R\u00A01500.00|Delete");
    EXPECT_EQ(cells(balances, 1), "2|002|Unknown|R\u00A0-150.00|Delete");
    EXPECT_EQ(balances->model()->index(0, 4).data(Qt::ToolTipRole).toString(), "Delete this opening balance");
    QTest::mouseClick(balances->viewport(), Qt::LeftButton, {}, balances->visualRect(balances->model()->index(0, 3)).center());
    EXPECT_EQ(c.openingBalanceRows.get().size(), 2u); // the balance itself deletes nothing
    QTest::mouseClick(balances->viewport(), Qt::LeftButton, {}, balances->visualRect(balances->model()->index(0, 4)).center());
    ASSERT_EQ(c.openingBalanceRows.get().size(), 1u);
    balances = find<QTableView>(&step, "balancesTable");
    ASSERT_TRUE(balances);
    EXPECT_EQ(cells(balances, 0), "1|002|Unknown|R\u00A0-150.00|Delete");
    balances->setFocus();
    balances->setCurrentIndex(balances->model()->index(0, 4));
    QTest::keyClick(balances, Qt::Key_Return);
    EXPECT_TRUE(c.openingBalanceRows.get().empty());
    EXPECT_FALSE(find<QTableView>(&step, "balancesTable"));
}

// Enter on a row's Delete took the table away as the balances were shown again, leaving the
// keyboard on no control; it stays on the new table, on the Delete of the row taking the deleted
// one's place (the one before it for the last row), and goes to Add once none is left.
TEST_F(SetupWizardTest, AnOpeningBalanceDeletedFromTheKeyboardKeepsItOnTheTable) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    Step11OpeningBalances step(&c, [](bool) {});
    step.resize(900, 900);
    step.show();
    QApplication::setActiveWindow(&step);
    step.selectMethod("manual");
    c.openingBalanceRows.set(js(R"([{"learner_number":"001","balance":100.0},{"learner_number":"002","balance":200.0},
                                    {"learner_number":"003","balance":300.0}])"));
    testutil::drainEvents();
    const struct {
        int row;         // the row whose Delete gets Enter
        int current;     // the row the keyboard is on after it, -1: off the table
        const char *left;
    } steps[] = {{1, 1, "001, 003"}, {1, 0, "001"}, {0, -1, ""}};
    for (const auto &st : steps) {
        SCOPED_TRACE(st.row);
        QTableView *table = find<QTableView>(&step, "balancesTable");
        ASSERT_TRUE(table);
        ASSERT_TRUE(testutil::giveKeyboard(table));
        table->setCurrentIndex(table->model()->index(st.row, 4));
        QTest::keyClick(table, Qt::Key_Return);
        QStringList left;
        for (const Json &e : c.openingBalanceRows.get())
            left << QString::fromStdString(e.value("learner_number", std::string()));
        EXPECT_EQ(left.join(", ").toStdString(), st.left);
        testutil::drainEvents();
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        if (st.current < 0) {
            EXPECT_EQ(focus->objectName().toStdString(), "manualAddButton");
            continue;
        }
        EXPECT_EQ(focus, find<QTableView>(&step, "balancesTable"));
        EXPECT_EQ(find<QTableView>(&step, "balancesTable")->currentIndex(),
                  find<QTableView>(&step, "balancesTable")->model()->index(st.current, 4));
    }
}

// Rows without a learner number are left out of the preview, and the user is told how many and
// which, on the snack bar and on the preview itself.
TEST_F(SetupWizardTest, OpeningBalanceRowsWithoutALearnerNumberAreCountedAndNamed) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    Step11OpeningBalances step(&c, [](bool) {});
    step.show();
    step.selectMethod("csv");
    await(step.loadFile("balances.csv", "Learner Number,Name,Balance\n001,Ann,100\n,Ben,200\n003,Cara,300\n  ,Dan,50\n,,\n"));
    EXPECT_EQ(step.previewRows().size(), 2u);
    const QString left = "2 rows were left out because they have no learner number (rows 3, 5).";
    EXPECT_TRUE(snacks().contains("Loaded 2 records from balances.csv. " + left)) << snacks().join("\n").toStdString();
    EXPECT_EQ(text(&step, "rowsWithoutLearner"), left);
    EXPECT_FALSE(find<QLabel>(&step, "skippedRows"));
    EXPECT_EQ(testutil::accessibilityProblems(&step).join("\n").toStdString(), "");
    // A file whose only row has no learner number names it in the failure.
    await(step.loadFile("none.csv", "Learner Number,Balance\n,100\n"));
    EXPECT_TRUE(snacks().contains("Error loading file: No valid data rows found in the file. "
                                  "1 row was left out because it has no learner number (row 2)."));
    EXPECT_EQ(step.previewRows().size(), 2u); // the earlier preview stays
    // Importing the preview clears the note with it; a file with every learner number says nothing.
    step._importPreviewData();
    EXPECT_FALSE(find<QLabel>(&step, "rowsWithoutLearner"));
    await(step.loadFile("all.csv", "Learner Number,Balance\n001,100\n"));
    EXPECT_TRUE(snacks().contains("Loaded 1 records from all.csv"));
    EXPECT_FALSE(find<QLabel>(&step, "rowsWithoutLearner"));
}

// A file read into the preview and not imported is still there after Next and Back: the method,
// the file, the rows and the note on rows left out.
TEST_F(SetupWizardTest, AnOpeningBalancePreviewSurvivesLeavingTheStep) {
    auto w = open(R"({"success":true,"setup_completed":false,"setup_step_completed":10})");
    ASSERT_TRUE(stepShown(*w, 10, "Step11OpeningBalances"));
    auto *step = qobject_cast<Step11OpeningBalances *>(w->stepScreen());
    ASSERT_TRUE(step);
    step->selectMethod("csv");
    await(step->loadFile("balances.csv", "Learner Number,Name,Balance\n001,Ann,100\n,Ben,200\n002,Cara,300\n"));
    ASSERT_EQ(step->previewRows().size(), 2u);
    mainButton(w.get())->click();
    ASSERT_TRUE(stepShown(*w, 11, "Step12ReviewComplete"));
    find<KButton>(w.get(), "setupBackButton")->click();
    ASSERT_TRUE(stepShown(*w, 10, "Step11OpeningBalances"));
    step = qobject_cast<Step11OpeningBalances *>(w->stepScreen());
    ASSERT_TRUE(step);
    EXPECT_EQ(step->previewRows().size(), 2u);
    ASSERT_TRUE(find<QRadioButton>(step, "method_csv"));
    EXPECT_TRUE(find<QRadioButton>(step, "method_csv")->isChecked());
    EXPECT_EQ(text(step, "selectedFile"), "✓ Selected: balances.csv");
    auto *table = find<QTableView>(step, "previewTable");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(text(step, "rowsWithoutLearner"), "1 row was left out because it has no learner number (row 3).");
    // Imported, it is gone from the preview for good.
    find<KButton>(step, "importAllButton")->click();
    EXPECT_EQ(sharedAccountingController<AccountingSetupController>().openingBalanceRows.get().size(), 2u);
    mainButton(w.get())->click();
    ASSERT_TRUE(stepShown(*w, 11, "Step12ReviewComplete"));
    find<KButton>(w.get(), "setupBackButton")->click();
    ASSERT_TRUE(stepShown(*w, 10, "Step11OpeningBalances"));
    EXPECT_TRUE(qobject_cast<Step11OpeningBalances *>(w->stepScreen())->previewRows().empty());
    EXPECT_FALSE(find<QTableView>(w->stepScreen(), "previewTable"));
}
// A file still being read when another school was chosen: the wizard dropped what it held of it
// for the last school, and the new school is not told it was loaded.
TEST_F(SetupWizardTest, AnOpeningBalanceFileReadAfterASchoolSwitchIsNotToldThere) {
    auto w = open(R"({"success":true,"setup_completed":false,"setup_step_completed":10})");
    ASSERT_TRUE(stepShown(*w, 10, "Step11OpeningBalances"));
    QPointer<Step11OpeningBalances> step = qobject_cast<Step11OpeningBalances *>(w->stepScreen());
    ASSERT_TRUE(step);
    step->selectMethod("csv");
    QByteArray csv = "Learner Number,Balance\n";
    for (int i = 1; i <= 50000; ++i)
        csv += QByteArray::number(i) + ",\"R 1,250.00\"\n";
    backend.delay("acc_getSetupStatus", 10000); // the new school's step is not shown before the read ends
    toaster.shown.clear();
    auto reading = step->loadFile("balances.csv", csv);
    signIn(QString::fromLatin1(kToken), QStringLiteral("88"));
    sharedAccountingController<AccountingSetupController>().forgetSchool(); // what a school switch does
    await(std::move(reading));
    ASSERT_TRUE(step); // still there, under the progress indicator
    EXPECT_EQ(snacks(), QStringList());
    EXPECT_FALSE(find<QTableView>(step, "previewTable"));
    backend.delay("acc_getSetupStatus", 0);
}

// In a small window a long file name stays within its card (over two lines, said whole to a
// screen reader), and the preview and the entries give learners' names the room other columns took.
TEST_F(SetupWizardTest, AnOpeningBalanceFileAndItsNamesFitASmallWindow) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    Step11OpeningBalances step(&c, [](bool) {});
    step.resize(800, 600);
    step.show();
    step.selectMethod("csv");
    const QString file = "Opening_balances_exported_from_Sage_Pastel_for_the_2027_school_year_final_version_3.csv";
    const QString name = "Annabel Catherine van der Westhuizen";
    await(step.loadFile(file, "Learner Number,Name,Balance\n001," + name.toUtf8() + ",\"R 1,500.00\"\n"));
    // The step's layouts settle over several turns of the event loop (each nested layout asks its
    // parent's in turn): the check waits for them, not for a fixed time a busy machine overruns.
    EXPECT_TRUE(testutil::waitUntil([&] { return testutil::cutTexts(&step).isEmpty(); }))
        << testutil::cutTexts(&step).join("\n").toStdString();
    ASSERT_TRUE(find<QLabel>(&step, "selectedFile"));
    EXPECT_EQ(find<QLabel>(&step, "selectedFile")->accessibleName(), "✓ Selected: " + file);
    QTableView *preview = find<QTableView>(&step, "previewTable");
    ASSERT_TRUE(preview);
    EXPECT_TRUE(testutil::waitUntil(
        [&] { return preview->horizontalHeader()->sectionSize(1) >= preview->fontMetrics().horizontalAdvance(name); }))
        << preview->horizontalHeader()->sectionSize(1);
    step._importPreviewData();
    const auto nameColumnFits = [&] {
        QTableView *balances = find<QTableView>(&step, "balancesTable");
        return balances && balances->horizontalHeader()->sectionSize(2) >= balances->fontMetrics().horizontalAdvance(name);
    };
    EXPECT_TRUE(testutil::waitUntil(nameColumnFits));
}

// A retention stepper pressed from the keyboard up to its limit turns off: the keyboard goes to
// the other button of its row, never on to the next row, where the next Space changed the next
// period (plus at 10 years went on to the Payments' minus).
TEST_F(SetupWizardTest, ARetentionStepperAtItsLimitKeepsTheKeyboardInItsRow) {
    auto &c = sharedAccountingController<AccountingSetupController>();
    c.invoiceRetentionYears.set(9);
    c.paymentRetentionYears.set(2);
    Step10Compliance step(&c, [](bool) {});
    step.resize(900, 1400);
    step.show();
    QCoreApplication::processEvents();
    const struct {
        const char *button, *then;
        Rx<qint64> *value;
        qint64 limit;
    } cases[] = {
        {"invoiceRetentionPlus", "invoiceRetentionMinus", &c.invoiceRetentionYears, 10},
        {"paymentRetentionMinus", "paymentRetentionPlus", &c.paymentRetentionYears, 1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.button);
        auto *pressed = find<QPushButton>(&step, k.button);
        ASSERT_TRUE(pressed);
        pressed->setFocus(Qt::TabFocusReason);
        const qint64 invoices = c.invoiceRetentionYears.get(), payments = c.paymentRetentionYears.get();
        QTest::keyClick(pressed, Qt::Key_Space);
        EXPECT_EQ(k.value->get(), k.limit);
        EXPECT_FALSE(pressed->isEnabled());
        QWidget *focus = step.window()->focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_EQ(focus->objectName().toStdString(), k.then);
        // The next Space moves this row's period back, and no other.
        QTest::keyClick(focus, Qt::Key_Space);
        EXPECT_EQ(c.invoiceRetentionYears.get(), invoices);
        EXPECT_EQ(c.paymentRetentionYears.get(), payments);
    }
    EXPECT_EQ(c.auditLogRetentionYears.get(), 3);
}
} // namespace setup_wizard_test
