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

// The wide logo with the product's line under the name, for the corner of the onboarding page.
void drawWideWithLine(QPainter &p, const QRectF &box) {
    drawWide(p, QRectF(box.left(), box.top(), box.width(), box.height() * 0.7), kDeepIndigo);
    QFont f(QStringLiteral("Noto Sans"));
    f.setPixelSize(qRound(box.height() * 0.16));
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(kIndigo);
    p.drawText(QRectF(box.left(), box.top() + box.height() * 0.74, box.width(), box.height() * 0.26), Qt::AlignCenter,
               QStringLiteral("Paperless school administration"));
}

// The onboarding picture: a person sitting on a large pencil, in the brand colours.
void drawPencilSitter(QPainter &p, qreal w, qreal h) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#E0E7FF"));
    p.drawEllipse(QRectF(w * 0.08, h * 0.78, w * 0.84, h * 0.16)); // ground shadow
    p.save();
    p.translate(w * 0.5, h * 0.72);
    p.rotate(-8);
    const qreal len = w * 0.78, thick = h * 0.12;
    p.setBrush(kAmber);
    p.drawRect(QRectF(-len / 2, -thick / 2, len * 0.82, thick)); // body
    p.setBrush(QColor("#F59E0B"));
    p.drawRect(QRectF(-len / 2, -thick / 2, len * 0.82, thick / 3)); // facet
    p.setBrush(QColor("#F472B6"));
    p.drawRoundedRect(QRectF(-len / 2 - thick * 0.5, -thick / 2, thick * 0.6, thick), 8, 8); // eraser
    p.setBrush(QColor("#CBD5E1"));
    p.drawRect(QRectF(-len / 2, -thick / 2, thick * 0.3, thick)); // ferrule
    QPainterPath tip;
    tip.moveTo(len * 0.32, -thick / 2);
    tip.lineTo(len / 2, 0);
    tip.lineTo(len * 0.32, thick / 2);
    tip.closeSubpath();
    p.setBrush(QColor("#FDE68A"));
    p.drawPath(tip);
    QPainterPath lead;
    lead.moveTo(len * 0.45, -thick * 0.14);
    lead.lineTo(len / 2, 0);
    lead.lineTo(len * 0.45, thick * 0.14);
    lead.closeSubpath();
    p.setBrush(kDeepIndigo);
    p.drawPath(lead);
    p.restore();
    // The person, sitting on the pencil's middle.
    const QPointF seat(w * 0.46, h * 0.64);
    p.setPen(QPen(kDeepIndigo, h * 0.045, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(seat, seat + QPointF(w * 0.09, h * 0.05)); // thigh
    p.drawLine(seat + QPointF(w * 0.09, h * 0.05), seat + QPointF(w * 0.11, h * 0.2)); // shin
    p.setPen(QPen(kIndigo, h * 0.09, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(seat, seat + QPointF(-w * 0.01, -h * 0.22)); // body
    p.setPen(QPen(kIndigo, h * 0.035, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath arm;
    arm.moveTo(seat + QPointF(0, -h * 0.18));
    arm.lineTo(seat + QPointF(w * 0.08, -h * 0.1));
    arm.lineTo(seat + QPointF(w * 0.15, -h * 0.17));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arm); // waving arm
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#8D5524"));
    p.drawEllipse(seat + QPointF(-w * 0.01, -h * 0.32), h * 0.065, h * 0.065); // head
    p.setBrush(kDeepIndigo);
    p.drawPie(QRectF(seat.x() - w * 0.01 - h * 0.07, seat.y() - h * 0.32 - h * 0.075, h * 0.14, h * 0.1), 0, 180 * 16); // hair
    p.setBrush(kAmber);
    p.drawEllipse(QPointF(w * 0.78, h * 0.2), h * 0.03, h * 0.03); // the brand's amber dot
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
    // Corner logo of the onboarding page: the wide logo with its line.
    {
        QImage img = canvas(480, 200);
        QPainter p(&img);
        begin(p);
        drawWideWithLine(p, QRectF(10, 10, 460, 180));
        p.end();
        ok &= img.save(dir + QStringLiteral("/new_logo_desc.png"));
    }
    // Onboarding picture (assets/onboarding, beside this folder).
    {
        QImage img = canvas(700, 500);
        QPainter p(&img);
        begin(p);
        drawPencilSitter(p, 700, 500);
        p.end();
        ok &= img.save(dir + QStringLiteral("/../onboarding/guy_on_pencil.png"));
    }
    return ok ? 0 : 1;
}
