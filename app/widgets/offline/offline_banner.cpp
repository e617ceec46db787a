#include "widgets/offline/offline_banner.h"

#include "widgets/kit_accessibility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "utils/connectivity_service.h"
#include "utils/failed_api_tracker.h"
#include "utils/gateway/sent_for.h"
#include "utils/offline/cache_service.h"
#include "utils/offline/offline_queue_manager.h"
#include "utils/type_util.h"
#include "widgets/kit_modal.h"
#include "widgets/offline/queue_details_sheet.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace offline_banner_detail {
// The band's orange and blue, dark enough for its white text to read at 4.5:1 or better.
const QColor kOrange = QColor::fromRgba(0xFFA84300);
const QColor kBlue = KitColors::blue800;
constexpr quint32 kGreen90 = 0xE64CAF50;
constexpr quint32 kOrange90 = 0xE6FF9800;
constexpr quint32 kRed90 = 0xE6F44336;
constexpr char16_t kWifiOff = 0xe648;
constexpr char16_t kSync = 0xe627;

void topSnack(const QString &title, const QString &message, quint32 argb, int ms, char16_t icon = 0) {
    ToastRequest t{title, message, argb, ToastRequest::Position::Top, ms};
    t.icon = icon;
    Toaster::post(t);
}

// The "Clear Cache?" confirmation: true only for "Clear Cache".
QCoro::Task<bool> confirmClear() {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("clearCacheDialog"));
    box->setStyleSheet(QStringLiteral("QWidget#clearCacheDialog { background: white; border-radius: 8px; }"));
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(24, 20, 24, 12);
    auto *title = new QLabel(QStringLiteral("Clear Cache?"), box);
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(18);
    title->setFont(f);
    lay->addWidget(title);
    auto *text = new QLabel(QStringLiteral("This will clear all cached data. You will need to be online to reload your data.\n\n"
                                           "Your pending operations will not be deleted."), box);
    text->setWordWrap(true);
    lay->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), box);
    cancel->setObjectName(QStringLiteral("clearCacheCancel"));
    auto *ok = new QPushButton(QStringLiteral("Clear Cache"), box);
    ok->setObjectName(QStringLiteral("clearCacheConfirm"));
    ok->setStyleSheet(QStringLiteral("color: %1;").arg(KitColors::red.name()));
    for (auto *b : {cancel, ok}) {
        b->setFlat(true);
        b->setAccessibleName(b->text());
        buttons->addWidget(b);
    }
    lay->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { KitModal::close(box, false); });
    QObject::connect(ok, &QPushButton::clicked, box, [box] { KitModal::close(box, true); });
    KitModal::Options o;
    o.maxWidth = 420;
    const QVariant r = co_await KitModal::show(box, o);
    co_return r.toBool();
}
} // namespace offline_banner_detail

