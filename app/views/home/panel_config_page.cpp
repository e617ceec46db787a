#include "panel_config_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <exception>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/panel_config_controller.h"
#include "core/clock.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "routes/page_registry.h"
#include "services/home/panel_config_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/type_util.h"
#include "widgets/safe_image.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/input/k_switch.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"

namespace panel_config_page_detail {
const PageRegistry::Add page(QStringLiteral("/panelConfig"), [](const RouteCtx &) { return new PanelConfigPage(); });

// The role tabs' glyphs, in the order of the roles.
const char *const kRoleIcons[] = {"school", "family_restroom", "person"};
} // namespace panel_config_page_detail

const QList<PanelConfigPage::Item> &PanelConfigPage::panelItems() {
    static const QList<Item> items{
        {"Communication", "ChatMessages", "Chat Messages", "chat"},
        {"Academic", "BooksOut", "Books Out", "menu_book"},
        {"Academic", "DailyActivities", "Daily Activities", "event_note"},
        {"Academic", "TimeTable", "TimeTable", "schedule"},
        {"Academic", "LearnerNotes", "Learner Notes", "note"},
        {"Academic", "Merits", "Merits / Demerits", "stars"},
        {"Academic", "Marks", "Marks", "grade"},
        {"Academic", "Raport", "Report Card", "description"},
        {"Academic", "Attendance", "Learner Attendance", "how_to_reg"},
        {"Sport", "SportTimeTable", "Sport TimeTable", "sports"},
        {"Activities", "ActivityScan", "Activity Scan (QR)", "qr_code_scanner"},
        {"Activities", "Elections", "Elections", "how_to_vote"},
        {"Activities", "Bookings", "Bookings / Marketplace", "storefront"},
        {"Hostel", "KoshuisEtes", "Meal Booking", "restaurant"},
        {"Hostel", "GoingHome", "Going Home", "home"},
        {"Hostel", "Absent", "Absent", "person_off"},
        {"Transport", "BusTrips", "Bus Trips", "directions_bus"},
        {"Transport", "TrackBus", "Track Bus", "gps_fixed"},
        {"Finance", "PayFees", "Pay Fees", "payment"},
        {"Forms", "MyForms", "My Forms", "article"},
    };
    return items;
}

const QList<std::pair<int, QString>> &PanelConfigPage::panelRoles() {
    static const QList<std::pair<int, QString>> roles{{4, QStringLiteral("Learner")}, {3, QStringLiteral("Parent")}, {2, QStringLiteral("Teacher")}};
    return roles;
}

QMap<int, QHash<QString, bool>> PanelConfigPage::readVisibility(const QList<Json> &rules) {
    QMap<int, QHash<QString, bool>> out;
    for (const auto &r : panelRoles())
        out.insert(r.first, {});
    for (const Json &rule : rules) {
        bool ok = false;
        int role = TypeUtil::textForm(TypeUtil::field(rule, "role_id")).toInt(&ok);
        if (!ok)
            role = 0;
        const Json &itemValue = TypeUtil::field(rule, "item_type");
        const QString item = itemValue.is_null() ? QString() : TypeUtil::textForm(itemValue);
        if (!out.contains(role) || item.isEmpty())
            continue;
        out[role][item] = TypeUtil::toBool(TypeUtil::field(rule, "is_visible")); // "1", 1, true or "true"
    }
    return out;
}

