/*
 * Gives derived suites a ready world: the base set-up runs first, the session is signed in, and
 * the controllers are then put into Di and kept here as plain pointers that this fixture never
 * deletes. A test that removes a controller from Di and puts a new one must store the new address
 * in the matching pointer. The ok and refusal helpers build reply bodies for a test to hand to the
 * backend.
 */
#pragma once
// The learners area's test world: the stand-in backend, a signed-in session at school 501 with a
// teacher record, and the class, learner, timetable and absence-reason controllers registered as
// at start-up.
#include "backend_test.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/learners/learner_controller.h"
#include "controllers/learners/sa_sams_controller.h"
#include "controllers/learners/time_table_controller.h"
#include "controllers/procurement/veziziz_controller.h"
#include "core/di.h"

class LearnersTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn(QString::fromLatin1(kToken), QStringLiteral("501"));
        users = &Di::put<UserController>();
        TeachersModel teacher;
        teacher.id = QStringLiteral("2001");
        teacher.fullName = QStringLiteral("Mrs Thandi Mokoena");
        users->teacherRecord.set(teacher);
        classes = &Di::put<ClassController>();
        learners = &Di::put<LearnerController>();
        timetables = &Di::put<TimeTableController>();
        reasons = &Di::put<SaSamsController>();
        veziziz = &Di::put<VezizizController>();
    }
    static Json ok(Json data, const char *desc = nullptr) {
        Json r{{"success", true}, {"code", 200}};
        // Without a description the key is left out, not written as null.
        if (desc)
            r["desc"] = desc;
        r["data"] = std::move(data);
        return r;
    }
    // The 400 is part of the body; a test sets the HTTP status separately.
    static Json refusal(const char *desc) { return Json{{"success", false}, {"code", 400}, {"desc", desc}, {"data", Json::array()}}; }

    UserController *users = nullptr;
    ClassController *classes = nullptr;
    LearnerController *learners = nullptr;
    TimeTableController *timetables = nullptr;
    SaSamsController *reasons = nullptr;
    VezizizController *veziziz = nullptr;
};
