// Draws the PNG forms of quorvale.svg (this build has no SVG image plug-in). Not part of the build:
//   g++ -std=c++20 -fPIC draw_icon.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw_icon
//   QT_QPA_PLATFORM=offscreen /tmp/draw_icon assets/icons
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    for (int size : {16, 32, 48, 64, 128, 256}) {
        QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 256.0, size / 256.0);
        QLinearGradient bg(0, 8, 0, 248);
        bg.setColorAt(0, QColor("#4F46E5"));
        bg.setColorAt(1, QColor("#312E81"));
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(8, 8, 240, 240), 52, 52);
        QPen pen(Qt::white, 24, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(124, 118), 66, 66);
        p.drawLine(QPointF(150, 146), QPointF(196, 194));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#FBBF24"));
        p.drawEllipse(QPointF(196, 60), 14, 14);
        p.end();
        img.save(QStringLiteral("%1/quorvale-%2.png").arg(dir).arg(size));
    }
    return 0;
}
