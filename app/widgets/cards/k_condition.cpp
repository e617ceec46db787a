/*
 * Shows one rating level as an icon with its label, larger and in colour while that level is the
 * current one. faceOf() maps the level to label, colour and icon, and render() applies the parts
 * that depend on the choice. A tap only runs the callback: after construction m_current changes
 * through setCurrent() alone, so the owner has to pass the new value to each face.
 */
#include "widgets/cards/k_condition.h"

#include "widgets/kit_accessibility.h"

#include <QLabel>
#include <QVBoxLayout>

#include "widgets/kit_env.h"
#include "widgets/style/app_style.h"

namespace KCondition {
namespace k_condition_detail {
struct Face {
    QString label;
    QColor color;
    char16_t icon;
};
// Any level outside 1 to 3 gets an empty label and a black icon; the constructor then names the
// widget "Not rated" for screen readers.
Face faceOf(int level) {
    switch (level) {
    case 3:
        return {"Excellent", QColor::fromRgba(0xFF4CAF50), 0xe815};
    case 2:
        return {"Good", QColor::fromRgba(0xFF3279B6), 0xe813};
    case 1:
        return {"Bad", QColor::fromRgba(0xFFA51A10), 0xe814};
    default:
        return {QString(), Qt::black, 0xe8fd};
    }
}
} // namespace k_condition_detail

GoodAveBad_Icons::GoodAveBad_Icons(int level, int current, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_level(level), m_current(current), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    KitAccessibility::setPressable(this, [this] {
        if (const auto tap = m_onTap)
            tap();
    });
    setAccessibleName(label().isEmpty() ? QStringLiteral("Not rated") : label());
    auto *col = new QVBoxLayout(this);
    m_face = new QLabel(this);
    m_face->setObjectName("face");
    m_face->setAlignment(Qt::AlignCenter);
    col->addWidget(m_face, 0, Qt::AlignHCenter);
    auto *l = new QLabel(label(), this);
    l->setObjectName("label");
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    kTextFieldStyle().applyTo(l);
    col->addWidget(l);
    // Comes last because it writes to m_face, which must exist by then.
    render();
}

QString GoodAveBad_Icons::label() const { return k_condition_detail::faceOf(m_level).label; }

QColor GoodAveBad_Icons::faceColor() const {
    return m_level == m_current ? k_condition_detail::faceOf(m_level).color : QColor(Qt::black);
}

int GoodAveBad_Icons::faceSize() const { return m_level == m_current ? 80 : 50; }

void GoodAveBad_Icons::setCurrent(int current) {
    m_current = current;
    render();
}

void GoodAveBad_Icons::render() {
    // The chosen face is drawn larger and in its colour; a screen reader hears it as pressed.
    KitAccessibility::setChecked(this, m_level == m_current);
    m_face->setFont(KitIcons::font(faceSize()));
    m_face->setText(QString(QChar(k_condition_detail::faceOf(m_level).icon)));
    m_face->setStyleSheet("color: " + KitColors::css(faceColor()) + ";");
    // Follows the icon size with 4 px to spare: 84 px when chosen, 54 px otherwise, so changing
    // the choice also changes the space the face takes in the layout.
    m_face->setFixedSize(faceSize() + 4, faceSize() + 4);
}

void GoodAveBad_Icons::mouseReleaseEvent(QMouseEvent *) {
    if (m_onTap)
        m_onTap();
}
} // namespace KCondition
