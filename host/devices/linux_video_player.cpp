#include "devices/linux_video_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QObject>
#include <QPointer>
#include <QVideoWidget>

#include "core/console.h"

namespace linux_video_player_detail {
// The error text is shown under "Error loading video": the media framework's own text ("Your
// GStreamer installation is missing a plug-in.") goes to the console, the viewer reads what happened.
QString said(const QString &frameworkText, const QString &plain) {
    if (!frameworkText.isEmpty())
        Console::line(QStringLiteral("Video player: ") + frameworkText);
    return plain;
}

class View : public IVideoView {
public:
    explicit View(QWidget *parent) : m_widget(new QVideoWidget(parent)) {
        m_player.setAudioOutput(&m_output);
        m_player.setVideoOutput(m_widget.data());
        m_widget->setStyleSheet(QStringLiteral("background: black;"));
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_player, [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::LoadingMedia || s == QMediaPlayer::StalledMedia)
                state(State::Loading);
            else if (s == QMediaPlayer::EndOfMedia)
                state(State::Ended);
            else if (s == QMediaPlayer::InvalidMedia)
                error(said(m_player.errorString(), QStringLiteral("The video could not be read")));
        });
        QObject::connect(&m_player, &QMediaPlayer::playbackStateChanged, &m_player, [this](QMediaPlayer::PlaybackState s) {
            if (s == QMediaPlayer::PlayingState)
                state(State::Playing);
            else if (s == QMediaPlayer::PausedState)
                state(State::Paused);
        });
        QObject::connect(&m_player, &QMediaPlayer::positionChanged, &m_player, [this](qint64) { progress(); });
        QObject::connect(&m_player, &QMediaPlayer::durationChanged, &m_player, [this](qint64) { progress(); });
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, &m_player,
                         [this](QMediaPlayer::Error, const QString &text) { error(said(text, QStringLiteral("The video could not be played"))); });
    }
    ~View() override { m_player.stop(); }
    QWidget *widget() override { return m_widget.data(); }
    void setSource(QUrl source) override {
        // A file of this computer or a stream of another kind is not taken from outside: the
        // player reads whatever its back end knows how to open.
        if (!LinuxVideoPlayer::isPlayableSource(source)) {
            m_player.setSource(QUrl());
            error(QStringLiteral("The video address is not a web address"));
            return;
        }
        m_player.setSource(source);
    }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    void seek(qint64 positionMs) override { m_player.setPosition(positionMs); }

private:
    void state(State s) {
        auto f = onState;
        if (f)
            f(s);
    }
    void progress() {
        auto f = onProgress;
        if (f)
            f(m_player.position(), m_player.duration());
    }
    void error(const QString &text) {
        auto f = onError;
        if (f)
            f(text);
    }
    QPointer<QVideoWidget> m_widget;
    QAudioOutput m_output;
    QMediaPlayer m_player;
};
} // namespace linux_video_player_detail

bool LinuxVideoPlayer::isAvailable() const { return true; }

bool LinuxVideoPlayer::isPlayableSource(const QUrl &source) {
    const QString scheme = source.scheme().toLower();
    return source.isValid() && !source.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

std::unique_ptr<IVideoView> LinuxVideoPlayer::createView(QWidget *parent) {
    return std::make_unique<linux_video_player_detail::View>(parent);
}