OfflineBanner::OfflineBanner(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("offlineBanner"));
    setAccessibleName(QStringLiteral("Connection status"));
    setCursor(Qt::PointingHandCursor);
    // Enter or Space open the queue's details, as a tap does.
    KitAccessibility::setPressable(this, [this] { showQueueDetails(); });
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(16, 8, 8, 8);
    lay->setSpacing(12);
    m_icon = new QLabel(this);
    lay->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("offlineBannerTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("offlineBannerSubtitle"));
    for (auto *l : {m_title, m_subtitle})
        l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    lay->addLayout(texts, 1);
    m_spinner = new QProgressBar(this);
    m_spinner->setRange(0, 0);
    m_spinner->setFixedSize(48, 6);
    m_spinner->setTextVisible(false);
    m_spinner->setAccessibleName(QStringLiteral("Syncing"));
    lay->addWidget(m_spinner);
    m_retry = new QToolButton(this);
    m_retry->setObjectName(QStringLiteral("offlineBannerRetry"));
    m_retry->setText(QStringLiteral("Retry"));
    m_retry->setAccessibleName(QStringLiteral("Retry"));
    m_retry->setIcon(MaterialIcons::icon(MaterialIcons::refresh, Qt::white, 18));
    m_retry->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_retry->setStyleSheet(QStringLiteral("QToolButton { color: white; background: transparent; border: none; }"
                                          "QToolButton:disabled { color: rgba(255,255,255,120); }"));
    connect(m_retry, &QToolButton::clicked, this, [this] { fireAndForget(manualSync(), QStringLiteral("Manual sync")); });
    lay->addWidget(m_retry);
    m_menu = new QToolButton(this);
    m_menu->setObjectName(QStringLiteral("offlineBannerMenu"));
    m_menu->setAccessibleName(QStringLiteral("More options"));
    m_menu->setIcon(MaterialIcons::icon(MaterialIcons::moreVert, Qt::white, 20));
    m_menu->setPopupMode(QToolButton::InstantPopup);
    m_menu->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"
                                         "QToolButton::menu-indicator { image: none; }"));
    auto *menu = new QMenu(m_menu);
    QAction *clear = menu->addAction(QStringLiteral("Clear Cache"));
    connect(clear, &QAction::triggered, this, [this] { fireAndForget(clearCache(), QStringLiteral("Clear cache")); });
    m_menu->setMenu(menu);
    lay->addWidget(m_menu);

    render();
    fireAndForget(checkStatus(), QStringLiteral("Offline status"));
    m_timer = Clock::createTimer(this, kRefreshMs, false);
    connect(m_timer, &ClockTimer::timeout, this, [this] { fireAndForget(checkStatus(), QStringLiteral("Offline status")); });
    m_timer->start();
}

QString OfflineBanner::formatRelativeTime(const QDateTime &then, const QDateTime &now) {
    const qint64 secs = then.secsTo(now);
    if (secs < 60)
        return QStringLiteral("just now");
    const qint64 mins = secs / 60;
    if (mins < 60)
        return QString::number(mins) + QStringLiteral("m ago");
    const qint64 hours = mins / 60;
    if (hours > 23)
        return QString::number(hours / 24) + QStringLiteral("d ago");
    return QString::number(hours) + QStringLiteral("h ago");
}

QString OfflineBanner::title() const { return m_online ? QStringLiteral("Connected") : QStringLiteral("Offline Mode"); }

QString OfflineBanner::subtitle() const {
    if (m_queued > 0 || m_failedCalls > 0) {
        if (m_syncing)
            return QStringLiteral("Loading data...");
        if (m_failedCalls == 0)
            return QString::number(m_queued) + QStringLiteral(" operations queued");
        return QString::number(m_failedCalls) + QStringLiteral(" item") + (m_failedCalls >= 2 ? QStringLiteral("s") : QString()) +
               QStringLiteral(" failed to load");
    }
    if (!m_online && m_lastSync.isValid())
        return QStringLiteral("Last synced ") + formatRelativeTime(m_lastSync, Clock::now());
    return {};
}

void OfflineBanner::render() {
    using namespace offline_banner_detail;
    const bool waiting = m_queued > 0 || m_failedCalls > 0;
    setVisible(!(m_online && !waiting));
    m_icon->setPixmap(MaterialIcons::pixmap(m_online ? kSync : kWifiOff, 22, Qt::white, devicePixelRatioF()));
    m_title->setText(title());
    const QString sub = subtitle();
    m_subtitle->setText(sub);
    m_subtitle->setVisible(!sub.isEmpty());
    // Reached with Tab, the bar is said by its name alone: what it shows goes with it. Set only
    // when it changes, as a reader may say a new name again (the bar refreshes every 5 seconds).
    const QString said = QStringLiteral("Connection status: ") + title() + (sub.isEmpty() ? QString() : QStringLiteral(", ") + sub);
    if (accessibleName() != said)
        setAccessibleName(said);
    const bool buttons = !m_syncing && waiting;
    // Retry pressed from the keyboard goes while the sync runs: the bar holds the keyboard
    // meanwhile and gives it back to the button when it returns. The window's own keyboard is
    // asked, so this holds too when another window is the active one (a screen reader's press).
    QWidget *const focused = window()->focusWidget();
    if (!buttons && isVisible()) {
        for (QToolButton *b : {m_retry, m_menu}) {
            if (focused == b) {
                m_focusBack = b;
                setFocus(Qt::OtherFocusReason);
            }
        }
    }
    m_spinner->setVisible(m_syncing);
    m_retry->setVisible(buttons);
    m_menu->setVisible(buttons);
    m_retry->setEnabled(m_online);
    if (buttons && m_focusBack) {
        QWidget *back = m_focusBack->isEnabled() ? m_focusBack.data() : m_menu;
        if (window()->focusWidget() == this)
            back->setFocus(Qt::OtherFocusReason);
        m_focusBack = nullptr;
    }
    refreshSheet();
    update();
}

