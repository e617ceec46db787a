#pragma once
// Light and dark display mode, from the stored preference "theme_mode_pref" ("dark", "system",
// anything else light). Registered permanently at start-up before the host choice.
#include "core/controller.h"
#include "core/rx.h"

class ThemeController : public Controller {
    Q_OBJECT
public:
    enum class Mode { Light, Dark, System };
    static constexpr const char *kPreferenceKey = "theme_mode_pref";

    Rx<Mode> themeMode{Mode::Light};

    static Mode modeFromText(const QString &text);

    bool isDarkMode() const { return themeMode.get() == Mode::Dark; }
    void onInit() override;
};
