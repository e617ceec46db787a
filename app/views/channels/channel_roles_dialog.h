#pragma once
// The role chooser: a dialog titled "Choose Role" with one button per role the user holds at a
// school. Picking one puts it in force and enters the school with it.
#include <qcoro/qcorotask.h>

#include "models/channels/channels_model.h"

namespace ChannelRolesDialog {
// Shows the chooser for the school; nothing when its role lists do not match up. Ends when the
// dialog is closed (the entering it starts runs on).
QCoro::Task<> getChannelRoles(ChannelsModel channel);
// How a parent who has entered a school is checked for details still missing: the picker's "Go"
// checks the parent record (and opens the profile on its parent-details tab); a role picked in the
// chooser asks the school whether the profile is complete (and opens the complete-profile page).
enum class ParentCheck { Record, Completeness };
// Enters the school with the role already put in force: selects it, brings the onboarding state
// up to date and, for a parent, checks the parent's details.
QCoro::Task<> enterWithRole(ChannelsModel channel, ParentCheck check = ParentCheck::Record);
// Entering a school replaces every open page. While one of them holds unsaved input, asks first
// whether to drop it; true to go on (at once when there is none).
QCoro::Task<bool> mayLeaveOpenPages();
} // namespace ChannelRolesDialog
