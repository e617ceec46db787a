#pragma once
// The school's admin-panel settings ("getAdminPanelDetails"), which the procurement, timetable
// and book-loan screens read.
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/channels/channel_settings_model.h"

class VezizizService {
public:
    // The settings (an empty record when the reply holds none); none when the request failed or
    // was refused.
    static QCoro::Task<std::optional<ChannelSettingsModel>> fetchAdminPanelDetails();
};
