/*
 * Copies the stored badge count into badgeCount at initialisation; nothing here writes it back to
 * the store.
 */
#include "badge_service.h"

#include "core/di.h"
#include "stores/kv_store.h"

BadgeService::BadgeService() : store(KvStore::instance()) {}


void BadgeService::onInit() {
    try {
        badgeCount.set(int(store.integer(QString::fromLatin1(kCountKey)).value_or(0)));
    } catch (...) {
        badgeCount.set(0);
    }
}
