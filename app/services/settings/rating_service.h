#pragma once
// Asks users to rate the product and lets them recommend it through WhatsApp. What it remembers
// lives in the preferences store ("rating_notification_count", "last_rating_prompt_date",
// "has_rated_app", "has_shared_app"). Registered permanently by the background start-up phase.
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"

class KvStore;

class RatingService : public Controller {
    Q_OBJECT
public:
    static constexpr const char *kCountKey = "rating_notification_count";
    static constexpr const char *kLastPromptKey = "last_rating_prompt_date";
    static constexpr const char *kRatedKey = "has_rated_app";
    static constexpr const char *kSharedKey = "has_shared_app";
    static constexpr const char *kPreferencesStore = "preferences";

    // The rating dialog: yes ("Rate Quorvale"), no ("Maybe Later"), none (closed otherwise).
    using DialogPresenter = std::function<QCoro::Task<std::optional<bool>>()>;
    static void setDialogPresenter(DialogPresenter presenter);

    Rx<bool> isShowingDialog{false};

    static KvStore &preferences();
    // The share link: the share host's address with "text" = the message and the web site.
    static QString shareUrl();
    static QString publicWebsite();

    QCoro::Task<bool> hasRated();
    QCoro::Task<bool> shouldShowRatingPrompt();
    QCoro::Task<> showRatingDialog();
    QCoro::Task<> openStore();
    QCoro::Task<> shareViaWhatsApp();
    QCoro::Task<> markAsOrganicPromoter();
};

// The automatic prompt screens start a short time after a success.
class RatingPrompt {
public:
    // `screen` is the calling screen; nothing is shown once it has gone.
    static QCoro::Task<> showIfNeeded(QPointer<QObject> screen);
};
