#include <QApplication>
#include <QCheckBox>
#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <algorithm>

#include "answers_util.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/settings/localization_controller.h"
#include "controllers/settings/theme_controller.h"
#include "accessibility_audit.h"
#include "dark_stage.h"
#include "core/async.h"
#include "core/settings.h"
#include "plugins/plugins.h"
#include "recording_url_launcher.h"
#include "settings_fixture.h"
#include "views/help/help_page.h"
#include "views/settings/display_settings_page.h"
#include "views/settings/settings_dialogs.h"
#include "views/settings/language_selection_page.h"
#include "views/settings/localization_demo_page.h"
#include "views/settings/terms_acceptance_page.h"
#include "views/settings/terms_dialog.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_modal.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/help/context_help_button.h"
#include "widgets/settings/dark_mode_prompt_banner.h"
#include "widgets/settings/desktop_download_banner.h"
#include "views/settings/remote_config_notice.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/settings/grouped_settings_menu.h"
#include "widgets/settings/language_row.h"
#include "widgets/settings/language_selector_widget.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/app_style.h"
#include "accessibility_audit.h"

class SettingsPagesTest : public SettingsFixture {
protected:
    // The help page filling `window`, shown at `size` and laid out; null when the window never shows.
    static HelpPage *showHelpPage(QWidget &window, QSize size) {
        window.resize(size);
        auto *l = new QVBoxLayout(&window);
        l->setContentsMargins(0, 0, 0, 0);
        auto *page = new HelpPage();
        l->addWidget(page);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return nullptr;
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return page;
    }
    void SetUp() override {
        SettingsFixture::SetUp();
        backend.reply("getAvailableLanguages", Json{{"success", true}, {"languages", Json::array()}});
        LocalizationController::setDeviceLocaleProvider([] { return QLocale(QLocale::English); });
        host.resize(800, 600);
        Navigator::instance().setHost(&host);
        host.show();
    }
    void TearDown() override {
        LocalizationController::setDeviceLocaleProvider({});
        SettingsFixture::TearDown();
    }
    LocalizationController &localization() {
        auto &c = Di::putPermanent<LocalizationController>();
        EXPECT_TRUE(testutil::waitUntil([&] { return c.startupDone(); }, testutil::scaledWaitMs(8000)));
        return c;
    }
    QWidget host;
};

// The help page's blue banner, "Quorvale Help Center" in white, turned orange lettered in black in
// dark mode; it keeps its blue and white while the page around it turns dark.
TEST_F(SettingsPagesTest, TheHelpBannerKeepsItsBlueInDarkMode) {
    auto &theme = Di::putPermanent<ThemeController>();
    testutil::DarkStage stage;
    auto *page = new HelpPage();
    stage.column->addWidget(page, 1);
    stage.show(QSize(800, 600));
    QCoreApplication::processEvents();
    QWidget *banner = page->findChild<QWidget *>(QStringLiteral("helpBanner"));
    ASSERT_TRUE(banner);
    const auto fill = [&](const QImage &shot) {
        return shot.pixelColor(banner->mapTo(&stage.window, QPoint(banner->width() - 14, banner->height() / 2)) * shot.devicePixelRatio());
    };
    const QColor light = fill(stage.window.grab().toImage());
    EXPECT_GT(light.blue(), light.red() + 60) << light.name().toStdString();
    theme.themeMode.set(ThemeController::Mode::Dark);
    ASSERT_TRUE(stage.overlay->inverting());
    EXPECT_EQ(fill(stage.window.grab().toImage()).name().toStdString(), light.name().toStdString());
    theme.themeMode.set(ThemeController::Mode::Light);
}

TEST_F(SettingsPagesTest, LanguagePageSearchesAndCloses) {
    auto &c = localization();
    LanguageSelectionPage page;
    EXPECT_EQ(page.rows().size(), 3);
    EXPECT_EQ(page.countLine()->text(), "3 languages available");
    EXPECT_EQ(page.rows().first()->endMarkName(), "check");
    EXPECT_EQ(page.rows().last()->endMarkName(), "radio");
    QTest::keyClicks(page.searchField(), "zu");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page.rows().size(), 1);
    EXPECT_EQ(page.countLine()->text(), "1 of 3 languages found");
    page.searchField()->setText("xyz");
    EXPECT_NE(page.emptyState(), nullptr);
    EXPECT_EQ(c.filteredLanguages.get().size(), 0);
    QTest::mouseClick(page.findChild<QToolButton *>("languageSearchClear"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page.rows().size(), 3);
}

