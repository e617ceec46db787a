/*
 * Builds the small widgets that dashboard cards are made of, and paints the fraction bar and the
 * ring. The free functions create widgets under the parent passed in and style them by style
 * sheet, the bigger ones from the smaller: dotRow and gradeBar start from tapRow, fill the
 * horizontal layout it made and pass their labels through passive, so that a press lands on the
 * button. Figures in a data colour go through ink first, while dots and fills keep the plain
 * colour. DashboardRow picks its direction from its width when resized; the bar and the ring keep
 * the fraction as given and bring it into 0..1 only when painting.
 */
#include "dashboard_parts.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "widgets/dialogs/window_fit.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace dashboard_parts_detail {
// NaN and both infinities give 0, so a share divided by zero draws as empty, not as full; finite
// values are cut to the range: 1.3 gives 1, -0.2 gives 0.
double within(double f) { return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0; }
} // namespace dashboard_parts_detail

namespace DashboardParts {
// The rule is tied to the object name because a style sheet also reaches children and QLabel is
// itself a QFrame: a bare QFrame rule would put a border round every label in the card. The name
// must therefore work as a style sheet id, without spaces.
QFrame *card(QWidget *parent, const QString &objectName, const QColor &background, const QColor &border) {
    auto *c = new QFrame(parent);
    c->setObjectName(objectName);
    c->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; border: 1px solid %3; }")
                         .arg(objectName, KitColors::css(background), KitColors::css(border)));
    auto *v = new QVBoxLayout(c);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(6);
    return c;
}

// The cast is unchecked: pass only a widget whose layout is a QVBoxLayout, such as one made by
// card.
QVBoxLayout *column(QWidget *w) { return static_cast<QVBoxLayout *>(w->layout()); }

// Hands the same label back, so the call can be wrapped round a label while it is being added to a
// layout.
QLabel *passive(QLabel *label) {
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QLabel *text(const QString &t, QWidget *parent, const QString &css, const QString &objectName) {
    auto *l = KitText::plainLabel(t, parent);
    if (!css.isEmpty())
        l->setStyleSheet(css);
    if (!objectName.isEmpty())
        l->setObjectName(objectName);
    // Wrapping lets a long text grow in height in a narrow card instead of forcing the card wider.
    l->setWordWrap(true);
    return l;
}

QWidget *heading(char16_t glyph, const QString &title, const QColor &iconColor, QWidget *parent, int pixelSize) {
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(MaterialIcons::label(glyph, pixelSize + 5, iconColor, w));
    auto *t = KitText::plainLabel(title, w);
    t->setObjectName(QStringLiteral("cardTitle"));
    t->setStyleSheet(QStringLiteral("font-weight: 700; font-size: %1px; color: #212121;").arg(pixelSize));
    // The stretch gives the title all the width the icon leaves, which keeps the icon at the left
    // edge.
    row->addWidget(t, 1);
    return w;
}

QColor ink(const QColor &color) {
    // Aimed above 4.5:1 on white, so that the faint tints of the cards, the light grey of a tab page
    // and a tinted card on a dialog's grey still leave 4.5:1.
    constexpr double kWanted = 6.0;
    // Works in HSL so that only the lightness drops and the colour stays recognisable. A hundred
    // steps of 0.01 cover the whole way from white to black, so the loop ends even if the wanted
    // contrast is not met on the way; a colour that meets it at the start takes no step.
    QColor c = color.toHsl();
    for (int step = 0; step < 100 && KitColors::contrastRatio(c, Qt::white) < kWanted && c.lightnessF() > 0; ++step)
        c.setHslF(c.hslHueF(), c.hslSaturationF(), std::max(0.0, c.lightnessF() - 0.01));
    return c.toRgb();
}

QLabel *bigNumber(const QString &t, const QColor &color, QWidget *parent, const QString &objectName) {
    auto *l = KitText::plainLabel(t, parent);
    l->setObjectName(objectName);
    l->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: 700; color: %1;").arg(ink(color).name()));
    return l;
}

char16_t icon(const char *name) { return MaterialIcons::byName(QString::fromLatin1(name)); }

bool takeData(const Json &data, Json &kept, bool built) {
    // Compared before it is copied: a section's map can hold the school's learners.
    static const Json none = Json::object();
    // Both sides of the choice are const objects, so this binds a reference and copies nothing.
    // Null, a list or a string all become the one empty map, so going from one of them to another
    // does not count as a change.
    const Json &map = data.is_object() ? data : none;
    // Without the built flag, a first empty map equal to the empty one kept would be refused and
    // the section would never be built.
    if (built && map == kept)
        return false;
    kept = map;
    return true;
}

// Makes the button and its empty horizontal layout; callers fetch that layout with a cast to
// QHBoxLayout, so its type must not change here. The accessible name has to carry the whole row,
// since the button has no text of its own.
QPushButton *tapRow(QWidget *parent, const QString &objectName, const QString &accessibleName, bool active,
                    std::function<void()> onTap) {
    auto *row = new QPushButton(parent);
    row->setObjectName(objectName);
    row->setFlat(true);
    row->setAccessibleName(accessibleName);
    row->setMinimumHeight(32);
    // A row without an action (a zero figure, a learner without an id) is no button a screen
    // reader offers or a press reaches: it would do nothing.
    const bool live = active && bool(onTap);
    row->setEnabled(live);
    row->setFocusPolicy(live ? Qt::StrongFocus : Qt::NoFocus);
    row->setCursor(live ? Qt::PointingHandCursor : Qt::ArrowCursor);
    row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; background: transparent; }"
                                      "QPushButton:focus { background: rgba(25,118,210,0.08); border-radius: 6px; }"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
    // The row is the context object, so the connection ends with it. The lambda holds its own copy
    // of onTap, which outlives the caller's; whatever onTap captured must live as long as the row.
    if (onTap)
        QObject::connect(row, &QPushButton::clicked, row, [onTap] { onTap(); });
    return row;
}

