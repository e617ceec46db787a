/*
 * Checks the app's language support at three levels: the catalogue of texts, the controller that
 * picks and applies a language, and the service that fetches language files. The catalogue tests
 * call it directly; the other two run against the fixture's scripted backend, its recorded toasts
 * and the key-value store. The controller starts its work when it is registered, so those tests
 * prepare the store, the device locale and the replies first and then wait for start-up to finish.
 * Merged texts, stored keys and language files outlive a single object, so tests that repeat a
 * start-up clear or rewrite them between passes.
 */
#include <QFile>

#include "controllers/settings/localization_controller.h"
#include "l10n/dynamic_localization.h"
#include "services/settings/language_download_service.h"
#include "settings_fixture.h"
#include "widgets/kit_env.h"

using L = AppLocalizations;

TEST(AppLocalizationsTest, TextsAndMessagesInEachLanguage) {
    struct Row {
        const char *locale;
        QString selectLanguage, status, payNow, inDays, allProducts;
    };
    // The locale is passed as written here: "af_ZA" must find the Afrikaans texts although it
    // carries a region. Three of the columns are messages, so these rows also check where each
    // language puts the value, such as "in 3 days" against "ezinsukwini ezingu-3".
    const QList<Row> rows{
        {"en", "Select Language", "Status", "Pay Now (R12.50)", "in 3 days", "All Books products"},
        {"af_ZA", "Kies Taal", "Status", "Betaal Nou (R12.50)", "oor 3 dae", "Alle Books produkte"},
        {"zu", "Khetha Ulimi", "Isimo", "Khokha Manje (R12.50)", "ezinsukwini ezingu-3", "Wonke ama-Books products"},
    };
    for (const Row &r : rows) {
        const L loc = L::lookup(QString::fromLatin1(r.locale));
        EXPECT_EQ(loc.selectLanguage(), r.selectLanguage) << r.locale;
        EXPECT_EQ(loc.status(), r.status) << r.locale;
        EXPECT_EQ(loc.payNow("12.50"), r.payNow) << r.locale;
        EXPECT_EQ(loc.inDays("3"), r.inDays) << r.locale;
        EXPECT_EQ(loc.allCategoryProducts("Books"), r.allProducts) << r.locale;
    }
    // An unsupported locale is answered with false here but with an exception by lookup(), so code
    // holding an arbitrary locale has to ask isSupported() first or catch std::invalid_argument.
    EXPECT_TRUE(L::isSupported("af_ZA"));
    EXPECT_FALSE(L::isSupported("xh"));
    EXPECT_THROW(L::lookup("fr"), std::invalid_argument);
}

TEST(AppLocalizationsTest, StartUpTextsAndUnknownKeys) {
    EXPECT_EQ(L(L::Language::Zu).loadingApplication(), "Kulayisha uhlelo...");
    EXPECT_EQ(L(L::Language::Zu).pleaseWait(), "Sicela ulinde...");
    EXPECT_EQ(L(L::Language::Af).loadingApplication(), "Laai toepassing...");
    // An unknown key gives no text and does not throw. QString compares null and empty as equal,
    // so this holds for either.
    EXPECT_EQ(L(L::Language::Af).text(QStringLiteral("noSuchKey")), QString());
}

// Every text and message of the catalogue is given in each shipped language: one left empty
// would show in English on a screen that is otherwise translated. Messages keep their value in
// every language.
TEST(AppLocalizationsTest, EveryShippedLanguageCoversEveryText) {
    // The text array is in the order English, Afrikaans, isiZulu, the same order as the macro
    // arguments below and the languages list. Changing one order alone would report gaps under the
    // wrong language.
    struct Row {
        const char *key;
        const char *text[3];
        bool message;
    };
    // Each list is included with its macro defined to produce one row per entry, and #key turns
    // the key into its printable name. An entry added to either list is therefore checked here
    // without touching the test.
    const Row rows[] = {
#define L10N_TEXT(key, en, af, zu) {#key, {en, af, zu}, false},
#include "l10n/app_texts.inc"
#undef L10N_TEXT
#define L10N_MESSAGE(key, en, af, zu) {#key, {en, af, zu}, true},
#include "l10n/app_messages.inc"
#undef L10N_MESSAGE
    };
    const char *const languages[] = {"English", "Afrikaans", "isiZulu"};
    QStringList missing;
    for (const Row &r : rows) {
        for (int l = 0; l < 3; ++l) {
            // Trimming makes a text of spaces count as missing, just like an empty one. A message
            // must also hold "%1", since without the placeholder its value would have nowhere to
            // go.
            const QString t = QString::fromUtf8(r.text[l]).trimmed();
            if (t.isEmpty() || (r.message && !t.contains(QLatin1String("%1"))))
                missing << QStringLiteral("%1 (%2)").arg(QLatin1String(r.key), QLatin1String(languages[l]));
        }
    }
    // Gaps are gathered first and reported together, as in "status (isiZulu), payNow (Afrikaans)",
    // so one run names them all.
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
    // The rows come straight from the two lists, so a differing count means that the catalogue's
    // keys and the lists have drifted apart.
    EXPECT_EQ(L::keys().size(), qsizetype(std::size(rows)));
}