TEST_F(SettingsPagesTest, ChoosingALanguageOnThePageClosesItAndSwitches) {
    auto &c = localization();
    fireAndForget(Navigator::instance().push([] { return new QWidget(); }), "base page");
    QPointer<LanguageSelectionPage> page;
    auto opened = Navigator::instance().push([&]() -> QWidget * {
        page = new LanguageSelectionPage();
        return page;
    });
    ASSERT_TRUE(page);
    EXPECT_EQ(Navigator::instance().depth(), 2);
    LanguageRow *af = page->findChild<LanguageRow *>("languageRow_af");
    ASSERT_NE(af, nullptr);
    af->tap();
    EXPECT_TRUE(testutil::waitUntil([&] { return Navigator::instance().depth() == 1; }));
    ASSERT_TRUE(testutil::waitUntil([&] { return !c.isChangingLanguage.get(); }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(c.appliedLocale.get().language(), QLocale::Afrikaans);
    EXPECT_EQ(toaster.shown.last().message, "Taal suksesvol verander");
}

// The page closes itself a moment after the choice, but only while it is on top: a dialog opened
// in that moment stays, and so does the page under it.
TEST_F(SettingsPagesTest, ChoosingALanguageClosesNothingOpenedOverThePage) {
    auto &c = localization();
    fireAndForget(Navigator::instance().push([] { return new QWidget(); }), "base page");
    QPointer<LanguageSelectionPage> page;
    auto opened = Navigator::instance().push([&]() -> QWidget * {
        page = new LanguageSelectionPage();
        return page;
    });
    ASSERT_TRUE(page);
    page->findChild<LanguageRow *>("languageRow_af")->tap();
    auto *over = new QLabel("over");
    QPointer<QLabel> overShown(over);
    fireAndForget(Navigator::instance().showDialog(over), "dialog over");
    ASSERT_TRUE(testutil::waitUntil([&] { return !c.isChangingLanguage.get(); }, testutil::scaledWaitMs(8000)));
    ASSERT_TRUE(testutil::settle());
    EXPECT_TRUE(overShown);
    EXPECT_EQ(Navigator::instance().topWidget(), over);
    EXPECT_TRUE(page);
    EXPECT_EQ(Navigator::instance().depth(), 3);
}

TEST_F(SettingsPagesTest, DemoPageFollowsTheLanguage) {
    auto &c = localization();
    LocalizationDemoPage page;
    EXPECT_EQ(page.titleLabel()->text(), "Settings");
    EXPECT_EQ(page.sampleLines().first(), "• Home");
    auto *card = page.findChild<LanguageSelectorWidget *>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->rows().size(), 3);
    card->findChild<LanguageRow *>("languageRow_zu")->tap();
    // While the change runs every row of the card is inert.
    for (LanguageRow *r : card->rows())
        EXPECT_TRUE(r->inert());
    ASSERT_TRUE(testutil::waitUntil([&] { return !c.isChangingLanguage.get(); }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(page.titleLabel()->text(), "Izilungiselelo");
    EXPECT_TRUE(page.sampleLines().contains("• UMsombuluko"));
    EXPECT_EQ(page.infoLines(), (QStringList{"Current Language Info:", "🇿🇦 IsiZulu (Zulu)", "Code: zu", "Text Direction: LTR"}));
}

TEST_F(SettingsPagesTest, HelpTabsFollowTheRole) {
    // Several roles at the school ("3,2"): the widest of them decides, and no other role adds tabs.
    const QList<QPair<QString, int>> cases{{"1", 4}, {"2", 3}, {"3", 2}, {"0", 1}, {"4", 1}, {"", 1},
                                           {"3,2", 3}, {"2,1", 4}, {"4,3", 2}, {"4,9", 1}, {"11", 1}};
    for (const auto &[role, tabs] : cases)
        EXPECT_EQ(HelpPage::tabsForRole(role).size(), tabs) << role.toStdString();
    auto &channels = Di::putPermanent<ChannelController>();
    ChannelsModel school;
    school.roleId = "3,2";
    channels.selectedChannel.set(school);
    HelpPage page;
    EXPECT_EQ(page.tabs()->count(), 3);
    EXPECT_EQ(page.tabs()->tabText(2), "Teacher Features");

    // A tab's sections are there once it is shown (the page opens with the first tab's alone).
    const auto shows = [&page](int tab, const QString &text) {
        for (const QLabel *l : page.tabs()->widget(tab)->findChildren<QLabel *>())
            if (l->text() == text)
                return true;
        return false;
    };
    EXPECT_TRUE(shows(0, "Welcome to Quorvale"));
    page.tabs()->setCurrentIndex(2);
    EXPECT_TRUE(shows(2, "Class Management"));
    EXPECT_FALSE(shows(1, "Viewing Your Children"));
}

// The support chat of the menu's "Feedback" and the help page is an address the desktop's launcher
// opens (a "whatsapp:" link was refused everywhere, so every user was told WhatsApp was missing):
// the chat host, the support number's digits, the text whole.
TEST_F(SettingsPagesTest, SupportChatIsAnAddressTheDesktopOpens) {
    struct Case {
        const char *number;
        const char *host;
        const char *expectedPath;
    };
    const QList<Case> cases{{"", "", "/27123456789"},
                            {"+27 82 555 0101", "", "/27825550101"},
                            {"+27123456789", "https://chat.example/", "/27123456789"}};
    for (const Case &c : cases) {
        Settings::setOverride("support_whatsapp", QString::fromUtf8(c.number));
        Settings::setOverride("whatsapp_chat_host", QString::fromUtf8(c.host));
        for (const QString &text : {QStringLiteral("Good Day Quorvale,"), QStringLiteral("Good Day Quorvale, I need help with:")}) {
            const QUrl url(GroupedSettingsMenu::supportChatUrl(text));
            EXPECT_TRUE(isLaunchableUrl(url)) << url.toString().toStdString();
            EXPECT_EQ(url.scheme(), "https") << c.number;
            EXPECT_EQ(url.host(), *c.host ? "chat.example" : "wa.me") << c.number;
            EXPECT_EQ(url.path(), QString::fromUtf8(c.expectedPath)) << c.number;
            EXPECT_EQ(QUrlQuery(url).queryItemValue("text", QUrl::FullyDecoded), text) << c.number;
        }
    }
    EXPECT_EQ(QUrlQuery(QUrl(HelpPage::supportChatUrl())).queryItemValue("text", QUrl::FullyDecoded),
              "Good Day Quorvale, I need help with:");
    Settings::setOverride("support_whatsapp", {});
    Settings::setOverride("whatsapp_chat_host", {});
}

// The help tabs take the room the window has: at 1920x1080 they stood at their least height with
// half the window empty below; at 800x600 they keep that height and the page scrolls.
TEST_F(SettingsPagesTest, HelpTabsFillTheWindow) {
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        QWidget window;
        HelpPage *page = showHelpPage(window, size);
        ASSERT_TRUE(page);
        auto *body = page->findChild<QScrollArea *>("appBarBody");
        ASSERT_TRUE(body);
        const int bottom = page->tabs()->mapTo(&window, QPoint(0, page->tabs()->height())).y();
        SCOPED_TRACE(size.height());
        EXPECT_GE(page->tabs()->height(), HelpPage::kMinTabsHeight);
        if (size.height() > 1000) {
            EXPECT_GE(bottom, size.height() - 200); // no empty half below the tabs
            EXPECT_EQ(body->verticalScrollBar()->maximum(), 0); // and no second scrolling around them
        }
    }
}

// Contact Support floats at the window's lower right: it stands clear of the tabs (their scroll
// bar included) in the room left below them, and the page scrolls in the tab alone.
TEST_F(SettingsPagesTest, ContactSupportStandsClearOfTheHelpTabs) {
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        QWidget window;
        HelpPage *page = showHelpPage(window, size);
        ASSERT_TRUE(page);
        auto *contact = page->findChild<QWidget *>("helpContactSupport");
        auto *body = page->findChild<QScrollArea *>("appBarBody");
        ASSERT_TRUE(contact && body);
        const QRect button(contact->mapTo(&window, QPoint(0, 0)), contact->size());
        const QRect tabs(page->tabs()->mapTo(&window, QPoint(0, 0)), page->tabs()->size());
        EXPECT_FALSE(button.intersects(tabs)) << "button " << button.y() << ".." << button.bottom() << ", tabs "
                                              << tabs.y() << ".." << tabs.bottom();
        EXPECT_EQ(body->verticalScrollBar()->maximum(), 0);
    }
}

// A widget of the contact dialog (shown over the page, so found among all widgets) once it is shown.
namespace settings_pages_test {
template <class W>
W *shownNamed(const char *name) {
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            if (auto *found = qobject_cast<W *>(w))
                return found;
    return nullptr;
}
} // namespace settings_pages_test
using settings_pages_test::shownNamed;

// The contact dialog's WhatsApp row: a desktop that cannot open the chat link says so.
TEST_F(SettingsPagesTest, HelpWhatsAppSaysWhenTheChatCannotBeOpened) {
    struct Case {
        const char *name;
        bool launcher;
        bool accept;
        bool told;
    };
    const QList<Case> cases{{"opened", true, true, false}, {"refused", true, false, true}, {"no launcher", false, false, true}};
    for (const Case &c : cases) {
        auto launcher = std::make_shared<RecordingUrlLauncher>();
        launcher->accept = c.accept;
        Plugins::resetForTests();
        if (c.launcher)
            Plugins::registerPlugin<IUrlLauncher>(launcher);
        toaster.shown.clear();
        HelpPage page;
        page.showContactDialog();
        QPushButton *chat = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] { return (chat = shownNamed<QPushButton>("helpWhatsApp")) != nullptr; })) << c.name;
        chat->click();
        const auto told = [this] {
            for (const auto &t : toaster.shown)
                if (t.message == QLatin1String("WhatsApp is not installed on this device"))
                    return true;
            return false;
        };
        if (c.told)
            EXPECT_TRUE(testutil::waitUntil(told)) << c.name;
        else {
            ASSERT_TRUE(testutil::waitUntil([&] { return !launcher->opened.isEmpty(); })) << c.name;
            QCoreApplication::processEvents();
            EXPECT_FALSE(told()) << c.name;
            EXPECT_EQ(launcher->opened.first(), HelpPage::supportChatUrl()) << c.name;
        }
        Navigator::instance().back();
        QCoreApplication::processEvents();
    }
    Plugins::resetForTests();
}

// The contact dialog's support address is selected and copied from the keyboard as with the mouse.
TEST_F(SettingsPagesTest, HelpSupportAddressIsSelectedFromTheKeyboard) {
    HelpPage page;
    page.showContactDialog();
    QLabel *mail = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] { return (mail = shownNamed<QLabel>("helpSupportEmail")) != nullptr; }));
    EXPECT_TRUE(mail->focusPolicy() & Qt::TabFocus);
    mail->setFocus(Qt::TabFocusReason);
    QTest::keySequence(mail, QKeySequence::SelectAll);
    EXPECT_EQ(mail->selectedText(), mail->text());
    EXPECT_FALSE(mail->text().isEmpty());
    Navigator::instance().back();
    QCoreApplication::processEvents();
}

