#pragma once
// Audio recorder: records the microphone to a file and plays recordings back.
#include <QString>
#include <qcoro/qcorotask.h>

#include "plugins/i_audio_player.h"

class IRecorder {
public:
    static constexpr const char *kPluginName = "Recorder";
    virtual ~IRecorder() = default;
    virtual bool isAvailable() const = 0;
    virtual QCoro::Task<bool> requestPermission() = 0;
    virtual QCoro::Task<bool> start(QString filePath) = 0;
    // The recorded file's path, or an empty text when nothing was recorded.
    virtual QCoro::Task<QString> stop() = 0;
    // True when the recording started playing; `onEnd` is then told how it stopped (as for
    // IAudioPlayer::play), and never when it did not start.
    virtual QCoro::Task<bool> play(QString filePath, PlaybackEndHandler onEnd) = 0;
    // Ends a playback started with play(); nothing when none runs.
    virtual QCoro::Task<> stopPlayback() { co_return; }
};
