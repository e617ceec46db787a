#pragma once
// The backend actions of the parent record: loading it, the completeness check, the parent's own
// changes sent for review and the direct detail writes. Stateless; one gateway call each.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include <optional>

#include "models/identity/parents_details_model.h"

struct GatewayReply;

class ParentsService {
public:
    // "getParentDetailsWithMedical" {"PID"}: the parent's records; empty on failure.
    static QCoro::Task<QList<ParentsDetailsModel>> getParentDetails(QString parentId);
    // The same, with none when the call failed, was refused or its answer cannot be read (an
    // empty list is an answer that lists none).
    static QCoro::Task<std::optional<QList<ParentsDetailsModel>>> readParentDetails(QString parentId);
    // "getParentCompleteness" {"PID", "SID"}: the whole reply, or {"success": false, "message",
    // "data": {}} when the call failed or the reply is not a map.
    static QCoro::Task<Json> getParentCompleteness(QString parentId, QString schoolId);
    // "parentSelfUpdate": always {"success": bool, "desc": text}, with "noReply" true when it went
    // out in full and no reply came; not a success, with "queued" true, when it was kept offline
    // to be sent later.
    static QCoro::Task<Json> parentSelfUpdate(Json params);
    // "updateParentDetails": always {"success": bool, "desc": text}; no request without a PID.
    // Not a success, with "queued" true, when it was kept offline to be sent later; with
    // "noReply" true when it went out in full and no reply came.
    static QCoro::Task<Json> updateParentDetails(Json params);
    // "updateParentProfile": the reply map, or {"success": false, "message"} on failure, with
    // "noReply" true when it went out in full and no reply came (it may have been saved); not a
    // success, with "queued" true, when it was kept offline to be sent later.
    static QCoro::Task<Json> completeParentProfile(Json params);

    // The outcome of a detail write as {"success", "desc"} from what the gateway handed on
    // (null: no reply). A refusal is a failure whatever substitute value came with it.
    static Json normaliseUpdate(const Json &value, bool refused, const QString &refusal);

private:
    static void log(const QString &message, const Json &data = Json());
    // A detail write's outcome when the school has not answered it: not sent, or no reply
    // ("noReply"), or kept offline ("queued"); none once it answered.
    static std::optional<Json> unanswered(const GatewayReply &r);
};
