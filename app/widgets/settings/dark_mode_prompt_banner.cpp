#include "widgets/settings/dark_mode_prompt_banner.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

#include "controllers/settings/theme_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "stores/kv_store.h"
#include "ui/after_frame.h"
#include "views/settings/settings_dialogs.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_elided_label.h"

bool DarkModePromptBanner::shouldShow() {
    KvStore &store = KvStore::instance();
    if (store.getBool(QString::fromLatin1(kAcceptedKey), false))
        return false;
    if (Clock::nowMs() < store.getInt(QString::fromLatin1(kDismissedUntilKey), 0))
        return false;
    if (auto *t = Di::tryFind<ThemeController>(); t && t->isDark())
        return false;
    return true;
}

DarkModePromptBanner::DarkModePromptBanner(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("darkModePromptBanner"));
    setStyleSheet(QStringLiteral("#darkModePromptBanner { background: #263238; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 6, 6);
    row->setSpacing(8);
    row->addWidget(SettingsUi::icon("dark_mode", 18, Qt::white));
    // One line, cut with an ellipsis where the bar is too narrow (the whole text is then its tip).
    auto *text = new KElidedLabel(QStringLiteral("Try Dark mode — easier on the eyes"), this);
    text->setObjectName(QStringLiteral("darkModePromptText"));
    text->setStyleSheet(QStringLiteral("color: white; font-size: 13px;"));
    text->setMinimumWidth(40);
    row->addWidget(text, 1);
    auto *tryButton = SettingsUi::button(QStringLiteral("Try it"), Qt::white, QColor(0x26, 0x32, 0x38));
    tryButton->setObjectName(QStringLiteral("darkModeTryIt"));
    // Moving by Tab a screen reader says the buttons alone, never the bar's text: each says what
    // it is about.
    tryButton->setAccessibleName(QStringLiteral("Try Dark mode"));
    tryButton->setAccessibleDescription(text->text());
    // As tall as its label and padding need: held lower, its words were cut at the foot.
    tryButton->ensurePolished();
    tryButton->setMinimumHeight(tryButton->sizeHint().height());
    connect(tryButton, &QPushButton::clicked, this, &DarkModePromptBanner::tryIt);
    row->addWidget(tryButton);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("darkModePromptClose"));
    close->setAccessibleName(QStringLiteral("Close the Dark mode tip"));
    close->setIcon(MaterialIcons::icon(MaterialIcons::close, Qt::white, 18));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &DarkModePromptBanner::dismiss);
    row->addWidget(close);
    setVisible(shouldShow());
}

void DarkModePromptBanner::dismiss() {
    KvStore::instance().setInt(QString::fromLatin1(kDismissedUntilKey), Clock::nowMs() + kDismissMs);
    hide();
}

void DarkModePromptBanner::tryIt() {
    KvStore::instance().setBool(QString::fromLatin1(kAcceptedKey), true);
    if (auto *t = Di::tryFind<ThemeController>())
        fireAndForget(t->setMode(ThemeController::Mode::Dark), QStringLiteral("Dark mode"));
    hide();
    afterFrame(this, [] { fireAndForget(SettingsDialogs::darkModeWelcome(), QStringLiteral("Dark mode welcome")); });
}