// A text given in three languages whose entry for the language in force is empty reads in English,
// wherever it is picked (the kit's own texts, the classroom and marks screens, the catalogue).
TEST(AppLocalizationsTest, AnEmptyTranslationReadsInEnglish) {
    // The first two cases leave the entry of the language in force empty and expect English, not
    // the other translation. The third leaves only isiZulu empty while Afrikaans is in force,
    // which must change nothing, and the last shows that English ignores both translations.
    const struct {
        KitEnv::Language kit;
        L::Language catalogue;
        const char *af, *zu, *shown;
    } cases[] = {
        {KitEnv::Language::Afrikaans, L::Language::Af, "", "Vala", "Close"},
        {KitEnv::Language::Zulu, L::Language::Zu, "Sluit", "", "Close"},
        {KitEnv::Language::Afrikaans, L::Language::Af, "Sluit", "", "Sluit"},
        {KitEnv::Language::English, L::Language::En, "Sluit", "Vala", "Close"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        // The kit asks this provider for its language, while the catalogue is told its language as
        // an argument. Both must pick the same text for the same case.
        KitEnv::setLanguageProvider([&c] { return c.kit; });
        EXPECT_EQ(KitEnv::localized("Close", QString::fromUtf8(c.af), QString::fromUtf8(c.zu)), c.shown);
        EXPECT_EQ(L::inLanguage(c.catalogue, "Close", c.af, c.zu), c.shown);
    }
    // The provider refers to an entry of the local array, so it has to be taken away before this
    // function returns; a later test would otherwise read through a dangling reference.
    KitEnv::setLanguageProvider({});
}

TEST(AppLocalizationsTest, DownloadedTextsMergeOverBuiltInOnes) {
    // Nine entries are offered and three are fit to use: "feedback", "payNow" and "language". Each
    // of the others breaks one rule, and a bad entry is dropped by itself without rejecting the
    // rest.
    const Json data{{"feedback", "Terugvoer (nuut)"},
                    {"payNow", "Betaal (R%1)"},
                    {"inDays", "oor dae"},       // a message without its value is ignored
                    {"unknownKey", "ignored"},
                    {"rateApp", 5},               // not text
                    {"status", "  "},             // blank
                    {"language", QString(L::kMaxMergedTextChars, QLatin1Char('t'))},
                    // Far longer than any text of a control: a page drawing it would stall.
                    {"logout", QString(L::kMaxMergedTextChars + 1, QLatin1Char('x'))},
                    {"needPermission", QString(L::kMaxMergedTextChars, QLatin1Char('y')) + "%1"}};
    // The result is the number of texts taken over, not the number offered.
    EXPECT_EQ(L::mergeLanguageData("af", data), 3);
    const L af(L::Language::Af);
    // The limit is inclusive: a text of exactly kMaxMergedTextChars is taken, while "logout", one
    // character longer, keeps its built-in text.
    EXPECT_EQ(af.language().size(), L::kMaxMergedTextChars);
    EXPECT_EQ(af.logout(), "Meld Af");
    // The placeholder counts towards the length: the filler alone is at the limit and "%1" brings
    // it to two over, so the built-in message stays.
    EXPECT_EQ(af.needPermission("1"), "Jy benodig toestemming van 1");
    EXPECT_EQ(af.feedback(), "Terugvoer (nuut)");
    EXPECT_EQ(af.payNow("5.00"), "Betaal (R5.00)");
    EXPECT_EQ(af.inDays("2"), "oor 2 dae");
    EXPECT_EQ(af.rateApp(), "Gradeer Toepassing");
    EXPECT_EQ(af.status(), "Status");
    EXPECT_EQ(L(L::Language::En).feedback(), "Feedback"); // other languages untouched
    // The object made before this call shows the built-in text after it, so merged texts are
    // looked up at each read and not copied into the object. They are shared state, and leaving
    // them in place would alter the Afrikaans texts seen by later tests.
    L::clearMerged("af");
    EXPECT_EQ(af.feedback(), "Terugvoer");
}

TEST(DynamicLocalizationTest, MenuNames) {
    const L en(L::Language::En), af(L::Language::Af), zu(L::Language::Zu);
    // Names are translated for English too: the backend's "School management" and "Learner Sign
    // Out" become the app's own spelling, "School Management" and "Learner Signout".
    EXPECT_EQ(DynamicLocalization::translateMenuName("School management", af), "Skoolbestuur");
    EXPECT_EQ(DynamicLocalization::translateMenuName("School management", en), "School Management");
    EXPECT_EQ(DynamicLocalization::translateMenuName("Learner Sign Out", en), "Learner Signout");
    for (const L &loc : {en, af, zu}) {
        // The match is exact in case and spaces. "School management" is known, but "School
        // Management", "books" and "Books " with its trailing space are not, and come back as they
        // were sent in all three languages.
        for (const char *asSent : {"School Management", "books", "Books ", "Unknown Menu"})
            EXPECT_EQ(DynamicLocalization::translateMenuName(QString::fromLatin1(asSent), loc), QString::fromLatin1(asSent));
        EXPECT_EQ(DynamicLocalization::translateMenuName("CPTD", loc), "CPTD");
    }
}

// Runs the controller with a scripted backend and a device locale that each test can choose. A
// test sets the store, the device and the replies before it calls start(), because start-up reads
// them.
class LocalizationControllerTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        // Start-up may ask for the offered languages, so a reply is in place before any controller
        // exists. The list is empty, and a test that needs entries replaces it.
        backend.reply("getAvailableLanguages", Json{{"success", true}, {"languages", Json::array()}});
        // The provider reads the member when it is called, so a test may still change the device
        // locale after SetUp() as long as it does so before start().
        LocalizationController::setDeviceLocaleProvider([this] { return device; });
    }
    void TearDown() override {
        // The provider holds a pointer to this fixture and must go before the fixture is
        // destroyed.
        LocalizationController::setDeviceLocaleProvider({});
        SettingsFixture::TearDown();
    }
    LocalizationController &start() {
        auto &c = Di::putPermanent<LocalizationController>();
        // Registering the controller sets its start-up going, and the wait lets the stored or
        // device language settle before a test looks at it. EXPECT is used because ASSERT cannot
        // leave a function that returns a value.
        EXPECT_TRUE(testutil::waitUntil([&] { return c.startupDone(); }, testutil::scaledWaitMs(8000)));
        return c;
    }
    std::optional<QLocale> device = QLocale(QLocale::English);
};

