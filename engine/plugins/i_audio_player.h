#pragma once
// Audio playback: plays one sound at a time (notification sounds, voice notes, scanner beeps).
#include <QString>
#include <QUrl>
#include <functional>
#include <qcoro/qcorotask.h>

// How a sound that had started playing came to stop.
struct PlaybackEnd {
    bool failed = false; // the player could not go on (the sound broke off, the device went)
    QString reason;      // the player's reason when it failed
};
// Told once, from the event loop, when the sound it was given with stops for any reason but a
// pause: it played to its end, it failed, stop() ended it or another play() took the player.
using PlaybackEndHandler = std::function<void(const PlaybackEnd &)>;

class IAudioPlayer {
public:
    static constexpr const char *kPluginName = "AudioPlayer";
    virtual ~IAudioPlayer() = default;
    virtual bool isAvailable() const = 0;
    // Starts playing a local file or a web address; volume 0..1. Fails with PluginError, and then
    // `onEnd` is never told.
    virtual QCoro::Task<> play(QUrl source, double volume, PlaybackEndHandler onEnd) = 0;
    // For sounds whose end nobody shows.
    QCoro::Task<> play(QUrl source, double volume) { return play(std::move(source), volume, {}); }
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> resume() = 0;
    virtual QCoro::Task<> stop() = 0;
};
