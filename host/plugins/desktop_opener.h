#pragma once
// How the Linux plug-ins hand an address to the desktop. Replaceable so tests can see what would
// have been opened without starting a browser or mail client.
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

using DesktopOpener = std::function<bool(const QUrl &)>;

// The application the desktop's settings name for a kind of address ("x-scheme-handler/mailto"):
// its desktop file, "" when there is none, nothing when the desktop cannot be asked.
using HandlerLookup = std::function<std::optional<QString>(const QString &mimeType)>;
std::optional<QString> xdgDefaultHandler(const QString &mimeType); // xdg-mime query default

// QDesktopServices::openUrl, except that a mail or phone address the desktop has no application
// for is not handed over: the desktop would start nothing and still report it as opened.
DesktopOpener systemDesktopOpener(HandlerLookup lookup = xdgDefaultHandler, DesktopOpener open = {});