TEST_F(LocalizationControllerTest, SwitchesLiveAndStoresTheChoice) {
    auto &c = start();
    EXPECT_EQ(L::of().selectLanguage(), "Select Language");
    // The awaited call ends before the switch does: the new code is already current, but
    // isChangingLanguage stays true until the texts follow. Texts, store and toast are therefore
    // checked after the wait below.
    testutil::await(c.changeLanguage("af"));
    EXPECT_EQ(c.currentLanguageCode(), "af"); // lists show it at once
    EXPECT_TRUE(c.isChangingLanguage.get());
    ASSERT_TRUE(testutil::waitUntil([&] { return !c.isChangingLanguage.get(); }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(L::of().selectLanguage(), "Kies Taal");
    EXPECT_EQ(KvStore::instance().getString("SELECTED_LANGUAGE"), "af");
    ASSERT_FALSE(toaster.shown.isEmpty());
    EXPECT_EQ(toaster.shown.last().title, "✅ Afrikaans");
    EXPECT_EQ(toaster.shown.last().message, "Taal suksesvol verander");

    // The language in force again: nothing but a console line.
    const int toasts = toaster.shown.size();
    testutil::await(c.changeLanguage("af"));
    EXPECT_FALSE(c.isChangingLanguage.get());
    // The count is compared with the one taken just before the call, since the first switch has
    // already left toasts behind.
    EXPECT_EQ(toaster.shown.size(), toasts);
}

TEST_F(LocalizationControllerTest, UnofferedLanguageFallsBackToEnglishWithoutTouchingTheStore) {
    KvStore::instance().setString("SELECTED_LANGUAGE", "zu");
    auto &c = start();
    // Establishes that the stored isiZulu was really in force, so that the English seen later
    // comes from the refused "fr" and not from a start-up that never applied anything.
    EXPECT_EQ(c.appliedLocale.get().language(), QLocale::Zulu);
    testutil::await(c.changeLanguage("fr"));
    EXPECT_TRUE(toastTitled("Language Temporarily Disabled"));
    // At the bottom for 5 seconds, on 90 % red, after a warning sign.
    ASSERT_FALSE(toaster.shown.isEmpty());
    const ToastRequest &disabled = toaster.shown.last();
    EXPECT_EQ(disabled.message, "The language \"fr\" is temporarily disabled due to technical issues. Please use English, "
                                "Afrikaans, or Zulu.");
    EXPECT_EQ(disabled.position, ToastRequest::Position::Bottom);
    EXPECT_EQ(disabled.durationMs, 5000);
    // The top byte of the colour is its opacity: 90 % of 255 is 229.5, which rounds to 230, or
    // 0xE6.
    EXPECT_EQ(disabled.argb >> 24, 0xE6u);
    EXPECT_EQ(disabled.icon, char16_t(0xe002)); // "warning"
    EXPECT_EQ(c.appliedLocale.get().language(), QLocale::English);
    // The fallback applies to the running app alone. The user's last valid choice stays stored,
    // and start-up reads that key.
    EXPECT_EQ(KvStore::instance().getString("SELECTED_LANGUAGE"), "zu");
}

TEST_F(LocalizationControllerTest, StoredLanguageNoLongerOfferedResetsToEnglish) {
    KvStore::instance().setString("SELECTED_LANGUAGE", "xh");
    auto &c = start();
    EXPECT_EQ(c.currentLanguageCode(), "en");
    // The toast is waited for because it need not have been shown by the time start-up reports
    // that it is done.
    EXPECT_TRUE(testutil::waitUntil([&] { return toastTitled("Language Reset"); }));
    // The stored code is kept even though it is not offered, so the reset is a matter of what is
    // applied, not of what is saved.
    EXPECT_EQ(KvStore::instance().getString("SELECTED_LANGUAGE"), "xh");
}

TEST_F(LocalizationControllerTest, DeviceLanguageAppliesWithoutStoring) {
    device = QLocale(QLocale::Afrikaans, QLocale::SouthAfrica);
    auto &c = start();
    EXPECT_EQ(c.appliedLocale.get().language(), QLocale::Afrikaans);
    // A language taken from the device is no choice of the user. Storing it would pin the app to
    // it, since a stored code is what start-up goes by in the other tests.
    EXPECT_FALSE(KvStore::instance().contains("SELECTED_LANGUAGE"));
    EXPECT_FALSE(toastTitled("Language Reset"));
}

TEST_F(LocalizationControllerTest, SearchOverOfferedLanguages) {
    auto &c = start();
    // Reads the codes in list order, so the comparisons below check the order of the results as
    // well as their number.
    auto codes = [&] {
        QStringList out;
        for (const auto &l : c.filteredLanguages.get())
            out << l.languageCode();
        return out;
    };
    // "ZU" shows that case is ignored, and "is" that the names are searched inside as well: it
    // occurs in "English" and at the start of "isiZulu". No match gives an empty list, while an
    // empty query gives every offered language.
    const QList<QPair<QString, QStringList>> cases{
        {"ZU", {"zu"}}, {"a", {"af"}}, {"is", {"en", "zu"}}, {"xyz", {}}, {"", {"en", "af", "zu"}}};
    for (const auto &[query, expected] : cases) {
        c.filterLanguages(query);
        EXPECT_EQ(codes(), expected) << query.toStdString();
    }
    c.filterLanguages("af");
    // Clearing has to do two things: bring back the full list after the search had cut it to
    // Afrikaans, and empty the query itself.
    c.clearSearch();
    EXPECT_EQ(codes(), (QStringList{"en", "af", "zu"}));
    EXPECT_TRUE(c.searchQuery.get().isEmpty());
}

TEST_F(LocalizationControllerTest, DailyLanguageCheckAsksAtMostOnceADay) {
    // One hour since the last check is under a day, so this start must send no request. The time
    // is stored as ISO text with milliseconds, the same format the check at the end parses.
    KvStore::instance().setString("LAST_VERSION_CHECK", Clock::now().addSecs(-3600).toString(Qt::ISODateWithMs));
    start();
    EXPECT_EQ(backend.count("getAvailableLanguages"), 0);
    // Drops the first controller so that the next start() goes through start-up again. The store
    // is written again just after this, and 25 hours makes the check due.
    Di::resetForTests();
    KvStore::instance().setString("LAST_VERSION_CHECK", Clock::now().addSecs(-25 * 3600).toString(Qt::ISODateWithMs));
    start();
    // The backend counts over the whole test, so 1 means none from the first start and one from
    // the second.
    EXPECT_EQ(backend.count("getAvailableLanguages"), 1);
    // An empty answer leaves the time as it was, so the next start asks again.
    EXPECT_GT(QDateTime::fromString(KvStore::instance().getString("LAST_VERSION_CHECK"), Qt::ISODateWithMs)
                  .secsTo(Clock::now()),
              24 * 3600);
}

// The day's check only asks which languages the backend serves: it fetches no language file, and
// the texts of the language in force are the built-in ones whether a file is held or not (the
// backend's own file words some differently: "Kies 'n Taal").
TEST_F(LocalizationControllerTest, DailyCheckFetchesNoFileAndTextsStayBuiltIn) {
    const Json offered{{"success", true},
                       {"languages", Json::array({Json{{"code", "af"}, {"name", "Afrikaans"}, {"nativeName", "Afrikaans"}, {"flag", "ZA"}}})}};
    // The file's words differ from the built-in ones on purpose: if its data reached the
    // catalogue, the last two expectations would see "Terugvoer v4" and "Kies 'n Taal".
    const Json file{{"success", true},
                    {"version", 4},
                    {"data", Json{{"feedback", "Terugvoer v4"}, {"selectLanguage", "Kies 'n Taal"}}}};
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "a file held" : "no file held");
        // Both passes must begin alike. The controller, the merged texts, the list of downloads,
        // the versions and the file itself are kept in separate places, so each is cleared; a file
        // left over would turn the first case into the second.
        Di::resetForTests();
        L::clearMerged();
        KvStore::instance().remove("DOWNLOADED_LANGUAGES");
        KvStore::instance().remove("LANGUAGE_VERSIONS");
        QFile::remove(LanguageDownloadService::languageFile("af"));
        backend.reply("getLanguageFile", file);
        // The file is fetched by a separate service that is gone before the controller starts, as
        // if it had been downloaded in an earlier session.
        if (held) {
            LanguageDownloadService earlier;
            ASSERT_TRUE(testutil::await(earlier.downloadLanguage("af")));
        }
        KvStore::instance().setString("SELECTED_LANGUAGE", "af");
        KvStore::instance().setString("LAST_VERSION_CHECK", Clock::now().addSecs(-25 * 3600).toString(Qt::ISODateWithMs));
        backend.reply("getAvailableLanguages", offered);
        // Taken after the optional download above, so that this request is not mistaken for one
        // made by the controller.
        const int before = backend.count("getLanguageFile");
        auto &c = Di::putPermanent<LocalizationController>();
        ASSERT_TRUE(testutil::waitUntil([&] { return c.startupDone(); }, testutil::scaledWaitMs(8000)));
        EXPECT_EQ(c.appliedLocale.get().language(), QLocale::Afrikaans);
        EXPECT_GT(backend.count("getAvailableLanguages"), 0);
        EXPECT_EQ(backend.count("getLanguageFile"), before);
        EXPECT_EQ(L::of().feedback(), "Terugvoer");
        EXPECT_EQ(L::of().selectLanguage(), "Kies Taal");
    }
}

