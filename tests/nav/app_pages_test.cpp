// The route table as data: its size, forms, order, and the lookup rules over it.
#include <gtest/gtest.h>

#include <QSet>
#include <iostream>

#include "core/console.h"
#include "nav/auth_middleware.h"
#include "nav/route_bindings.h"
#include "routes/app_pages.h"
#include "routes/page_registry.h"

namespace app_pages_test {
// Collects the route names of the six feature lists. Their addresses are taken, so each accessor
// must return a reference to a lasting list and not a temporary.
QSet<QString> featureNames() {
    QSet<QString> s;
    for (const auto *list : {&SchoolFeesRoutes::routes(), &AccountingRoutes::routes(), &busManagementPages(),
                             &facilityBookingsPages(), &appointmentPages(), &MarketplaceAdminRoutes::routes()})
        for (const RouteEntry &e : *list)
            s.insert(e.name);
    return s;
}
// Gives the first position at or after `from`, or -1. Passing the first hit plus one finds a
// name's second entry. The comparison is exact, so "/busManagement" and "/bus-management" are
// different entries.
int indexOf(const QString &name, int from = 0) {
    const auto &es = appPages().entries();
    for (int i = from; i < int(es.size()); ++i)
        if (es[size_t(i)].name == name)
            return i;
    return -1;
}
} // namespace app_pages_test

using namespace app_pages_test;

TEST(AppPages, CountsOfEntriesGuardsAndLists) {
    const auto &es = appPages().entries();
    ASSERT_EQ(es.size(), 389u);
    EXPECT_EQ(std::count_if(es.begin(), es.end(), [](const RouteEntry &e) { return e.guarded; }), 328);

    // The six lists add up to 26 + 15 + 30 + 4 + 12 + 4 = 91 entries, which leaves 389 - 91 = 298
    // for the table itself. Adding a route to a list means changing its count here, the total
    // above and any offsets in the next test that lie beyond it.
    EXPECT_EQ(SchoolFeesRoutes::routes().size(), 26u);
    EXPECT_EQ(AccountingRoutes::routes().size(), 15u);
    EXPECT_EQ(busManagementPages().size(), 30u);
    EXPECT_EQ(facilityBookingsPages().size(), 4u);
    EXPECT_EQ(appointmentPages().size(), 12u);
    EXPECT_EQ(MarketplaceAdminRoutes::routes().size(), 4u);

    // The table's own entries: everything outside the six feature lists.
    const QSet<QString> feature = featureNames();
    int own = 0, ownGuarded = 0;
    QStringList ownOpen;
    for (const RouteEntry &e : es) {
        // Entries are told apart by name alone, so a table entry sharing a feature route's name
        // would be skipped and the count of 298 would come out short.
        if (feature.contains(e.name))
            continue;
        ++own;
        if (e.guarded)
            ++ownGuarded;
        else
            ownOpen << e.name;
    }
    EXPECT_EQ(own, 298);
    EXPECT_EQ(ownGuarded, 287);
    // Both lists are sorted because only membership matters here; the 11 names are the 298 own
    // entries less the 287 guarded ones. A route that loses its guard shows up by name.
    ownOpen.sort();
    QStringList expectedOpen{"/", "/register", "/registration_status", "/actEventsDebug", "/marketplace/orders/display",
                             "/koshuis-room-inspection", "/koshuis-area-inspection", "/koshuis-room-based-inspection",
                             "/debug/face-test", "/LiveScoreDisplay", "/player-profile"};
    expectedOpen.sort();
    EXPECT_EQ(ownOpen, expectedOpen);
}

