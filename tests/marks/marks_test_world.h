/*
 * Builds the state that tests about marks start from, in one fixed order. The base fixture comes
 * up first, then the sign-in, then each controller is put into `Di` and seeded through its
 * observable fields, and the marks controller is fetched last. A derived fixture calls this
 * `SetUp` before its own, then changes the state through the kept pointers. The static helpers
 * need no fixture state, so reply lambdas can call them without capturing anything.
 */
#pragma once
// The marks area's test world: the stand-in backend, a signed-in teacher (2001, user 3001) at
// school 501 (the selected school, role "2"), the class controller with a selected class of three learners, and the marks
// controller.
#include <QLabel>
#include <QWidget>

#include "backend_test.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/marks/marks_controller.h"
#include "core/di.h"
#include "nav/auth_middleware.h"
#include "routes/app_pages.h"
#include "ui/navigator.h"

class MarksTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        channels = &Di::put<ChannelController>();
        ChannelsModel school;
        // Same id as given to `signIn`; the two are set separately, so change them together.
        school.ChannelID = QStringLiteral("501");
        school.SchoolName = QStringLiteral("Sample High");
        school.roleId = QStringLiteral("2");
        channels->selectedChannel.set(school);
        users = &Di::put<UserController>();
        TeachersModel teacher;
        teacher.id = QStringLiteral("2001");
        users->teacherRecord.set(teacher);
        UserModel user;
        user.id = QStringLiteral("3001");
        users->sessionUser.set(user);
        classes = &Di::put<ClassController>();
        ClassesModel klas;
        klas.id = QStringLiteral("411");
        klas.vakPrefix = QStringLiteral("grade 10A");
        classes->selectedClass.set(klas);
        // The three learners differ in their numbers: both present, "0" with an admission number,
        // and both empty.
        classes->gLearnesList.set({learner("1", "S100", "T1", "Anele Dube"), learner("2", "0", "T2", "Ben Botha"),
                                   learner("3", "", "", "Cara Nel")});
        marks = &MarksController::ensure();
    }
    // Text is read as Latin-1, so keep arguments ASCII: a UTF-8 "é" would become two characters.
    static LearnersModal learner(const char *id, const char *sams, const char *admission, const char *name) {
        LearnersModal l;
        l.id = QString::fromLatin1(id);
        l.samsNr = QString::fromLatin1(sams);
        l.toelatingsnommer = QString::fromLatin1(admission);
        l.fullName = QString::fromLatin1(name);
        return l;
    }
    // The app's routes shown in `window` (1100 x 800, no animations), with no sign-in redirect,
    // on a first page "home".
    static void showPagesOn(QWidget &window) {
        Navigator::setAnimationsEnabled(false);
        window.resize(1100, 800);
        Navigator::instance().setHost(&window);
        installAppRoutes();
        AuthMiddleware::redirect(QString());
        // Pushed before the window is shown, so later pages stack on top of "home".
        Navigator::instance().push([] { return new QLabel("home"); });
        window.show();
    }
    static Json ok(Json data) { return Json{{"success", true}, {"code", 200}, {"data", std::move(data)}}; }
    // The 400 is a field in the body; the HTTP status is set separately on the reply.
    static Json refusal(const char *desc) { return Json{{"success", false}, {"code", 400}, {"desc", desc}}; }

    // Null until `SetUp` runs; these point at the registered controllers and are not deleted here.
    ChannelController *channels = nullptr;
    UserController *users = nullptr;
    ClassController *classes = nullptr;
    MarksController *marks = nullptr;
};
