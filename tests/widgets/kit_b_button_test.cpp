// KButton tap rules (debounce, disabled, busy), its look rules, the smaller buttons, and the guard
// that keeps a button to one write at a time.
#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <optional>
#include <qcoro/qcorotimer.h>
#include <stdexcept>

#include "backend_test.h"
#include "controllers/settings/theme_controller.h"
#include "core/clock.h"
#include "core/di.h"
#include "widgets/buttons/k_button.h"
#include "widgets/buttons/k_floating_action_button.h"
#include "widgets/buttons/k_button_rows.h"
#include "widgets/buttons/k_expandable_fab_class.h"
#include "widgets/buttons/k_outlined_button.h"
#include "widgets/buttons/custom_button.h"
#include "widgets/kit_env.h"
#include "widgets/settings/dark_mode.h"
#include "widgets/style/app_style.h"
#include "widgets/utils/checked_label_room.h"
#include "widgets/utils/write_in_flight.h"
#include "test_util.h"

namespace kit_b_button_test {
struct ManualClock {
    ManualClock() { Clock::setManual(QDateTime(QDate(2025, 3, 15), QTime(9, 0))); }
    ~ManualClock() { Clock::reset(); }
};

TEST(KButton, DebounceDropsTapsInsideTheWindowWithoutExtendingIt) {
    ManualClock clock;
    int taps = 0;
    KButton b("Save", {.onTap = [&] { ++taps; }, .debounceMs = 1200});
    b.handleTap();
    EXPECT_EQ(taps, 1);
    Clock::advance(500);
    b.handleTap(); // dropped, and does not move the window
    EXPECT_EQ(taps, 1);
    Clock::advance(699);
    b.handleTap(); // 1199 ms after the accepted tap
    EXPECT_EQ(taps, 1);
    Clock::advance(1);
    b.handleTap(); // exactly 1200 ms: accepted
    EXPECT_EQ(taps, 2);
}

TEST(KButton, WithoutDebounceEveryClickRuns) {
    int taps = 0;
    KButton b("Go", {.onTap = [&] { ++taps; }});
    b.resize(150, 40);
    QTest::mouseClick(&b, Qt::LeftButton);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(taps, 2);
}

TEST(KButton, DisabledAndActionlessButtonsNeverRun) {
    int taps = 0;
    KButton disabled("No", {.onTap = [&] { ++taps; }, .disabled = true});
    disabled.resize(150, 40);
    QTest::mouseClick(&disabled, Qt::LeftButton);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(disabled.fillColor().rgba(), 0xFFE0E0E0u);
    EXPECT_EQ(disabled.labelColor(), QColor(Qt::black));
    EXPECT_EQ(disabled.cursor().shape(), Qt::ArrowCursor);

    KButton none("Plain");
    EXPECT_EQ(none.cornerRadius(), 20);
    EXPECT_EQ(none.cursor().shape(), Qt::ArrowCursor);
    none.handleTap(); // no action: nothing to run, no crash
    KButton withTap("Tap", {.onTap = [] {}});
    EXPECT_EQ(withTap.cornerRadius(), 10);
    EXPECT_EQ(withTap.cursor().shape(), Qt::PointingHandCursor);
}

// The hover tint says a button can be pressed: a button that is off (or off while its ring turns)
// showed it when the pointer came over it. Turned on again under the pointer, it shows it.
TEST(KButton, HoverTintOnlyWhileTheButtonCanBePressed) {
    struct Row {
        const char *what;
        std::function<void(KButton &, bool)> setOn;
    };
    const Row rows[] = {
        {"disabled state", [](KButton &b, bool on) { b.setDisabledState(!on); }},
        {"widget turned off", [](KButton &b, bool on) { b.setEnabled(on); }},
        {"off while spinning", [](KButton &b, bool on) {
             b.setSpinning(!on);
             b.setDisabledState(!on);
         }},
        {"busy", [](KButton &b, bool on) { b.setBusy(!on); }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // A see-through fill, on which the tint of its own colour shows (on an opaque one it is the
        // same colour; on the grey of a button turned off it is always seen).
        KButton b("Save", {.onTap = [] {}, .color = QColor(50, 121, 182, 90), .width = 200});
        b.resize(200, 40);
        const auto enter = [&b] {
            QEnterEvent e(QPointF(14, 20), QPointF(14, 20), QPointF(14, 20));
            QApplication::sendEvent(&b, &e);
        };
        const auto leave = [&b] {
            QEvent e(QEvent::Leave);
            QApplication::sendEvent(&b, &e);
        };
        // Left of the label: whether it looks other with the pointer over it than without.
        const auto tinted = [&] {
            const QColor over = b.grab().toImage().pixelColor(14, 20);
            leave();
            const QColor off = b.grab().toImage().pixelColor(14, 20);
            enter();
            return over != off;
        };

        enter();
        EXPECT_TRUE(tinted()) << "a button that can be pressed shows the hover";
        r.setOn(b, false);
        EXPECT_FALSE(tinted()) << "turned off under the pointer";
        leave();
        enter();
        EXPECT_FALSE(tinted()) << "off when the pointer came over it";
        r.setOn(b, true);
        EXPECT_TRUE(tinted()) << "turned on again under the pointer";
        leave();
        EXPECT_FALSE(tinted());
    }
}

TEST(KButton, FollowingTheBusyFlagShowsDotsAndBlocksASecondTap) {
    Rx<bool> busy{false};
    KitEnv::setBusyFlag(&busy);
    int taps = 0;
    KButton follows("Submit", {.onTap = [&] {
                                   ++taps;
                                   busy.set(true); // the work starts and the gateway goes busy
                               },
                               .ignoreBusy = false});
    KButton ignores("Other", {.onTap = [&] { ++taps; }});
    follows.handleTap();
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(follows.showsBusy());
    follows.handleTap(); // second tap while busy: dropped
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(ignores.showsBusy());
    ignores.handleTap(); // the default ignores the flag
    EXPECT_EQ(taps, 2);
    busy.set(false);
    EXPECT_FALSE(follows.showsBusy());
    follows.handleTap();
    EXPECT_EQ(taps, 3);
    KitEnv::setBusyFlag(nullptr);
}

// A busy button shows its dots on whatever fill it has: on a green one (Apply, Confirm) the busy
// green dots were invisible, and the button looked like an empty bar.
TEST(KButton, BusyDotsShowOnEveryFill) {
    for (const QRgb fill : {0xFF3279B6u, 0xFF4CAF50u, 0xFF43A047u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(QColor::fromRgba(fill).name().toStdString());
        KButton b("Apply", {.onTap = [] {}, .color = QColor::fromRgba(fill), .width = 200});
        b.resize(200, 40);
        b.setBusy(true);
        const QImage shot = b.grab().toImage();
        const int y = shot.height() / 2;
        double best = 1;
        for (int x = 20; x < shot.width() - 20; ++x) // inside the box, clear of its rounded ends
            best = std::max(best, KitColors::contrastRatio(shot.pixelColor(x, y), QColor::fromRgba(fill)));
        EXPECT_GE(best, 1.5);
    }
}

// An "&" in a label is part of the text: it made an Alt shortcut for the character after it
// ("Help & Support" took Alt+Space, a school's "R&D Lead" Alt+D), which pressed the button.
TEST(KButton, AnAmpersandInTheLabelMakesNoShortcut) {
    for (const char *label : {"Help & Support", "Continue as a R&D Lead", "Tom && Jerry", "Save"}) {
        SCOPED_TRACE(label);
        KButton b(QString::fromUtf8(label), {.onTap = [] {}});
        EXPECT_TRUE(b.shortcut().isEmpty());
        EXPECT_EQ(b.text(), QString::fromUtf8(label));
        b.setText(QStringLiteral("Sport & Culture"));
        EXPECT_TRUE(b.shortcut().isEmpty());
    }
}

// A label too long for its button is cut with an ellipsis: the whole label is then the tool tip
// (gone once the button is wide enough); a tool tip the caller gave is kept either way.
TEST(KButton, ACutLabelIsWholeInItsToolTip) {
    const QString label = QStringLiteral("Generate Invoices for the Selected Learners");
    struct Case {
        const char *name;
        int width;
        QString callersTip;
        QString expected;
    };
    const Case cases[] = {
        {"cut", 150, {}, label},
        {"whole", 600, {}, {}},
        {"cut, with the caller's tip", 150, "Bill them", "Bill them"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KButton b(label, {.onTap = [] {}, .width = c.width});
        if (!c.callersTip.isEmpty())
            b.setToolTip(c.callersTip);
        b.grab();
        EXPECT_EQ(b.toolTip(), c.expected);
    }
    KButton grows(label, {.onTap = [] {}});
    grows.resize(150, grows.height());
    grows.grab();
    EXPECT_EQ(grows.toolTip(), label);
    grows.resize(600, grows.height());
    grows.grab();
    EXPECT_EQ(grows.toolTip(), "");
}

TEST(KButton, LabelColourRule) {
    struct Case {
        QRgb fill;
        QColor text;
        QColor expected;
    };
    const Case cases[] = {
        {0xFFEEAD4D, Qt::white, Qt::black}, {0xFFF2F2F2, Qt::white, Qt::black},
        {0xFF4CAF50, Qt::white, Qt::white}, {0xFFEEAD4D, Qt::red, Qt::red},
    };
    for (const auto &c : cases) {
        KButton b("x", {.color = QColor::fromRgba(c.fill), .textColor = c.text});
        EXPECT_EQ(b.labelColor(), c.expected) << std::hex << c.fill;
    }
}

TEST(KButton, WidthIncludesMarginAndNeverGoesBelow100) {
    KButton wide("x", {.width = 300, .margin = QMargins(10, 0, 10, 0)});
    EXPECT_EQ(wide.width(), 300);
    EXPECT_EQ(wide.contentsRect().width(), 280);
    KButton narrow("x", {.width = 60, .height = 50});
    EXPECT_EQ(narrow.width(), 100);
    EXPECT_EQ(narrow.height(), 50);
}

TEST(KButton, ALabelFitsWholeAtTheSizeTheButtonAsksFor) {
    struct Case {
        const char *text;
        char16_t icon;
        QMargins margin;
    };
    const Case cases[] = {{"Help & Support", 0, {}},
                          {"Help & Support", 0xe8fd, {}},
                          {"Download the whole statement", 0, {8, 4, 8, 4}},
                          {"Hulp & Ondersteuning", 0, {}},
                          {"OK", 0, {}},
                          {"Generate PDF", 0xe415, {}}}; // a label whose width is not a whole pixel
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        KButton b(QString::fromUtf8(c.text), {.onTap = [] {}, .icon = c.icon, .margin = c.margin});
        b.resize(b.sizeHint());
        EXPECT_EQ(b.shownLabel(), b.text());
        b.resize(b.sizeHint().width() - 40, b.sizeHint().height()); // squeezed: elided, never cut
        if (b.width() < b.sizeHint().width() && b.text().size() > 10) {
            EXPECT_TRUE(b.shownLabel().endsWith(QChar(0x2026)));
        }
    }
}

TEST(KButtonRows, LabelsFollowTheLanguage) {
    struct Case {
        KitEnv::Language lang;
        const char *no, *yes;
    };
    for (const Case &c : {Case{KitEnv::Language::None, "No", "Yes"}, Case{KitEnv::Language::Afrikaans, "Nee", "Ja"},
                          Case{KitEnv::Language::Zulu, "Cha", "Yebo"}}) {
        KitEnv::setLanguageProvider([&] { return c.lang; });
        KButtonRows rows({});
        EXPECT_EQ(rows.leftButton()->text(), c.no);
        EXPECT_EQ(rows.rightButton()->text(), c.yes);
    }
    KitEnv::setLanguageProvider(nullptr);
    int left = 0, right = 0;
    KButtonRows rows({.leftText = "Qr Scanner", .rightText = "Manual", .onLeftTap = [&] { ++left; },
                      .onRightTap = [&] { ++right; }});
    rows.rightButton()->handleTap();
    EXPECT_EQ(rows.leftButton()->text(), "Qr Scanner");
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 1);
}

// A pair laid out at its own width (a pop-up keeps a left-aligned child at it) shows both labels
// whole, also when one is much longer than the other: the row gives each button the same share.
TEST(KButtonRows, AtItsOwnWidthNeitherLabelIsCut) {
    for (const auto &[left, right] : QList<QPair<QString, QString>>{
             {"Update User", "Add Visit"}, {"No", "Send the reminder to every parent"}, {"Qr Scanner", "Manual"}}) {
        SCOPED_TRACE(left.toStdString() + " | " + right.toStdString());
        QWidget host;
        auto *l = new QVBoxLayout(&host);
        auto *rows = new KButtonRows({.leftText = left, .rightText = right});
        l->addWidget(rows, 0, Qt::AlignLeft);
        host.resize(1000, 200);
        host.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(rows->leftButton()->shownLabel(), left);
        EXPECT_EQ(rows->rightButton()->shownLabel(), right);
    }
}

TEST(KOutlinedButton, DisabledIsWhiteAndInert) {
    int taps = 0;
    KOutlinedButton off("Remove Learner", [&] { ++taps; }, true);
    off.resize(300, off.sizeHint().height());
    QTest::mouseClick(&off, Qt::LeftButton);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(off.fillColor(), QColor(Qt::white));
    KOutlinedButton on("Learner Info", [&] { ++taps; });
    on.resize(300, on.sizeHint().height());
    QTest::mouseClick(&on, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST(CustomButton, IgnoresTapsWhileLoading) {
    int taps = 0;
    CustomButton b("Save", [&] { ++taps; }, Qt::blue, true);
    b.resize(b.sizeHint());
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(taps, 0);
    b.setLoading(false);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST(KExpandableFabClass, FansChildrenFromTheCorner) {
    KExpandableFabClass one(60, {new QWidget});
    EXPECT_DOUBLE_EQ(one.directionOf(0), 0);
    EXPECT_NEAR(one.fanOffset(0).x(), 60, 1e-9);
    EXPECT_NEAR(one.fanOffset(0).y(), 0, 1e-9);

    KExpandableFabClass three(60, {new QWidget, new QWidget, new QWidget});
    EXPECT_DOUBLE_EQ(three.directionOf(1), 45);
    EXPECT_DOUBLE_EQ(three.directionOf(2), 90);
    EXPECT_NEAR(three.fanOffset(2).x(), 0, 1e-9);
    EXPECT_NEAR(three.fanOffset(2).y(), 60, 1e-9);

    three.resize(200, 200);
    three.show();
    EXPECT_FALSE(three.isOpen());
    three.openButton()->click();
    EXPECT_TRUE(three.isOpen());
    ASSERT_TRUE(testutil::waitUntil([&] { return three.progress() >= 1.0; }));
    QWidget *last = three.fanned()[2];
    EXPECT_EQ(last->geometry().right() + 1, 200 - 4); // straight down from the corner
    EXPECT_EQ(last->y(), 64);
    three.closeButton()->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return three.progress() <= 0.0; }));
}

TEST(CheckedLabelRoom, AChipDrawnBoldWhenCheckedHasRoomForItsBoldLabel) {
    QWidget page; // outlives the buttons placed on it below
    const QString sheet = QStringLiteral("QPushButton { padding: 4px 14px; } QPushButton:checked { font-weight: 600; }");
    QPushButton bold(QStringLiteral("Year to Date")); // the label as the checked chip draws it
    bold.setStyleSheet(QStringLiteral("QPushButton { padding: 4px 14px; font-weight: 600; }"));
    QPushButton chip(QStringLiteral("Year to Date"));
    chip.setCheckable(true);
    chip.setChecked(true);
    chip.setStyleSheet(sheet);
    ASSERT_LT(chip.sizeHint().width(), bold.sizeHint().width()); // what cuts the label
    CheckedLabelRoom::keep(&chip);
    EXPECT_GE(chip.minimumWidth(), bold.sizeHint().width());

    // A larger font from the page it is placed on: the room grows with it.
    QFont big = page.font();
    big.setPixelSize(22);
    page.setFont(big);
    bold.setParent(&page);
    chip.setParent(&page);
    EXPECT_GE(chip.minimumWidth(), bold.sizeHint().width());
}

TEST(WriteInFlight, OneRunAtATimeShownOnItsButtonsAndEndedOnEveryWayOut) {
    WriteInFlight guard;
    KButton kit("Save", {.onTap = [] {}});
    QPushButton plain("Create");
    QPushButton off("Later");
    off.setEnabled(false); // disabled for its own reasons
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(&kit), static_cast<QAbstractButton *>(&plain), static_cast<QAbstractButton *>(&off)})
        guard.showOn(b);
    {
        const auto run = guard.start();
        ASSERT_TRUE(run);
        EXPECT_FALSE(guard.start()); // a second press while it is out
        EXPECT_TRUE(kit.isBusy());
        EXPECT_FALSE(plain.isEnabled());
        QPushButton shownLater("Again"); // a button drawn again while the run is out, gone before it ends
        guard.showOn(&shownLater);
        EXPECT_FALSE(shownLater.isEnabled());
    }
    EXPECT_FALSE(guard.running());
    EXPECT_FALSE(kit.isBusy());
    EXPECT_TRUE(plain.isEnabled());
    EXPECT_FALSE(off.isEnabled());