// Leaves the clicked connection in place: a disabled button simply gives no click to mouse or
// keyboard.
void leadsNowhere(QPushButton *row) {
    row->setEnabled(false);
    row->setFocusPolicy(Qt::NoFocus);
    row->setCursor(Qt::ArrowCursor);
}

QPushButton *dotRow(QWidget *parent, const QString &objectName, const QString &label, const QString &value,
                    const QColor &color, bool tappable, std::function<void()> onTap) {
    // A row that leads nowhere keeps its colours (it is not greyed out) but takes no focus or tap.
    auto *row = tapRow(parent, objectName, label + QStringLiteral(": ") + value, true, tappable ? std::move(onTap) : nullptr);
    if (!tappable)
        leadsNowhere(row);
    auto *layout = static_cast<QHBoxLayout *>(row->layout());
    auto *dot = passive(new QLabel(row));
    // A radius of 5 on a 10 by 10 square makes the square a circle.
    dot->setFixedSize(10, 10);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(color.name()));
    layout->addWidget(dot);
    // The label takes the stretch, which pushes the value and the chevron to the right edge and
    // lines them up down a card.
    layout->addWidget(passive(text(label, row, QStringLiteral("color: #424242;"), QStringLiteral("rowLabel"))), 1);
    layout->addWidget(passive(text(value, row, QStringLiteral("font-weight: 700; color: %1;").arg(ink(color).name()),
                                   QStringLiteral("rowValue"))));
    if (tappable)
        layout->addWidget(passive(MaterialIcons::label(MaterialIcons::chevronRight, 18, QColor(0x9E9E9E), row)));
    row->setProperty("tappable", tappable);
    return row;
}

QWidget *statLine(QWidget *parent, const QString &label, const QString &value, const QColor &color, const QString &objectName) {
    auto *w = new QWidget(parent);
    w->setObjectName(objectName);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 2, 0, 2);
    row->addWidget(text(label, w, QStringLiteral("color: #616161;"), QStringLiteral("statLabel")), 1);
    row->addWidget(text(value, w, QStringLiteral("font-weight: 700; font-size: 16px; color: %1;").arg(ink(color).name()),
                        QStringLiteral("statValue")));
    return w;
}

QLabel *badge(const QString &t, const QColor &background, const QColor &foreground, QWidget *parent, const QString &objectName) {
    auto *l = KitText::plainLabel(t, parent);
    l->setObjectName(objectName);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 2px 8px; font-weight: 600;")
                         .arg(KitColors::css(background), KitColors::css(foreground)));
    return l;
}

QLabel *avatar(const QString &t, const QColor &foreground, const QColor &background, QWidget *parent, int size) {
    auto *l = KitText::plainLabel(t, parent);
    l->setObjectName(QStringLiteral("avatar"));
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(size, size);
    // The first arg call fills %1 and %2 in one go and the second fills the lowest marker left,
    // %3. Half the size as radius gives a circle: 18 for an avatar of 36.
    l->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px; font-weight: 700;")
                         .arg(KitColors::css(background), KitColors::css(foreground))
                         .arg(size / 2));
    return l;
}

