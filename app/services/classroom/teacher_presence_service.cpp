#include "teacher_presence_service.h"

#include "utils/http_service.h"
#include "utils/service_helpers.h"

Json TeacherPresenceService::Record::toParams() const {
    return Json{{"teacherId", teacherId}, {"date", date},           {"time", time},           {"status", status},
                {"note", note},           {"signature", signature}, {"schoolLat", schoolLat}, {"schoolLong", schoolLong},
                {"teacherLat", teacherLat}, {"teacherLong", teacherLong}};
}

// "teacherPresent". Sent at once or not at all: kept offline, it read as recorded ("Already Signed
// In") while the school had nothing, and its signature sat in a store that is not sealed.
QCoro::Task<TeacherPresenceService::Sent> TeacherPresenceService::markTeacherPresence(Record record) {
    Json params = record.toParams();
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("teacherPresent"), ServiceHelpers::unqueuedWrite());
    co_return Sent{r.confirmed(), !r.confirmed() && r.outcomeUnknown};
}
