#pragma once
// Backend client of the school gym: memberships, packages, applications with their signed
// documents, member search, visits. Stateless; none throws. Reads answer none when the request
// failed or was refused (the membership read: see fetchGymMember); writes answer the backend's
// outcome with its text.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/activities/gym_records.h"
#include "models/identity/user_model.h"
#include "utils/http_service.h"

namespace AccessControlService {
// A write's outcome; one not taken that went out in full without a readable reply may still have
// been carried out (outcomeUnknown), so it is not to be sent again unchecked.
struct GymWrite : WriteOutcome {
    bool outcomeUnknown = false;
    bool messageShown = false; // a refusal whose message the gateway has shown already (its "desc" toast)
};

// "gymMember": "UID" first, then the caller's map. The no-membership record when the backend
// refused (it has no membership for the user); none when the call failed or the record is unreadable.
QCoro::Task<std::optional<AccessControlModel>> fetchGymMember(QString uid, Json params);
// "gymPackages" for a role.
QCoro::Task<std::optional<QList<GymPackagesModel>>> gymPackages(QString role);
// "applyMember".
QCoro::Task<GymWrite> applyGymMember(Json params);
// "addPdfsToMember": the document's bytes go as Base64 "pdfData".
QCoro::Task<GymWrite> addPdfsToMember(QString name, QByteArray pdf, QString memberId);
// "gymMembers".
QCoro::Task<std::optional<QList<UserModel>>> gymMembers(Json params);
// "addVisitIn".
QCoro::Task<GymWrite> addVisitIn(Json params);
// "gymVisits".
QCoro::Task<std::optional<QList<GymVisitsModel>>> gymVisits(Json params);
} // namespace AccessControlService
