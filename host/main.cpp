#include <QApplication>
#include <QWidget>
#include <QDir>
#include <dlfcn.h>
#include <cstdio>

#include "app_entry.h"

int main(int argc, char **argv) {
    QApplication qapp(argc, argv);
    const QString modulePath = QCoreApplication::applicationDirPath() + "/data/libapp.so";
    void *handle = dlopen(QFile::encodeName(modulePath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "Quorvale: cannot load the application module %s: %s\n",
                     qPrintable(modulePath), dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<int (*)(AppHostContext *)>(dlsym(handle, "quorvale_app_main"));
    if (!entry) {
        std::fprintf(stderr, "Quorvale: the application module has no entry quorvale_app_main\n");
        return 1;
    }
    QWidget window;
    window.setWindowTitle("Quorvale");
    window.setGeometry(10, 10, 1280, 720);
    AppHostContext ctx{&window, QCoreApplication::arguments().mid(1)};
    if (entry(&ctx) != 0)
        return 1;
    window.show();
    return qapp.exec();
}
