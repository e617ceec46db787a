#pragma once
// The window's first frame: the splash picture, put into the main window before the start-up's
// storage and host steps run, beneath the application root that comes later. It leaves once the
// root's first page (the splash screen itself, the same picture) has come in.
class QWidget;

namespace StartupSplash {
void show(QWidget *window);
void handOver(QWidget *window);
}
