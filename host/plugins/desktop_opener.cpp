#include "desktop_opener.h"

#include <QDesktopServices>

DesktopOpener systemDesktopOpener() {
    return [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}
