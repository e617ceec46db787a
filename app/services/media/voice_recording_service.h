#pragma once
// Records one voice note at a time through the recorder plug-in and plays recordings back. Holds
// the observable recording state, counts the seconds of a running recording and ends it at five
// minutes. No microphone (or no recorder) counts as a refused permission. The recorder writes
// each recording into a fresh file, so a failed or cancelled recording never touches an earlier
// one; the file is read into memory and removed when the recording stops.
#include <QByteArray>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"
#include "plugins/i_audio_player.h"

class ClockTimer;

struct VoiceRecordingResult {
    QString fileName;
    int durationSeconds = 0;
    QByteArray bytes;
};

class VoiceRecordingService : public Controller {
    Q_OBJECT
public:
    static constexpr int kMaxSeconds = 300;

    Rx<bool> isRecording{false};
    Rx<bool> isPlaying{false};
    Rx<int> recordingSeconds{0};
    Rx<double> playbackProgress{0.0};
    Rx<bool> hasPermission{false};

    // The registered instance (registered for creation on first use when it is not).
    static VoiceRecordingService &to();

    void onInit() override;
    void onClose() override;

    QCoro::Task<bool> requestPermissions();
    // Whether a microphone is there to record with (the desktop asks no permission for one).
    static bool microphonePresent();
    // True when a recording now runs.
    QCoro::Task<bool> startRecording();
    // The finished recording; none while idle or when the recorder yielded nothing usable. A
    // recording ended by the five-minute limit is handed to the next call.
    QCoro::Task<std::optional<VoiceRecordingResult>> stopRecording();
    // Ends a running recording and throws its audio away.
    QCoro::Task<> cancelRecording();
    // Plays a recording's bytes; false when there are none or the recorder cannot play them.
    // Once it has started, its end is told by playbackEnded.
    QCoro::Task<bool> playVoiceNote(VoiceRecordingResult recording);
    void stopPlayback();
    // Voice notes play one at a time: a panel about to play one claims playback, and every other
    // panel playing a note stops it (playbackClaimed). The claim's number, for holdsPlayback.
    int claimPlayback(QObject *by);
    // No one has claimed playback since `claim`: the player is not playing someone else's note.
    bool holdsPlayback(int claim) const { return claim == m_claims; }
    // Sign-out: the playback copy and any recording of the last user go (their voice on disk).
    void forgetForSignOut();

Q_SIGNALS:
    // The five-minute limit ended the recording; its result waits for stopRecording.
    void limitReached();
    // The recording playVoiceNote started stopped by itself: it played to its end, or (failed)
    // the recorder could not go on. Not told for stopPlayback.
    void playbackEnded(bool failed);
    // `by` is about to play a voice note.
    void playbackClaimed(QObject *by);

private:
    void startRecordingTimer();
    void stopRecordingTimer();
    void onTick();
    QCoro::Task<> stopAtLimit();
    QCoro::Task<std::optional<VoiceRecordingResult>> finishRecording();
    void handleRecordingError(const QString &error);
    void playbackStopped(int playback, const PlaybackEnd &end);

    ClockTimer *m_timer = nullptr;
    QString m_path;
    QString m_playPath;
    int m_playback = 0; // playbacks started or stopped: the end of an earlier one is no news
    int m_claims = 0;
    std::optional<VoiceRecordingResult> m_limitResult;
    bool m_limitStopRunning = false;
};
