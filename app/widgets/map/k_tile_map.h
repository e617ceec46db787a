#pragma once
// A slippy raster tile map: 256-pixel tiles by the {z}/{x}/{y} template of the tile host setting,
// the host's attribution, a camera (centre and zoom within limits), wheel zoom at the pointer and
// drag to pan, touchpad scrolling and pinching, a ready signal, a marker layer (widgets or painters at a latitude/longitude) and a
// line layer. Without network the cached tiles and the plain background show.
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "utils/map/web_mercator.h"

class TileFetcher;

class KTileMap : public QWidget {
    Q_OBJECT
public:
    struct Options {
        GeoPoint center;
        double zoom = 6;
        double minZoom = 3;
        double maxZoom = 18;
        QColor background = QColor(0xE0, 0xE0, 0xE0);
        QString attribution; // empty: the setting "map_tile_attribution"
    };
    using MarkerPainter = std::function<void(QPainter &, const QRectF &)>;

    // Without a fetcher the program's shared one is used.
    explicit KTileMap(Options options, TileFetcher *fetcher = nullptr, QWidget *parent = nullptr);
    GeoPoint center() const { return m_center; }
    double zoom() const { return m_zoom; }
    void moveCamera(const GeoPoint &center, double zoom);
    void moveCamera(const GeoPoint &center) { moveCamera(center, m_zoom); }
    bool isReady() const { return m_ready; }

    QPointF toScreen(const GeoPoint &p) const;
    GeoPoint toGeo(const QPointF &pos) const;
    // The tiles the current view covers, at the tile zoom level.
    QList<TileKey> visibleTiles() const;

    // Markers are drawn in the order added (later ones on top), centred on their point.
    int addMarker(const GeoPoint &at, QWidget *widget);
    int addMarker(const GeoPoint &at, QSize size, MarkerPainter painter);
    void moveMarker(int id, const GeoPoint &at);
    void removeMarker(int id);
    int addLine(const QList<GeoPoint> &points, const QColor &color, double width = 4);
    void removeLine(int id);
    void clearLayers();

signals:
    // Once, when the map is first shown with a size.
    void ready();
    void cameraMoved(const GeoPoint &center, double zoom);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void wheelEvent(QWheelEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    bool event(QEvent *e) override;

private:
    struct Marker {
        GeoPoint at;
        QPointer<QWidget> widget;
        QSize size;
        MarkerPainter painter;
        bool unplaced = false; // hidden by the map for want of a place
    };
    struct Line {
        QList<GeoPoint> points;
        QColor color;
        double width;
    };
    int tileZoom() const;
    void placeWidgets();
    void zoomAround(const QPointF &pos, double newZoom);
    void panBy(const QPointF &delta);
    void cameraChanged();

    Options m_o;
    QPointer<TileFetcher> m_fetcher;
    GeoPoint m_center;
    double m_zoom;
    bool m_ready = false;
    QHash<int, Marker> m_markers;
    QList<int> m_markerOrder;
    QHash<int, Line> m_lines;
    int m_nextId = 1;
    std::optional<QPointF> m_dragFrom;
    int m_wheelAngle = 0; // scrolled since the last whole zoom step (a touchpad scrolls in small steps)
    QString m_attribution;
};
