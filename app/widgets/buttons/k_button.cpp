#include "widgets/buttons/k_button.h"

#include "widgets/text/kit_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>
#include <QtMath>

#include "core/clock.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_env.h"
#include "widgets/kit_keyboard.h"
#include "widgets/safe_image.h"
#include "widgets/style/app_style.h"

namespace k_button_detail {
constexpr int kMinBoxWidth = 100;
constexpr int kIconSize = 18;

// Three dots in the busy green, standing in for the label while the app is busy. On a fill of
// (nearly) that green they would not show, so there they take the label's colour.
void paintBusyDots(QPainter &p, const QRectF &r, const QColor &fill, const QColor &label) {
    const qreal d = 8;
    const qreal gap = 6;
    qreal x = r.center().x() - (3 * d + 2 * gap) / 2;
    const QColor green = QColor::fromRgba(0xFF4CAF50);
    p.setPen(Qt::NoPen);
    p.setBrush(KitColors::contrastRatio(green, fill) < 1.5 ? label : green);
    for (int i = 0; i < 3; ++i, x += d + gap)
        p.drawEllipse(QRectF(x, r.center().y() - d / 2, d, d));
}

// The ring turning alone in the middle of the button, three quarters of it: 20 px across.
void paintLoneRing(QPainter &p, const QPointF &centre, const QColor &color, int angle) {
    const qreal side = 20;
    const qreal stroke = 2.5;
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const qreal d = side - 2 * stroke;
    p.drawArc(QRectF(centre.x() - d / 2, centre.y() - d / 2, d, d), -angle * 16, 270 * 16);
}

// How a KButton reads to assistive technology: a button named by its label (as painted) with a
// press action, and while it is busy (its own busy state or the app-wide flag it follows) a busy,
// unavailable one without the press action. The widget itself stays enabled, so the keyboard focus
// stays on it while it is busy.
class KButtonAccessible : public QAccessibleWidget {
public:
    explicit KButtonAccessible(KButton *b) : QAccessibleWidget(b, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            if (!widget()->accessibleName().isEmpty())
                return widget()->accessibleName();
            return KitAccessibility::withoutIcons(button()->text());
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (button()->isDown())
            s.pressed = true;
        if (button()->isCheckable()) { // a choice among buttons: which one is chosen is said
            s.checkable = true;
            s.checked = button()->isChecked();
        }
        if (button()->showsBusy()) {
            s.busy = true;
            s.disabled = true;
        } else if (KitAccessibility::isBusy(widget())) { // its ring turning: busy, as on or off as it is
            s.busy = true;
        }
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (pressable())
            names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
            return;
        }
        if (pressable())
            button()->animateClick();
    }

    QStringList keyBindingsForAction(const QString &name) const override {
        if (name == pressAction())
            return {QStringLiteral("Space"), QStringLiteral("Return")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    KButton *button() const { return static_cast<KButton *>(widget()); }
    bool pressable() const { return widget()->isEnabled() && !button()->showsBusy(); }
};

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object) {
    // A button marked decorative is left to the kit's own factory.
    if (className != QLatin1String("KButton") || !object || object->property("kitDecorative").toBool())
        return nullptr;
    return new KButtonAccessible(static_cast<KButton *>(object));
}

void ensureAccessible() {
    static bool done = false;
    if (done)
        return;
    done = true;
    QAccessible::installFactory(accessibleFactory);
}
// The whole label as the tool tip while it is cut with an ellipsis; a tip the caller gave is kept.
void refreshCutLabelTip(KButton *b, const QString &shown) {
    static const char *const kOwnTip = "kitCutLabelTip"; // the tip the button set itself, if any
    const QString own = b->property(kOwnTip).toString();
    const QString wanted = shown == b->text() ? QString() : KitText::plainToolTip(b->text());
    if (wanted == own || (!b->toolTip().isEmpty() && b->toolTip() != own))
        return;
    b->setProperty(kOwnTip, wanted);
    b->setToolTip(wanted);
}
} // namespace k_button_detail

