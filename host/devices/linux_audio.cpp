#include "devices/linux_audio.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "core/async.h"
#include "core/console.h"
#include "plugins/plugin_error.h"

namespace linux_audio_detail {
// How long a source may take to load before playing it counts as failed.
constexpr auto kLoadTimeout = std::chrono::seconds(15);
// How long a recording may take to be finished (its file written out) once it is stopped.
constexpr int kStopSteps = 20;
constexpr auto kStopStep = std::chrono::milliseconds(250);

// The reason a sound failed is shown to the user ("Failed to play voice note: ..."): the media
// framework's own text ("Your GStreamer installation is missing a plug-in.") and the sound's
// address go to the console, the user reads what happened.
QString unplayedReason(const QString &frameworkText) {
    Console::line(QStringLiteral("Audio player: ") + frameworkText);
    return QStringLiteral("the sound could not be played");
}
QString unplayableSourceReason(const QUrl &source) {
    Console::line(QStringLiteral("Audio player: not a playable sound: ") + source.toDisplayString());
    return source.isLocalFile() ? QStringLiteral("the recording could not be found")
                                : QStringLiteral("the recording's address cannot be played");
}

// Waits until `obj` emits `signal` or `wait` has passed. The wait is on a latch of our own that
// fires once: a signal awaited with a time-out of its own can resume its waiter a second time
// when the two come together.
template <class Obj, class Signal>
QCoro::Task<> changeOrTimeout(Obj *obj, Signal signal, std::chrono::milliseconds wait) {
    auto latch = std::make_unique<async_detail::Latch>();
    QObject::connect(obj, signal, latch.get(), [l = latch.get()] { l->fire(); });
    co_await async_detail::waitLatch(latch.get(), int(wait.count()));
}

// Waits, boundedly, until the recorder has finished what it was recording; false when it has not.
QCoro::Task<bool> recorderStopped(QPointer<QMediaRecorder> recorder) {
    for (int i = 0; i < kStopSteps && recorder && recorder->recorderState() != QMediaRecorder::StoppedState; ++i)
        co_await changeOrTimeout(recorder.data(), &QMediaRecorder::recorderStateChanged, kStopStep);
    co_return recorder && recorder->recorderState() == QMediaRecorder::StoppedState;
}
} // namespace linux_audio_detail

LinuxAudioPlayer::LinuxAudioPlayer() = default;
LinuxAudioPlayer::~LinuxAudioPlayer() = default;

bool LinuxAudioPlayer::isAvailable() const { return !QMediaDevices::audioOutputs().isEmpty(); }

bool LinuxAudioPlayer::isPlayableSource(const QUrl &source) {
    if (!source.isValid())
        return false;
    const QString scheme = source.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !source.host().isEmpty();
    if (source.isLocalFile() || scheme == QLatin1String("qrc"))
        return QFileInfo(source.isLocalFile() ? source.toLocalFile() : QLatin1Char(':') + source.path()).isFile();
    return false;
}

void LinuxAudioPlayer::ensurePlayer() {
    if (m_player)
        return;
    m_output = std::make_unique<QAudioOutput>();
    m_player = std::make_unique<QMediaPlayer>();
    m_player->setAudioOutput(m_output.get());
    QObject::connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, m_player.get(), [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            ended({});
        else if (status == QMediaPlayer::InvalidMedia)
            ended({true, QStringLiteral("the sound could not be read")});
    });
    QObject::connect(m_player.get(), &QMediaPlayer::errorOccurred, m_player.get(),
                     [this](QMediaPlayer::Error, const QString &text) { ended({true, linux_audio_detail::unplayedReason(text)}); });
}

namespace linux_audio_detail {
// Tells a sound's owner how it stopped, from the event loop: the owner may be inside stop() or
// play() when its sound ends.
void tell(PlaybackEndHandler handler, PlaybackEnd end) {
    if (!handler)
        return;
    QObject *context = QCoreApplication::instance();
    if (!context) {
        handler(end);
        return;
    }
    QMetaObject::invokeMethod(context, [handler = std::move(handler), end = std::move(end)] { handler(end); }, Qt::QueuedConnection);
}
} // namespace linux_audio_detail

void LinuxAudioPlayer::ended(PlaybackEnd end) { linux_audio_detail::tell(std::exchange(m_onEnd, {}), std::move(end)); }

bool LinuxAudioPlayer::isPlaying() const { return m_player && m_player->playbackState() == QMediaPlayer::PlayingState; }

