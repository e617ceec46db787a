/*
 * Builds a photo card from stacked child widgets and turns mouse, keyboard and context-menu events
 * on it into tap or hold callbacks. KCardName creates the layers from back to front: the face with
 * the photo, the placeholder, the overlay with band, texts and border, then the marker. Face and
 * overlay read the owner's fields each time they paint, and the face's paint also decides whether
 * the placeholder shows. Mouse events reach KCardName through an event filter on the face, where
 * m_pressTimer and m_longPressed tell a tap from a hold.
 */
#include "widgets/cards/k_card_name.h"

#include "widgets/kit_accessibility.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include "core/clock.h"
#include "widgets/input/person_list_view.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/safe_image.h"

namespace k_card_name_detail {
QPainterPath roundedPath(const QRectF &r, qreal radius) {
    QPainterPath p;
    p.addRoundedRect(r, radius, radius);
    return p;
}
} // namespace k_card_name_detail

// The drawn face of the card: its white ground and the photo.
class KCardNameFace : public QWidget {
public:
    KCardNameFace(KCardName *owner) : QWidget(owner), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent *) override {
        using namespace k_card_name_detail;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF r = QRectF(rect());
        p.fillPath(roundedPath(r, 12), Qt::white);

        // The photo callback may run after this face is gone, so it holds a guarded pointer; its
        // repaint asks for the photo again.
        QPointer<KCardNameFace> self(this);
        const QPixmap photo = SafeImage::trueColoursIn(PersonListView::photoFor(m_owner->m_imageUrl, [self] {
                                                           if (self)
                                                               self->update();
                                                       }),
                                                       this);
        if (m_owner->m_placeholder)
            m_owner->m_placeholder->setVisible(photo.isNull());
        p.save();
        // One pixel in from the edge, with the radius reduced to match: the border, at least 2
        // wide, covers the rim left white.
        p.setClipPath(roundedPath(r.adjusted(1, 1, -1, -1), 11));
        if (!photo.isNull()) {
            // Fills the card and crops the excess evenly: a 300x300 photo on a 150x200 card
            // becomes 200x200, drawn from x = -25, so 25 px are lost on each side.
            const QSize s = photo.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            p.drawPixmap(QRectF((width() - s.width()) / 2.0, (height() - s.height()) / 2.0, s.width(), s.height()), photo,
                         QRectF(photo.rect()));
        }
        p.restore();
    }

private:
    KCardName *m_owner;
};

// The band, texts and border, painted above the placeholder so a stand-in picture never hides the name.
class KCardNameOverlay : public QWidget {
public:
    // Takes the face's size once, so the face must have its geometry before the overlay is made.
    // Mouse events pass through to the face, where the filter listens.
    KCardNameOverlay(KCardName *owner, QWidget *face) : QWidget(face), m_owner(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(face->rect());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        using namespace k_card_name_detail;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        // The band over the lower two thirds, fading from clear to dark.
        const qreal bandH = m_owner->bandHeight();
        const QRectF band(r.left(), r.bottom() - bandH, r.width(), bandH);
        QLinearGradient g(band.topLeft(), band.bottomLeft());
        g.setColorAt(0, QColor(0, 0, 0, 0));
        g.setColorAt(0.4, QColor(0, 0, 0, 102));
        g.setColorAt(1, QColor(0, 0, 0, 230));
        QPainterPath bandPath;
        bandPath.setFillRule(Qt::WindingFill); // the two shapes overlap: their union
        bandPath.addRoundedRect(band, 11, 11);
        // Squares off the band's upper corners, leaving only the lower ones rounded like the card.
        bandPath.addRect(QRectF(band.left(), band.top(), band.width(), 12));
        p.fillPath(bandPath.simplified().intersected(roundedPath(r, 11)), g);

        // Lines from the lower left, the first one larger.
        QList<QPair<QString, QFont>> lines;
        for (int i = 0; i < m_owner->m_lines.size(); ++i) {
            const QFont f = KTextStyle{QString(), Qt::white, i == 0 ? 16.0 : 14.0, i == 0 ? 600 : 400}.font();
            lines.append({m_owner->m_lines[i].value(QStringLiteral("desc")), f});
        }
        // Stacks the lines upwards from 12 px above the bottom, last line first; y is the bottom
        // edge of the line being drawn. On a 200 px card with a 17 px line height, the last line
        // spans 171 to 188 and the one above ends at 167.
        qreal y = r.bottom() - 12;
        for (int i = int(lines.size()) - 1; i >= 0; --i) {
            const QFontMetricsF fm(lines[i].second);
            const QRectF tr(r.left() + 12, y - fm.height(), r.width() - 24, fm.height());
            const QString text = fm.elidedText(lines[i].first, Qt::ElideRight, tr.width());
            p.setFont(lines[i].second);
            p.setPen(QColor(0, 0, 0, 160));
            p.drawText(tr.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter, text);
            p.setPen(Qt::white);
            p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, text);
            y -= fm.height() + 4;
        }
        const int bw = m_owner->borderWidth();
        p.setPen(QPen(m_owner->m_border, bw));
        p.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so the path moves in by half the width: a 6 px border is
        // inset by 3 and stays inside the widget.
        p.drawRoundedRect(r.adjusted(bw / 2.0, bw / 2.0, -bw / 2.0, -bw / 2.0), 12, 12);
    }

private:
    KCardName *m_owner;
};

