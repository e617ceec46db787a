/*
 * Lays a dimming layer with a card over the host and keeps the pages below disabled while the
 * service reports a blocking notice. render is the centre: it drops the old card, then either
 * gives the pages and the keyboard back or builds the maintenance or the update card. It runs at
 * construction, when blockingNotice changes and, while the layer is visible, when config changes.
 * Focus is the delicate shared state: render remembers the page's control on opening and restores
 * it on closing, and showRetrying moves focus between Retry and the layer around a fetch.
 */
#include "views/settings/remote_config_notice.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/di.h"
#include "core/settings.h"
#include "services/settings/remote_config_service.h"
#include "utils/platform_utils.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_keyboard.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

RemoteConfigNotice::RemoteConfigNotice(RemoteConfigService &service, QWidget *host, QWidget *pages)
    : QWidget(host), m_service(&service), m_pages(pages) {
    setObjectName(QStringLiteral("remoteConfigNotice"));
    setFocusPolicy(Qt::StrongFocus);
    // It takes the keyboard as it opens: a screen reader says it as a dialog, by its title.
    KitAccessibility::setRole(this, QAccessible::Dialog);
    host->installEventFilter(this);
    connect(&service.blockingNotice, &Notifier::changed, this, &RemoteConfigNotice::render);
    // A Retry that finds maintenance still on keeps the notice: it shows the texts read now.
    connect(&service.config, &Notifier::changed, this, [this] {
        if (isVisible())
            render();
    });
    connect(&service.retrying, &Notifier::changed, this, &RemoteConfigNotice::showRetrying);
    hide();
    // A notice may be in force before the layer exists, so the first pass does not wait for a
    // signal.
    render();
}

