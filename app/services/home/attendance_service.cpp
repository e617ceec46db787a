#include "attendance_service.h"

#include "core/console.h"
#include "utils/http_service.h"
#include "utils/type_util.h"

// "getLearnerRollCall"
QCoro::Task<AttendanceService::Load> AttendanceService::fetchLearnerAttendance(qint64 learnerId, QString schoolId) {
    Load load;
    const QString lid = QString::number(learnerId);
    Console::line(QStringLiteral("📅 Loading attendance for learner ") + lid + QStringLiteral(" at school ") + schoolId);
    Json params{{"LID", lid}, {"SID", schoolId.isNull() ? QString() : schoolId}};
    try {
        const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getLearnerRollCall"));
        if (!r.delivered())
            throw std::runtime_error(r.error.isEmpty() ? std::string("the request failed") : r.error.toStdString());
        if (r.refused())
            throw std::runtime_error(r.refusal.isEmpty() ? std::string("the school refused the request") : r.refusal.toStdString());
        Console::line(QStringLiteral("📅 Attendance reply shape: ") + TypeUtil::typeName(r.value));
        if (r.value.is_string() && !tryParseJson(r.value.get<QString>().toUtf8()))
            Console::line(QStringLiteral("Error parsing attendance response: the text is not JSON"));
        load.records = AttendanceHistory::read(r.value);
        load.ok = true;
        Console::line(QStringLiteral("📅 Attendance records: ") + QString::number(load.records.size()));
        for (const AttendanceRecord &a : std::as_const(load.records))
            Console::line(QStringLiteral("   ") + a.sourceTable + QStringLiteral(" ") + a.date + QStringLiteral(" ") + a.status +
                          QStringLiteral(" ") + a.reason + QStringLiteral(" ") + a.description);
    } catch (const std::exception &e) {
        load.ok = false;
        load.records.clear();
        load.error = QStringLiteral("Failed to load attendance data: ") + QString::fromUtf8(e.what());
    }
    co_return load;
}
