#include "switch_channels.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "core/settings.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "utils/http_service.h"
#include "utils/k_toasties.h"
#include "views/channels/channel_create_view.h"
#include "views/channels/channel_roles_dialog.h"
#include "views/channels/channel_search_join_view.h"
#include "views/channels/k_channels_card.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/input/k_small_spinner.h"
#include "widgets/kit_env.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/outside_press_unfocus.h"
#include "widgets/utils/relabel_on_language.h"

namespace switch_channels_detail {
const PageRegistry::Add page(QStringLiteral("/SwitchChannels"), [](const RouteCtx &) { return new SwitchChannels(); });

ChannelController *controller() { return Di::tryFind<ChannelController>(); }

QString switchTitle() { return KitEnv::localized(QStringLiteral("Switch"), QStringLiteral("Wissel"), QStringLiteral("Shintsha")); }
QString joinTitle() { return KitEnv::localized(QStringLiteral("Join"), QStringLiteral("Sluit Aan"), QStringLiteral("Joyina")); }
QString channelsTitle() {
    return KitEnv::localized(QStringLiteral("Channels"), QStringLiteral("Kanale"), QStringLiteral("Amashaneli"));
}

// Both school lists reloaded together.
QCoro::Task<> reloadLists() {
    auto *c = controller();
    if (!c)
        co_return;
    QCoro::Task<> mine = c->fetchChannels();
    QCoro::Task<> joinable = c->fetchJoinChannels();
    co_await mine;
    co_await joinable;
}
} // namespace switch_channels_detail

