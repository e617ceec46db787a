#pragma once
// Shared look of the kit and the screens: colours, text styles, spacing and the card decoration.
// Every value is made on first use and stays fixed for the run.
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPointF>
#include <QString>

class QFrame;
class QWidget;

// Colours that carry meaning across the kit.
namespace KitColors {
inline const QColor primary = QColor::fromRgba(0xFF3279B6);      // app blue
// The app blue as text on the light greys (#EEEEEE and lighter): the app blue itself reads at
// 4.0:1 on #EEEEEE; this reads at 4.5:1 there.
inline const QColor primaryText = QColor::fromRgba(0xFF2E70A8);
inline const QColor red = QColor::fromRgba(0xFFA51A10);          // required / empty field, delete
inline const QColor warningRed = QColor::fromRgba(0x4DA51A10);   // red at 30 % (the "Okay" of error dialogs)
inline const QColor chosenGreen = QColor::fromRgba(0xFF5CB75C);  // chosen chip or card
inline const QColor green = QColor::fromRgba(0xFF4CAF50);        // confirming button, busy dots
inline const QColor amber = QColor::fromRgba(0xFFEEAD4D);
inline const QColor pageBackground = QColor::fromRgba(0xFFCBD0D6);
inline const QColor divider = QColor::fromRgba(0xFFF2F2F2);
inline const QColor greyBox = QColor::fromRgba(0xFFEEEEEE);
inline const QColor grey400 = QColor::fromRgba(0xFFBDBDBD);
inline const QColor grey600 = QColor::fromRgba(0xFF757575);
inline const QColor grey300 = QColor::fromRgba(0xFFE0E0E0);
inline const QColor lightBlue = QColor::fromRgba(0xFFE3F2FD);
inline const QColor blue800 = QColor::fromRgba(0xFF1565C0);
inline const QColor materialBlue = QColor::fromRgba(0xFF2196F3);
inline const QColor black = QColor::fromRgba(0xFF000000);
inline const QColor white = QColor::fromRgba(0xFFFFFFFF);
// Secondary text (a caption, a hint, a version line): reads at 4.5:1 or better on the page
// background as on white; grey600 reads at under 3:1 on the page background.
inline const QColor mutedText = QColor::fromRgba(0xFF555555);

// The colour with alpha round(opacity x 255).
QColor withAlpha(const QColor &c, double opacity);
// "#AARRGGBB"-free CSS form usable in style sheets: rgba(r, g, b, a).
QString css(const QColor &c);
// The same form with the colour's own alpha replaced by `alpha` (0 to 255): a tint of it.
QString css(const QColor &c, int alpha);
// A see-through colour laid over an opaque one.
QColor over(const QColor &top, const QColor &below);
// Contrast ratio of two colours, 1 to 21 (WCAG); see-through colours are taken over white.
double contrastRatio(const QColor &a, const QColor &b);
// White or black, whichever reads better on the background (text of toasts and snack bars).
QColor readableTextOn(const QColor &background);
// The colour itself when it reads at `ratio` against the other (text on a light fill, or a fill
// under white text), else the same hue darkened just enough that it does.
QColor darkenedToRead(const QColor &colour, const QColor &against, double ratio = 4.5);
// The style sheet of a scroll area that shows what lies behind it: the area, its viewport and its
// content transparent. Its scroll bars are left out: a rule reaching them has the style-sheet
// engine draw them in another look than every other bar (no groove, arrows apart from the handle).
QString transparentScrollAreaCss();
} // namespace KitColors

// Layout thresholds shared by every responsive part.
namespace KitLayout {
inline constexpr int narrowBelow = 600;   // windows under 600 logical pixels are narrow
inline constexpr int maxPageWidth = 1200; // page column on wide windows
inline constexpr int dialogWideFrom = 560;
inline constexpr int dialogMaxWidth = 500;
inline bool isNarrow(int width) { return width < narrowBelow; }
} // namespace KitLayout

// The faces in use. Poppins and Bebas Neue are not packaged for Debian: the text face (Noto Sans)
// stands in for Poppins and a condensed bold face, upper-cased, for Bebas Neue.
namespace AppFonts {
// Registers the packaged faces with the font database once; cheap after the first call.
void ensureLoaded();
QString textFamily();    // default text face
QString poppinsFamily(); // the face used where Poppins is named
QString titleFamily();   // the face used where Bebas Neue (or Anton) is named
QFont titleFont(qreal pixelSize);
// For a text that is an emoji alone (an icon drawn as one): the colour emoji face first, then the
// default one. The default face has no emoji, and finding the face that has one among the
// system's fallbacks cost ~10 ms per font the first time.
QFont emojiFont(int pixelSize);
// The same font with the colour emoji face as the first to look in for what it lacks, for a text
// that mixes words with an emoji.
QFont withEmoji(QFont font);
} // namespace AppFonts

// A text style: an empty family means the default face, an invalid colour means "inherit".
struct KTextStyle {
    QString family;
    QColor color;
    qreal size = 14;
    int weight = 400; // 100..900
    qreal letterSpacing = 0;

    QFont font() const;
    // Sets the font and, when the style has a colour, the text colour of the widget.
    void applyTo(QWidget *w) const;
    KTextStyle withColor(const QColor &c) const { auto s = *this; s.color = c; return s; }
    KTextStyle withSize(qreal px) const { auto s = *this; s.size = px; return s; }
    KTextStyle withWeight(int w) const { auto s = *this; s.weight = w; return s; }
};

// Maps a CSS-like weight (400, 600, 700) to QFont::Weight.
QFont::Weight kitFontWeight(int cssWeight);

// The text scale factor of the application root; fixed at 1.
qreal textScaleFactor();

const KTextStyle &kHeadingStyle();    // Poppins, black, 20, 600
const KTextStyle &kSubHeadingStyle(); // Poppins, 18, 700
const KTextStyle &kTFLabelStyle();    // Poppins, 16, 600
const KTextStyle &kInfoLabelStyle();  // Poppins, 15, 600
const KTextStyle &kInfoText();        // Poppins, black, 14 x text scale, 400
const KTextStyle &kTextFieldStyle();  // default face, black at 90 %, 16, 600

inline constexpr QMargins kTextPadding{8, 8, 8, 8};
inline constexpr QMargins kContainerPadding{20, 20, 20, 20};
inline constexpr QMargins kContainerMargin{0, 0, 0, 20}; // space below only

struct KBoxShadow {
    QColor color;
    qreal spread = 0;
    qreal blur = 0;
    QPointF offset;
};

struct KBoxDecoration {
    QColor fill;
    qreal radius = 0;
    KBoxShadow shadow;
    QColor border = Qt::transparent; // an outline of borderWidth px, none while transparent
    qreal borderWidth = 0;
};

// White fill, radius 12, grey 0x9E9E9E at alpha 128 shadow: spread 5, blur 7, 3 down.
const KBoxDecoration &kContainerDecoration();

// The kit's divider: a light grey rule across its layout. A bare frame line is drawn in the text
// colour (black), which reads as a heavy border.
QFrame *kitDivider(QWidget *parent = nullptr);

// Sets a style sheet only when it differs from the one the widget has: Qt restyles the widget and
// everything in it on every call, the same text included, and parts refreshed on each keystroke
// or tick would pay that every time.
void restyle(QWidget *widget, const QString &sheet);
