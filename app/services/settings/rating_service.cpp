#include "services/settings/rating_service.h"

#include <QUrl>
#include <QUrlQuery>

#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/settings.h"
#include "core/toaster.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugins.h"
#include "stores/kv_store.h"

namespace rating_service_detail {
RatingService::DialogPresenter &presenter() {
    static RatingService::DialogPresenter p;
    return p;
}
constexpr qint64 kDayMs = 86400000;
} // namespace rating_service_detail

void RatingService::setDialogPresenter(DialogPresenter presenter) {
    rating_service_detail::presenter() = std::move(presenter);
}


KvStore &RatingService::preferences() { return KvStore::named(QString::fromLatin1(kPreferencesStore)); }

QString RatingService::publicWebsite() {
    return Settings::get(QStringLiteral("public_website"), QStringLiteral("https://www.quorvale.co.za")).trimmed();
}

QString RatingService::shareUrl() {
    QString host = Settings::get(QStringLiteral("whatsapp_share_host"), QStringLiteral("https://wa.me")).trimmed();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    QUrl url(host + QLatin1Char('/'));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("text"),
                   QString::fromUtf8(QUrl::toPercentEncoding(
                       QStringLiteral("Check out Quorvale — the app our school uses for scoreboards, bus tracking, "
                                      "textbooks, and more! ") +
                       publicWebsite())));
    url.setQuery(q);
    return url.toString(QUrl::FullyEncoded);
}

QCoro::Task<bool> RatingService::hasRated() { co_return preferences().getBool(QString::fromLatin1(kRatedKey), false); }

QCoro::Task<bool> RatingService::shouldShowRatingPrompt() {
    KvStore &prefs = preferences();
    if (prefs.getInt(QString::fromLatin1(kCountKey), 0) < 2)
        co_return false;
    const auto last = prefs.integer(QString::fromLatin1(kLastPromptKey));
    const qint64 now = Clock::nowMs();
    if (!last) {
        prefs.setInt(QString::fromLatin1(kLastPromptKey), now);
        co_return false;
    }
    if ((now - *last) / rating_service_detail::kDayMs > 13) {
        prefs.setInt(QString::fromLatin1(kLastPromptKey), now);
        co_return true;
    }
    co_return false;
}

QCoro::Task<> RatingService::showRatingDialog() {
    QPointer alive(this);
    if (isShowingDialog.get())
        co_return;
    isShowingDialog.set(true);
    try {
        std::optional<bool> answer;
        const DialogPresenter present = rating_service_detail::presenter();
        if (present)
            answer = co_await present();
        if (alive && answer.value_or(false))
            co_await openStore();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error showing rating dialog: ") + QString::fromUtf8(e.what()));
    }
    if (alive)
        isShowingDialog.set(false);
}

QCoro::Task<> RatingService::openStore() {
    // The desktop client has no store page to rate on.
    Console::line(QStringLiteral("Opening store..."));
    co_return;
}

QCoro::Task<> RatingService::shareViaWhatsApp() {
    QPointer alive(this);
    const QUrl url(shareUrl());
    auto launcher = Plugins::get<IUrlLauncher>();
    try {
        if (!launcher)
            throw std::runtime_error("no URL launcher");
        const bool opened = co_await launcher->launch(url, LaunchMode::ExternalApplication);
        if (opened) {
            if (alive)
                co_await markAsOrganicPromoter();
            co_return;
        }
        // A desktop with nothing to open the link refuses it without an error: nothing was
        // shared, so the user is not counted a promoter and is told how to share instead.
        Console::line(QStringLiteral("Error sharing via WhatsApp: the link was not opened"));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error sharing via WhatsApp: ") + QString::fromUtf8(e.what()));
    }
    bool fallbackOk = false;
    try {
        if (launcher)
            fallbackOk = co_await launcher->launch(url, LaunchMode::PlatformDefault);
    } catch (const std::exception &) {
    }
    if (!fallbackOk) {
        Toaster::post({.title = QStringLiteral("Share"),
                       .message = QStringLiteral("Could not open WhatsApp. Copy this link to share: ") + publicWebsite(),
                       .argb = 0xFF323232, .durationMs = 5000});
    }
}

QCoro::Task<> RatingService::markAsOrganicPromoter() {
    KvStore &prefs = preferences();
    prefs.setBool(QString::fromLatin1(kSharedKey), true);
    prefs.setBool(QString::fromLatin1(kRatedKey), true);
    Console::line(QStringLiteral("Marked as organic promoter — rating prompts suppressed"));
    co_return;
}

QCoro::Task<> RatingPrompt::showIfNeeded(QPointer<QObject> screen) {
    if (!screen)
        co_return;
    auto *service = Di::tryFind<RatingService>(); // coroutine-check: allow (found again after each await)
    if (!service)
        co_return;
    bool rated = false;
    rated = co_await service->hasRated();
    if (rated)
        co_return;
    service = Di::tryFind<RatingService>();
    if (!service)
        co_return;
    bool prompt = false;
    prompt = co_await service->shouldShowRatingPrompt();
    if (!prompt)
        co_return;
    service = Di::tryFind<RatingService>();
    if (!screen || !service)
        co_return;
    co_await service->showRatingDialog();
}