TEST_F(LocalizationControllerTest, AChoiceMadeWhileTheStoredLanguageLoadsIsKept) {
    // The stored isiZulu is applied 100 ms into start-up and made current 200 ms later; Afrikaans
    // is chosen before either step, or between them.
    struct Case {
        const char *name;
        bool afterApplied;
    } cases[] = {{"before isiZulu is applied", false}, {"once isiZulu is applied", true}};
    for (const Case &k : cases) {
        // Each pass needs a fresh start-up, and the previous one leaves traces: a toast that would
        // satisfy the last expectation, and "af" in the store where "zu" is needed.
        Di::resetForTests();
        toaster.shown.clear();
        KvStore::instance().setString("SELECTED_LANGUAGE", "zu");
        auto &c = Di::putPermanent<LocalizationController>();
        // With the flag set, the choice comes after isiZulu is applied but before it is current;
        // without it, the choice follows registration directly.
        if (k.afterApplied) {
            ASSERT_TRUE(testutil::waitUntil([&] { return c.appliedLocale.get().language() == QLocale::Zulu; })) << k.name;
        }
        // Guards the timing of the test: if isiZulu were already current, the choice would no
        // longer overlap with the start-up load and the case would prove nothing.
        ASSERT_EQ(c.currentLanguageCode(), "en") << k.name; // the start-up load is still under way
        testutil::await(c.changeLanguage("af"));
        // Both flags are needed, because two flows are running: the start-up load of isiZulu and
        // the switch to Afrikaans. Checking after only one of them could miss the late step of the
        // load overwriting the choice.
        ASSERT_TRUE(testutil::waitUntil([&] { return c.startupDone() && !c.isChangingLanguage.get(); }, testutil::scaledWaitMs(8000))) << k.name;
        EXPECT_EQ(c.currentLanguageCode(), "af") << k.name;
        EXPECT_EQ(c.appliedLocale.get().language(), QLocale::Afrikaans) << k.name;
        EXPECT_EQ(L::of().selectLanguage(), "Kies Taal") << k.name;
        EXPECT_EQ(KvStore::instance().getString("SELECTED_LANGUAGE"), "af") << k.name;
        EXPECT_TRUE(toastTitled("✅ Afrikaans")) << k.name;
    }
}

