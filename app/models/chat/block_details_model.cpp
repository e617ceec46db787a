/*
 * Converts a block record between JSON and BlockDetailsModel through one field table used in both
 * directions; reading then fills in a block time that was missing.
 */
#include "models/chat/block_details_model.h"

#include "core/clock.h"
#include "models/chat/chat_record_rules.h"
#include "models/record_fields.h"

const RecordFields<BlockDetailsModel> &BlockDetailsModel::fields() {
    using M = BlockDetailsModel;
    // The ids and the time use strict readers, so a malformed value fails the whole record rather
    // than leaving a default. The two text fields have no such check here.
    static const RecordFields<M> table("BlockDetailsModel", NotAMap::Throw, {
        {"block_id", ChatRecordRules::strictInt<M, &M::blockId>, ChatRecordRules::written<M, int, &M::blockId>, {.absent = ""}},
        {"blocked_user_name", &M::blockedUserName, As::Text},
        {"blocked_reason", &M::blockedReason, As::Text},
        {"blocked_at", ChatRecordRules::strictDate<M, &M::blockedAt>, ChatRecordRules::written<M, QDateTime, &M::blockedAt>},
        {"report_id", ChatRecordRules::strictOptionalInt<M, &M::reportId>, ChatRecordRules::written<M, std::optional<int>, &M::reportId>},
    });
    return table;
}

BlockDetailsModel BlockDetailsModel::fromJson(const Json &j) {
    BlockDetailsModel b = fields().read(j);
    // Only a missing time gets here unset, because strictDate throws on one that does not parse.
    if (!b.blockedAt.isValid())
        b.blockedAt = Clock::now();
    return b;
}

Json BlockDetailsModel::toJson() const { return fields().write(*this); }
