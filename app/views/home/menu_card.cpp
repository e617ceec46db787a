#include "menu_card.h"

#include <QHBoxLayout>
#include <QLabel>

#include "widgets/kit_keyboard.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

MenuCard::MenuCard(const QString &title, QColor color, std::function<void()> onTap, bool trailingCheck,
                   std::optional<QMargins> margin, QWidget *parent)
    : QPushButton(KitKeyboard::shownAsWritten(title), parent), m_color(color), m_margin(margin.value_or(QMargins(100, 0, 0, 0))) {
    setObjectName(QStringLiteral("menuCard"));
    setAccessibleName(title);
    setFixedHeight(65);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const bool white = color.rgb() == QColor(Qt::white).rgb();
    const QString fill = white ? QStringLiteral("#ffffff")
                               : QStringLiteral("rgba(%1,%2,%3,51)").arg(color.red()).arg(color.green()).arg(color.blue());
    // A half-clear border is drawn side by side, the sides over one another at the corners, which
    // showed as darker marks there: it is drawn in the colour it shows on the page, the card's
    // tint over the page's grey, at once.
    QColor border = color;
    if (color.alpha() < 255) {
        const auto over = [](const QColor &top, qreal alpha, const QColor &under) {
            return QColor::fromRgbF(top.redF() * alpha + under.redF() * (1 - alpha), top.greenF() * alpha + under.greenF() * (1 - alpha),
                                    top.blueF() * alpha + under.blueF() * (1 - alpha));
        };
        const QColor ground = white ? QColor(Qt::white) : over(color, 0.2, KitColors::pageBackground);
        border = over(color, color.alphaF(), ground);
    }
    // The title after its inset at the left; with a check mark, clear of the mark at the right.
    setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 6px solid %2; border-radius: 10px; text-align: left; "
                                 "padding-left: 40px; padding-right: %3px; font-weight: bold; font-size: 15px; color: black; }"
                                 "QPushButton:focus { border-color: #1565C0; }")
                      .arg(fill, border.name(QColor::HexArgb))
                      .arg(trailingCheck ? 52 : 0));
    if (trailingCheck) {
        // The check mark at the right end, after the title.
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 16, 0);
        row->addStretch(1);
        auto *check = new QLabel(this);
        check->setPixmap(MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("check_box")), QColor(0, 0, 0, 51), 24).pixmap(24, 24));
        check->setFixedSize(24, 24);
        check->setObjectName(QStringLiteral("menuCardCheck"));
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(check);
    }
    if (onTap) {
        setFocusPolicy(Qt::StrongFocus);
        connect(this, &QPushButton::clicked, this, [onTap] { onTap(); });
    } else {
        setFocusPolicy(Qt::NoFocus);
    }
}
