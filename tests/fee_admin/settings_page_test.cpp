// The fee settings page: load, edit and save, the VAT number rule on the page, and that a failed
// load keeps saving off until a retry succeeds.
#include "fee_admin_world.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>

#include "accessibility_audit.h"
#include "controllers/forms/k_text_controller.h"
#include "ui/navigator.h"
#include "views/fee_admin/fees_admin_settings.h"
#include "widgets/input/k_text_field.h"
#include "widgets/static/loading_indicator.h"

class SettingsPageTest : public FeeAdminTest {};

TEST_F(SettingsPageTest, LoadsEditsAndSavesInTheFieldOrder) {
    backend.reply("fees_getSettings", ok(Json{{"payment_terms", "Pay by the 7th."}, {"vat_registered", 1}, {"vat_number", "412 345 6789"},
                                              {"company_registration", "NPC 2001/1"}, {"bank_details", "Bank, 123"}, {"default_vat_rate", 15},
                                              {"netcash_service_key", "secret-key"}}));
    backend.reply("fees_updateSettings", ok(Json{{"saved", true}}));
    auto page = open<FeesAdminSettings>();
    EXPECT_TRUE(page->isLoaded());
    EXPECT_EQ(page->paymentNotice()->text(), "Pay by the 7th.");
    EXPECT_EQ(page->paymentMethods()->text(), "Credit Card, Debit Card, EFT, Cash");
    EXPECT_TRUE(page->vatRegistered());
    EXPECT_EQ(page->vatNumber()->text(), "412 345 6789"); // a stored number keeps its blanks until edited
    EXPECT_EQ(page->physicalAddress()->text(), "");
    EXPECT_EQ(page->vatRate()->text(), "15.0");
    EXPECT_TRUE(page->saveButton()->isEnabled());

    page->invoiceFooter()->setText("Thank you");
    page->paymentMethods()->setText("Cash only");
    await(page->saveSettings());
    EXPECT_EQ(ownFields("fees_updateSettings"),
              (Fields{{"SID", "77"}, {"school_id", "77"}, {"payment_terms", "Pay by the 7th."}, {"vat_registered", "1"},
                      {"vat_number", "412 345 6789"}, {"company_registration", "NPC 2001/1"}, {"physical_address", ""},
                      {"bank_details", "Bank, 123"}, {"invoice_footer", "Thank you"}, {"default_vat_rate", "15.0"}}));
    EXPECT_EQ(toaster.shown.last().title, "Success");
    EXPECT_EQ(toaster.shown.last().message, "Settings saved successfully!");
    EXPECT_EQ(toaster.shown.last().position, ToastRequest::Position::Top);
    EXPECT_EQ(backend.count("fees_getSettings"), 1); // no reload after a save
}

TEST_F(SettingsPageTest, EmptyReplyShowsDefaultsAndAbsentNoticeIsTheDefaultSentence) {
    backend.reply("fees_getSettings", ok(Json{{"default_vat_rate", 14.75}, {"vat_registered", "1"}}));
    auto page = open<FeesAdminSettings>();
    EXPECT_EQ(page->paymentNotice()->text(), "All payments must be made before the 5th of each month.");
    EXPECT_FALSE(page->vatRegistered()); // only 1 or true counts
    EXPECT_FALSE(page->vatNumberField()->isEnabled());
    EXPECT_EQ(page->vatRate()->text(), "14.75");
}

// Saving other settings sends the stored VAT registration back as it was, the text "1" too; only
// the switch changes it.
TEST_F(SettingsPageTest, UnchangedSaveKeepsTheStoredVatRegistration) {
    backend.reply("fees_updateSettings", ok(Json{{"saved", true}}));
    struct Case {
        Json stored;
        const char *sent;
    } cases[] = {{Json("1"), "1"}, {Json(1), "1"}, {Json(true), "1"}, {Json("0"), "0"}, {Json(0), "0"}, {Json(), "0"}};
    for (const Case &c : cases) {
        Json settings{{"invoice_footer", "Thanks"}, {"vat_number", "4123456789"}};
        if (!c.stored.is_null())
            settings["vat_registered"] = c.stored;
        backend.reply("fees_getSettings", ok(settings));
        auto page = open<FeesAdminSettings>();
        page->invoiceFooter()->setText("Thank you");
        await(page->saveSettings());
        EXPECT_EQ(sent("fees_updateSettings", "vat_registered"), c.sent) << c.stored.dump();
        EXPECT_EQ(sent("fees_updateSettings", "invoice_footer"), "Thank you") << c.stored.dump();
    }
    // The switch used after a load of "1": what it shows is sent.
    backend.reply("fees_getSettings", ok(Json{{"vat_registered", "1"}, {"vat_number", "4123456789"}}));
    auto page = open<FeesAdminSettings>();
    page->setVatRegistered(true);
    page->setVatRegistered(false);
    await(page->saveSettings());
    EXPECT_EQ(sent("fees_updateSettings", "vat_registered"), "0");
}

