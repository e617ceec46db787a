/*
 * Shows a help page whose text is a fixed table in the code, cut to the tabs the selected
 * channel's role may see, plus a dialog with ways to contact support. The constructor reads the
 * role once, turns it into a tab count and adds that many tabs from the front of the table as
 * empty scroll areas. A tab gets its cards when it is first shown. From then on an event filter on
 * the app bar's viewport sets the tabs' height whenever the room in sight changes. The contact
 * dialog and the chat launch keep no state in the page.
 */
#include "views/help/help_page.h"

#include <algorithm>

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/menu_access.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "core/settings.h"
#include "core/toaster.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugins.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/kit_accessibility.h"
#include "widgets/safe_image.h"
#include "widgets/settings/grouped_settings_menu.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace help_page_detail {
// Works through its constructor during static initialisation: it hands the registry the route and
// a factory. Every call of the factory makes a new page, so a role change shows up the next time
// the page is opened.
const PageRegistry::Add page(QStringLiteral("/help"), [](const RouteCtx &) { return new HelpPage(); });

// One help card. The pointers refer to string literals, so nothing here owns or frees text. Title,
// description and steps are decoded as UTF-8, which the arrows in some steps need.
struct Section {
    const char *title;
    const char *description;
    const char *icon;
    // Written 0xAARRGGBB and read with its alpha: 0xFF3279B6 is opaque with red 0x32, green 0x79
    // and blue 0xB6. Leave out the leading FF and the colour turns transparent.
    quint32 accent;
    // In reading order and without numbers of their own: sectionCard counts them from 1.
    QList<const char *> steps;
};
struct Tab {
    // Decoded as Latin-1, unlike the section texts, so a name with characters outside that set
    // would come out garbled.
    const char *name;
    QList<Section> sections;
};

