#pragma once
// The chat screens' test world: the chat test world with the real navigator on a shown host,
// the app's routes, a file picker and an address launcher that answer what the test says.
#include <QWidget>

#include "chat_test_world.h"
#include "controllers/chat/chat_controller.h"
#include "plugins/i_file_picker.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "screen_world.h"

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

class ChatScreenTest : public ScreenWorld<ChatTest> {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        chat = &Di::putPermanent<ChatController>();
        picker = std::make_shared<FakeFilePicker>();
        launcher = std::make_shared<FakeUrlLauncher>();
        Plugins::registerPlugin<IFilePicker>(picker);
        Plugins::registerPlugin<IUrlLauncher>(launcher);
        showAppOn(host, 900, 800);
        // Quiet defaults for what opening a screen asks.
        backend.reply("chat_getMessages", ok({{"messages", Json::array()}}));
        backend.reply("chat_checkIfBlocked", ok({{"is_blocked", false}}));
        backend.reply("chat_getPendingMessages", ok({{"pending_messages", Json::array()}, {"room_stats", Json::array()}}));
        backend.reply("chat_getRooms", ok({{"rooms", Json::array()}}));
    }
    // Pushes the conversation screen and waits until it has opened its room and checked the block.
    template <class P, class Make>
    P *openChat(Make make) {
        const qsizetype checks = backend.requests("chat_checkIfBlocked").size();
        P *page = push<P>(make);
        testutil::waitOrEnd([&] {
            return chat->currentRoom.has_value() && !chat->isLoadingMessages.get() &&
                   backend.requests("chat_checkIfBlocked").size() > checks;
        }, "the room opened and its block checked");
        // Idle, not settled: a test may keep a reply of the room's reads or writes out on purpose.
        testutil::drainEvents();
        return page;
    }
    // A chat toast shows within 3 s (in this build's terms: an instrumented one takes longer).
    bool toasted(const QString &text) { return ScreenWorld::toasted(text, testutil::scaledWaitMs(3000)); }

    ChatController *chat = nullptr;
    std::shared_ptr<FakeFilePicker> picker;
    std::shared_ptr<FakeUrlLauncher> launcher;
};