KCardName::KCardName(const QColor &borderColor, const QList<QMap<QString, QString>> &lines, const QString &imageUrl,
                     QWidget *placeholder, KCardNameOptions options, QWidget *parent)
    : QWidget(parent), m_border(borderColor), m_lines(lines), m_imageUrl(imageUrl), m_o(std::move(options)) {
    setObjectName(QStringLiteral("kCardName"));
    m_margin = m_o.margin.value_or(QMargins(4, 0, 4, 0));
    const QSize cardSize(qRound(m_o.widthCard), qRound(m_o.heightCard));
    // The margins are added around the card: 150x200 with the default margins makes a widget of
    // 158x200.
    setFixedSize(cardSize + QSize(m_margin.left() + m_margin.right(), m_margin.top() + m_margin.bottom()));
    m_card = new KCardNameFace(this);
    m_card->setGeometry(QRect(QPoint(m_margin.left(), m_margin.top()), cardSize));
    auto *shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 26));
    m_card->setGraphicsEffect(shadow);
    m_card->installEventFilter(this);
    m_card->setCursor(Qt::PointingHandCursor);
    // The lines are painted: the card is read by them and pressed by the keyboard as by a tap.
    m_card->setAccessibleName(lineTexts().join(QStringLiteral(", ")));
    // Runs a copy of the callback, so the function being executed outlives a card that its own
    // call destroys.
    KitAccessibility::setPressable(m_card, [this] {
        if (const auto click = m_o.onClick)
            click();
    });

    m_placeholder = placeholder;
    if (placeholder) {
        placeholder->setParent(m_card);
        // A stand-in narrower than the card (a logo) sits in its middle.
        const QRect area = m_card->rect().adjusted(borderWidth(), borderWidth(), -borderWidth(), -borderWidth());
        // The maximum size caps the placeholder: with a 2 px border on a 150x200 card the area is
        // 146x196, and an 80x80 logo lands at (35, 60). One without a maximum fills the area.
        placeholder->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter,
                                                     area.size().boundedTo(placeholder->maximumSize()), area));
        placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
        placeholder->lower();
        // setParent() hides a widget, so it has to be shown again.
        placeholder->show();
    }
    (new KCardNameOverlay(this, m_card))->show();
    if (m_o.attendence) {
        m_marker = iconWithBorder(*m_o.attendence, m_card);
        m_marker->move(m_card->width() - 8 - m_marker->width(), 8);
        m_marker->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_marker->show();
    }
    m_pressTimer = Clock::createTimer(this, kLongPressMs, true);
    connect(m_pressTimer, &ClockTimer::timeout, this, [this] {
        // Set before the callback runs, so the release that ends this hold is not taken as a tap,
        // even when there is no hold callback.
        m_longPressed = true;
        if (m_o.onLongPress)
            m_o.onLongPress();
    });
}

QWidget *KCardName::iconWithBorder(const QColor &color, QWidget *parent) {
    auto *badge = new QLabel(parent);
    badge->setObjectName(QStringLiteral("attendanceMarker"));
    badge->setProperty("markerColor", color);
    // The fixed size is also what the constructor uses to place the marker: on a 150 px card its
    // left edge is 150 - 8 - 32 = 110.
    badge->setFixedSize(32, 32); // 24 icon with 4 around it
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(MaterialIcons::pixmap(MaterialIcons::removeCircle, 24, color, badge->devicePixelRatioF()));
    badge->setStyleSheet(QStringLiteral("background: white; border-radius: 16px;"));
    auto *shadow = new QGraphicsDropShadowEffect(badge);
    shadow->setBlurRadius(4);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 26));
    badge->setGraphicsEffect(shadow);
    return badge;
}

// Compares alpha too, so the same green with another opacity gets the thin border. The
// placeholder's area depends on this width as well.
int KCardName::borderWidth() const { return m_border.rgba() == KitColors::chosenGreen.rgba() ? 6 : 2; }
qreal KCardName::bandHeight() const { return m_o.heightCard / 1.5; }

QStringList KCardName::lineTexts() const {
    QStringList out;
    for (const auto &m : m_lines)
        out << m.value(QStringLiteral("desc"));
    return out;
}

QSize KCardName::sizeHint() const { return size(); }

bool KCardName::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_card)
        return QWidget::eventFilter(watched, event);
    // The press-and-hold is not the mouse's alone: a right click or the menu key, and Shift+Enter
    // or Shift+Space (as the news cards take it), run it too. Enter and Space alone are the tap.
    if (m_o.onLongPress) {
        bool hold = event->type() == QEvent::ContextMenu;
        if (event->type() == QEvent::KeyPress) {
            const auto *k = static_cast<QKeyEvent *>(event);
            // Auto-repeat is ignored, so keeping the keys down does not run the hold again and
            // again.
            hold = (k->modifiers() & Qt::ShiftModifier) && !k->isAutoRepeat() &&
                   (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Space);
        }
        if (hold) {
            event->accept();
            const std::function<void()> longPress = m_o.onLongPress; // it may rebuild the cards
            longPress();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        m_longPressed = false;
        m_pressTimer->start();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // Must be read before stop(), which would make every release look long. Released after 200
        // ms, the timer is still active and it is a tap; after 600 ms it has fired and it is not.
        // A double click's second press arrives as another event type and starts no timer, so its
        // release is no second tap.
        const bool wasLong = m_longPressed || !m_pressTimer->isActive();
        m_pressTimer->stop();
        // Sliding off the card before letting go cancels the tap.
        if (!wasLong && m_card->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()) && m_o.onClick)
            m_o.onClick();
        m_longPressed = false;
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
