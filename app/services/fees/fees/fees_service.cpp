#include "services/fees/fees/fees_service.h"

#include "core/async.h"
#include "models/record_fields.h"
#include "services/fees/fees_wire.h"
#include "utils/formatters.h"
#include "utils/gateway/reply_text.h"
#include "utils/http_service.h"
#include "utils/type_util.h"

namespace callback_fees_service_detail {
using Result = fees::FeesService::Result;

// The maps of a list, each copied, in order; other items dropped.
Json mapsOf(const Json &list) {
    Json out = Json::array();
    if (!list.is_array())
        return out;
    for (const Json &item : list)
        if (item.is_object())
            out.push_back(item);
    return out;
}

// A write that is not confirmed: the reply's own words when it has them.
QString unconfirmedText(const GatewayReply &reply) {
    if (!reply.refusal.isEmpty())
        return reply.refusal;
    // A body that was not JSON stands in as {"message": body}: the server's own output, not words.
    const bool textBody = reply.kind == GatewayReply::Kind::Refused && reply.refusedReply.is_null();
    const Json &said = textBody ? Json() : TypeUtil::field(reply.value, {"desc", "message"});
    if (!said.is_null())
        return Formatters::leftWhole(TypeUtil::textForm(said), 500);
    if (reply.kind == GatewayReply::Kind::Queued)
        return QString::fromLatin1(HttpService::kOfflineFinancialText);
    return QStringLiteral("The server did not confirm the change.");
}

// Runs an error callback, telling it whether the gateway has shown the refusal's reason.
void refusedError(const fees::FeesService::Callbacks &cb, const GatewayReply &reply, const QString &text) {
    cb.onError(fees::FeesService::Failure{text, ReplyText::refusalShown(reply)});
}

// Runs a caller's success callback. One that throws (a row it reads as the wrong kind) ends the
// call as a failure: its error callback hears it, so the screen does not wait on for ever.
template <class F>
void succeed(const fees::FeesService::Callbacks &cb, F &&deliverResult) {
    try {
        deliverResult();
    } catch (const std::exception &e) {
        FeesWire::debug(QStringLiteral("Fee call: the success callback threw: ") + QString::fromUtf8(e.what()));
        cb.onError({QStringLiteral("Error: ") + QString::fromUtf8(e.what())});
    }
}

// Empty data, an empty body or a missing value: nothing the backend confirmed.
bool isEmptySubstitute(const Json &value) { return value.is_null() || (value.is_array() && value.empty()); }

void deliver(Result result, const GatewayReply &reply, const fees::FeesService::Callbacks &cb) {
    using K = GatewayReply::Kind;
    if (reply.kind == K::Failed) {
        // A write that got no reply in time may have been made: said so, since a second press
        // would make it twice.
        const bool write = result == Result::Map || result == Result::Nothing;
        // The gateway's own text (the API address, "Exception in request") stays in the console.
        cb.onError({write && reply.outcomeUnknown ? GatewayReply::stillRunningText(QStringLiteral("the change"))
                                                  : QStringLiteral("Error: ") + ReplyText::failureText(reply)});
        return;
    }
    const Json &value = reply.value;
    const bool refused = reply.kind == K::Refused || reply.kind == K::Queued;
    const bool read = result == Result::Maps || result == Result::Families || result == Result::Structures;
    // A refused read is a failure, not an empty list: the screens would show it as "none".
    if (refused && read) {
        refusedError(cb, reply,
                     QStringLiteral("Error: ") +
                         (reply.refusal.isEmpty() ? QStringLiteral("the request was refused") : Formatters::leftWhole(reply.refusal, 500)));
        return;
    }
    // A list read answered with something else (a text, a number, a map without the list) is no
    // word that there are none: said as a reply that could not be read, the reply's form logged.
    const auto unreadList = [&](const char *what) {
        FeesWire::debug(QString::fromLatin1(what) + QStringLiteral(": the reply's data is not a list: ") +
                        Formatters::leftWhole(QString::fromStdString(value.dump()), 200));
        cb.onError({QStringLiteral("Error: the ") + QString::fromLatin1(what) + QStringLiteral(" could not be read. Please try again.")});
    };
    switch (result) {
    case Result::Maps:
        if (!value.is_null() && !value.is_array())
            return unreadList("discounts");
        succeed(cb, [&] { cb.onMaps(mapsOf(value)); });
        return;
    case Result::Families: {
        const Json &families = TypeUtil::field(value, "families");
        if (value.is_object() && !families.is_null()) {
            if (!families.is_array())
                return unreadList("family accounts");
            succeed(cb, [&] { cb.onMaps(mapsOf(families)); });
            return;
        }
        // A map without "families" stays the school's word that it has none.
        if (!value.is_null() && !value.is_array() && !value.is_object())
            return unreadList("family accounts");
        succeed(cb, [&] { cb.onMaps(mapsOf(value)); });
        return;
    }
    case Result::Structures: {
        QList<FeeStructure> out;
        if (!value.is_null() && !value.is_array())
            return unreadList("fee structures");
        if (value.is_array()) {
            try {
                for (const Json &item : value)
                    if (item.is_object())
                        out.append(FeeStructure::fromJson(item));
            } catch (const RecordError &e) {
                // Which structure's field did not read is for the console; the user reads words.
                FeesWire::debug(QStringLiteral("Fee structures: ") + QString::fromUtf8(e.what()));
                cb.onError({QStringLiteral("Error: the fee structures could not be read. Please try again.")});
                return;
            } catch (const std::exception &e) {
                cb.onError({QStringLiteral("Error: ") + QString::fromUtf8(e.what())});
                return;
            }
        }
        succeed(cb, [&] { cb.onStructures(out); });
        return;
    }
    case Result::Map:
        // Confirmed: the reply's map (an empty one when the data is not a map).
        if (reply.kind == K::Confirmed) {
            succeed(cb, [&] { cb.onMap(value.is_object() ? value : Json::object()); });
            return;
        }
        if (refused || !value.is_object()) {
            refusedError(cb, reply, unconfirmedText(reply));
            return;
        }
        succeed(cb, [&] { cb.onMap(value); });
        return;
    case Result::Nothing:
        if (refused || (reply.kind == K::Unconfirmed && isEmptySubstitute(value))) {
            refusedError(cb, reply, unconfirmedText(reply));
            return;
        }
        succeed(cb, [&] { cb.onDone(); });
        return;
    }
}

QCoro::Task<> call(Json params, QString action, Result result, QPointer<QObject> context, bool hadContext,
                   fees::FeesService::Callbacks callbacks) {
    CallOptions o;
    o.kind = ValueKind::Any;
    o.context = context;
    const GatewayReply reply = co_await HttpService::instance().send(std::move(params), action, o);
    if (hadContext && context.isNull())
        co_return;
    deliver(result, reply, callbacks);
}
} // namespace callback_fees_service_detail