// Uses the service on its own, without the controller, so that each request comes from a call in
// the test.
class LanguageDownloadTest : public SettingsFixture {
protected:
    LanguageDownloadService service;
};

TEST_F(LanguageDownloadTest, AvailableLanguagesAreReadLoosely) {
    Json languages = Json::array();
    // Sixty entries go over the limit of fifty. The first four are then replaced by special cases,
    // so "l4" is the first plain one left.
    for (int i = 0; i < 60; ++i)
        languages.push_back(Json{{"code", "l" + std::to_string(i)}, {"name", "N"}, {"nativeName", "N"}, {"flag", "F"}});
    languages[0] = Json{{"code", "xh"}, {"name", "Xhosa"}, {"nativeName", "IsiXhosa"}, {"flag", "🇿🇦"}, {"fileSize", 35000.5}};
    languages[1] = Json{{"code", "st"}, {"name", "Sesotho"}, {"nativeName", "Sesotho"}}; // no flag
    languages[2] = Json{{"code", ""}, {"name", "E"}, {"nativeName", "E"}, {"flag", "F"}};
    // A code sent as a number is accepted and becomes the text "7", which is the key it is looked
    // up by below.
    languages[3] = Json{{"code", 7}, {"name", "N"}, {"nativeName", "N"}, {"flag", "F"}, {"fileSize", 12}, {"isBuiltIn", true}};
    const auto read = LanguageDownloadService::readAvailable(Json{{"success", true}, {"languages", languages}});
    // The limit counts entries read, not entries kept: 50 less 2 is 48. Were the skipped ones made
    // up for by later entries, the size would be 50.
    EXPECT_EQ(read.size(), 48); // the first 50 entries less the two skipped ones
    // A fractional size is not rounded: 35000.5 reads as 40000, whereas the whole number 12
    // further down is taken as it is.
    EXPECT_EQ(read.value("xh").fileSize, 40000);
    EXPECT_FALSE(read.contains("st"));
    EXPECT_EQ(read.value("7").fileSize, 12);
    EXPECT_TRUE(read.value("7").isBuiltIn);
    EXPECT_FALSE(read.contains("l55"));
    // The same list under "success": false gives nothing, so the flag decides before any entry
    // counts.
    EXPECT_TRUE(LanguageDownloadService::readAvailable(Json{{"success", false}, {"languages", languages}}).isEmpty());
}