QCoro::Task<> LinuxAudioPlayer::play(QUrl source, double volume, PlaybackEndHandler onEnd) {
    if (!isPlayableSource(source))
        throw PluginError(PluginError::kRefused, linux_audio_detail::unplayableSourceReason(source));
    if (!isAvailable())
        throw PluginError::unavailable(QStringLiteral("Audio playback"));
    ensurePlayer();
    // A stop() or another play() while this sound loads takes its place: it is then not played.
    const quint64 asked = ++m_asked;
    // The sound playing so far stops for this one.
    ended({});
    m_player->stop();
    m_output->setVolume(static_cast<float>(std::clamp(volume, 0.0, 1.0)));
    m_player->setSource(source);

    QPointer<QMediaPlayer> player(m_player.get());
    const auto deadline = std::chrono::steady_clock::now() + linux_audio_detail::kLoadTimeout;
    for (;;) {
        if (!player)
            throw PluginError(PluginError::kFailed, QStringLiteral("the player was closed"));
        if (player->error() != QMediaPlayer::NoError)
            throw PluginError(PluginError::kFailed, linux_audio_detail::unplayedReason(player->errorString()));
        const auto status = player->mediaStatus();
        if (status == QMediaPlayer::InvalidMedia)
            throw PluginError(PluginError::kFailed, QStringLiteral("the sound could not be read"));
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
            status == QMediaPlayer::BufferingMedia)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw PluginError(PluginError::kFailed, QStringLiteral("the sound did not load in time"));
        co_await linux_audio_detail::changeOrTimeout(player.data(), &QMediaPlayer::mediaStatusChanged,
                                                     std::min(left, std::chrono::milliseconds(250)));
        if (player && m_asked != asked) {
            // Stopped, or another sound given, while this one loaded: it ends without a sound.
            linux_audio_detail::tell(std::move(onEnd), {});
            co_return;
        }
    }
    ended({}); // a sound given to the player while this one loaded
    m_onEnd = std::move(onEnd);
    player->play();
}

QCoro::Task<> LinuxAudioPlayer::pause() {
    if (m_player)
        m_player->pause();
    co_return;
}

QCoro::Task<> LinuxAudioPlayer::resume() {
    if (m_player && m_player->playbackState() == QMediaPlayer::PausedState)
        m_player->play();
    co_return;
}

QCoro::Task<> LinuxAudioPlayer::stop() {
    ++m_asked; // a sound still loading is not played once loaded
    if (m_player)
        m_player->stop();
    ended({});
    co_return;
}

LinuxRecorder::LinuxRecorder() = default;
LinuxRecorder::~LinuxRecorder() = default;

bool LinuxRecorder::isAvailable() const { return !QMediaDevices::audioInputs().isEmpty(); }

QCoro::Task<bool> LinuxRecorder::requestPermission() { co_return isAvailable(); }

QCoro::Task<bool> LinuxRecorder::start(QString filePath) {
    if (!isAvailable() || filePath.isEmpty())
        co_return false;
    const QFileInfo target(filePath);
    if (!QDir().mkpath(target.absolutePath()))
        co_return false;
    if (!m_recorder) {
        m_session = std::make_unique<QMediaCaptureSession>();
        m_input = std::make_unique<QAudioInput>(QMediaDevices::defaultAudioInput());
        m_recorder = std::make_unique<QMediaRecorder>();
        m_session->setAudioInput(m_input.get());
        m_session->setRecorder(m_recorder.get());
    }
    if (m_recorder->recorderState() != QMediaRecorder::StoppedState) {
        // A recording still being finished would take no new one: it ends first.
        m_recorder->stop();
        bool stopped = false;
        stopped = co_await linux_audio_detail::recorderStopped(m_recorder.get());
        if (!stopped || !m_recorder)
            co_return false;
    }
    QMediaFormat format(QMediaFormat::Mpeg4Audio);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    m_recorder->setMediaFormat(format);
    m_recorder->setOutputLocation(QUrl::fromLocalFile(target.absoluteFilePath()));
    m_recorder->record();
    m_path = target.absoluteFilePath();
    co_return m_recorder->error() == QMediaRecorder::NoError &&
        m_recorder->recorderState() == QMediaRecorder::RecordingState;
}

QCoro::Task<QString> LinuxRecorder::stop() {
    if (!m_recorder || m_recorder->recorderState() == QMediaRecorder::StoppedState)
        co_return QString();
    QPointer<QMediaRecorder> recorder(m_recorder.get());
    const QString asked = m_path; // a recording started meanwhile has a path of its own
    recorder->stop();
    // The file is complete once the recorder reports it has stopped; one not finished in time
    // cannot be played and is not given as a recording.
    bool stopped = false;
    stopped = co_await linux_audio_detail::recorderStopped(recorder);
    if (!stopped)
        co_return QString();
    // The recorder may add its own extension to the path it was given.
    QString written = recorder->actualLocation().toLocalFile();
    if (written.isEmpty())
        written = asked;
    if (recorder->error() != QMediaRecorder::NoError || !QFileInfo(written).isFile() || QFileInfo(written).size() == 0)
        co_return QString();
    co_return written;
}

QCoro::Task<bool> LinuxRecorder::play(QString filePath, PlaybackEndHandler onEnd) {
    try {
        co_await m_playback.play(QUrl::fromLocalFile(filePath), 1.0, std::move(onEnd));
    } catch (const PluginError &) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<> LinuxRecorder::stopPlayback() { co_await m_playback.stop(); }