    // A coroutine that throws after its first wait ends its run too.
    const auto failing = [](WriteInFlight g) -> QCoro::Task<> {
        const auto run = g.start();
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        throw std::runtime_error("refused");
    };
    EXPECT_THROW(testutil::await(failing(guard)), std::runtime_error);
    EXPECT_FALSE(guard.running());
    EXPECT_TRUE(plain.isEnabled());

    // A run may outlive the screen that started it.
    std::optional<WriteInFlight::Run> kept;
    {
        WriteInFlight gone;
        kept = gone.start();
    }
    kept.reset();
}

// A plain button pressed from the keyboard is turned off while its write is out: the keyboard
// waits beside it instead of passing on to the next control (which the next key would press), and
// is back on the button when the write ends, unless it was taken elsewhere meanwhile.
TEST(WriteInFlight, TheKeyboardWaitsForTheButtonItPressed) {
    for (const bool movedMeanwhile : {false, true}) {
        QWidget window;
        auto *form = new QWidget(&window);
        auto *layout = new QVBoxLayout(form);
        auto *field = new QLineEdit;
        auto *create = new QPushButton("Create");
        auto *cancel = new QPushButton("Cancel");
        for (QWidget *w : {static_cast<QWidget *>(field), static_cast<QWidget *>(create), static_cast<QWidget *>(cancel)}) {
            w->setFocusPolicy(Qt::StrongFocus);
            layout->addWidget(w);
        }
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        WriteInFlight guard;
        guard.showOn(create);
        create->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(create->hasFocus());
        {
            const auto run = guard.start();
            ASSERT_TRUE(run);
            EXPECT_FALSE(create->isEnabled());
            EXPECT_FALSE(cancel->hasFocus()) << movedMeanwhile;
            EXPECT_FALSE(field->hasFocus()) << movedMeanwhile;
            if (movedMeanwhile)
                field->setFocus(Qt::TabFocusReason);
        }
        EXPECT_TRUE(create->isEnabled());
        EXPECT_EQ(create->hasFocus(), !movedMeanwhile) << movedMeanwhile;
        EXPECT_EQ(field->hasFocus(), movedMeanwhile) << movedMeanwhile;
    }
}

