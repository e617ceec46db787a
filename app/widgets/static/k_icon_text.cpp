#include "widgets/static/k_icon_text.h"

#include "widgets/kit_accessibility.h"
#include "widgets/text/k_clamped_label.h"
#include "widgets/text/kit_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace k_icon_text_detail {
// Two lines at most, the second cut with an ellipsis; as wide as the text on one line when there
// is room, so a short text stands right beside its icon.
class Label : public KClampedLabel {
public:
    Label(const QString &text, QWidget *parent) : KClampedLabel(text, 2, parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        const int w = QFontMetrics(font()).horizontalAdvance(fullText()) + 1 + m.left() + m.right();
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override { return {0, KClampedLabel::minimumSizeHint().height()}; }

protected:
    // Not laid out yet, the label has no width of its own to break the text at: it is broken once
    // the row gives it one.
    void changeEvent(QEvent *e) override {
        if (e->type() == QEvent::FontChange && !testAttribute(Qt::WA_Resized)) {
            QLabel::changeEvent(e);
            updateGeometry();
            return;
        }
        KClampedLabel::changeEvent(e);
    }
};
} // namespace k_icon_text_detail

KIconText::KIconText(QWidget *icon, const QString &text, std::optional<KTextStyle> style,
                     std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(5);
    row->addStretch(1);
    if (icon)
        row->addWidget(icon, 0, Qt::AlignVCenter);
    m_label = new k_icon_text_detail::Label(text, this);
    m_label->setObjectName(QStringLiteral("iconTextLabel"));
    const KTextStyle s = style ? *style : KTextStyle{AppFonts::poppinsFamily(), QColor(), 15, 600};
    s.applyTo(m_label);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // Tappable only with an action: then a button named by its text.
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        KitAccessibility::setPressable(this, [this] {
            const auto tap = m_onTap;
            tap();
        });
    }
}

QString KIconText::text() const { return m_label->fullText(); }

void KIconText::paintEvent(QPaintEvent *) {
    if (!m_pressed)
        return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 20));
}

void KIconText::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    update();
}

void KIconText::mouseReleaseEvent(QMouseEvent *e) {
    const bool was = m_pressed;
    m_pressed = false;
    update();
    if (was && rect().contains(e->position().toPoint()) && m_onTap)
        m_onTap();
}