// The order of the tabs decides who sees what, because a role gets the first tabCount() entries. A
// tab inserted in the middle shifts every later one to a different set of roles. The table must
// also hold at least as many tabs as tabCount can return, 4, since callers index it without a
// check.
const QList<Tab> &allTabs() {
    // Built on the first call and kept until the program ends, so the returned reference and the
    // sections in it stay valid for the widgets' callbacks.
    static const QList<Tab> tabs{
        {"Getting Started",
         {{"Welcome to Quorvale",
           "Quorvale is your comprehensive school management platform that connects parents, teachers, and administrators.",
           "waving_hand", 0xFF3279B6,
           {"View your dashboard with important information", "Access different features through the navigation menu",
            "Switch between different class types (Akademies, Sport, Koshuis)", "Long press on learner cards for quick actions"}},
          {"Navigation Basics", "Learn how to move around the app efficiently.", "explore", 0xFF43A047,
           {"Use the Home button to return to the main dashboard", "Select class types using the tabs at the top",
            "Tap on menu items to access different features", "Use the back button to return to previous screens"}},
          {"Account & Profile", "Manage your account and profile information.", "account_circle", 0xFF8E24AA,
           {"View your profile information in the user panel", "Update your personal details when needed",
            "Check your role and permissions", "Access account settings through the menu"}}}},
        {"Parent Features",
         {{"Viewing Your Children", "Access information about all your registered children.", "family_restroom", 0xFF3279B6,
           {"Scroll horizontally to see all your children", "Tap on a child to select them", "Long press for quick action menu",
            "View their photo and basic information"}},
          {"Submit Sick Note", "Report your child's absence and upload documentation.", "sick", 0xFFE53935,
           {"Long press on your child's card", "Choose absence reason from the dropdown", "Add optional notes about the absence",
            "Upload sick note image using camera or gallery"}},
          {"Going Home QR Codes", "Generate QR codes for secure child pickup.", "qr_code", 0xFF00897B,
           {"Long press on your child's card", "QR code is generated automatically", "Show QR code to school staff for pickup"}},
          {"Academic Information", "View your child's academic progress and information.", "school", 0xFF5E35B1,
           {"Select your child, then choose academic features:", "Marks - View test and assignment scores",
            "Reports - Access detailed academic reports", "Timetable - See daily class schedule",
            "Notes - Read teacher communications", "Merits - View behavior points and achievements"}},
          {"Daily Activities & Attendance", "Monitor your child's daily school activities.", "event_note", 0xFFFB8C00,
           {"Daily Activities - See what happened during the school day", "Attendance - Check attendance records",
            "View detailed activity logs with timestamps", "Filter activities by date range"}},
          {"Medical Information", "Manage your child's medical aid and health information.", "medical_services", 0xFFD81B60,
           {"Long press on child's card → Medical Aid Info", "View current medical aid details", "Upload medical aid card images",
            "Edit medical aid information when needed", "Keep emergency contact details updated"}},
          {"Photo Management", "Keep your child's profile photo current.", "photo_camera", 0xFF6D4C41,
           {"Long press on child's card → Replace Photo", "Choose camera or gallery as image source",
            "Take new photo or select existing one", "Image is automatically uploaded and updated"}}}},
        {"Teacher Features",
         {{"Class Management", "Manage your classes and students effectively.", "class", 0xFF3279B6,
           {"View all assigned classes", "Select class to see enrolled students", "Switch between different class types",
            "Access class-specific tools and features"}},
          {"Student Discipline", "Award merits and manage demerits professionally.", "gavel", 0xFFE53935,
           {"Select students from your class", "Choose merit (positive) or demerit (negative)",
            "Select appropriate discipline category", "Add detailed notes explaining the reason",
            "Submit with digital signature when required"}},
          {"Attendance & Roll Call", "Track student attendance efficiently.", "fact_check", 0xFF43A047,
           {"Access roll call for your classes", "Mark students present or absent", "Add reasons for absences",
            "Submit attendance records", "View attendance history and patterns"}},
          {"Marks & Assessments", "Manage student academic performance.", "grading", 0xFF5E35B1,
           {"Set up marking criteria for subjects", "Enter marks for assignments and tests",
            "View marking rubrics and guidelines", "Generate progress reports", "Track student improvement over time"}},
          {"Communication", "Communicate effectively with parents and students.", "forum", 0xFF00897B,
           {"Send notes to individual students", "Create class announcements", "Attach images and documents",
            "Schedule parent-teacher meetings", "Respond to parent inquiries"}},
          {"Timetable Management", "Organize and view class schedules.", "calendar_month", 0xFFFB8C00,
           {"View your teaching timetable", "See class allocations and room numbers", "Check for schedule conflicts",
            "Access break times and free periods", "Export timetable information"}}}},
        {"Admin Features",
         {{"User Management", "Manage all users in your school system.", "manage_accounts", 0xFF3279B6,
           {"Add new parents, teachers, and students", "Edit user profiles and permissions",
            "Assign users to appropriate roles", "Manage user access and restrictions",
            "Reset passwords and handle account issues"}},
          {"System Configuration", "Configure school-wide settings and preferences.", "settings", 0xFF546E7A,
           {"Set up class types and categories", "Configure academic terms and years",
            "Manage absence reasons and discipline types", "Set up notification preferences",
            "Configure system-wide defaults"}},
          {"Reports & Analytics", "Generate comprehensive school reports.", "analytics", 0xFF43A047,
           {"Generate attendance reports", "View academic performance analytics", "Create discipline and behavior reports",
            "Export data for external analysis", "Monitor system usage and activity"}},
          {"Data Management", "Import, export, and backup school data.", "storage", 0xFF8E24AA,
           {"Import student and parent data", "Export reports and records", "Backup system data regularly",
            "Manage data archiving and cleanup", "Ensure data security and compliance"}}}},
    };
    return tabs;
}

