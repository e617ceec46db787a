#pragma once
// Marketplace administration: creating a product ("marketplace_admin_createProduct"). Only the
// product create that the event ticket sale needs is here so far.
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/http_service.h"

namespace MarketplaceAdminService {
// What creating a product came to.
struct ProductOutcome {
    bool ok = false;
    QString message;
    bool offline = false;        // nothing was sent: there is no connection
    bool outcomeUnknown = false; // sent in full, but no readable reply came: the product may exist
    bool messageShown = false;   // a refusal whose message the gateway has shown already (its "desc" toast)
};

// Creates a product. A map without a non-empty "name" is refused with "Missing required
// parameter: name" and nothing is sent; "school_id" and "SID" complete each other; "price" and
// "stock_quantity" travel as text. `ok` only when the backend confirmed the product; otherwise
// `message` holds the backend's text, else "The product was not created". Never queued: without
// a connection nothing is sent and `message` asks for one.
QCoro::Task<ProductOutcome> createProduct(Json params);
} // namespace MarketplaceAdminService
