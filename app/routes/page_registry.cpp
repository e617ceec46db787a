#include "page_registry.h"

#include <QHash>
#include <QPushButton>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include "app_pages.h"
#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "l10n/app_localizations.h"
#include "nav/route_table.h"
#include "not_available_page.h"
#include "route_access.h"
#include "ui/navigator.h"

namespace page_registry_detail {
QHash<QString, PageRegistry::Builder> &builders() {
    static QHash<QString, PageRegistry::Builder> map;
    return map;
}
QSet<QString> &addedKeys() {
    static QSet<QString> keys;
    return keys;
}
QStringList &duplicates() {
    static QStringList keys;
    return keys;
}
// Kept on each page of the stack: the school and role it was last allowed for, and the key whose
// rule it falls under (its route's; for a page pushed without a name, the one it was pushed under
// or else that of the page it was opened from, whose work it carries on; empty: anyone's).
const char *const kAllowedFor = "routeAllowedFor";
const char *const kRuleKey = "routeRuleKey";
} // namespace page_registry_detail

PageRegistry::Add::Add(const QString &key, Builder builder) {
    using namespace page_registry_detail;
    if (addedKeys().contains(key) && !duplicates().contains(key))
        duplicates().append(key);
    addedKeys().insert(key);
    PageRegistry::add(key, std::move(builder));
}

QStringList PageRegistry::duplicateKeys() { return page_registry_detail::duplicates(); }

PageRegistry::Builders PageRegistry::snapshotForTests() {
    Builders out;
    const auto &map = page_registry_detail::builders();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        out.append({it.key(), it.value()});
    return out;
}

void PageRegistry::restoreForTests(const Builders &builders) {
    auto &map = page_registry_detail::builders();
    map.clear();
    for (const auto &[key, builder] : builders)
        map.insert(key, builder);
}

void PageRegistry::add(const QString &key, Builder builder) { page_registry_detail::builders().insert(key, std::move(builder)); }
bool PageRegistry::has(const QString &key) { return page_registry_detail::builders().contains(key); }
void PageRegistry::remove(const QString &key) {
    page_registry_detail::builders().remove(key);
    page_registry_detail::addedKeys().remove(key);
    page_registry_detail::duplicates().removeAll(key);
}

QWidget *PageRegistry::build(const RouteCtx &ctx) {
    if (ctx.builderKey.isEmpty() && !ctx.fallbackText.isEmpty())
        return new RouteNoticePage(ctx.fallbackText);
    return build(ctx.builderKey, ctx);
}

QWidget *PageRegistry::build(const QString &key, const RouteCtx &ctx) {
    // A builder that opens another key's page in place of its own: that page's rule holds too.
    if (key != ctx.builderKey && RouteAccess::ruleFor(key)) {
        RouteCtx other = ctx;
        other.entry = nullptr;
        other.builderKey = key;
        if (QWidget *refused = permissionNeededPage(other))
            return refused;
    }
    const auto &map = page_registry_detail::builders();
    auto it = map.constFind(key);
    if (it != map.constEnd() && *it) {
        Builder b = *it; // the builder may register others
        try {
            if (QWidget *page = b(ctx))
                return page;
            Console::line(QStringLiteral("Page builder of %1 gave no page").arg(key));
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("Page builder of %1 failed: %2").arg(key, QString::fromUtf8(e.what())));
        }
    }
    return new NotAvailablePage(key);
}

QWidget *PageRegistry::buildUnder(const QString &ruleKey, const std::function<QWidget *()> &build) {
    RouteCtx asked;
    asked.name = ruleKey;
    asked.builderKey = ruleKey;
    QWidget *page = permissionNeededPage(asked);
    if (!page && build)
        page = build();
    if (page && RouteAccess::ruleFor(ruleKey))
        page->setProperty(page_registry_detail::kRuleKey, ruleKey);
    return page;
}

QStringList PageRegistry::missing(const RouteTable &table) {
    QStringList out;
    QSet<QString> seen;
    auto note = [&](const QString &key) {
        if (key.isEmpty() || seen.contains(key))
            return;
        seen.insert(key);
        if (!has(key))
            out.append(key);
    };
    for (const RouteEntry &e : table.entries()) {
        note(e.builderKey);
        note(e.fallback.builderKey);
    }
    return out;
}

QWidget *permissionNeededPage(const RouteCtx &ctx) {
    const auto refused = RouteAccess::refusal(ctx);
    if (!refused)
        return nullptr;
    // In the language in force, as the menu tile's own notice of the same refusal.
    const AppLocalizations loc = AppLocalizations::of();
    auto *page = new NotAvailablePage(ctx.builderKey, loc.permissionNeeded(), *refused);
    page->setObjectName(QStringLiteral("permissionNeededPage"));
    page->backButton()->setText(loc.back());
    // Which page was refused: the notice alone did not say what could not be opened.
    page->setPageName(RouteAccess::menuName(ctx));
    return page;
}

