#pragma once
// The school area's world: a signed-in principal (user 1001) with the session and school
// controllers registered, the gateway online and the sample school's replies scripted.
#include <QStringList>

#include "backend_test.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/di.h"
#include "stores/kv_store.h"
#include "turn_watch.h"

class ChannelsFixture : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        HttpService::instance().hooks().token = [] { return KvStore::instance().getString(QStringLiteral("TOKEN")); };
        setOnline(true);
        KvStore::instance().setString("TOKEN", kToken);
        backend.reply("getUserChannelV2", Json{{"success", true}, {"data", Json::array({school("501", "1")})}});
        backend.reply("getJoinChannelsV2", Json{{"success", true}, {"data", 0}});
        backend.reply("getChannelInfo", Json{{"success", true}, {"data", Json{{"ID", "501"}, {"SchoolName", "School 501"}}}});
        backend.reply("getUserMenu", Json{{"success", true}, {"data", Json::array({Json{{"ID", "1"}, {"Naam", "Home"}}})}});
        backend.reply("getTeacherDetails", Json{{"success", true}, {"data", Json::object()}});
    }

    static Json user() {
        return Json{{"ID", "1001"}, {"Name", "Thandi"}, {"Surname", "Mokoena"}, {"Email", "principal@sample.school"},
                    {"hasAcceptedTerms", "1"}};
    }
    // A school of the user with one role (or the given comma lists).
    static Json school(const char *sid, const char *role, const char *roles = nullptr, const char *names = nullptr,
                       const char *links = nullptr) {
        Json s{{"Role", "Principal"}, {"ChannelID", sid}, {"SchoolName", std::string("School ") + sid},
               {"linkToUser", "2001"}, {"count", 1}, {"roleId", role}, {"roleDesc", "Administrator"},
               {"Active", "1"}, {"Logo", ""}};
        if (roles) {
            s["list_roleId"] = roles;
            s["list_roleDesc"] = names ? names : "";
            s["list_linkToUser"] = links ? links : "";
            s["count"] = int(QString::fromLatin1(roles).split(',').size());
        }
        return s;
    }

    // Registers the controllers with user 1001 signed in.
    ChannelController &start(bool signedIn = true) {
        Di::putPermanent<MiscellaneousController>();
        auto &users = Di::putPermanent<UserController>();
        if (signedIn) {
            users.sessionUser.set(UserModel::fromJson(user()));
            users.isLoggedIn.set(true);
            KvStore::instance().setString("USER_MODEL", dumpJsonText(UserModel::fromJson(user()).toJson()));
        }
        return Di::putPermanent<ChannelController>();
    }

    // Lets timers (the 300 ms picker navigation, the 500 ms join waits) run: ms in the normal
    // build, longer in the slower sanitizers' build, where the same work takes a few times as long.
    static void settle(int ms) { testutil::waitUntil([] { return false; }, testutil::scaledWaitMs(ms)); }
};
