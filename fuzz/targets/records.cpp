// Every record reader on any JSON: it reads or refuses, and what it writes reads back to the
// same stored form. Byte 0 picks the record; the rest is the JSON.
#include "core/json.h"
#include "fuzz_target.h"
#include "models/channels/channel_info_model.h"
#include "models/channels/channel_settings_model.h"
#include "models/channels/channels_model.h"
#include "models/channels/join_channels_modal.h"
#include "models/home/menu_model.h"
#include "models/identity/cptd_model.h"
#include "models/identity/roles_all_model.h"
#include "models/identity/roles_model.h"
#include "models/identity/user_model.h"
#include "models/learners/learners_modal.h"
#include "models/learners/teachers_model.h"
#include "utils/failed_api_tracker.h"

namespace records_fuzz_detail {
// Settles: the stored form may change once on reading back and must then stay. Only for a
// record whose stored null reads as a default by design (a menu entry's icon that is not a
// number is stored as null and reads back as the folder glyph, which draws the same).
enum class Exact { Yes, Settles };

template <class R, Exact exact = Exact::Yes>
void roundTrip(const Json &input) {
    std::optional<R> first;
    try {
        first = R::fromJson(input);
    } catch (const std::exception &) {
        return; // a refusal is a clear answer
    }
    const Json stored = first->toJson();
    // The record's own stored form must read back without complaint, to the same form.
    const Json again = R::fromJson(stored).toJson();
    if (exact == Exact::Yes) {
        fuzzCheck(again == stored, dumpJson(input) + "\n" + dumpJson(stored) + "\n" + dumpJson(again));
        return;
    }
    const Json third = R::fromJson(again).toJson();
    fuzzCheck(third == again, dumpJson(input) + "\n" + dumpJson(again) + "\n" + dumpJson(third));
}

using Reader = void (*)(const Json &);
const Reader readers[] = {
    &roundTrip<UserModel>,    &roundTrip<CptdModel>,     &roundTrip<RolesModel>,          &roundTrip<RolesAllModel>,
    &roundTrip<ChannelInfoModel>, &roundTrip<ChannelSettingsModel>, &roundTrip<VezizizDetail>, &roundTrip<ChannelsModel>,
    &roundTrip<JoinChannelsModal>, &roundTrip<MenuModel, Exact::Settles>, &roundTrip<LearnersModal>,     &roundTrip<TeachersModel>,
    &roundTrip<FailedApiCall>,
};
} // namespace records_fuzz_detail

QUORVALE_FUZZ_TARGET(records) {
    fuzz_support::prepare();
    if (size < 1)
        return 0;
    const std::optional<Json> input = tryParseJson(QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    if (!input)
        return 0;
    using namespace records_fuzz_detail;
    readers[data[0] % std::size(readers)](*input);
    return 0;
}
