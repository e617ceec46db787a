/*
 * Creates a marketplace product in one pass: the parameters are checked and normalised, the
 * connection is tested, one request goes out, and the reply is folded into a ProductOutcome. Both
 * early exits come before the send, so a missing name or an absent connection leaves nothing at
 * the backend.
 */
#include "services/marketplace/marketplace_admin_service.h"

#include "utils/gateway/reply_text.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

QCoro::Task<MarketplaceAdminService::ProductOutcome> MarketplaceAdminService::createProduct(Json params) {
    const Json &name = TypeUtil::field(params, "name");
    // A name that is not text, such as the number 5, is refused like a missing one; a name of
    // blanks passes.
    if (!params.is_object() || !name.is_string() || name.get<std::string>().empty())
        co_return ProductOutcome{false, QStringLiteral("Missing required parameter: name")};
    const Json &sid = TypeUtil::field(params, "SID");
    const Json &schoolId = TypeUtil::field(params, "school_id");
    // With only "SID" 12 given, "school_id" becomes 12 too, and the reverse. Two differing ids are
    // both sent as they came.
    if (sid.is_null() && !schoolId.is_null())
        params["SID"] = schoolId;
    else if (schoolId.is_null() && !sid.is_null())
        params["school_id"] = sid;
    for (const char *key : {"price", "stock_quantity"})
        if (params.contains(key) && !params[key].is_null())
            params[key] = TypeUtil::textForm(params[key]);
    // Not queued offline: a product counts as created only on the backend's confirmation, and a
    // copy replayed later would put a second product on sale next to the one made on a new try.
    const bool online = co_await HttpService::isInternetConneced();
    if (!online)
        co_return ProductOutcome{false, QString::fromLatin1(HttpService::kOfflineFinancialText), true, false};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("marketplace_admin_createProduct"),
                                                                 ServiceHelpers::unqueuedWrite());
    const WriteOutcome said = WriteOutcome::of(r);
    ProductOutcome out{r.confirmed(), said.message, false, r.outcomeUnknown};
    if (!out.ok && out.message.isEmpty())
        out.message = QStringLiteral("The product was not created");
    // Compared after the fallback text is filled in: an empty "desc" would otherwise equal an
    // empty message and mark as shown a text the user never saw.
    out.messageShown = !out.ok && ReplyText::refusalShown(r) && TypeUtil::textForm(TypeUtil::field(r.refusedReply, "desc")) == out.message;
    co_return out;
}
