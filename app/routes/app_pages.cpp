/*
 * Builds the application's page table: which page names exist, and for each the builder key, guard
 * flag, transition, binding and fallback. Entries start in entry(), mostly through short helpers,
 * and some then pass by value through withBinding() and orElse(), which fill in the parts entry()
 * leaves alone. build() appends single entries and the lists of the route functions in a fixed
 * order, and that order matters because some names are entered twice and the earlier entry opens.
 * The lists and the table are made on the first call of their function and shared by reference
 * afterwards, so nothing here changes once built.
 */
#include "app_pages.h"

#include "nav/route_bindings.h"

namespace app_pages_detail {
using Need = RouteFallback::Need;

// The one place where a RouteEntry is filled from scratch, so a new field that every page needs is
// set here. Its binding and fallback stay as RouteEntry initializes them until withBinding() or
// orElse() sets them.
RouteEntry entry(const QString &name, bool guarded, Transition t, const QString &key = {}) {
    RouteEntry e;
    e.name = name;
    // An empty key means the page is built under its own name: "/home" gets the builder key
    // "/home". A key of its own separates the two, as in later("/Tickets", "/Tickets#2"), where
    // the name stays "/Tickets" and the builder key is "/Tickets#2".
    e.builderKey = key.isEmpty() ? name : key;
    e.guarded = guarded;
    e.transition = t;
    return e;
}
// Guarded with the fade transition.
RouteEntry g(const char *name) { return routeManager(QString::fromUtf8(name)); }
// Guarded with a transition of its own.
RouteEntry g(const char *name, Transition t) { return entry(QString::fromUtf8(name), true, t); }
// Without the guard.
RouteEntry unguarded(const char *name, Transition t) { return entry(QString::fromUtf8(name), false, t); }
// The later entry of a name entered twice; never opened by that name.
RouteEntry later(const char *name, const char *key, Transition t = Transition::Fade) {
    // Guarded like the earlier entry, but with the given builder key. Some of these keys are still
    // in use although the name opens the earlier entry: "/Tickets#2" is also the fallback of
    // "/event-ticket-details", "/ticket-payment" and "/ticket-viewer", so its key has to stay
    // spelled the same in both places.
    return entry(QString::fromUtf8(name), true, t, QString::fromUtf8(key));
}
// Takes the entry by value and returns the changed copy, so calls can be nested around g() or
// unguarded() inside a list. The guard flag and transition of the entry are kept:
// "/marketplacePOS" stays guarded with FadeIn and gains its binding.
RouteEntry withBinding(RouteEntry e, const char *binding) {
    e.binding = QString::fromUtf8(binding);
    return e;
}
// Opens `fallbackKey` (or a text page) when the input lacks what the page needs.
RouteEntry orElse(RouteEntry e, Need need, QStringList keys, const char *fallbackKey, const char *text = "") {
    // The meaning of `keys` depends on `need`. Entries with Need::Arguments pass an empty list,
    // those with Need::ArgKeys name the arguments the page reads, and those with Need::IntParams
    // repeat the names written after ":" in the path. "/assessments/:assessmentId/mark/:learnerId"
    // therefore lists "assessmentId" and "learnerId"; rename a placeholder and its key together.
    e.fallback.need = need;
    e.fallback.keys = std::move(keys);
    // This is a builder key and not a route name, which is why values such as "/clothing#2" work
    // although no page is named so. Entries that show a text instead pass "" here and give the
    // text, as "/locker-detail" does; the others leave the text empty.
    e.fallback.builderKey = QString::fromUtf8(fallbackKey);
    e.fallback.text = QString::fromUtf8(text);
    return e;
}
// Pages made this way have the guard flag off and the Default transition, unlike those from g(). A
// page that needs the guard as well as a binding is written withBinding(g(name), binding), as the
// two point of sale pages are.
RouteEntry featureEntry(const char *name, const char *binding) {
    return withBinding(unguarded(name, Transition::Default), binding);
}

// Every name gets the same treatment as a plain g(name): guarded, Fade, builder key equal to the
// name, no binding and no fallback. A page that differs in one of these cannot be listed by name
// alone. The order of the names is kept.
std::vector<RouteEntry> guardedList(std::initializer_list<const char *> names) {
    std::vector<RouteEntry> out;
    for (const char *n : names)
        out.push_back(g(n));
    return out;
}
// Gives all the names one shared binding and keeps their order. Only names go in, so a fallback
// has to be added to the finished list, as busManagementPages() does.
std::vector<RouteEntry> boundList(std::initializer_list<const char *> names, const char *binding) {
    std::vector<RouteEntry> out;
    for (const char *n : names)
        out.push_back(featureEntry(n, binding));
    return out;
}

// Appends one by one in the order written, so within a block too an entry higher up comes before a
// later one of the same name. The elements of an initializer list are const, so they are handed on
// by const reference and cannot be moved out.
void add(RouteTable &t, std::initializer_list<RouteEntry> entries) {
    for (const RouteEntry &e : entries)
        t.append(e);
}

// Short names for the long lists in build(). They live in this namespace, so the route functions
// further down spell out Transition::Default.
constexpr Transition Fade = Transition::Fade;
constexpr Transition FadeIn = Transition::FadeIn;
constexpr Transition Slide = Transition::SlideRight;
constexpr Transition Default = Transition::Default;

// The numbered blocks must keep their order. Block 8 repeats names from block 4 through later(),
// and the first entry of a name is the one that opens: "/lockers" opens with the key "/lockers"
// from block 4, not "/lockers#2" from block 8. Moving block 8 up would swap the pages behind those
// names. Names that differ only in case, such as "/Raffles" and "/raffles" or "/elections" and
// "/Elections", are separate entries with separate builder keys, so neither is a repeat of the
// other.
RouteTable build() {
    RouteTable t;
    // 1. First entries.
    add(t, {
        unguarded("/debug/face-test", Default),
        unguarded("/", Fade),
        unguarded("/register", Fade),
        unguarded("/registration_status", Fade),
        g("/registration-admin"),
    });
    // 2, 3. Fees and accounting.
    t.append(SchoolFeesRoutes::routes());
    t.append(AccountingRoutes::routes());
    // 4. Own entries from "/loginScreen" to "/busManagement".
    add(t, {
        // Start and sign-in.
        g("/loginScreen"), g("/OnboardingNewUser"), g("/SplashScreen"), g("/termsAcceptance"), g("/SwitchChannels"),
        g("/OnboardingRequestRole"),
        // Home, menu and shell pages.
        g("/home"), g("/homeSR"), g("/MenuOptions"), g("/MenuOptionsIcons"), g("/menuAssign"), g("/chooseAssignGroup"),
        g("/panelConfig"), g("/updatingEntries"), g("/TakePictureScreen"), g("/qr_scanner"),
        // Profile, roles and users.
        g("/myProfile"), g("/QRCodeGene"), g("/requestRole"), g("/requestRoleAccept"), g("/roleManagement"),
        g("/allVerifiedUsers"), g("/EditUser"), g("/EditLearner"), g("/adminPortal"), g("/MyCoinPage"),
        // Settings and help.
        g("/help"), g("/settings/display"), g("/localization-demo"), g("/settings/dnd"), g("/notificationPreferences"),
        // School administration.
        g("/admin-dashboard"), g("/admin/drive-settings"), g("/admin/quick-add-learner"), g("/admin/edit-learner-full"),
        g("/admin/profile-changes"), g("/parentOnboardingPage"), g("/admin/reports"), g("/admin/transaction-reports"),
        g("/admin/reports/fees"), g("/admin/reports/marketplace"), g("/admin/reports/bus-credits"),
        g("/admin/reports/event-tickets"), g("/admin/reports/all-transactions"), g("/staffScanner"),
        g("/staffManagement"), g("/teacherManagement"), g("/principal-dashboard"),
        // Developer, demo and assistant tools.
        g("/demo-select"), g("/assistant-chat"), g("/debugMenu"), g("/floating-app-bar-test"), g("/apiComprehensiveTest"),
        g("/paymentApiTest"), g("/marketplace-payment-test"), g("/payment-test"),
        // Marketplace, stores and point of sale.
        g("/MarketplaceDashboard"), g("/tuckshopMarketplace"), g("/Stationery"), g("/clothing"), g("/Tickets"),
        g("/Fundraising"), g("/digital"), g("/lockers"), g("/RaffleTickets"), g("/marketplaceCheckout"),
        g("/unifiedCheckout"), g("/marketplaceMyOrders", FadeIn), g("/marketplaceSettings", FadeIn),
        withBinding(g("/marketplacePOS", FadeIn), AppBindings::marketplacePos),
        withBinding(g("/newMarketplacePOS", FadeIn), AppBindings::marketplacePos),
        g("/marketplace/kitchen", FadeIn), unguarded("/marketplace/orders/display", FadeIn), g("/posPermissionsManagement"),
        g("/tuckshopPage"),
        orElse(g("/tuckshopCheckout", Slide), Need::Arguments, {}, "/tuckshopPage"),
        g("/tuckshopMyOrders"), g("/tuckshopProfile"), g("/tuckshopSettings"),
        orElse(g("/StationeryCheckout"), Need::Arguments, {}, "/Stationery#2"),
        orElse(g("/clothing-checkout"), Need::Arguments, {}, "/clothing#2"),
        orElse(g("/digital-checkout"), Need::Arguments, {}, "/digital#2"),
        g("/tivCoinsReward"),
        orElse(g("/locker-detail"), Need::Arguments, {}, "", "Locker details not found"),
        // Event tickets, raffles and fundraising.
        orElse(g("/event-ticket-details"), Need::Arguments, {}, "/Tickets#2"),
        orElse(g("/ticket-payment"), Need::Arguments, {}, "/Tickets#2"),
        orElse(g("/ticket-viewer"), Need::ArgKeys, {"ticket"}, "/Tickets#2"),
        g("/event-ticket-scanner"), g("/fundraising"),
        orElse(g("/campaign-details"), Need::ArgKeys, {"campaignId"}, "/fundraising"),
        g("/Raffles"), g("/raffles"), g("/RafflesAdmin"),
        orElse(g("/raffle-details"), Need::ArgKeys, {"raffleId"}, "/Raffles"),
        orElse(g("/ticket-details"), Need::ArgKeys, {"ticketId"}, "/Raffles"),
        g("/ticket-scanner"), g("/raffle-sales-analytics"),
        // Sports, scoreboard and sports events.
        g("/LiveSportsPage"), g("/ScoreboardPage"), g("/GameManagementScreen"), g("/TeamManagementScreen"),
        g("/sports-hub"), g("/sports-help"), g("/SportsStatsDashboard"), unguarded("/LiveScoreDisplay", Default),
        g("/admin/scoreboard-permissions"), g("/SponsorManagementScreen"), g("/scoreboard/netcash-setup"),
        unguarded("/player-profile", Default), g("/sports-events"), g("/sports-events/create"), g("/event-details"),
        // Learners, classes, roll call, notes and timetables.
        g("/LearnerInfo"), g("/teacherClasses"), g("/LearnerManagementPage"), g("/ClassManagementPage"),
        g("/rollCallPage"), g("/rollcallScan"), g("/permissionSlipPage"), g("/dailyActivitiesPage"),
        g("/teachersPresent"), g("/addNotesPage"), g("/AddNotesPageImproved"), g("/TimeTableManualPage"),
        g("/teacherTimetableSet"), g("/teacherTimeTablePage"),
        // Assessments.
        g("/assessments"), g("/assessments/parent"), g("/assessments/list"), g("/assessments/create"),
        g("/assessments/qr-scan"), g("/assessments/cloud-setup"),
        orElse(g("/assessments/bulk-upload", Slide), Need::ArgKeys, {"assessmentId"}, "/assessments/list"),
        orElse(g("/assessments/scanning-station", Slide), Need::ArgKeys, {"assessmentId"}, "/assessments/list"),
        orElse(g("/assessments/:id/learners"), Need::Arguments, {}, "/assessments/list"),
        orElse(g("/assessments/:assessmentId/mark/:learnerId"), Need::IntParams, {"assessmentId", "learnerId"},
               "/assessments/list"),
        orElse(g("/assessments/parent/:learnerId"), Need::IntParams, {"learnerId"}, "/assessments/list"),
        // News, chat and activities.
        g("/AddNewsPage"), g("/ManageCategoriesPage"), g("/chat-rooms"), g("/actEvents"), unguarded("/actEventsDebug", Fade),
        g("/actAttendance"), g("/CreateActivity"), g("/CreateActivityType"), g("/ImprovedNewEvent"),
        g("/ActivityQRScannerPage"), g("/ActivityQRScannerPageV2"), g("/accessControlPage"), g("/accessControlAdminPage"),
        // Yard duty, awards and learner sign-out.
        g("/yardDutyManagement"), g("/teacherYardDuty"), g("/yardDutyHistory"), g("/yardDutyCalendar"),
        g("/schoolDaySettings"), g("/awards"), g("/awards/certificate-settings"), g("/LearnerSignoutOptions"),
        g("/LearnerSignOut"), g("/busManagement"),
    });
    // 5. Bus management, facility bookings and appointments.
    t.append(busManagementPages());
    // The names of this block are close to some in block 4 but not equal to them: "/busManagement"
    // there is a guarded page without a binding, while "/bus-management" here is unguarded and
    // bound.
    t.append(facilityBookingsPages());
    t.append(appointmentPages());
    // 6. Own entries from "/LearnerSignoutDashboard" to "/marksAuditLog".
    add(t, {
        g("/LearnerSignoutDashboard"), g("/signedOutToday"), g("/learner-tv-display"), g("/my-alternate-auths"),
        // Hostel.
        g("/koshuisAdmin"), g("/koshuis-admin"), g("/hostelStaffDuty"), g("/mealBooking"), g("/koshuisEtesQRScanner"),
        orElse(unguarded("/koshuis-room-inspection", Slide), Need::Arguments, {}, "/koshuisAdmin"),
        orElse(unguarded("/koshuis-area-inspection", Slide), Need::ArgKeys, {"floor", "buildingName"}, "/koshuisAdmin"),
        unguarded("/koshuis-room-based-inspection", Slide),
        // Elections, custom forms.
        g("/elections"), g("/Elections"), g("/elections/voting"), g("/elections/my-votes"), g("/elections/results"),
        g("/elections-admin"), g("/electionsAdmin"),
        orElse(g("/elections/candidates"), Need::ArgKeys, {"election"}, "/elections"),
        g("/custom-forms"), g("/custom-forms/builder"), g("/custom-forms/builder/:id"), g("/custom-forms/responses/:id"),
        g("/custom-forms/fill/:id"), g("/my-forms"),
        // Procurement.
        g("/adminVeziziz"), g("/departments"), g("/myDepartments"), g("/myOrdersPage"), g("/myDepartmentsPage"),
        g("/allOrdersPage"), g("/newOrderPage"), g("/supplierInfo"), g("/SuppliersPage"), g("/rfqListPage"),
        g("/rfqCreatePage"), g("/rfqItemsPage"), g("/rfqSuppliersPage"), g("/rfqDetailPage"), g("/rfqComparisonPage"),
        g("/poApprovalPage"),
        // Photography.
        g("/photography"), g("/photography/events"), g("/photography/gallery"), g("/photography/cart"),
        g("/photography/purchases"), g("/photography/manage/events"), g("/photography/manage/photos"),
        g("/photography/manage/watermark"), g("/photography/manage/revenue"), g("/photography/marketplace"),
        g("/photography/marketplace/profile"),
        // School resources.
        g("/allBooksPage"), g("/allMediaPage"), g("/allocateBooks"), g("/allocateMedia"), g("/allocateTeacherBooks"),
        g("/vkBooksTypes"), g("/vkMediaTypes"), g("/manageBooks"), g("/manageMedia"), g("/adminBooks"), g("/booksIn"),
        g("/booksOut"), g("/teacherOut"), g("/allAssetsPage"), g("/VKAssetsTypes"), g("/VKAssets"),
        g("/VKAssetsUpdate"), g("/ManageAssets"), g("/addCPTD"), g("/CPTDAttendance"), g("/lms/courses"),
        g("/lms_course_list"), g("/lostFoundDashboard"), g("/lostFoundScan"), g("/lostFoundRegister"),
        g("/lostFoundDetail"), g("/lostFoundParentView"),
        // Health and safety, polls.
        g("/health-safety"), g("/health-safety/incidents"), g("/health-safety/fire-safety"),
        g("/health-safety/first-aid"), g("/health-safety/security"), g("/health-safety/sports-compliance"),
        g("/health-safety/screenings"), g("/air-quality"), g("/air-quality/settings"), g("/polls"), g("/polls/:id"),
        g("/polls/create"),
        // Marks.
        g("/MarkSetupPage"), g("/MarksPage"), g("/marksOverview"), g("/marksAnalytics"), g("/marksAuditLog"),
    });
    // 7. Marketplace administration.
    t.append(MarketplaceAdminRoutes::routes());
    // 8. Own entries from "/voortrekkers" to "/referrals/credits".
    add(t, {
        g("/voortrekkers"), g("/voortrekkers/teams"), g("/voortrekkers/members"), g("/voortrekkers/badges"),
        g("/voortrekkers/profile"), g("/voortrekkers/attendance"), g("/voortrekkers/meetings"),
        g("/voortrekkers/meeting-detail"), g("/voortrekkers/parent"), g("/voortrekkers/marketplace"),
        // Later entries of names entered twice: the earlier entries open.
        later("/MarketplaceDashboard", "/MarketplaceDashboard"), later("/Stationery", "/Stationery#2"),
        later("/clothing", "/clothing#2"), later("/Tickets", "/Tickets#2"), later("/Fundraising", "/Fundraising#2"),
        later("/digital", "/digital#2"), later("/lockers", "/lockers#2"), later("/RaffleTickets", "/RaffleTickets#2"),
        later("/marketplaceCheckout", "/marketplaceCheckout#2", Slide), later("/unifiedCheckout", "/unifiedCheckout", Slide),
        later("/tivCoinsReward", "/tivCoinsReward", Slide), later("/tuckshopPage", "/tuckshopPage"),
        later("/LiveSportsPage", "/LiveSportsPage"), later("/ScoreboardPage", "/ScoreboardPage"),
        later("/GameManagementScreen", "/GameManagementScreen"), later("/sports-events", "/sports-events"),
        // Parents' payments, advertising and referrals.
        g("/ParentPaymentDashboard"), g("/ads/dashboard"), g("/ads/business-registration"), g("/ads/create-ad"),
        orElse(g("/ads/payment"), Need::Arguments, {}, "/ads/dashboard"),
        g("/auto_rotating_ad_view"), g("/referrals"), g("/Referrals"), g("/referrals/new"), g("/referrals/credits"),
    });
    return t;
}
} // namespace app_pages_detail