TEST_F(SettingsPageTest, VatNumberRuleOnThePage) {
    backend.reply("fees_getSettings", ok(Json{{"vat_registered", true}}));
    auto page = open<FeesAdminSettings>();
    struct Case {
        const char *typed, *kept, *error;
    } cases[] = {{"412345678", "412345678", "VAT number must be 10 digits"},
                 {"41 2345 6789 99", "4123456789", ""},
                 {"VAT no. 4123456789", "4123456789", ""},
                 {"abc", "", ""}};
    auto *line = page->vatNumberField()->findChild<QLineEdit *>();
    ASSERT_TRUE(line);
    for (const Case &c : cases) {
        line->clear();
        line->insert(QString::fromLatin1(c.typed)); // a paste
        EXPECT_EQ(page->vatNumber()->text(), c.kept) << c.typed;
        EXPECT_EQ(page->vatNumberError(), c.error) << c.typed;
    }
    // A key typed into a full number changes nothing: cut back to ten, the number lost its last
    // digit and still passed as a valid VAT number.
    line->clear();
    line->insert(QStringLiteral("4123456789"));
    line->setCursorPosition(2);
    QTest::keyClick(line, Qt::Key_9);
    EXPECT_EQ(page->vatNumber()->text(), "4123456789");
    EXPECT_EQ(line->text(), "4123456789");
    EXPECT_EQ(line->cursorPosition(), 2);
    page->vatNumber()->setText("412345678");
    await(page->saveSettings());
    EXPECT_EQ(lastToast(), "Validation Error: Please enter a valid 10-digit VAT number");
    EXPECT_EQ(backend.count("fees_updateSettings"), 0);

    page->setVatRegistered(false);
    EXPECT_EQ(page->vatNumberError(), "");
    page->vatRate()->setText("");
    await(page->saveSettings());
    EXPECT_EQ(lastToast(), "Validation Error: Please enter a valid VAT rate, such as 15.0");
    EXPECT_EQ(backend.count("fees_updateSettings"), 0);

    auto *rate = page->vatRateField()->findChild<QLineEdit *>();
    ASSERT_TRUE(rate);
    rate->insert("15,5");
    EXPECT_EQ(page->vatRate()->text(), "15");
    await(page->saveSettings());
    EXPECT_EQ(sent("fees_updateSettings", "vat_registered"), "0");
    EXPECT_EQ(sent("fees_updateSettings", "vat_number"), "412345678"); // not checked while not registered
    EXPECT_EQ(sent("fees_updateSettings", "default_vat_rate"), "15");
}

TEST_F(SettingsPageTest, VatRateAbove100IsRefused) {
    backend.reply("fees_getSettings", ok(Json{{"default_vat_rate", 15}}));
    backend.reply("fees_updateSettings", ok(Json{{"saved", true}}));
    auto page = open<FeesAdminSettings>();
    auto *rate = page->vatRateField()->findChild<QLineEdit *>();
    ASSERT_TRUE(rate);
    struct Case {
        const char *typed;
        bool sent;
    } cases[] = {{"150", false}, {"100.01", false}, {"100", true}, {"0", true}};
    for (const Case &c : cases) {
        const int before = backend.count("fees_updateSettings");
        rate->clear();
        rate->insert(QString::fromLatin1(c.typed));
        await(page->saveSettings());
        EXPECT_EQ(backend.count("fees_updateSettings"), before + (c.sent ? 1 : 0)) << c.typed;
        if (c.sent)
            EXPECT_EQ(sent("fees_updateSettings", "default_vat_rate"), c.typed);
        else
            EXPECT_EQ(lastToast(), "Validation Error: Please enter a VAT rate of 100 or less") << c.typed;
    }
}

