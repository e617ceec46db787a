/*
 * Supplies the kit's colour arithmetic, fonts, shared text styles and a few widget helpers. The
 * readability checks build on one another: darkenedToRead and readableTextOn ask contrastRatio,
 * which flattens both colours over white and compares their luminance. A KTextStyle becomes a
 * QFont through font(), which has the font files registered first, and applyTo puts that font and
 * a valid colour on a widget. The shared styles are function-local statics, built at the first
 * call and handed out by reference from then on.
 */
#include "widgets/style/app_style.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QPalette>
#include <QWidget>
#include <cmath>
#include <mutex>

namespace KitColors {
QColor withAlpha(const QColor &c, double opacity) {
    QColor r = c;
    // Clamping first keeps the alpha within the 0 to 255 that setAlpha accepts; an opacity of 0.5
    // gives 127.5, rounded to 128.
    r.setAlpha(int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)));
    return r;
}

QString transparentScrollAreaCss() {
    // The child selectors stop at the content widget, so an ordinary widget inside it keeps its
    // own background.
    return QStringLiteral("QScrollArea, QScrollArea > #qt_scrollarea_viewport, QScrollArea > #qt_scrollarea_viewport > QWidget "
                          "{ background: transparent; }");
}

QString css(const QColor &c) {
    // Alpha goes out as a whole number from 0 to 255, not as a fraction: half-opaque black gives
    // rgba(0,0,0,128).
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString css(const QColor &c, int alpha) {
    QColor t = c;
    t.setAlpha(alpha);
    return css(t);
}

// Blends each channel by the top colour's alpha and returns an opaque colour; the alpha of `below`
// is not read. Black at alpha 128 over white leaves 1 - 128/255 = 0.498 in each channel, a mid
// grey.
QColor over(const QColor &top, const QColor &below) {
    const double a = top.alphaF();
    auto mix = [a](double t, double b) { return t * a + b * (1 - a); };
    return QColor::fromRgbF(float(mix(top.redF(), below.redF())), float(mix(top.greenF(), below.greenF())),
                            float(mix(top.blueF(), below.blueF())));
}

// Relative luminance, 0 for black to 1 for white: each channel is taken out of the sRGB curve
// before the weighted sum, whose weights add up to 1. Alpha is ignored, which is why contrastRatio
// flattens its colours first.
double luminance(const QColor &c) {
    auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

double contrastRatio(const QColor &a, const QColor &b) {
    const double la = luminance(over(a, Qt::white));
    const double lb = luminance(over(b, Qt::white));
    // The lighter colour goes on top, so the order of the arguments does not matter. White against
    // black gives 1.05 / 0.05 = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTextOn(const QColor &background) {
    // White wins a tie and holds up to a luminance of about 0.179. On #757575 it just wins, at
    // about 4.61 against 4.56 for black.
    return contrastRatio(Qt::white, background) >= contrastRatio(Qt::black, background) ? white : black;
}

QColor darkenedToRead(const QColor &colour, const QColor &against, double ratio) {
    // The search works on the flattened colour, so the result is opaque even when a see-through
    // colour comes in.
    const QColor solid = over(colour, Qt::white);
    if (contrastRatio(solid, against) >= ratio)
        return solid;
    float h = 0, s = 0, l = 0;
    solid.getHslF(&h, &s, &l);
    // getHslF reports a hue of -1 for a grey. Its saturation is 0, so a hue of 0 gives the same
    // grey.
    h = std::max(0.0f, h); // a grey has no hue
    // Lightness only, in small steps, so the hue and saturation stay the palette's.
    for (float lightness = l; lightness > 0; lightness -= 0.005f) {
        const QColor darker = QColor::fromHslF(h, s, std::max(0.0f, lightness));
        if (contrastRatio(darker, against) >= ratio)
            return darker;
    }
    // Reached when no step meets the ratio. Darkening gains contrast only against a lighter
    // colour, so with a dark `against` this black can still fall short of the ratio.
    return black;
}
} // namespace KitColors

namespace app_style_detail {
// Font files of the Debian packages the project installs (fonts-noto-core, fonts-dejavu-core,
// fonts-material-design-icons-iconfont). Registering them explicitly makes them usable under the
// offscreen platform too, where the system font configuration may not be consulted.
const char *const kFontFiles[] = {
    "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-Italic.ttf",
    "/usr/share/fonts/truetype/noto/NotoSans-BoldItalic.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
};
std::once_flag loadOnce;
} // namespace app_style_detail

namespace AppFonts {
// Needs the application object to exist, because Qt's font database depends on it and the once
// flag is spent by the first call. Threads arriving during that call wait until it is done. A font
// file that is not installed is passed over, leaving Qt to match its family to another face.
void ensureLoaded() {
    std::call_once(app_style_detail::loadOnce, [] {
        for (const char *path : app_style_detail::kFontFiles) {
            const QString p = QString::fromLatin1(path);
            if (QFile::exists(p))
                QFontDatabase::addApplicationFont(p);
        }
    });
}
QString textFamily() { return QStringLiteral("Noto Sans"); }
QString poppinsFamily() { return textFamily(); }
QString titleFamily() { return QStringLiteral("DejaVu Sans Condensed"); }
QFont titleFont(qreal pixelSize) {
    ensureLoaded();
    QFont f(titleFamily());
    // QFont takes whole pixels, so 23.5 becomes 24; the size has to round to at least 1. The
    // capitalization set below affects drawing only, and the text itself keeps its case.
    f.setPixelSize(int(std::lround(pixelSize)));
    f.setWeight(QFont::Bold);
    f.setCapitalization(QFont::AllUppercase);
    return f;
}
QFont emojiFont(int pixelSize) {
    QFont f;
    // QFontInfo names the family really matched to the default font, so the second entry is a face
    // that exists.
    f.setFamilies({QStringLiteral("Noto Color Emoji"), QFontInfo(QFont()).family()});
    f.setPixelSize(std::max(1, pixelSize));
    return f;
}
QFont withEmoji(QFont font) {
    // The resolved family stays first so that words keep their face; this list replaces whatever
    // families the font carried before.
    font.setFamilies({QFontInfo(font).family(), QStringLiteral("Noto Color Emoji")});
    return font;
}
} // namespace AppFonts

// The limits lie halfway between the CSS hundreds: 450 is still Normal, 451 is Medium. Values
// outside 100 to 900 end at Thin or Black.
QFont::Weight kitFontWeight(int cssWeight) {
    if (cssWeight <= 150) return QFont::Thin;
    if (cssWeight <= 250) return QFont::ExtraLight;
    if (cssWeight <= 350) return QFont::Light;
    if (cssWeight <= 450) return QFont::Normal;
    if (cssWeight <= 550) return QFont::Medium;
    if (cssWeight <= 650) return QFont::DemiBold;
    if (cssWeight <= 750) return QFont::Bold;
    if (cssWeight <= 850) return QFont::ExtraBold;
    return QFont::Black;
}

QFont KTextStyle::font() const {
    AppFonts::ensureLoaded();
    QFont f(family.isEmpty() ? AppFonts::textFamily() : family);
    // QFont rejects a pixel size of 0, so a size such as 0.4, which rounds to 0, is raised to 1.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(kitFontWeight(weight));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

void KTextStyle::applyTo(QWidget *w) const {
    if (!w)
        return;
    w->setFont(font());
    if (color.isValid()) {
        // Starts from the widget's own palette so its other roles survive. Three roles are set
        // because widgets differ in the one they write with: labels use WindowText, line edits
        // Text and push buttons ButtonText.
        QPalette p = w->palette();
        p.setColor(QPalette::WindowText, color);
        p.setColor(QPalette::Text, color);
        p.setColor(QPalette::ButtonText, color);
        w->setPalette(p);
    }
}

qreal textScaleFactor() { return 1.0; }

const KTextStyle &kHeadingStyle() {
    static const KTextStyle s{AppFonts::poppinsFamily(), KitColors::black, 20, 600};
    return s;
}
const KTextStyle &kSubHeadingStyle() {
    static const KTextStyle s{AppFonts::poppinsFamily(), QColor(), 18, 700};
    return s;
}
const KTextStyle &kTFLabelStyle() {
    static const KTextStyle s{AppFonts::poppinsFamily(), QColor(), 16, 600};
    return s;
}
const KTextStyle &kInfoLabelStyle() {
    static const KTextStyle s{AppFonts::poppinsFamily(), QColor(), 15, 600};
    return s;
}
const KTextStyle &kInfoText() {
    // The scale factor is read once, at first use.
    static const KTextStyle s{AppFonts::poppinsFamily(), KitColors::black, 14 * textScaleFactor(), 400};
    return s;
}
const KTextStyle &kTextFieldStyle() {
    // An opacity of 0.9 comes to 229.5, stored as alpha 230.
    static const KTextStyle s{QString(), KitColors::withAlpha(KitColors::black, 0.9), 16, 600};
    return s;
}

const KBoxDecoration &kContainerDecoration() {
    // fromRgba keeps the shadow's alpha byte, which QColor's plain QRgb constructor would ignore.
    static const KBoxDecoration d{KitColors::white, 12,
                                  KBoxShadow{QColor::fromRgba(0x809E9E9E), 5, 7, QPointF(0, 3)}};
    return d;
}

// The parent owns the line; without one it belongs to the caller until a layout or parent takes
// it.
QFrame *kitDivider(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return line;
}

void restyle(QWidget *widget, const QString &sheet) {
    // The widget must not be null here, unlike in applyTo.
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}