// g(name) comes through here with no builder key, so this function decides what a plain guarded
// page looks like; changing the transition or the guard flag changes every entry made by g(name)
// and guardedList(). An empty builderKey falls back to the name in entry().
RouteEntry routeManager(const QString &name, const QString &builderKey) {
    return app_pages_detail::entry(name, true, Transition::Fade, builderKey);
}

const std::vector<RouteEntry> &SchoolFeesRoutes::routes() {
    // Filled once, on the first call, even when several threads call at the same time. The
    // reference returned stays valid until the program ends, and build() reads the list from it.
    static const std::vector<RouteEntry> list = app_pages_detail::guardedList({
        "/fees_dashboard", "/fees_statements", "/fees_payment", "/fees_history", "/fees_admin_dashboard",
        "/fees_admin_structures", "/fees_admin_categories", "/fees_admin_discounts", "/fees_admin_reports",
        "/fees_admin_settings", "/fees_admin_aging", "/fees_admin_reminders", "/fees_admin_payment_plans",
        "/fees_admin_collections", "/fees_admin_exemptions", "/fees_family_accounts", "/fees_sage_import",
        "/fees_bank_import", "/fees_invoice_templates", "/fees_bulk_invoice_wizard", "/fees_popi_consent", "/fees_help",
        "/fees_uninvoiced_learners", "/fees_statement_generator", "/fees_admin_payments", "/manual_payments_admin",
    });
    return list;
}

