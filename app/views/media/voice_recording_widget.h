#pragma once
// Records, shows, plays back and deletes one voice note. A finished recording becomes a
// voice-note attachment carrying its audio bytes and goes to `onRecordingComplete`; a confirmed
// delete calls `onRecordingDeleted`. Without a microphone the failure is shown and nothing is
// attached.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/media/media_attachment.h"

class QLabel;
class QPushButton;

class VoiceRecordingWidget : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<void(const MediaAttachment &)> onRecordingComplete;
        std::function<void()> onRecordingDeleted;
        std::optional<MediaAttachment> existingVoiceNote;
        int size = 56;
        // The address a stored voice note plays from (its file name given).
        std::function<QString(const QString &fileName)> playUrl;
    };
    explicit VoiceRecordingWidget(Options options, QWidget *parent = nullptr);

    void setVoiceNote(std::optional<MediaAttachment> note);
    bool isRecording() const { return m_recording; }
    // The record button: starts, or stops a running recording.
    QCoro::Task<> toggleRecording();
    QCoro::Task<> play();
    QCoro::Task<> deleteNote();

private:
    void refresh();
    Options m_o;
    std::optional<MediaAttachment> m_note;
    bool m_recording = false;
    int m_seconds = 0;
    QString m_path;
    QTimer m_tick;
    QPushButton *m_record = nullptr;
    QPushButton *m_play = nullptr;
    QPushButton *m_delete = nullptr;
    QLabel *m_status = nullptr;
};
