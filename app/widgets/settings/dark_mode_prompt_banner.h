#pragma once
// The home screen's invitation to try dark mode: hidden once accepted, for 30 days after it is
// closed, and while dark mode is on (decided once, when the banner is made).
#include <QFrame>

class DarkModePromptBanner : public QFrame {
    Q_OBJECT
public:
    static constexpr const char *kAcceptedKey = "dark_mode_prompt_accepted";
    static constexpr const char *kDismissedUntilKey = "dark_mode_prompt_dismissed_until";
    static constexpr qint64 kDismissMs = 2592000LL * 1000;

    explicit DarkModePromptBanner(QWidget *parent = nullptr);
    static bool shouldShow();
    void tryIt();
    void dismiss();
};
