#pragma once
// The chat area's test world: the stand-in backend, a signed-in user (id 1001) at school 501 and
// the user and channel controllers as at start-up. The clock stands still at a fixed time.
#include "backend_test.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/clock.h"
#include "core/di.h"
#include "models/channels/channels_model.h"
#include "models/identity/user_model.h"

class ChatTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        users = &Di::putPermanent<UserController>();
        channels = &Di::putPermanent<ChannelController>();
        setUser(QStringLiteral("2"));
        setSchool(QStringLiteral("501"), QStringLiteral("2"), QStringLiteral("Teacher"));
    }

    // The signed-in user with this "Permission" (null: none).
    void setUser(const QString &permission, const QString &id = QStringLiteral("1001")) {
        Json u{{"ID", id}, {"Name", "Thandi"}, {"Surname", "Mokoena"}, {"Email", "t@sample.school"}};
        if (!permission.isNull())
            u["Permission"] = permission;
        users->sessionUser.set(UserModel::fromJson(u));
    }
    void setSchool(const QString &sid, const QString &roleId, const QString &roleDesc) {
        Json c{{"ChannelID", sid}, {"SchoolName", "Sample Primary"}, {"roleId", roleId}, {"roleDesc", roleDesc}, {"Active", "1"}};
        channels->selectedChannel.set(ChannelsModel::fromJson(c));
    }

    static Json ok(Json extra = Json::object()) {
        Json r{{"success", true}, {"code", 200}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            r[it.key()] = it.value();
        return r;
    }
    static Json refusal(const char *desc) { return Json{{"success", false}, {"code", 400}, {"desc", desc}}; }

    // The fields a request carried besides the gateway's common ones, in order.
    QStringList ownFields(const QString &action) const {
        static const QStringList common{"path", "fromWeb", "platform", "token", "school_logo", "SID"};
        QStringList out;
        const auto r = backend.last(action);
        if (!r)
            return out;
        for (const auto &f : r->fields)
            if (!common.contains(f.first))
                out << f.first + QLatin1Char('=') + f.second;
        return out;
    }

    UserController *users = nullptr;
    ChannelController *channels = nullptr;
};
