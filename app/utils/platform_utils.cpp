#include "utils/platform_utils.h"

#include <exception>

#include "plugins/i_audio_player.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugins.h"

QCoro::Task<> PlatformUtils::openUrl(QString text) {
    try {
        const QUrl url(text.trimmed());
        const auto launcher = Plugins::get<IUrlLauncher>();
        if (!launcher || !isLaunchableUrl(url))
            co_return;
        if (co_await launcher->canLaunch(url))
            co_await launcher->launch(url, LaunchMode::ExternalApplication);
    } catch (...) {
        // Opening an address is best effort.
    }
}

QCoro::Task<std::shared_ptr<IAudioPlayer>> PlatformUtils::playAudioUrl(QUrl url) {
    std::shared_ptr<IAudioPlayer> player = Plugins::get<IAudioPlayer>();
    std::shared_ptr<IAudioPlayer> none;
    try {
        if (!player || !player->isAvailable() || !url.isValid())
            co_return none;
        co_await player->play(url, 1.0);
    } catch (...) {
        co_return none;
    }
    co_return player;
}