// "Download" on the update offer opens the version's address; when no browser takes it, the user
// is told where to get the update by hand.
TEST_F(SettingsPagesTest, AnUpdateDownloadNoBrowserOpenedSaysWhereToGetIt) {
    const QString told = "The download could not be opened. Please open https://dl.example/q in your browser.";
    struct Case {
        const char *name;
        bool launcher;
        bool accept;
    };
    for (const Case &c : {Case{"opened", true, true}, Case{"refused", true, false}, Case{"no launcher", false, false}}) {
        auto launcher = std::make_shared<RecordingUrlLauncher>();
        launcher->accept = c.accept;
        Plugins::resetForTests();
        if (c.launcher)
            Plugins::registerPlugin<IUrlLauncher>(launcher);
        toaster.shown.clear();
        auto offer = SettingsDialogs::offerUpdate(UpdateInfo{"2.0", QUrl("https://dl.example/q")});
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); })) << c.name;
        Navigator::instance().back(QVariant(true));
        testutil::await(std::move(offer));
        EXPECT_EQ(launcher->opened, c.launcher ? QStringList{"https://dl.example/q"} : QStringList{}) << c.name;
        QStringList messages;
        for (const auto &t : toaster.shown)
            messages << t.message;
        EXPECT_EQ(messages, c.accept ? QStringList{} : QStringList{told}) << c.name;
    }
    Plugins::resetForTests();
}

// A screen reader reads the help page's texts, not its icons' code names ("waving_hand",
// "support_agent"), and the contact dialog by its title.
TEST_F(SettingsPagesTest, HelpIsReadByItsTextsNotItsIconNames) {
    HelpPage page;
    page.resize(800, 600);
    page.show();
    page.showContactDialog();
    QWidget *dialog = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        for (QWidget *w : QApplication::allWidgets())
            if (w->objectName() == QLatin1String("helpWhatsApp") && w->isVisible())
                dialog = w->window();
        return dialog != nullptr;
    }));
    // Every name a screen reader would read under a widget.
    const std::function<void(QAccessibleInterface *, QStringList &, int)> readOut = [&readOut](QAccessibleInterface *a, QStringList &out,
                                                                                             int depth) {
        if (!a || depth > 40 || a->state().invisible)
            return;
        const QString name = a->text(QAccessible::Name).trimmed();
        if (!name.isEmpty())
            out << name;
        for (int i = 0; i < a->childCount(); ++i)
            readOut(a->child(i), out, depth + 1);
    };
    for (QWidget *root : {static_cast<QWidget *>(&page), dialog}) {
        EXPECT_EQ(testutil::accessibilityProblems(root), QStringList());
        QStringList read;
        readOut(QAccessible::queryAccessibleInterface(root), read, 0);
        for (const char *code : {"waving_hand", "explore", "account_circle", "support_agent", "email", "chat", "schedule", "help"})
            EXPECT_FALSE(read.contains(QLatin1String(code))) << code << " in " << read.join('|').toStdString();
    }
    QStringList read;
    readOut(QAccessible::queryAccessibleInterface(dialog), read, 0);
    EXPECT_EQ(read.value(0), "Contact Support");
    Navigator::instance().back();
}

// The help sections' titles are in their colours, on a tint of the same colour, and the step
// numbers white on round badges of those colours: both read there, on every tab, in the help
// dialog too.
TEST_F(SettingsPagesTest, HelpSectionTitlesAndStepNumbersRead) {
    auto &channels = Di::putPermanent<ChannelController>();
    ChannelsModel school;
    school.roleId = "1";
    channels.selectedChannel.set(school);
    HelpPage page;
    page.resize(900, 1800); // a whole section card in view at a time
    page.show();
    QStringList faint;
    for (int tab = 0; tab < page.tabs()->count(); ++tab) {
        page.tabs()->setCurrentIndex(tab);
        auto *scroll = qobject_cast<QScrollArea *>(page.tabs()->widget(tab));
        ASSERT_TRUE(scroll && scroll->widget());
        for (QWidget *card : scroll->widget()->findChildren<QWidget *>("helpSection")) {
            scroll->ensureWidgetVisible(card, 0, 0);
            QCoreApplication::processEvents();
            faint << testutil::faintTexts(&page, card);
        }
    }
    std::unique_ptr<QWidget> dialog(ContextHelpButton::buildHelpDialog(ContextHelp{"Bus", "Routes", {"Add"}, "help", QColor(0x43, 0xA0, 0x47)}, 480));
    dialog->resize(480, 400);
    dialog->show();
    QCoreApplication::processEvents();
    for (const testutil::FaintText &f : testutil::faintTextList(dialog.get()))
        if (f.text == "1")
            faint << "dialog step number at " + QString::number(f.ratio);
    faint.removeDuplicates();
    EXPECT_EQ(faint.join("\n").toStdString(), "");
}

TEST_F(SettingsPagesTest, DisplayPageSetsTheMode) {
    auto &theme = Di::putPermanent<ThemeController>();
    DisplaySettingsPage page;
    EXPECT_TRUE(page.choice("light")->isChecked());
    page.choice("dark")->click();
    EXPECT_EQ(theme.themeMode.get(), ThemeController::Mode::Dark);
    EXPECT_EQ(KvStore::instance().getString("theme_mode_pref"), "dark");
    testutil::await(theme.setMode(ThemeController::Mode::System));
    EXPECT_TRUE(page.choice("system")->isChecked());

    // The row's label chooses as well as its radio (a click there did nothing).
    page.resize(800, 600);
    page.show();
    QLabel *label = nullptr;
    for (auto *l : page.findChildren<QLabel *>())
        if (l->text() == "Light")
            label = l;
    ASSERT_TRUE(label);
    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    EXPECT_EQ(theme.themeMode.get(), ThemeController::Mode::Light);
    EXPECT_TRUE(page.choice("light")->isChecked());
    EXPECT_EQ(KvStore::instance().getString("theme_mode_pref"), "light");
}

// The display page's heading and tip lie on the page's grey-blue background: they read there.
TEST_F(SettingsPagesTest, DisplayPageTextsReadOnThePage) {
    Di::putPermanent<ThemeController>();
    DisplaySettingsPage page;
    page.resize(800, 600);
    page.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(testutil::faintTexts(&page).join("\n").toStdString(), "");
}

// The language lists' secondary lines (the count, "Zulu" under "IsiZulu", the empty search's
// hint) and the chosen language's name read on the page's grey and on the card.
TEST_F(SettingsPagesTest, LanguageListTextsReadOnThePage) {
    localization();
    LanguageSelectionPage page;
    LanguageSelectorWidget card;
    for (QWidget *w : {static_cast<QWidget *>(&page), static_cast<QWidget *>(&card)}) {
        w->resize(800, 600);
        w->show();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(testutil::faintTexts(&page).join("\n").toStdString(), "");
    EXPECT_EQ(testutil::faintTexts(&card).join("\n").toStdString(), "");
    QTest::keyClicks(page.searchField(), "qqq");
    QCoreApplication::processEvents();
    ASSERT_TRUE(page.rows().isEmpty());
    EXPECT_EQ(testutil::faintTexts(&page).join("\n").toStdString(), "");
}

// The terms page's link and its closing line read on the card and the page.
TEST_F(SettingsPagesTest, TermsPageTextsReadOnThePage) {
    TermsAcceptancePage page;
    page.resize(800, 600);
    page.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(testutil::faintTexts(&page).join("\n").toStdString(), "");
}

// A downloaded text with "&" is shown with it, not as an underlined shortcut letter.
TEST_F(SettingsPagesTest, SettingsMenuShowsAnAmpersandOfADownloadedText) {
    localization();
    ASSERT_EQ(AppLocalizations::mergeLanguageData("en", Json{{"feedback", "Feedback & Ideas"}, {"rateApp", "Rate&Review"}}), 2);
    GroupedSettingsMenu menu;
    for (const char *value : {"feedback", "rate"}) {
        QAction *shown = nullptr;
        for (QAction *a : menu.popup()->actions())
            if (a->data().toString() == QLatin1String(value))
                shown = a;
        ASSERT_NE(shown, nullptr) << value;
        EXPECT_TRUE(QKeySequence::mnemonic(shown->text()).isEmpty()) << value; // no shortcut letter
    }
    EXPECT_EQ(menu.entryText("feedback"), "Feedback && Ideas");
    EXPECT_EQ(menu.entryText("rate"), "Rate&&Review");
    AppLocalizations::clearMerged("en");
}

// The sign-out dialog's buttons take their texts from the catalogue, which a downloaded file
// refines: an "&" there is shown and said, not taken for a shortcut letter.
TEST_F(SettingsPagesTest, SignOutDialogShowsAnAmpersandOfADownloadedText) {
    localization();
    ASSERT_EQ(AppLocalizations::mergeLanguageData("en", Json{{"decline", "Stay & Work"}, {"continueText", "Sign&Out"}}), 2);
    fireAndForget(SettingsDialogs::confirmSignOut({}), "sign out");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    for (const QString &written : {QStringLiteral("Stay & Work"), QStringLiteral("Sign&Out")}) {
        auto *button = host.findChild<QPushButton *>(QStringLiteral("dialogButton_") + written);
        ASSERT_NE(button, nullptr) << written.toStdString();
        EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty()) << written.toStdString(); // no shortcut letter
        EXPECT_EQ(button->text().toStdString(), QString(written).replace("&", "&&").toStdString()); // drawn with its "&"
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).toStdString(), written.toStdString());
    }
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
    AppLocalizations::clearMerged("en");
}

