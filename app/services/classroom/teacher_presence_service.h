#pragma once
// Posts a teacher's presence record (action "teacherPresent").
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class TeacherPresenceService {
public:
    struct Record {
        QString teacherId, date, time, status, note, signature, schoolLat, schoolLong, teacherLat, teacherLong;
        // The parameter map in the order the backend reads it.
        Json toParams() const;
    };
    // True only when the backend confirmed the record (it is never kept offline to send later);
    // a refusal or a failed call is false. The gateway shows the backend's message.
    static QCoro::Task<bool> markTeacherPresence(Record record);
};
