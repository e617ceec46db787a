#pragma once
// The callback client of the fee administration screens: discounts, fee structures and family
// accounts. Each operation hands one request to the gateway and returns at once; the outcome
// arrives later through exactly one of the two callbacks. Failures reach the error callback as
// "Error: " + the gateway's text ("Exception: " + text when the request cannot be built), and a
// write that got no reply in time as GatewayReply::stillRunningText for "the change". A
// write (create, update, save, delete) that the backend refuses, answers with a text body or
// leaves unconfirmed reaches the error callback with the reply's "desc" (or "message"), never
// the success callback; a read the backend refuses reaches the error callback too (with the
// reply's "desc"), as does a list read answered with a text, a number or (but for the family
// accounts' map) a map, so an empty list only ever means the backend confirmed there is none.
// A success callback that throws is reported to the error callback as "Error: " + its text.
//
// Screens make an instance per operation. With a context set, no callback runs once the
// context is gone. The other FeesService is the awaitable one (services/fees/fees_service.h,
// namespace services).
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "core/json.h"
#include "models/fees/fee_structure.h"

namespace fees {
class FeesService {
public:
    // What an error callback receives: the text the screen words after its own lead, and whether
    // the failure is a refusal whose reason ("desc") the gateway has shown already in its toast,
    // so the screen does not say it a second time. Callers wanting only the text read it as one.
    struct Failure {
        QString text;
        bool refusalShown = false;
        operator const QString &() const { return text; }
    };
    using OnError = std::function<void(const Failure &)>;
    using OnMaps = std::function<void(const Json &)>;  // a list of maps
    using OnMap = std::function<void(const Json &)>;
    using OnStructures = std::function<void(const QList<FeeStructure> &)>;
    using OnDone = std::function<void()>;

    FeesService() = default;
    void setContext(QObject *context) { m_context = context; }

    void getDiscounts(OnError onError, OnMaps onSuccess);                                   // "fees_getDiscounts"
    void createDiscount(Json discount, OnError onError, OnMap onSuccess);                   // "fees_createDiscount"
    void updateDiscount(Json discount, OnError onError, OnMap onSuccess);                   // "fees_updateDiscount"
    void deleteDiscount(QString discountId, OnError onError, OnDone onSuccess);             // "fees_deleteDiscount"
    void getFeeStructures(OnError onError, OnStructures onSuccess);                         // "fees_getFeeStructures"
    void createFeeStructure(OnError onError, OnMap onSuccess, Json structure);              // "fees_createFeeStructure"
    void updateFeeStructure(OnError onError, OnMap onSuccess, Json structure);              // "fees_updateFeeStructure"
    void deleteFeeStructure(OnError onError, OnDone onSuccess, QString structureId);        // "fees_deleteFeeStructure"
    // "fees_getFamilyAccounts": the data's "families" list, or the data itself when it is a list.
    void getFamilyAccounts(OnError onError, OnMaps onSuccess);
    // "fees_updateFamilyAccount" when the map's "family_id" is set (its text neither "" nor
    // "0"), else "fees_createFamilyAccount".
    void saveFamilyAccount(Json account, OnError onError, OnMap onSuccess);
    static QString saveAction(const Json &account);
    // Whether an error callback's text is the one for a write that got no reply in time.
    static bool noReply(const QString &error);

    // What the success callbacks receive, by operation.
    enum class Result { Maps, Families, Structures, Map, Nothing };
    struct Callbacks {
        OnError onError;
        OnMaps onMaps;
        OnMap onMap;
        OnStructures onStructures;
        OnDone onDone;
    };

private:
    void start(Json map, bool copyMap, Json ownFields, QString action, Result result, Callbacks callbacks);
    QPointer<QObject> m_context;
};
} // namespace fees