QLabel *iconAvatar(char16_t glyph, const QColor &foreground, const QColor &background, QWidget *parent, int size) {
    QLabel *l = avatar(MaterialIcons::glyph(glyph), foreground, background, parent, size);
    // The glyph is a character of the icon font, so the label needs that font to show it as an
    // icon. Its size follows the avatar: 36 gives 36 / 2 + 2 = 20 pixels, which leaves a margin
    // inside the circle.
    l->setFont(MaterialIcons::font(size / 2 + 2));
    return l;
}

QLabel *noGradeData(QWidget *parent) {
    return text(QStringLiteral("No grade-level data available"), parent,
                QStringLiteral("background: #F5F5F5; border-radius: 8px; padding: 16px; color: #757575;"), QStringLiteral("noGradeData"));
}

// An inactive grade passes no callback to tapRow, which is what disables the row. The fraction may
// lie outside 0..1, as the bar limits it when painting.
QPushButton *gradeBar(QWidget *parent, const QString &grade, const QString &valueText, double fraction, bool active,
                      const QColor &barColor, int labelWidth, std::function<void()> onTap) {
    QPushButton *row = tapRow(parent, QStringLiteral("gradeBar"), QStringLiteral("Grade ") + grade + QStringLiteral(": ") + valueText, true,
                              active ? std::move(onTap) : nullptr);
    if (!active)
        row->setFocusPolicy(Qt::NoFocus);
    row->setProperty("tappable", active);
    row->setProperty("drillKey", QStringLiteral("grade_") + grade);
    auto *h = static_cast<QHBoxLayout *>(row->layout());
    // Its own colour: a grade that leads nowhere is a disabled row, whose greyed text is too faint.
    QLabel *label = passive(text(QStringLiteral("Grade ") + grade, row, QStringLiteral("color: #212121;")));
    // The same fixed width in all rows of a block makes the bars start at one x, so their lengths
    // can be compared.
    label->setFixedWidth(labelWidth);
    h->addWidget(label);
    auto *bar = new DashboardBar(fraction, barColor, row, 24);
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // White is only a first choice for a bar more than half filled; at exactly 0.5 the text is
    // dark. DashboardBar checks on painting whether the white text fits on the fill.
    bar->setText(valueText, fraction > 0.5 ? QColor(Qt::white) : QColor(0, 0, 0, 222));
    h->addWidget(bar, 1);
    if (active)
        h->addWidget(passive(MaterialIcons::label(MaterialIcons::chevronRight, 18, QColor(0x9E9E9E), row)));
    return row;
}

// The wanted size must be at least 280 by 240, because std::clamp needs a low bound no greater
// than the high one. For 600 by 500, a window of 500 by 400 gives 450 by 360 and a window of 1000
// by 800 gives the full size; in a window narrower than about 311 the floor of 280 wins over the
// nine tenths.
void fitDialog(QWidget *dialog, QSize wanted) {
    new WindowFit(dialog, [dialog, wanted](QSize window) {
        dialog->setFixedSize(std::clamp(int(window.width() * 0.9), 280, wanted.width()),
                             std::clamp(int(window.height() * 0.9), 240, wanted.height()));
    });
}
} // namespace DashboardParts

// Starts stacked whatever the threshold; the first resize event sets the real direction.
DashboardRow::DashboardRow(int threshold, QWidget *parent, QList<int> stretches)
    : QWidget(parent), m_threshold(threshold), m_layout(new QBoxLayout(QBoxLayout::TopToBottom, this)),
      m_stretches(std::move(stretches)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
}

void DashboardRow::add(QWidget *w) {
    // The count before adding is the new child's index, which picks its stretch; children past the
    // end of the list get 1.
    const int i = m_layout->count();
    m_layout->addWidget(w, m_stretches.value(i, 1), m_side ? Qt::AlignTop : Qt::Alignment());
}

// Applies the current width at once, since a new threshold alone brings no resize event.
void DashboardRow::setThreshold(int threshold) {
    m_threshold = threshold;
    apply(width());
}

void DashboardRow::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    apply(e->size().width());
}