namespace page_registry_detail {
QString schoolAndRole() {
    auto *channels = Di::tryFind<ChannelController>();
    if (!channels)
        return {};
    const ChannelsModel school = channels->selectedChannel.get();
    return school.ChannelID + QLatin1Char('|') + school.roleId;
}

QString ruleKeyOf(const RouteCtx &ctx) {
    if (ctx.entry && RouteAccess::ruleFor(ctx.entry->name))
        return ctx.entry->name;
    return RouteAccess::ruleFor(ctx.builderKey) ? ctx.builderKey : QString();
}

bool refusedNow(const QString &ruleKey) {
    RouteCtx asked;
    asked.builderKey = ruleKey;
    return RouteAccess::refusal(asked).has_value();
}

// A page opened before the school or role changed is asked about again before it is used: one
// the user may no longer open gives way to "Permission needed", as it would be refused now, and
// a page pushed from it closes, so the one below is asked in turn.
void leaveIfRefused(QPointer<QWidget> page) {
    Navigator &nav = Navigator::instance();
    if (!page || nav.currentPage() != page || nav.isOverlayOpen() || !refusedNow(page->property(kRuleKey).toString()))
        return;
    const RouteCtx *ctx = nav.currentCtx();
    if (!ctx || !ctx->entry) {
        nav.back();
        return;
    }
    RouteArgs args;
    args.json = ctx->arguments;
    args.record = ctx->record;
    const QString name = ctx->name;
    fireAndForget(nav.offNamed(name, std::move(args)), name);
}

void followSchool();

void recheckTop() {
    followSchool();
    Navigator &nav = Navigator::instance();
    QWidget *page = nav.currentPage();
    if (!page)
        return;
    const QString now = schoolAndRole();
    const QVariant was = page->property(kAllowedFor);
    if (was.isValid() && was.toString() == now)
        return;
    const QString ruleKey = page->property(kRuleKey).toString();
    if (was.isValid() && !ruleKey.isEmpty() && page->objectName() != QLatin1String("permissionNeededPage") &&
        refusedNow(ruleKey)) {
        // Under a dialog it waits until the dialog has closed.
        nav.whenOnTop(page, [p = QPointer<QWidget>(page)] { leaveIfRefused(p); });
        return;
    }
    page->setProperty(kAllowedFor, now);
}

// Follows the selected school and role of the channel controller registered now.
void followSchool() {
    static QPointer<ChannelController> followed;
    auto *channels = Di::tryFind<ChannelController>();
    if (!channels || followed == channels)
        return;
    followed = channels;
    // Asked once the change is whole: a switch empties the last school's menu right after.
    QObject::connect(&channels->selectedChannel, &Notifier::changed, channels,
                     [] { QTimer::singleShot(0, &Navigator::instance(), &recheckTop); });
}

void onRouteChanged() {
    static QPointer<QWidget> lastTop;
    followSchool();
    Navigator &nav = Navigator::instance();
    QWidget *page = nav.currentPage();
    const QPointer<QWidget> below = lastTop;
    lastTop = page;
    if (!page)
        return;
    // A page just opened has been asked about by the route guard for the school and role of now.
    if (!page->property(kAllowedFor).isValid()) {
        const RouteCtx *ctx = nav.currentCtx();
        QString ruleKey;
        if (ctx && ctx->entry)
            ruleKey = ruleKeyOf(*ctx);
        else if (page->property(kRuleKey).isValid())
            ruleKey = page->property(kRuleKey).toString(); // pushed under a route's rule
        else if (below && below != page && nav.hasPageBelow(page))
            ruleKey = below->property(kRuleKey).toString();
        page->setProperty(kRuleKey, ruleKey);
        page->setProperty(kAllowedFor, schoolAndRole());
        return;
    }
    // A page shown again by Back, after the navigator has finished closing the one above.
    QTimer::singleShot(0, &nav, &recheckTop);
}
} // namespace page_registry_detail

void installAppRoutes() {
    Navigator &nav = Navigator::instance();
    // A page meant for another role is refused before its binding runs and its page is built, so
    // it loads and sends nothing.
    nav.setRoutes(&appPages(), [](const RouteCtx &ctx) { return PageRegistry::build(ctx); }, &permissionNeededPage);
    nav.setDefaultTransition(Transition::Fade, 300);
    // Pages already open are asked again when the school or the role changes under them.
    static bool following = false;
    if (!following) {
        following = true;
        QObject::connect(&nav, &Navigator::routeChanged, &nav, &page_registry_detail::onRouteChanged);
    }
    page_registry_detail::followSchool();
}
