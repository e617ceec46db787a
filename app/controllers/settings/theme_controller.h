#pragma once
// The user's display mode: System (follow the desktop's appearance), Light or Dark, stored as
// "theme_mode_pref" ("dark", "system", anything else light). Dark is not a second theme: the
// application's pictures are colour-inverted while isDark() holds (DarkModeOverlay).
// Registered permanently at start-up before the host choice.
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"

class ThemeController : public Controller {
    Q_OBJECT
public:
    enum class Mode { System, Light, Dark };
    static constexpr const char *kPreferenceKey = "theme_mode_pref";

    Rx<Mode> themeMode{Mode::Light};
    // Announces every change of isDark() (the mode, or the desktop's appearance in System mode).
    Notifier darkChanged;

    static Mode modeFromText(const QString &text);
    static QString textOf(Mode mode);

    // The effective dark state: Dark, or System while the desktop is dark.
    bool isDark() const;
    bool isDarkMode() const { return isDark(); }
    // Sets the mode at once, then stores it; completes when stored.
    QCoro::Task<> setMode(Mode mode);

    void onInit() override;

private:
    bool m_lastDark = false;
    void announceIfChanged();
};
