/*
 * Opens addresses and starts sounds through plug-ins looked up anew on each call, so a missing
 * plug-in or a thrown std::exception ends in a plain result. openUrl asks the launcher first and
 * tells its caller nothing, openExternally launches straight away and returns a bool, and
 * playAudioUrl is startAudioUrl with the error text dropped.
 */
#include "utils/platform_utils.h"

#include <exception>

#include "plugins/i_audio_player.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"

QCoro::Task<> PlatformUtils::openUrl(QString text) {
    try {
        const QUrl url(text.trimmed());
        const auto launcher = Plugins::get<IUrlLauncher>();
        if (!launcher || !isLaunchableUrl(url))
            co_return;
        bool can = false;
        can = co_await launcher->canLaunch(url);
        if (can)
            co_await launcher->launch(url, LaunchMode::ExternalApplication);
    } catch (...) {
        // Opening an address is best effort.
    }
}

QCoro::Task<bool> PlatformUtils::openExternally(QUrl url) {
    const auto launcher = Plugins::get<IUrlLauncher>();
    if (!launcher)
        co_return false;
    try {
        co_return co_await launcher->launch(url, LaunchMode::ExternalApplication);
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<PlatformUtils::AudioStart> PlatformUtils::startAudioUrl(QUrl url, PlaybackEndHandler onEnd) {
    AudioStart out;
    std::shared_ptr<IAudioPlayer> player = Plugins::get<IAudioPlayer>();
    try {
        if (!player || !player->isAvailable() || !url.isValid())
            co_return out;
        co_await player->play(url, 1.0, std::move(onEnd));
        // Handed over only once play() has finished without throwing, so a failed start leaves
        // `player` null.
        out.player = std::move(player);
    } catch (const PluginError &e) {
        // The reason without the kind ("failed: ...") in front of it.
        QString text = QString::fromUtf8(e.what());
        // With code "failed" and text "failed: no device", the prefix "failed: " is cut and "no
        // device" remains; a text without that prefix is kept whole.
        const QString kind = e.code() + QStringLiteral(": ");
        if (text.startsWith(kind))
            text.remove(0, kind.size());
        out.error = text;
    } catch (const std::exception &e) {
        out.error = QString::fromUtf8(e.what());
    } catch (...) {
    }
    co_return out;
}

QCoro::Task<std::shared_ptr<IAudioPlayer>> PlatformUtils::playAudioUrl(QUrl url, PlaybackEndHandler onEnd) {
    co_return (co_await startAudioUrl(std::move(url), std::move(onEnd))).player;
}
