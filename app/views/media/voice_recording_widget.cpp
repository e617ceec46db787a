#include "views/media/voice_recording_widget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

#include "core/clock.h"
#include "core/async.h"
#include "core/console.h"
#include "plugins/i_recorder.h"
#include "plugins/plugins.h"
#include "utils/platform_utils.h"
#include "utils/top_snack_bar.h"
#include "views/notes/note_ui.h"

VoiceRecordingWidget::VoiceRecordingWidget(Options options, QWidget *parent) : QWidget(parent), m_o(std::move(options)) {
    setObjectName(QStringLiteral("voiceRecorder"));
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_record = NoteUi::button(QStringLiteral("●"), QStringLiteral("recordButton"), QStringLiteral("Tap to record"));
    m_record->setFixedSize(m_o.size, m_o.size);
    m_record->setStyleSheet(QStringLiteral("QPushButton { border-radius: %1px; background: #E53935; color: white; font-size: 18px; }")
                                .arg(m_o.size / 2));
    m_play = NoteUi::button(QStringLiteral("▶"), QStringLiteral("playVoiceButton"), QStringLiteral("Play voice note"));
    m_play->setFixedSize(m_o.size, m_o.size);
    m_delete = NoteUi::button(QStringLiteral("✕"), QStringLiteral("deleteVoiceButton"), QStringLiteral("Delete Voice Note"));
    m_status = NoteUi::label(QStringLiteral("Tap to record"), 12, NoteUi::kGrey);
    m_status->setObjectName(QStringLiteral("voiceStatus"));
    l->addWidget(m_record);
    l->addWidget(m_play);
    l->addWidget(m_status, 1);
    l->addWidget(m_delete);
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        ++m_seconds;
        refresh();
    });
    connect(m_record, &QPushButton::clicked, this, [this] { fireAndForget(toggleRecording(), QStringLiteral("Voice recording")); });
    connect(m_play, &QPushButton::clicked, this, [this] { fireAndForget(play(), QStringLiteral("Voice playback")); });
    connect(m_delete, &QPushButton::clicked, this, [this] { fireAndForget(deleteNote(), QStringLiteral("Voice delete")); });
    m_note = m_o.existingVoiceNote;
    refresh();
}

void VoiceRecordingWidget::setVoiceNote(std::optional<MediaAttachment> note) {
    m_note = std::move(note);
    refresh();
}

void VoiceRecordingWidget::refresh() {
    const bool has = m_note.has_value() && !m_recording;
    m_play->setVisible(has);
    m_delete->setVisible(has);
    m_record->setVisible(!has);
    if (m_recording)
        m_status->setText(QStringLiteral("Recording... %1:%2").arg(m_seconds / 60).arg(m_seconds % 60, 2, 10, QLatin1Char('0')));
    else if (has)
        m_status->setText(QStringLiteral("Voice Note") + QStringLiteral(" · ") + m_note->filename.value_or(QString()));
    else
        m_status->setText(QStringLiteral("Tap to record"));
    m_record->setAccessibleName(m_recording ? QStringLiteral("Stop recording") : QStringLiteral("Tap to record"));
}

QCoro::Task<> VoiceRecordingWidget::toggleRecording() {
    QPointer<VoiceRecordingWidget> alive(this);
    auto recorder = Plugins::get<IRecorder>();
    if (!m_recording) {
        if (!recorder || !recorder->isAvailable()) {
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to start recording. Please check microphone permissions."));
            co_return;
        }
        const bool allowed = co_await recorder->requestPermission();
        if (!alive)
            co_return;
        if (!allowed) {
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Microphone permission required for voice recording"));
            co_return;
        }
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        m_path = QDir(dir).filePath(QStringLiteral("voice_note_%1.m4a").arg(Clock::now().toMSecsSinceEpoch()));
        const bool started = co_await recorder->start(m_path);
        if (!alive)
            co_return;
        if (!started) {
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to start recording"));
            co_return;
        }
        m_recording = true;
        m_seconds = 0;
        m_tick.start();
        refresh();
        co_return;
    }
    m_tick.stop();
    m_recording = false;
    refresh();
    if (!recorder) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to stop recording"));
        co_return;
    }
    const QString path = co_await recorder->stop();
    if (!alive)
        co_return;
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to save recording"));
        co_return;
    }
    const QByteArray audio = f.readAll();
    if (audio.isEmpty()) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to save recording"));
        co_return;
    }
    MediaAttachment note = MediaAttachment::createVoiceNoteAttachment(QFileInfo(path).fileName(), m_seconds, audio.size());
    note.localData = audio;
    m_note = note;
    refresh();
    TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Voice note recorded successfully"));
    if (m_o.onRecordingComplete)
        m_o.onRecordingComplete(note);
}

QCoro::Task<> VoiceRecordingWidget::play() {
    QPointer<VoiceRecordingWidget> alive(this);
    if (!m_note)
        co_return;
    const QString name = m_note->filename.value_or(QString());
    if (!m_note->localData.isEmpty() && !m_path.isEmpty()) {
        auto recorder = Plugins::get<IRecorder>();
        const bool ok = recorder ? co_await recorder->play(m_path) : false;
        if (!alive)
            co_return;
        if (!ok)
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to play recording"));
        co_return;
    }
    const QString url = m_o.playUrl ? m_o.playUrl(name) : m_note->url;
    const auto player = co_await PlatformUtils::playAudioUrl(QUrl(url));
    if (!alive)
        co_return;
    if (!player)
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to play recording"));
    else
        TopSnackBar::info(QStringLiteral("Voice Note"), QStringLiteral("Playing voice note..."), 2000);
}

QCoro::Task<> VoiceRecordingWidget::deleteNote() {
    QPointer<VoiceRecordingWidget> alive(this);
    const bool yes = co_await NoteUi::confirm(QStringLiteral("Delete Voice Note"), QStringLiteral("Are you sure you want to delete this voice note?"),
                                              QStringLiteral("Cancel"), QStringLiteral("Delete"));
    if (!alive || !yes)
        co_return;
    m_note.reset();
    refresh();
    TopSnackBar::info(QStringLiteral("Success"), QStringLiteral("Voice note deleted"));
    auto deleted = m_o.onRecordingDeleted;
    if (deleted)
        deleted();
}
