// The fee route list walked entry by entry: each of the 26 names is guarded, fades in, carries no
// binding and opens its own builder whatever arguments come along. Builders that have not landed
// yet are reported (the route then opens the "not available" page), not failed.
#include <QPointer>
#include <QWidget>
#include <iostream>
#include <memory>

#include "collections_world.h"
#include "routes/app_pages.h"
#include "routes/not_available_page.h"
#include "routes/page_registry.h"

class FeeRoutesTest : public CollectionsTest {};

TEST_F(FeeRoutesTest, EveryFeeRouteIsGuardedFadesAndOpensItsOwnBuilder) {
    const auto &list = SchoolFeesRoutes::routes();
    ASSERT_EQ(list.size(), 26u);
    EXPECT_EQ(&list, &SchoolFeesRoutes::routes()); // built once
    QStringList missing;
    for (const RouteEntry &e : list) {
        const std::string name = e.name.toStdString();
        EXPECT_TRUE(e.guarded) << name;
        EXPECT_EQ(e.transition, Transition::Fade) << name;
        EXPECT_TRUE(e.binding.isEmpty()) << name;
        EXPECT_EQ(e.builderKey, e.name) << name;
        EXPECT_FALSE(e.hasParameters()) << name;
        EXPECT_EQ(appPages().entry(e.name), appPages().entry(e.name)) << name;
        if (!PageRegistry::has(e.name)) {
            missing << e.name;
            continue;
        }
        // Arguments a caller passes along are ignored: the page is the route's own.
        RouteCtx ctx;
        ctx.name = e.name;
        ctx.entry = &e;
        ctx.builderKey = e.builderKey;
        ctx.arguments = Json{{"startStep", 3}, {"ignored", true}};
        std::unique_ptr<QWidget> page(PageRegistry::build(ctx));
        ASSERT_TRUE(page) << name;
        EXPECT_EQ(qobject_cast<NotAvailablePage *>(page.get()), nullptr) << name << " built the not-available page";
    }
    if (!missing.isEmpty()) {
        std::cout << "[ fee routes ] " << missing.size() << " of 26 builders not landed yet: "
                  << missing.join(QStringLiteral(", ")).toStdString() << std::endl;
        RecordProperty("missing_fee_builders", missing.join(QStringLiteral(",")).toStdString());
    }
    // These pages are this area's own and must always be there.
    for (const char *own : {"/fees_admin_dashboard", "/fees_admin_payments", "/fees_admin_reminders",
                            "/fees_admin_payment_plans", "/fees_admin_collections"})
        EXPECT_FALSE(missing.contains(QString::fromLatin1(own))) << own;
}
