#pragma once
// The fee screens' world: a signed-in parent (user 31) of school 77 "Sample Primary School", the
// test clock at 15 June 2025 10:00, the real navigator in a window, the app's routes, and a URL
// launcher that records what it is asked to open.
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <memory>

#include "backend_test.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "golden.h"
#include "nav/auth_middleware.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugins.h"
#include "recording_url_launcher.h"
#include "routes/app_pages.h"
#include "stores/kv_store.h"
#include "ui/navigator.h"
#include "widgets/input/k_text_field.h"

class FeeScreensTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn();
        setOnline(true);
        Clock::setManual(QDateTime(QDate(2025, 6, 15), QTime(10, 0)));
        Di::putPermanent<UserController>();
        auto &channels = Di::putPermanent<ChannelController>();
        KvStore::instance().setString("USER_MODEL", R"({"ID":"31","Name":"Pat","Email":"pat@ex.test"})");
        channels.selectedChannel.set(ChannelsModel::fromJson(
            Json{{"Role", "Parent"}, {"ChannelID", "77"}, {"SchoolName", "Sample Primary School"}, {"roleId", "3"}, {"Active", "1"}}));
        launcher = std::make_shared<RecordingUrlLauncher>();
        Plugins::registerPlugin<IUrlLauncher>(launcher);
        useRealNavigator();
        Navigator::setAnimationsEnabled(false);
        window.resize(900, 900);
        Navigator::instance().setHost(&window);
        installAppRoutes();
        AuthMiddleware::redirect(QString());
        window.show();
    }
    void TearDown() override {
        KTextField::setDatePicker(nullptr);
        BackendTest::TearDown();
    }
    // Opens a named page as the only one and waits until it is shown.
    template <class P>
    P *open(const QString &route) {
        fireAndForget(Navigator::instance().offAllNamed(route), "open");
        testutil::waitOrEnd([] { return qobject_cast<P *>(Navigator::instance().currentPage()); }, "the page of " + route.toStdString());
        return qobject_cast<P *>(Navigator::instance().currentPage());
    }
    template <class P>
    P *waitForPage() {
        testutil::waitOrEnd([] { return qobject_cast<P *>(Navigator::instance().currentPage()); }, "the page");
        return qobject_cast<P *>(Navigator::instance().currentPage());
    }
    void replyFixture(const char *action, const char *file) {
        backend.reply(action, testutil::readFixture(QStringLiteral("fee_screens/") + QString::fromLatin1(file)));
    }

    QWidget window;
    std::shared_ptr<RecordingUrlLauncher> launcher;
};