// Plain guarded pages, made once like the fees list. A page added here lands in block 2, 3 of
// build(), ahead of the pages entered there directly, so a name also used further down would open
// from this list.
const std::vector<RouteEntry> &AccountingRoutes::routes() {
    static const std::vector<RouteEntry> list = app_pages_detail::guardedList({
        "/accounting_setup_wizard", "/accounting_dashboard", "/accounting_chart_of_accounts",
        "/accounting_journal_entries", "/accounting_gl_transactions", "/accounting_debtors_dashboard",
        "/accounting_age_analysis", "/accounting_bank_accounts", "/accounting_bank_reconciliation",
        "/accounting_trial_balance", "/accounting_income_statement", "/accounting_balance_sheet",
        "/accounting_vat_report", "/accounting_year_end", "/accounting_help",
    });
    return list;
}

const std::vector<RouteEntry> &MarketplaceAdminRoutes::routes() {
    using app_pages_detail::unguarded;
    // Written out entry by entry because these pages are unguarded and have no binding:
    // guardedList() would set the guard flag and boundList() would set a binding.
    static const std::vector<RouteEntry> list = {
        unguarded("/marketplace/admin", Transition::Default),
        unguarded("/marketplace/admin/products/add", Transition::Default),
        unguarded("/marketplace/admin/products/edit", Transition::Default),
        unguarded("/marketplace/admin/categories", Transition::Default),
    };
    return list;
}

