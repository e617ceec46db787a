// A room of 5 000 messages: the conversation screen opens it and pages back 50 messages at a time
// through the gateway and the chat controller until every message is held, then the list is
// scrolled from the newest to the oldest and back; beside it the same 100 replies parsed with the
// JSON parser alone. A 5 ms timer on the window's thread measures the longest stretch it was blocked.
// The stand-in server runs on a thread of its own. Beside the wall times the window thread's CPU
// time is given: the paging waits for 100 round trips, which the parse alone does not have.
// Usage: bench_chat [messages=5000]
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>

#include "bench_support.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/chat/chat_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/di.h"
#include "bare_client.h"
#include "utils/urls.h"
#include "stand_in_thread.h"
#include "stores/kv_store.h"
#include "views/chat/chat_message_list.h"
#include "views/chat/chat_view_page.h"

namespace chat_bench_detail {
using bench_support::runSync;
using bench_support::StallMeter;

Json message(int id) {
    const std::string n = std::to_string(id);
    Json m{{"message_id", id},
           {"sender_id", id % 7 == 0 ? 1001 : 2000 + id % 13},
           {"sender_name", id % 7 == 0 ? "Thandi Mokoena" : "Parent " + std::to_string(id % 13)},
           {"sender_type", id % 5 == 0 ? "teacher" : "parent"},
           {"message_text", "Message " + n + ": " + std::string(40 + (id * 37) % 220, char('a' + id % 26))},
           {"has_attachment", id % 50 == 0},
           {"moderation_status", "approved"},
           {"is_edited", false},
           {"created_at", "2026-03-02 08:00:00"}};
    if (id % 50 == 0) {
        m["attachment_url"] = "chat/1/file" + n + ".pdf";
        m["attachment_type"] = "pdf";
        m["attachment_name"] = "file" + n + ".pdf";
    }
    return m;
}

// The page of at most 50 messages before `before` (newest first), as the backend sends it.
QByteArray page(int total, int before) {
    Json list = Json::array();
    for (int id = std::min(total, before - 1); id >= 1 && list.size() < 50; --id)
        list.push_back(message(id));
    return dumpJson(Json{{"success", true}, {"messages", list}});
}

// The running program has drawn messages of every kind long before this room opens, so the fonts
// of their names, badges, texts, times, file tiles and icons are loaded; one bubble of each kind
// (one's own, a parent's, a teacher's, one with a file) shown here pays that once, outside the
// measured load, as warmUpFirstList does for the list's default font.
void warmUpBubbles() {
    QList<ChatMessageModel> kinds;
    for (int id : {7, 1, 5, 50})
        kinds.append(ChatMessageModel::fromJson(message(id), 1001));
    ChatMessageListView warm;
    warm.resize(800, 900);
    warm.messages()->sync(kinds);
    warm.show();
    QCoreApplication::processEvents();
}
} // namespace chat_bench_detail

