/*
 * Draws a raster map and its overlays around one piece of state, the camera (m_center and m_zoom),
 * which toScreen and toGeo read to turn places into widget pixels and back. Drag, wheel, pinch,
 * keys and moveCamera change it and end in cameraChanged, which moves the widget markers, asks for
 * a repaint and emits cameraMoved. Painting runs from background through tiles, lines, painter
 * markers and attribution to the focus ring; widget markers are child widgets, so they lie above
 * all of that. The zoom may be fractional while tiles come at whole levels, so tiles are drawn
 * scaled.
 */
#include "widgets/map/k_tile_map.h"

#include "widgets/kit_accessibility.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QSet>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "utils/map/tile_fetcher.h"
#include "widgets/style/app_style.h"

KTileMap::KTileMap(Options options, TileFetcher *fetcher, QWidget *parent)
    : QWidget(parent), m_o(std::move(options)), m_fetcher(fetcher ? fetcher : TileFetcher::shared()), m_center(m_o.center) {
    // Limits given the wrong way round are swapped, as std::clamp is undefined when its lower
    // bound exceeds the upper.
    if (m_o.maxZoom < m_o.minZoom)
        std::swap(m_o.minZoom, m_o.maxZoom);
    m_zoom = std::clamp(m_o.zoom, m_o.minZoom, m_o.maxZoom);
    m_attribution = m_o.attribution.isEmpty() ? TileFetcher::settingsAttribution() : m_o.attribution;
    setAccessibleName(QStringLiteral("Map"));
    KitAccessibility::setRole(this, QAccessible::Canvas); // painted tiles, moved with the keys
    setAccessibleDescription(m_attribution);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    // Qt no longer clears the widget before a paint, so paintEvent must cover the whole rectangle
    // itself; its background fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (m_fetcher)
        connect(m_fetcher, &TileFetcher::tileReady, this, [this](const TileKey &k) {
            if (k.z == tileZoom())
                update();
        });
}

// Nearest whole level, so a tile is scaled by about 0.71 to 1.41: zoom 6.4 draws level 6 enlarged,
// 6.5 draws level 7 shrunk. The bounds also keep 1 << z within an int.
int KTileMap::tileZoom() const { return std::clamp(int(std::lround(m_zoom)), 0, 22); }

// World pixels measured from the camera's, then shifted by half the widget: in a 400 x 300 map the
// centre lands on (200, 150). toGeo undoes the same shift, so the two must change together.
QPointF KTileMap::toScreen(const GeoPoint &p) const {
    const QPointF c = WebMercator::project(m_center, m_zoom);
    return WebMercator::project(p, m_zoom) - c + QPointF(width() / 2.0, height() / 2.0);
}

GeoPoint KTileMap::toGeo(const QPointF &pos) const {
    const QPointF c = WebMercator::project(m_center, m_zoom);
    return WebMercator::unproject(c + pos - QPointF(width() / 2.0, height() / 2.0), m_zoom);
}

QList<TileKey> KTileMap::visibleTiles() const {
    const int z = tileZoom();
    const double scale = std::pow(2.0, m_zoom - z); // screen pixels per tile pixel
    const double tile = WebMercator::kTileSize * scale;
    const QPointF c = WebMercator::project(m_center, m_zoom);
    const QPointF topLeft = c - QPointF(width() / 2.0, height() / 2.0);
    const int n = 1 << z;
    // The last covered pixel is width() - 1, so an edge that falls exactly on a tile border asks
    // for no extra column: from 0, 512 pixels of 256-pixel tiles give columns 0 and 1. Rows are
    // cut at the poles, while columns may run past either side.
    const int x0 = int(std::floor(topLeft.x() / tile)), x1 = int(std::floor((topLeft.x() + width() - 1) / tile));
    const int y0 = std::max(0, int(std::floor(topLeft.y() / tile))), y1 = std::min(n - 1, int(std::floor((topLeft.y() + height() - 1) / tile)));
    QList<TileKey> out;
    // Columns wrap around the world: with n = 8, column -1 becomes 7. Stopping after n columns
    // keeps a key from being listed twice when the view is wider than the world.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1 && x - x0 < n; ++x)
            out.append({z, ((x % n) + n) % n, y});
    return out;
}