// A VAT number or rate refused was said only at the top, with the keyboard left on Save: the field
// refused takes the keyboard and a screen reader hears the reason there; what was typed stays.
TEST_F(SettingsPageTest, ARefusedVatFieldTakesTheKeyboardAndSaysWhy) {
    backend.reply("fees_getSettings", ok(Json{{"vat_registered", 1}, {"vat_number", "4123456789"}, {"default_vat_rate", 15}}));
    auto page = open<FeesAdminSettings>();
    const struct {
        const char *what, *number, *rate;
        KTextField *field;
        QString reason;
    } cases[] = {
        {"a short VAT number", "412345678", "15", page->vatNumberField(), "Please enter a valid 10-digit VAT number"},
        {"no rate", "4123456789", "", page->vatRateField(), "Please enter a valid VAT rate, such as 15.0"},
        {"a rate over 100", "4123456789", "150", page->vatRateField(), "Please enter a VAT rate of 100 or less"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        page->setVatRegistered(true);
        page->vatNumber()->setText(QString::fromLatin1(c.number));
        page->vatRate()->setText(QString::fromLatin1(c.rate));
        auto *save = page->findChild<QAbstractButton *>("feeSettingsSave");
        ASSERT_TRUE(save);
        save->setFocus(Qt::TabFocusReason);
        await(page->saveSettings());
        EXPECT_EQ(lastToast(), QStringLiteral("Validation Error: ") + c.reason);
        QWidget *editor = c.field->editor();
        EXPECT_EQ(editor->window()->focusWidget(), editor);
        EXPECT_EQ(editor->accessibleDescription(), c.reason);
        EXPECT_EQ(page->vatRate()->text(), QString::fromLatin1(c.rate));
    }
    EXPECT_EQ(backend.count("fees_updateSettings"), 0);
}

// A failed load must never let a save overwrite the stored details with the form's defaults.
TEST_F(SettingsPageTest, FailedLoadKeepsSavingOffUntilARetryLoads) {
    backend.reply("fees_getSettings", Json{{"success", false}, {"desc", "Server busy"}});
    auto page = open<FeesAdminSettings>();
    EXPECT_FALSE(page->isLoaded());
    EXPECT_TRUE(toastTexts().contains("Error: Failed to load settings"));
    EXPECT_FALSE(page->saveButton()->isEnabled());
    EXPECT_TRUE(page->retryButton()->isVisibleTo(page.get()));
    await(page->saveSettings());
    EXPECT_EQ(backend.count("fees_updateSettings"), 0);

    backend.reply("fees_getSettings", ok(Json{{"vat_number", "4123456789"}, {"bank_details", "Real bank"}}));
    page->retryButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return page->isLoaded() && !page->isLoading(); }));
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_EQ(page->bankDetails()->text(), "Real bank");
    EXPECT_FALSE(page->retryButton()->isVisibleTo(page.get()));
}

// While the settings are read, in the smallest window the program supports, the spinner stands
// in the window: it stood at the middle of the hidden form's height, at the window's bottom edge
// or below it, and the page looked empty.
TEST_F(SettingsPageTest, TheSpinnerIsInTheWindowWhileTheSettingsAreRead) {
    backend.hold("fees_getSettings");
    FeesAdminSettings page;
    page.resize(800, 544);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getSettings") == 1; }));
    testutil::drainEvents();
    QWidget *spinner = page.findChild<LoadingIndicator *>();
    ASSERT_TRUE(spinner && spinner->isVisible());
    const QRect at(spinner->mapTo(&page, QPoint(0, 0)), spinner->size());
    EXPECT_TRUE(page.rect().contains(at)) << at.y();
    EXPECT_FALSE(spinner->visibleRegion().isEmpty());
    backend.release("fees_getSettings");
    EXPECT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
}

// Retry pressed from the keyboard: the spinner takes the form's place, and the keyboard went on to
// whatever Qt found next; it waits on the page, is back on Retry when the read fails again and
// stays on the page when the settings come.
TEST_F(SettingsPageTest, RetryPressedFromTheKeyboardKeepsTheKeyboardOnThePage) {
    backend.reply("fees_getSettings", Json{{"success", false}, {"desc", "Server busy"}});
    QPointer<FeesAdminSettings> page;
    Navigator::instance().push([&page] { return page = new FeesAdminSettings; });
    ASSERT_TRUE(testutil::waitUntil([&] { return page && !page->isLoading() && page->retryButton()->isVisible(); }));
    for (const bool loads : {false, true}) {
        SCOPED_TRACE(loads ? "loads" : "fails again");
        if (loads)
            backend.reply("fees_getSettings", ok(Json{{"bank_details", "Real bank"}}));
        backend.delay("fees_getSettings", 200);
        page->retryButton()->setFocus();
        ASSERT_EQ(window.focusWidget(), page->retryButton());
        QTest::keyClick(page->retryButton(), Qt::Key_Space);
        ASSERT_TRUE(page->isLoading());
        EXPECT_EQ(window.focusWidget(), page.get());
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
        QCoreApplication::processEvents();
        if (loads)
            EXPECT_EQ(window.focusWidget(), page.get());
        else
            EXPECT_EQ(window.focusWidget(), page->retryButton());
    }
}

