#pragma once
// The parent's call of a child to the gate ("parentCallLearner"). Stateless; never throws, and a
// refusal is never a success.
#include <QString>
#include <qcoro/qcorotask.h>

class LearnerSignoutService {
public:
    struct CallOutcome {
        bool called = false;       // the backend confirmed the call
        bool refusalShown = false; // a refusal whose words the gateway has already shown
        bool noReply = false;      // the call went out and no readable reply came: it may have been made
    };
    static QCoro::Task<CallOutcome> parentCallLearner(QString learnerKey, qint64 parentId, qint64 schoolId);
    // "parentCallLearner" with "LID" (the text given, an admission number from the parents
    // panel), "PID" and "SID" as decimal texts. True only when the backend confirmed the call.
    static QCoro::Task<bool> parentCallLearnerDirect(QString learnerKey, qint64 parentId, qint64 schoolId);
};