void DashboardRow::apply(int width) {
    // Strictly wider: with a threshold of 900, a width of 900 stacks and 901 goes side by side.
    const bool side = width > m_threshold;
    if (side == m_side && m_layout->direction() == (side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    m_side = side;
    m_layout->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Alignment belongs to the layout items, so children already added must be changed with the
    // direction: at the top when side by side, so that a short card is not stretched to the
    // tallest, and filling their cell when stacked.
    for (int i = 0; i < m_layout->count(); ++i)
        if (QWidget *w = m_layout->itemAt(i)->widget())
            m_layout->setAlignment(w, side ? Qt::AlignTop : Qt::Alignment());
}

DashboardBar::DashboardBar(double fraction, const QColor &fill, QWidget *parent, int height, const QColor &track)
    : QWidget(parent), m_fraction(fraction), m_fill(fill), m_track(track), m_height(height) {
    setObjectName(QStringLiteral("fractionBar"));
    setFixedHeight(height);
    setMinimumWidth(40);
}

// The text does not enter the size hint, so a repaint is enough and no new layout is needed.
void DashboardBar::setText(const QString &text, const QColor &color) {
    m_text = text;
    m_textColor = color;
    setAccessibleName(text);
    update();
}

void DashboardBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // Half the height at most: 4 for a bar 8 high, 6 for one 24 high.
    const double radius = std::min(r.height() / 2, 6.0);
    p.setPen(Qt::NoPen);
    p.setBrush(m_track);
    p.drawRoundedRect(r, radius, radius);
    const double f = dashboard_parts_detail::within(m_fraction);
    if (f > 0) {
        p.setBrush(m_fill);
        p.drawRoundedRect(QRectF(r.left(), r.top(), r.width() * f, r.height()), radius, radius);
    }
    if (!m_text.isEmpty()) {
        QFont font = p.font();
        font.setBold(true);
        // Leaves 5 pixels above and below in a tall bar: 24 gives 14. The floor of 9 keeps the
        // text legible in a low one.
        font.setPixelSize(std::max(9, m_height - 10));
        p.setFont(font);
        QRectF box = r.adjusted(4, 0, -6, 0);
        QColor pen = m_textColor;
        // A text that does not read on the track (white over a bar more than half filled) ends
        // where the fill ends: at the track's end it stood white on light grey, unreadable, for
        // every bar short of the longest. When the fill is too short to hold it, it goes dark.
        const QColor dark(0x21, 0x21, 0x21);
        if (KitColors::contrastRatio(m_textColor, m_track) < 3.0) {
            // In a bar 200 wide filled to 0.6 the text may end at 120 - 6 = 114; a text 30 wide
            // then starts at 84 and fits. At 0.1 the limit is 14, the text would start at -16, and
            // it stays at the track's end in dark.
            const double fillRight = r.left() + r.width() * f - 6;
            if (fillRight - QFontMetricsF(font).horizontalAdvance(m_text) >= box.left()) {
                box.setRight(fillRight);
                // White on a light fill (orange, light red) reads at 2.2 to 3.7:1: dark there.
                if (KitColors::contrastRatio(m_textColor, m_fill) < 4.5 &&
                    KitColors::contrastRatio(dark, m_fill) > KitColors::contrastRatio(m_textColor, m_fill))
                    pen = dark;
            } else {
                pen = QColor(0, 0, 0, 222);
            }
        }
        p.setPen(pen);
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, m_text);
    }
}

DashboardRing::DashboardRing(double fraction, const QColor &color, const QString &centre, QWidget *parent, int size)
    : QWidget(parent), m_fraction(fraction), m_color(color), m_centre(centre) {
    setObjectName(QStringLiteral("progressRing"));
    setFixedSize(size, size);
    setAccessibleName(centre);
}

void DashboardRing::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double pen = 8;
    // The pen straddles the line it draws, so half its width and one spare pixel are taken off
    // each side, 5 in all: a ring of 84 draws an ellipse of 74 without clipping.
    const QRectF r = QRectF(rect()).adjusted(pen / 2 + 1, pen / 2 + 1, -pen / 2 - 1, -pen / 2 - 1);
    QColor track = m_color;
    track.setAlphaF(0.15);
    p.setPen(QPen(track, pen));
    p.drawEllipse(r);
    const double f = dashboard_parts_detail::within(m_fraction);
    // At zero the arc is left out, as its round caps would still show a dot at the top.
    if (f > 0) {
        p.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: 90 * 16 is
        // twelve o'clock and a negative span runs clockwise. A fraction of 0.25 gives -1440, a
        // quarter turn.
        p.drawArc(r, 90 * 16, -int(std::round(f * 360 * 16)));
    }
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(std::max(10, height() / 5));
    p.setFont(font);
    p.setPen(DashboardParts::ink(m_color)); // the plain colour (blue, orange) read at 2.2 to 3.1:1 on white
    p.drawText(rect(), Qt::AlignCenter, m_centre);
}
