/*
 * Encodes text with libqrencode into a square matrix of dark and light modules, and draws it with
 * an optional logo in the middle. image() encodes and paints in one go onto a new picture, while
 * the KQrCode widget keeps its matrix and encodes again only when the text or style is set, so
 * repainting just draws. Both raise the correction level to High when there is a logo, since the
 * logo covers modules; a direct caller of encode() has to choose that itself. They differ on empty
 * text: image() encodes it, the widget stays blank.
 */
#include "widgets/qr/k_qr_code.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <qrencode.h>

#include "widgets/safe_image.h"

namespace k_qr_code_detail {
// High leaves the switch and takes the final return, which also covers a value outside the
// enumeration.
QRecLevel level(QrStyle::Correction c) {
    switch (c) {
    case QrStyle::Correction::Low:
        return QR_ECLEVEL_L;
    case QrStyle::Correction::Medium:
        return QR_ECLEVEL_M;
    case QrStyle::Correction::Quartile:
        return QR_ECLEVEL_Q;
    case QrStyle::Correction::High:
        break;
    }
    return QR_ECLEVEL_H;
}
} // namespace k_qr_code_detail

namespace QrCode {
// Gives no value when the library can't build a code, for example when the text is too long for
// the level. Version 0 lets the library pick the smallest symbol that fits.
std::optional<QrMatrix> encode(const QString &text, QrStyle::Correction correction) {
    const QByteArray utf8 = text.toUtf8();
    QRcode *code = nullptr;
    if (utf8.isEmpty()) {
        // The code of the empty text: no data segment at all (libqrencode refuses a segment of
        // no bytes).
        if (QRinput *input = QRinput_new2(0, k_qr_code_detail::level(correction))) {
            code = QRcode_encodeInput(input);
            QRinput_free(input);
        }
    } else {
        // Takes the byte count explicitly, so a zero byte inside the text is encoded and doesn't
        // end it.
        code = QRcode_encodeData(utf8.size(), reinterpret_cast<const unsigned char *>(utf8.constData()), 0,
                                 k_qr_code_detail::level(correction));
    }
    if (!code)
        return std::nullopt;
    QrMatrix m;
    m.size = code->width;
    m.dark.resize(m.size * m.size);
    // The library keeps one byte per module, row by row, and only its lowest bit is the colour;
    // the other bits describe the module's role and must be masked off.
    for (int i = 0; i < m.size * m.size; ++i)
        m.dark[i] = code->data[i] & 1;
    QRcode_free(code);
    return m;
}

void paint(QPainter &p, const QRectF &target, const QrMatrix &m, const QrStyle &style) {
    if (m.size <= 0 || target.isEmpty())
        return;
    // The quiet zone lies on both sides: 21 modules with a zone of 4 make 29. A negative zone
    // counts as 0.
    const int modules = m.size + 2 * std::max(0, style.quietZone);
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const qreal avail = std::min(target.width(), target.height());
    // Whole device pixels per module when the code is at least one pixel per module.
    qreal unit = avail / modules;
    // With 110 units for 29 modules, a unit is 3.79: at a pixel ratio of 1 it becomes 3, and at 2
    // it becomes 7 / 2 = 3.5. Uneven module widths would make the code harder to scan. Below one
    // pixel the fraction is kept, as rounding down would give 0.
    if (unit * dpr >= 1)
        unit = std::floor(unit * dpr) / dpr;
    const qreal side = unit * modules;
    // The start is rounded to a device pixel too; otherwise whole-pixel modules would still
    // straddle pixel edges.
    const QPointF origin(std::round((target.center().x() - side / 2) * dpr) / dpr, std::round((target.center().y() - side / 2) * dpr) / dpr);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(origin, QSizeF(side, side)), style.background);
    QPainterPath dark;
    const qreal q = std::max(0, style.quietZone) * unit;
    for (int y = 0; y < m.size; ++y) {
        int x = 0;
        while (x < m.size) {
            if (!m.at(x, y)) {
                ++x;
                continue;
            }
            // Joins neighbouring dark modules of a row into one rectangle, so no seams show
            // between them: dark, dark, light, dark gives one of width 2 and one of width 1.
            int end = x;
            while (end < m.size && m.at(end, y))
                ++end;
            dark.addRect(QRectF(origin.x() + q + x * unit, origin.y() + q + y * unit, (end - x) * unit, unit));
            x = end;
        }
    }
    dark.setFillRule(Qt::WindingFill);
    p.fillPath(dark, style.foreground);
    if (!style.logo.isNull()) {
        const qreal codeSide = m.size * unit;
        // A positive logoSide wins over logoShare, and either is held to 30% of the code's side so
        // that error correction can make up for the hidden modules. With 21 modules of 3 units the
        // side is 63, so a logoSide of 40 becomes 18.9.
        const qreal ls = style.logoSide > 0 ? std::min<qreal>(style.logoSide, codeSide * 0.3)
                                            : codeSide * std::clamp(style.logoShare, 0.05, 0.3);
        const QRectF logoRect(origin.x() + q + (codeSide - ls) / 2, origin.y() + q + (codeSide - ls) / 2, ls, ls);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(style.background);
        // A plate of background colour, one module wider than the logo's square on each side,
        // keeps the logo from running into dark modules.
        p.drawRoundedRect(logoRect.adjusted(-unit, -unit, unit, unit), unit, unit);
        // Fits the logo without distorting it: a 200 by 100 logo in a square of 18 is drawn 18 by
        // 9, centred.
        const QSizeF scaled = QSizeF(style.logo.size()).scaled(logoRect.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(logoRect.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), style.logo);
    }
    p.restore();
}

QImage image(const QString &text, int side, const QrStyle &style) {
    QrStyle st = style;
    if (!st.logo.isNull())
        st.correction = QrStyle::Correction::High;
    const auto m = encode(text, st.correction);
    if (!m || side <= 0)
        return {};
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    // paint() fills only its own rounded-down square, so the strip left around it needs the
    // background from here.
    img.fill(st.background);
    QPainter p(&img);
    paint(p, QRectF(0, 0, side, side), *m, st);
    return img;
}
} // namespace QrCode

KQrCode::KQrCode(const QString &text, QWidget *parent) : QWidget(parent), m_text(text) {
    setAccessibleName(QStringLiteral("QR code"));
    SafeImage::guard(this); // dark modules on light in dark mode too: not every scanner reads an inverted code
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    rebuild();
}

void KQrCode::setText(const QString &text) {
    m_text = text;
    rebuild();
}

void KQrCode::setStyle(const QrStyle &style) {
    m_style = style;
    rebuild();
}

void KQrCode::rebuild() {
    QrStyle::Correction c = m_style.logo.isNull() ? m_style.correction : QrStyle::Correction::High;
    // Both empty text and a failed encoding leave no matrix, and paintEvent() then draws nothing.
    m_matrix = m_text.isEmpty() ? std::nullopt : QrCode::encode(m_text, c);
    update();
}

void KQrCode::paintEvent(QPaintEvent *) {
    if (!m_matrix)
        return;
    QPainter p(this);
    QrCode::paint(p, QRectF(rect()), *m_matrix, m_style);
}