// Dark mode inverts the page; a button filled with a brand colour keeps it (the blue "Save", the
// confirming green), while a clear or white button turns dark with the page, so its dark label
// stays readable there.
class KButtonDarkMode : public BackendTest {};

TEST_F(KButtonDarkMode, ColouredFillsKeepTheirColoursAndNeutralOnesTurnWithThePage) {
    auto &theme = Di::putPermanent<ThemeController>();
    QWidget window;
    auto *content = new QWidget();
    auto *col = new QVBoxLayout(content);
    auto *blue = new KButton(QStringLiteral("Save"), {.onTap = [] {}});
    auto *amber = new KButton(QStringLiteral("Plan"), {.onTap = [] {}, .color = KitColors::amber});
    auto *white = new KButton(QStringLiteral("PDF"), {.onTap = [] {}, .color = Qt::white, .textColor = KitColors::primary});
    auto *clear = new KButton(QStringLiteral("More"), {.onTap = [] {}, .color = Qt::transparent, .textColor = Qt::black});
    auto *fab = new KFloatingActionButton(QStringLiteral("Add"), 0xe145, KitColors::green, [] {});
    for (QWidget *b : {static_cast<QWidget *>(blue), static_cast<QWidget *>(amber), static_cast<QWidget *>(white),
                       static_cast<QWidget *>(clear), static_cast<QWidget *>(fab)})
        col->addWidget(b);
    auto *overlay = new DarkModeOverlay(content, &window, &window);
    (new QVBoxLayout(&window))->addWidget(overlay);
    window.resize(300, 320);
    window.show();
    theme.themeMode.set(ThemeController::Mode::Dark);
    ASSERT_TRUE(overlay->inverting());
    const QImage shot = window.grab().toImage();
    // A point of the fill clear of the label and the rounded corners.
    const auto fillOf = [&](QWidget *b) { return shot.pixelColor(b->mapTo(&window, QPoint(14, b->height() / 2)) * shot.devicePixelRatio()); };
    struct Case {
        const char *name;
        QWidget *button;
        QColor shown;
    };
    const Case cases[] = {
        {"app blue", blue, KitColors::primary},
        {"amber", amber, KitColors::amber},
        {"green floating button", fab, KitColors::green},
        {"white", white, Qt::black},
        {"clear, on the page's white ground", clear, Qt::black},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fillOf(c.button).name().toStdString(), c.shown.name().toStdString());
    }
    theme.themeMode.set(ThemeController::Mode::Light);
    EXPECT_EQ(window.grab().toImage().pixelColor(blue->mapTo(&window, QPoint(14, blue->height() / 2))).name().toStdString(),
              KitColors::primary.name().toStdString());
}
} // namespace kit_b_button_test
