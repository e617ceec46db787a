#pragma once
// The news world: a signed-in teacher (user 1001) of school 77 with the session and school
// controllers registered and the gateway online.
#include <QLineEdit>

#include "backend_test.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/di.h"
#include "stores/kv_store.h"
#include "widgets/input/k_text_field.h"

class NewsFixture : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        HttpService::instance().hooks().token = [] { return KvStore::instance().getString(QStringLiteral("TOKEN")); };
        setOnline(true);
        KvStore::instance().setString("TOKEN", kToken);
    }

    // Registers the user and school controllers: user 1001 in school 77 with the given roles.
    void start(const QString &roleId = QStringLiteral("2"), int newsEditor = 1, int publisher = 0) {
        Di::putPermanent<MiscellaneousController>();
        auto &users = Di::putPermanent<UserController>();
        const UserModel user = UserModel::fromJson(Json{{"ID", "1001"}, {"Name", "Thandi"}});
        users.sessionUser.set(user);
        users.isLoggedIn.set(true);
        KvStore::instance().setString("USER_MODEL", dumpJsonText(user.toJson()));
        TeachersModel t;
        t.id = QStringLiteral("2001");
        t.sid = QStringLiteral("55");
        t.isNewsEditor = newsEditor;
        t.isNewsPublisher = publisher;
        users.teacherRecord.set(t);
        auto &channels = Di::putPermanent<ChannelController>();
        ChannelsModel school;
        school.ChannelID = QStringLiteral("77");
        school.SchoolName = QStringLiteral("Sample School");
        school.roleId = roleId;
        school.linkToUser = QStringLiteral("3001");
        channels.selectedChannel.set(school);
    }

    // The news editor's title as typed into: the line edit inside its kit field.
    static QLineEdit *titleLine(QWidget *page) {
        auto *field = page->findChild<KTextField *>(QStringLiteral("titleField"));
        return field ? qobject_cast<QLineEdit *>(field->editor()) : nullptr;
    }

    static Json ok(Json data) { return Json{{"success", true}, {"desc", ""}, {"data", std::move(data)}}; }
    static Json refused(const char *desc) { return Json{{"success", false}, {"desc", desc}}; }
    static Json article(const char *id, const char *category, const char *expires = nullptr,
                        const char *published = nullptr) {
        Json a{{"id", id}, {"title", std::string("Article ") + id}, {"message", "Hello"}, {"category", category}};
        a["expire_date"] = expires ? Json(expires) : Json();
        a["publishingDate"] = published ? Json(published) : Json();
        return a;
    }
};
