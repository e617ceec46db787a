#include "sample_teachers.h"

#include <QDate>
#include <QTime>
#include <algorithm>

#include "sample_support.h"
#include "stand_in_backend.h"

namespace sample_teachers_detail {
using SampleSupport::ok;
using SampleSupport::okWithMessage;
using SampleSupport::refused;

// A school day's place in the school's ten-day cycle: Day 1 on the first day of its term, one on
// with every school day after it.
int cycleDay(QDate day) {
    for (int term = 1; term <= 4; ++term) {
        const QDate start = SampleSupport::termStart(day.year(), term);
        if (day < start || day > SampleSupport::termEnd(day.year(), term))
            continue;
        int n = 0;
        for (QDate d = start; d < day; d = d.addDays(1))
            n += SampleSupport::isSchoolDay(d) ? 1 : 0;
        return 1 + n % 10;
    }
    return 1;
}
// When a roll call of `period` ("Register", "Periode 3") was taken on a day: a few minutes into
// the period (the register in the quarter hour before the first period), `spread` choosing how many.
QString timeOf(const char *period, const Json &periods, int spread) {
    const auto at = [&](size_t index, const char *key) {
        return index < periods.size() && periods[index].is_object()
                   ? QTime::fromString(SampleSupport::text(periods[index].value(key, Json())), QStringLiteral("HH:mm"))
                   : QTime();
    };
    const int n = QString::fromLatin1(period).section(QLatin1Char(' '), 1).toInt();
    if (qstrcmp(period, "Register") == 0) {
        const QTime first = at(0, "start");
        return first.isValid() ? first.addSecs(-60 * (15 - spread % 15)).toString(QStringLiteral("HH:mm")) : QString();
    }
    const QTime start = at(size_t(n - 1), "start"), end = at(size_t(n - 1), "end");
    if (n < 1 || !start.isValid() || !end.isValid() || start.secsTo(end) < 60)
        return QString();
    return start.addSecs(60 * (spread % std::max(1, std::min(15, int(start.secsTo(end) / 60) - 1)))).toString(QStringLiteral("HH:mm"));
}
// Three months of school days for one learner: roll calls, and now and then an activity (absent
// or sent out of class), each taken in one of the learner's classes by its teacher (the register
// period in the register class).
// `fullName`: the learner's "Name Surname" when the school knows the learner; `lessons`: the
// learner's classes, as SampleClassroom::lessonsOf gives them (none: no history); `hours`: the
// school day's periods (none: times of the morning).
Json rollCall(const QString &lid, const QString &fullName, const Json &lessons, const Json &hours) {
    const QString name = fullName.trimmed().isEmpty() ? QStringLiteral("Learner") : fullName.section(QLatin1Char(' '), 0, 0);
    const QString surname = fullName.trimmed().isEmpty() ? lid : fullName.section(QLatin1Char(' '), 1);
    static const char *periods[] = {"Register", "Periode 1", "Periode 3", "Periode 5"};
    const uint seed = qHash(lid);
    Json out = Json::array();
    if (!lessons.is_array() || lessons.empty())
        return out;
    const QDate today = SampleSupport::today();
    int n = 0;
    for (int i = 0; i < 90 && n < 36; ++i) {
        const QDate day = today.addDays(-i);
        if (!SampleSupport::isSchoolDay(day) || (i + seed) % 3 == 1)
            continue;
        ++n;
        const int pick = int((seed + uint(i)) % 3);
        const char *period = periods[(i + seed) % 4];
        const bool registerPeriod = qstrcmp(period, "Register") == 0 || lessons.size() == 1;
        const Json &lesson = lessons[registerPeriod ? 0 : 1 + size_t(seed + uint(i)) % (lessons.size() - 1)];
        const bool activity = (i + seed) % 7 == 0;
        QString time = timeOf(period, hours, (i * 7) % 60);
        if (time.isEmpty())
            time = QStringLiteral("%1:%2").arg(7 + pick, 2, 10, QLatin1Char('0')).arg((i * 7) % 60, 2, 10, QLatin1Char('0'));
        Json r{{"Date", day.toString(Qt::ISODate).toStdString()},
               {"Time", time.toStdString()},
               {"TID", lesson.value("TID", Json(""))},
               {"KID", lesson.value("KID", Json(""))},
               {"TeacherName", lesson.value("TeacherName", Json(""))},
               {"ClassName", lesson.value("ClassName", Json(""))},
               {"Name", name.toStdString()},
               {"Surname", surname.toStdString()},
               {"Periode", period},
               {"Day", QStringLiteral("Day %1").arg(cycleDay(day)).toStdString()},
               {"SourceTable", activity ? "activities" : "rollcall"}};
        if (activity) {
            const bool absent = (i + seed) % 2 == 0;
            r["Status"] = absent ? "1" : "0";
            r["Description"] = absent ? "Absent from class" : "Sent to the office";
            r["Reason"] = absent ? "Sick (doctor's note)" : "";
        }
        out.push_back(r);
    }
    return out;
}
} // namespace sample_teachers_detail

