#pragma once
// A full school switch in a test: the school controller as at start-up, with the gateway's school
// and the directory's following the school it selects, so addSelectedChannel runs every step; and
// answers by the school asked for, the first school's held over the switch where a test says so.
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "answers_util.h"
#include "controllers/channels/channel_controller.h"
#include "core/di.h"
#include "services/learners/school_directory.h"
#include "stand_in_backend.h"
#include "test_util.h"
#include "utils/http_service.h"

namespace testutil {
inline ChannelController &followSelectedSchool() {
    auto &channels = Di::putPermanent<ChannelController>();
    const auto selected = [] {
        auto *c = Di::tryFind<ChannelController>();
        return c ? c->selectedChannel.get().ChannelID : QString();
    };
    HttpService::instance().hooks().schoolId = selected;
    SchoolDirectory::setSelectedSidProvider(selected);
    return channels;
}

// Each school's answer to an action: data(1) at school 501, data(2) at any other. While hold()
// names a served action, school 501's answers to it are held back until release() (or the next
// hold()): they come after a switch made meanwhile, however slowly the machine runs.
class SchoolAnswers {
public:
    void hold(const QString &action) {
        release();
        m_state->held = action;
        if (m_state->backend && !action.isEmpty())
            m_state->backend->hold(action, [](const StandInRequest &r) { return r.field("SID") == "501"; });
    }
    void release() {
        if (m_state->backend && !m_state->held.isEmpty())
            m_state->backend->release(m_state->held);
        m_state->held.clear();
    }
    // `whole`: data(n) is a map of members answered beside "success" (no "data").
    static std::function<StandInReply(const StandInRequest &)> by(std::function<Json(int)> data, bool whole = false) {
        return [data, whole](const StandInRequest &r) {
            const bool first = r.field("SID") == "501";
            Json body{{"success", true}, {"code", 200}};
            if (whole)
                body.update(data(first ? 1 : 2));
            else
                body["data"] = data(first ? 1 : 2);
            return StandInReply::json(body);
        };
    }
    void serve(StandInBackend &backend, const char *action, std::function<Json(int)> data, bool whole = false) const {
        m_state->backend = &backend;
        backend.replyWith(QString::fromLatin1(action), by(std::move(data), whole));
    }
    // After a switch: what the switch set off is served first (the next school's read, where the
    // page sends it at once), then school 501's answers held over it.
    void releaseAfterTheSwitch() {
        drainEvents();
        release();
    }
    // n records: row(1) to row(n).
    static std::function<Json(int)> rows(std::function<Json(int)> row) {
        return [row](int n) {
            Json out = Json::array();
            for (int i = 1; i <= n; ++i)
                out.push_back(row(i));
            return out;
        };
    }

private:
    struct State {
        QString held;
        StandInBackend *backend = nullptr;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// A page, the read it starts and what it shows of the answers of SchoolAnswers.
struct PageOverASwitch {
    const char *page;
    const char *action;
    std::function<QWidget *()> make;
    std::function<QString(QWidget *)> shown;
    const char *first, *next; // what it shows at school 501, and at 502
};

// Each page twice, opened at school 501 before school 502 is entered: its read answered after the
// switch, and read before it. It ends showing school 502's, and still does once every answer (the
// last school's too) has come.
inline void expectPagesFollowASchoolSwitch(StandInBackend &backend, SchoolAnswers &answers,
                                           const std::vector<PageOverASwitch> &pages) {
    auto &channels = Di::find<ChannelController>();
    for (const PageOverASwitch &c : pages) {
        for (const bool overTheSwitch : {true, false}) {
            SCOPED_TRACE(std::string(c.page) + (overTheSwitch ? ", answered after the switch" : ", read before it"));
            answers.hold(QString());
            await(channels.addSelectedChannel(ChannelsModel::fromJson(Json{{"ChannelID", "501"}, {"roleId", "1"}})));
            const QString action = QString::fromLatin1(c.action);
            if (overTheSwitch)
                answers.hold(action);
            const int sent = backend.count(action);
            std::unique_ptr<QWidget> page(c.make());
            page->resize(1000, 800);
            page->show();
            ASSERT_TRUE(waitUntil([&] { return backend.count(action) == sent + 1; }));
            if (!overTheSwitch) {
                ASSERT_TRUE(waitUntil([&] { return c.shown(page.get()) == QLatin1String(c.first); })) << c.shown(page.get()).toStdString();
            }
            await(channels.addSelectedChannel(ChannelsModel::fromJson(Json{{"ChannelID", "502"}, {"roleId", "1"}})));
            answers.releaseAfterTheSwitch();
            EXPECT_TRUE(waitUntil([&] { return c.shown(page.get()) == QLatin1String(c.next); })) << c.shown(page.get()).toStdString();
            EXPECT_TRUE(waitForAnswers());
            EXPECT_EQ(c.shown(page.get()), QString::fromLatin1(c.next));
            EXPECT_EQ(backend.last(action)->field("SID"), "502");
        }
    }
    answers.hold(QString());
}
} // namespace testutil
