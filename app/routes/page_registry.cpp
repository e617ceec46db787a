#include "page_registry.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include "app_pages.h"
#include "core/console.h"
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
    auto *page = new NotAvailablePage(ctx.builderKey, QStringLiteral("Permission needed"), *refused);
    page->setObjectName(QStringLiteral("permissionNeededPage"));
    return page;
}

void installAppRoutes() {
    Navigator &nav = Navigator::instance();
    // A page meant for another role is refused before its binding runs and its page is built, so
    // it loads and sends nothing.
    nav.setRoutes(&appPages(), [](const RouteCtx &ctx) { return PageRegistry::build(ctx); }, &permissionNeededPage);
    nav.setDefaultTransition(Transition::Fade, 300);
}
