#pragma once
// Opening addresses and playing sounds through the platform plug-ins. Failures are swallowed:
// callers only learn whether something happened.
#include <QString>
#include <QUrl>
#include <memory>
#include <qcoro/qcorotask.h>

class IAudioPlayer;

namespace PlatformUtils {
// Opens the address in the application the desktop chooses, when the launcher accepts it
// (http/https with a host, mailto, tel). Every failure is ignored.
QCoro::Task<> openUrl(QString text);
// Starts playing the address and hands back the player that plays it; null on any failure.
QCoro::Task<std::shared_ptr<IAudioPlayer>> playAudioUrl(QUrl url);
} // namespace PlatformUtils