// "/teacher-request-form" and "/TeacherRequestForm" are two entries, each with its own builder
// key, so a builder is looked up under either spelling separately.
const std::vector<RouteEntry> &busManagementPages() {
    // The lambda runs once and lets the list be changed while it is still a local variable; after
    // that it is const.
    static const std::vector<RouteEntry> list = [] {
        auto l = app_pages_detail::boundList({
            "/bus-management", "/bus-management/buses", "/teacher-request-form", "/bus-manager-interface",
            "/bus-management/drivers", "/bus-management/locations", "/bus-management/calendar",
            "/bus-management/requests", "/PendingBusRequestsView", "/TeacherRequestForm", "/bus-tracking",
            "/bus-tracking/active", "/bus-tracking/driver", "/bus-tracking/trip/:id", "/bus-live-map", "/bus-credits",
            "/bus-credits/purchase", "/bus-credits/history", "/bus-scanner", "/bus-routes", "/bus-routes/create",
            "/bus-routes/edit", "/bus-routes/stops", "/bus-routes/learners", "/bus-routes/browse",
            "/bus-routes/assign", "/bus-checkin", "/bus-checkin/detail", "/trip-planner", "/planned-trips",
        }, AppBindings::busManagement);
        // Finds the one page here that needs an argument by its exact name and gives it a fallback
        // text. orElse() works on a copy, so the result is assigned back; binding, guard flag and
        // transition come through unchanged. If the name in the list above is changed without
        // changing it here, the loop matches nothing and the page silently has no fallback.
        for (auto &e : l)
            if (e.name == QLatin1String("/bus-routes/assign"))
                e = app_pages_detail::orElse(e, RouteFallback::Need::ArgKeys, {"route"}, "", "Route not found");
        return l;
    }();
    return list;
}