// The open sheet follows the queue: a sync that ends while it is open (its own "Sync Now", or one
// the network's return started) no longer leaves it listing writes that have gone.
void OfflineBanner::refreshSheet() {
    if (!m_sheet)
        return;
    auto *q = Di::tryFind<OfflineQueueManager>();
    if (!q)
        return;
    m_sheet->refresh(q->getSyncStatus(), q->listedPendingOperations(), q->listedFailedOperations(), m_syncing);
}

void OfflineBanner::paintEvent(QPaintEvent *) {
    using namespace offline_banner_detail;
    QPainter p(this);
    p.fillRect(rect(), m_online ? kBlue : kOrange);
}

void OfflineBanner::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton)
        showQueueDetails();
    QWidget::mousePressEvent(e);
}

QCoro::Task<> OfflineBanner::checkStatus() {
    using namespace offline_banner_detail;
    QPointer<OfflineBanner> alive(this);
    try {
        bool online = true;
        if (auto *c = Di::tryFind<ConnectivityService>())
            online = co_await c->checkConnectivity();
        if (!alive)
            co_return;
        Json status = Json::object();
        // Counted off the window's thread: every record is read and decoded for it.
        if (auto *q = Di::tryFind<OfflineQueueManager>()) {
            status = co_await q->readSyncStatus();
            if (!alive)
                co_return;
        }
        const int failedCalls = Di::tryFind<FailedApiTracker>() ? Di::tryFind<FailedApiTracker>()->failedCount() : 0;
        QString school;
        if (auto *ch = Di::tryFind<ChannelController>()) {
            school = ch->selectedChannel.get().ChannelID;
        }
        QDateTime newest;
        if (auto *cache = Di::tryFind<CacheService>())
            for (const QDateTime &t : cache->lastWrite.get())
                if (!newest.isValid() || t > newest)
                    newest = t;
        const bool schoolChanged = !m_lastSchool.isEmpty() && m_lastSchool != school;
        m_online = online;
        m_queued = OfflineQueueManager::countIn(status, "pendingCount") + OfflineQueueManager::countIn(status, "failedCount");
        m_failedCalls = failedCalls;
        // Syncing while this bar's own sync runs, also in its part before the queue's run (the
        // failed reads): a refresh then left Retry showing, to be pressed again, beside no spinner.
        m_syncing = m_manualSync || TypeUtil::field(status, "isSyncing") == Json(true);
        m_lastSync = schoolChanged ? QDateTime() : newest;
        m_lastSchool = school;
        render();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error checking offline status: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> OfflineBanner::manualSync() {
    using namespace offline_banner_detail;
    if (m_syncing || (m_queued == 0 && m_failedCalls == 0))
        co_return;
    QPointer<OfflineBanner> alive(this);
    // How the sync went is told only to the session and school it ran for: a sign-out, another
    // sign-in or another school chosen while it was out gets no word of it.
    const SentFor sent = SentFor::now();
    m_syncing = true;
    m_manualSync = true;
    render();
    try {
        int succeeded = 0;
        int failed = 0;
        // Why a run did not go ahead at all ("No internet connection - will retry later").
        QString notRun;
        const auto take = [&](const Json &r) {
            succeeded += OfflineQueueManager::countIn(r, "succeeded");
            failed += OfflineQueueManager::countIn(r, "failed");
            const Json &m = TypeUtil::field(r, "message");
            if (TypeUtil::field(r, "success") == Json(false) && m.is_string() && notRun.isEmpty())
                notRun = jsonString(m);
        };
        if (auto *tracker = Di::tryFind<FailedApiTracker>(); tracker && tracker->hasFailedCalls()) {
            const Json r = co_await tracker->retryAllFailedCalls();
            take(r);
        }
        if (alive && m_queued > 0) {
            if (auto *q = Di::tryFind<OfflineQueueManager>()) {
                const Json r = co_await q->processQueue();
                take(r);
            }
        }
        if (alive && sent.unchanged()) {
            if (failed == 0 && succeeded >= 1)
                topSnack(QStringLiteral("Sync Complete"),
                         QStringLiteral("Successfully loaded ") + QString::number(succeeded) + QStringLiteral(" item") +
                             (succeeded >= 2 ? QStringLiteral("s") : QString()),
                         kGreen90, 3000, MaterialIcons::check);
            else if (succeeded > 0)
                topSnack(QStringLiteral("Sync Partial"),
                         QStringLiteral("Loaded ") + QString::number(succeeded) + QStringLiteral(", ") + QString::number(failed) +
                             QStringLiteral(" failed"),
                         kOrange90, 4000, MaterialIcons::warning);
            else if (failed > 0)
                topSnack(QStringLiteral("Sync Failed"), QStringLiteral("Could not load data. Check your connection."), kRed90, 3000,
                         MaterialIcons::error);
            // Nothing was tried (no connection): said too, or "Sync Now" read as a sync that ran.
            else if (!notRun.isEmpty())
                topSnack(QStringLiteral("Not Synced"), notRun, kOrange90, 3000);
            // Only writes that failed for good wait (the bar counts them): a sync leaves them, so
            // their dialog opens, where they are retried or discarded. Its notice lasts seconds,
            // and without this they could be neither once it had gone.
            else if (auto *q = Di::tryFind<OfflineQueueManager>(); q && !q->listedFailedOperations().isEmpty())
                fireAndForget(FailedOperationsDialog::show(), QStringLiteral("Failed operations"));
        }
        if (alive)
            co_await checkStatus();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Manual sync failed: ") + QString::fromUtf8(e.what()));
        if (alive && sent.unchanged())
            topSnack(QStringLiteral("Sync Failed"), QStringLiteral("Failed to sync. Please try again."), kRed90, 3000);
    }
    if (alive) {
        m_manualSync = false;
        m_syncing = false;
        render();
    }
}

QCoro::Task<> OfflineBanner::clearCache() {
    QPointer<OfflineBanner> alive(this);
    const bool yes = co_await offline_banner_detail::confirmClear();
    if (!yes)
        co_return;
    if (auto *q = Di::tryFind<OfflineQueueManager>())
        q->forceClearCache();
    if (auto *cache = Di::tryFind<CacheService>())
        cache->wipe();
    if (alive)
        fireAndForget(checkStatus(), QStringLiteral("Offline status"));
}

void OfflineBanner::showQueueDetails() {
    Json status = Json::object();
    QList<QueuedOperation> pending;
    QList<QueuedOperation> failed;
    if (auto *q = Di::tryFind<OfflineQueueManager>()) {
        status = q->getSyncStatus();
        pending = q->listedPendingOperations();
        failed = q->listedFailedOperations();
    }
    QPointer<OfflineBanner> self(this);
    auto *sheet = new QueueDetailsSheet(status, pending, failed, m_syncing, [self] {
        if (self)
            fireAndForget(self->manualSync(), QStringLiteral("Manual sync"));
    });
    m_sheet = sheet;
    KitModal::Options o;
    o.sheet = true;
    fireAndForget(KitModal::show(sheet, o), QStringLiteral("Queue details"));
}
