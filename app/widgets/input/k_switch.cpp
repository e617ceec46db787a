/*
 * Paints a switch and hands each press to the caller's callback. The knob holds no value of its
 * own: it reads the flag and colours through pointers into its KSwitch. A click runs toggle, which
 * reports the opposite of the shown value, and the picture moves only once setValue stores a new
 * one.
 */
#include "widgets/input/k_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"

namespace k_switch_detail {
class Knob : public QAbstractButton {
public:
    Knob(const bool *on, const KSwitch::Colors *colors, QWidget *parent) : QAbstractButton(parent), m_on(on), m_colors(colors) {
        setFixedSize(44, 26);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = *m_on;
        const QRectF track = QRectF(rect()).adjusted(2, 5, -2, -5);
        p.setPen(Qt::NoPen);
        const QColor onTrack = m_colors->onTrack.isValid() ? m_colors->onTrack : KitColors::withAlpha(KitColors::primary, 0.5);
        const QColor offTrack = m_colors->offTrack.isValid() ? m_colors->offTrack : QColor(0, 0, 0, 60);
        p.setBrush(on ? onTrack : offTrack);
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const qreal d = 20;
        // In the 44-px knob the thumb starts at x = 22 when on and 2 when off; at 20 px it stands
        // 2 px over the 16-px track above and below.
        const QRectF thumb(on ? width() - d - 2 : 2, (height() - d) / 2, d, d);
        const QColor onThumb = m_colors->onThumb.isValid() ? m_colors->onThumb : KitColors::primary;
        const QColor offThumb = m_colors->offThumb.isValid() ? m_colors->offThumb : QColor(0xFA, 0xFA, 0xFA);
        p.setBrush(on ? onThumb : offThumb);
        p.setPen(QPen(QColor(0, 0, 0, 40), 1));
        p.drawEllipse(thumb);
    }

private:
    // Painting follows this flag, not isChecked(), which Qt flips by itself on a click before the
    // caller has decided.
    const bool *m_on;
    const KSwitch::Colors *m_colors;
};
} // namespace k_switch_detail

KSwitch::KSwitch(bool value, std::function<void(bool)> onChanged, const QString &label, QWidget *parent)
    : QWidget(parent), m_shown(value), m_onChanged(std::move(onChanged)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (!label.isEmpty()) {
        auto *l = KitText::plainLabel(label, this);
        l->setObjectName("label");
        kTextFieldStyle().applyTo(l);
        row->addWidget(l);
        row->addSpacing(8);
    }
    m_knob = new k_switch_detail::Knob(&m_shown, &m_colors, this);
    m_knob->setObjectName("switch");
    // Read as an on/off control named by its label; its checked state follows the shown value.
    m_knob->setAccessibleName(label);
    m_knob->setCheckable(true);
    m_knob->setChecked(m_shown);
    row->addWidget(m_knob);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The clicked signal, unlike toggled, is not sent by setChecked, so setValue never calls the
    // caller back.
    connect(m_knob, &QAbstractButton::clicked, this, &KSwitch::toggle);
}

QAbstractButton *KSwitch::knob() const { return m_knob; }

void KSwitch::setColors(const Colors &colors) {
    m_colors = colors;
    m_knob->update();
}

void KSwitch::setValue(bool value) {
    if (value == m_shown)
        return;
    m_shown = value;
    m_knob->setChecked(m_shown);
    m_knob->update();
}

// With false shown, a click has already made the knob checked; the callback gets true. If it calls
// setValue(true) the knob stays checked, else the last step unchecks it again.
void KSwitch::toggle() {
    QPointer<KSwitch> self(this); // the caller may rebuild its screen
    // A copy, so the function being run outlives this switch if the callback deletes it.
    if (const auto changed = m_onChanged)
        changed(!m_shown);
    // The caller decides: a press it does not take leaves the switch as it was.
    if (self)
        m_knob->setChecked(m_shown);
}
