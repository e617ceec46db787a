#include "services/media/voice_recording_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <exception>
#include <chrono>
#include <memory>
#include <utility>
#include <qcoro/qcorosignal.h>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "controllers/identity/user_controller.h"
#include "plugins/i_recorder.h"
#include "plugins/plugins.h"

namespace voice_recording_service_detail {
QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// The state-management facility's plain snack message at the bottom of the window.
void snack(const QString &title, const QString &message) {
    Toaster::post({title, message, 0xE6616161, ToastRequest::Position::Bottom, 3000, false, 0xFFFFFFFF});
}

QString recordingsFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("voice_notes"));
}

// A name no file in the folder has yet: "<stem>_<ms>.<suffix>", then "<stem>_<ms>_1.<suffix>", ...
QString freshPath(const QString &stem, const QString &suffix) {
    const QDir dir(recordingsFolder());
    QDir().mkpath(dir.absolutePath());
    const qint64 ms = Clock::nowMs();
    QString path = dir.filePath(QStringLiteral("%1_%2.%3").arg(stem).arg(ms).arg(suffix));
    for (int i = 1; QFileInfo::exists(path); ++i)
        path = dir.filePath(QStringLiteral("%1_%2_%3.%4").arg(stem).arg(ms).arg(i).arg(suffix));
    return path;
}

// A fresh file for each recording, so an earlier recording is never overwritten.
QString newRecordingPath() { return freshPath(QStringLiteral("voice_note"), QStringLiteral("m4a")); }

// Ends a recording nobody can stop any more and removes what it wrote.
QCoro::Task<> discardRecording(std::shared_ptr<IRecorder> recorder, QString path) {
    QString written;
    try {
        written = co_await recorder->stop();
    } catch (const std::exception &) {
    }
    if (!written.isEmpty())
        QFile::remove(written);
    QFile::remove(path);
}
} // namespace voice_recording_service_detail

VoiceRecordingService &VoiceRecordingService::to() {
    if (!Di::isRegistered<VoiceRecordingService>())
        Di::lazyPut<VoiceRecordingService>(nullptr, true);
    return Di::find<VoiceRecordingService>();
}

