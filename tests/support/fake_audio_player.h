#pragma once
// A sound player that plays nothing: it records what it was asked to play, and `failure` makes
// starting fail the way the desktop player does (a PluginError with that reason).
#include <QList>
#include <QString>
#include <QUrl>

#include "plugins/i_audio_player.h"
#include "plugins/plugin_error.h"

class FakeAudioPlayer : public IAudioPlayer {
public:
    bool isAvailable() const override { return available; }
    QCoro::Task<> play(QUrl source, double) override {
        if (!failure.isEmpty())
            throw PluginError(PluginError::kFailed, failure);
        played << source;
        co_return;
    }
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> resume() override { co_return; }
    QCoro::Task<> stop() override {
        ++stops;
        co_return;
    }

    bool available = true;
    QString failure;
    QList<QUrl> played;
    int stops = 0;
};