TEST_F(LanguageDownloadTest, RefusedOrEmptyListLeavesTheCheckTimeUnchanged) {
    backend.reply("getAvailableLanguages", Json{{"success", false}});
    EXPECT_TRUE(testutil::await(service.checkForUpdates()).isEmpty());
    backend.reply("getAvailableLanguages", Json{{"success", true}, {"languages", Json::array()}});
    EXPECT_TRUE(testutil::await(service.checkForUpdates()).isEmpty());
    // Neither a refusal nor an empty list counts as a check. If they wrote the time, the daily
    // limit would hold back the next attempt for a day after a failed one.
    EXPECT_FALSE(KvStore::instance().contains("LAST_VERSION_CHECK"));
    backend.reply("getAvailableLanguages",
                  Json{{"success", true}, {"languages", Json::array({Json{{"code", "af"}, {"name", "A"}, {"nativeName", "A"}, {"flag", "F"}}})}});
    EXPECT_EQ(testutil::await(service.checkForUpdates()).size(), 1);
    EXPECT_TRUE(KvStore::instance().contains("LAST_VERSION_CHECK"));
}

TEST_F(LanguageDownloadTest, DownloadStoresFileAndVersion) {
    // Asked before anything has been fetched: "af" already counts as downloaded without a file,
    // "xh" does not. This answer therefore does not tell whether a file exists; hasLanguageFile()
    // is used for that.
    EXPECT_TRUE(testutil::await(service.isLanguageDownloaded("af")));
    EXPECT_FALSE(testutil::await(service.isLanguageDownloaded("xh")));
    backend.reply("getLanguageFile", Json{{"success", true}, {"version", 4}, {"data", Json{{"feedback", "Terugvoer!"}}}});
    QList<double> progress;
    EXPECT_TRUE(testutil::await(service.downloadLanguage("af", {}, [&](double p) { progress << p; })));
    // The steps are fixed stages and not a share of the bytes received, so the exact comparison of
    // doubles is sound. A successful download ends on 1.0.
    EXPECT_EQ(progress, (QList<double>{0.1, 0.3, 0.7, 1.0}));
    EXPECT_TRUE(QFile::exists(LanguageDownloadService::languageFile("af")));
    EXPECT_EQ(KvStore::instance().getStringList("DOWNLOADED_LANGUAGES"), QStringList{"af"});
    EXPECT_EQ(service.localLanguageVersion("af"), 4);
    EXPECT_EQ(L(L::Language::Af).feedback(), "Terugvoer"); // the file is not read for texts
    // Version 0 stands for "nothing held", which makes the backend send the whole file.
    EXPECT_EQ(backend.requests("getLanguageFile").first().field("version"), "0");

    // The next request sends the stored version; "upToDate" writes nothing.
    backend.reply("getLanguageFile", Json{{"success", true}, {"upToDate", true}});
    EXPECT_TRUE(testutil::await(service.downloadLanguage("af")));
    EXPECT_EQ(backend.requests("getLanguageFile").last().field("version"), "4");
    // An "upToDate" reply carries no version or data, and the download still succeeds with the
    // stored version left at 4.
    EXPECT_EQ(service.localLanguageVersion("af"), 4);

    // A version held without its file (the file removed, or the list of downloads lost) is not
    // sent: the backend's "upToDate" would count the download as done with no file written.
    for (const char *lost : {"file", "list"}) {
        // Converted to QByteArray so that the words are compared; comparing the bare pointers
        // would compare addresses.
        if (QByteArray(lost) == "file")
            QFile::remove(LanguageDownloadService::languageFile("af"));
        else
            KvStore::instance().setStringList("DOWNLOADED_LANGUAGES", {});
        // The last scripted reply was "upToDate", so the full file is put back. The second pass
        // needs it too, after the first has restored both the file and the list.
        backend.reply("getLanguageFile", Json{{"success", true}, {"version", 4}, {"data", Json{{"feedback", "Terugvoer!"}}}});
        EXPECT_TRUE(testutil::await(service.downloadLanguage("af")));
        EXPECT_EQ(backend.requests("getLanguageFile").last().field("version"), "0") << lost;
        EXPECT_TRUE(LanguageDownloadService::hasLanguageFile("af")) << lost;
    }
}

