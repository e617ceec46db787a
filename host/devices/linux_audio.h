#pragma once
// Sound through the desktop's audio devices (Qt Multimedia): one player for notification sounds
// and voice notes, one microphone recorder for voice notes.
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>

#include "plugins/i_audio_player.h"
#include "plugins/i_recorder.h"

class QAudioInput;
class QAudioOutput;
class QMediaCaptureSession;
class QMediaPlayer;
class QMediaRecorder;

class LinuxAudioPlayer : public IAudioPlayer {
public:
    LinuxAudioPlayer();
    ~LinuxAudioPlayer() override;
    bool isAvailable() const override;
    using IAudioPlayer::play;
    // Waits until the source has loaded (or failed) so a caller learns of a broken address. A stop()
    // or another play() while it loads ends it unplayed: it returns, and `onEnd` is told it stopped.
    QCoro::Task<> play(QUrl source, double volume, PlaybackEndHandler onEnd) override;
    QCoro::Task<> pause() override;
    QCoro::Task<> resume() override;
    QCoro::Task<> stop() override;
    // Whether a sound is playing now.
    bool isPlaying() const;

    // Only web addresses with a host and existing local files are played.
    static bool isPlayableSource(const QUrl &source);

private:
    void ensurePlayer();
    // Tells the sound's owner, once, that it has stopped.
    void ended(PlaybackEnd end);
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
    PlaybackEndHandler m_onEnd;
    quint64 m_asked = 0; // play() and stop() calls so far
};

class LinuxRecorder : public IRecorder {
public:
    LinuxRecorder();
    ~LinuxRecorder() override;
    bool isAvailable() const override;
    // The desktop has no per-program microphone permission: a present microphone is usable.
    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<bool> start(QString filePath) override;
    QCoro::Task<QString> stop() override;
    QCoro::Task<bool> play(QString filePath, PlaybackEndHandler onEnd) override;
    QCoro::Task<> stopPlayback() override;

private:
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<QMediaRecorder> m_recorder;
    LinuxAudioPlayer m_playback;
    QString m_path;
};