// Unguarded pages with the facility bookings binding; a name added to the list gets both without
// further code.
const std::vector<RouteEntry> &facilityBookingsPages() {
    static const std::vector<RouteEntry> list = app_pages_detail::boundList({
        "/facility-bookings", "/facility-bookings/create", "/facility-bookings/pending", "/facility-bookings/facilities",
    }, AppBindings::facilityBookings);
    return list;
}

// Built like the facility bookings list, with one binding for all pages, the marketplace and
// parent event ones included.
const std::vector<RouteEntry> &appointmentPages() {
    static const std::vector<RouteEntry> list = app_pages_detail::boundList({
        "/appointments", "/appointments/types", "/appointments/availability", "/appointments/book",
        "/appointments/detail", "/appointments/parent-events", "/appointments/parent-events/book",
        "/appointments/integrations", "/appointments/marketplace", "/appointments/marketplace/category",
        "/appointments/marketplace/book", "/appointments/my-bookings",
    }, AppBindings::appointments);
    return list;
}

// The first call runs build(), which in turn fills the static lists of the route functions; later
// calls return the same table. None of those functions may call appPages(), since entering it
// again while its static is being initialized is undefined behaviour.
const RouteTable &appPages() {
    static const RouteTable table = app_pages_detail::build();
    return table;
}
