// Every chat record reader on any JSON: it reads or refuses, and what it writes reads back to the
// same stored form (rooms and messages are cached in that form). Byte 0 picks the record; the rest
// is the JSON.
#include "core/json.h"
#include "fuzz_target.h"
#include "models/chat/block_details_model.h"
#include "models/chat/chat_message_model.h"
#include "models/chat/chat_message_preview.h"
#include "models/chat/chat_pending_message_model.h"
#include "models/chat/chat_room_model.h"
#include "models/chat/chat_room_moderation_stats.h"
#include "models/chat/dnd_settings.h"
#include "models/chat/pending_message_model.h"
#include "models/chat/report_model.h"
#include "record_round_trip.h"

namespace chat_records_fuzz_detail {
using fuzz_records::roundTrip;

// A message reads as the signed-in user's or another's by its sender id.
ChatMessageModel readMessage(const Json &j) { return ChatMessageModel::fromJson(j, 1001); }

const fuzz_records::Reader readers[] = {
    &roundTrip<ChatRoomModel>,
    &roundTrip<ChatMessageModel, fuzz_records::Exact::Yes, &readMessage>,
    &roundTrip<ChatMessagePreview>,
    &roundTrip<ChatPendingMessageModel>,
    &roundTrip<PendingMessageModel>,
    &roundTrip<ReportModel>,
    &roundTrip<ChatRoomModerationStats>,
    &roundTrip<BlockDetailsModel>,
    &roundTrip<DNDSettings>,
};
} // namespace chat_records_fuzz_detail

QUORVALE_FUZZ_TARGET(chat_records) { return fuzz_records::readPicked(chat_records_fuzz_detail::readers, data, size); }
