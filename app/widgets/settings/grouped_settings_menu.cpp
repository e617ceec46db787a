/*
 * Fills the header's menu and runs the chosen entry. rebuild() gives each entry a value string,
 * and a choice passes that string to handleMenuSelection(), which picks the handler; work that
 * waits runs as a coroutine under fireAndForget. The language entry carries a line break between
 * label and language name, which SubtitledMenuStyle measures and draws as two lines. Controllers
 * are looked up through Di, and the menu can be built without them.
 */
#include "widgets/settings/grouped_settings_menu.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionMenuItem>
#include <QUrlQuery>

#include "controllers/settings/localization_controller.h"
#include "controllers/settings/theme_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "widgets/kit_keyboard.h"
#include "core/settings.h"
#include "core/toaster.h"
#include "l10n/app_localizations.h"
#include "services/settings/rating_service.h"
#include "ui/navigator.h"
#include "utils/platform_utils.h"
#include "views/settings/language_selection_page.h"
#include "views/settings/settings_dialogs.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/style/widget_style.h"

namespace grouped_settings_menu_detail {
// The menu's style: an entry whose text holds a line break shows its second line below the label,
// smaller and grey (the language entry's current language); every other entry as the program's
// style draws it.
class SubtitledMenuStyle : public QProxyStyle {
public:
    // QProxyStyle takes ownership of base, so base must not belong to anyone else; menuStyle()
    // hands over a new WidgetStyle, not the application's own style.
    explicit SubtitledMenuStyle(QStyle *base) : QProxyStyle(base) {}

