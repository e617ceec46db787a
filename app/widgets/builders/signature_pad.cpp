#include "widgets/builders/signature_pad.h"

#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <limits>

namespace signature_pad_detail {
void drawStrokes(QPainter &p, const QList<QPolygonF> &strokes, qreal width) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const QPolygonF &s : strokes) {
        if (s.size() == 1)
            p.drawPoint(s.first());
        else
            p.drawPolyline(s);
    }
}
} // namespace signature_pad_detail

SignaturePad::SignaturePad(QWidget *parent) : QWidget(parent) {
    setMinimumHeight(300);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::CrossCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A screen reader found an unnamed area here.
    setAccessibleName(QStringLiteral("Signature pad"));
    setAccessibleDescription(QStringLiteral("Draw the signature with the mouse, a pen or a finger"));
}

SignaturePad::SignaturePad(qreal strokeWidth, QColor background, QWidget *parent) : SignaturePad(parent) {
    m_penWidth = strokeWidth;
    m_background = background;
    setAttribute(Qt::WA_OpaquePaintEvent, background.alpha() == 255);
}

void SignaturePad::clear() {
    m_strokes.clear();
    update();
    Q_EMIT changed();
}

void SignaturePad::addStroke(const QPolygonF &points) {
    if (points.isEmpty())
        return;
    m_strokes.append(points);
    update();
    Q_EMIT changed();
}

std::optional<QByteArray> SignaturePad::toPngBytes() const {
    if (m_strokes.isEmpty())
        return std::nullopt;
    // Taken over every point: a rectangle's union passes over a stroke that is a single dot (the
    // dot of an "i", a full stop), which was then cut out of the picture.
    qreal left = std::numeric_limits<qreal>::max(), top = left, right = std::numeric_limits<qreal>::lowest(), bottom = right;
    for (const QPolygonF &s : m_strokes)
        for (const QPointF &pt : s) {
            left = std::min(left, pt.x());
            top = std::min(top, pt.y());
            right = std::max(right, pt.x());
            bottom = std::max(bottom, pt.y());
        }
    if (left > right)
        return std::nullopt; // strokes without points
    const QRectF extent(QPointF(left, top), QPointF(right, bottom));
    const int w = qCeil(extent.width() + 2 * m_penWidth);
    const int h = qCeil(extent.height() + 2 * m_penWidth);
    QImage img(qMax(1, w), qMax(1, h), QImage::Format_ARGB32);
    img.fill(m_background);
    {
        QPainter p(&img);
        p.translate(m_penWidth - extent.left(), m_penWidth - extent.top());
        signature_pad_detail::drawStrokes(p, m_strokes, m_penWidth);
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, "PNG"))
        return std::nullopt;
    return bytes;
}

void SignaturePad::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (m_background.alpha() > 0)
        p.fillRect(rect(), m_background);
    signature_pad_detail::drawStrokes(p, m_strokes, m_penWidth);
}

void SignaturePad::mousePressEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton)
        return;
    m_drawing = true;
    m_strokes.append(QPolygonF{e->position()});
    update();
}

void SignaturePad::mouseMoveEvent(QMouseEvent *e) {
    if (!m_drawing || m_strokes.isEmpty())
        return;
    m_strokes.last().append(e->position());
    update();
}

void SignaturePad::mouseReleaseEvent(QMouseEvent *e) {
    if (!m_drawing)
        return;
    m_drawing = false;
    if (!m_strokes.isEmpty() && m_strokes.last().last() != e->position())
        m_strokes.last().append(e->position());
    update();
    Q_EMIT changed();
}