// Side by side, two long button texts from a downloaded file overflowed the sign-out dialog's card
// and both labels were cut at each end; each button now shows its whole label inside the card,
// and short texts stay side by side.
TEST_F(SettingsPagesTest, SignOutDialogButtonsShowLongDownloadedTextsWhole) {
    localization();
    const struct {
        const char *decline;
        const char *proceed;
        bool sideBySide;
    } cases[] = {
        {"Decline", "Continue", true},
        {"Kanselleer en bly aangemeld op toestel", "Gaan voort en meld nou af van alles", false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.decline);
        ASSERT_EQ(AppLocalizations::mergeLanguageData("en", Json{{"decline", k.decline}, {"continueText", k.proceed}}), 2);
        fireAndForget(SettingsDialogs::confirmSignOut({}), "sign out");
        ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
        QCoreApplication::processEvents();
        auto *decline = host.findChild<QPushButton *>(QStringLiteral("dialogButton_") + k.decline);
        auto *proceed = host.findChild<QPushButton *>(QStringLiteral("dialogButton_") + k.proceed);
        ASSERT_TRUE(decline && proceed);
        auto *card = decline->parentWidget();
        for (QPushButton *b : {decline, proceed}) {
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString(); // the label whole
            EXPECT_TRUE(card->rect().contains(QRect(b->mapTo(card, QPoint(0, 0)), b->size()))) << b->text().toStdString();
        }
        EXPECT_EQ(decline->y() == proceed->y(), k.sideBySide);
        EXPECT_LT(decline->mapTo(card, QPoint(0, 0)).x() + decline->y(), proceed->mapTo(card, QPoint(0, 0)).x() + proceed->y())
            << "Decline comes first";
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([] { return !Navigator::instance().isOverlayOpen(); }));
        AppLocalizations::clearMerged("en");
    }
}

