#pragma once
// The "Display" page: System, Light or Dark, following ThemeController. Route "/settings/display".
#include <QPointer>
#include <QWidget>

class QRadioButton;
class ThemeController;

class DisplaySettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit DisplaySettingsPage(QWidget *parent = nullptr);
    // The radio of a mode: "system", "light", "dark".
    QRadioButton *choice(const QString &mode) const;

private:
    void sync();
    QPointer<ThemeController> m_theme;
};
