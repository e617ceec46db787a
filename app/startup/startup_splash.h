#pragma once
// The window's first frame: the splash picture, put into the main window before the start-up's
// storage and host steps run, beneath the application root that comes later. It leaves once the
// root's first page (the splash screen itself, the same picture) has come in.
class QWidget;

namespace StartupSplash {
// `picture`, when given, is the same picture already in the window (drawn before this module was
// loaded): it is kept instead of a new one, and whoever put it there decides when it goes beneath.
void show(QWidget *window, QWidget *picture = nullptr);
void handOver(QWidget *window);
}
