// Learner cards: border widths, band height, lines, marker, margins, taps and long presses.
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "backend_test.h"
#include "controllers/settings/theme_controller.h"
#include "core/clock.h"
#include "core/di.h"
#include "widgets/settings/dark_mode.h"
#include "widgets/cards/k_card_name.h"
#include "widgets/cards/k_small_student_card.h"
#include "widgets/cards/k_student_card.h"
#include "dark_stage.h"
#include "test_util.h"

namespace kit_c_cards_test {
// Builds one row per string, in order, each with the same title "t". The tests below find just the
// desc values again in lineTexts(), so the title serves only as filler.
QList<QMap<QString, QString>> lines(std::initializer_list<const char *> descs) {
    QList<QMap<QString, QString>> out;
    for (const char *d : descs)
        out.append({{"title", "t"}, {"desc", d}});
    return out;
}
// Holds Clock at a fixed moment for the life of a test, so a long press falls due only when the
// test calls Clock::advance. The destructor gives the clock back even when an ASSERT leaves the
// test early. Declared before the card, it is destroyed after it.
struct ManualClock {
    ManualClock() { Clock::setManual(QDateTime(QDate(2025, 3, 15), QTime(9, 0))); }
    ~ManualClock() { Clock::reset(); }
};


TEST(KitCKCardName, BorderWidthByColour) {
    struct Case {
        QRgb colour;
        int width;
    };
    // Only the first green gets the 6 px border. The second case is a green too and stays at 2, so
    // the width hangs on the exact colour and not on the hue.
    for (const Case &c : {Case{0xFF5CB75C, 6}, Case{0xFF4CAF50, 2}, Case{0xFFA51A10, 2}, Case{0xFFF2F2F2, 2}}) {
        KCardName card(QColor::fromRgba(c.colour), lines({"A"}), "", new QLabel("logo"));
        EXPECT_EQ(card.borderWidth(), c.width) << std::hex << c.colour;
    }
}

TEST(KitCKCardName, SizesBandLinesMarkerAndMargins) {
    KCardName plain(QColor(0xF2F2F2), {}, "", new QLabel("logo"));
    EXPECT_EQ(plain.card()->size(), QSize(150, 200));
    // The band takes the card's height divided by 1.5: 200 / 1.5 = 133.33.
    EXPECT_NEAR(plain.bandHeight(), 133.33, 0.01);
    EXPECT_EQ(plain.cardMargins(), QMargins(4, 0, 4, 0));
    // The widget is the card plus its margins: 150 + 4 + 4 = 158 wide, with nothing added to the
    // height of 200.
    EXPECT_EQ(plain.size(), QSize(158, 200));
    EXPECT_FALSE(plain.marker());
    EXPECT_TRUE(plain.lineTexts().isEmpty());
    // The card is never shown here, so isVisible() would be false whatever its state;
    // isVisibleTo() asks whether it would appear along with its parent.
    EXPECT_TRUE(plain.placeholder()->isVisibleTo(&plain)); // no photo: the placeholder stands in

    KCardName tall(QColor(0x5CB75C), lines({"Thandi Mokoena", "7B"}), "", new QLabel("logo"),
                   {.attendence = QColor(0xA51A10), .heightCard = 206, .widthCard = 156, .margin = QMargins()});
    EXPECT_NEAR(tall.bandHeight(), 206 / 1.5, 1e-9);
    EXPECT_EQ(tall.size(), QSize(156, 206));
    EXPECT_EQ(tall.lineTexts(), (QStringList{"Thandi Mokoena", "7B"}));
    ASSERT_TRUE(tall.marker());
    EXPECT_EQ(tall.marker()->property("markerColor").value<QColor>(), QColor(0xA51A10));
    // QRect's right edge is x + width - 1, hence the extra 1: a marker 8 px in from the right of a
    // 156 px card ends at pixel 147.
    EXPECT_EQ(tall.marker()->geometry().topRight(), QPoint(156 - 8 - 1, 8));
}

TEST(KitCKCardName, TapAndLongPress) {
    ManualClock clock;
    int clicks = 0, longPresses = 0;
    KCardName card(QColor(0xF2F2F2), lines({"A"}), "", nullptr,
                   {.onClick = [&] { ++clicks; }, .onLongPress = [&] { ++longPresses; }});
    card.show();
    QTest::mouseClick(card.card(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks, 1);
    QTest::mousePress(card.card(), Qt::LeftButton, {}, QPoint(20, 20));
    // The time must pass between press and release. The release that follows then ends a long
    // press, and the click count stays at 1.
    Clock::advance(KCardName::kLongPressMs);
    QTest::mouseRelease(card.card(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(longPresses, 1);
    EXPECT_EQ(clicks, 1);
}

TEST(KitCKStudentCard, ShowsNameAndDetailAndTaps) {
    int taps = 0;
    KStudentCard card({.imageUrl = "", .name = "Lindi Dube", .detail = "Teacher", .onTap = [&] { ++taps; }});
    card.resize(320, 100);
    card.show();
    EXPECT_EQ(card.nameText(), "Lindi Dube");
    EXPECT_EQ(card.detailText(), "Teacher");
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(100, 30));
    EXPECT_EQ(taps, 1);
}

TEST(KitCKSmallStudentCard, LongPressTiltsWithoutTappingShortTapTaps) {
    ManualClock clock;
    int taps = 0;
    KSmallStudentCard card(QColor(0x5CB75C), [&] { ++taps; }, "Thandi");
    card.resize(300, 100);
    card.show();
    // No time passes on the held clock between this press and release, so it can only be a short
    // tap.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(50, 40));
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(card.isPressed());

    QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(50, 40));
    Clock::advance(KSmallStudentCard::kLongPressMs);
    EXPECT_TRUE(card.isPressed());
    EXPECT_EQ(card.angleX(), 8);
    EXPECT_EQ(card.angleY(), -8);
    // The pressed state and target angles are there as soon as the long press fires, but tilt and
    // shadow follow an animation, so their end values are read only once it has finished.
    ASSERT_TRUE(testutil::waitUntil([&] { return card.animationValue() >= 1.0; }));
    EXPECT_DOUBLE_EQ(card.tilt(), 1.0);
    EXPECT_DOUBLE_EQ(card.shadowOffset(), 8.0);
    QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(50, 40));
    EXPECT_FALSE(card.isPressed());
    EXPECT_EQ(card.tilt(), 0.0); // flat at once
    // Read straight after the release, before events run again: the shadow is still on its way
    // from 8 down to its resting 3.
    EXPECT_GT(card.shadowOffset(), 3.0); // the shadow eases back
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(testutil::waitUntil([&] { return card.shadowOffset() <= 3.0; }));
}

// Dark mode inverts the page; the small learner card keeps its white ground (it was drawn black,
// its blue name orange) while the page around it turns dark.
class KitCKSmallStudentCardDarkMode : public BackendTest {};

TEST_F(KitCKSmallStudentCardDarkMode, TheCardKeepsItsTrueColoursWhileThePageTurnsDark) {
    auto &theme = Di::putPermanent<ThemeController>();
    testutil::DarkStage stage;
    QWidget &window = stage.window;
    auto *card = new KSmallStudentCard(QColor(0x5CB75C), [] {}, "Thandi");
    card->setFixedSize(300, 96);
    stage.column->addWidget(card);
    stage.show(QSize(360, 240));
    // Samples the card's ground 24 px in from its top right corner, at (276, 24) on the 300 px
    // card. The point is mapped to the window and scaled by the pixel ratio, because the grabbed
    // image is measured in device pixels.
    const auto groundOf = [&](const QImage &shot) {
        return shot.pixelColor(card->mapTo(&window, QPoint(card->width() - 24, 24)) * shot.devicePixelRatio());
    };
    EXPECT_EQ(groundOf(window.grab().toImage()).name().toStdString(), "#ffffff");
    theme.themeMode.set(ThemeController::Mode::Dark);
    // Without this check a white card would prove nothing, as it is white in light mode too.
    ASSERT_TRUE(stage.overlay->inverting());
    const QImage dark = window.grab().toImage();
    EXPECT_EQ(groundOf(dark).name().toStdString(), "#ffffff");
    EXPECT_EQ(stage.pageColour(dark).name().toStdString(), "#000000"); // the page turns dark
    theme.themeMode.set(ThemeController::Mode::Light);
}

} // namespace kit_c_cards_test