int main(int argc, char **argv) {
    using namespace chat_bench_detail;
    QApplication app(argc, argv);
    const int total = argc > 1 ? std::max(50, QByteArray(argv[1]).toInt()) : 5000;
    QTemporaryDir dir;
    KvStore::setFolder(dir.path());
    // Every page printed beforehand; the server's thread only reads them.
    auto pages = std::make_shared<const QHash<int, QByteArray>>([total] {
        QHash<int, QByteArray> out;
        for (int before = total + 1; before > 1; before -= 50)
            out.insert(before, page(total, before));
        return out;
    }());
    const QByteArray none = dumpJson(Json{{"success", true}, {"messages", Json::array()}});
    bench_support::StandInThread backend([pages, none, total](StandInBackend &b) {
        b.replyWith("chat_getMessages", [pages, none, total](const StandInRequest &r) {
            StandInReply reply;
            const int before = r.hasField("before_message_id") ? r.field("before_message_id").toInt() : total + 1;
            reply.body = r.hasField("since_message_id") ? none : pages->value(before, none);
            return reply;
        });
        b.replyRaw("chat_checkIfBlocked", 200, dumpJson(Json{{"success", true}, {"is_blocked", false}}));
    });
    if (!backend.listening())
        return 1;
    bench_support::useStandIn(backend.origin());

    auto &users = Di::putPermanent<UserController>();
    users.sessionUser.set(UserModel::fromJson(Json{{"ID", "1001"}, {"Name", "Thandi"}, {"Permission", "3"}}));
    auto &channels = Di::putPermanent<ChannelController>();
    channels.selectedChannel.set(ChannelsModel::fromJson(Json{{"ChannelID", "501"}, {"roleId", "3"}}));
    ChatController &chat = Di::putPermanent<ChatController>();
    bench_support::warmUpFirstList();
    warmUpBubbles();

    // The yardstick is the JSON library's parse (`Json::parse`); the engine's own is given beside it.
    QElapsedTimer parse;
    parse.start();
    for (auto it = pages->cbegin(); it != pages->cend(); ++it)
        bench_support::libraryParse(it.value());
    const double parseMs = double(parse.nsecsElapsed()) / 1e6;
    parse.restart();
    for (auto it = pages->cbegin(); it != pages->cend(); ++it)
        (void)tryParseJson(it.value());
    const double engineParseMs = double(parse.nsecsElapsed()) / 1e6;
    // The same pages fetched by a bare client, newest first.
    std::vector<bench_support::FormFields> bareRequests;
    for (int before = total + 1; before > 1; before -= 50)
        bareRequests.push_back({{"path", "chat_getMessages"}, {"room_id", "1"}, {"before_message_id", QString::number(before)}});
    const double bareMs = bench_support::bareFetchAll(QUrl(URLS::keyControllerUrl()), bareRequests);

    ChatRoomModel room = ChatRoomModel::fromJson(Json{{"room_id", 1}, {"room_name", "Bench room"}, {"room_type", "class"}});
    auto *screen = new ChatViewPage(room);
    screen->resize(800, 900);
    screen->show();
    QCoreApplication::processEvents();
    StallMeter meter;
    meter.start();
    QElapsedTimer t;
    t.start();
    const double loadCpu0 = bench_support::threadCpuMs();
    // The screen opens the room after its first frame.
    bench_support::serveWhile([&chat] { return chat.messages.get().isEmpty() || chat.isLoadingMessages.get(); });
    int pagesLoaded = 1;
    while (chat.messages.get().size() < total) {
        const qsizetype before = chat.messages.get().size();
        runSync(screen->loadMoreMessages());
        QCoreApplication::processEvents();
        ++pagesLoaded;
        if (chat.messages.get().size() == before)
            break;
    }
    const double loadMs = double(t.nsecsElapsed()) / 1e6;
    const double loadCpu = bench_support::threadCpuMs() - loadCpu0;
    const double loadStall = meter.stop();

    meter.start();
    QElapsedTimer s;
    s.start();
    const double scrollCpu0 = bench_support::threadCpuMs();
    QScrollBar *bar = screen->messageList()->verticalScrollBar();
    const int steps = 200;
    for (int i = 0; i <= steps; ++i) {
        bar->setValue(bar->maximum() - (bar->maximum() - bar->minimum()) * i / steps);
        QCoreApplication::processEvents();
    }
    for (int i = 0; i <= steps; ++i) {
        bar->setValue(bar->minimum() + (bar->maximum() - bar->minimum()) * i / steps);
        QCoreApplication::processEvents();
    }
    const double scrollMs = double(s.nsecsElapsed()) / 1e6;
    const double scrollCpu = bench_support::threadCpuMs() - scrollCpu0;
    const double scrollStall = meter.stop();
    const double ratio = loadMs / parseMs;
    const double worst = std::max(loadStall, scrollStall);
    std::printf("chat: Json::parse of the %lld pages %.1f ms; the engine's parse %.1f ms\n", (long long)pages->size(), parseMs, engineParseMs);
    std::printf("chat: bare client fetching and parsing the same %zu pages %.1f ms (%.2f times the parse); the load is %.2f times "
                "that\n",
                bareRequests.size(), bareMs, bareMs / parseMs, loadMs / bareMs);
    std::printf("chat: %d messages in %d pages held %lld, shown rows %d; Json::parse alone %.1f ms; gateway + records + screen "
                "%.1f ms (ratio %.2f, goal < 3: %s; window thread busy %.1f ms, %.2f times the parse); scrolled both ways in %.1f ms "
                "(busy %.1f ms); longest window-thread stall %.1f ms "
                "(goal < 100: %s) [while loading %.1f ms, while scrolling %.1f ms]\n",
                total, pagesLoaded, (long long)chat.messages.get().size(), screen->messageList()->model()->rowCount(), parseMs, loadMs,
                ratio, ratio < 3 ? "met" : "NOT met", loadCpu, loadCpu / parseMs, scrollMs, scrollCpu, worst, worst < 100 ? "met" : "NOT met", loadStall, scrollStall);
    delete screen;
    return 0;
}