void KTileMap::moveCamera(const GeoPoint &center, double zoom) {
    // A point that is not a place (a bad reply) leaves the camera where it is.
    if (std::isfinite(center.lat) && std::isfinite(center.lng))
        m_center = {std::clamp(center.lat, -WebMercator::kMaxLatitude, WebMercator::kMaxLatitude), center.lng};
    // The two checks are separate, so a bad zoom still lets a good centre through. Listeners hear
    // cameraMoved even when neither value was taken.
    if (std::isfinite(zoom))
        m_zoom = std::clamp(zoom, m_o.minZoom, m_o.maxZoom);
    cameraChanged();
}

// Camera changes made after construction pass through here, which keeps the longitude in range
// (190 becomes -170) and the widget markers in step with the painted map.
void KTileMap::cameraChanged() {
    // Into -180..180 in one step: subtracting 360 at a time never ends for a huge longitude.
    m_center.lng = std::remainder(m_center.lng, 360.0);
    placeWidgets();
    update();
    emit cameraMoved(m_center, m_zoom);
}

int KTileMap::addMarker(const GeoPoint &at, QWidget *widget) {
    // Markers and lines draw their ids from the same counter, so an id names one or the other and
    // is not handed out again after a removal.
    const int id = m_nextId++;
    if (widget) {
        widget->setParent(this);
        widget->show();
    }
    m_markers.insert(id, {at, widget, widget ? widget->sizeHint() : QSize(), {}});
    m_markerOrder << id;
    placeWidgets();
    return id;
}

int KTileMap::addMarker(const GeoPoint &at, QSize size, MarkerPainter painter) {
    const int id = m_nextId++;
    m_markers.insert(id, {at, nullptr, size, std::move(painter)});
    m_markerOrder << id;
    update();
    return id;
}

void KTileMap::moveMarker(int id, const GeoPoint &at) {
    auto it = m_markers.find(id);
    if (it == m_markers.end())
        return;
    it->at = at;
    placeWidgets();
    update();
}

void KTileMap::removeMarker(int id) {
    // For an unknown id take() returns an empty marker, which makes the call harmless. The widget
    // is held by a QPointer, so one already deleted elsewhere reads as null here.
    const Marker m = m_markers.take(id);
    m_markerOrder.removeAll(id);
    if (m.widget)
        m.widget->deleteLater();
    update();
}

int KTileMap::addLine(const QList<GeoPoint> &points, const QColor &color, double width) {
    const int id = m_nextId++;
    m_lines.insert(id, {points, color, width});
    update();
    return id;
}

void KTileMap::removeLine(int id) {
    m_lines.remove(id);
    update();
}

void KTileMap::clearLayers() {
    // Walks a copy, because removeMarker takes ids out of m_markerOrder during the loop.
    for (int id : QList<int>(m_markerOrder))
        removeMarker(id);
    m_lines.clear();
    update();
}

void KTileMap::placeWidgets() {
    for (int id : m_markerOrder) {
        Marker &m = m_markers[id];
        if (!m.widget)
            continue;
        // A widget that already has a size keeps it; the size hint serves only until then.
        const QSize s = m.widget->size().isValid() && !m.widget->size().isEmpty() ? m.widget->size() : m.widget->sizeHint();
        const QPointF at = toScreen(m.at);
        // A marker without a place (no coordinates in a reply) is hidden until it has one: placed,
        // it stood in the map's corner as if it were there.
        if (!std::isfinite(at.x()) || !std::isfinite(at.y())) {
            // Only a widget that was showing is marked unplaced, so one its owner had hidden is
            // not shown later by the map. isVisibleTo also answers rightly while the map itself is
            // not yet on screen.
            if (m.widget->isVisibleTo(this)) {
                m.widget->hide();
                m.unplaced = true;
            }
            continue;
        }
        if (m.unplaced) {
            m.widget->show();
            m.unplaced = false;
        }
        m.widget->setGeometry(QRect(QPoint(int(std::lround(at.x() - s.width() / 2.0)), int(std::lround(at.y() - s.height() / 2.0))), s));
        // Raising each in the order added leaves the latest on top.
        m.widget->raise();
    }
}

