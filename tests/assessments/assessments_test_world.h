#pragma once
// The assessments area's test world: the stand-in backend, a signed-in teacher (2001, user 3001)
// at school 501, the channel controller with the school selected as a teacher, and the assessment
// controller registered without its start-up load (tests start what they need).
#include "backend_test.h"
#include "controllers/assessments/assessment_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/di.h"
#include "stores/kv_store.h"
#include "turn_watch.h"

class AssessmentsTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        users = &Di::put<UserController>();
        TeachersModel teacher;
        teacher.id = QStringLiteral("2001");
        teacher.uid = QStringLiteral("3001");
        users->teacherRecord.set(teacher);
        const UserModel user = UserModel::fromJson(Json{{"ID", "3001"}, {"Name", "Thandi"}});
        users->sessionUser.set(user);
        KvStore::instance().setString("USER_MODEL", dumpJsonText(user.toJson()));
        channels = &Di::putPermanent<ChannelController>();
        setRole("2");
    }
    void setRole(const char *role) {
        ChannelsModel school;
        school.ChannelID = QStringLiteral("501");
        school.roleId = QString::fromLatin1(role);
        channels->selectedChannel.set(school);
    }
    // The controller with its start-up list load answered by `list`.
    AssessmentController &controller(const Json &list = Json::array()) {
        backend.reply("getAssessments", ok(list));
        AssessmentController &c = AssessmentController::ensure();
        testutil::waitUntil([&] { return bool(!c.isLoading.get() && backend.last("getAssessments")); }, testutil::scaledWaitMs(5000));
        return c;
    }
    static Json ok(Json data) { return Json{{"success", true}, {"code", 200}, {"data", std::move(data)}}; }
    static Json refusal(const char *desc) { return Json{{"success", false}, {"code", 400}, {"desc", desc}}; }

    UserController *users = nullptr;
    ChannelController *channels = nullptr;
};