    static QFont subtitleFont(const QFont &font) {
        QFont f = font;
        // QFontInfo gives the size in pixels even for a font set in points, where
        // QFont::pixelSize() is -1. A 14 px label gets a 12 px second line; a 10 px label gets 9,
        // the floor.
        f.setPixelSize(std::max(9, QFontInfo(font).pixelSize() - 2));
        return f;
    }
    static int subtitleHeight(const QFont &font) { return QFontMetrics(subtitleFont(font)).height(); }

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        // br stays -1 for anything but a menu item with a line break in its text, so separators
        // and one-line entries go to the base style unchanged.
        const qsizetype br = item && type == CT_MenuItem ? item->text.indexOf(QLatin1Char('\n')) : -1;
        if (br < 0)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        QStyleOptionMenuItem label(*item);
        label.text = item->text.left(br);
        const QString sub = item->text.mid(br + 1);
        const QFontMetrics fm(item->font);
        // The base style measures a one-line entry as wide as the wider line, so its own margins
        // and icon column are added once and neither line is cut off.
        const int textWidth = std::max(fm.horizontalAdvance(label.text), QFontMetrics(subtitleFont(item->font)).horizontalAdvance(sub));
        QSize s = QProxyStyle::sizeFromContents(type, &label, QSize(textWidth, fm.height()), widget);
        // drawControl() takes the same subtitle height plus 2 off again to find the label's place,
        // so both sums must change together. With a 15 px subtitle, a 30 px entry becomes 47 px
        // high.
        s.rheight() += subtitleHeight(item->font) + 2;
        return s;
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        const qsizetype br = item && element == CE_MenuItem ? item->text.indexOf(QLatin1Char('\n')) : -1;
        if (br < 0 || !painter) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // The entry's ground, highlight and icon over its whole height; then the label where a
        // one-line entry has it and the second line under it, each in the label's column.
        QStyleOptionMenuItem ground(*item);
        ground.text.clear();
        QProxyStyle::drawControl(element, &ground, painter, widget);
        const bool selected = item->state & State_Selected;
        // Chosen from the entry's real state here, because line() clears State_Selected and the
        // highlight colour can then reach the text only through the palette.
        const QColor labelColor = selected ? item->palette.color(QPalette::HighlightedText) : item->palette.color(QPalette::Text);
        const QColor subColor = selected ? labelColor : KitColors::mutedText;
        auto line = [&](const QString &text, const QRect &rect, const QFont &font, const QColor &color) {
            QStyleOptionMenuItem o(*item);
            o.text = text;
            o.rect = rect;
            o.font = font;
            // Without this the icon would be drawn again with each line. The copied maxIconWidth
            // stays, so the style still knows how wide the icon column is.
            o.icon = QIcon();
            o.state &= ~State_Selected; // the ground is drawn: the text alone
            // Styles differ in the role they take menu text from, so all three are set; setColor()
            // without a group covers the disabled and inactive states too.
            for (const QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
                o.palette.setColor(role, color);
            QProxyStyle::drawControl(element, &o, painter, widget);
        };
        const int subH = subtitleHeight(item->font);
        const QRect top = item->rect.adjusted(0, 0, 0, -(subH + 2));
        const int labelBottom = top.center().y() + QFontMetrics(item->font).height() / 2;
        // Relies on the style centring text vertically: low is as high as top, moved so that its
        // middle falls half a subtitle below the label. For an entry 47 px high at y 0, with subH
        // 15 and an 18 px font, top is 30 high with its centre at 14, labelBottom is 23, and low
        // starts at 23 + 1 + 7 - 15 = 16.
        const QRect low(top.left(), labelBottom + 1 + subH / 2 - top.height() / 2, top.width(), top.height());
        painter->save();
        // Keeps the two text passes off the entry's edges. IntersectClip narrows the clip already
        // set on the painter instead of replacing it, and restore() brings that one back.
        painter->setClipRect(item->rect.adjusted(2, 1, -2, -1), Qt::IntersectClip);
        line(item->text.left(br), top, item->font, labelColor);
        line(item->text.mid(br + 1), low, subtitleFont(item->font), subColor);
        painter->restore();
    }
};

// One style for every header's menu, over the program's own style, for the rest of the run.
QStyle *menuStyle() {
    // The pointer empties itself when the style is deleted, so a later call makes a new one and
    // never returns a dangling pointer.
    static QPointer<QStyle> shared;
    if (!shared) {
        auto *proxy = qobject_cast<QProxyStyle *>(QApplication::style());
        // Where the application's style is a proxy, the name is taken from the style beneath it,
        // so WidgetStyle is built on that one; only one layer is unwrapped.
        const QString key = (proxy && proxy->baseStyle() ? proxy->baseStyle() : QApplication::style())->name();
        shared = new SubtitledMenuStyle(new WidgetStyle(key));
        // QWidget::setStyle() does not take ownership, so the application object owns the shared
        // style and no single menu's end deletes it.
        shared->setParent(qApp);
    }
    return shared;
}

// The address is taken by value: the coroutine's frame keeps its own copy, which outlives the
// caller's temporary.
QCoro::Task<> openFeedback(QUrl url) {
    const bool opened = co_await PlatformUtils::openExternally(url);
    // A desktop without WhatsApp cannot open the chat link: say so rather than nothing.
    if (!opened) {
        Toaster::post({.message = AppLocalizations::of().whatsAppNotInstalled(), .argb = 0xFFFF9800, .durationMs = 3000});
    }
}

// A missing service is thrown as an exception so that it ends in the same handler as a failed
// dialog: a console line and a message to the user.
QCoro::Task<> rate() {
    try {
        auto *r = Di::tryFind<RatingService>();
        if (!r)
            throw std::runtime_error("the rating service is not registered");
        co_await r->showRatingDialog();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error in rate button tap: ") + QString::fromUtf8(e.what()));
        Toaster::post({.title = QStringLiteral("Error"),
                       .message = QStringLiteral("Unable to show rating dialog. Please try again."), .argb = 0xFFF44336,
                       .durationMs = 3000});
    }
}

// Unlike rate(), this tells the user nothing on failure: an exception goes to the console alone,
// and a missing service is passed over.
QCoro::Task<> share() {
    try {
        if (auto *r = Di::tryFind<RatingService>())
            co_await r->shareViaWhatsApp();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error sharing via WhatsApp: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> toggleTheme() {
    auto *t = Di::tryFind<ThemeController>(); // coroutine-check: allow (found again after each await)
    if (!t)
        co_return;
    // The choice goes by what isDark() reports, so a toggle asks for an explicit Light or Dark
    // mode.
    co_await t->setMode(t->isDark() ? ThemeController::Mode::Light : ThemeController::Mode::Dark);
    // The controller may have gone during the wait, so the old pointer is not used again. The
    // message reports the state found now; with no controller it says light.
    t = Di::tryFind<ThemeController>();
    Toaster::post({.title = t && t->isDark() ? QStringLiteral("Dark mode on") : QStringLiteral("Light mode on"),
                   .message = QStringLiteral("Change anytime from Profile → Display."), .argb = 0xFF323232,
                   .durationMs = 2000});
}
} // namespace grouped_settings_menu_detail

GroupedSettingsMenu::GroupedSettingsMenu(std::function<void()> logOutPressed, QWidget *parent)
    : QToolButton(parent), m_logOut(std::move(logOutPressed)) {
    setObjectName(QStringLiteral("groupedSettingsMenu"));
    setToolTip(QStringLiteral("Settings"));
    setAccessibleName(QStringLiteral("Settings"));
    setIcon(MaterialIcons::icon(MaterialIcons::moreVert, Qt::white, 24));
    // A finger-sized target around the 24 px dots, not the tool button's 16 px default.
    setIconSize(QSize(24, 24));
    setFixedSize(36, 36);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                 "QToolButton::menu-indicator { image: none; }"));
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("groupedSettingsPopup"));
    m_menu->setStyle(grouped_settings_menu_detail::menuStyle());
    // Covers a menu opened by some other way than the button's click, for instance through the
    // pointer that popup() hands out.
    connect(m_menu, &QMenu::aboutToShow, this, &GroupedSettingsMenu::rebuild);
    connect(this, &QToolButton::clicked, this, [this] {
        rebuild();
        // The menu opens 50 px below the button's top, 14 px under its 36 px height.
        // QMenu::popup() returns at once, without waiting for a choice.
        m_menu->popup(mapToGlobal(QPoint(0, 50)));
    });
    // Filled already here, so entryValues() and entryText() have answers before the menu is first
    // opened.
    rebuild();
    // The current language under the language entry stays current while the menu is open.
    if (auto *l = Di::tryFind<LocalizationController>())
        for (Notifier *n : {static_cast<Notifier *>(&l->currentLocale), static_cast<Notifier *>(&l->appliedLocale)})
            connect(n, &Notifier::changed, this, [this] {
                // Only the text is replaced: rebuild() would delete the actions of a menu that may
                // be open under the pointer.
                for (QAction *a : m_menu->actions())
                    if (a->data().toString() == QLatin1String("language"))
                        a->setText(KitKeyboard::shownAsWritten(languageEntryText()));
            });
}