// roleId may list several roles ("3,2"): the widest of them decides.
int tabCount(const QString &roleId) {
    // The list is searched for whole entries, so a role "10" does not count as "1".
    const QStringList roles = HomeTabs::rolesOf(roleId);
    // Tested from the widest role down, and the first match wins: "3,2" fails here, matches "2"
    // next and gives 3 tabs, although "3" alone would give 2.
    if (roles.contains(QStringLiteral("1")))
        return 4;
    if (roles.contains(QStringLiteral("2")))
        return 3;
    if (roles.contains(QStringLiteral("3")))
        return 2;
    // With none of the three roles in the list, only the general first tab is left.
    return 1;
}

// Builds the card for one section: a tinted band with badge, title and description, then the
// numbered steps. The card is returned without a parent, and the caller's layout must take it
// over.
QWidget *sectionCard(const Section &s) {
    const QColor accent = QColor::fromRgba(s.accent);
    auto *card = new QFrame();
    card->setObjectName(QStringLiteral("helpSection"));
    // The selector by object name keeps the white background and the rounding on this frame. A
    // rule without it would be inherited by the labels inside.
    card->setStyleSheet(QStringLiteral("#helpSection { background: white; border-radius: 12px; }"));
    auto *col = new QVBoxLayout(card);
    // No margin at the sides or top, so the band reaches the card's edges. The heading and the
    // step rows bring their own 16 pixels instead.
    col->setContentsMargins(0, 0, 0, 12);
    col->setSpacing(8);
    auto *band = new QFrame(card);
    band->setObjectName(QStringLiteral("helpBand"));
    // The band repeats the card's 12 pixel radius at the top because Qt does not clip a child to
    // its parent's rounded corners. Change both together, or square corners stick out.
    band->setStyleSheet(QStringLiteral("#helpBand { background: %1; border-top-left-radius: 12px; border-top-right-radius: 12px; }")
                            .arg(KitColors::css(KitColors::withAlpha(accent, 0.1))));
    auto *bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(16, 12, 16, 12);
    auto *badge = SettingsUi::icon(s.icon, 22, Qt::white);
    KitAccessibility::setDecorative(badge); // not read out as its icon's code name
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    // Half of the fixed 40 pixel side, which makes the badge a circle.
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;").arg(KitColors::css(accent)));
    bandRow->addWidget(badge, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout();
    // The lighter accents (green, orange) read at under 3:1 on their own tint: the title takes the
    // accent darkened until it reads at 4.5:1 there.
    const QColor tint = KitColors::over(KitColors::withAlpha(accent, 0.1), Qt::white);
    QColor titleColor = accent;
    // Each pass divides the colour's HSV value by 1.1 and keeps the hue. By the usual WCAG formula
    // the green 0xFF43A047 starts near 3.0 and goes through about 3.5 and 4.2 to 4.9, so it stops
    // after three passes. An accent that already reads well is left as it is. The loop ends
    // because the tint is nearly white and ever darker colours pass 4.5 against it.
    while (KitColors::contrastRatio(titleColor, tint) < 4.5)
        titleColor = titleColor.darker(110);
    auto *title = SettingsUi::label(QString::fromUtf8(s.title), 16, titleColor, 700);
    title->setObjectName(QStringLiteral("helpSectionTitle"));
    texts->addWidget(title);
    texts->addWidget(SettingsUi::label(QString::fromUtf8(s.description), 13, QColor(0x61, 0x61, 0x61)));
    bandRow->addLayout(texts, 1);
    col->addWidget(band);
    auto *how = SettingsUi::label(QStringLiteral("How to use this feature:"), 14, QColor(0x42, 0x42, 0x42), 600);
    how->setContentsMargins(16, 0, 16, 0);
    col->addWidget(how);
    int n = 1;
    for (const char *step : s.steps) {
        auto *row = new QHBoxLayout();
        row->setContentsMargins(16, 0, 16, 0);
        auto *num = SettingsUi::numberBadge(n++, accent);
        // Aligned to the top so that the number stays beside the first line when a long step
        // wraps.
        row->addWidget(num, 0, Qt::AlignTop);
        row->addWidget(SettingsUi::label(QString::fromUtf8(step), 14, QColor(0x21, 0x21, 0x21)), 1);
        col->addLayout(row);
    }
    return card;
}

// A tab's scroll area; its sections are put in the first time the tab is shown (fillTab), so the
// page opens with the first tab's alone.
QScrollArea *tabPage(const QString &name) {
    auto *scroll = new QScrollArea();
    // Makes the body follow the viewport's width, so long texts wrap instead of running off to the
    // side.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    SettingsUi::readableByKeyboard(scroll, name); // text alone: the keyboard scrolls it
    return scroll;
}

// The scroll area's widget doubles as the mark that the tab is filled, so this can be called at
// every tab change without building the cards twice. A null scroll area is ignored too.
void fillTab(QScrollArea *scroll, const Tab &t) {
    if (!scroll || scroll->widget())
        return;
    auto *body = new QWidget();
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 16, 16, 80);
    col->setSpacing(16);
    for (const Section &s : t.sections)
        col->addWidget(sectionCard(s));
    // Takes up spare height below a short tab's cards, which would otherwise be stretched to fill
    // it.
    col->addStretch(1);
    // Comes last because QScrollArea expects the widget to have its layout by then. The scroll
    // area now owns the body and, through it, the cards.
    scroll->setWidget(body);
}