void KTileMap::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), m_o.background);
    const int z = tileZoom();
    const double scale = std::pow(2.0, m_zoom - z);
    const double tile = WebMercator::kTileSize * scale;
    const QPointF topLeft = WebMercator::project(m_center, m_zoom) - QPointF(width() / 2.0, height() / 2.0);
    const int n = 1 << z;
    QSet<TileKey> wanted;
    // Smoothing is needed only when tiles are scaled; at a whole zoom they are drawn pixel for
    // pixel.
    p.setRenderHint(QPainter::SmoothPixmapTransform, std::abs(scale - 1.0) > 1e-6);
    const int x0 = int(std::floor(topLeft.x() / tile));
    for (const TileKey &k : visibleTiles()) {
        wanted.insert(k);
        if (!m_fetcher)
            continue;
        const QImage img = m_fetcher->tile(k);
        if (img.isNull())
            continue;
        // Unwrapped column: the one at or after the first visible column that maps to k.x.
        int x = x0 + (((k.x - x0) % n) + n) % n;
        // With 256-pixel tiles and a left edge at world x -100, column -1 starts at -256 + 100 =
        // -156. toAlignedRect then rounds outwards, so fractional tile sizes leave no seams
        // between neighbours.
        const QRectF target(x * tile - topLeft.x(), k.y * tile - topLeft.y(), tile, tile);
        p.drawImage(target.toAlignedRect(), img);
    }
    // Comes after the loop, when the set holds every key in view, including those whose image has
    // not arrived.
    if (m_fetcher)
        m_fetcher->keepOnly(wanted);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Line &l : std::as_const(m_lines)) {
        // A point that is not a place (a reply without its coordinates) is left out and its
        // neighbours joined: the painter drops a whole line with one such point in it.
        QPolygonF poly;
        for (const GeoPoint &g : l.points)
            if (const QPointF at = toScreen(g); std::isfinite(at.x()) && std::isfinite(at.y()))
                poly << at;
        if (poly.size() < 2)
            continue;
        p.setPen(QPen(l.color, l.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(poly);
    }
    for (int id : m_markerOrder) {
        const Marker &m = m_markers[id];
        if (!m.painter)
            continue;
        const QPointF at = toScreen(m.at);
        const QRectF r(at.x() - m.size.width() / 2.0, at.y() - m.size.height() / 2.0, m.size.width(), m.size.height());
        if (!r.intersects(QRectF(rect())))
            continue;
        // A marker's painter may change pen, transform or clipping; restoring keeps that from the
        // next marker and the attribution.
        p.save();
        m.painter(p, r);
        p.restore();
    }
    if (!m_attribution.isEmpty()) {
        QFont f = KTextStyle{.size = 10}.font();
        p.setFont(f);
        const QFontMetricsF fm(f);
        // Eliding on the left keeps the end of a long attribution, and the 8 pixels taken off are
        // the box's side padding.
        const QString text = fm.elidedText(m_attribution, Qt::ElideLeft, width() - 8);
        const QRectF box(width() - fm.horizontalAdvance(text) - 8, height() - fm.height() - 4, fm.horizontalAdvance(text) + 8, fm.height() + 4);
        p.fillRect(box, QColor(255, 255, 255, 200));
        p.setPen(QColor(0x33, 0x33, 0x33));
        p.drawText(box, Qt::AlignCenter, text);
    }
    // The keys move the map once it has the focus: it is ringed then, as the calendar's cursor is.
    if (hasFocus()) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
        const QRect ring = rect().adjusted(1, 1, -2, -2);
        // A solid white line under dark dashes shows on light and dark tiles alike.
        p.setPen(QPen(Qt::white, 3));
        p.drawRect(ring);
        p.setPen(QPen(QColor(0x21, 0x21, 0x21), 1.5, Qt::DashLine));
        p.drawRect(ring);
    }
}

void KTileMap::focusInEvent(QFocusEvent *e) {
    update();
    QWidget::focusInEvent(e);
}

void KTileMap::focusOutEvent(QFocusEvent *e) {
    update();
    QWidget::focusOutEvent(e);
}

// The camera centre stays in the middle of the widget, so a new size shifts every marker's pixel
// position.
void KTileMap::resizeEvent(QResizeEvent *) { placeWidgets(); }