TEST_F(SettingsPagesTest, SettingsMenuEntriesAndThemeToggle) {
    auto &theme = Di::putPermanent<ThemeController>();
    localization();
    GroupedSettingsMenu withoutSignOut;
    EXPECT_EQ(withoutSignOut.entryValues(),
              (QStringList{"assistant", "feedback", "language", "rate", "share_whatsapp", "theme"}));
    bool signedOut = false;
    GroupedSettingsMenu menu([&] { signedOut = true; });
    EXPECT_EQ(menu.entryValues().last(), "signout");
    EXPECT_EQ(menu.entryText("language"), "Language\nEnglish");

    // In System mode on a dark desktop the entry offers light, and choosing it stores light.
    testutil::await(theme.setMode(ThemeController::Mode::System));
    PlatformBrightness::dark().set(true);
    menu.popup()->aboutToShow();
    EXPECT_EQ(menu.entryText("theme"), "Switch to Light Mode");
    menu.handleMenuSelection("theme");
    EXPECT_TRUE(testutil::waitUntil([&] { return !toaster.shown.isEmpty(); }));
    EXPECT_EQ(KvStore::instance().getString("theme_mode_pref"), "light");
    EXPECT_EQ(toaster.shown.last().title, "Light mode on");
    EXPECT_EQ(toaster.shown.last().message, "Change anytime from Profile → Display.");

    // Sign-out asks first; Escape answers as "Decline", "Continue" runs the callback.
    fireAndForget(Navigator::instance().push([] { return new QWidget(); }), "base page");
    menu.handleMenuSelection("signout");
    ASSERT_TRUE(Navigator::instance().isOverlayOpen());
    QTest::keyClick(Navigator::instance().topWidget(), Qt::Key_Escape);
    ASSERT_TRUE(testutil::waitUntil([&] { return !Navigator::instance().isOverlayOpen(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(signedOut);
    menu.handleMenuSelection("signout");
    ASSERT_TRUE(Navigator::instance().isOverlayOpen());
    QTest::mouseClick(Navigator::instance().topWidget()->findChild<QPushButton *>("dialogButton_Continue"), Qt::LeftButton);
    EXPECT_TRUE(testutil::waitUntil([&] { return signedOut; }));
}

// The language entry names the language in force on a second line below its label, in smaller
// grey type, and follows a change made while the menu is open.
TEST_F(SettingsPagesTest, SettingsMenuShowsTheLanguageInForceBelowItsEntry) {
    auto &c = localization();
    GroupedSettingsMenu menu;
    QMenu *popup = menu.popup();
    popup->popup(host.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    auto entry = [popup](const char *value) {
        for (QAction *a : popup->actions())
            if (a->data().toString() == QLatin1String(value))
                return a;
        return static_cast<QAction *>(nullptr);
    };
    ASSERT_NE(entry("language"), nullptr);
    EXPECT_EQ(menu.entryText("language"), "Language\nEnglish");
    const QRect language = popup->actionGeometry(entry("language"));
    const QRect feedback = popup->actionGeometry(entry("feedback"));
    // Taller than a one-line entry by the second line.
    EXPECT_GE(language.height(), feedback.height() + QFontMetrics(popup->font()).height() / 2);

    // Drawn: the label in the entry's upper band, where a one-line entry has it, and grey text
    // below it, lighter than the label.
    const QImage shot = popup->grab(language).toImage();
    const int labelBand = feedback.height();
    auto darkest = [&shot](int fromY, int toY) {
        int least = 255;
        for (int y = fromY; y < std::min(toY, shot.height()); ++y)
            for (int x = 0; x < shot.width(); ++x)
                least = std::min(least, qGray(shot.pixel(x, y)));
        return least;
    };
    const int label = darkest(0, labelBand), second = darkest(labelBand, shot.height());
    EXPECT_LT(label, 100);   // the label's dark text
    EXPECT_LT(second, 200);  // a second line is drawn
    EXPECT_GT(second, label); // in grey

    testutil::await(c.changeLanguage("af"));
    ASSERT_TRUE(testutil::waitUntil([&] { return !c.isChangingLanguage.get(); }, testutil::scaledWaitMs(8000)));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(menu.entryText("language"), "Taal\nAfrikaans");
    popup->close();
}

TEST_F(SettingsPagesTest, SettingsMenuInTheHeaderIsALargeTargetOffTheEdge) {
    Di::putPermanent<ThemeController>();
    localization();
    auto *menu = new GroupedSettingsMenu();
    CustomAppBar frame("Channels", {.optionMenu = menu});
    frame.resize(800, 600);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_EQ(menu->accessibleName(), "Settings");
    EXPECT_GE(menu->iconSize().width(), 24);
    const QRect r(menu->mapTo(&frame, QPoint(0, 0)), menu->size());
    EXPECT_GE(r.width(), 32);
    EXPECT_GE(r.height(), 32);
    EXPECT_TRUE(frame.rect().contains(r));
    EXPECT_GE(frame.width() - 1 - r.right(), 8); // a margin from the window's right edge
}

// The back arrow of the language and translation pages is drawn at full size in a target large
// enough to hit, not at a tool button's 16 px in 24 by 23.
TEST_F(SettingsPagesTest, TheLanguagePagesBackArrowIsALargeTarget) {
    localization();
    const QList<QPair<QString, std::function<QWidget *()>>> pages{
        {"language", [] { return new LanguageSelectionPage(); }},
        {"demo", [] { return new LocalizationDemoPage(); }},
    };
    for (const auto &[name, make] : pages) {
        std::unique_ptr<QWidget> page(make());
        page->resize(800, 600);
        page->show();
        QCoreApplication::processEvents();
        auto *back = page->findChild<QToolButton *>("pageBack");
        ASSERT_NE(back, nullptr) << name.toStdString();
        EXPECT_EQ(back->iconSize(), QSize(24, 24)) << name.toStdString();
        EXPECT_GE(back->width(), 36) << name.toStdString();
        EXPECT_GE(back->height(), 36) << name.toStdString();
    }
}

// The 36 px settings button adds nothing to the header: a title row with it is as tall as one
// with a menu of its own, with the wide and the narrow title.
TEST_F(SettingsPagesTest, SettingsMenuAddsNothingToTheHeadersHeight) {
    Di::putPermanent<ThemeController>();
    localization();
    for (int width : {800, 500}) {
        auto *menu = new GroupedSettingsMenu();
        CustomAppBar with("Channels", {.optionMenu = menu});
        CustomAppBar without("Channels", {.optionMenu = new QWidget()});
        for (CustomAppBar *frame : {&with, &without}) {
            frame->resize(width, 400);
            frame->show();
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(menu->size(), QSize(36, 36));
        EXPECT_EQ(with.findChild<QWidget *>("appBarHeader")->height(), without.findChild<QWidget *>("appBarHeader")->height())
            << width;
    }
}

// Text that scrolls with nothing in it to focus: Tab never reached it, so at 800x600 a keyboard
// user read only its first screen (the help tabs, the demo page, the terms, a feature's steps).
TEST_F(SettingsPagesTest, TextThatScrollsIsReachedAndScrolledByKeyboard) {
    localization();
    QStringList steps;
    for (int i = 0; i < 12; ++i)
        steps << QStringLiteral("Step %1 of planning the bus routes for the term").arg(i + 1);
    const ContextHelp help{"Bus routes", "Plan the routes.", steps};
    const struct {
        const char *name;
        std::function<QWidget *()> make;
        std::function<QScrollArea *(QWidget *)> area;
    } cases[] = {
        {"help", [] { return new HelpPage(); },
         [](QWidget *w) { return qobject_cast<QScrollArea *>(w->findChild<QTabWidget *>("helpTabs")->currentWidget()); }},
        {"demo", [] { return new LocalizationDemoPage(); }, [](QWidget *w) { return w->findChild<QScrollArea *>(); }},
        {"terms", [] { return new TermsDialog(); },
         [](QWidget *w) { return w->findChild<QScrollArea *>("termsDialogScroll"); }},
        {"context help", [&] { return ContextHelpButton::buildHelpDialog(help, 480); },
         [](QWidget *w) { return w->findChild<QScrollArea *>("helpDialogScroll"); }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        QWidget window;
        window.resize(800, 600);
        auto *page = k.make();
        page->setParent(&window);
        page->resize(800, 600);
        window.show();
        QApplication::setActiveWindow(&window);
        QCoreApplication::processEvents();
        QScrollArea *area = k.area(page);
        ASSERT_TRUE(area);
        ASSERT_GT(area->verticalScrollBar()->maximum(), 0);
        bool reached = false;
        for (int i = 0; i < 30 && !reached; ++i) {
            QTest::keyClick(window.focusWidget() ? window.focusWidget() : &window, Qt::Key_Tab);
            reached = window.focusWidget() == area;
        }
        ASSERT_TRUE(reached);
        EXPECT_FALSE(area->accessibleName().isEmpty());
        QTest::keyClick(area, Qt::Key_PageDown);
        EXPECT_GT(area->verticalScrollBar()->value(), 0);
    }
}

TEST_F(SettingsPagesTest, ContextHelpDialogListsTheSteps) {
    ContextHelp help{"Bus routes", "Plan the routes.", {"Add a route", "Add stops"}};
    ContextHelpButton button(help, false, &host);
    EXPECT_EQ(button.toolTip(), "Help for Bus routes");
    std::unique_ptr<QWidget> dialog(ContextHelpButton::buildHelpDialog(help, 480));
    EXPECT_EQ(dialog->findChildren<QFrame *>("helpDialogStep").size(), 2);
    std::unique_ptr<QWidget> empty(ContextHelpButton::buildHelpDialog(ContextHelp{"X", "Y", {}}, 480));
    EXPECT_EQ(empty->findChildren<QFrame *>("helpDialogStep").size(), 0);
    EXPECT_NE(empty->findChild<QFrame *>("helpDialogTip"), nullptr);

    ContextHelpButton tab(help, true, &host);
    EXPECT_EQ(tab.geometry(), QRect(800 - 30, 300 - 40, 30, 80));
    host.resize(800, 400);
    EXPECT_EQ(tab.y(), 200 - 40);
}

// The feature help's steps are light grey cards on the dialog's white: the body showed the
// window's grey instead, on which the cards could not be told apart.
TEST_F(SettingsPagesTest, ContextHelpStepsStandOnTheDialogsWhite) {
    QWidget window;
    window.resize(800, 600);
    QWidget *card = ContextHelpButton::buildHelpDialog(ContextHelp{"Bus routes", "Plan the routes.", {"Add a route"}}, 480);
    card->setParent(&window);
    card->resize(500, 400);
    window.show();
    QCoreApplication::processEvents();
    auto *step = card->findChild<QFrame *>("helpDialogStep");
    ASSERT_NE(step, nullptr);
    const QImage shot = card->grab().toImage();
    const QPoint beside = step->mapTo(card, QPoint(-8, step->height() / 2)); // the body's margin
    EXPECT_EQ(shot.pixelColor(beside).name().toStdString(), "#ffffff");
    EXPECT_EQ(shot.pixelColor(step->mapTo(card, QPoint(step->width() / 2, 2))).name().toStdString(), "#f5f5f5");
}

// Every page fits a small window; SETTINGS_SHOTS=1 keeps pictures of them under /tmp.
TEST_F(SettingsPagesTest, PagesFitSmallAndLargeWindows) {
    localization();
    Di::putPermanent<ThemeController>();
    const QList<QPair<QString, std::function<QWidget *()>>> pages{
        {"language", [] { return new LanguageSelectionPage(); }},
        {"demo", [] { return new LocalizationDemoPage(); }},
        {"help", [] { return new HelpPage(); }},
        {"display", [] { return new DisplaySettingsPage(); }},
    };
    for (const auto &[name, make] : pages) {
        for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
            std::unique_ptr<QWidget> page(make());
            page->resize(size);
            page->show();
            QCoreApplication::processEvents();
            EXPECT_LE(page->minimumSizeHint().width(), 800) << name.toStdString();
            if (qEnvironmentVariableIsSet("SETTINGS_SHOTS"))
                page->grab().save(QStringLiteral("/tmp/h18_%1_%2.png").arg(name).arg(size.width()));
        }
    }
}

// A language row is said with both names it shows: its own ("IsiZulu") and, under it, the English
// one ("Zulu"); a language whose names are one ("English") is said once.
TEST_F(SettingsPagesTest, ALanguageRowIsSaidWithTheNamesItShows) {
    localization();
    LanguageSelectorWidget card;
    card.resize(400, 400);
    card.show();
    for (LanguageRow *r : card.rows()) {
        SCOPED_TRACE(r->objectName().toStdString());
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(r);
        ASSERT_TRUE(a);
        QStringList said{a->text(QAccessible::Name)};
        if (!a->text(QAccessible::Description).isEmpty())
            said << a->text(QAccessible::Description);
        QStringList shown;
        for (const char *name : {"languageName", "languageEnglishName"})
            if (auto *l = r->findChild<QLabel *>(QString::fromLatin1(name)))
                shown << l->text();
        EXPECT_EQ(said.join(QStringLiteral(" / ")).toStdString(), shown.join(QStringLiteral(" / ")).toStdString());
    }
}

// A click on a card row switches at once, which rebuilds the card: the clicked row must outlive
// its own click (it was deleted inside its mouse handler, and Qt then read the freed widget).
TEST_F(SettingsPagesTest, ClickingALanguageInTheCardLeavesTheClickedRowAliveUntilTheClickEnds) {
    auto &c = localization();
    LanguageSelectorWidget card;
    card.resize(400, 400);
    card.show();
    QPointer<LanguageRow> zu = card.findChild<LanguageRow *>("languageRow_zu");
    ASSERT_TRUE(zu);
    QTest::mouseClick(zu, Qt::LeftButton, {}, zu->rect().center());
    EXPECT_TRUE(zu); // deleted later, after the click
    EXPECT_TRUE(c.isChangingLanguage.get());
    ASSERT_EQ(card.rows().size(), 3);
    for (LanguageRow *r : card.rows())
        EXPECT_TRUE(r->inert());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(zu);
    ASSERT_TRUE(testutil::waitUntil([&] { return !c.isChangingLanguage.get(); }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(c.currentLanguageCode(), "zu");
}

// The card is drawn anew when the change starts and when it ends: the keyboard stays on the row
// it chose (it was lost, and Tab started again from the window's first control).
TEST_F(SettingsPagesTest, ChoosingALanguageInTheCardByKeyboardKeepsTheFocusOnThatRow) {
    auto &c = localization();
    auto *card = new LanguageSelectorWidget(&host);
    card->resize(400, 400);
    card->show();
    QApplication::setActiveWindow(&host);
    auto focusedRow = [&] {
        QWidget *f = host.focusWidget();
        return f ? f->objectName() : QString();
    };
    card->findChild<LanguageRow *>("languageRow_af")->setFocus();
    QTest::keyClick(host.focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(c.isChangingLanguage.get());
    EXPECT_EQ(focusedRow(), "languageRow_af");
    QTest::keyClick(host.focusWidget(), Qt::Key_Space); // inert meanwhile: no second change
    ASSERT_TRUE(testutil::waitUntil([&] { return !c.isChangingLanguage.get(); }, testutil::scaledWaitMs(8000)));
    EXPECT_EQ(c.currentLanguageCode(), "af");
    EXPECT_EQ(focusedRow(), "languageRow_af");
    // The rows drawn anew are shown by a queued call of the card's layout; Tab passes over them till then.
    ASSERT_TRUE(testutil::waitUntil([&] {
        const auto rows = card->findChildren<LanguageRow *>("languageRow_zu");
        return std::any_of(rows.begin(), rows.end(), [](const LanguageRow *r) { return r->isVisible(); });
    }));
    QTest::keyClick(host.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focusedRow(), "languageRow_zu");
    delete card;
}

// The settings dialogs are read by their titles, not by their icons' code names.
TEST_F(SettingsPagesTest, SettingsDialogsAreReadByTheirTitles) {
    localization();
    const QList<QPair<QString, std::function<void()>>> opens{
        {"Sign Out?", [] { fireAndForget(SettingsDialogs::confirmSignOut({}), "sign out"); }},
        {"Enjoying Quorvale?", [] { fireAndForget([]() -> QCoro::Task<> { co_await SettingsDialogs::askForRating(); }(), "rating"); }},
        {"Update Available", [] { fireAndForget(SettingsDialogs::offerUpdate(UpdateInfo{"2.0", QUrl("https://dl.example/q")}), "offer"); }},
        {"You're now in Dark mode", [] { fireAndForget(SettingsDialogs::darkModeWelcome(), "welcome"); }},
    };
    for (const auto &[title, open] : opens) {
        open();
        QWidget *dialog = nullptr;
        ASSERT_TRUE(testutil::waitUntil([&] {
            for (QWidget *w : host.findChildren<QWidget *>("navDialog"))
                if (w->isVisible())
                    dialog = w;
            return dialog != nullptr;
        })) << title.toStdString();
        EXPECT_EQ(QAccessible::queryAccessibleInterface(dialog)->text(QAccessible::Name).toStdString(), title.toStdString());
        EXPECT_EQ(testutil::accessibilityProblems(&host), QStringList()) << title.toStdString();
        Navigator::instance().back();
        ASSERT_TRUE(testutil::waitUntil([&] { return !Navigator::instance().isOverlayOpen(); }));
    }
}

// Tab reaches the dark mode tip's two buttons, not its text: each is said with what it is about,
// not as a bare "Try it" and "Close" at the top of the home screen.
TEST_F(SettingsPagesTest, TheDarkModeTipsButtonsSayWhatTheyAreAbout) {
    DarkModePromptBanner banner(&host);
    banner.resize(800, 40);
    banner.show();
    ASSERT_TRUE(banner.isVisible());
    const struct {
        const char *button;
        const char *name;
        const char *description;
    } cases[] = {
        {"darkModeTryIt", "Try Dark mode", "Try Dark mode — easier on the eyes"},
        {"darkModePromptClose", "Close the Dark mode tip", ""},
    };
    for (const auto &k : cases) {
        auto *button = banner.findChild<QAbstractButton *>(k.button);
        ASSERT_NE(button, nullptr) << k.button;
        QAccessibleInterface *said = QAccessible::queryAccessibleInterface(button);
        EXPECT_EQ(said->text(QAccessible::Name).toStdString(), k.name);
        EXPECT_EQ(said->text(QAccessible::Description).toStdString(), k.description);
    }
    EXPECT_EQ(banner.findChild<QPushButton *>("darkModeTryIt")->text(), "Try it"); // as shown
    EXPECT_EQ(testutil::accessibilityProblems(&banner), QStringList());
}

// The desktop program's invitation stays hidden here; its download button opens the product's
// download page in the browser and its close mark keeps it away for 30 days.
TEST_F(SettingsPagesTest, TheDesktopInvitationIsHiddenAndItsButtonsDoWhatTheySay) {
    auto launcher = std::make_shared<RecordingUrlLauncher>();
    Plugins::registerPlugin<IUrlLauncher>(launcher);
    DesktopDownloadBanner banner(&host);
    EXPECT_TRUE(banner.isHidden());
    EXPECT_EQ(banner.platform(), "other");
    EXPECT_EQ(banner.findChild<KElidedLabel *>("desktopDownloadText")->text(),
              "Get the Quorvale desktop app for a better experience");
    auto *download = banner.findChild<QPushButton *>("desktopDownloadButton");
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->text(), "Download for Windows");
    download->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return launcher->opened.size() == 1; }));
    EXPECT_EQ(launcher->opened.first(), RemoteConfigNotice::downloadPageUrl());
    EXPECT_TRUE(RemoteConfigNotice::downloadPageUrl().endsWith("/download.html"));
    banner.findChild<QToolButton *>("desktopDownloadClose")->click();
    const qint64 until = KvStore::instance().getInt(DesktopDownloadBanner::kDismissedUntilKey, 0);
    EXPECT_NEAR(double(until - Clock::nowMs()), 30.0 * 86400 * 1000, 5000.0);
    EXPECT_TRUE(banner.isHidden());
    EXPECT_EQ(testutil::accessibilityProblems(&banner), QStringList());
    Plugins::resetForTests();
}

// The tip stays one line: where the bar is narrow its text is cut with an ellipsis (the whole
// text then its tool tip) instead of being clipped mid-letter.
TEST_F(SettingsPagesTest, TheDarkModeTipsTextIsCutWithAnEllipsis) {
    const QString whole = QStringLiteral("Try Dark mode — easier on the eyes");
    for (const int width : {800, 260}) {
        SCOPED_TRACE(width);
        DarkModePromptBanner banner(&host);
        banner.resize(width, 40);
        banner.show();
        banner.layout()->activate();
        auto *text = banner.findChild<KElidedLabel *>("darkModePromptText");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), whole);
        if (width == 800) {
            EXPECT_EQ(text->shownText(), whole);
        } else {
            EXPECT_TRUE(text->shownText().endsWith(QChar(0x2026))) << text->shownText().toStdString();
            EXPECT_TRUE(whole.startsWith(text->shownText().chopped(1)));
            EXPECT_EQ(text->toolTip(), whole);
        }
    }
}

// The tip's "Try it" is as tall as its label needs inside its padding: held lower, the bar's
// button showed its words cut at the foot ("Trv it").
TEST_F(SettingsPagesTest, TheDarkModeTipsButtonShowsItsWholeLabel) {
    // Laid out in its own height, as the home screen's column gives it.
    QWidget screen;
    auto *column = new QVBoxLayout(&screen);
    auto *banner = new DarkModePromptBanner(&screen);
    column->addWidget(banner);
    column->addStretch(1);
    screen.resize(800, 600);
    screen.show();
    QCoreApplication::processEvents();
    column->activate();
    ASSERT_TRUE(banner->isVisible());
    auto *tryIt = banner->findChild<QPushButton *>("darkModeTryIt");
    ASSERT_NE(tryIt, nullptr);
    EXPECT_GE(tryIt->height(), tryIt->sizeHint().height());
    // Its label's room: the height less the padding (8 px) and border (2 px) above and below.
    EXPECT_GE(tryIt->height() - 2 * (8 + 2), QFontMetrics(tryIt->font()).height()) << tryIt->height();
}

// Continue goes off while the acceptance is out: pressed from the keyboard and refused (or failed),
// the keyboard is back on it, so the next Space tries again (it went on to another control).
TEST_F(SettingsPagesTest, ARefusedAcceptanceFromTheKeyboardLeavesTheKeyboardOnContinue) {
    Di::putPermanent<UserController>().sessionUser.mutate([](UserModel &u) { u.id = "1001"; });
    const struct {
        const char *name;
        Json reply;
        const char *message;
    } cases[] = {
        {"refused", Json{{"success", false}, {"desc", "Try later"}},
         "Could not save your acceptance. Please try again or log out and log back in."},
        {"no data", Json{{"success", true}, {"data", nullptr}},
         "Could not save your acceptance. Please try again or log out and log back in."},
    };
    auto *page = new TermsAcceptancePage(&host);
    page->resize(800, 600);
    page->show();
    page->raise();
    QApplication::setActiveWindow(&host);
    auto *box = page->findChild<QCheckBox *>("termsAcceptBox");
    auto *cont = page->findChild<KButton *>("termsContinue");
    ASSERT_TRUE(box && cont);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    ASSERT_TRUE(page->accepted.get());
    ASSERT_TRUE(cont->isEnabled());
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        backend.reply("acceptTermsAndConditions", k.reply);
        toaster.shown.clear();
        const int sent = backend.count("acceptTermsAndConditions");
        cont->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), cont);
        QTest::keyClick(cont, Qt::Key_Space);
        ASSERT_TRUE(page->submitting.get());
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->submitting.get(); }, testutil::scaledWaitMs(8000)));
        EXPECT_EQ(backend.count("acceptTermsAndConditions"), sent + 1);
        ASSERT_FALSE(toaster.shown.isEmpty());
        EXPECT_EQ(toaster.shown.last().message.toStdString(), k.message);
        EXPECT_TRUE(page->accepted.get());
        EXPECT_EQ(QApplication::focusWidget(), cont);
    }
    delete page;
}