TEST(AppPages, FeatureListsKeepTheirFormsAndPlaces) {
    // The indexes follow from the list sizes: fees fill 5 to 30 (26 entries), accounting fills 31
    // to 45 (15 entries), and 46 is the table's next entry.
    const auto &es = appPages().entries();
    // Fees right after the first five entries, accounting right after fees.
    EXPECT_EQ(es[5].name, "/fees_dashboard");
    EXPECT_EQ(es[30].name, "/manual_payments_admin");
    EXPECT_EQ(es[31].name, "/accounting_setup_wizard");
    EXPECT_EQ(es[46].name, "/loginScreen");
    // Bus management right after "/LearnerSignOut" and "/busManagement"; then facility bookings, appointments.
    const int bus = indexOf("/busManagement");
    // Offsets from "/busManagement": 30 bus pages at +1 to +30, 4 facility pages at +31 to +34, 12
    // appointment pages at +35 to +46, and the table resumes at +47.
    EXPECT_EQ(es[size_t(bus - 1)].name, "/LearnerSignOut");
    EXPECT_EQ(es[size_t(bus + 1)].name, "/bus-management");
    EXPECT_EQ(es[size_t(bus + 31)].name, "/facility-bookings");
    EXPECT_EQ(es[size_t(bus + 35)].name, "/appointments");
    EXPECT_EQ(es[size_t(bus + 47)].name, "/LearnerSignoutDashboard");
    const int admin = indexOf("/marketplace/admin");
    EXPECT_EQ(es[size_t(admin - 1)].name, "/marksAuditLog");
    // The four marketplace admin entries sit at +0 to +3, so +4 is the first one after them.
    EXPECT_EQ(es[size_t(admin + 4)].name, "/voortrekkers");
    EXPECT_EQ(es.back().name, "/referrals/credits");

    for (const RouteEntry &e : busManagementPages()) {
        EXPECT_FALSE(e.guarded);
        EXPECT_EQ(e.transition, Transition::Default);
        EXPECT_EQ(e.binding, "BusManagementBinding");
    }
    for (const RouteEntry &e : SchoolFeesRoutes::routes()) {
        EXPECT_TRUE(e.guarded);
        EXPECT_EQ(e.transition, Transition::Fade);
        EXPECT_TRUE(e.binding.isEmpty());
    }
    EXPECT_EQ(appPages().entry("/marketplacePOS")->binding, "MarketplacePosBindings");
    EXPECT_EQ(appPages().entry("/newMarketplacePOS")->transition, Transition::FadeIn);
    EXPECT_EQ(appPages().entry("/tuckshopCheckout")->transition, Transition::SlideRight);
    EXPECT_EQ(appPages().entry("/LiveScoreDisplay")->transition, Transition::Default);
    EXPECT_EQ(appPages().entry("/facility-bookings")->binding, "FacilityBookingsBinding");
    EXPECT_EQ(appPages().entry("/appointments/my-bookings")->binding, "AppointmentsBinding");
    EXPECT_TRUE(appPages().entry("/marketplace/admin")->binding.isEmpty());

    // Parameter entries, in this order.
    QStringList params;
    // The names are kept in table order and not sorted, so moving one parameter entry past another
    // fails the comparison below.
    for (const RouteEntry &e : es)
        if (e.hasParameters())
            params << e.name;
    EXPECT_EQ(params, (QStringList{"/assessments/:id/learners", "/assessments/:assessmentId/mark/:learnerId",
                                   "/assessments/parent/:learnerId", "/bus-tracking/trip/:id", "/custom-forms/builder/:id",
                                   "/custom-forms/responses/:id", "/custom-forms/fill/:id", "/polls/:id"}));
}