TEST_F(LanguageDownloadTest, BadDataIsRefusedAndReported) {
    struct Case {
        Json reply;
        QString error;
    };
    // The eight characters of {"a":""} are left out of the text, so this one lands exactly on the
    // limit and one more "y" makes the 5,000,001 named in the error.
    const std::string big(5000000 - 8, 'x'); // as {"a":"..."} exactly 5,000,000 characters
    const QList<Case> cases{
        {Json{{"success", true}}, "No language data received"},
        {Json{{"success", true}, {"data", Json::object()}}, "Empty language data received"},
        {Json{{"success", true}, {"data", "Terugvoer!"}}, "Language data is not a map but string"},
        {Json{{"success", true}, {"data", Json::array({"a", "b"})}}, "Language data is not a map but array"},
        {Json{{"success", true}, {"data", Json{{"a", big + "y"}}}}, "Language data too large: 5000001 characters"},
        {Json{{"success", true}, {"data", Json{{"a", "b"}}}, {"version", "v2"}}, "version is not a whole number"},
    };
    // All cases ask for the same language, so each also relies on the failed download before it
    // having released "xh".
    for (const Case &c : cases) {
        backend.reply("getLanguageFile", c.reply);
        QString error;
        // Five-megabyte replies: generous time for a slow, busy machine.
        EXPECT_FALSE(testutil::await(service.downloadLanguage("xh", [&](const QString &e) { error = e; }), testutil::scaledWaitMs(60000)));
        EXPECT_TRUE(error.startsWith("Error processing language data: ")) << error.toStdString();
        EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
        // Nothing stored or counted: the language is fetched again next time.
        EXPECT_FALSE(LanguageDownloadService::hasLanguageFile("xh")) << error.toStdString();
    }
    // A refusal says the backend's reason and stores nothing.
    backend.reply("getLanguageFile", Json{{"success", false}, {"desc", "Language not available"}});
    QString refusal;
    EXPECT_FALSE(testutil::await(service.downloadLanguage("xh", [&](const QString &e) { refusal = e; })));
    EXPECT_EQ(refusal, "Language not available");
    // A refused download leaves the version at 0, as for a language never fetched; any other
    // number would be sent with the next request.
    EXPECT_EQ(service.localLanguageVersion("xh"), 0);
    // The other side of the limit: exactly 5,000,000 characters are accepted.
    backend.reply("getLanguageFile", Json{{"success", true}, {"data", Json{{"a", big}}}});
    EXPECT_TRUE(testutil::await(service.downloadLanguage("xh"), testutil::scaledWaitMs(60000)));
    // Without "version" the time in milliseconds becomes the version.
    EXPECT_GT(service.localLanguageVersion("xh"), 1600000000000LL);
}

