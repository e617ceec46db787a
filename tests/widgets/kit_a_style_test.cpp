/*
 * Pins the values the kit's look and its server calls rest on: base URL, request headers, text
 * styles, spacing, colours and fonts. The URL test drives state shared by the whole process, so it
 * resets Constants before, between and after its two cases. The font tests ask Qt which face it
 * really resolved or drew with, not which one was requested.
 */
#include "utils/constants.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QLabel>
#include <gtest/gtest.h>

TEST(KitStyle, ApiUrlStaysWithTheFirstHostForTheRun) {
    Constants::resetForTests();
    QString active = QStringLiteral("primary.example.org");
    // The lambda captures by reference, so changing active below would show in apiUrl() if the
    // host were looked up again.
    Constants::setActiveHostSource([&] { return active; });
    EXPECT_EQ(Constants::apiUrl(), QStringLiteral("https://primary.example.org/api_web"));
    active = QStringLiteral("fallback.example.org");
    EXPECT_EQ(Constants::apiUrl(), QStringLiteral("https://primary.example.org/api_web"));
    Constants::resetForTests();
    Constants::setActiveHostSource([] { return QStringLiteral("http://127.0.0.1:9000/"); });
    EXPECT_EQ(Constants::apiUrl(), QStringLiteral("http://127.0.0.1:9000/api_web"));
    Constants::resetForTests();
}

TEST(KitStyle, RequestHeaders) {
    const auto &h = Constants::headers();
    EXPECT_EQ(h.value("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(h.value("Accept"), "application/json");
    // The exact count makes a third default header fail here, even if both values above still
    // match.
    EXPECT_EQ(h.size(), 2);
}

TEST(KitStyle, TextStylesAndSpacing) {
    // Where hasColor is false the style sets no colour, and the 0 in color is only a filler.
    struct Row { const KTextStyle *s; qreal size; int weight; QRgb color; bool hasColor; };
    const Row rows[] = {
        {&kHeadingStyle(), 20, 600, 0xFF000000, true},  {&kSubHeadingStyle(), 18, 700, 0, false},
        {&kTFLabelStyle(), 16, 600, 0, false},           {&kInfoLabelStyle(), 15, 600, 0, false},
        {&kInfoText(), 14, 400, 0xFF000000, true},       {&kTextFieldStyle(), 16, 600, 0xE6000000, true},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(r.s->size, r.size);
        EXPECT_EQ(r.s->weight, r.weight);
        EXPECT_EQ(r.s->color.isValid(), r.hasColor);
        // An invalid QColor still returns opaque black from rgba(), so comparing it with the
        // filler 0 would fail.
        if (r.hasColor) {
            EXPECT_EQ(r.s->color.rgba(), r.color);
        }
    }
    EXPECT_EQ(kContainerMargin, QMargins(0, 0, 0, 20)); // below only
    EXPECT_EQ(kContainerPadding, QMargins(20, 20, 20, 20));
    EXPECT_EQ(kTextPadding, QMargins(8, 8, 8, 8));
    EXPECT_EQ(kContainerDecoration().radius, 12);
    EXPECT_EQ(kContainerDecoration().shadow.color.rgba(), 0x809E9E9Eu);
    // Alpha is rounded, not truncated: 0.9 * 255 = 229.5 gives 230, and 0.5 * 255 = 127.5 gives
    // 128.
    EXPECT_EQ(KitColors::withAlpha(Qt::black, 0.9).alpha(), 230);
    EXPECT_EQ(KitColors::withAlpha(Qt::black, 0.5).alpha(), 128);
}

TEST(KitStyle, PackagedFacesAreUsable) {
    AppFonts::ensureLoaded();
    // QFontInfo reports the matched face, so a silent substitute shows up here; QFont::family()
    // would just repeat the requested name.
    EXPECT_EQ(QFontInfo(kInfoText().font()).family(), AppFonts::textFamily());
    EXPECT_EQ(QFontInfo(MaterialIcons::font(24)).family(), MaterialIcons::family());
    EXPECT_EQ(MaterialIcons::byName("arrow_back"), MaterialIcons::arrowBack);
    EXPECT_EQ(MaterialIcons::byName("no_such_icon"), 0);
}

// Which face draws each part of a text: words stay in the font's own face, emoji come from the
// colour emoji face (an emoji font first in line would otherwise take digits and symbols too).
TEST(KitStyle, EmojiComeFromTheColourFaceAndWordsFromTheirOwn) {
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
        GTEST_SKIP() << "no colour emoji face installed";
    // Lays the text out as one line and returns the sorted family of each glyph run. Repeats are
    // kept, so an unexpected extra run also fails the comparison.
    auto faces = [](const QFont &font, const QString &text) {
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine().setLineWidth(1000);
        layout.endLayout();
        QStringList out;
        for (const QGlyphRun &run : layout.glyphRuns())
            out << run.rawFont().familyName();
        out.sort();
        return out;
    };
    QFont plain;
    plain.setPixelSize(14);
    // Resolves the default font to the family that really draws it, which is what the raw fonts of
    // the glyph runs report.
    const QString own = QFontInfo(plain).family();
    EXPECT_EQ(faces(AppFonts::withEmoji(plain), QString::fromUtf8("📅 2026 · T1")), (QStringList{"Noto Color Emoji", own}));
    EXPECT_EQ(faces(AppFonts::withEmoji(plain), QStringLiteral("Term 1, 2026")), QStringList{own});
    EXPECT_EQ(QFontInfo(AppFonts::withEmoji(plain)).pixelSize(), 14);
    EXPECT_EQ(faces(AppFonts::emojiFont(22), QString::fromUtf8("🏫")), QStringList{"Noto Color Emoji"});
}