// A body that is not JSON is a refusal too, never a map of blank settings to save over the real ones.
TEST_F(SettingsPageTest, TextBodyOnLoadIsAFailedLoad) {
    struct Case {
        const char *name, *body, *type;
    } cases[] = {
        {"warning before the JSON", R"(<b>Warning</b>: Undefined index {"success":true,"data":{"bank_details":"Real bank"}})",
         "text/html"},
        {"plain error", "Internal error", "text/plain"},
    };
    for (const Case &c : cases) {
        backend.reset();
        toaster.shown.clear();
        backend.replyRaw("fees_getSettings", 200, QByteArray(c.body), QByteArray(c.type));
        auto page = open<FeesAdminSettings>();
        EXPECT_FALSE(page->isLoaded()) << c.name;
        EXPECT_TRUE(toastTexts().contains("Error: Failed to load settings")) << c.name;
        EXPECT_FALSE(page->saveButton()->isEnabled()) << c.name;
        EXPECT_TRUE(page->retryButton()->isVisibleTo(page.get())) << c.name;
        await(page->saveSettings());
        EXPECT_EQ(backend.count("fees_updateSettings"), 0) << c.name;
    }
}

TEST_F(SettingsPageTest, FailedSaveKeepsTheValuesAndSaysSo) {
    backend.reply("fees_getSettings", ok(Json{{"bank_details", "Bank"}}));
    backend.reply("fees_updateSettings", refusal("Not allowed"));
    auto page = open<FeesAdminSettings>();
    page->bankDetails()->setText("New bank");
    await(page->saveSettings());
    EXPECT_EQ(lastToast(), "Error: Failed to save settings");
    EXPECT_EQ(page->bankDetails()->text(), "New bank");
    EXPECT_FALSE(page->isSaving());
    EXPECT_EQ(page->saveButton()->text(), "Save Settings");

    // No reply in time: the settings may have been saved; no "Failed".
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.reply("fees_updateSettings", ok(Json{{"bank_details", "New bank"}}));
    backend.delay("fees_updateSettings", 900);
    await(page->saveSettings());
    EXPECT_EQ(lastToast(), "Error: No reply came in time: saving the settings may still be running. Please check whether it "
                           "finished before running it again.");
    EXPECT_EQ(page->bankDetails()->text(), "New bank");
    EXPECT_FALSE(page->isSaving());
}

TEST_F(SettingsPageTest, PageIsUsableWithAScreenReaderAndTheKeyboard) {
    backend.reply("fees_getSettings", ok(Json{{"vat_registered", 1}}));
    auto page = open<FeesAdminSettings>();
    EXPECT_EQ(testutil::accessibilityProblems(page.get()).join("\n").toStdString(), "");
}

// Save Settings pressed from the keyboard is off while the save is out: the keyboard waits beside
// it instead of going on to a field (which the next Space typed into), and is back on it after
// the save, saved or refused.
TEST_F(SettingsPageTest, SavePressedFromTheKeyboardKeepsTheKeyboardThroughTheSave) {
    backend.reply("fees_getSettings", ok(Json{{"payment_terms", "Pay by the 7th."}, {"default_vat_rate", 15}}));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QPointer<FeesAdminSettings> page;
    Navigator::instance().push([&page] { return page = new FeesAdminSettings; });
    ASSERT_TRUE(testutil::waitUntil([&] { return page && page->isLoaded() && page->saveButton()->isVisible(); }));
    for (const Json &reply : {ok(Json{{"saved", true}}), refusal("Locked")}) {
        backend.reply("fees_updateSettings", reply);
        backend.delay("fees_updateSettings", 200);
        const int sent = backend.count("fees_updateSettings");
        QPushButton *save = page->saveButton();
        save->setFocus();
        ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == save; }));
        QTest::keyClick(save, Qt::Key_Space);
        ASSERT_TRUE(page->isSaving());
        QWidget *waiting = QApplication::focusWidget();
        ASSERT_TRUE(waiting);
        QTest::keyClick(waiting, Qt::Key_Space); // a second press while the save is out reaches no field
        ASSERT_TRUE(testutil::waitUntil([&] { return !page || (backend.count("fees_updateSettings") == sent + 1 && !page->isSaving()); }));
        QCoreApplication::processEvents();
        ASSERT_TRUE(page) << "the second Space left the page";
        EXPECT_EQ(QApplication::focusWidget(), save) << reply.dump();
        EXPECT_EQ(page->paymentNotice()->text(), "Pay by the 7th.");
    }
}

