/*
 * Strips null-valued keys from a JSON object in place, without descending into nested values.
 */
#include "models/fees/fee_record_json.h"

namespace FeeRecordJson {
void dropNulls(Json &map) {
    if (!map.is_object())
        return;
    for (auto it = map.begin(); it != map.end();) {
        // Erasing yields the next position, so only a kept entry advances the iterator.
        if (it->is_null())
            it = map.erase(it);
        else
            ++it;
    }
}
} // namespace FeeRecordJson
