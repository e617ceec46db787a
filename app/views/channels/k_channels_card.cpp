#include "k_channels_card.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/builders/k_network_fade_image.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/safe_image.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace k_channels_card_detail {
const QString kAppLogoAsset = QStringLiteral("assets/images/only_logo_trans.png");

// The logo column: the school's logo (or the app's own when it has none), the app's logo when
// the picture cannot be had.
QWidget *logoOf(const QString &logo, QWidget *parent) {
    KNetworkFadeImageOptions o;
    o.fit = Qt::KeepAspectRatio;
    o.fallback = [] { return SafeImage::guard(SafeImage::asset(kAppLogoAsset, {.fit = Qt::KeepAspectRatio})); };
    auto *image = new KNetworkFadeImage(logo.isEmpty() ? QStringLiteral("/only_logo_trans.png") : logo, o, parent);
    image->setObjectName(QStringLiteral("channelLogo"));
    image->setFixedWidth(60);
    return image;
}
} // namespace k_channels_card_detail

KChannelsCard::KChannelsCard(const QString &title, KChannelsCardOptions o, QWidget *parent)
    : QWidget(parent), m_title(title) {
    setObjectName(QStringLiteral("channelCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    const int windowHeight = KPopup::screenSize().height();
    setFixedHeight(o.height > 0 ? o.height : std::max(96, int(windowHeight * 0.15)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 40));
    setGraphicsEffect(shadow);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(k_channels_card_detail::logoOf(o.logo, this));

    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    m_titleLabel = KitText::plainLabel(title, this);
    m_titleLabel->setObjectName(QStringLiteral("channelTitle"));
    m_titleLabel->setWordWrap(true);
    KTextStyle style;
    style.family = AppFonts::poppinsFamily();
    style.size = 15;
    style.weight = 500;
    style.color = Qt::black;
    style.applyTo(m_titleLabel);
    // Two lines on short windows, four on tall ones; the rest is cut.
    const int lines = windowHeight < 1500 ? 2 : 4;
    m_titleLabel->setMaximumHeight(QFontMetrics(m_titleLabel->font()).lineSpacing() * lines);
    column->addWidget(m_titleLabel, 1);
    if (o.button) {
        column->addWidget(o.button, 0, Qt::AlignLeft);
    } else {
        KButtonOptions b;
        b.onTap = o.onTap;
        b.color = o.color;
        b.textColor = o.textColor;
        b.height = 36;
        QFont label = font();
        label.setBold(true);
        b.width = std::max(110, QFontMetrics(label).horizontalAdvance(o.actionText) + 56);
        m_action = new KButton(o.actionText, b, this);
        m_action->setObjectName(QStringLiteral("channelAction"));
        m_action->setAccessibleName(o.actionText.trimmed() + QStringLiteral(" ") + title);
        column->addWidget(m_action, 0, Qt::AlignLeft);
    }
    row->addLayout(column, 1);

    if (o.showClose) {
        m_close = new QToolButton(this);
        m_close->setObjectName(QStringLiteral("channelClose"));
        m_close->setAccessibleName(QStringLiteral("Unfollow ") + title);
        m_close->setToolTip(QStringLiteral("Unfollow"));
        m_close->setFont(MaterialIcons::font(20));
        m_close->setText(QString(QChar(MaterialIcons::close)));
        m_close->setStyleSheet(QStringLiteral("QToolButton { color: #A51A10; border: none; background: transparent; }"
                                              "QToolButton:focus { border: 2px solid #222; border-radius: 4px; }"));
        m_close->setCursor(Qt::PointingHandCursor);
        m_close->setFocusPolicy(Qt::StrongFocus);
        auto onClose = o.onClose;
        connect(m_close, &QToolButton::clicked, this, [onClose] {
            if (onClose)
                onClose();
        });
        row->addWidget(m_close, 0, Qt::AlignTop);
    }
}

void KChannelsCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    p.fillPath(path, Qt::white);
}
