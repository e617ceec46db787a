#pragma once
// Opening addresses and playing sounds through the platform plug-ins. Failures never throw:
// callers learn whether something happened (and, for sounds, the player's reason when it gave one).
#include <QString>
#include <QUrl>
#include <memory>
#include <qcoro/qcorotask.h>

#include "plugins/i_audio_player.h"

namespace PlatformUtils {
// Opens the address in the application the desktop chooses, when the launcher accepts it
// (http/https with a host, mailto, tel). Every failure is ignored.
QCoro::Task<> openUrl(QString text);
// Opens the address in an external application (the browser); false when no launcher is there,
// it refuses the address, or the desktop could not open it (so the caller can say so).
QCoro::Task<bool> openExternally(QUrl url);
// Starts playing the address and hands back the player that plays it; null on any failure.
// `onEnd` is told how the sound stopped once it has started (see IAudioPlayer::play).
QCoro::Task<std::shared_ptr<IAudioPlayer>> playAudioUrl(QUrl url, PlaybackEndHandler onEnd = {});
// The same, for callers that tell the user why: `error` is the player's reason when starting
// failed with one, empty when it played or when there was simply nothing to play with.
struct AudioStart {
    std::shared_ptr<IAudioPlayer> player;
    QString error;
};
QCoro::Task<AudioStart> startAudioUrl(QUrl url, PlaybackEndHandler onEnd = {});
} // namespace PlatformUtils