std::optional<StandInReply> SampleTeachers::answer(const StandInRequest &r) {
    using namespace sample_teachers_detail;
    const QString a = r.action;
    if (a == QLatin1String("teacherPresent")) {
        // A presence is the signed-in teacher's own, under their staff record at the school.
        const QString user = SampleSupport::sessionUserOf(r, m_userOfToken);
        if (user.isEmpty())
            return StandInReply::json(refused("Please sign in again"));
        const QString sid = r.field("SID");
        if (!SampleSupport::holdsAnyRole(m_roleHeld, user, sid, {"1", "2"}))
            return StandInReply::json(refused("Only the school's administrators and teachers record their presence"));
        const QStringList own = m_staffRecords ? m_staffRecords(user, sid) : QStringList();
        const QString named = r.field("teacherId").trimmed();
        if (own.isEmpty())
            return StandInReply::json(refused("No teacher given"));
        if (!named.isEmpty() && !own.contains(named))
            return StandInReply::json(refused("You can only record your own presence"));
        if (r.field("status").isEmpty() || r.field("date").isEmpty())
            return StandInReply::json(refused("The presence record is incomplete"));
        Json rec = Json::object();
        for (const char *key : {"teacherId", "date", "time", "status", "note", "schoolLat", "schoolLong", "teacherLat", "teacherLong"})
            rec[key] = r.field(QString::fromLatin1(key)).toStdString();
        rec["teacherId"] = (named.isEmpty() ? own.first() : named).toStdString();
        rec["SID"] = sid.toStdString();
        m_presence.push_back(rec);
        return StandInReply::json(okWithMessage(Json{{"recorded", true}}, "Presence recorded"));
    }
    const bool photoUpload = a == QLatin1String("UPLOAD_IMAGE") && r.field("case") == QLatin1String("teachers");
    if (a == QLatin1String("getTeacherProfileImage") || photoUpload) {
        // A teacher's photo is seen by the school's staff, and changed by the teacher (under their
        // own staff record there) or the school's administrators.
        const QString user = SampleSupport::sessionUserOf(r, m_userOfToken);
        if (user.isEmpty())
            return StandInReply::json(refused("Please sign in again"));
        const QString sid = r.field("SID");
        if (!SampleSupport::holdsAnyRole(m_roleHeld, user, sid, {"1", "2"}))
            return StandInReply::json(refused("Only the school's administrators and teachers can see its teachers' photos"));
        const QStringList own = m_staffRecords ? m_staffRecords(user, sid) : QStringList();
        if (photoUpload && !own.contains(r.field("userSpesificID").trimmed()) && !SampleSupport::holdsAnyRole(m_roleHeld, user, sid, {"1"}))
            return StandInReply::json(refused("You can only change your own photo"));
    }
    if (a == QLatin1String("getTeacherProfileImage")) {
        const QString id = r.field("SID").trimmed() + QLatin1Char('/') + r.field("teacherId").trimmed();
        if (m_photos.contains(id))
            return StandInReply::json(ok(Json{{"success", true},
                                              {"data", Json{{"hasCustomImage", true},
                                                            {"imageData", ("data:image/jpeg;base64," + m_photos.value(id)).toStdString()}}}}));
        return StandInReply::json(ok(Json{{"success", true}, {"data", Json{{"hasCustomImage", false}}}}));
    }
    if (photoUpload) {
        if (r.field("imageBytes").isEmpty())
            return StandInReply::json(refused("No picture received"));
        m_photos.insert(r.field("SID").trimmed() + QLatin1Char('/') + r.field("userSpesificID").trimmed(), r.field("imageBytes").toLatin1());
        return StandInReply::json(okWithMessage(Json{{"filename", r.field("userSpesificID").toStdString() + ".jpg"}}, "Photo uploaded"));
    }
    if (a == QLatin1String("getLearnerRollCall")) {
        if (r.field("LID").isEmpty())
            return StandInReply::json(refused("No learner given"));
        const QString lid = r.field("LID");
        if (const std::optional<QString> no = m_readRefusal ? m_readRefusal(r, r.field("SID"), lid) : std::nullopt)
            return StandInReply::json(refused(*no));
        // Newest day first; on one day what was recorded in the run comes first, so a roll call or
        // absence just taken shows at the top.
        Json history = m_runAttendance ? m_runAttendance(r.field("SID"), lid) : Json::array();
        if (!history.is_array())
            history = Json::array();
        const Json lessons = m_lessons ? m_lessons(r.field("SID"), lid) : Json::array();
        for (const Json &row : rollCall(lid, m_names ? m_names(r.field("SID"), lid) : QString(), lessons, m_periods ? m_periods() : Json::array()))
            history.push_back(row);
        std::stable_sort(history.begin(), history.end(), [](const Json &a, const Json &b) {
            return SampleSupport::text(a.value("Date", Json())) > SampleSupport::text(b.value("Date", Json()));
        });
        return StandInReply::json(ok(history));
    }
    return std::nullopt;
}