// Uses nothing of the page or the dialog, so it can finish after both are gone. No launcher, a
// refused link and an exception all leave opened false and end in the same message.
QCoro::Task<> launchWhatsApp() {
    bool opened = false;
    try {
        if (auto launcher = Plugins::get<IUrlLauncher>())
            opened = co_await launcher->launch(QUrl(HelpPage::supportChatUrl()), LaunchMode::PlatformDefault);
    } catch (const std::exception &e) {
        // Only an exception is logged. It goes no further, so the message below still appears.
        Console::line(QStringLiteral("Error opening WhatsApp: ") + QString::fromUtf8(e.what()));
    }
    // A desktop without WhatsApp refuses the chat link rather than failing: say so either way.
    if (!opened) {
        Toaster::post({.message = QStringLiteral("WhatsApp is not installed on this device"), .argb = 0xFFB71C1C});
    }
}

// The number written for reading: "+27 12 345 6789".
QString readableNumber(const QString &n) {
    // Spaces are removed from a copy for the test only; a number of another form is returned just
    // as it came in.
    QString digits = n;
    digits.remove(QLatin1Char(' '));
    // Twelve characters are "+27" and nine digits. "+27123456789" is cut into "12" from position
    // 3, "345" from position 5 and "6789" from position 8.
    if (digits.startsWith(QLatin1String("+27")) && digits.size() == 12)
        return QStringLiteral("+27 %1 %2 %3").arg(digits.mid(3, 2), digits.mid(5, 3), digits.mid(8));
    return n;
}
} // namespace help_page_detail

// Only the greeting is chosen here; the settings menu's helper builds the link.
QString HelpPage::supportChatUrl() { return GroupedSettingsMenu::supportChatUrl(QStringLiteral("Good Day Quorvale, I need help with:")); }

QString HelpPage::supportEmail() {
    // Trimmed so that stray blanks around a configured address are neither shown nor copied.
    return Settings::get(QStringLiteral("support_email"), QStringLiteral("support@quorvale.co.za")).trimmed();
}

// Takes its names from the same count and table as the constructor, so for a given role it lists
// the tabs a new page would have.
QStringList HelpPage::tabsForRole(const QString &roleId) {
    QStringList out;
    const int n = help_page_detail::tabCount(roleId);
    for (int i = 0; i < n; ++i)
        out << QString::fromLatin1(help_page_detail::allTabs()[i].name);
    return out;
}