// An acceptance whose answer comes after its user has signed out (the page still fading out, or
// the sign-in screen already shown) belongs to no one now: it marked the stored record, left the
// next session's terms check skipped and ran the session restore, which opened the sign-in screen
// anew over the one being typed into, and its consents were sent under the next user's session.
// It now changes nothing; while the session stays, it goes on.
TEST_F(SettingsPagesTest, AnAcceptanceAnsweredAfterSignOutChangesNothing) {
    auto &users = Di::putPermanent<UserController>();
    backend.reply("acceptTermsAndConditions",
                  Json{{"success", true}, {"data", Json{{"ID", "1001"}, {"hasAcceptedTerms", "1"}}}});
    backend.reply("recordConsent", Json{{"success", true}});
    backend.delay("acceptTermsAndConditions", 300);
    for (const bool signOut : {true, false}) {
        SCOPED_TRACE(signOut ? "signed out meanwhile" : "still signed in");
        KvStore::instance().setString("TOKEN", "token-1001");
        users.sessionUser.mutate([](UserModel &u) {
            u.id = "1001";
            u.hasAcceptedTerms = false;
        });
        users.skipNextTermsCheck = false;
        KvStore::instance().remove("USER_MODEL");
        auto *page = new TermsAcceptancePage(&host);
        page->show();
        page->accepted.set(true);
        fireAndForget(page->handleContinue(), QStringLiteral("accept"));
        ASSERT_TRUE(page->submitting.get());
        const int consents = backend.count("recordConsent");
        if (signOut) { // and the next user in
            users.clearLoginData();
            KvStore::instance().setString("TOKEN", "token-2002");
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->submitting.get(); }, testutil::scaledWaitMs(8000)));
        // The consents are recorded under the session's token: none for the next user.
        EXPECT_EQ(backend.count("recordConsent"), consents + (signOut ? 0 : 2));
        EXPECT_EQ(users.sessionUser.get().hasAcceptedTerms, !signOut);
        EXPECT_EQ(KvStore::instance().contains("USER_MODEL"), !signOut);
        EXPECT_EQ(users.skipNextTermsCheck, !signOut);
        delete page;
    }
}

