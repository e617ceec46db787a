#include "widgets/settings/settings_ui.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

#include "ui/navigator.h"
#include "utils/formatters.h"
#include "widgets/text/kit_text.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_keyboard.h"
#include "widgets/safe_image.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_elided_label.h"

namespace settings_ui_detail {
// Tells its layout the height its text takes at a width; its least height is a few lines, so a
// window too short for the whole text squeezes it (and it scrolls) before the controls around it.
class TextScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return widget() ? widget()->heightForWidth(w) : 0; }
    QSize sizeHint() const override {
        const int w = widget() ? widget()->sizeHint().width() : 0;
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override {
        return {0, std::min(heightForWidth(std::max(width(), 1)), 3 * fontMetrics().height())};
    }
};
} // namespace settings_ui_detail

QScrollArea *SettingsUi::scrollingText(QLabel *text, QWidget *parent) {
    auto *scroll = new settings_ui_detail::TextScroll(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(text);
    readableByKeyboard(scroll, Formatters::leftWhole(text->text(), 80));
    // A text that fits is no stop for Tab; one that scrolls is.
    scroll->setFocusPolicy(Qt::NoFocus);
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll,
                     [scroll](int, int max) { scroll->setFocusPolicy(max > 0 ? Qt::StrongFocus : Qt::NoFocus); });
    return scroll;
}

void SettingsUi::readableByKeyboard(QScrollArea *area, const QString &name) {
    area->setProperty("kitScrollFocus", true); // the kit takes plain scroll areas out of the Tab order
    area->setFocusPolicy(Qt::StrongFocus);
    area->setAccessibleName(name);
}

QLabel *SettingsUi::label(const QString &text, int px, const QColor &color, int weight, QWidget *parent) {
    QLabel *l = KitText::plainLabel(text, parent); // a record's long word (an address) breaks, not widens the page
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
    // It decorates: a screen reader would read its code name ("system_update") as the dialog's.
    KitAccessibility::setDecorative(l);
    return l;
}

QPushButton *SettingsUi::button(const QString &text, const QColor &fill, const QColor &textColor, QWidget *parent) {
    // A text from a downloaded language file may hold "&": shown as written, not taken as the
    // mark of a shortcut letter.
    auto *b = new QPushButton(KitKeyboard::shownAsWritten(text), parent);
    b->setAccessibleName(text);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(36);
    // The focus frame's 2 px are kept in every state (in the fill's colour), so the keyboard's
    // frame takes no room from the label.
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid %1; border-radius: 8px;"
                                    " padding: 8px 16px; font-weight: 600; }"
                                    "QPushButton:focus { outline: none; border: 2px solid %3; }"
                                    "QPushButton:disabled { background: %4; border-color: %4; }")
                         .arg(KitColors::css(fill), KitColors::css(textColor), KitColors::css(fill.darker(140)),
                              KitColors::css(fill.lighter(135))));
    return b;
}

QFrame *SettingsUi::dialogCard(int maxWidth, QWidget *parent) {
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("settingsDialogCard"));
    card->setMaximumWidth(maxWidth);
    card->setStyleSheet(QStringLiteral("#settingsDialogCard { background: white; border-radius: 16px; }"));
    return card;
}

QLabel *SettingsUi::numberBadge(int number, const QColor &accent, QWidget *parent) {
    auto *num = label(QString::number(number), 12, Qt::white, 700, parent);
    num->setFixedSize(24, 24);
    num->setAlignment(Qt::AlignCenter);
    // White reads at under 4.5:1 on the lighter accents (green, orange, red): their badge takes the
    // accent darkened until it does.
    QColor fill = accent;
    while (KitColors::contrastRatio(Qt::white, fill) < 4.5)
        fill = fill.darker(110);
    num->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px; color: white;").arg(KitColors::css(fill)));
    return num;
}

QWidget *SettingsUi::pageBar(const char *iconName, bool centredTitle, QLabel **title, QWidget *parent) {
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("settingsPageBar"));
    bar->setStyleSheet(QStringLiteral("#settingsPageBar { background: %1; }").arg(KitColors::css(KitColors::primary)));
    SafeImage::guard(bar); // its blue with white words in dark mode too (inverted: orange, lettered in black)
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, centredTitle ? 48 : 16, 8);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("pageBack"));
    back->setAccessibleName(QStringLiteral("Back"));
    back->setIcon(MaterialIcons::icon(MaterialIcons::arrowBack, Qt::white, 24));
    // Drawn at the 24 px it is made at (a tool button's own is 16 px) in a finger-sized target.
    back->setIconSize(QSize(24, 24));
    back->setMinimumSize(36, 36);
    back->setCursor(Qt::PointingHandCursor);
    back->setAutoRaise(true);
    QObject::connect(back, &QToolButton::clicked, bar, [] { Navigator::instance().back(); });
    row->addWidget(back);
    if (iconName)
        row->addWidget(icon(iconName, 24, Qt::white));
    auto *t = label(QString(), 20, Qt::white, 600);
    t->setObjectName(QStringLiteral("pageTitle"));
    if (centredTitle)
        t->setAlignment(Qt::AlignCenter);
    row->addWidget(t, 1);
    if (title)
        *title = t;
    return bar;
}

SettingsUi::TipBar SettingsUi::tipBar(QFrame *bar, const QColor &background, const char *iconName, const QString &text,
                                      const QString &action, const QString &closeName) {
    bar->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(bar->objectName(), background.name()));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 6, 6);
    row->setSpacing(8);
    row->addWidget(icon(iconName, 18, Qt::white, bar));
    TipBar parts;
    auto *words = new KElidedLabel(text, bar);
    words->setStyleSheet(QStringLiteral("color: white; font-size: 13px;"));
    words->setMinimumWidth(40);
    row->addWidget(words, 1);
    parts.text = words;
    parts.action = button(action, Qt::white, background, bar);
    // Moving by Tab a screen reader says the buttons alone, never the bar's text: the action
    // carries it as its description.
    parts.action->setAccessibleDescription(text);
    // As tall as its label and padding need: held lower, its words were cut at the foot.
    parts.action->ensurePolished();
    parts.action->setMinimumHeight(parts.action->sizeHint().height());
    row->addWidget(parts.action);
    parts.close = new QToolButton(bar);
    parts.close->setAccessibleName(closeName);
    parts.close->setIcon(MaterialIcons::icon(MaterialIcons::close, Qt::white, 18));
    parts.close->setAutoRaise(true);
    row->addWidget(parts.close);
    return parts;
}
