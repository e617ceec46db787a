#pragma once
// Keeps the main window's frame in step with the desktop's light/dark preference (the content is the
// application module's business).
#include <QPointer>
#include <QWidget>

#include "theme_watcher.h"

class WindowFrame {
public:
    explicit WindowFrame(QWidget *window) : m_window(window) {}
    void applyColorScheme(ColorScheme scheme);
    ColorScheme appliedColorScheme() const { return m_scheme; }

private:
    QPointer<QWidget> m_window;
    ColorScheme m_scheme = ColorScheme::NoPreference;
};