bool SwitchChannels::maySchoolsBeCreatedBy(const QString &email) {
    // An address is the same in any case ("Principal@Sample.School" is principal@sample.school).
    const QString mine = email.trimmed();
    if (mine.isEmpty())
        return false;
    const QStringList parts = Settings::get(QStringLiteral("school_creator_accounts")).split(QLatin1Char(','));
    for (const QString &p : parts)
        if (p.trimmed().compare(mine, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

SwitchChannels::SwitchChannels(QWidget *parent) : QWidget(parent) {
    using namespace switch_channels_detail;
    setObjectName(QStringLiteral("switchChannels"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);

    m_switchTab = new QWidget(this);
    m_switchTab->setObjectName(QStringLiteral("switchTab"));
    auto *sl = new QVBoxLayout(m_switchTab);
    sl->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(m_switchTab);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget;
    m_switchList = new QVBoxLayout(list);
    m_switchList->setContentsMargins(8, 8, 8, 8);
    m_switchList->setSpacing(12);
    scroll->setWidget(list);
    sl->addWidget(scroll);
    m_joinView = new ChannelSearchJoinView(this);
    m_createView = new ChannelCreateView([self = QPointer<SwitchChannels>(this)] {
        if (self && self->m_tabs.size() > 1 && self->m_tabController)
            self->m_tabController->animateTo(0);
    }, this);
    for (QWidget *w : {static_cast<QWidget *>(m_switchTab), static_cast<QWidget *>(m_joinView), static_cast<QWidget *>(m_createView)})
        w->hide();

    if (auto *c = controller()) {
        connect(&c->userChannels, &Notifier::changed, this, &SwitchChannels::rebuildSwitchList);
        connect(&c->group(QStringLiteral("user_channels")), &Notifier::changed, this, &SwitchChannels::rebuildSwitchList);
        connect(&c->group(QStringLiteral("switch_channels")), &Notifier::changed, this, &SwitchChannels::rebuildSwitchList);
    }
    if (auto *misc = Di::tryFind<MiscellaneousController>())
        connect(&misc->pagesToRefresh, &Notifier::changed, this, &SwitchChannels::checkRefreshMarker);
    // Pages under the picker hold the school left. The switch replaces them only once the new
    // school has loaded, and not at all when that fails: until then Back would show them again,
    // their records (and Save) now going to the new school. They go as soon as it is chosen.
    ChannelController::onSchoolChanged(this, [this] {
        Navigator &nav = Navigator::instance();
        if (nav.hasPageBelow(this))
            fireAndForget(nav.offAllNamed(QStringLiteral("/SwitchChannels")), QStringLiteral("/SwitchChannels"));
    }, false);
    initPlatform();
    unfocusOnOutsidePress(this);
    relabelOnLanguageChange(this, [this] { retranslate(); });
    checkRefreshMarker();
    QTimer::singleShot(0, this, [this] { fireAndForget(initializeData(), QStringLiteral("SwitchChannels start")); });
}

QStringList SwitchChannels::tabTitles() const {
    QStringList out;
    for (const auto &t : m_tabs)
        out << t.first;
    return out;
}

QList<KChannelsCard *> SwitchChannels::cards() const {
    QList<KChannelsCard *> out;
    for (int i = 0; i < m_switchList->count(); ++i)
        if (auto *card = qobject_cast<KChannelsCard *>(m_switchList->itemAt(i)->widget()))
            out << card;
    return out;
}

QCoro::Task<> SwitchChannels::initializeData() {
    QPointer<SwitchChannels> alive(this);
    if (m_initialising)
        co_return;
    m_initialising = true;
    rebuildSwitchList();
    // The first search comes after the connection check and the user's lists: until then the Join
    // tab waits rather than say there is no organisation in the country.
    m_joinView->setFirstSearchAhead(true);
    try {
        if (auto *c = switch_channels_detail::controller())
            co_await c->fetchLocal();
        if (!alive)
            co_return;
        initPlatform();
        const bool online = co_await HttpService::isInternetConneced();
        if (!alive)
            co_return;
        if (online) {
            // At most 15 s: a read still out then goes on and redraws the page when it ends.
            co_await withTimeout(readLists(), 15000);
            if (!alive)
                co_return;
            initPlatform();
            if (auto *c = switch_channels_detail::controller(); c && !c->hasSearched.get())
                fireAndForget(c->searchChannels(), QStringLiteral("First school search"));
        } else {
            initPlatform();
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error initializing data: ") + QString::fromUtf8(e.what()));
    }
    if (!alive)
        co_return;
    m_joinView->setFirstSearchAhead(false);
    m_initialising = false;
    m_loaded = true;
    rebuildSwitchList();
}

QCoro::Task<> SwitchChannels::readLists() {
    QPointer<SwitchChannels> alive(this);
    m_listsOut = true;
    try {
        co_await switch_channels_detail::reloadLists();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ SwitchChannels: Timeout or error fetching channels: ") + QString::fromUtf8(e.what()));
    }
    if (!alive)
        co_return;
    m_listsOut = false;
    // Read after the page stopped waiting: the answer decides the tabs and the empty state now.
    // The tab the user is on stays in front (with the keyboard focus in it), wherever the answer
    // puts it: someone typing a search on Join is not moved to Switch.
    if (!m_initialising) {
        const int at = m_tabController ? m_tabController->index() : -1;
        QWidget *shown = at >= 0 && at < m_tabs.size() ? m_tabs[at].second : nullptr;
        QWidget *focused = window()->focusWidget();
        if (!shown || !focused || !shown->isAncestorOf(focused))
            focused = nullptr;
        const QPointer<QWidget> refocus(focused);
        initPlatform();
        for (int i = 0; i < m_tabs.size(); ++i)
            if (m_tabs[i].second == shown && m_tabController)
                m_tabController->setIndex(i);
        rebuildSwitchList();
        if (refocus && refocus->isVisible())
            refocus->setFocus(Qt::OtherFocusReason);
    }
}

bool SwitchChannels::schoolsUnread() const {
    auto *c = switch_channels_detail::controller();
    return c && (c->channelsUnread.get() || m_listsOut);
}

void SwitchChannels::initPlatform() {
    using namespace switch_channels_detail;
    auto *c = controller();
    // Schools that could not be read (yet) are not "no schools": the Switch tab, which says so
    // with Retry, comes first as for a user with schools.
    const bool hasSchools = c && (!c->userChannels.get().isEmpty() || schoolsUnread());
    QList<QPair<QString, QWidget *>> tabs;
    if (hasSchools)
        tabs = {{switchTitle(), m_switchTab}, {joinTitle(), m_joinView}};
    else
        tabs = {{joinTitle(), m_joinView}, {switchTitle(), m_switchTab}};
    QString email;
    if (auto *users = Di::tryFind<UserController>())
        email = users->sessionUser.get().email;
    if (maySchoolsBeCreatedBy(email))
        tabs.append({QStringLiteral("Create"), m_createView});
    if (m_frame && tabs == m_tabs)
        return;

    const bool countChanged = tabs.size() != m_tabs.size();
    const int index = (!countChanged && m_tabController) ? m_tabController->index() : 0;
    m_tabs = tabs;
    // The pages outlive the frame: take them back before it goes.
    for (const auto &t : m_tabs) {
        t.second->setParent(this);
        t.second->hide();
    }
    for (QWidget *w : {static_cast<QWidget *>(m_switchTab), static_cast<QWidget *>(m_joinView), static_cast<QWidget *>(m_createView)})
        if (w->parentWidget() != this) {
            w->setParent(this);
            w->hide();
        }
    KTabController *oldController = m_tabController;
    m_tabController = new KTabController(int(m_tabs.size()), index, this);
    CustomAppBarOptions o;
    QList<KTabEntry> entries;
    for (const auto &t : m_tabs)
        entries.append({t.first, t.second});
    o.topTabs = entries;
    o.topTabController = m_tabController;
    o.leftActionFunction = [self = QPointer<SwitchChannels>(this)] {
        if (self)
            self->leftAction();
    };
    o.logOutPressed = [] {
        if (auto *users = Di::tryFind<UserController>())
            fireAndForget(users->logOutUser(), QStringLiteral("Sign-out"));
    };
    auto *frame = new CustomAppBar(channelsTitle(), o, this);
    frame->setObjectName(QStringLiteral("switchChannelsFrame"));
    if (m_frame) {
        delete m_layout->replaceWidget(m_frame, frame); // the old frame's layout item is ours to free
        m_frame->hide();
        m_frame->deleteLater();
    } else {
        m_layout->addWidget(frame);
    }
    m_frame = frame;
    nameLeftButton();
    // Shown and laid out at once (a child added to a shown page would be shown later), so the
    // drawer and the tabs can be used right away.
    if (isVisible())
        m_frame->show();
    m_layout->activate();
    // The frame's page stack shows the current tab's page and keeps the others hidden: showing
    // them here too left them drawn, unsized, under the current one.
    if (oldController)
        oldController->deleteLater();
}

void SwitchChannels::retranslate() {
    using namespace switch_channels_detail;
    for (auto &t : m_tabs) {
        if (t.second == m_switchTab)
            t.first = switchTitle();
        else if (t.second == m_joinView)
            t.first = joinTitle();
    }
    if (!m_frame)
        return;
    if (QTabBar *strip = m_frame->tabStrip())
        for (int i = 0; i < int(m_tabs.size()) && i < strip->count(); ++i)
            strip->setTabText(i, m_tabs[i].first);
    if (m_frame->titleLabel())
        m_frame->titleLabel()->setText(channelsTitle());
}

void SwitchChannels::leftAction() {
    Navigator &nav = Navigator::instance();
    if (nav.hasPageBelow(this)) {
        nav.back();
        return;
    }
    auto *c = switch_channels_detail::controller();
    if (c && c->selectedChannel.get().hasChannelId()) {
        fireAndForget(nav.offAllNamed(QStringLiteral("/homeSR")), QStringLiteral("Home"));
        return;
    }
    if (m_frame)
        m_frame->openDrawer();
}

void SwitchChannels::nameLeftButton() {
    QWidget *left = m_frame ? m_frame->leftButton() : nullptr;
    if (!left)
        return;
    auto *c = switch_channels_detail::controller();
    // The arrow opens the drawer when there is neither a page below nor a school to go back to
    // (its home screen): a screen reader saying "Back" there would name another action, and the
    // keyboard's Back (which presses a button named so) would open the drawer.
    const bool back = Navigator::instance().hasPageBelow(this) || (c && c->selectedChannel.get().hasChannelId());
    left->setAccessibleName(back ? QStringLiteral("Back") : QStringLiteral("Open menu"));
}

void SwitchChannels::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    nameLeftButton(); // only now on the stack: whether a page lies below is known
}

void SwitchChannels::checkRefreshMarker() {
    auto *misc = Di::tryFind<MiscellaneousController>();
    if (!misc || !misc->pagesToRefresh.get().contains(QStringLiteral("Switch")) || m_markerCheckQueued)
        return;
    m_markerCheckQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_markerCheckQueued = false;
        try {
            if (!m_initialising)
                initPlatform();
            if (auto *m = Di::tryFind<MiscellaneousController>()) {
                const qsizetype at = m->pagesToRefresh.get().indexOf(QStringLiteral("Switch"));
                if (at >= 0 && at < m->pagesToRefresh.get().size())
                    m->pagesToRefresh.mutate([at](QStringList &l) { l.removeAt(at); });
            }
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("Error updating platform: ") + QString::fromUtf8(e.what()));
        }
    });
}

void SwitchChannels::rebuildSwitchList() {
    using namespace switch_channels_detail;
    // The card holding the keyboard focus: the card at its place takes it over (after a school was
    // left, the next one, or the one before when the last went), instead of the focus falling to the
    // top of the page with the old cards. The window's focus is asked: while another window is
    // active (or this one not yet), the application has none.
    int focusAt = -1;
    bool focusOnClose = false;
    const QList<KChannelsCard *> before = cards();
    if (QWidget *f = window()->focusWidget())
        for (int i = 0; i < before.size(); ++i)
            if (before[i]->isAncestorOf(f)) {
                focusAt = i;
                focusOnClose = f == before[i]->closeButton();
            }
    if (focusAt < 0 && !m_focusAfterLeave.isEmpty()) {
        focusAt = int(m_shownSchools.indexOf(m_focusAfterLeave));
        focusOnClose = focusAt >= 0;
    }
    m_shownSchools.clear();
    LayoutReset::clear(m_switchList);
    auto *c = controller();
    QList<ChannelsModel> schools = c ? c->userChannels.get() : QList<ChannelsModel>{};
    if (schools.isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("switchEmpty"));
        auto *el = new QVBoxLayout(empty);
        el->setSpacing(12);
        auto *text = new QLabel;
        text->setObjectName(QStringLiteral("switchEmptyText"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        if (m_initialising) {
            el->addWidget(MaterialIcons::label(MaterialIcons::refresh, 48, KitColors::grey600), 0, Qt::AlignCenter);
            text->setText(QStringLiteral("Loading your channels..."));
            el->addWidget(text);
            el->addWidget(new KSmallSpinner(24, KitColors::primary), 0, Qt::AlignCenter);
        } else {
            el->addWidget(MaterialIcons::label(MaterialIcons::info, 48, KitColors::grey600), 0, Qt::AlignCenter);
            // A list that could not be read, or whose read is still out, is not "no channels".
            text->setText(schoolsUnread() ? QStringLiteral("Your channels could not be loaded. Please tap Retry or join a channel.")
                                                       : QStringLiteral("No channels found. Please tap Retry or join a channel."));
            el->addWidget(text);
            KButtonOptions retry;
            retry.onTap = [self = QPointer<SwitchChannels>(this)] {
                if (self && !self->m_initialising)
                    fireAndForget(self->initializeData(), QStringLiteral("Retry"));
            };
            retry.width = 160;
            auto *b = new KButton(QStringLiteral("Retry"), retry);
            b->setObjectName(QStringLiteral("switchRetry"));
            b->setAccessibleName(QStringLiteral("Retry"));
            el->addWidget(b, 0, Qt::AlignCenter);
        }
        m_switchList->addStretch(1);
        m_switchList->addWidget(empty);
        m_switchList->addStretch(2);
        return;
    }
    std::stable_sort(schools.begin(), schools.end(), [](const ChannelsModel &a, const ChannelsModel &b) {
        return a.SchoolName.toLower() < b.SchoolName.toLower();
    });
    for (const ChannelsModel &school : schools) {
        m_shownSchools << school.ChannelID;
        KChannelsCardOptions o;
        o.logo = school.Logo;
        if (school.Active == QLatin1String("0")) {
            o.color = KitColors::grey300;
            o.actionText = QStringLiteral("Access Code Needed >");
            o.textColor = Qt::black;
        } else if (school.count == 1) {
            o.color = KitColors::primary;
            o.actionText = QStringLiteral("Go >");
            o.textColor = Qt::white;
        } else {
            o.color = KitColors::amber;
            o.actionText = QStringLiteral("Choose Permission >");
            o.textColor = Qt::black;
        }
        QPointer<SwitchChannels> self(this);
        o.onTap = [self, school] {
            if (!self)
                return;
            if (school.count == 1)
                fireAndForget(self->enterSchool(school), QStringLiteral("Enter school"));
            else
                fireAndForget(ChannelRolesDialog::getChannelRoles(school), QStringLiteral("Role chooser"));
        };
        o.showClose = true;
        o.onClose = [self, school] {
            if (self)
                fireAndForget(self->unfollow(school), QStringLiteral("Unfollow"));
        };
        m_switchList->addWidget(new KChannelsCard(school.SchoolName.isNull() ? QString() : school.SchoolName, o));
    }
    m_switchList->addStretch(1);
    const QList<KChannelsCard *> after = cards();
    if (focusAt >= 0 && !m_shownSchools.contains(m_focusAfterLeave))
        m_focusAfterLeave.clear(); // its card has gone: the focus is placed once
    if (focusAt >= 0 && !after.isEmpty()) {
        KChannelsCard *card = after[std::min<qsizetype>(focusAt, after.size() - 1)];
        QWidget *target = focusOnClose && card->closeButton() ? static_cast<QWidget *>(card->closeButton()) : card->actionButton();
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<> SwitchChannels::enterSchool(ChannelsModel school) {
    QPointer<SwitchChannels> alive(this);
    try {
        co_await ChannelRolesDialog::enterWithRole(school);
        if (!alive)
            co_return; // entering replaced the picker
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error selecting channel: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> SwitchChannels::unfollow(ChannelsModel school) {
    QPointer<SwitchChannels> alive(this);
    // Pressed again while this school's leave is asked or out: a second leave, refused once the
    // first had gone through, showed a failure after the school was left.
    const auto leaving = m_leaving.start(school.ChannelID);
    if (!leaving)
        co_return;
    auto *message = KitText::plainLabel(QStringLiteral("Are you sure you want to unfollow ") + school.SchoolName + QStringLiteral("?"));
    message->setObjectName(QStringLiteral("unfollowMessage"));
    message->setWordWrap(true);
    auto *row = new QWidget;
    auto *rl = new QHBoxLayout(row);
    KButtonOptions cancel;
    cancel.onTap = [] { KPopup::closeTop(QVariant(false)); };
    cancel.color = KitColors::grey400;
    cancel.textColor = Qt::black;
    auto *cancelButton = new KButton(QStringLiteral("Cancel"), cancel);
    cancelButton->setObjectName(QStringLiteral("unfollowCancel"));
    cancelButton->setAccessibleName(QStringLiteral("Cancel"));
    KButtonOptions yes;
    yes.onTap = [] { KPopup::closeTop(QVariant(true)); };
    yes.color = KitColors::red;
    auto *yesButton = new KButton(QStringLiteral("Unfollow"), yes);
    yesButton->setObjectName(QStringLiteral("unfollowConfirm"));
    yesButton->setAccessibleName(QStringLiteral("Unfollow"));
    rl->addWidget(cancelButton);
    rl->addWidget(yesButton);
    const QList<QWidget *> content{message, row};
    const QList<KChannelsCard *> shown = cards();
    const qsizetype at = m_shownSchools.indexOf(school.ChannelID);
    const bool keyboardOnCross = at >= 0 && at < shown.size() && window()->focusWidget() == shown[at]->closeButton();
    const QVariant answer = co_await KPopup::popUp(QStringLiteral("Unfollow Channel"), content);
    if (!alive)
        co_return;
    if (!answer.toBool()) {
        // The cards may have been built again while the question was open (a read of the lists
        // landed): the cross pressed is gone, and the focus goes to the same school's new one.
        const qsizetype now = m_shownSchools.indexOf(school.ChannelID);
        const QList<KChannelsCard *> cardsNow = cards();
        if (keyboardOnCross && now >= 0 && now < cardsNow.size() && cardsNow[now]->closeButton())
            cardsNow[now]->closeButton()->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    if (keyboardOnCross)
        m_focusAfterLeave = school.ChannelID;
    auto *c = switch_channels_detail::controller();
    if (!c)
        co_return;
    const ChannelLeave leave = co_await c->leaveChannel(school.ChannelID);
    if (!alive)
        co_return;
    if (m_focusAfterLeave == school.ChannelID)
        m_focusAfterLeave.clear(); // the lists were rebuilt meanwhile (or the school was not left)
    // The card stays; a refusal's reason the gateway has shown, anything else is said here.
    // Without a reply the school may have been left: the lists were read again.
    if (leave.noReply)
        KToasties::error(QStringLiteral("No reply came in time: you may have left ") + school.SchoolName +
                         QStringLiteral(". Please check your schools before leaving it again."));
    else if (!leave.left && !leave.refusalShown)
        KToasties::error(QStringLiteral("Could not leave ") + school.SchoolName + QStringLiteral(". Please try again."));
}
