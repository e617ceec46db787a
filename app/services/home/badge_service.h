#pragma once
// The app-icon badge counter, kept in the key-value store ("app_badge_count"). This desktop has
// no badge on the launcher; the count is still kept for the screens that show it.
#include "core/controller.h"
#include "core/rx.h"

class KvStore;

class BadgeService : public Controller {
    Q_OBJECT
public:
    static constexpr const char *kCountKey = "app_badge_count";

    KvStore &store;
    Rx<int> badgeCount{0};

    BadgeService();
    // Loads the stored count; absent or unreadable gives 0.
    void onInit() override;
};
