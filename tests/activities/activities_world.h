/*
 * Test fixture that fills the controller registry before each test and keeps pointers to the three
 * controllers under test. Its static helpers build reply bodies and request keys for the test
 * backend, so a test scripts a reply, calls a controller and checks the request or the resulting
 * state.
 */
#pragma once
// The activities world: a signed-in teacher (user 1001, teacher record 3001) of school 77 with
// the session, school and shared-flags controllers and the three activities controllers
// registered, the gateway online.
#include "backend_test.h"
#include "controllers/activities/access_control_controller.h"
#include "controllers/activities/activities_controller.h"
#include "controllers/activities/laravel_activities_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/di.h"

class ActivitiesWorld : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        setOnline(true);
        signIn();
        Di::putPermanent<MiscellaneousController>();
        auto &users = Di::putPermanent<UserController>();
        users.sessionUser.set(UserModel::fromJson(Json{{"ID", "1001"}, {"Name", "Thandi"}, {"Surname", "Mokoena"}}));
        users.isLoggedIn.set(true);
        auto &channels = Di::putPermanent<ChannelController>();
        ChannelsModel school;
        school.ChannelID = QStringLiteral("77");
        school.SchoolName = QStringLiteral("Sample School");
        school.roleId = QStringLiteral("2");
        school.roleDesc = QStringLiteral("Teacher");
        school.linkToUser = QStringLiteral("3001");
        // addActivity takes no school argument, yet its request is expected to carry SID 77, the
        // ChannelID set here.
        channels.selectedChannel.set(school);
        events = &Di::putPermanent<ActivitiesController>();
        scheduling = &Di::putPermanent<LaravelActivitiesController>();
        gym = &Di::putPermanent<AccessControlController>();
    }

    // ok(Json::array()) yields success true, an empty desc and an empty data list.
    static Json ok(Json data) { return Json{{"success", true}, {"desc", ""}, {"data", std::move(data)}}; }
    // Leaves out the data key altogether.
    static Json refused(const char *desc) { return Json{{"success", false}, {"desc", desc}}; }
    // The second API's request key for a REST path.
    static QString rest(const char *path) { return QStringLiteral("/public/api") + QString::fromUtf8(path); }

    // Borrowed from the registry and null until SetUp has run.
    ActivitiesController *events = nullptr;
    LaravelActivitiesController *scheduling = nullptr;
    AccessControlController *gym = nullptr;
};
