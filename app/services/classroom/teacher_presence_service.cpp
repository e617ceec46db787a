#include "teacher_presence_service.h"

#include "utils/http_service.h"

Json TeacherPresenceService::Record::toParams() const {
    return Json{{"teacherId", teacherId}, {"date", date},           {"time", time},           {"status", status},
                {"note", note},           {"signature", signature}, {"schoolLat", schoolLat}, {"schoolLong", schoolLong},
                {"teacherLat", teacherLat}, {"teacherLong", teacherLong}};
}

// "teacherPresent"
QCoro::Task<bool> TeacherPresenceService::markTeacherPresence(Record record) {
    Json params = record.toParams();
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("teacherPresent"));
    co_return r.confirmedOrQueued();
}
