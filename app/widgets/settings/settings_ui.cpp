#include "widgets/settings/settings_ui.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

QLabel *SettingsUi::label(const QString &text, int px, const QColor &color, int weight, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(KitColors::css(color)));
    return l;
}

QLabel *SettingsUi::icon(const char *name, int px, const QColor &color, QWidget *parent) {
    char16_t code = MaterialIcons::byName(QString::fromLatin1(name));
    if (!code)
        code = MaterialIcons::info;
    auto *l = MaterialIcons::label(code, px, color, parent);
    l->setAccessibleName(QString::fromLatin1(name));
    return l;
}

QPushButton *SettingsUi::button(const QString &text, const QColor &fill, const QColor &textColor, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setAccessibleName(text);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(36);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px;"
                                    " padding: 8px 16px; font-weight: 600; }"
                                    "QPushButton:focus { outline: none; border: 2px solid %3; }")
                         .arg(KitColors::css(fill), KitColors::css(textColor), KitColors::css(fill.darker(140))));
    return b;
}

QFrame *SettingsUi::dialogCard(int maxWidth, QWidget *parent) {
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("settingsDialogCard"));
    card->setMaximumWidth(maxWidth);
    card->setStyleSheet(QStringLiteral("#settingsDialogCard { background: white; border-radius: 16px; }"));
    return card;
}
