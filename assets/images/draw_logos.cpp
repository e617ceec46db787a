// Draws the logo pictures the application packs, from the same shapes as assets/icons/quorvale.svg
// (see assets/icons/draw_icon.cpp). Not part of the build:
//   g++ -std=c++20 -fPIC draw_logos.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw_logos
//   QT_QPA_PLATFORM=offscreen /tmp/draw_logos assets/images
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace {
const QColor kIndigo("#4F46E5");
const QColor kDeepIndigo("#312E81");
const QColor kAmber("#FBBF24");

QLinearGradient brandGradient(qreal top, qreal bottom) {
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, kIndigo);
    g.setColorAt(1, kDeepIndigo);
    return g;
}

// The magnifier ring and handle with the amber dot, in the icon's 256-unit square.
void drawGlyph(QPainter &p, const QBrush &stroke) {
    p.setPen(QPen(stroke, 24, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(124, 118), 66, 66);
    p.drawLine(QPointF(150, 146), QPointF(196, 194));
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    p.drawEllipse(QPointF(196, 60), 14, 14);
}

// The whole icon (rounded indigo square, white glyph) in the icon's 256-unit square; `inset` is the
// clear border around the square (8 in the icon).
void drawIcon(QPainter &p, qreal inset = 8) {
    p.setPen(Qt::NoPen);
    p.setBrush(brandGradient(inset, 256 - inset));
    p.drawRoundedRect(QRectF(inset, inset, 256 - 2 * inset, 256 - 2 * inset), 52, 52);
    drawGlyph(p, Qt::white);
}

QImage canvas(int w, int h, QColor fill = Qt::transparent) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

void begin(QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

QFont wordmarkFont(qreal pixelSize) {
    QFont f(QStringLiteral("Noto Sans"));
    f.setPixelSize(qRound(pixelSize));
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::PercentageSpacing, 98);
    return f;
}

// The icon at the left and "Quorvale" beside it, vertically centred in `box`.
void drawWide(QPainter &p, const QRectF &box, const QColor &textColor) {
    const qreal iconSide = box.height();
    const QFont font = wordmarkFont(iconSide * 0.52);
    const QFontMetricsF fm(font);
    const QString name = QStringLiteral("Quorvale");
    const qreal gap = iconSide * 0.18;
    const qreal total = iconSide + gap + fm.horizontalAdvance(name);
    const qreal left = box.left() + (box.width() - total) / 2;
    p.save();
    p.translate(left, box.top());
    p.scale(iconSide / 256.0, iconSide / 256.0);
    drawIcon(p, 0);
    p.restore();
    p.setFont(font);
    p.setPen(textColor);
    const qreal baseline = box.center().y() + (fm.ascent() - fm.descent()) / 2;
    p.drawText(QPointF(left + iconSide + gap, baseline), name);
}
} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = true;

    // Splash: the icon itself.
    {
        QImage img = canvas(256, 256);
        QPainter p(&img);
        begin(p);
        drawIcon(p);
        p.end();
        ok &= img.save(dir + QStringLiteral("/only_logo.png"));
    }
    // Foreground: the glyph alone in the brand colours, with a clear border, for light pages.
    {
        QImage img = canvas(256, 256);
        QPainter p(&img);
        begin(p);
        p.translate(128, 128);
        p.scale(0.86, 0.86);
        p.translate(-128, -128);
        drawGlyph(p, brandGradient(40, 210));
        p.end();
        ok &= img.save(dir + QStringLiteral("/only_logo_foreground.png"));
    }
    // Small transparent logo: the icon filling its square, clear outside the rounded corners.
    {
        QImage img = canvas(240, 240);
        QPainter p(&img);
        begin(p);
        p.scale(240 / 256.0, 240 / 256.0);
        drawIcon(p, 0);
        p.end();
        ok &= img.save(dir + QStringLiteral("/only_logo_trans.png"));
    }
    // Wide logo for the sign-in page: icon and name on a clear ground.
    {
        QImage img = canvas(560, 180);
        QPainter p(&img);
        begin(p);
        drawWide(p, QRectF(10, 20, 540, 140), kDeepIndigo);
        p.end();
        ok &= img.save(dir + QStringLiteral("/2024Logo.png"));
    }
    // Fallback picture of the lazily loaded image (2:1, no transparency in JPEG): white ground.
    {
        QImage img = canvas(400, 200, Qt::white);
        QPainter p(&img);
        begin(p);
        drawWide(p, QRectF(30, 64, 340, 72), kDeepIndigo);
        p.end();
        ok &= img.convertToFormat(QImage::Format_RGB32).save(dir + QStringLiteral("/varnoke_logo.jpg"), "JPEG", 90);
    }
    return ok ? 0 : 1;
}
