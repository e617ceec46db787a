#pragma once
// Marketplace administration: creating a product ("marketplace_admin_createProduct"). Only the
// product create that the event ticket sale needs is here so far.
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/http_service.h"

namespace MarketplaceAdminService {
// Creates a product. A map without a non-empty "name" is refused with "Missing required
// parameter: name" and nothing is sent; "school_id" and "SID" complete each other; "price" and
// "stock_quantity" travel as text. `ok` only when the backend confirmed the product; otherwise
// `message` holds the backend's text, else "The product was not created". Never queued
// offline: without a connection it fails like any call that cannot reach the backend.
QCoro::Task<WriteOutcome> createProduct(Json params);
} // namespace MarketplaceAdminService
