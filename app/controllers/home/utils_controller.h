#pragma once
// Two app-wide display settings; for now the menu-icons mode of the page frame's menu button.
#include "core/controller.h"
#include "core/rx.h"

class KvStore;

class UtilsController : public Controller {
    Q_OBJECT
public:
    static constexpr const char *kMenuIconsKey = "PROFILE_MENU_ICONS";

    KvStore &store;
    // True: the menu button opens the icon menu page instead of the side drawer.
    Rx<bool> isMenuIconsMode{false};

    UtilsController();

    // The stored menu-icons mode; false when absent.
    bool sProfile_IconsMenus() const;
    void onInit() override;
};
