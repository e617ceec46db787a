#pragma once
// The chat screens' test world: the chat test world with the real navigator on a shown host,
// the app's routes, a file picker and an address launcher that answer what the test says.
#include <QWidget>

#include "chat_test_world.h"
#include "controllers/chat/chat_controller.h"
#include "core/async.h"
#include "nav/auth_middleware.h"
#include "plugins/i_file_picker.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "routes/app_pages.h"
#include "ui/navigator.h"

class FakeFilePicker : public IFilePicker {
public:
    QList<PickedFile> next;
    bool fail = false;
    FilePickRequest last;
    QCoro::Task<QList<PickedFile>> pickFiles(FilePickRequest request) override {
        last = request;
        if (fail)
            throw PluginError(QStringLiteral("failed"), QStringLiteral("cannot read"));
        co_return next;
    }
};

class FakeUrlLauncher : public IUrlLauncher {
public:
    bool can = true;
    bool opens = true; // what launching answers
    QStringList launched;
    QCoro::Task<bool> canLaunch(QUrl) override { co_return can; }
    QCoro::Task<bool> launch(QUrl url, LaunchMode) override {
        launched << url.toString();
        co_return opens;
    }
};

class ChatScreenTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        chat = &Di::putPermanent<ChatController>();
        picker = std::make_shared<FakeFilePicker>();
        launcher = std::make_shared<FakeUrlLauncher>();
        Plugins::registerPlugin<IFilePicker>(picker);
        Plugins::registerPlugin<IUrlLauncher>(launcher);
        useRealNavigator();
        Navigator::setAnimationsEnabled(false);
        host.resize(900, 800);
        host.show();
        Navigator::instance().setHost(&host);
        installAppRoutes();
        AuthMiddleware::redirect(QString());
        // Quiet defaults for what opening a screen asks.
        backend.reply("chat_getMessages", ok({{"messages", Json::array()}}));
        backend.reply("chat_checkIfBlocked", ok({{"is_blocked", false}}));
        backend.reply("chat_getPendingMessages", ok({{"pending_messages", Json::array()}, {"room_stats", Json::array()}}));
        backend.reply("chat_getRooms", ok({{"rooms", Json::array()}}));
    }
    void TearDown() override {
        Navigator::instance().resetForTests();
        ChatTest::TearDown();
    }
    template <class P>
    P *openRoute(const QString &route) {
        fireAndForget(Navigator::instance().offAllNamed(route), "open");
        EXPECT_TRUE(testutil::waitUntil([] { return qobject_cast<P *>(Navigator::instance().currentPage()); }))
            << Navigator::instance().currentRoute().toStdString();
        return qobject_cast<P *>(Navigator::instance().currentPage());
    }
    template <class P, class Make>
    P *push(Make make) {
        fireAndForget(Navigator::instance().push(make), "push");
        EXPECT_TRUE(testutil::waitUntil([] { return qobject_cast<P *>(Navigator::instance().currentPage()); }));
        return qobject_cast<P *>(Navigator::instance().currentPage());
    }
    // Pushes the conversation screen and waits until it has opened its room and checked the block.
    template <class P, class Make>
    P *openChat(Make make) {
        const qsizetype checks = backend.requests("chat_checkIfBlocked").size();
        P *page = push<P>(make);
        EXPECT_TRUE(testutil::waitUntil([&] {
            return chat->currentRoom.has_value() && !chat->isLoadingMessages.get() &&
                   backend.requests("chat_checkIfBlocked").size() > checks;
        }));
        settle(100);
        return page;
    }
    QWidget *overlay() {
        if (!testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }))
            return nullptr;
        return Navigator::instance().topWidget();
    }
    // Presses a button of the open dialog by its object name.
    bool press(const QString &name) {
        QWidget *o = overlay();
        if (!o)
            return false;
        auto *b = o->findChild<QAbstractButton *>(name);
        if (!b)
            return false;
        b->click();
        return true;
    }
    bool toasted(const QString &text) {
        return testutil::waitUntil([&] { return toastTexts().contains(text); }, 3000);
    }
    void settle(int ms = 50) { testutil::waitUntil([] { return false; }, ms); }

    ChatController *chat = nullptr;
    std::shared_ptr<FakeFilePicker> picker;
    std::shared_ptr<FakeUrlLauncher> launcher;
    QWidget host;
};
