/*
 * Builds the settings dialogs from one shared card and turns the button pressed into an answer.
 * card ties a QVariant to each button; a click hands it to the navigator's back, and the coroutine
 * waiting in showDialog resumes with it. An invalid QVariant means no button answered. It reads as
 * false through toBool, so sign-out and download go ahead only on an explicit yes, while
 * askForRating keeps the two cases apart.
 */
#include "views/settings/settings_dialogs.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "l10n/app_localizations.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugins.h"
#include "ui/navigator.h"
#include "utils/k_toasties.h"
#include "utils/platform_utils.h"
#include "widgets/settings/settings_ui.h"

namespace settings_dialogs_detail {
// A dialog card with an optional icon, a title, body lines and buttons (text → result).
QFrame *card(const char *iconName, const QColor &iconColor, const QString &title, const QStringList &lines,
             const QList<QPair<QString, QVariant>> &buttons, const QList<QColor> &fills) {
    // Also used in the fit test below, so the margins and the test cannot drift apart: 420 - 2 *
    // 24 leaves 372 pixels for the buttons.
    constexpr int kWidth = 420, kSide = 24;
    auto *c = SettingsUi::dialogCard(kWidth);
    auto *l = new QVBoxLayout(c);
    l->setContentsMargins(kSide, 20, kSide, 16);
    l->setSpacing(12);
    if (iconName)
        l->addWidget(SettingsUi::icon(iconName, 40, iconColor), 0, Qt::AlignHCenter);
    auto *t = SettingsUi::label(title, 20, Qt::black, 600);
    t->setObjectName(QStringLiteral("dialogTitle"));
    t->setAlignment(Qt::AlignCenter);
    l->addWidget(t);
    for (const QString &line : lines) {
        auto *b = SettingsUi::label(line, 14, QColor(0x42, 0x42, 0x42));
        b->setObjectName(QStringLiteral("dialogText"));
        l->addWidget(b);
    }
    QList<QPushButton *> made;
    int wanted = 0;
    for (int i = 0; i < buttons.size(); ++i) {
        // A button without a fill gets the blue. The label colour follows the lightness: 0xE0E0E0
        // has 224, over 200, and gets dark grey text, while 0xD32F2F has 129 and gets white. A
        // missing fill counts as 0, so white again.
        auto *b = SettingsUi::button(buttons[i].first, fills.value(i, QColor(0x32, 0x79, 0xB6)),
                                     fills.value(i).lightness() > 200 ? QColor(0x42, 0x42, 0x42) : Qt::white);
        // The name contains the label as displayed, so it changes with the language where the
        // label is translated.
        b->setObjectName(QStringLiteral("dialogButton_") + buttons[i].first);
        // Copied so the click handler owns its value; the buttons list is the caller's and is gone
        // long before a click.
        const QVariant result = buttons[i].second;
        QObject::connect(b, &QPushButton::clicked, c, [result] { Navigator::instance().back(result); });
        made << b;
        // Adds the gap in front of each button after the first. Widths of 150 and 200 make 362 and
        // fit into 372; 160 and 205 make 377 and are stacked.
        wanted += b->sizeHint().width() + (i > 0 ? l->spacing() : 0);
    }
    // Side by side at the end while the labels fit the card; labels too long for that (a
    // downloaded language file may hold them) put the buttons one above the other, in the same
    // order, each across the card, so neither label is cut.
    const bool sideBySide = wanted <= kWidth - 2 * kSide;
    QBoxLayout *row = sideBySide ? static_cast<QBoxLayout *>(new QHBoxLayout()) : new QVBoxLayout();
    // The leading stretch pushes the buttons to the right edge; stacked buttons go without it and
    // fill the width.
    if (sideBySide)
        row->addStretch();
    for (QPushButton *b : made)
        row->addWidget(b);
    l->addLayout(row);
    return c;
}
} // namespace settings_dialogs_detail

QCoro::Task<> SettingsDialogs::confirmSignOut(std::function<void()> signOut) {
    const AppLocalizations loc = AppLocalizations::of();
    // With no icon name the card skips the icon, so the empty colour goes unused.
    auto *c = settings_dialogs_detail::card(nullptr, {}, loc.signOutQuestion(), {loc.areYouSureSignOut()},
                                            {{loc.decline(), false}, {loc.continueText(), true}},
                                            {QColor(0xE0, 0xE0, 0xE0), QColor(0xD3, 0x2F, 0x2F)});
    DialogOptions o;
    o.dismissible = false;
    o.escapeCloses = true; // as "Decline"
    o.name = QStringLiteral("signOutDialog");
    const QVariant answer = co_await Navigator::instance().showDialog(c, o);
    // Declining gives false and Escape gives no true answer, so neither runs signOut. An empty
    // function is tolerated.
    if (answer.toBool() && signOut)
        signOut();
}

QCoro::Task<std::optional<bool>> SettingsDialogs::askForRating() {
    auto *c = settings_dialogs_detail::card(
        "favorite", QColor(0xE5, 0x39, 0x35), QStringLiteral("Enjoying Quorvale?"),
        {QStringLiteral("Your review helps other schools discover Quorvale. Rate us once and we'll never ask again!")},
        {{QStringLiteral("Maybe Later"), false}, {QStringLiteral("Rate Quorvale"), true}},
        {QColor(0xE0, 0xE0, 0xE0), QColor(0x32, 0x79, 0xB6)});
    DialogOptions o;
    o.name = QStringLiteral("ratingDialog");
    const QVariant answer = co_await Navigator::instance().showDialog(c, o);
    // Dismissal is told apart from "Maybe Later", which arrives as a valid false.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toBool();
}

// The update is taken by value because the coroutine still needs its address after the caller has
// moved on.
QCoro::Task<> SettingsDialogs::offerUpdate(UpdateInfo update) {
    auto *c = settings_dialogs_detail::card(
        "system_update", QColor(0x32, 0x79, 0xB6), QStringLiteral("Update Available"),
        {QStringLiteral("Quorvale %1 is available. Download it now?").arg(update.version)},
        {{QStringLiteral("Later"), false}, {QStringLiteral("Download"), true}},
        {QColor(0xE0, 0xE0, 0xE0), QColor(0x32, 0x79, 0xB6)});
    DialogOptions o;
    o.name = QStringLiteral("updateOfferDialog");
    const QVariant answer = co_await Navigator::instance().showDialog(c, o);
    // The address is checked before it is handed to the system; one that isLaunchableUrl refuses
    // ends the offer here.
    if (!answer.toBool() || !isLaunchableUrl(update.downloadUrl))
        co_return;
    const bool opened = co_await PlatformUtils::openExternally(update.downloadUrl);
    // No browser took the address: the user is told where to get the update by hand.
    if (!opened)
        KToasties::error(QStringLiteral("The download could not be opened. Please open ") + update.downloadUrl.toString() +
                         QStringLiteral(" in your browser."));
}

QCoro::Task<> SettingsDialogs::darkModeWelcome() {
    auto *c = settings_dialogs_detail::card("dark_mode", QColor(0x42, 0x42, 0x42), QStringLiteral("You're now in Dark mode"),
                                            {QStringLiteral("You can switch back to Light any time:\n\n"
                                                            "  • Tap the theme icon in the top app bar, or\n"
                                                            "  • Open Profile → Display.")},
                                            {{QStringLiteral("Got it"), true}}, {QColor(0x32, 0x79, 0xB6)});
    DialogOptions o;
    o.name = QStringLiteral("darkModeWelcome");
    // The answer is ignored, since the single button and any other way of closing mean the same.
    co_await Navigator::instance().showDialog(c, o);
}
