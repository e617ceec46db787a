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
    struct Sent {
        bool ok = false;             // the backend confirmed the record
        bool outcomeUnknown = false; // it went out and no reply came in time: it may have been recorded
    };
    // `ok` only when the backend confirmed the record (it is never kept offline to send later);
    // a refusal or a failed call is not. The gateway shows the backend's message.
    static QCoro::Task<Sent> markTeacherPresence(Record record);
};
