// The program's pages as a screen reader and the keyboard meet them: every control named, no icon
// read out, every tappable part a control Tab reaches.
#include "sample_session.h"

#include <QWidget>

#include "accessibility_audit.h"
#include "routes/app_pages.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "widgets/kit_accessibility.h"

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
