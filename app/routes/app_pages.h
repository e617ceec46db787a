#pragma once
// The application's route table: every page reachable by name, in its fixed order, with its
// start-up guard, transition, binding and fallback. The table is data; the pages come from the
// page registry (page_registry.h) under each entry's builder key, which is the route name except
// for the later entries of names entered twice (their key is the name followed by "#2").
#include <QString>
#include <vector>

#include "nav/route_table.h"

class QWidget;

// The table, built at its first use and never changed afterwards.
const RouteTable &appPages();

// An entry behind the start-up guard with the fade transition (the common form).
RouteEntry routeManager(const QString &name, const QString &builderKey = {});

// The feature route lists the table takes in whole.
struct SchoolFeesRoutes {
    static const std::vector<RouteEntry> &routes(); // 26 guarded entries
};
struct AccountingRoutes {
    static const std::vector<RouteEntry> &routes(); // 15 guarded entries
};
struct MarketplaceAdminRoutes {
    static const std::vector<RouteEntry> &routes(); // 4 open entries, default transition
};
const std::vector<RouteEntry> &busManagementPages();    // 30 open entries, binding "BusManagementBinding"
const std::vector<RouteEntry> &facilityBookingsPages(); // 4 open entries, binding "FacilityBookingsBinding"
const std::vector<RouteEntry> &appointmentPages();      // 12 open entries, binding "AppointmentsBinding"

// Binding keys used by the table (subsystems register them with RouteBindings::add).
namespace AppBindings {
inline const char *const marketplacePos = "MarketplacePosBindings";
inline const char *const busManagement = "BusManagementBinding";
inline const char *const facilityBookings = "FacilityBookingsBinding";
inline const char *const appointments = "AppointmentsBinding";
} // namespace AppBindings

// The "Permission needed" page when the selected school's role may not open ctx's route, else
// null. The navigator asks it as its route guard, before the route's binding runs and its page is
// built, so a refused route sets up and loads nothing.
QWidget *permissionNeededPage(const RouteCtx &ctx);

// Hands the table and the page registry to the navigator, with the fade of 300 ms as the default
// transition (the application root calls it once, then opens "/").
void installAppRoutes();