HelpPage::HelpPage(QWidget *parent) : QWidget(parent) {
    using namespace help_page_detail;
    setObjectName(QStringLiteral("helpPage"));
    QString roleId;
    // Without a channel controller the role stays empty. It is read once, so a page already open
    // keeps its tabs when another channel is selected.
    if (auto *c = Di::tryFind<ChannelController>())
        roleId = c->selectedChannel.get().roleId;
    const int count = tabCount(roleId);

    auto *content = new QWidget();
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto *banner = new QFrame(content);
    // Kept because eventFilter takes the banner's height off the room for the tabs.
    m_banner = banner;
    banner->setObjectName(QStringLiteral("helpBanner"));
    banner->setStyleSheet(QStringLiteral("#helpBanner { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #3279B6, stop:1 #1565C0);"
                                         " border-radius: 12px; }"));
    SafeImage::guard(banner); // its blues with white words in dark mode too (inverted: orange, lettered in black)
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(16, 16, 16, 16);
    auto *helpIcon = SettingsUi::icon("help", 40, Qt::white);
    KitAccessibility::setDecorative(helpIcon);
    bannerRow->addWidget(helpIcon);
    auto *bannerText = new QVBoxLayout();
    bannerText->addWidget(SettingsUi::label(QStringLiteral("Quorvale Help Center"), 20, Qt::white, 700));
    bannerText->addWidget(SettingsUi::label(QStringLiteral("Learn how to use all the features available to you"), 13, Qt::white));
    bannerRow->addLayout(bannerText, 1);
    col->addWidget(banner);

    m_tabs = new QTabWidget(content);
    m_tabs->setObjectName(QStringLiteral("helpTabs"));
    // Names that do not fit a narrow window are reached with arrows, rather than forcing the page
    // wider.
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setMinimumHeight(kMinTabsHeight);
    for (int i = 0; i < count; ++i)
        m_tabs->addTab(tabPage(QString::fromLatin1(allTabs()[i].name)), QString::fromLatin1(allTabs()[i].name));
    // A tab's position is also its index in the table, as the tabs are added from the front in
    // order. The range check covers the -1 that QTabWidget sends when no tab is current.
    const auto fill = [this](int i) {
        if (i >= 0 && i < allTabs().size())
            fillTab(qobject_cast<QScrollArea *>(m_tabs->widget(i)), allTabs()[i]);
    };
    // Adding the first tab made it current before the signal was connected, so it has to be filled
    // by hand here or the page would open blank.
    fill(m_tabs->currentIndex());
    connect(m_tabs, &QTabWidget::currentChanged, this, fill);
    col->addWidget(m_tabs, 1);

    auto *contact = SettingsUi::button(QStringLiteral("Contact Support"), QColor(0x32, 0x79, 0xB6), Qt::white);
    contact->setObjectName(QStringLiteral("helpContactSupport"));
    contact->setIcon(MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("support_agent")), Qt::white, 20));
    connect(contact, &QPushButton::clicked, this, &HelpPage::showContactDialog);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{content};
    o.floatingActionButton = contact;
    auto *bar = new CustomAppBar(QStringLiteral("Help & Support"), o, this);
    l->addWidget(bar);
    // The page's body is a list that keeps its children at their own height: the tabs follow the
    // room in sight instead, so a large window shows more help, not an empty half.
    if (auto *body = bar->findChild<QScrollArea *>(QStringLiteral("appBarBody")))
        body->viewport()->installEventFilter(this);
}

// Watches the viewport of the app bar's body, not the page itself, since the viewport's height is
// the room really in sight.
bool HelpPage::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize && m_tabs && m_banner) {
        // The 12 is the content column's spacing between banner and tabs, and must change with it.
        // A viewport 800 high and a banner of 80 leave 708 less kListEndSpace. In a low window the
        // minimum height wins and the body scrolls instead. Only the height counts, so a resize
        // caused by a scroll bar coming or going gives the same result and does not set off a
        // loop.
        const int room = static_cast<QWidget *>(watched)->height() - m_banner->sizeHint().height() - 12 -
                         CustomAppBar::kListEndSpace;
        // Exactly that room: left to their own height the tabs ran on under Contact Support, which
        // floats in the room kept below them.
        m_tabs->setFixedHeight(std::max(kMinTabsHeight, room));
    }
    // The event is passed on, as the viewport still has to handle its own resize.
    return QWidget::eventFilter(watched, event);
}

