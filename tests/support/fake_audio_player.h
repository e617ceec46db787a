#pragma once
// A sound player that plays nothing: it records what it was asked to play, and `failure` makes
// starting fail the way the desktop player does (a PluginError with that reason). `end` and
// `breakOff` tell the sound playing that it reached its end or failed, as the player would.
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QUrl>
#include <utility>

#include "plugins/i_audio_player.h"
#include "plugins/plugin_error.h"

class FakeAudioPlayer : public IAudioPlayer {
public:
    bool isAvailable() const override { return available; }
    QCoro::Task<> play(QUrl source, double, PlaybackEndHandler onEnd) override {
        if (!failure.isEmpty())
            throw PluginError(PluginError::kFailed, failure);
        played << source;
        finish({});
        m_onEnd = std::move(onEnd);
        co_return;
    }
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> resume() override { co_return; }
    QCoro::Task<> stop() override {
        ++stops;
        finish({});
        co_return;
    }
    // A sound is playing (started and not ended).
    bool sounding() const { return bool(m_onEnd); }
    void end() { finish({}); }
    void breakOff(const QString &reason) { finish({true, reason}); }

    bool available = true;
    QString failure;
    QList<QUrl> played;
    int stops = 0;

private:
    void finish(const PlaybackEnd &how) {
        // From the event loop, as the desktop player tells it.
        if (PlaybackEndHandler h = std::exchange(m_onEnd, {}))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h, how] { h(how); }, Qt::QueuedConnection);
    }
    PlaybackEndHandler m_onEnd;
};