void VoiceRecordingService::onInit() {
    Controller::onInit();
    // Recordings and playback copies an earlier run left behind (the last note played stays on
    // disk until the next play, and a run can end during a recording) go: they are someone's voice.
    const QDir folder(voice_recording_service_detail::recordingsFolder());
    for (const QString &name : folder.entryList({QStringLiteral("voice_note_*"), QStringLiteral("playback_*")}, QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(name));
    m_timer = Clock::createTimer(this, 1000, false);
    connect(m_timer, &ClockTimer::timeout, this, &VoiceRecordingService::onTick);
    UserController::clearOnSignOut(this, &VoiceRecordingService::forgetForSignOut, {&isRecording});
}

void VoiceRecordingService::forgetForSignOut() {
    fireAndForget(cancelRecording(), QStringLiteral("Voice recording sign-out"));
    stopPlayback();
}

void VoiceRecordingService::onClose() {
    // Leaving must not keep the microphone open: a running recording is ended and dropped.
    fireAndForget(cancelRecording(), QStringLiteral("Voice recording close"));
    stopPlayback();
    stopRecordingTimer();
    Controller::onClose();
}

bool VoiceRecordingService::microphonePresent() {
    const auto recorder = Plugins::get<IRecorder>();
    return recorder && recorder->isAvailable();
}

QCoro::Task<bool> VoiceRecordingService::requestPermissions() {
    QPointer<VoiceRecordingService> alive(this);
    bool granted = false;
    try {
        const auto recorder = Plugins::get<IRecorder>();
        if (recorder && recorder->isAvailable())
            granted = co_await recorder->requestPermission();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error requesting microphone permission: ") + voice_recording_service_detail::errorText(e));
        granted = false;
    }
    if (!alive)
        co_return false;
    hasPermission.set(granted);
    co_return granted;
}

QCoro::Task<bool> VoiceRecordingService::startRecording() {
    QPointer<VoiceRecordingService> alive(this);
    if (isRecording.get()) {
        Console::line(QStringLiteral("Recording already in progress"));
        co_return false;
    }
    if (!hasPermission.get()) {
        const bool granted = co_await requestPermissions();
        if (!alive)
            co_return false;
        if (!granted) {
            voice_recording_service_detail::snack(QStringLiteral("Permission Required"),
                                                  QStringLiteral("Microphone permission is required to record voice notes"));
            co_return false;
        }
    }
    // A result of a limit stop that nobody collected belongs to the previous recording.
    m_limitResult.reset();
    const QString path = voice_recording_service_detail::newRecordingPath();
    const auto recorder = Plugins::get<IRecorder>();
    bool started = false;
    try {
        if (recorder)
            started = co_await recorder->start(path);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error starting recording: ") + voice_recording_service_detail::errorText(e));
        if (alive)
            handleRecordingError(voice_recording_service_detail::errorText(e));
        QFile::remove(path);
        co_return false;
    }
    if (!alive) {
        // The service went while the recorder started: the microphone is not left recording.
        if (started)
            fireAndForget(voice_recording_service_detail::discardRecording(recorder, path), QStringLiteral("Voice recording discard"));
        else
            QFile::remove(path);
        co_return false;
    }
    if (!started) {
        Console::line(QStringLiteral("Failed to start recording"));
        QFile::remove(path);
        co_return false;
    }
    m_path = path;
    isRecording.set(true);
    recordingSeconds.set(0);
    startRecordingTimer();
    Console::line(QStringLiteral("Recording started"));
    co_return true;
}

QCoro::Task<std::optional<VoiceRecordingResult>> VoiceRecordingService::stopRecording() {
    QPointer<VoiceRecordingService> alive(this);
    Console::line(QStringLiteral("stopRecording called, isRecording: %1").arg(isRecording.get() ? QStringLiteral("true") : QStringLiteral("false")));
    if (!isRecording.get()) {
        // A stop at the limit that is still under way hands its result over when it ends.
        if (m_limitStopRunning) {
            co_await qCoro(this, &VoiceRecordingService::limitReached, std::chrono::seconds(10));
            if (!alive)
                co_return std::nullopt;
        }
        std::optional<VoiceRecordingResult> pending = std::move(m_limitResult);
        m_limitResult.reset();
        if (!pending)
            Console::line(QStringLiteral("Not recording"));
        co_return pending;
    }
    std::optional<VoiceRecordingResult> result = co_await finishRecording();
    if (!alive)
        co_return std::nullopt;
    Console::line(result ? QStringLiteral("Recording stopped with a result") : QStringLiteral("Recording stopped without a result"));
    co_return result;
}

QCoro::Task<> VoiceRecordingService::cancelRecording() {
    QPointer<VoiceRecordingService> alive(this);
    m_limitResult.reset();
    if (!isRecording.get())
        co_return;
    co_await finishRecording();
    if (alive)
        Console::line(QStringLiteral("Recording cancelled"));
}

// Stops the recorder, reads the file into memory and removes it.
QCoro::Task<std::optional<VoiceRecordingResult>> VoiceRecordingService::finishRecording() {
    QPointer<VoiceRecordingService> alive(this);
    const QString expected = m_path;
    const int seconds = recordingSeconds.get();
    stopRecordingTimer();
    isRecording.set(false);
    m_path.clear();
    QString written;
    try {
        const auto recorder = Plugins::get<IRecorder>();
        if (recorder)
            written = co_await recorder->stop();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error stopping recording: ") + voice_recording_service_detail::errorText(e));
        written.clear();
    }
    std::optional<VoiceRecordingResult> result;
    if (!written.isEmpty()) {
        QFile file(written);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            if (!bytes.isEmpty())
                result = VoiceRecordingResult{QFileInfo(written).fileName(), seconds, bytes};
        }
        file.close();
        QFile::remove(written);
    }
    if (!expected.isEmpty() && expected != written)
        QFile::remove(expected);
    if (!alive)
        co_return std::nullopt;
    co_return result;
}