void KTileMap::showEvent(QShowEvent *) {
    if (m_ready)
        return;
    // Waits for the event loop so that a layout can give the map its size first. Several shows may
    // queue this, hence the second look at m_ready; with no size yet, a later show tries again.
    QTimer::singleShot(0, this, [this] {
        if (m_ready || width() <= 0 || height() <= 0)
            return;
        m_ready = true;
        emit ready();
    });
}

void KTileMap::zoomAround(const QPointF &pos, double newZoom) {
    newZoom = std::clamp(newZoom, m_o.minZoom, m_o.maxZoom);
    // At a zoom limit nothing moves, and no cameraMoved is sent.
    if (std::abs(newZoom - m_zoom) < 1e-9)
        return;
    // The place under the pointer stays under the pointer.
    const GeoPoint under = toGeo(pos);
    const QPointF world = WebMercator::project(under, newZoom);
    m_zoom = newZoom;
    // In a 400-pixel-wide map with the pointer at x 300 over world x 1000, the centre becomes 1000
    // - 300 + 200 = 900, which puts that place back at 300.
    m_center = WebMercator::unproject(world - pos + QPointF(width() / 2.0, height() / 2.0), m_zoom);
    cameraChanged();
}

// The delta is how far the picture moves, so the centre goes the opposite way. It is held between
// the poles vertically, while sideways it may leave the world, as cameraChanged wraps it.
void KTileMap::panBy(const QPointF &delta) {
    const QPointF c = WebMercator::project(m_center, m_zoom) - delta;
    const double size = WebMercator::worldSize(m_zoom);
    m_center = WebMercator::unproject(QPointF(c.x(), std::clamp(c.y(), 0.0, size)), m_zoom);
    cameraChanged();
}

void KTileMap::wheelEvent(QWheelEvent *e) {
    // A mouse wheel turns 120 a notch; a touchpad or a fine wheel sends a few at a time, which add
    // up to a zoom step. A turn the other way starts again from there.
    const int angle = e->angleDelta().y();
    if (angle != 0 && (angle > 0) != (m_wheelAngle > 0))
        m_wheelAngle = 0;
    m_wheelAngle += angle;
    const int steps = m_wheelAngle / 120;
    if (steps != 0) {
        // The remainder is kept: three turns of 50 make 150, which gives one step and leaves 30
        // towards the next.
        m_wheelAngle -= steps * 120;
        zoomAround(e->position(), std::round(m_zoom) + steps);
    }
    e->accept();
}

bool KTileMap::event(QEvent *e) {
    // A pinch on a touchpad zooms around the fingers, by as much as they spread.
    if (e->type() == QEvent::NativeGesture) {
        auto *g = static_cast<QNativeGestureEvent *>(e);
        if (g->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is the relative growth: 0.1 gives a factor of 1.1, about 0.14 of
            // a zoom level. A factor of zero or less has no usable logarithm and is dropped.
            const double factor = 1 + g->value();
            if (std::isfinite(factor) && factor > 0)
                zoomAround(g->position(), m_zoom + std::log2(factor));
            e->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

void KTileMap::mousePressEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton)
        m_dragFrom = e->position();
}

void KTileMap::mouseMoveEvent(QMouseEvent *e) {
    if (!m_dragFrom)
        return;
    panBy(e->position() - *m_dragFrom);
    // Each move pans by the distance since the last one, so the starting point has to follow the
    // pointer or earlier distances would be added again.
    m_dragFrom = e->position();
}

void KTileMap::mouseReleaseEvent(QMouseEvent *) { m_dragFrom.reset(); }

void KTileMap::keyPressEvent(QKeyEvent *e) {
    switch (e->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAround(QPointF(width() / 2.0, height() / 2.0), std::round(m_zoom) + 1);
        break;
    case Qt::Key_Minus:
        zoomAround(QPointF(width() / 2.0, height() / 2.0), std::round(m_zoom) - 1);
        break;
    case Qt::Key_Left:
        // The picture moves right, which brings the west into view; the other arrows work
        // likewise.
        panBy({64, 0});
        break;
    case Qt::Key_Right:
        panBy({-64, 0});
        break;
    case Qt::Key_Up:
        panBy({0, 64});
        break;
    case Qt::Key_Down:
        panBy({0, -64});
        break;
    default:
        QWidget::keyPressEvent(e);
    }
}
