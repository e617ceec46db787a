#pragma once
// Records, shows, plays back and deletes one voice note through VoiceRecordingService. A finished
// recording becomes a voice-note attachment carrying its audio bytes and goes to
// `onRecordingComplete`; a confirmed delete calls `onRecordingDeleted`. A recording that failed
// or was cancelled never replaces the note held; without a microphone the failure is shown and
// nothing is attached. A recording stopped after a sign-out, another sign-in or a change of school
// is dropped untold. Leaving the panel while it records ends the recording and drops it.
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/media/media_attachment.h"
#include "utils/gateway/sent_for.h"

class ClockTimer;
class IAudioPlayer;
class QFrame;
class QLabel;
class QPushButton;
class QVariantAnimation;

namespace voice_recording_widget_detail {
class WaveBars;
}

class VoiceRecordingWidget : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<void(const MediaAttachment &)> onRecordingComplete;
        std::function<void()> onRecordingDeleted;
        std::optional<MediaAttachment> existingVoiceNote;
        std::optional<QColor> primaryColor;    // none: the app's primary colour
        std::optional<QColor> backgroundColor; // none: #F5F5F5
        int size = 56;                         // record and play buttons' diameter
        // The address a stored voice note (one without bytes in memory) plays from.
        std::function<QString(const QString &fileName)> playUrl;
    };
    explicit VoiceRecordingWidget(Options options, QWidget *parent = nullptr);
    ~VoiceRecordingWidget() override;

    void setVoiceNote(std::optional<MediaAttachment> note);
    const std::optional<MediaAttachment> &voiceNote() const { return m_note; }
    bool isRecording() const { return m_recording; }
    bool isPlaying() const { return m_playing; }
    int seconds() const { return m_seconds; }
    // The record button: starts, or stops a running recording.
    QCoro::Task<> toggleRecording();
    QCoro::Task<> play();
    QCoro::Task<> deleteNote();

    // 75 -> "01:15".
    static QString formatDuration(int seconds);

private:
    QCoro::Task<> startRecording();
    QCoro::Task<> stopRecording();
    void onCounterTick();
    void refresh();
    void showError(const QString &message);
    void showSuccess(const QString &message);
    void setPulse(bool on);
    void setWave(bool on);
    // The note being played stopped by itself: back to Play, saying so when it failed.
    void playbackEnded(bool failed);
    // Stops the note this panel plays and shows Play.
    void silence();

    Options m_o;
    QColor m_primary;
    QColor m_background;
    std::optional<MediaAttachment> m_note;
    bool m_recording = false;
    bool m_playing = false;
    bool m_busy = false; // a start or stop is under way: presses wait for it
    bool m_playingOwnBytes = false; // the note plays through the service, not from its address
    int m_playback = 0;             // playbacks started: the end of an earlier one is no news
    int m_seconds = 0;
    SentFor m_recordingFor; // the session and school the running recording was started in
    std::shared_ptr<IAudioPlayer> m_urlPlayer;
    ClockTimer *m_counter = nullptr;
    QFrame *m_box = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_duration = nullptr;
    QWidget *m_recordHolder = nullptr;
    QPushButton *m_record = nullptr;
    QPushButton *m_play = nullptr;
    QPushButton *m_delete = nullptr;
    voice_recording_widget_detail::WaveBars *m_bars = nullptr;
    QWidget *m_info = nullptr;
    QLabel *m_infoText = nullptr;
    QVariantAnimation *m_pulse = nullptr;
};