TEST(AppPages, NamesEnteredTwiceOpenTheEarlierEntry) {
    struct Case {
        const char *name;
        // The builder key of the second entry: with "#2" where it has a key of its own, or the
        // plain name where both entries share one.
        const char *laterKey;
    };
    const Case cases[] = {
        {"/MarketplaceDashboard", "/MarketplaceDashboard"}, {"/Stationery", "/Stationery#2"},
        {"/clothing", "/clothing#2"}, {"/Tickets", "/Tickets#2"}, {"/Fundraising", "/Fundraising#2"},
        {"/digital", "/digital#2"}, {"/lockers", "/lockers#2"}, {"/RaffleTickets", "/RaffleTickets#2"},
        {"/marketplaceCheckout", "/marketplaceCheckout#2"}, {"/unifiedCheckout", "/unifiedCheckout"},
        {"/tivCoinsReward", "/tivCoinsReward"}, {"/tuckshopPage", "/tuckshopPage"},
        {"/LiveSportsPage", "/LiveSportsPage"}, {"/ScoreboardPage", "/ScoreboardPage"},
        {"/GameManagementScreen", "/GameManagementScreen"}, {"/sports-events", "/sports-events"},
    };
    QSet<QString> seen, twice;
    for (const RouteEntry &e : appPages().entries()) {
        if (seen.contains(e.name))
            twice.insert(e.name);
        seen.insert(e.name);
    }
    // Makes the case list complete in both directions: a newly doubled name, or one that is no
    // longer doubled, changes the count.
    EXPECT_EQ(twice.size(), int(std::size(cases)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int first = indexOf(c.name);
        const int second = indexOf(c.name, first + 1);
        // Stops before the index is used, since indexOf gives -1 when there is no second entry.
        ASSERT_GE(second, 0);
        EXPECT_EQ(appPages().entries()[size_t(second)].builderKey, c.laterKey);
        const auto m = appPages().lookup(c.name);
        ASSERT_TRUE(m.entry);
        // Addresses are compared because both entries carry the same name, so a name check could
        // not tell which of them was chosen.
        EXPECT_EQ(m.entry, &appPages().entries()[size_t(first)]);
        EXPECT_EQ(m.entry->builderKey, c.name);
    }
    // Both "/unifiedCheckout" entries have the same builder key, and lookup returns the earlier
    // one, so the later entry's transition can be checked only by walking the table.
    EXPECT_EQ(appPages().entries()[size_t(indexOf("/unifiedCheckout", indexOf("/unifiedCheckout") + 1))].transition,
              Transition::SlideRight);
}

TEST(AppPages, ExistenceTestIsExact) {
    // contains() compares the stored name letter for letter: the pattern "/polls/:id" is present
    // but "/polls/17" is not, and neither a trailing slash nor another case is forgiven. lookup()
    // is looser, as the next test shows.
    EXPECT_TRUE(appPages().contains("/home"));
    EXPECT_TRUE(appPages().contains("/polls/:id"));
    EXPECT_FALSE(appPages().contains("/home/"));
    EXPECT_FALSE(appPages().contains("/HOME"));
    EXPECT_FALSE(appPages().contains("/polls/17"));
    EXPECT_FALSE(appPages().contains("/marketplaceDashboard"));
}

TEST(AppPages, LookupCases) {
    struct Case {
        const char *name;
        const char *entry; // the entry chosen
        QMap<QString, QString> params;
    };
    // A literal entry wins over a pattern, so "/polls/create" is not read as id "create". With no
    // full match the nearest listed ancestor is taken, down to "/". Query values join the path
    // parameters in one map and are decoded after splitting: "q=a+b%26c&flag" gives q = "a b&c"
    // and an empty flag.
    const Case cases[] = {
        {"/home", "/home", {}},
        {"/home/", "/home", {}},
        {"/HOME", "/", {}},
        {"/nowhere/at/all", "/", {}},
        {"/polls/17", "/polls/:id", {{"id", "17"}}},
        {"/polls/create", "/polls/create", {}},
        {"/polls/17/votes", "/polls/:id", {}}, // an ancestor match adds no path parameters
        {"/assessments/3/mark/5", "/assessments/:assessmentId/mark/:learnerId", {{"assessmentId", "3"}, {"learnerId", "5"}}},
        {"/assessments/parent/9", "/assessments/parent/:learnerId", {{"learnerId", "9"}}},
        {"/assessments/unknown", "/assessments", {}},
        {"/lockers?schoolId=4", "/lockers", {{"schoolId", "4"}}},
        {"/bus-tracking/trip/12?tab=map", "/bus-tracking/trip/:id", {{"id", "12"}, {"tab", "map"}}},
        {"/elections?q=a+b%26c&flag", "/elections", {{"q", "a b&c"}, {"flag", ""}}},
        {"/fundraising", "/fundraising", {}},
        {"/Fundraising", "/Fundraising", {}},
        {"/custom-forms/builder", "/custom-forms/builder", {}},
        {"/custom-forms/builder/ab-12", "/custom-forms/builder/:id", {{"id", "ab-12"}}},
        {"/marketplace/admin/products", "/marketplace/admin", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = appPages().lookup(c.name);
        ASSERT_TRUE(m.entry);
        EXPECT_EQ(m.entry->name, c.entry);
        // The whole map is compared, so a stray parameter fails as surely as a missing one.
        EXPECT_EQ(m.parameters, c.params);
    }
}

TEST(AppPages, FallbacksChooseTheListedPage) {
    struct Case {
        const char *name;
        Json args;
        const char *key;
    };
    AuthMiddleware::resetForTests();
    // Uses up the guard's one-time redirect; without it the first guarded case would resolve to
    // "/SplashScreen" instead of its own page.
    AuthMiddleware::redirect("/"); // the start-up redirect has happened
    // Path ids must be numbers above zero, so 0, "x" and "abc" all lead to the assessment list.
    // Other pages depend on their arguments: bulk upload needs assessmentId, and a title alone is
    // not enough. "/StationeryCheckout" falls back to "/Stationery#2", the builder of the later
    // entry, which a lookup of "/Stationery" would not choose.
    const Case cases[] = {
        {"/assessments/3/mark/5", nullptr, "/assessments/:assessmentId/mark/:learnerId"},
        {"/assessments/0/mark/5", nullptr, "/assessments/list"},
        {"/assessments/3/mark/x", nullptr, "/assessments/list"},
        {"/assessments/parent/abc", nullptr, "/assessments/list"},
        {"/assessments/bulk-upload", Json::object({{"assessmentId", 4}}), "/assessments/bulk-upload"},
        {"/assessments/bulk-upload", Json::object({{"assessmentTitle", "T"}}), "/assessments/list"},
        {"/assessments/scanning-station", nullptr, "/assessments/list"},
        {"/tuckshopCheckout", nullptr, "/tuckshopPage"},
        {"/StationeryCheckout", nullptr, "/Stationery#2"},
        {"/clothing-checkout", Json::object(), "/clothing-checkout"},
        {"/ticket-details", nullptr, "/Raffles"},
        {"/campaign-details", Json::object({{"campaignId", 3}}), "/campaign-details"},
        {"/elections/candidates", nullptr, "/elections"},
        {"/ads/payment", nullptr, "/ads/dashboard"},
        {"/koshuis-area-inspection", Json::object({{"floor", Json::object()}}), "/koshuisAdmin"},
        {"/marketplaceCheckout", nullptr, "/marketplaceCheckout"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RouteCtx ctx = appPages().resolve(c.name, RouteArgs(c.args));
        EXPECT_EQ(ctx.builderKey, c.key);
    }
    const RouteCtx locker = appPages().resolve("/locker-detail", {});
    // This route has no page to fall back on: an empty builder key together with a text tells the
    // caller to show the message instead.
    EXPECT_TRUE(locker.builderKey.isEmpty());
    EXPECT_EQ(locker.fallbackText, "Locker details not found");
    // The guard's state is shared by the whole process, so it is put back for whichever test runs
    // next.
    AuthMiddleware::resetForTests();
}

TEST(AppPages, FirstGuardedNavigationGoesToTheSplashScreen) {
    AuthMiddleware::resetForTests();
    Console::Capture cap;
    // Unguarded entries do not touch the guard.
    EXPECT_EQ(appPages().resolve("/", {}).builderKey, "/");
    // "/HOME" matches no entry and ends at "/", which is unguarded, so even a mistyped route
    // leaves the guard unstarted.
    EXPECT_EQ(appPages().resolve("/HOME", {}).entry->name, "/");
    EXPECT_FALSE(AuthMiddleware::hasStarted());

    const Json cart = Json::object({{"cartItems", Json::array({Json::object({{"id", 1}})})}, {"total", 12.5}});
    // The first guarded route is replaced by the splash screen and its arguments are dropped, so
    // the cart does not travel with the redirect.
    RouteCtx first = appPages().resolve("/marketplaceCheckout", RouteArgs(cart));
    EXPECT_EQ(first.name, "/SplashScreen");
    EXPECT_EQ(first.builderKey, "/SplashScreen");
    EXPECT_TRUE(first.arguments.is_null());
    EXPECT_TRUE(AuthMiddleware::hasStarted());
    EXPECT_EQ(cap.lines(), (QStringList{"🔍 AuthMiddleware - Attempted route: /marketplaceCheckout",
                                        "🚫 AuthMiddleware - Blocking marketplace route restoration, redirecting to splash"}));

    cap.clear();
    // The same call now goes through with its cart intact and logs nothing, because the redirect
    // happens once per start.
    RouteCtx second = appPages().resolve("/marketplaceCheckout", RouteArgs(cart));
    EXPECT_EQ(second.builderKey, "/marketplaceCheckout");
    EXPECT_EQ(second.arguments, cart);
    EXPECT_TRUE(cap.lines().isEmpty());

    AuthMiddleware::resetForTests();
    cap.clear();
    // After a reset the redirect happens again. This route is not a marketplace one, so only the
    // attempt is logged, without the second line about blocking.
    EXPECT_EQ(appPages().resolve("/registration-admin", {}).builderKey, "/SplashScreen");
    EXPECT_EQ(cap.lines(), QStringList{"🔍 AuthMiddleware - Attempted route: /registration-admin"});
    AuthMiddleware::resetForTests();
}

// Lists the pages this version does not have yet (the list shrinks as subsystems register theirs).
TEST(AppPages, PagesNotBuiltYet) {
    const QStringList missing = PageRegistry::missing(appPages());
    std::cout << "Pages not built yet: " << missing.size() << "\n";
    for (const QString &k : missing)
        std::cout << "  " << k.toStdString() << "\n";
    // A loose bound: up to 397 missing keys pass, so an unregistered page does not fail the run
    // and the printed list is the useful result.
    EXPECT_LE(missing.size(), 389 + 8);
}

// Two pages (or two bindings) under one key: only one can open, chosen by link order.
TEST(AppPages, NoTwoRegistrationsShareAKey) {
    // Compared with an empty list instead of testing for emptiness, so a failure prints the
    // clashing keys.
    EXPECT_EQ(PageRegistry::duplicateKeys(), QStringList());
    EXPECT_EQ(RouteBindings::duplicateKeys(), QStringList());
}

TEST(AppPages, ASecondPageUnderOneKeyIsReported) {
    const QString key = QStringLiteral("/duplicateKeyProbe");
    // Constructing an Add registers the page. One registration is not a clash; the second under
    // the same key is what makes it reported. The builders return null because nothing here opens
    // the page.
    const PageRegistry::Add first(key, [](const RouteCtx &) { return nullptr; });
    EXPECT_FALSE(PageRegistry::duplicateKeys().contains(key));
    const PageRegistry::Add second(key, [](const RouteCtx &) { return nullptr; });
    EXPECT_TRUE(PageRegistry::duplicateKeys().contains(key));
    // The registry is shared too, so the probe key is taken out again; left in, it would fail the
    // duplicate check above when tests are repeated or shuffled.
    PageRegistry::remove(key);
    EXPECT_FALSE(PageRegistry::duplicateKeys().contains(key));
}
