/*
 * Shows a panel that holds at most one voice note: without one it offers a record button, with one
 * it offers play and delete. Button clicks launch coroutines that change the flags m_recording,
 * m_busy and m_playing and the note itself, then call refresh, which redraws the panel from that
 * state. Recording, and playback of notes whose bytes are held here, go through the shared
 * VoiceRecordingService; a note known only by its file name plays from a web address. The panel
 * can be destroyed while a coroutine waits, so a QPointer taken at the start is tested before
 * members are used again.
 */
#include "views/media/voice_recording_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>
#include <exception>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "plugins/i_audio_player.h"
#include "services/media/voice_recording_service.h"
#include "utils/platform_utils.h"
#include "views/media/media_panel_ui.h"
#include "views/notes/note_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace voice_recording_widget_detail {
constexpr char16_t kMic = 0xe029;
constexpr char16_t kStop = 0xe047;
constexpr char16_t kPlay = 0xe037;
constexpr char16_t kPause = 0xe034;
constexpr char16_t kMusicNote = 0xe405;

// Twenty bars whose heights follow a travelling sine wave while recording or playing.
class WaveBars : public QWidget {
public:
    explicit WaveBars(QWidget *parent = nullptr) : QWidget(parent) {
        setFixedHeight(30);
        m_anim = new QVariantAnimation(this);
        m_anim->setStartValue(0.0);
        // The phase runs from 0 to 1, one full turn of the sine, so the jump back to 0 at the end
        // of a loop does not show.
        m_anim->setEndValue(1.0);
        m_anim->setDuration(2000);
        m_anim->setEasingCurve(QEasingCurve::InOutQuad);
        m_anim->setLoopCount(-1);
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_phase = v.toDouble();
            update();
        });
    }
    void setColor(const QColor &c) {
        m_color = c;
        update();
    }
    void run(bool on) {
        if (on && m_anim->state() != QAbstractAnimation::Running)
            m_anim->start();
        else if (!on)
            m_anim->stop();
    }
    bool running() const { return m_anim->state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = m_color;
        c.setAlphaF(0.7);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        const int n = 20;
        const double step = double(width()) / n;
        for (int i = 0; i < n; ++i) {
            // Heights stay between 4 and 24 pixels, inside the fixed 30. Neighbouring bars are
            // half a radian apart; at phase 0 the first bar is 4 + 20 * 0.5 = 14 pixels high.
            const double h = 4 + 20 * (0.5 + 0.5 * std::sin(2 * M_PI * m_phase + 0.5 * i));
            // Centres a bar 3 pixels wide in its slot: at a width of 400 a slot is 20 wide and the
            // first bar begins at 8.5.
            const double x = step * i + (step - 3) / 2;
            p.drawRoundedRect(QRectF(x, (height() - h) / 2, 3, h), 2, 2);
        }
    }

private:
    QVariantAnimation *m_anim = nullptr;
    QColor m_color = Qt::red;
    double m_phase = 0;
};
} // namespace voice_recording_widget_detail