KButton::KButton(const QString &text, KButtonOptions options, QWidget *parent)
    : QAbstractButton(parent), m_o(std::move(options)) {
    k_button_detail::ensureAccessible(); // first: setText already asks for the button's interface
    setText(text);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    KitKeyboard::ensureInstalled();
    KitKeyboard::setMainButton(this, m_o.mainAction);
    connect(this, &QAbstractButton::clicked, this, &KButton::handleTap);
    if (!m_o.ignoreBusy)
        connect(&KitEnv::busyFlag(), &Notifier::changed, this, [this] {
            update();
            KitAccessibility::busyChanged(this);
        });
    applyGeometry();
    updateCursor();
    setEnabled(!m_o.disabled);
    if (keepsTrueColours(m_o.color))
        SafeImage::guard(this);
}

bool KButton::keepsTrueColours(const QColor &fill) { return fill.alpha() == 255 && fill.hsvSaturationF() > 0.2; }

void KButton::setText(const QString &text) {
    QAbstractButton::setText(text);
    setShortcut(QKeySequence());
}

void KButton::setDisabledState(bool disabled) {
    m_o.disabled = disabled;
    // Disabled for the keyboard and screen readers too: out of the Tab order, read as unavailable.
    setEnabled(!disabled);
    updateCursor();
    update();
}

void KButton::setOnTap(std::function<void()> onTap) {
    m_o.onTap = std::move(onTap);
    updateCursor();
    update();
}

void KButton::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    update();
    KitAccessibility::setBusy(this, m_busy || isSpinning());
    if (isSpinning()) // busy already for its ring: now unavailable as well (or no longer)
        KitAccessibility::busyChanged(this);
}

void KButton::keepWidthFor(const QString &busyLabel) {
    if (m_o.width) // a set width holds already
        return;
    // The ring stands in the icon's place beside the words (a button without icon gains that place).
    const int busy = contentWidthFor(busyLabel, true) + m_o.margin.left() + m_o.margin.right();
    setMinimumWidth(qMax(minimumWidth(), qMax(busy, sizeHint().width())));
}

void KButton::setSpinning(bool spinning) {
    if (spinning == isSpinning())
        return;
    if (spinning) {
        m_spinTimer = startTimer(40);
    } else {
        killTimer(m_spinTimer);
        m_spinTimer = 0;
        m_spinAngle = 0;
    }
    updateGeometry();
    update();
    KitAccessibility::setBusy(this, m_busy || spinning);
}

void KButton::timerEvent(QTimerEvent *e) {
    if (e->timerId() != m_spinTimer) {
        QAbstractButton::timerEvent(e);
        return;
    }
    m_spinAngle = (m_spinAngle + 30) % 360;
    update();
}

