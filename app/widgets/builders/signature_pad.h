#pragma once
// A drawing pad for one handwritten signature: black strokes 3 px wide, exported as a PNG of
// the strokes only (their extent plus the pen width at each side) on the grey 0xFFCBD0D6. A pad
// may be given another pen width and background (a transparent one exports no background).
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPolygonF>
#include <QWidget>
#include <optional>

class SignaturePad : public QWidget {
    Q_OBJECT
public:
    explicit SignaturePad(QWidget *parent = nullptr);
    SignaturePad(qreal strokeWidth, QColor background, QWidget *parent = nullptr);

    bool isEmpty() const { return m_strokes.isEmpty(); }
    void clear();
    void addStroke(const QPolygonF &points);
    const QList<QPolygonF> &strokes() const { return m_strokes; }
    // The PNG bytes of the strokes; nothing when there is no stroke or encoding fails.
    std::optional<QByteArray> toPngBytes() const;

    static constexpr qreal penWidth = 3;
    static constexpr QRgb exportBackground = 0xFFCBD0D6;

Q_SIGNALS:
    void changed();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QList<QPolygonF> m_strokes;
    bool m_drawing = false;
    qreal m_penWidth = penWidth;
    QColor m_background = QColor::fromRgba(exportBackground);
};