QString GroupedSettingsMenu::supportNumber() {
    return Settings::get(QStringLiteral("support_whatsapp"), QStringLiteral("+27123456789")).trimmed();
}

QString GroupedSettingsMenu::supportChatUrl(const QString &text) {
    // The chat's web address: the desktop's launcher opens only web, mail and phone addresses, so
    // a "whatsapp:" link was refused even where WhatsApp is installed. The browser (or WhatsApp,
    // which claims these addresses) opens the chat with the number and the text.
    QString host = Settings::get(QStringLiteral("whatsapp_chat_host"), QStringLiteral("https://wa.me")).trimmed();
    // Any number of trailing slashes goes, so the join below puts exactly one before the digits.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    // Keeps digits only: "+27123456789" becomes "27123456789", and spaces or dashes in a
    // configured number drop out as well.
    QString digits;
    for (const QChar c : supportNumber())
        if (c.isDigit())
            digits += c;
    QUrl url(host + QLatin1Char('/') + digits);
    QUrlQuery q;
    // Encoded beforehand because QUrlQuery leaves a "+" as it is and would take a "%41" in the
    // text for an escape. "Good Day" goes in as "Good%20Day".
    q.addQueryItem(QStringLiteral("text"), QString::fromUtf8(QUrl::toPercentEncoding(text)));
    url.setQuery(q);
    return url.toString(QUrl::FullyEncoded);
}