void KButton::applyGeometry() {
    setContentsMargins(m_o.margin);
    const int vert = m_o.margin.top() + m_o.margin.bottom();
    setFixedHeight(m_o.height + vert);
    if (m_o.width) {
        const int lr = m_o.margin.left() + m_o.margin.right();
        const int box = qMax(k_button_detail::kMinBoxWidth, *m_o.width - lr);
        setFixedWidth(box + lr);
    } else {
        setMinimumWidth(k_button_detail::kMinBoxWidth + m_o.margin.left() + m_o.margin.right());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

void KButton::updateCursor() {
    setCursor(m_o.onTap && !m_o.disabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool KButton::isDebouncing() const {
    if (m_o.debounceMs <= 0 || !m_lastTapMs)
        return false;
    return Clock::nowMs() - *m_lastTapMs < m_o.debounceMs;
}

bool KButton::showsBusy() const { return m_busy || (!m_o.ignoreBusy && KitEnv::busyFlag().get()); }

bool KButton::pressable() const { return isEnabled() && !m_o.disabled && m_o.onTap && !showsBusy(); }

void KButton::handleTap() {
    if (isDebouncing())
        return;
    if (m_o.disabled || !m_o.onTap || m_busy)
        return;
    if (!m_o.ignoreBusy && KitEnv::busyFlag().get())
        return;
    if (m_o.debounceMs > 0) {
        m_lastTapMs = Clock::nowMs();
        update();
    }
    // Copy first: the action may delete this button (closing its dialog).
    auto action = m_o.onTap;
    action();
}

QColor KButton::fillColor() const { return m_o.disabled ? KitColors::grey300 : m_o.color; }

QColor KButton::labelColor() const { return labelColorFor(m_o); }

QColor KButton::labelColorFor(const KButtonOptions &o) {
    if (o.textColor != QColor(Qt::white))
        return o.textColor;
    const QRgb fill = o.color.rgba();
    if (fill == 0xFFEEAD4D || fill == 0xFFF2F2F2 || o.disabled)
        return Qt::black;
    return Qt::white;
}

QRectF KButton::labelBox() const { return QRectF(contentsRect()).adjusted(1 + 12, 1, -1 - 12, -1); }

QString KButton::shownLabel() const {
    if (ringOnly())
        return QString();
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    const int iconW = m_o.icon || isSpinning() ? k_button_detail::kIconSize + 8 : 0;
    return QFontMetrics(f).elidedText(text(), Qt::ElideRight, qMax(0, int(labelBox().width()) - iconW));
}

int KButton::contentWidthFor(const QString &label, bool withIcon) const {
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    // The label's box is 12 px in from each side of the outline, which is itself 1 px inside.
    // Rounded up: the label is elided against its exact (fractional) width.
    const int words = qCeil(QFontMetricsF(f).horizontalAdvance(label)) + 2 * 12 + 2;
    return withIcon ? words + k_button_detail::kIconSize + 8 : words;
}

QSize KButton::sizeHint() const {
    // The lone ring stands where the words were: the button keeps its width.
    const int content = contentWidthFor(text(), m_o.icon || (isSpinning() && !m_o.ringAlone));
    const int lr = m_o.margin.left() + m_o.margin.right();
    int w = m_o.width ? qMax(k_button_detail::kMinBoxWidth, *m_o.width - lr) : qMax(k_button_detail::kMinBoxWidth, content);
    return {w + lr, m_o.height + m_o.margin.top() + m_o.margin.bottom()};
}

QSize KButton::minimumSizeHint() const {
    if (m_o.width)
        return sizeHint();
    return {k_button_detail::kMinBoxWidth + m_o.margin.left() + m_o.margin.right(), sizeHint().height()};
}

void KButton::enterEvent(QEnterEvent *e) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void KButton::leaveEvent(QEvent *e) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void KButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(contentsRect()).adjusted(1, 1, -1, -1);
    const qreal radius = cornerRadius();
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, fillColor());
    // The hover tint says "this can be pressed": none on a button that is off or busy. The pointer
    // is still followed meanwhile, so a button turned on under it shows the tint at once.
    if ((m_hover && pressable()) || isDown())
        p.fillPath(path, KitColors::withAlpha(m_o.color, isDown() ? 0.5 : 0.8));
    if (m_o.borderColor.alpha() > 0) {
        p.setPen(QPen(m_o.borderColor, 2));
        p.drawPath(path);
    }
    if (showsBusy()) {
        k_button_detail::paintBusyDots(p, box, fillColor(), labelColor());
        return;
    }
    const QColor fg = labelColor();
    const QRectF inner = labelBox();
    const QColor ring = m_o.ringColor.isValid() ? m_o.ringColor : fg;
    if (ringOnly()) {
        k_button_detail::paintLoneRing(p, inner.center(), ring, m_spinAngle);
        return;
    }
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    const QFontMetrics fm(f);
    const int iconW = m_o.icon || isSpinning() ? k_button_detail::kIconSize + 8 : 0;
    const QString label = shownLabel();
    k_button_detail::refreshCutLabelTip(this, label);
    const qreal contentW = iconW + fm.horizontalAdvance(label);
    qreal x = inner.center().x() - contentW / 2;
    if (isSpinning()) {
        // Three quarters of a ring, turning.
        p.setPen(QPen(ring, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(x + 2, inner.center().y() - 7, 14, 14), -m_spinAngle * 16, 270 * 16);
        x += iconW;
    } else if (m_o.icon) {
        KitIcons::paint(p, QRectF(x, inner.center().y() - 9, 18, 18), m_o.icon, fg, 18);
        x += iconW;
    }
    p.setFont(f);
    p.setPen(fg);
    p.drawText(QRectF(x, inner.top(), contentW - iconW + 1, inner.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}