// The page left (Back) while a save is out: its outcome is still told once, and nothing of it
// after a sign-out or under another school chosen meanwhile.
TEST_F(SettingsPageTest, ASaveAnsweredAfterThePageHasGoneIsToldOnlyToWhoSentIt) {
    struct Case {
        const char *what;
        Json reply;
        Then then;
        const char *told; // nullptr: nothing of it is said
    } cases[] = {
        {"saved", ok(Json{{"saved", true}}), Stays, "Success: Settings saved successfully!"},
        {"refused", refusal("Locked"), Stays, "Error: Failed to save settings"},
        {"saved, signed out", ok(Json{{"saved", true}}), SignedOut, nullptr},
        {"refused, another school", refusal("Locked"), OtherSchool, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        backend.reply("fees_getSettings", ok(Json{{"payment_terms", "Pay by the 7th."}}));
        backend.reply("fees_updateSettings", c.reply);
        backend.hold("fees_updateSettings"); // answered only once the page has gone (and the session or school)
        auto page = open<FeesAdminSettings>();
        const int before = backend.count("fees_updateSettings");
        fireAndForget(page->saveSettings(), "save");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_updateSettings") == before + 1; }));
        toaster.shown.clear();
        page.reset(); // Back while the save is out
        expectToldAfterLeaving(c.then, c.told, {"Settings saved", "Failed to save settings"}, "fees_updateSettings");
    }
}

// Another school chosen (or another session signed in) with the settings still shown: Save wrote
// the last school's bank details and VAT number over the new school's, a load answered after the
// change showed the last school's, and a save answered after it said 'Settings saved
// successfully!' there. Nothing is sent or told now; the page offers Retry, which reads the
// school selected now.
TEST_F(SettingsPageTest, SettingsOfAnotherSchoolAreNeitherSavedOverItNorTold) {
    enum Then { Save, LoadAnsweredLate, SaveAnsweredLate };
    const std::pair<Then, const char *> steps[] = {{Save, "save"}, {LoadAnsweredLate, "load answered late"}, {SaveAnsweredLate, "save answered late"}};
    for (const auto &[then, what] : steps) {
        SCOPED_TRACE(what);
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        backend.reset();
        backend.reply("fees_getSettings", ok(Json{{"bank_details", "School A bank"}, {"default_vat_rate", 15}}));
        backend.reply("fees_updateSettings", ok(Json{{"saved", true}}));
        std::unique_ptr<FeesAdminSettings> page;
        if (then == LoadAnsweredLate) {
            backend.hold("fees_getSettings"); // answered only after the switch
            page = std::make_unique<FeesAdminSettings>();
            page->show();
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getSettings") == 1; }));
        } else {
            page = open<FeesAdminSettings>();
            ASSERT_TRUE(page->isLoaded());
        }
        toaster.shown.clear();
        if (then == SaveAnsweredLate) {
            backend.hold("fees_updateSettings"); // answered only after the switch
            fireAndForget(page->saveSettings(), "save");
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_updateSettings") == 1; }));
        }
        signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        backend.release("fees_getSettings");
        backend.release("fees_updateSettings");
        const int saves = backend.count("fees_updateSettings");
        if (then != SaveAnsweredLate)
            ASSERT_TRUE(testutil::settle());
        else
            ASSERT_TRUE(testutil::waitUntil([&] { return !page->isSaving(); }));
        await(page->saveSettings());
        EXPECT_EQ(backend.count("fees_updateSettings"), saves);
        EXPECT_FALSE(page->isLoaded());
        EXPECT_FALSE(page->saveButton()->isEnabled());
        EXPECT_TRUE(page->retryButton()->isVisibleTo(page.get()));
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join(" | ").toStdString();

        backend.delay("fees_getSettings", 0);
        backend.reply("fees_getSettings", ok(Json{{"bank_details", "School B bank"}}));
        page->retryButton()->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return page->isLoaded(); }));
        EXPECT_EQ(sent("fees_getSettings", "SID"), "78");
        EXPECT_EQ(page->bankDetails()->text(), "School B bank");
    }
}