void GroupedSettingsMenu::rebuild() {
    // The menu owns its actions, so clear() deletes them with their connections; handlers do not
    // pile up over rebuilds, and a QAction pointer kept from before is no longer valid.
    m_menu->clear();
    const AppLocalizations loc = AppLocalizations::of();
    auto add = [this](const QString &value, const char *iconName, const QString &text, const QColor &color = QColor(0x42, 0x42, 0x42)) {
        // A code of 0 is replaced by the info icon below, so the entry still has a picture.
        char16_t code = MaterialIcons::byName(QString::fromLatin1(iconName));
        // Texts can come from a downloaded language file: an "&" in them is shown, not taken as
        // the mark of a shortcut letter.
        QAction *a = m_menu->addAction(MaterialIcons::icon(code ? code : MaterialIcons::info, color, 20),
                                       KitKeyboard::shownAsWritten(text));
        a->setData(value);
        // The value is captured by copy, since the argument is gone by the time the entry is
        // chosen.
        connect(a, &QAction::triggered, this, [this, value] { handleMenuSelection(value); });
        return a;
    };
    add(QStringLiteral("assistant"), "smart_toy", QStringLiteral("AI Assistant"));
    add(QStringLiteral("feedback"), "chat", loc.feedback());
    add(QStringLiteral("language"), "language", languageEntryText());
    add(QStringLiteral("rate"), "star", loc.rateApp());
    add(QStringLiteral("share_whatsapp"), "share", QStringLiteral("Share via WhatsApp"));
    auto *theme = Di::tryFind<ThemeController>();
    // Without a controller the theme counts as light, and the entry offers the opposite of the
    // present state.
    const bool dark = theme && theme->isDark();
    add(QStringLiteral("theme"), dark ? "light_mode" : "dark_mode",
        dark ? QStringLiteral("Switch to Light Mode") : QStringLiteral("Switch to Dark Mode"));
    // Added even when no sign-out follows; QMenu by default hides a separator at the end.
    m_menu->addSeparator();
    if (m_logOut)
        add(QStringLiteral("signout"), "logout", loc.logout(), QColor(0xD3, 0x2F, 0x2F));
}

QString GroupedSettingsMenu::languageEntryText() {
    // Stands as the language name when no LocalizationController is registered.
    QString nativeName = QStringLiteral("English");
    if (auto *l = Di::tryFind<LocalizationController>())
        nativeName = l->currentLocaleInfo().nativeName;
    // The second line stands below the label, small and grey (the menu's style).
    return AppLocalizations::of().language() + QLatin1Char('\n') + nativeName;
}

QStringList GroupedSettingsMenu::entryValues() const {
    QStringList out;
    for (QAction *a : m_menu->actions())
        if (!a->isSeparator())
            out << a->data().toString();
    return out;
}

// Returns the text as the action holds it, after shownAsWritten() and with the language entry's
// line break; an unknown value gives an empty string.
QString GroupedSettingsMenu::entryText(const QString &value) const {
    for (QAction *a : m_menu->actions())
        if (a->data().toString() == value)
            return a->text();
    return {};
}

// The strings must match those given in rebuild(). A value that matches none does nothing.
void GroupedSettingsMenu::handleMenuSelection(const QString &value) {
    using namespace grouped_settings_menu_detail;
    if (value == QLatin1String("assistant"))
        fireAndForget(Navigator::instance().toNamed(QStringLiteral("/assistant-chat")), QStringLiteral("Assistant"));
    else if (value == QLatin1String("feedback"))
        handleFeedback();
    else if (value == QLatin1String("language"))
        handleLanguageSelection();
    else if (value == QLatin1String("rate"))
        fireAndForget(rate(), QStringLiteral("Rate app"));
    else if (value == QLatin1String("share_whatsapp"))
        fireAndForget(share(), QStringLiteral("Share via WhatsApp"));
    else if (value == QLatin1String("theme"))
        fireAndForget(toggleTheme(), QStringLiteral("Theme toggle"));
    else if (value == QLatin1String("signout"))
        handleSignOut();
}

void GroupedSettingsMenu::handleFeedback() {
    fireAndForget(grouped_settings_menu_detail::openFeedback(QUrl(supportChatUrl(QStringLiteral("Good Day Quorvale,")))),
                  QStringLiteral("Feedback"));
}

void GroupedSettingsMenu::handleLanguageSelection() {
    fireAndForget(Navigator::instance().push([] { return new LanguageSelectionPage(); }), QStringLiteral("Language page"));
}

void GroupedSettingsMenu::handleSignOut() {
    // The menu leaves this entry out without an action, but handleMenuSelection() is public and
    // can still be called with "signout".
    if (!m_logOut)
        return;
    // The action is handed to the confirmation dialog and not run here.
    fireAndForget(SettingsDialogs::confirmSignOut(m_logOut), QStringLiteral("Sign-out"));
}