// Can be called repeatedly for one host: a layer that is already its direct child is returned, and
// it keeps the pages it was first given. The result is null without a host or a registered
// service. The host owns the layer as its Qt parent.
RemoteConfigNotice *RemoteConfigNotice::attach(QWidget *host, QWidget *pages) {
    auto *service = Di::tryFind<RemoteConfigService>();
    if (!service || !host)
        return nullptr;
    if (auto *existing = host->findChild<RemoteConfigNotice *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new RemoteConfigNotice(*service, host, pages);
}

QString RemoteConfigNotice::downloadPageUrl() {
    QString site = Settings::get(QStringLiteral("public_website"), QStringLiteral("https://www.quorvale.co.za")).trimmed();
    // Strips every trailing slash so the join yields exactly one: "site//" becomes
    // "site/download.html".
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site + QStringLiteral("/download.html");
}

void RemoteConfigNotice::render() {
    // Deleting the card also removes it from the layout and destroys its labels and buttons. The
    // pointer is cleared at once because showRetrying tests it.
    delete m_card;
    m_card = nullptr;
    const auto notice = m_service ? m_service->blockingNotice.get() : std::nullopt;
    // The config is required along with the notice because both build methods dereference it. With
    // the service gone, notice is empty and the test stops before touching m_service.
    if (!notice || !m_service->config.get()) {
        // The keyboard goes back to the page: hidden, the notice kept it and took every key.
        QWidget *focused = QApplication::focusWidget();
        // Worked out before hide(), which takes the focus away from the layer and whatever is in
        // it.
        const bool hadKeyboard = focused && (focused == this || isAncestorOf(focused));
        // Enabled before the focus is handed back: m_returnFocus lies inside the pages and would
        // still count as disabled while they are.
        if (m_pages)
            m_pages->setEnabled(true);
        hide();
        if (hadKeyboard) {
            if (m_returnFocus && m_returnFocus->isVisible() && m_returnFocus->isEnabled())
                m_returnFocus->setFocus(Qt::OtherFocusReason);
            else
                KitKeyboard::parkOn(m_pages);
        }
        m_returnFocus = nullptr;
        return;
    }
    // Remembered on the step from hidden to shown, and before the pages are disabled, which would
    // take their focus. On a later pass with the layer already up, the focus is no longer in the
    // pages, and storing it again would replace the remembered control with null.
    if (!isVisible()) {
        QWidget *focused = QApplication::focusWidget();
        m_returnFocus = focused && m_pages && m_pages->isAncestorOf(focused) ? focused : nullptr;
    }
    if (m_pages)
        m_pages->setEnabled(false);
    // The layout outlives the cards and is reused. The cast holds because this is where the layer
    // gets its layout, as a QVBoxLayout.
    auto *outer = layout() ? static_cast<QVBoxLayout *>(layout()) : new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    m_card = SettingsUi::dialogCard(440, this);
    outer->addWidget(m_card, 0, Qt::AlignCenter);
    if (*notice == RemoteConfigService::Notice::Maintenance)
        buildMaintenance();
    else
        buildForceUpdate();
    // The filter follows the host's resizes while the layer is visible, so a size change that came
    // while it was hidden is caught up here.
    setGeometry(parentWidget()->rect());
    show();
    raise();
    setFocus();
}

void RemoteConfigNotice::buildMaintenance() {
    const RemoteConfig &c = *m_service->config.get();
    setAccessibleName(c.maintenanceTitle);
    auto *l = new QVBoxLayout(m_card);
    l->setContentsMargins(24, 20, 24, 16);
    l->setSpacing(12);
    auto *title = new QHBoxLayout();
    title->addWidget(SettingsUi::icon("build", 24, QColor(0x21, 0x96, 0xF3)));
    auto *t = SettingsUi::label(c.maintenanceTitle, 20, Qt::black, 600);
    t->setObjectName(QStringLiteral("noticeTitle"));
    title->addWidget(SettingsUi::scrollingText(t), 1);
    l->addLayout(title);
    l->addWidget(SettingsUi::icon("engineering", 64, QColor(0x9E, 0x9E, 0x9E)), 0, Qt::AlignHCenter);
    auto *msg = SettingsUi::label(c.maintenanceMessage, 15, QColor(0x21, 0x21, 0x21));
    msg->setObjectName(QStringLiteral("noticeMessage"));
    msg->setAlignment(Qt::AlignCenter);
    l->addWidget(SettingsUi::scrollingText(msg));
    // An absent estimate leaves the line out altogether.
    if (c.estimatedEnd) {
        auto *back = SettingsUi::label(QStringLiteral("Expected back: ") + *c.estimatedEnd, 13, QColor(0x75, 0x75, 0x75));
        back->setObjectName(QStringLiteral("noticeExpectedBack"));
        back->setAlignment(Qt::AlignCenter);
        l->addWidget(SettingsUi::scrollingText(back));
    }
    auto *retry = SettingsUi::button(QStringLiteral("Retry"), QColor(0x32, 0x79, 0xB6), Qt::white);
    retry->setObjectName(QStringLiteral("noticeRetry"));
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_service)
            fireAndForget(m_service->retry(), QStringLiteral("Remote configuration retry"));
    });
    l->addWidget(retry, 0, Qt::AlignRight);
    // The button is new and enabled, even when render ran in the middle of a fetch. This brings it
    // in line with the service's present state.
    showRetrying();
}

void RemoteConfigNotice::showRetrying() {
    // Null on the update card, which has no Retry, and while there is no card.
    auto *retry = m_card ? m_card->findChild<QPushButton *>(QStringLiteral("noticeRetry")) : nullptr;
    if (!retry || !m_service)
        return;
    const bool out = m_service->retrying.get();
    // Read before the button is disabled, because disabling a focused widget takes its focus. With
    // focus on Retry, a starting fetch moves it to the layer and the end of the fetch moves it
    // back; if the focus has gone elsewhere meanwhile, it is left there.
    const bool hadFocus = retry->hasFocus();
    retry->setEnabled(!out);
    if (out && hadFocus)
        setFocus(); // the keyboard stays on the notice, and comes back to Retry after
    else if (!out && hasFocus())
        retry->setFocus();
}

