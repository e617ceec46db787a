#pragma once
// The school's admin-panel settings (timetable shape, break periods, media return days, purchase
// quote bands...) that several areas read. Found with Di::find<VezizizController>().
// Only the settings are held here so far; the purchasing lists belong with the procurement screens.
// They are the selected school's: a school switch empties and reloads them, a sign-out empties them.
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"
#include "models/channels/channel_settings_model.h"

class VezizizController : public Controller {
    Q_OBJECT
public:
    Rx<ChannelSettingsModel> adminPanelSettings; // an empty record until loaded

    void onInit() override;

    // "getAdminPanelDetails" into adminPanelSettings; a failed load keeps the settings held, and a
    // reply that comes after the school changed or the user signed out is dropped.
    QCoro::Task<> fetchVezizizAdmin();
    // Whether adminPanelSettings holds the selected school's settings (loaded since the last change).
    bool holdsSelectedSchool() const;
    // The school changed or the user signed out: the settings held are the previous one's.
    void forgetSchool();

private:
    QString m_heldFor;     // the school whose settings are held ("" for none)
    quint64 m_forgets = 0; // calls of forgetSchool so far: a load asked for before one is dropped
};