// Builds a new card at each call, so it shows the address and number as they are at that moment,
// and returns while the dialog is still open.
void HelpPage::showContactDialog() {
    using namespace help_page_detail;
    auto *card = SettingsUi::dialogCard(420);
    card->setAccessibleName(QStringLiteral("Contact Support"));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(12);
    auto *title = new QHBoxLayout();
    auto *agent = SettingsUi::icon("support_agent", 28, QColor(0x32, 0x79, 0xB6));
    KitAccessibility::setDecorative(agent);
    title->addWidget(agent);
    title->addWidget(SettingsUi::label(QStringLiteral("Contact Support"), 20, Qt::black, 600), 1);
    col->addLayout(title);
    col->addWidget(SettingsUi::label(QStringLiteral("Need additional help? Contact our support team:"), 14, QColor(0x42, 0x42, 0x42)));
    // Adds a line made of a decorative icon and the given widget, which the card's layout then
    // owns. The lines appear in the order of the calls.
    auto row = [col](const char *icon, QWidget *text) {
        auto *r = new QHBoxLayout();
        auto *mark = SettingsUi::icon(icon, 20, QColor(0x32, 0x79, 0xB6));
        KitAccessibility::setDecorative(mark);
        r->addWidget(mark);
        r->addWidget(text, 1);
        col->addLayout(r);
    };
    auto *mail = SettingsUi::label(supportEmail(), 14, QColor(0x21, 0x21, 0x21));
    mail->setObjectName(QStringLiteral("helpSupportEmail"));
    // Copied into the user's own mail program: reached with Tab and selected with the keys too.
    mail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    KitText::setSelectableText(mail, supportEmail());
    // Must stay after setTextInteractionFlags, which sets a focus policy itself and would
    // overwrite this one.
    mail->setFocusPolicy(Qt::StrongFocus); // Qt gives a keyboard-selectable label click focus only
    row("email", mail);
    // A real button styled as a link, so it can be reached and pressed from the keyboard.
    auto *chat = new QPushButton(QStringLiteral("WhatsApp: ") + readableNumber(GroupedSettingsMenu::supportNumber()));
    chat->setObjectName(QStringLiteral("helpWhatsApp"));
    chat->setAccessibleName(chat->text());
    chat->setCursor(Qt::PointingHandCursor);
    chat->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: #1565C0;"
                                       " text-decoration: underline; text-align: left; font-size: 14px; }"));
    // Tied to the button, so the connection ends with it; a launch already under way captures
    // nothing and carries on.
    connect(chat, &QPushButton::clicked, chat, [] { fireAndForget(launchWhatsApp(), QStringLiteral("Support chat")); });
    row("chat", chat);
    row("schedule", SettingsUi::label(QStringLiteral("Mon-Fri: 8:00 AM - 5:00 PM"), 14, QColor(0x21, 0x21, 0x21)));
    auto *close = SettingsUi::button(QStringLiteral("Close"), QColor(0x32, 0x79, 0xB6), Qt::white);
    close->setObjectName(QStringLiteral("helpContactClose"));
    // Closes through the navigator that showed the card, instead of deleting the card here.
    connect(close, &QPushButton::clicked, close, [] { Navigator::instance().back(); });
    col->addWidget(close, 0, Qt::AlignRight);
    DialogOptions o;
    o.name = QStringLiteral("contactSupportDialog");
    fireAndForget(Navigator::instance().showDialog(card, o), QStringLiteral("Contact support"));
}
