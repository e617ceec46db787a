#pragma once
// How the Linux plug-ins hand an address to the desktop. Replaceable so tests can see what would
// have been opened without starting a browser or mail client.
#include <QUrl>
#include <functional>

using DesktopOpener = std::function<bool(const QUrl &)>;
DesktopOpener systemDesktopOpener(); // QDesktopServices::openUrl
