#include "widgets/cards/k_menu_icons.h"

#include "widgets/kit_accessibility.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/kit_env.h"
#include "widgets/safe_image.h"
#include "widgets/style/app_style.h"
#include "widgets/text/k_info_text.h"

KMenuIcons::KMenuIcons(const QString &label, std::function<void()> onTap, char16_t icon, QColor iconOwnColor,
                       QColor backgroundColor, QColor iconColor, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)) {
    m_effective = iconOwnColor.isValid() && iconOwnColor.rgb() != QColor(Qt::black).rgb() ? iconOwnColor : iconColor;
    setCursor(Qt::PointingHandCursor);
    KitAccessibility::setPressable(this, [this] {
        if (const auto tap = m_onTap)
            tap();
    });
    setAccessibleName(label);
    auto *col = new QVBoxLayout(this);
    col->setSpacing(0);
    // The tile keeps its true colours under the dark-mode inversion (the label turns with the
    // page): it sits in a box of its own, with room for its shadow, that is inverted once more.
    auto *tileBox = new QWidget(this);
    tileBox->setObjectName("tileBox");
    SafeImage::guard(tileBox);
    auto *tl = new QVBoxLayout(tileBox);
    tl->setContentsMargins(6, 0, 6, 6);
    auto *tile = new QLabel(QString(QChar(icon)), tileBox);
    tile->setObjectName("tile");
    tile->setFixedSize(56, 56);
    tile->setAlignment(Qt::AlignCenter);
    tile->setFont(KitIcons::font(26));
    tile->setStyleSheet("background: " + KitColors::css(backgroundColor) + "; color: " + KitColors::css(m_effective) +
                        "; border: 1px solid " + KitColors::css(KitColors::withAlpha(m_effective, 0.15)) +
                        "; border-radius: 14px;");
    auto *shadow = new QGraphicsDropShadowEffect(tile);
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 2);
    shadow->setColor(KitColors::withAlpha(m_effective, 0.15));
    tile->setGraphicsEffect(shadow);
    tl->addWidget(tile);
    col->addWidget(tileBox, 0, Qt::AlignHCenter);
    // At most two lines, cut with an ellipsis: a long entry name keeps the grid's rows even.
    auto *l = new KInfoText(label, {.alignment = Qt::AlignCenter,
                                    .style = KTextStyle{QString(), QColor::fromRgba(0xFF424242), 12, 600},
                                    .maxLines = 2},
                            this);
    l->setObjectName("label");
    // As wide as the tile's cell, not as its label on one line: the grid's columns stay even.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(l);
}

void KMenuIcons::mouseReleaseEvent(QMouseEvent *) {
    if (m_onTap)
        m_onTap();
}
