#pragma once
// The role chooser: a dialog titled "Choose Role" with one button per role the user holds at a
// school. Picking one puts it in force and enters the school with it.
#include <qcoro/qcorotask.h>

#include "models/channels/channels_model.h"

namespace ChannelRolesDialog {
// Shows the chooser for the school; nothing when its role lists do not match up. Ends when the
// dialog is closed (the entering it starts runs on).
QCoro::Task<> getChannelRoles(ChannelsModel channel);
// Enters the school with the role already put in force: selects it, brings the onboarding state
// up to date and, for a parent, checks the parent's details.
QCoro::Task<> enterWithRole(ChannelsModel channel);
// Entering a school replaces every open page. While one of them holds unsaved input, asks first
// whether to drop it; true to go on (at once when there is none).
QCoro::Task<bool> mayLeaveOpenPages();
} // namespace ChannelRolesDialog
