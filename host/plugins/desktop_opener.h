#pragma once
// How the Linux plug-ins hand an address to the desktop. Replaceable so tests can see what would
// have been opened without starting a browser or mail client.
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

using DesktopOpener = std::function<bool(const QUrl &)>;
DesktopOpener systemDesktopOpener(); // QDesktopServices::openUrl

// The application the desktop's settings name for a kind of address ("x-scheme-handler/mailto"):
// its desktop file, "" when there is none, nothing when the desktop cannot be asked.
using HandlerLookup = std::function<QCoro::Task<std::optional<QString>>(QString mimeType)>;
// `xdg-mime query default`, without holding up the window (at most 1.5 s).
QCoro::Task<std::optional<QString>> xdgDefaultHandler(QString mimeType);

// False for a mail, phone or text-message address the desktop names no application for: the desktop would start
// nothing and still report it as opened. True for other addresses, and when it cannot be asked.
QCoro::Task<bool> desktopHasApplicationFor(QUrl url, HandlerLookup lookup);