QCoro::Task<bool> VoiceRecordingService::playVoiceNote(VoiceRecordingResult recording) {
    QPointer<VoiceRecordingService> alive(this);
    if (recording.bytes.isEmpty())
        co_return false;
    // The bytes are written to a file of our own; the note's name only gives the ending. Each
    // playback gets a fresh name: a player handed the path it already has keeps the media it
    // loaded from it and would play the earlier note over these bytes.
    const QString suffix = QFileInfo(recording.fileName).suffix();
    const QString safeSuffix = suffix.contains(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{1,5}$"))) ? suffix : QStringLiteral("m4a");
    const QString path = voice_recording_service_detail::freshPath(QStringLiteral("playback"), safeSuffix);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(recording.bytes) != recording.bytes.size()) {
        Console::line(QStringLiteral("Error playing recording: the recording could not be prepared"));
        file.close();
        QFile::remove(path);
        co_return false;
    }
    file.close();
    // The previous playback's file goes; the folder keeps only the one being played.
    if (!m_playPath.isEmpty())
        QFile::remove(m_playPath);
    m_playPath = path;
    // A service built before the user controller links to its sign-out now.
    UserController::clearOnSignOut(this, &VoiceRecordingService::forgetForSignOut);
    bool ok = false;
    PlaybackEndHandler onEnd = [alive, playback = ++m_playback](const PlaybackEnd &end) {
        if (alive)
            alive->playbackStopped(playback, end);
    };
    try {
        const auto recorder = Plugins::get<IRecorder>();
        if (recorder)
            ok = co_await recorder->play(path, std::move(onEnd));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error playing recording: ") + voice_recording_service_detail::errorText(e));
        ok = false;
    }
    if (!alive) {
        QFile::remove(path);
        co_return false;
    }
    // A note that did not start leaves no copy of itself behind.
    if (!ok && m_playPath == path)
        QFile::remove(std::exchange(m_playPath, QString()));
    // Stopped while it was starting (the stop came before the player had begun): it is stopped
    // now that it has, rather than playing on unseen.
    if (ok && m_playPath.isEmpty()) {
        if (const auto recorder = Plugins::get<IRecorder>())
            fireAndForget(recorder->stopPlayback(), QStringLiteral("Voice playback stop"));
    }
    co_return ok;
}

void VoiceRecordingService::stopPlayback() {
    ++m_playback;
    isPlaying.set(false);
    playbackProgress.set(0.0);
    if (m_playPath.isEmpty())
        return;
    QFile::remove(std::exchange(m_playPath, QString()));
    if (const auto recorder = Plugins::get<IRecorder>())
        fireAndForget(recorder->stopPlayback(), QStringLiteral("Voice playback stop"));
}

int VoiceRecordingService::claimPlayback(QObject *by) {
    const int claim = ++m_claims;
    Q_EMIT playbackClaimed(by);
    return claim;
}

void VoiceRecordingService::playbackStopped(int playback, const PlaybackEnd &end) {
    // A playback stopped here, or replaced by a later one, is no news.
    if (playback != m_playback || m_playPath.isEmpty())
        return;
    if (end.failed)
        Console::line(QStringLiteral("Error playing recording: ") + end.reason);
    QFile::remove(std::exchange(m_playPath, QString()));
    isPlaying.set(false);
    playbackProgress.set(0.0);
    Q_EMIT playbackEnded(end.failed);
}

void VoiceRecordingService::startRecordingTimer() {
    if (m_timer)
        m_timer->start();
}

void VoiceRecordingService::stopRecordingTimer() {
    if (m_timer)
        m_timer->stop();
}

void VoiceRecordingService::onTick() {
    if (!isRecording.get()) {
        stopRecordingTimer();
        return;
    }
    recordingSeconds.set(recordingSeconds.get() + 1);
    if (recordingSeconds.get() >= kMaxSeconds) {
        Console::line(QStringLiteral("Maximum recording duration reached"));
        fireAndForget(stopAtLimit(), QStringLiteral("Voice recording limit"));
    }
}

QCoro::Task<> VoiceRecordingService::stopAtLimit() {
    QPointer<VoiceRecordingService> alive(this);
    m_limitStopRunning = true;
    std::optional<VoiceRecordingResult> result = co_await finishRecording();
    if (!alive)
        co_return;
    m_limitStopRunning = false;
    m_limitResult = std::move(result);
    voice_recording_service_detail::snack(QStringLiteral("Recording Complete"), QStringLiteral("Maximum recording duration of 5 minutes reached"));
    Q_EMIT limitReached();
}

void VoiceRecordingService::handleRecordingError(const QString &error) {
    Q_UNUSED(error);
    isRecording.set(false);
    stopRecordingTimer();
    voice_recording_service_detail::snack(QStringLiteral("Recording Error"), QStringLiteral("An error occurred while recording. Please try again."));
}
