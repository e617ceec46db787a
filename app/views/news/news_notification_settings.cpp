#include "views/news/news_notification_settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QFrame>
#include <QVBoxLayout>

#include "controllers/news/news_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "services/news/news_service.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"
#include "views/notes/note_ui.h"
#include "widgets/input/k_switch.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/input/k_small_spinner.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/free_room.h"

NewsNotificationSettings::NewsNotificationSettings(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("newsNotificationSettings"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The shared page frame: the app bar with the title and its back arrow, over the introduction,
    // a thin divider and the category list.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("subscriptionBody"));
    auto *l = new QVBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    QLabel *intro = NoteUi::label(QStringLiteral("Choose which news categories you want to receive notifications for:"), 13);
    intro->setObjectName(QStringLiteral("subscriptionIntro"));
    intro->setWordWrap(true);
    l->addWidget(intro);
    l->addSpacing(12);
    QFrame *divider = kitDivider(body);
    divider->setObjectName(QStringLiteral("subscriptionDivider"));
    l->addWidget(divider);
    m_holder = new QWidget(body);
    m_holder->setObjectName(QStringLiteral("subscriptionListHolder"));
    auto *hl = new QVBoxLayout(m_holder);
    hl->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_holder);
    CustomAppBarOptions o;
    o.leftActionFunction = [] { Navigator::instance().back(); };
    o.children = QList<QWidget *>{body};
    auto *frame = new CustomAppBar(QStringLiteral("News Notification Settings"), std::move(o));
    frame->leftButton()->setObjectName(QStringLiteral("backButton"));
    outer->addWidget(frame);
    if (auto *news = Di::tryFind<NewsController>()) {
        connect(&news->newsCategories, &Notifier::changed, this, &NewsNotificationSettings::rebuild);
        connect(&news->isCategoriesLoading, &Notifier::changed, this, &NewsNotificationSettings::rebuild);
        // Opened before the school's categories were read: read them rather than say there are none.
        const QString school = NewsController::caller().schoolId;
        if (news->newsCategories.get().isEmpty() && !news->isCategoriesLoading.get() && !school.isEmpty())
            fireAndForget(news->fetchNewsCategory(school), QStringLiteral("News categories"));
    }
    rebuild();
    fireAndForget(loadData(), QStringLiteral("News subscriptions"));
}

QCoro::Task<> NewsNotificationSettings::loadData() {
    QPointer<NewsNotificationSettings> alive(this);
    const quint64 read = ++m_reads;
    m_loading = true;
    rebuild();
    const NewsCaller who = NewsController::caller();
    const auto subs = co_await NewsService::fetchNewsSubscriptions(who.userId, who.schoolId);
    // Two reads out at once (two flips without a reply in time): the newer one, sent later, shows
    // what the school holds; the older one landing after it would put back the choices before.
    if (!alive || read != m_reads)
        co_return;
    m_loadFailed = !subs;
    if (subs) {
        m_following.clear(); // what the school holds, not what was flipped before
        for (const NewsSubscriptionModel &s : *subs)
            m_following[s.catId] = s.isFollowing;
        // The feed follows what the school holds too.
        if (auto *news = Di::tryFind<NewsController>(); news && NewsController::caller().schoolId == who.schoolId)
            news->newsSubscriptions.set(*subs);
    } else {
        Console::line(QStringLiteral("⚠️ NewsNotificationSettings: subscriptions could not be read"));
    }
    m_loading = false;
    rebuild();
}