VoiceRecordingWidget::VoiceRecordingWidget(Options options, QWidget *parent) : QWidget(parent), m_o(std::move(options)) {
    using namespace voice_recording_widget_detail;
    setObjectName(QStringLiteral("voiceRecorder"));
    m_primary = m_o.primaryColor.value_or(KitColors::primary);
    m_background = m_o.backgroundColor.value_or(QColor(0xF5, 0xF5, 0xF5));
    m_box = MediaPanelUi::panelBox(this, QStringLiteral("voiceRecorderBox"), 16);
    // The cast is unchecked, so panelBox must give its box a QVBoxLayout.
    auto *l = static_cast<QVBoxLayout *>(m_box->layout());

    auto *header = new QHBoxLayout;
    m_icon = new QLabel;
    m_title = NoteUi::label(QString(), 13, m_primary, 600);
    m_title->setObjectName(QStringLiteral("voiceStatus"));
    m_duration = NoteUi::label(QStringLiteral("00:00"), 14, MediaPanelUi::kGrey);
    m_duration->setObjectName(QStringLiteral("voiceDuration"));
    QFont mono = m_duration->font();
    // Digits of equal width keep the time from shifting sideways as it counts.
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    m_duration->setFont(mono);
    m_duration->setWordWrap(false);
    header->addWidget(m_icon);
    header->addWidget(m_title, 1);
    header->addWidget(m_duration);
    l->addLayout(header);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // The record button pulses inside a holder large enough for its biggest size.
    m_recordHolder = new QWidget;
    // The factor must match the end value of the pulse below, or the button outgrows its holder.
    // With a size of 56 the holder is ceil(67.2) = 68 and the resting button sits at (68 - 56) / 2
    // = 6.
    const int big = int(std::ceil(m_o.size * 1.2));
    m_recordHolder->setFixedSize(big, big);
    m_record = MediaPanelUi::roundButton(kMic, m_o.size, m_primary, QStringLiteral("recordButton"), QStringLiteral("Tap to record"));
    m_record->setParent(m_recordHolder);
    m_record->move((big - m_o.size) / 2, (big - m_o.size) / 2);
    buttons->addWidget(m_recordHolder);
    m_play = MediaPanelUi::roundButton(kPlay, m_o.size, m_primary, QStringLiteral("playVoiceButton"), QStringLiteral("Play voice note"));
    buttons->addWidget(m_play);
    buttons->addSpacing(16);
    // The delete button is smaller than its neighbours, and half its side as border radius makes
    // it round: a size of 56 gives a side of 39, a radius of 19 and an icon of 16.
    const int del = int(m_o.size * 0.7);
    m_delete = NoteUi::button(QString(), QStringLiteral("deleteVoiceButton"), QStringLiteral("Delete Voice Note"));
    m_delete->setFixedSize(del, del);
    m_delete->setIcon(MaterialIcons::icon(MaterialIcons::deleteIcon, MediaPanelUi::kRed, int(m_o.size * 0.3)));
    m_delete->setIconSize(QSize(int(m_o.size * 0.3), int(m_o.size * 0.3)));
    m_delete->setStyleSheet(QStringLiteral("QPushButton { border-radius: %1px; background: rgba(229,57,53,26); border: 1px solid rgba(229,57,53,77); }"
                                           "QPushButton:focus { border: 2px solid #212121; }")
                                .arg(del / 2));
    buttons->addWidget(m_delete);
    buttons->addStretch();
    l->addLayout(buttons);

    m_bars = new WaveBars;
    m_bars->setObjectName(QStringLiteral("voiceBars"));
    l->addWidget(m_bars);

    m_infoText = NoteUi::label(QString(), 12, MediaPanelUi::kGrey);
    m_infoText->setObjectName(QStringLiteral("voiceInfo"));
    m_infoText->setWordWrap(false);
    m_info = new QWidget;
    auto *info = new QHBoxLayout(m_info);
    info->setContentsMargins(0, 0, 0, 0);
    info->addStretch();
    info->addWidget(MaterialIcons::label(kMusicNote, 14, QColor(0x75, 0x75, 0x75)));
    info->addWidget(m_infoText);
    info->addStretch();
    l->addWidget(m_info);

    // One run lasts a second and covers half a beat; the finished handler turns the direction
    // round and starts the next. Stopping the animation does not emit finished, so setPulse(false)
    // ends the beat without another turn.
    m_pulse = new QVariantAnimation(this);
    m_pulse->setStartValue(1.0);
    m_pulse->setEndValue(1.2);
    m_pulse->setDuration(1000);
    m_pulse->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_pulse, &QVariantAnimation::finished, this, [this] {
        // Back and forth for as long as the recording runs.
        m_pulse->setDirection(m_pulse->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                   : QAbstractAnimation::Forward);
        // The flag is tested at each turn, so the beat dies out by itself once the recording is
        // over.
        if (m_recording)
            m_pulse->start();
    });
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // Keeps the button centred while it grows: at 1.1 times a size of 56 it is 61 wide and
        // moves to (68 - 61) / 2 = 3. The stop icon and red are fixed here because the pulse is
        // started only for a recording.
        const int d = int(m_o.size * v.toDouble());
        const int big = m_recordHolder->width();
        MediaPanelUi::setRoundButton(m_record, kStop, d, MediaPanelUi::kRed);
        m_record->move((big - d) / 2, (big - d) / 2);
    });

    m_counter = Clock::createTimer(this, 1000, false);
    connect(m_counter, &ClockTimer::timeout, this, &VoiceRecordingWidget::onCounterTick);
    connect(m_record, &QPushButton::clicked, this, [this] { fireAndForget(toggleRecording(), QStringLiteral("Voice recording")); });
    connect(m_play, &QPushButton::clicked, this, [this] { fireAndForget(play(), QStringLiteral("Voice playback")); });
    connect(m_delete, &QPushButton::clicked, this, [this] { fireAndForget(deleteNote(), QStringLiteral("Voice delete")); });
    // The service's own five-minute limit ended the recording: collect its result here.
    VoiceRecordingService &service = VoiceRecordingService::to();
    // The signal comes from a service shared by the panels, so only the one that is recording
    // reacts, and not while another step is under way.
    connect(&service, &VoiceRecordingService::limitReached, this, [this] {
        if (m_recording && !m_busy)
            fireAndForget(stopRecording(), QStringLiteral("Voice recording limit"));
    });
    // This signal concerns notes played from bytes. A note played from a web address reports its
    // end through the handler passed to the player in play().
    connect(&service, &VoiceRecordingService::playbackEnded, this, [this](bool failed) {
        if (m_playingOwnBytes)
            playbackEnded(failed);
    });
    // Another panel starts its note: this one's stops.
    connect(&service, &VoiceRecordingService::playbackClaimed, this, [this](QObject *by) {
        // play() sets m_playing before it claims the playback, so without the comparison a panel
        // could silence itself by its own claim.
        if (by != this && m_playing)
            silence();
    });
    m_note = m_o.existingVoiceNote;
    // Comes last because refresh touches the widgets and animations created above.
    refresh();
}

