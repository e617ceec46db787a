// The program's pages as a screen reader and the keyboard meet them: every control named, no icon
// read out, every tappable part a control Tab reaches.
#include "sample_session.h"

#include <QWidget>

#include "accessibility_audit.h"
#include "routes/app_pages.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "views/identity/identity_snacks.h"
#include "widgets/kit_accessibility.h"
#include "widgets/toasts/toast_host.h"

class PagesAccessibilityTest : public IdentityFixture {};

TEST_F(PagesAccessibilityTest, EveryPageReadsWell) {
    KitAccessibility::ensureInstalled(); // as the application entry does before it builds anything
    useRealNavigator();
    Navigator::setAnimationsEnabled(false);
    QWidget host;
    host.resize(900, 700);
    Navigator::instance().setHost(&host);
    installAppRoutes();
    startControllers();
    // The staff's pages among them are the principal's (others are shown why they may not).
    Di::find<ChannelController>().selectedChannel.set(ChannelsModel::fromJson(channel("501", "1")));
    host.show();
    const QStringList keys = {"/loginScreen",      "/SplashScreen",         "/updatingEntries",     "/settings/display",
                              "/help",             "/termsAcceptance",      "/localization-demo",   "/TimeTableManualPage",
                              "/teacherTimeTablePage", "/teacherTimetableSet"};
    for (const QString &key : keys) {
        ASSERT_TRUE(PageRegistry::has(key)) << key.toStdString();
        RouteCtx ctx;
        ctx.builderKey = key;
        QWidget *page = PageRegistry::build(ctx);
        ASSERT_TRUE(page) << key.toStdString();
        page->setParent(&host);
        page->resize(host.size());
        page->show();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(testutil::accessibilityProblems(page).join("\n").toStdString(), "") << key.toStdString();
        delete page;
    }
}

// The identity screens' tinted snack bars read on their tint (the caution's orange read at 3:1).
TEST_F(PagesAccessibilityTest, TintedSnackBarsRead) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    ToastHost host(&window);
    for (auto tint : {IdentitySnacks::Tint::Error, IdentitySnacks::Tint::Caution}) {
        host.cancelAll();
        IdentitySnacks::tinted("Role requested", "The school will review your request", tint, 3000);
        ASSERT_TRUE(host.current());
        QCoreApplication::processEvents();
        EXPECT_EQ(testutil::faintTexts(&window).join("; ").toStdString(), "") << int(tint);
    }
    host.cancelAll();
}
