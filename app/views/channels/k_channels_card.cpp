#include "k_channels_card.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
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

// The school's name in at most `lines` lines at the label's width, the last one cut with an
// ellipsis when the name goes on (a label cut at a height drops the rest unmarked and clips the
// last line's letters). The whole name is the label's accessible name, and its tool tip when cut.
class CardTitle : public QLabel {
public:
    CardTitle(const QString &title, QWidget *parent) : QLabel(parent), m_full(title) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAccessibleName(title);
        setText(title);
    }
    void setLines(int lines) {
        m_lines = std::max(1, lines);
        setMaximumHeight(QFontMetrics(font()).lineSpacing() * m_lines + contentsMargins().top() + contentsMargins().bottom() + 2);
        updateText();
    }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QLabel::resizeEvent(e);
        updateText();
    }

private:
    void updateText() {
        const int width = contentsRect().width();
        if (width <= 0)
            return;
        QTextLayout layout(m_full, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList shown;
        bool cut = false;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (shown.size() == m_lines - 1) {
                const QString rest = m_full.mid(line.textStart()).simplified();
                const QString elided = fontMetrics().elidedText(rest, Qt::ElideRight, width);
                cut = elided != rest;
                shown << elided;
                break;
            }
            shown << m_full.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        const QString text = shown.join(QLatin1Char('\n'));
        if (text != QLabel::text())
            setText(text);
        KitText::setPlainToolTip(this, cut ? m_full : QString()); // a name that looks like markup is shown as written
    }

    QString m_full;
    int m_lines = 2;
};
} // namespace k_channels_card_detail

KChannelsCard::KChannelsCard(const QString &title, KChannelsCardOptions o, QWidget *parent)
    : QWidget(parent), m_title(title) {
    setObjectName(QStringLiteral("channelCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    const int windowHeight = KPopup::screenSize().height();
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
    auto *titleLabel = new k_channels_card_detail::CardTitle(title, this);
    m_titleLabel = titleLabel;
    m_titleLabel->setObjectName(QStringLiteral("channelTitle"));
    KTextStyle style;
    style.family = AppFonts::poppinsFamily();
    style.size = 15;
    style.weight = 500;
    style.color = Qt::black;
    style.applyTo(m_titleLabel);
    // Two lines on short windows, four on tall ones; the rest is cut.
    titleLabel->setLines(windowHeight < 1500 ? 2 : 4);
    column->addWidget(m_titleLabel, 1);
    if (o.button) {
        column->addWidget(o.button, 0, Qt::AlignLeft);
    } else {
        KButtonOptions b;
        b.onTap = o.onTap;
        b.color = o.color;
        b.textColor = o.textColor;
        b.height = 36;
        m_action = makeAction(o.actionText, b);
        column->addWidget(m_action, 0, Qt::AlignLeft);
    }
    row->addLayout(column, 1);
    // 15 % of the window, yet never less than the name's lines and the button take: on a short
    // window the name was squeezed under the button and its last line's letters cut.
    const QMargins m = row->contentsMargins();
    const int needed = m.top() + m.bottom() + m_titleLabel->maximumHeight() + column->spacing() +
                       (o.button ? o.button->sizeHint().height() : m_action->height());
    setFixedHeight(o.height > 0 ? o.height : std::max({96, int(windowHeight * 0.15), needed}));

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

KButton *KChannelsCard::makeAction(const QString &text, const KButtonOptions &base) {
    KButtonOptions b = base;
    QFont label = font();
    label.setBold(true);
    b.width = std::max(110, QFontMetrics(label).horizontalAdvance(text) + 56);
    auto *button = new KButton(text, b, this);
    button->setObjectName(QStringLiteral("channelAction"));
    // Said without the drawn arrow ("Go >" is said "Go Sample High School", not "Go greater than").
    QString action = text.trimmed();
    while (action.endsWith(QLatin1Char('>')))
        action = action.chopped(1).trimmed();
    button->setAccessibleName(action + QStringLiteral(" ") + m_title);
    return button;
}

void KChannelsCard::setActionText(const QString &text) {
    if (!m_action || m_action->text() == text)
        return;
    KButton *next = makeAction(text, m_action->options());
    const bool hadFocus = m_action->hasFocus();
    if (QLayout *lay = m_action->parentWidget()->layout())
        if (QLayoutItem *item = lay->replaceWidget(m_action, next, Qt::FindChildrenRecursively))
            delete item;
    m_action->hide();
    m_action->deleteLater();
    m_action = next;
    next->show();
    if (hadFocus)
        next->setFocus();
}