VoiceRecordingWidget::~VoiceRecordingWidget() {
    // A recording nobody can stop any more is ended and thrown away, and a playback stopped.
    ++m_playback;
    // The recording runs in the service and would outlive the panel. A start that is still waiting
    // has not set m_recording yet; startRecording finds the panel gone and cancels that one
    // itself.
    if (m_recording) {
        if (auto *service = Di::tryFind<VoiceRecordingService>())
            fireAndForget(service->cancelRecording(), QStringLiteral("Voice recording cancel"));
    }
    // The child widgets are destroyed only after this body, so the refresh inside silence() still
    // finds them.
    if (m_playing)
        silence();
}

// Gives minutes and seconds with at least two digits each: 125 becomes 02:05. Negative input
// counts as 0, and minutes are not carried into hours, so 3700 becomes 61:40.
QString VoiceRecordingWidget::formatDuration(int seconds) {
    const int s = std::max(0, seconds);
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Replaces the shown note, or clears it when given none, without calling onRecordingComplete or
// onRecordingDeleted; those report only what the user does in the panel.
void VoiceRecordingWidget::setVoiceNote(std::optional<MediaAttachment> note) {
    m_note = std::move(note);
    refresh();
}

// Derives the whole display from the flags and the note, so it has to follow every change to them.
// It can be called repeatedly, and runs once a second while recording.
void VoiceRecordingWidget::refresh() {
    using namespace voice_recording_widget_detail;
    // Asked before anything is hidden or disabled, since Qt moves the focus off a widget when that
    // happens and the answer would be lost.
    const bool keyboardHere = MediaPanelUi::keyboardOn(this);
    const bool has = m_note.has_value();
    const QColor accent = m_recording ? MediaPanelUi::kRed : m_primary;
    MediaPanelUi::paintBox(m_box, m_background, accent, m_recording ? 0.5 : 0.3);
    m_title->setText(m_recording ? QStringLiteral("Recording...") : has ? QStringLiteral("Voice Note") : QStringLiteral("Tap to record"));
    MediaPanelUi::tintHead(m_icon, kMic, m_title, accent, m_background);
    m_duration->setText(formatDuration(m_seconds));
    m_duration->setVisible(m_recording || has);
    // Record and the pair of play and delete exclude each other: the record button shows without a
    // note and during a recording, the other two only with a finished note.
    const bool showRecord = !has || m_recording;
    m_recordHolder->setVisible(showRecord);
    // While the pulse runs, its own handler sizes and places the button. Resetting it here at each
    // counter tick would make it jump back to its resting size.
    if (!m_recording || m_pulse->state() != QAbstractAnimation::Running) {
        const int big = m_recordHolder->width();
        MediaPanelUi::setRoundButton(m_record, m_recording ? kStop : kMic, m_o.size, accent);
        m_record->move((big - m_o.size) / 2, (big - m_o.size) / 2);
    }
    MediaPanelUi::softShadow(m_record, accent);
    m_record->setAccessibleName(m_recording ? QStringLiteral("Stop recording") : QStringLiteral("Tap to record"));
    // Turned off while a start or stop is waiting for the service, which matches the m_busy test
    // in toggleRecording.
    m_record->setEnabled(!m_busy);
    m_play->setVisible(!showRecord);
    m_delete->setVisible(!showRecord);
    MediaPanelUi::setRoundButton(m_play, m_playing ? kPause : kPlay, m_o.size, m_primary);
    MediaPanelUi::softShadow(m_play, m_primary);
    m_play->setAccessibleName(m_playing ? QStringLiteral("Pause voice note") : QStringLiteral("Play voice note"));
    m_bars->setVisible(m_recording || m_playing);
    m_bars->setColor(accent);
    m_info->setVisible(has && !m_recording);
    // A note without a known duration shows 00:00 after its size.
    if (has)
        m_infoText->setText(m_note->formattedSize() + QStringLiteral(" • ") + formatDuration(m_note->duration.value_or(0)));
    // The keyboard on the panel stays on it as the record button turns off (a start or stop under
    // way) or hides (a note recorded), and as Delete goes with the note: it waits on the panel,
    // then lands on the button in their place, never on whatever follows the panel.
    if (keyboardHere)
        MediaPanelUi::keepKeyboard(this, m_busy ? static_cast<QWidget *>(this) : showRecord ? static_cast<QWidget *>(m_record) : m_play);
}

void VoiceRecordingWidget::showError(const QString &message) { MediaPanelUi::snack(QStringLiteral("Error"), message, MediaPanelUi::kRed, 3000); }

void VoiceRecordingWidget::showSuccess(const QString &message) {
    MediaPanelUi::snack(QStringLiteral("Success"), message, MediaPanelUi::kGreen600, 2000);
}

void VoiceRecordingWidget::setPulse(bool on) {
    if (on) {
        // The last recording may have ended while the button was shrinking. Without the reset the
        // next pulse would begin at the large end.
        m_pulse->setDirection(QAbstractAnimation::Forward);
        m_pulse->start();
    } else {
        // Leaves the button at whatever size it had reached; the refresh that follows in
        // stopRecording restores it, because the pulse is then no longer running.
        m_pulse->stop();
    }
}

void VoiceRecordingWidget::setWave(bool on) { m_bars->run(on); }

QCoro::Task<> VoiceRecordingWidget::toggleRecording() {
    QPointer<VoiceRecordingWidget> alive(this);
    if (m_busy)
        co_return;
    // A panel that holds a note and is not recording does nothing here: the note must be deleted
    // before another can be recorded.
    if (m_recording)
        co_await stopRecording();
    else if (!m_note)
        co_await startRecording();
}

QCoro::Task<> VoiceRecordingWidget::startRecording() {
    QPointer<VoiceRecordingWidget> alive(this);
    // Without a microphone the permission is not what is missing: say what is.
    if (!VoiceRecordingService::microphonePresent()) {
        showError(QStringLiteral("No microphone found. Connect a microphone to record voice notes."));
        co_return;
    }
    // Set before the first wait, so a second click in the meantime is turned away by
    // toggleRecording.
    m_busy = true;
    refresh();
    bool started = false;
    try {
        // The user is asked only when the permission is not already held. A refusal releases
        // m_busy again, so the button can be pressed for another try.
        if (!VoiceRecordingService::to().hasPermission.get()) {
            const bool granted = co_await VoiceRecordingService::to().requestPermissions();
            if (!alive)
                co_return;
            if (!granted) {
                m_busy = false;
                refresh();
                showError(QStringLiteral("Microphone permission required for voice recording"));
                co_return;
            }
        }
        started = co_await VoiceRecordingService::to().startRecording();
        if (!alive) {
            // The panel went away while the recorder started: nobody can stop this recording.
            if (started)
                fireAndForget(VoiceRecordingService::to().cancelRecording(), QStringLiteral("Voice recording cancel"));
            co_return;
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error starting recording: ") + QString::fromUtf8(e.what()));
        // The exception may arrive after the panel is gone; then it is only logged.
        if (alive) {
            m_busy = false;
            refresh();
            showError(QStringLiteral("Failed to start recording. Please check microphone permissions."));
        }
        co_return;
    }
    m_busy = false;
    if (!started) {
        refresh();
        showError(QStringLiteral("Failed to start recording"));
        co_return;
    }
    // Set only once the service reports that it is recording, so a failed start never shows the
    // recording state or starts the counter.
    m_recording = true;
    // Remembers whom the recording was begun for; stopRecording compares this before it keeps the
    // result.
    m_recordingFor = SentFor::now();
    m_seconds = 0;
    // Started before refresh, which then leaves the size of the record button to the running
    // pulse.
    setPulse(true);
    setWave(true);
    m_counter->start();
    refresh();
}

// Counts timer ticks for the display; the duration stored with the note comes from the service's
// result instead.
void VoiceRecordingWidget::onCounterTick() {
    if (!m_recording) {
        m_counter->stop();
        return;
    }
    ++m_seconds;
    refresh();
    // A second way to the limit besides the service's limitReached signal. Whichever comes first
    // makes stopRecording clear m_recording at once, so the other finds nothing to stop.
    if (m_seconds >= VoiceRecordingService::kMaxSeconds && !m_busy)
        fireAndForget(stopRecording(), QStringLiteral("Voice recording limit"));
}

QCoro::Task<> VoiceRecordingWidget::stopRecording() {
    QPointer<VoiceRecordingWidget> alive(this);
    // Both flags change before the wait: from here neither a tick, the limit signal nor a click
    // can begin a second stop, and the panel shows the recording as ended.
    m_recording = false;
    m_busy = true;
    m_counter->stop();
    setPulse(false);
    setWave(false);
    refresh();
    std::optional<VoiceRecordingResult> result;
    try {
        result = co_await VoiceRecordingService::to().stopRecording();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error stopping recording: ") + QString::fromUtf8(e.what()));
        if (alive) {
            m_busy = false;
            refresh();
            showError(QStringLiteral("Failed to stop recording"));
        }
        co_return;
    }
    if (!alive)
        co_return;
    // Released before the checks below, so each way out leaves the record button usable.
    m_busy = false;
    // Begun for another user or school than the one now signed in and chosen: the recording is
    // theirs and goes with no note here.
    if (!m_recordingFor.unchanged()) {
        refresh();
        co_return;
    }
    // The service can finish without an exception and still have no recording to give; the panel
    // then stays without a note.
    if (!result) {
        refresh();
        showError(QStringLiteral("Failed to save recording"));
        co_return;
    }
    MediaAttachment note = MediaAttachment::createVoiceNoteAttachment(result->fileName, result->durationSeconds, result->bytes.size());
    // With the bytes attached, play() uses the service and needs no web address for this note.
    note.localData = result->bytes;
    m_note = note;
    refresh();
    // The handler is called through a copy, which stays valid for the whole call even if the
    // member is changed meanwhile. By then the panel already holds and shows the note.
    auto complete = m_o.onRecordingComplete;
    if (complete)
        complete(note);
    showSuccess(QStringLiteral("Voice note recorded successfully"));
}

// Acts as play and pause in one. A paused note is stopped, not held at its position, so the next
// press goes through the whole start again.
QCoro::Task<> VoiceRecordingWidget::play() {
    QPointer<VoiceRecordingWidget> alive(this);
    if (!m_note)
        co_return;
    if (m_playing) {
        // Pausing silences the note as well as the panel.
        silence();
        co_return;
    }
    m_playing = true;
    // Numbers this playback. silence() and playbackEnded() raise the counter too, so a callback
    // with an older number is recognised as late.
    const int playback = ++m_playback;
    // Tells the other panels to fall silent. The claim is kept to find out after the wait whether
    // this panel still holds the playback.
    const int claim = VoiceRecordingService::to().claimPlayback(this);
    setWave(true);
    refresh();
    bool ok = false;
    QString name = m_note->filename.value_or(QString());
    // Chooses the road for this playback and is remembered, since silence() and the playbackEnded
    // signal must later know which of the two is in use.
    m_playingOwnBytes = !m_note->localData.isEmpty();
    try {
        if (m_playingOwnBytes) {
            // Fills gaps in the note: a missing name becomes recording.m4a and a missing duration
            // counts as 60 seconds.
            VoiceRecordingResult recording{name.isEmpty() ? QStringLiteral("recording.m4a") : name, m_note->duration.value_or(60),
                                           m_note->localData};
            ok = co_await VoiceRecordingService::to().playVoiceNote(recording);
            // Paused (or the panel gone) while the note was starting: the service has stopped it.
            if (!alive || !m_playing)
                co_return;
        } else if (m_o.playUrl && !name.isEmpty()) {
            // A stored note plays from the school's media address (web addresses only).
            const QUrl url(m_o.playUrl(name));
            const QString scheme = url.scheme().toLower();
            // An address that fails this test leaves ok false and ends in the error message below,
            // as does a note with neither bytes nor a usable name.
            if (url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
                // The handler may run long after this coroutine has moved on. If this is playback
                // 5 and a pause has raised the counter to 6, the late end of 5 is ignored and
                // cannot stop the display of a newer one.
                PlaybackEndHandler onEnd = [alive, playback](const PlaybackEnd &end) {
                    if (alive && alive->m_playback == playback)
                        alive->playbackEnded(end.failed);
                };
                const std::shared_ptr<IAudioPlayer> player = co_await PlatformUtils::playAudioUrl(url, std::move(onEnd));
                if (!alive || !m_playing) {
                    // Paused (or the panel gone) while the note was starting: it is not left
                    // playing where nothing shows it or can stop it. When another panel has
                    // started its note meanwhile, the player plays that one and is left to it.
                    const auto *service = Di::tryFind<VoiceRecordingService>();
                    if (player && (!service || service->holdsPlayback(claim)))
                        fireAndForget(player->stop(), QStringLiteral("Voice playback stop"));
                    co_return;
                }
                // Kept so that silence() can stop the player later. A null player counts as a
                // failed start.
                m_urlPlayer = player;
                ok = player != nullptr;
            }
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error playing recording: ") + QString::fromUtf8(e.what()));
        ok = false;
    }
    if (!alive)
        co_return;
    // Failures of both roads meet here, exceptions included, and the panel goes back to offering
    // play.
    if (!ok) {
        m_playing = false;
        setWave(false);
        refresh();
        showError(QStringLiteral("Failed to play recording"));
        co_return;
    }
    Console::line(QStringLiteral("Playing voice note: ") + (name.isEmpty() ? QStringLiteral("recording.m4a") : name));
    showSuccess(QStringLiteral("Playing voice note..."));
}

// Stops this panel's playback for a pause, a deletion, another panel's claim or the destructor.
// The state is changed before the sound is stopped, so an end reported because of the stop finds
// m_playing false or an old number and does nothing.
void VoiceRecordingWidget::silence() {
    ++m_playback;
    m_playing = false;
    setWave(false);
    refresh();
    // Only this panel's own road: the other may be playing another panel's note.
    if (m_playingOwnBytes) {
        if (auto *service = Di::tryFind<VoiceRecordingService>())
            service->stopPlayback();
    } else if (m_urlPlayer) {
        fireAndForget(m_urlPlayer->stop(), QStringLiteral("Voice playback stop"));
    }
}

// Handles a playback that ended by itself or broke off, so there is no sound left to stop. After a
// pause or an earlier report m_playing is false and the call has no effect.
void VoiceRecordingWidget::playbackEnded(bool failed) {
    if (!m_playing)
        return;
    ++m_playback;
    m_playing = false;
    setWave(false);
    refresh();
    if (failed)
        showError(QStringLiteral("Failed to play recording"));
}

QCoro::Task<> VoiceRecordingWidget::deleteNote() {
    QPointer<VoiceRecordingWidget> alive(this);
    if (!m_note || m_recording)
        co_return;
    const bool yes = co_await NoteUi::confirm(QStringLiteral("Delete Voice Note"), QStringLiteral("Are you sure you want to delete this voice note?"),
                                              QStringLiteral("Cancel"), QStringLiteral("Delete"));
    // The panel may have been closed while the question was open, so it is tested before the
    // answer is acted on.
    if (!alive || !yes)
        co_return;
    // Tested after the question, because a note may have begun or finished playing while it was
    // open. Silencing comes before the reset, while the panel still has its note.
    if (m_playing)
        silence();
    m_note.reset();
    m_seconds = 0;
    refresh();
    // As with a finished recording, the handler is called through a copy and only after the panel
    // already shows the new state.
    auto deleted = m_o.onRecordingDeleted;
    if (deleted)
        deleted();
    showSuccess(QStringLiteral("Voice note deleted"));
}