TEST_F(LanguageDownloadTest, SecondDownloadOfTheSameLanguageIsRefusedAtOnce) {
    backend.reply("getLanguageFile", Json{{"success", true}, {"data", Json{{"a", "b"}}}});
    // Holds the first reply back so that the download is still running when the second request
    // arrives.
    backend.delay("getLanguageFile", 300);
    // The task starts running when it is called, not when it is awaited, so "xh" is already marked
    // as downloading on the next call.
    auto first = service.downloadLanguage("xh");
    bool called = false;
    EXPECT_FALSE(testutil::await(service.downloadLanguage("xh", [&](const QString &) { called = true; })));
    // The refusal shows only in the false result. A caller that waits for its error callback to
    // learn of it would hear nothing.
    EXPECT_FALSE(called);
    EXPECT_TRUE(testutil::await(std::move(first)));
}

// A language is free for its next download however the last one ended: also when the caller's
// error callback threw out of it, or the service was gone before the reply came.
TEST_F(LanguageDownloadTest, ALanguageIsFreeAgainHoweverItsDownloadEnded) {
    backend.reply("getLanguageFile", Json{{"success", false}, {"desc", "Language not available"}});
    // The refusal makes the service call the callback, and its exception travels through the task
    // to the awaiting caller. The mark on "xh" has to be released on that way out as well.
    EXPECT_ANY_THROW(testutil::await(service.downloadLanguage("xh", [](const QString &) { throw std::runtime_error("caller failed"); })));
    EXPECT_FALSE(service.isDownloading("xh"));
    backend.reply("getLanguageFile", Json{{"success", true}, {"data", Json{{"a", "b"}}}});
    EXPECT_TRUE(testutil::await(service.downloadLanguage("xh"), testutil::scaledWaitMs(60000)));

    backend.delay("getLanguageFile", 200);
    auto gone = std::make_unique<LanguageDownloadService>();
    auto running = gone->downloadLanguage("st");
    ASSERT_TRUE(gone->isDownloading("st"));
    // Destroys the service while its download waits for the reply. The rest of the download must
    // not touch the object any more, yet it still finishes, returns true and writes the file.
    gone.reset();
    EXPECT_TRUE(testutil::await(std::move(running), testutil::scaledWaitMs(60000)));
    EXPECT_TRUE(LanguageDownloadService::hasLanguageFile("st"));
}