void NewsNotificationSettings::rebuild() {
    // The switch that has the keyboard is built again below: its new self takes the keyboard over.
    QString focused;
    if (QWidget *old = m_list; old && old->isAncestorOf(focusWidget()))
        for (QWidget *w = focusWidget(); w && w != old && focused.isEmpty(); w = w->parentWidget())
            if (qobject_cast<KSwitch *>(w))
                focused = w->objectName();
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("subscriptionList"));
    auto *l = new QVBoxLayout(list);
    auto *news = Di::tryFind<NewsController>();
    const QList<NewsCategory> cats = news ? news->newsCategories.get() : QList<NewsCategory>{};
    bool loading = false;
    if (m_loading || (news && cats.isEmpty() && news->isCategoriesLoading.get())) {
        // The progress circle, said "Loading", in the middle of the room the list will fill.
        loading = true;
        l->addStretch();
        l->addWidget(new KSmallSpinner(32), 0, Qt::AlignCenter);
    } else if (m_loadFailed) {
        // Every switch off would claim the user follows nothing, and a flip would be made against
        // choices nobody has seen.
        LoadFailedOptions o;
        o.objectName = QStringLiteral("subscriptionsLoadFailed");
        o.messageName = QStringLiteral("subscriptionsFailed");
        o.retryName = QStringLiteral("subscriptionsRetry");
        o.retryAccessibleName = QStringLiteral("Retry loading notification settings");
        o.onRetry = [this] { fireAndForget(loadData(), QStringLiteral("News subscriptions")); };
        l->addWidget(new LoadFailedView(QStringLiteral("Your notification settings could not be loaded."), o));
    } else if (news && news->categoriesUnread) {
        // The categories held then only stand in for the school's: a switch would follow a
        // category by an id the school may not have.
        LoadFailedOptions o;
        o.objectName = QStringLiteral("categoriesLoadFailed");
        o.retryName = QStringLiteral("categoriesRetry");
        o.retryAccessibleName = QStringLiteral("Retry loading categories");
        o.onRetry = [] {
            if (auto *c = Di::tryFind<NewsController>())
                fireAndForget(c->fetchNewsCategory(NewsController::caller().schoolId), QStringLiteral("News categories"));
        };
        l->addWidget(new LoadFailedView(QStringLiteral("News categories could not be loaded."), o));
    } else if (cats.isEmpty()) {
        QLabel *none = NoteUi::label(QStringLiteral("No news categories available"), 13, NoteUi::kGrey);
        none->setObjectName(QStringLiteral("noCategories"));
        l->addWidget(none, 0, Qt::AlignCenter);
    } else {
        for (const NewsCategory &c : cats) {
            const bool on = isFollowing(c.id);
            QVBoxLayout *col = nullptr;
            QWidget *card = NoteUi::card(&col, QStringLiteral("subscriptionRow"));
            auto *row = new QHBoxLayout;
            auto *texts = new QVBoxLayout;
            texts->addWidget(NoteUi::label(c.name, 14, on ? QColor(0x21, 0x21, 0x21) : QColor(0x75, 0x75, 0x75), 600));
            QLabel *state = NoteUi::label(on ? QStringLiteral("Notifications enabled") : QStringLiteral("Notifications disabled"), 12,
                                          on ? NoteUi::kBrand : NoteUi::kGrey); // the app's blue: readable on the white card
            state->setObjectName(QStringLiteral("subscriptionState"));
            texts->addWidget(state);
            row->addLayout(texts, 1);
            // The name beside it says which category it follows: the switch is named by it, not
            // labelled with it a second time (an unwrapped label as wide as the name).
            auto *sw = new KSwitch(on, [this, c](bool v) { fireAndForget(toggleSubscription(c, v), QStringLiteral("Follow switch")); });
            sw->setObjectName(QStringLiteral("followSwitch%1").arg(c.id));
            sw->knob()->setAccessibleName(c.name);
            row->addWidget(sw);
            col->addLayout(row);
            l->addWidget(card);
        }
    }
    l->addStretch();
    delete m_list;
    m_list = list;
    m_holder->layout()->addWidget(list);
    FreeRoom::take(list, loading);
    list->show();
    if (!focused.isEmpty())
        if (auto *sw = list->findChild<KSwitch *>(focused))
            sw->knob()->setFocus();
}

QCoro::Task<> NewsNotificationSettings::toggleSubscription(NewsCategory category, bool value) {
    QPointer<NewsNotificationSettings> alive(this);
    const QString id = QString::number(category.id);
    const std::shared_ptr<QMap<QString, quint64>> flips = m_flips;
    const quint64 flip = ++(*flips)[id];
    m_following[id] = value;
    rebuild();
    const NewsCaller who = NewsController::caller();
    const std::shared_ptr<QMap<QString, quint64>> confirmed = m_confirmed;
    // Answered after a sign-out or a change of school, the choice is neither the next user's nor
    // the other school's, and nothing of it is said to them.
    const SentFor sentFor = SentFor::now();
    const NewsWrite w = co_await NewsService::updateNewsSubscriptionWrite(who.userId, who.schoolId, id, value);
    const bool forThem = alive || sentFor.stillHere();
    // A confirmed choice is the feed's too (its followed news left the category out, or kept it),
    // unless a later flip of the same switch was confirmed first.
    if (w.ok && flip > confirmed->value(id, 0)) {
        confirmed->insert(id, flip);
        if (auto *news = Di::tryFind<NewsController>(); news && forThem && NewsController::caller().schoolId == who.schoolId)
            news->setFollowing(id, value);
    }
    if (w.ok || flips->value(id) != flip || !forThem)
        co_return;
    // Said also when the screen was left before the answer came: its switch was last seen on a
    // choice the school does not hold.
    if (w.outcomeUnknown) {
        // The school may hold the change: the switch is not put back as if it had failed, the
        // choices are read again instead.
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("No reply came in time: the notifications for ") + category.name +
                                                        QStringLiteral(" may have been changed. Please check the switch before "
                                                                       "changing it again."));
        if (alive)
            co_await loadData();
        co_return;
    }
    // The stored state stays on screen.
    if (alive) {
        m_following[id] = !value;
        rebuild();
    }
    Console::line(QStringLiteral("Failed to update subscription"));
    TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to update subscription for ") + category.name);
}
