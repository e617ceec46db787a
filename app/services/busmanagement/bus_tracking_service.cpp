#include "bus_tracking_service.h"

#include <exception>

#include "core/console.h"
#include "models/record_fields.h"
#include "utils/http_service.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

QCoro::Task<std::optional<QList<BusTripModel>>> BusTrackingService::getCurrentTrips(qint64 schoolId, qint64 learnerId, QString tripDate) {
    try {
        Json params{{"sid", QString::number(schoolId)}};
        if (!tripDate.isEmpty())
            params["trip_date"] = tripDate;
        if (learnerId > 0)
            params["learner_id"] = QString::number(learnerId);
        CallOptions o;
        o.succeededMappingKey = QString();
        o.shouldShowPopup = false;
        const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("bus_getCurrentTrips"), o);
        if (!r.delivered())
            co_return std::nullopt;
        // A body that is not JSON (a proxy's error page) is no answer; the backend's own refusal
        // says there are no trips.
        if (r.refused() && r.refusedReply.is_null())
            co_return std::nullopt;
        if (!r.confirmed() && r.kind != GatewayReply::Kind::Unconfirmed)
            co_return QList<BusTripModel>{};
        const Json &list = r.value.is_object() ? TypeUtil::field(r.value, "data") : r.value;
        if (list.is_null()) {
            // Without trips only the backend's "success" says there are none: a map without it
            // ({"error": ...} at status 200) is no answer.
            if (!r.confirmed()) {
                Console::line(QStringLiteral("❌ BusTrackingService.getCurrentTrips: the reply has no trips"));
                co_return std::nullopt;
            }
            co_return QList<BusTripModel>{};
        }
        // Trips of another shape (a text, a number, one map) are a reply that cannot be read, not "no buses".
        if (!list.is_array()) {
            Console::line(QStringLiteral("❌ BusTrackingService.getCurrentTrips: the trips are a ") + TypeUtil::typeName(list) +
                          QStringLiteral(", not a list"));
            co_return std::nullopt;
        }
        // A trip that cannot be read is passed over; trips none of which can be read (numbers,
        // texts) are no answer either.
        auto trips = ServiceHelpers::tryReadSkipping<BusTripModel>(list, QStringLiteral("bus_getCurrentTrips"));
        if (trips)
            ServiceHelpers::dropRepeated(*trips, [](const BusTripModel &t) { return t.id; });
        co_return trips;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ BusTrackingService.getCurrentTrips: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}
