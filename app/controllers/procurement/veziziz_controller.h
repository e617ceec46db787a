#pragma once
// The school's admin-panel settings (timetable shape, break periods, media return days, purchase
// quote bands...) that several areas read. Found with Di::find<VezizizController>().
// Only the settings are held here so far; the purchasing lists belong with the procurement screens.
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"
#include "models/channels/channel_settings_model.h"

class VezizizController : public Controller {
    Q_OBJECT
public:
    Rx<ChannelSettingsModel> adminPanelSettings; // an empty record until loaded

    // "getAdminPanelDetails" into adminPanelSettings; a failed load keeps the settings held.
    QCoro::Task<> fetchVezizizAdmin();
};
