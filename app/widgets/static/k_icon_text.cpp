#include "widgets/static/k_icon_text.h"

#include "widgets/kit_accessibility.h"
#include "widgets/text/kit_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

KIconText::KIconText(QWidget *icon, const QString &text, std::optional<KTextStyle> style,
                     std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(5);
    row->addStretch(1);
    if (icon)
        row->addWidget(icon, 0, Qt::AlignVCenter);
    m_label = KitText::plainLabel(text, this);
    m_label->setWordWrap(true);
    const KTextStyle s = style ? *style : KTextStyle{AppFonts::poppinsFamily(), QColor(), 15, 600};
    s.applyTo(m_label);
    // At most two lines.
    m_label->setMaximumHeight(QFontMetrics(m_label->font()).lineSpacing() * 2 + 2);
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

QString KIconText::text() const { return m_label->text(); }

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