PanelConfigPage::PanelConfigPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("panelConfigPage"));
    m_keyboard = KeyboardKeeper(this);
    m_visibility = readVisibility({});
    // The bar: the title in white on the app's blue, flat, with the role tabs on the same blue
    // under it.
    auto *bar = new PlainAppBar(QStringLiteral("Panel Permissions"), true, {}, this);
    bar->setObjectName(QStringLiteral("panelConfigBar"));
    auto *tabRow = new QWidget(this);
    tabRow->setObjectName(QStringLiteral("panelConfigTabRow"));
    tabRow->setAutoFillBackground(true);
    QPalette blue = tabRow->palette();
    blue.setColor(QPalette::Window, KitColors::primary);
    tabRow->setPalette(blue);
    SafeImage::guard(tabRow); // on the bar's blue in dark mode too (inverted: orange under the blue bar)
    auto *tabLine = new QHBoxLayout(tabRow);
    tabLine->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabBar(tabRow);
    m_tabs->setObjectName(QStringLiteral("appBarTabs"));
    m_tabs->setAccessibleName(QStringLiteral("Roles"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(true);
    m_tabs->setFocusPolicy(Qt::TabFocus);
    m_tabs->setIconSize(QSize(20, 20));
    // Every label white, as white at 70 % reads at under 3.5:1 on the blue: the chosen tab
    // stands out by its underline and a darker ground.
    m_tabs->setStyleSheet(QStringLiteral("QTabBar { background: transparent; }"
                                         "QTabBar::tab { color: white; background: transparent; border: none;"
                                         " border-bottom: 3px solid transparent; padding: 0 16px; height: 45px; font-size: 14px; }"
                                         "QTabBar::tab:selected { background: rgba(0,0,0,46); border-bottom: 3px solid white; }"));
    tabLine->addWidget(m_tabs, 1);
    auto *pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("panelConfigPages"));
    // The group cards stand white on the page's grey.
    pages->setAutoFillBackground(true);
    QPalette grey = pages->palette();
    grey.setColor(QPalette::Window, KitColors::pageBackground);
    pages->setPalette(grey);
    for (int i = 0; i < int(panelRoles().size()); ++i) {
        const auto &role = panelRoles()[i];
        // Twenty switches are taller than a small window: each tab's list scrolls.
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("panelScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(KitColors::transparentScrollAreaCss());
        // A readable column on a wide window: the switches stay near their texts.
        scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        auto *page = new QWidget;
        page->setMaximumWidth(720);
        auto *l = new QVBoxLayout(page);
        l->setContentsMargins(8, 8, 8, 8);
        m_lists.append(l);
        scroll->setWidget(page);
        pages->addWidget(scroll);
        // Each role's tab carries its glyph before its name, white as the names are.
        const char *glyph = i < int(std::size(panel_config_page_detail::kRoleIcons)) ? panel_config_page_detail::kRoleIcons[i] : "person";
        m_tabs->addTab(MaterialIcons::icon(MaterialIcons::byName(QString::fromLatin1(glyph)), QColor(Qt::white), 20), role.second);
    }
    connect(m_tabs, &QTabBar::currentChanged, pages, &QStackedWidget::setCurrentIndex);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(bar);
    outer->addWidget(tabRow);
    outer->addWidget(pages, 1);
    rebuild();
    Clock::singleShot(0, this, [this] { fireAndForget(load(), QStringLiteral("Panel permissions")); });
    // Another school's rules are not this school's: they are read again.
    ChannelController::onSchoolChanged(this, [this] { fireAndForget(load(), QStringLiteral("Panel permissions")); });
}

QCoro::Task<> PanelConfigPage::load() {
    QPointer alive(this);
    const quint64 asked = ++m_loads;
    const QString sid = PanelConfigService::selectedSid();
    m_loading = true;
    rebuild();
    std::optional<QList<Json>> rules;
    try {
        rules = co_await PanelConfigService::loadPanelConfig(sid);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Load panel config error: ") + QString::fromUtf8(e.what()));
    }
    if (!alive || asked != m_loads)
        co_return;
    m_sid = sid;
    m_loadFailed = !rules;
    m_visibility = readVisibility(rules.value_or(QList<Json>()));
    m_loading = false;
    rebuild();
}

void PanelConfigPage::setItemVisible(int role, const QString &item, bool visible) {
    if (m_loading || m_loadFailed)
        return;
    const bool old = isVisible(role, item);
    m_visibility[role][item] = visible;
    rebuild();
    fireAndForget(save(role, item, visible, old), QStringLiteral("Save panel config"));
}

QCoro::Task<> PanelConfigPage::save(int role, QString item, bool visible, bool old) {
    QPointer alive(this);
    const QString sid = m_sid;
    const QString key = QString::number(role) + QLatin1Char('/') + item;
    const quint64 asked = ++m_saves;
    m_newestSave.insert(key, asked);
    const SentFor sentFor = SentFor::now();
    const PanelConfigService::Saved saved = co_await PanelConfigService::savePanelConfig(sid, role, item, visible);
    const std::optional<QString> &failure = saved.failure;
    // Answered after a sign-out or a move to another school: not told to whoever is there now,
    // and the rules held now (the next school's, or none) are not read again for it.
    if (!sentFor.unchanged()) {
        if (failure)
            Console::line(QStringLiteral("❌ Save panel config error: ") + *failure);
        co_return;
    }
    if (saved.queued) {
        // Kept to be sent once online: the school's panels still show the item as before.
        Toaster::post({.title = QStringLiteral("Saved offline"),
                       .message = QStringLiteral("The change will be sent once you are back online."), .argb = 0xFF2E7D32,
                       .durationMs = 4000, .textArgb = 0xFFFFFFFF});
    } else if (failure && saved.noReply) {
        // It may have been saved: the rules are read again rather than the switch turned back.
        Console::line(QStringLiteral("❌ Save panel config error: ") + *failure);
        ToastRequest t;
        t.title = QStringLiteral("Error");
        t.message = QStringLiteral("No reply came in time: the change may have been saved. The panel permissions are read "
                                   "again; please check them before changing it again.");
        t.argb = 0xFFF44336;
        t.textArgb = 0xFFFFFFFF;
        t.durationMs = 5000;
        Toaster::post(t);
        if (alive && sid == m_sid)
            fireAndForget(load(), QStringLiteral("Panel permissions"));
    } else if (failure) {
        Console::line(QStringLiteral("❌ Save panel config error: ") + *failure);
        // A newer save of the same switch (turned again meanwhile) holds its state: this refusal,
        // answered after it was sent, does not turn it back over that one.
        if (alive && sid == m_sid && m_newestSave.value(key) == asked) {
            m_visibility[role][item] = old;
            rebuild();
        }
        // A reason the gateway has shown ("Error: Locked") is not said a second time.
        if (!saved.reasonShown) {
            Toaster::post({.title = QStringLiteral("Error"), .message = QStringLiteral("Failed to save: ") + *failure,
                           .argb = 0xFFF44336, .durationMs = 3000, .textArgb = 0xFFFFFFFF});
        }
    }
    if (auto *panels = Di::tryFind<PanelConfigController>()) {
        panels->clearConfig();
        co_await panels->loadConfig(PanelConfigService::selectedSid());
    }
}

void PanelConfigPage::rebuild() {
    // A switch toggled from the keyboard rebuilds the lists, and a reading of the rules (after a
    // save without a reply, another school) puts "Loading..." in their place: the keyboard waits
    // on the page and goes to the new switch of the same item rather than out of the list.
    m_keyboard.note();
    for (int r = 0; r < m_lists.size(); ++r) {
        QVBoxLayout *list = m_lists[r];
        LayoutReset::clear(list);
        if (m_loading) {
            auto *busy = new LoadingIndicator(36);
            busy->setObjectName(QStringLiteral("panelConfigLoading"));
            busy->setAccessibleName(QStringLiteral("Loading"));
            list->addStretch(1);
            list->addWidget(busy, 0, Qt::AlignCenter);
            list->addStretch(1);
            continue;
        }
        if (m_loadFailed) {
            LoadFailedOptions o;
            o.objectName = QStringLiteral("panelConfigLoadFailed");
            o.messageName = QStringLiteral("panelConfigLoadFailedText");
            o.retryName = QStringLiteral("panelConfigRetry");
            o.retryAccessibleName = QStringLiteral("Retry loading panel permissions");
            o.icon = true;
            o.fill = true;
            o.onRetry = [this] { fireAndForget(load(), QStringLiteral("Panel permissions")); };
            list->addWidget(new LoadFailedView(QStringLiteral("Panel permissions could not be loaded"), o), 1);
            continue;
        }
        const int role = panelRoles()[r].first;
        // The information box: its icon, then what the switches do.
        auto *info = new QFrame;
        info->setObjectName(QStringLiteral("panelInfoBox"));
        info->setStyleSheet(QStringLiteral("#panelInfoBox { background: #E3F2FD; border: 1px solid #1E88E5; border-radius: 8px; }"));
        auto *infoRow = new QHBoxLayout(info);
        infoRow->setContentsMargins(8, 8, 8, 8);
        QLabel *infoIcon = MaterialIcons::label(MaterialIcons::info, 22, QColor::fromRgba(0xFF1E88E5), info);
        infoIcon->setObjectName(QStringLiteral("panelInfoIcon"));
        infoRow->addWidget(infoIcon, 0, Qt::AlignTop);
        auto *infoText = new QLabel(QStringLiteral("Toggle items OFF to hide them from the ") + panelRoles()[r].second +
                                        QStringLiteral(" panel. Items are visible by default."),
                                    info);
        infoText->setObjectName(QStringLiteral("panelInfoText"));
        infoText->setWordWrap(true);
        infoRow->addWidget(infoText, 1);
        list->addWidget(info);
        QString group;
        QVBoxLayout *card = nullptr;
        QLabel *count = nullptr;
        int shown = 0, total = 0;
        auto closeGroup = [&] {
            if (count)
                count->setText(QString::number(shown) + QLatin1Char('/') + QString::number(total));
        };
        for (const Item &it : panelItems()) {
            if (group != QLatin1String(it.group)) {
                closeGroup();
                group = QString::fromLatin1(it.group);
                shown = total = 0;
                // A card per group: white, with rounded corners, on the page's grey.
                auto *box = new QFrame;
                box->setObjectName(QStringLiteral("panelGroup"));
                box->setStyleSheet(QStringLiteral("#panelGroup { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"));
                card = new QVBoxLayout(box);
                auto *head = new QHBoxLayout;
                auto *name = new QLabel(group, box);
                name->setStyleSheet(QStringLiteral("font-weight: bold;"));
                head->addWidget(name);
                head->addStretch(1);
                count = new QLabel(box);
                count->setObjectName(QStringLiteral("groupCount"));
                head->addWidget(count);
                card->addLayout(head);
                list->addWidget(box);
            }
            const QString itemName = QString::fromLatin1(it.name);
            const bool on = isVisible(role, itemName);
            ++total;
            shown += on ? 1 : 0;
            // Icon, text and switch in three columns, so the switches line up under the group's
            // count whatever the length of the texts.
            const QString text = QString::fromLatin1(it.text);
            auto *row = new QHBoxLayout;
            QLabel *icon = MaterialIcons::label(MaterialIcons::byName(QString::fromLatin1(it.icon)), 22,
                                                on ? QColor::fromRgba(0xFF3279B6) : QColor(Qt::lightGray));
            icon->setFixedWidth(28);
            icon->setAlignment(Qt::AlignCenter);
            row->addWidget(icon);
            QLabel *label = KitText::plainLabel(text);
            label->setObjectName(QStringLiteral("panelItemText"));
            // Hidden items: grey (still 4.8:1 on the page's grey) and struck through.
            (on ? kTextFieldStyle() : kTextFieldStyle().withColor(QColor(0x55, 0x55, 0x55))).applyTo(label);
            if (!on) {
                QFont struck = label->font();
                struck.setStrikeOut(true);
                label->setFont(struck);
            }
            row->addWidget(label, 1);
            auto *sw = new KSwitch(on, [this, role, itemName](bool v) { setItemVisible(role, itemName, v); });
            sw->setObjectName(QStringLiteral("panelSwitch_%1_%2").arg(role).arg(itemName));
            sw->setAccessibleName(text);
            sw->knob()->setAccessibleName(text);
            sw->knob()->setProperty(KeyboardKeeper::kKey, sw->objectName());
            row->addWidget(sw);
            card->addLayout(row);
        }
        closeGroup();
        list->addStretch(1);
    }
    m_keyboard.restore();
}
