#pragma once
// QR codes drawn from text: the module matrix (libqrencode), a painter, an image helper and a
// widget. The quiet zone (4 modules by default) is part of what is drawn; an optional logo sits in
// the middle, and then the strongest error correction is used so the code still reads.
#include <QColor>
#include <QImage>
#include <QList>
#include <QWidget>
#include <optional>

class QPainter;

struct QrMatrix {
    int size = 0;        // modules per side, quiet zone excluded
    QList<bool> dark;    // row by row
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < size && y < size && dark[y * size + x]; }
};

struct QrStyle {
    enum class Correction { Low, Medium, Quartile, High };
    int quietZone = 4;  // modules of background around the code
    QColor foreground = Qt::black;
    QColor background = Qt::white;
    QImage logo;        // none when null
    double logoShare = 0.22; // the logo's side as a share of the code's side
    int logoSide = 0;        // when set, the logo's side in pixels instead (at most 0.3 of the code's side)
    Correction correction = Correction::Medium; // raised to High when there is a logo
};

namespace QrCode {
// The matrix for the text's UTF-8 bytes (the empty text has one too); none when it cannot be
// encoded (too long).
std::optional<QrMatrix> encode(const QString &text, QrStyle::Correction correction = QrStyle::Correction::Medium);
// Paints the code (quiet zone included) as large as fits, centred in the rectangle, on whole
// device pixels per module where possible so edges stay sharp.
void paint(QPainter &p, const QRectF &target, const QrMatrix &m, const QrStyle &style = {});
// An image of the code, side pixels square; a null image when the text cannot be encoded.
QImage image(const QString &text, int side, const QrStyle &style = {});
} // namespace QrCode

class KQrCode : public QWidget {
    Q_OBJECT
public:
    explicit KQrCode(const QString &text = {}, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    void setStyle(const QrStyle &style);
    bool isValid() const { return m_matrix.has_value(); }
    QSize sizeHint() const override { return {180, 180}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void rebuild();
    QString m_text;
    QrStyle m_style;
    std::optional<QrMatrix> m_matrix;
};