// While the acceptance is out, Continue is off and greyed, a blue ring turning alone in its middle
// where its words were (it read its name as nothing, a ring widget laid over it); its spoken name
// stays "Continue". After a refusal and after success it is back on with its words.
TEST_F(SettingsPagesTest, ContinueTurnsALoneRingWhileTheAcceptanceIsOut) {
    auto &users = Di::putPermanent<UserController>();
    backend.reply("recordConsent", Json{{"success", true}});
    const struct {
        const char *name;
        Json reply;
    } cases[] = {
        {"refused", Json{{"success", false}, {"desc", "Try later"}}},
        {"accepted", Json{{"success", true}, {"data", Json{{"ID", "1001"}, {"hasAcceptedTerms", "1"}}}}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        KvStore::instance().setString("TOKEN", "token-1001");
        users.sessionUser.mutate([](UserModel &u) {
            u.id = "1001";
            u.hasAcceptedTerms = false;
        });
        backend.reply("acceptTermsAndConditions", k.reply);
        backend.hold("acceptTermsAndConditions");
        auto *page = new TermsAcceptancePage(&host);
        page->resize(800, 600);
        page->show();
        auto *cont = page->findChild<KButton *>("termsContinue");
        ASSERT_TRUE(cont);
        page->accepted.set(true);
        ASSERT_TRUE(cont->isEnabled());
        const int sent = backend.count("acceptTermsAndConditions");
        QTest::mouseClick(cont, Qt::LeftButton);
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("acceptTermsAndConditions") == sent + 1; }));
        EXPECT_FALSE(cont->isEnabled());
        EXPECT_TRUE(cont->isSpinning());
        EXPECT_EQ(cont->shownLabel(), "");
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(cont);
        ASSERT_TRUE(spoken);
        EXPECT_EQ(spoken->text(QAccessible::Name), "Continue");
        // The ring's pixels read on the grey, all within 12 px of the middle: no words beside it.
        const QImage image = cont->grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        const QPointF mid(cont->width() / 2.0, cont->height() / 2.0);
        int near = 0;
        int away = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (KitColors::contrastRatio(image.pixelColor(x, y), cont->fillColor()) < 3.0)
                    continue;
                const QPointF at(x / dpr, y / dpr);
                (qAbs(at.x() - mid.x()) <= 12 && qAbs(at.y() - mid.y()) <= 12 ? near : away) += 1;
            }
        EXPECT_GE(near, int(30 * dpr * dpr)) << "the ring shows on the button";
        EXPECT_EQ(away, 0) << "nothing but the ring, in the middle";
        backend.release("acceptTermsAndConditions");
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->submitting.get(); }, testutil::scaledWaitMs(8000)));
        EXPECT_TRUE(cont->isEnabled());
        EXPECT_FALSE(cont->isSpinning());
        EXPECT_EQ(cont->shownLabel(), "Continue");
        delete page;
    }
}

