// Every record reader on any JSON: it reads or refuses, and what it writes reads back to the
// same stored form. Byte 0 picks the record; the rest is the JSON.
#include "core/json.h"
#include "fuzz_target.h"
#include "record_round_trip.h"
#include "models/channels/channel_info_model.h"
#include "models/channels/channel_settings_model.h"
#include "models/channels/channels_model.h"
#include "models/channels/join_channels_modal.h"
#include "models/home/menu_model.h"
#include "models/identity/cptd_model.h"
#include "models/identity/parents_details_model.h"
#include "models/identity/roles_all_model.h"
#include "models/identity/roles_model.h"
#include "models/identity/user_model.h"
#include "models/learners/classes_model.h"
#include "models/learners/learner_class_model.h"
#include "models/learners/learners_modal.h"
#include "models/learners/sasams_absent_reasons_model.h"
#include "models/learners/teachers_model.h"
#include "models/learners/time_table_model.h"
#include "utils/failed_api_tracker.h"

namespace records_fuzz_detail {
using fuzz_records::Exact;
using fuzz_records::readsAndWrites;
using fuzz_records::readsOrRefuses;
using fuzz_records::roundTrip;

const fuzz_records::Reader readers[] = {
    &roundTrip<UserModel>,    &roundTrip<CptdModel>,     &roundTrip<RolesModel>,          &roundTrip<RolesAllModel>,
    &roundTrip<ChannelInfoModel>, &roundTrip<ChannelSettingsModel>, &roundTrip<VezizizDetail>, &roundTrip<ChannelsModel>,
    &roundTrip<JoinChannelsModal>, &roundTrip<MenuModel, Exact::Settles>, &roundTrip<LearnersModal>,     &roundTrip<TeachersModel>,
    &roundTrip<FailedApiCall>,
    // A class is written under the keys the class screens send, not those it is read from; a
    // subject is only read.
    &roundTrip<ParentsDetailsModel>, &readsAndWrites<ClassesModel>, &roundTrip<ClassTypesModel>, &roundTrip<ClassLokaal>,
    &readsOrRefuses<SubjectModal>, &roundTrip<LearnerClassModel>, &roundTrip<TimeTableModel>, &roundTrip<SasamsAbsentReasonsModel>,
};
} // namespace records_fuzz_detail

QUORVALE_FUZZ_TARGET(records) { return fuzz_records::readPicked(records_fuzz_detail::readers, data, size); }