namespace fees {
void FeesService::start(Json map, bool copyMap, Json ownFields, QString action, Result result, Callbacks callbacks) {
    Json params;
    try {
        // A copy of the caller's map, then "SID" (replacing the caller's "SID" in place).
        params = copyMap ? map : Json::object();
        if (!params.is_object())
            throw std::invalid_argument("the fields are not a map");
        params["SID"] = FeesWire::selectedSid();
        FeesWire::overlay(params, ownFields);
    } catch (const std::exception &e) {
        callbacks.onError({QStringLiteral("Exception: ") + QString::fromUtf8(e.what())});
        return;
    }
    const bool hadContext = !m_context.isNull();
    fireAndForget(callback_fees_service_detail::call(std::move(params), action, result, m_context, hadContext,
                                                     std::move(callbacks)),
                  action);
}

void FeesService::getDiscounts(OnError onError, OnMaps onSuccess) {
    start(Json(), false, Json::object(), QStringLiteral("fees_getDiscounts"), Result::Maps,
          Callbacks{std::move(onError), std::move(onSuccess), {}, {}, {}});
}

void FeesService::createDiscount(Json discount, OnError onError, OnMap onSuccess) {
    start(std::move(discount), true, Json::object(), QStringLiteral("fees_createDiscount"), Result::Map,
          Callbacks{std::move(onError), {}, std::move(onSuccess), {}, {}});
}

void FeesService::updateDiscount(Json discount, OnError onError, OnMap onSuccess) {
    start(std::move(discount), true, Json::object(), QStringLiteral("fees_updateDiscount"), Result::Map,
          Callbacks{std::move(onError), {}, std::move(onSuccess), {}, {}});
}

void FeesService::deleteDiscount(QString discountId, OnError onError, OnDone onSuccess) {
    Json own = Json::object();
    own["discount_id"] = discountId;
    start(Json(), false, std::move(own), QStringLiteral("fees_deleteDiscount"), Result::Nothing,
          Callbacks{std::move(onError), {}, {}, {}, std::move(onSuccess)});
}

void FeesService::getFeeStructures(OnError onError, OnStructures onSuccess) {
    start(Json(), false, Json::object(), QStringLiteral("fees_getFeeStructures"), Result::Structures,
          Callbacks{std::move(onError), {}, {}, std::move(onSuccess), {}});
}

void FeesService::createFeeStructure(OnError onError, OnMap onSuccess, Json structure) {
    start(std::move(structure), true, Json::object(), QStringLiteral("fees_createFeeStructure"), Result::Map,
          Callbacks{std::move(onError), {}, std::move(onSuccess), {}, {}});
}

void FeesService::updateFeeStructure(OnError onError, OnMap onSuccess, Json structure) {
    start(std::move(structure), true, Json::object(), QStringLiteral("fees_updateFeeStructure"), Result::Map,
          Callbacks{std::move(onError), {}, std::move(onSuccess), {}, {}});
}

void FeesService::deleteFeeStructure(OnError onError, OnDone onSuccess, QString structureId) {
    Json own = Json::object();
    own["structure_id"] = structureId;
    start(Json(), false, std::move(own), QStringLiteral("fees_deleteFeeStructure"), Result::Nothing,
          Callbacks{std::move(onError), {}, {}, {}, std::move(onSuccess)});
}

void FeesService::getFamilyAccounts(OnError onError, OnMaps onSuccess) {
    start(Json(), false, Json::object(), QStringLiteral("fees_getFamilyAccounts"), Result::Families,
          Callbacks{std::move(onError), std::move(onSuccess), {}, {}, {}});
}

QString FeesService::saveAction(const Json &account) {
    const Json &id = TypeUtil::field(account, "family_id");
    if (!id.is_null()) {
        const QString text = TypeUtil::textForm(id);
        if (!text.isEmpty() && text != QLatin1String("0"))
            return QStringLiteral("fees_updateFamilyAccount");
    }
    return QStringLiteral("fees_createFamilyAccount");
}

bool FeesService::noReply(const QString &error) { return error == GatewayReply::stillRunningText(QStringLiteral("the change")); }

void FeesService::saveFamilyAccount(Json account, OnError onError, OnMap onSuccess) {
    const QString action = saveAction(account);
    start(std::move(account), true, Json::object(), action, Result::Map,
          Callbacks{std::move(onError), {}, std::move(onSuccess), {}, {}});
}
} // namespace fees
