#pragma once
// Audio playback: plays one sound at a time (notification sounds, voice notes, scanner beeps).
#include <QUrl>
#include <qcoro/qcorotask.h>

class IAudioPlayer {
public:
    static constexpr const char *kPluginName = "AudioPlayer";
    virtual ~IAudioPlayer() = default;
    virtual bool isAvailable() const = 0;
    // Starts playing a local file or a web address; volume 0..1. Fails with PluginError.
    virtual QCoro::Task<> play(QUrl source, double volume) = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> resume() = 0;
    virtual QCoro::Task<> stop() = 0;
};
