/*
 * Sends a parent's call for a child to the backend and turns the gateway's reply into three flags.
 * One method builds the request, awaits the gateway and reads the reply; the other wraps it and
 * keeps only the yes or no. Nothing is stored between calls, and a standard exception ends as a
 * result with every flag false.
 */
#include "learner_signout_service.h"

#include <QStringList>
#include <exception>

#include "core/console.h"
#include "utils/gateway/reply_text.h"
#include "utils/http_service.h"
#include "utils/service_helpers.h"

QCoro::Task<bool> LearnerSignoutService::parentCallLearnerDirect(QString learnerKey, qint64 parentId, qint64 schoolId) {
    // False covers a refusal, a missing reply and an exception alike; a caller that must tell them
    // apart needs parentCallLearner.
    const CallOutcome out = co_await parentCallLearner(std::move(learnerKey), parentId, schoolId);
    co_return out.called;
}

QCoro::Task<LearnerSignoutService::CallOutcome> LearnerSignoutService::parentCallLearner(QString learnerKey, qint64 parentId,
                                                                                         qint64 schoolId) {
    CallOutcome out;
    const QString tag = QStringLiteral("[PARENT CALL DIRECT] ");
    try {
        Console::line(tag + QStringLiteral("Calling learner ") + learnerKey + QStringLiteral(" (parent %1, school %2)")
                                                                                .arg(parentId)
                                                                                .arg(schoolId));
        Json params{{"LID", learnerKey}, {"PID", QString::number(parentId)}, {"SID", QString::number(schoolId)}};
        // Never kept for later: a call replayed when the computer is online again (the next day,
        // perhaps) would send the child to the gate with nobody waiting.
        CallOptions o = ServiceHelpers::unqueuedWrite();
        o.succeededMappingKey = QString();
        const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("parentCallLearner"), o);
        // Confirmation alone is not enough: a confirmed reply whose value is not a JSON object
        // counts as not called.
        const bool ok = r.confirmed() && r.value.is_object();
        out.called = ok;
        out.refusalShown = ReplyText::refusalShown(r);
        // Tied to !ok so that called and noReply are never both true.
        out.noReply = !ok && r.outcomeUnknown;
        Console::line(tag + (ok ? QStringLiteral("✅ Learner called") : QStringLiteral("❌ Call not confirmed: ") +
                                                                          (r.error.isEmpty() ? r.refusal : r.error)));
    } catch (const std::exception &e) {
        Console::line(tag + QStringLiteral("❌ Error: ") + QString::fromUtf8(e.what()));
        // The exception may come after some flags were set, so the whole result is reset.
        out = CallOutcome{};
    }
    co_return out;
}