void RemoteConfigNotice::buildForceUpdate() {
    const RemoteConfig &c = *m_service->config.get();
    setAccessibleName(c.forceUpdateTitle);
    auto *l = new QVBoxLayout(m_card);
    l->setContentsMargins(24, 20, 24, 16);
    l->setSpacing(12);
    auto *title = new QHBoxLayout();
    title->addWidget(SettingsUi::icon("system_update", 24, QColor(0xF4, 0x43, 0x36)));
    auto *t = SettingsUi::label(c.forceUpdateTitle, 20, Qt::black, 700);
    t->setObjectName(QStringLiteral("noticeTitle"));
    title->addWidget(SettingsUi::scrollingText(t), 1);
    l->addLayout(title);
    auto *msg = SettingsUi::label(c.forceUpdateMessage, 15, QColor(0x21, 0x21, 0x21));
    msg->setObjectName(QStringLiteral("noticeMessage"));
    l->addWidget(SettingsUi::scrollingText(msg));
    auto *box = new QFrame();
    box->setObjectName(QStringLiteral("versionBox"));
    box->setStyleSheet(QStringLiteral("#versionBox { background: #FFF3E0; border: 1px solid #FFB74D; border-radius: 8px; }"));
    auto *bl = new QHBoxLayout(box);
    bl->addWidget(SettingsUi::icon("info", 20, QColor(0xEF, 0x6C, 0x00)), 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout();
    // An unknown current version leaves the text after the colon empty. On the next line a minimum
    // of 2.1.0 reads "Required: 2.1.0+".
    auto *yours = SettingsUi::label(QStringLiteral("Your version: ") + m_service->currentVersion.value_or(QString()), 13,
                                    QColor(0x5D, 0x40, 0x37));
    yours->setObjectName(QStringLiteral("noticeYourVersion"));
    auto *required = SettingsUi::label(QStringLiteral("Required: ") + c.minVersion + QLatin1Char('+'), 13,
                                       QColor(0x5D, 0x40, 0x37));
    required->setObjectName(QStringLiteral("noticeRequired"));
    lines->addWidget(yours);
    lines->addWidget(required);
    bl->addLayout(lines, 1);
    l->addWidget(box);
    auto *update = SettingsUi::button(QStringLiteral("Update Now"), QColor(0x32, 0x79, 0xB6), Qt::white);
    update->setObjectName(QStringLiteral("noticeUpdateNow"));
    update->setIcon(MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("download")), Qt::white, 20));
    // Said when no browser took the page, with the address to open by hand (selectable, to copy).
    auto *openFailed = SettingsUi::label(QString(), 13, QColor(0xB7, 0x1C, 0x1C));
    openFailed->setObjectName(QStringLiteral("noticeOpenFailed"));
    openFailed->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    KitText::setSelectableText(openFailed, QStringLiteral("The download page could not be opened. Please open ") + downloadPageUrl() +
                                               QStringLiteral(" in your browser."));
    // The text is ready from the start, and openDownloadPage shows or hides the label by the
    // result, so a later success removes an earlier failure message.
    openFailed->hide();
    connect(update, &QPushButton::clicked, this, [this, openFailed] {
        // The desktop has no store: the download page opens in the browser; the notice stays.
        fireAndForget(openDownloadPage(openFailed), QStringLiteral("Open download page"));
    });
    l->addWidget(openFailed);
    l->addWidget(update, 0, Qt::AlignRight);
}

// Static, so it does not depend on the notice surviving the wait. render may delete the card
// meanwhile; the QPointer then turns null and the result is dropped.
QCoro::Task<> RemoteConfigNotice::openDownloadPage(QPointer<QLabel> openFailed) {
    const bool opened = co_await PlatformUtils::openExternally(QUrl(downloadPageUrl()));
    if (openFailed)
        openFailed->setVisible(!opened);
}

bool RemoteConfigNotice::eventFilter(QObject *watched, QEvent *event) {
    // The layer is in no layout of the host, so its size is set by hand. The event is only
    // observed here and still reaches the host.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void RemoteConfigNotice::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // An alpha of 138 out of 255 is black at about 54 percent, so the pages stay visible behind
    // the card.
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}

void RemoteConfigNotice::keyPressEvent(QKeyEvent *e) {
    // The notice itself holds the keyboard as it opens (said as a dialog by its title): Enter and
    // Space press its one action, Retry or Update Now, as they would on the button.
    const bool press = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
    // Auto-repeat is ignored, so holding Enter down presses once.
    if (press && m_card && !e->isAutoRepeat()) {
        // A card holds one of the two buttons. A Retry that is disabled during a fetch is passed
        // over, so the key does nothing then.
        for (const char *name : {"noticeRetry", "noticeUpdateNow"})
            if (auto *action = m_card->findChild<QPushButton *>(QString::fromLatin1(name)); action && action->isEnabled()) {
                action->click();
                break;
            }
    }
    // Escape and the back keys do not close a blocking notice.
    e->accept();
}