// On the terms page a click outside the terms dialog does not close it, and Escape did nothing
// either, though the dialog has a close icon and Close: Escape now closes it as they do, and the
// keyboard is back on the link that opened it.
TEST_F(SettingsPagesTest, TheTermsDialogOnTheTermsPageClosesWithEscape) {
    auto *page = new TermsAcceptancePage(&host);
    page->resize(800, 600);
    page->show();
    page->raise();
    QApplication::setActiveWindow(&host);
    auto *link = page->findChild<QLabel *>("termsLink");
    ASSERT_TRUE(link);
    link->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), link);
    QTest::keyClick(link, Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return KitModal::top<TermsDialog>() != nullptr; }));
    // It opens on the terms, for the arrows to scroll, not on the close icon of its title row.
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "termsDialogScroll");
    QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(4, 4)); // outside the dialog
    QCoreApplication::processEvents();
    ASSERT_NE(KitModal::top<TermsDialog>(), nullptr);
    QWidget *inDialog = QApplication::focusWidget();
    ASSERT_TRUE(inDialog && KitModal::top<TermsDialog>()->isAncestorOf(inDialog));
    QTest::keyClick(inDialog, Qt::Key_Escape);
    ASSERT_TRUE(testutil::waitUntil([&] { return !Navigator::instance().isOverlayOpen() && !KitModal::top<TermsDialog>(); }));
    EXPECT_FALSE(page->accepted.get());
    EXPECT_EQ(QApplication::focusWidget(), link);
    delete page;
}

// The language rows are read as a group of radio buttons, yet the arrows did nothing there: they
// now move along the rows (Down from the search field to the first one found), choosing nothing.
TEST_F(SettingsPagesTest, TheArrowsMoveAlongTheLanguageRows) {
    auto &c = localization();
    auto *page = new LanguageSelectionPage(&host);
    auto *card = new LanguageSelectorWidget(&host);
    page->resize(800, 600);
    page->show();
    QApplication::setActiveWindow(&host);
    auto focused = [&] {
        QWidget *f = QApplication::focusWidget();
        return f ? f->objectName().toStdString() : std::string();
    };
    auto press = [&](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
    page->searchField()->setFocus();
    press(Qt::Key_Down);
    EXPECT_EQ(focused(), "languageRow_en");
    const struct {
        Qt::Key key;
        const char *row;
    } steps[] = {{Qt::Key_Down, "languageRow_af"}, {Qt::Key_Down, "languageRow_zu"}, {Qt::Key_Down, "languageRow_zu"},
                 {Qt::Key_Up, "languageRow_af"},   {Qt::Key_Up, "languageRow_en"},   {Qt::Key_Up, "languageRow_en"}};
    for (const auto &s : steps) {
        press(s.key);
        EXPECT_EQ(focused(), s.row);
    }
    QTest::keyClicks(page->searchField(), "zu");
    QCoreApplication::processEvents(); // the rows found are shown
    page->searchField()->setFocus();
    press(Qt::Key_Down);
    EXPECT_EQ(focused(), "languageRow_zu");

    page->hide();
    card->resize(400, 400);
    card->show();
    card->findChild<LanguageRow *>("languageRow_en")->setFocus();
    press(Qt::Key_Down);
    EXPECT_EQ(focused(), "languageRow_af");
    press(Qt::Key_Up);
    EXPECT_EQ(focused(), "languageRow_en");
    EXPECT_EQ(c.currentLanguageCode(), "en");
    EXPECT_FALSE(c.isChangingLanguage.get());
    delete card;
    delete page;
}

// The search's clear button goes with the text it clears: pressed from the keyboard, it left the
// keyboard on the list's bare container (nothing a screen reader names, nothing to type into);
// the keyboard is back in the search field.
TEST_F(SettingsPagesTest, ClearingTheLanguageSearchByKeyboardLeavesTheKeyboardInTheField) {
    auto &c = localization();
    auto *page = new LanguageSelectionPage(&host);
    page->resize(800, 600);
    page->show();
    QApplication::setActiveWindow(&host);
    page->searchField()->setFocus();
    QTest::keyClicks(page->searchField(), "zu");
    QCoreApplication::processEvents(); // the clear button and the rows found are shown
    auto *clear = page->findChild<QToolButton *>("languageSearchClear");
    ASSERT_TRUE(clear && clear->isVisible());
    QTest::keyClick(page->searchField(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), clear);
    QTest::keyClick(clear, Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(c.searchQuery.get(), "");
    EXPECT_EQ(page->rows().size(), 3);
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), page->searchField());
    delete page;
}

// A settings button takes a 2 px frame when it has the keyboard, and the frame took its room from
// the label: the sign-out dialog opens on its first button, so a focused 'Yenqaba' (Decline in
// isiZulu) lost its first letter, and 'Maybe Later' or 'Rate Quorvale' their ends, when reached
// with Tab. The label reads the same with the keyboard on the button as without.
TEST_F(SettingsPagesTest, AFocusedSettingsButtonKeepsItsWholeLabel) {
    QApplication::setActiveWindow(&host);
    // The label's ink: the dark grey text, darker than the fill and than the focus frame.
    const auto ink = [](QPushButton *b) {
        const QImage shot = b->grab().toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                n += qGray(shot.pixel(x, y)) < 110;
        return n;
    };
    for (const char *text : {"Yenqaba", "Decline", "Gaan Voort", "Maybe Later", "Rate Quorvale", "Later"}) {
        SCOPED_TRACE(text);
        auto *row = new QWidget(&host);
        auto *l = new QHBoxLayout(row);
        auto *other = new QPushButton("x", row);
        auto *b = SettingsUi::button(QString::fromUtf8(text), QColor(0xE0, 0xE0, 0xE0), QColor(0x42, 0x42, 0x42), row);
        l->addStretch();
        l->addWidget(other);
        l->addWidget(b); // at its own width, as in a dialog's row of buttons
        row->resize(600, 60);
        row->show();
        other->setFocus();
        QCoreApplication::processEvents();
        const int unfocused = ink(b);
        b->setFocus(Qt::MouseFocusReason); // the :focus frame, without the kit's ring drawn over it
        QCoreApplication::processEvents();
        ASSERT_TRUE(b->hasFocus());
        EXPECT_GT(unfocused, 0);
        EXPECT_EQ(ink(b), unfocused);
        delete row;
    }
}

// The display page's choices are taken with the radio at each row's end, and a screen reader said
// only 'System', 'Light' or 'Dark (beta)', never what each does (the row's description beside it).
TEST_F(SettingsPagesTest, DisplayChoicesAreSaidWithWhatTheyDo) {
    Di::putPermanent<ThemeController>();
    DisplaySettingsPage page;
    page.resize(800, 600);
    page.show();
    const struct {
        const char *mode, *name, *description;
    } choices[] = {
        {"system", "System", "Match your device setting"},
        {"light", "Light", "Always use the light theme"},
        {"dark", "Dark (beta)",
         "Flips light backgrounds to dark while keeping brand colours and hues recognisable. Photos and logos stay original."},
    };
    for (const auto &c : choices) {
        SCOPED_TRACE(c.mode);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(page.choice(c.mode));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->role(), QAccessible::RadioButton);
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), c.name);
        EXPECT_EQ(a->text(QAccessible::Description).toStdString(), c.description);
    }
    EXPECT_EQ(testutil::accessibilityProblems(&page), QStringList());
}
