#include "utils_controller.h"

#include "core/di.h"
#include "stores/kv_store.h"

UtilsController::UtilsController() : store(KvStore::instance()) {}


bool UtilsController::sProfile_IconsMenus() const { return store.getBool(QString::fromLatin1(kMenuIconsKey), false); }

void UtilsController::onInit() { isMenuIconsMode.set(sProfile_IconsMenus()); }
