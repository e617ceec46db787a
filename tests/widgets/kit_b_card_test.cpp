// Summary cards, menu tiles and condition faces.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QAccessible>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "accessibility_audit.h"
#include "backend_test.h"
#include "controllers/settings/theme_controller.h"
#include "core/di.h"
#include "widgets/settings/dark_mode.h"
#include "ui/focus_order.h"
#include "dark_stage.h"
#include "test_util.h"

#include "widgets/buttons/k_expandable_fab_class.h"
#include "widgets/cards/k_condition.h"
#include "widgets/cards/k_menu_icons.h"
#include "widgets/cards/k_modern_card.h"
#include "widgets/cards/more_info_cards.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/text/k_info_text.h"

namespace kit_b_card_test {
TEST(KModernCard, DetailsTwoPerRowAndOptionalParts) {
    KModernCard card({.icon = 0xe7fd, .title = "Supplier",
                      .details = {{0, "Phone", "012"}, {0, "Email", "a@b.c"}, {0, "City", "N/A"}}});
    EXPECT_EQ(card.detailRows(), (QList<QList<QString>>{{"Phone", "Email"}, {"City"}}));
    EXPECT_FALSE(card.hasSubtitle());
    EXPECT_FALSE(card.hasBadge());
    EXPECT_FALSE(card.findChild<QLabel *>("subtitle"));
    EXPECT_FALSE(card.fab());

    int deletes = 0;
    KModernCard withDelete({.title = "Book", .badgeText = "3", .onDelete = [&] { ++deletes; }});
    ASSERT_TRUE(withDelete.fab());
    ASSERT_EQ(withDelete.fab()->fanned().size(), 1);
    EXPECT_DOUBLE_EQ(withDelete.fab()->directionOf(0), 0); // opens to the left of the corner
    qobject_cast<QAbstractButton *>(withDelete.fab()->fanned()[0])->click();
    EXPECT_EQ(deletes, 1);
}

// Details stand two per row in equal halves whatever their texts, and a last odd one alone at
// its own width: a grid sized its columns by their longest texts, so a long e-mail address made
// its half wider than the other on every row and held the lone detail to that column.
TEST(KModernCard, DetailsShareEachRowInEqualHalvesAndALoneOneKeepsItsWidth) {
    struct Case {
        const char *name;
        QList<KCardDetail> details;
    };
    const QList<Case> cases{
        {"short texts", {{0, "Phone", "012"}, {0, "Email", "a@b.c"}, {0, "City", "Pretoria"}}},
        {"a long value first", {{0, "Email", "accounts.receivable@acmestationers.example"}, {0, "Phone", "012"}, {0, "City", "Pretoria"}}},
        {"a long value second", {{0, "Phone", "012"}, {0, "Email", "accounts.receivable@acmestationers.example"}, {0, "City", "Pretoria"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget column;
        auto *lay = new QVBoxLayout(&column);
        auto *card = new KModernCard({.icon = 0xe7fd, .title = "Supplier", .details = c.details});
        lay->addWidget(card);
        lay->addStretch(1);
        column.resize(480, 400);
        column.show();
        QCoreApplication::processEvents();
        const QList<QLabel *> values = card->findChildren<QLabel *>("detailValue");
        ASSERT_EQ(values.size(), 3);
        QWidget *first = values[0]->parentWidget(), *second = values[1]->parentWidget(), *lone = values[2]->parentWidget();
        EXPECT_NEAR(first->width(), second->width(), 1);
        EXPECT_EQ(first->y(), second->y());
        EXPECT_GT(lone->y(), first->y());
        EXPECT_EQ(lone->width(), lone->sizeHint().width());
        EXPECT_LT(lone->width(), first->width());
        EXPECT_LE(card->width(), 480);
    }
}

// A long title takes at most two lines and a long subtitle one, each cut with an ellipsis and
// said whole: the title ran on over as many lines as it needed, and the subtitle held the card
// wider than a narrow column.
TEST(KModernCard, ALongTitleIsCutAfterTwoLinesAndTheSubtitleAfterOne) {
    const QString title = QStringLiteral("Stationery, printing and office supplies for the whole school, for term two and three");
    const QString subtitle = QStringLiteral("Supplier of the Foundation Phase, Intermediate Phase and Senior Phase classes");
    QWidget column;
    auto *lay = new QVBoxLayout(&column);
    auto *card = new KModernCard({.icon = 0xe7fd, .title = title, .subtitle = subtitle});
    lay->addWidget(card);
    lay->addStretch(1);
    EXPECT_LE(card->minimumSizeHint().width(), 360);
    column.resize(360, 400);
    column.show();
    QCoreApplication::processEvents();
    auto *shownTitle = card->findChild<QLabel *>("title");
    ASSERT_TRUE(shownTitle);
    EXPECT_EQ(shownTitle->text().count(QLatin1Char('\n')), 1) << shownTitle->text().toStdString();
    EXPECT_TRUE(shownTitle->text().endsWith(QChar(0x2026))) << shownTitle->text().toStdString();
    EXPECT_LE(shownTitle->height(), 2 * shownTitle->fontMetrics().lineSpacing() + 2);
    EXPECT_EQ(shownTitle->accessibleName(), title);
    auto *shownSubtitle = qobject_cast<KElidedLabel *>(card->findChild<QLabel *>("subtitle"));
    ASSERT_TRUE(shownSubtitle);
    EXPECT_TRUE(shownSubtitle->shownText().endsWith(QChar(0x2026))) << shownSubtitle->shownText().toStdString();
    EXPECT_EQ(shownSubtitle->toolTip(), subtitle);
}

TEST(MoreInfoCards, ShortBlocksShareALineFullLineBlocksDoNot) {
    MoreInfoCards card({{{"title", "Name"}, {"desc", "Ann"}}, {{"title", ""}, {"desc", "Grade 4"}},
                        {{"title", "Notes"}, {"desc", "Long text"}, {"newLine", "true"}}});
    EXPECT_EQ(card.lines(), (QList<QStringList>{{"Ann", "Grade 4"}, {"Long text"}}));
    // An empty title shows only the text.
    EXPECT_EQ(card.findChildren<QLabel *>("blockTitle").size(), 2);
}

// A details card given a look of its own (the gym membership's blue-bordered card) is drawn with
// it, its padding and margin included; without one it is the app's standard white card. A style
// sheet set on the card itself drew nothing, so the blue border never showed.
TEST(MoreInfoCards, ALookOfItsOwnIsDrawn) {
    const QList<QMap<QString, QString>> entries{{{"title", "Start"}, {"desc", "January 4, 2027"}}};
    struct Case {
        const char *name;
        MoreInfoCardsLook look;
        QColor edge;  // the box's left edge, half-way down
        int inset;    // from the card's left to the first block's text
    };
    const Case cases[] = {
        {"standard", {}, Qt::white, 20},
        {"bordered",
         {.decoration = {.fill = Qt::white, .radius = 10, .border = QColor(0x3279B6), .borderWidth = 2}, .padding = {12, 12, 12, 12}},
         QColor(0x3279B6), 2 + 12}, // inside the border
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget page;
        page.setObjectName("page");
        page.setStyleSheet("#page { background: #CBD0D6; }");
        auto *lay = new QVBoxLayout(&page);
        lay->setContentsMargins(10, 10, 10, 10);
        auto *card = new MoreInfoCards(entries, {}, {}, {}, c.look);
        lay->addWidget(card);
        lay->addStretch(1);
        page.resize(300, 200);
        page.show();
        QCoreApplication::processEvents();
        const QImage shot = page.grab().toImage();
        QWidget *box = card->findChild<QWidget *>("moreInfoCard");
        ASSERT_TRUE(box);
        const QPoint edge = box->mapTo(&page, QPoint(0, box->height() / 2));
        EXPECT_EQ(shot.pixelColor(edge * shot.devicePixelRatio()).name().toStdString(), c.edge.name().toStdString());
        auto *desc = card->findChild<QLabel *>("blockDesc");
        ASSERT_TRUE(desc);
        EXPECT_EQ(desc->mapTo(box, QPoint(0, 0)).x(), c.inset);
    }
}

// A card's closed action fan shows only its open button: its Edit and Delete are not reached with
// Tab nor listed by a screen reader until the fan is opened. Each is said with the card's subject
// (its first text, its title), as a list of cards has them alike on every card.
TEST(CardActionFan, TheClosedFansButtonsAreOutOfReach) {
    struct Case {
        const char *what;
        QString subject;
        std::function<QWidget *()> build;
        std::function<KExpandableFabClass *(QWidget *)> fab;
    };
    const Case cases[] = {
        {"more info card", "Ann",
         [] { return new MoreInfoCards({{{"title", "Name"}, {"desc", "Ann"}}}, [] {}, [] {}); },
         [](QWidget *w) { return static_cast<MoreInfoCards *>(w)->fab(); }},
        {"modern card", "Book", [] { return new KModernCard({.title = "Book", .onEdit = [] {}, .onDelete = [] {}}); },
         [](QWidget *w) { return static_cast<KModernCard *>(w)->fab(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto *lay = new QVBoxLayout(&window);
        auto *before = new QLineEdit;
        lay->addWidget(before);
        QWidget *card = c.build();
        lay->addWidget(card);
        window.resize(500, 400);
        window.show();
        KExpandableFabClass *fab = c.fab(card);
        ASSERT_TRUE(fab);
        const QList<QWidget *> actions = fab->fanned();
        ASSERT_EQ(actions.size(), 2);
        auto reachable = [&] {
            QList<QWidget *> out;
            for (QWidget *w : FocusOrder::of(&window))
                if (actions.contains(w))
                    out << w;
            return out;
        };
        EXPECT_TRUE(reachable().isEmpty());
        const QStringList closed = testutil::accessibleControls(card);
        EXPECT_TRUE(closed.contains("Button: Open menu " + c.subject)) << closed.join(" | ").toStdString();
        EXPECT_FALSE(closed.contains("Button: Edit " + c.subject) || closed.contains("Button: Delete " + c.subject))
            << closed.join(" | ").toStdString();
        fab->toggle();
        ASSERT_TRUE(testutil::waitUntil([&] { return fab->progress() >= 1.0; }));
        EXPECT_EQ(reachable(), actions);
        const QStringList open = testutil::accessibleControls(card);
        EXPECT_TRUE(open.contains("Button: Edit " + c.subject) && open.contains("Button: Delete " + c.subject))
            << open.join(" | ").toStdString();
        fab->toggle();
        ASSERT_TRUE(testutil::waitUntil([&] { return fab->progress() <= 0.0; }));
        EXPECT_TRUE(reachable().isEmpty());
    }
}

// Opened from the keyboard, the fan takes the focus to its first action (Tab then goes on through
// them); Escape or its close button closes it with the focus back on the open button, not dropped.
// Pressed while another window is the active one (a screen reader's press), the window's own
// keyboard goes the same way.
TEST(CardActionFan, TheKeyboardGoesIntoTheOpenedFanAndBack) {
    for (const bool otherActive : {false, true}) {
        SCOPED_TRACE(otherActive ? "another window active" : "its window active");
        QWidget window;
        auto *lay = new QVBoxLayout(&window);
        auto *card = new KModernCard({.title = "Book", .onEdit = [] {}, .onDelete = [] {}});
        lay->addWidget(card);
        lay->addWidget(new QLineEdit);
        window.resize(500, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QWidget other;
        if (otherActive) {
            other.show();
            QApplication::setActiveWindow(&other);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        }
        KExpandableFabClass *fab = card->fab();
        const QList<QWidget *> actions = fab->fanned();
        const auto press = [otherActive](QAbstractButton *b) {
            if (otherActive)
                b->click();
            else
                QTest::keyClick(b, Qt::Key_Space);
        };
        const std::vector<std::pair<const char *, std::function<void()>>> closings{
            {"Escape", [&] { QTest::keyClick(window.focusWidget(), Qt::Key_Escape); }},
            {"close button", [&] {
                 fab->closeButton()->setFocus(Qt::TabFocusReason);
                 press(fab->closeButton());
             }},
        };
        for (const auto &[how, close] : closings) {
            SCOPED_TRACE(how);
            fab->openButton()->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(window.focusWidget(), fab->openButton());
            press(fab->openButton());
            ASSERT_TRUE(fab->isOpen());
            EXPECT_EQ(window.focusWidget(), actions.first());
            ASSERT_TRUE(testutil::waitUntil([&] { return fab->progress() >= 1.0; }));
            EXPECT_FALSE(FocusOrder::of(&window).contains(fab->openButton())) << "faded away while open";
            close();
            EXPECT_FALSE(fab->isOpen());
            EXPECT_EQ(window.focusWidget(), fab->openButton());
            ASSERT_TRUE(testutil::waitUntil([&] { return fab->progress() <= 0.0; }));
            EXPECT_EQ(window.focusWidget(), fab->openButton());
        }
    }
}

// The closed fan's open button sits at the card's top-right corner, where the badge, a long title
// or a block would otherwise run under it: they end before it.
TEST(CardActionFan, NothingOfTheCardLiesUnderTheClosedFan) {
    const QString longText = QStringLiteral("Stationery and printing supplies for the whole school, term two");
    struct Case {
        const char *what;
        std::function<QWidget *()> build;
        std::function<KExpandableFabClass *(QWidget *)> fab;
    };
    const Case cases[] = {
        {"modern card with a badge",
         [] { return new KModernCard({.title = "Acme Stationers", .subtitle = "Supplier", .badgeText = "Active", .onEdit = [] {}}); },
         [](QWidget *w) { return static_cast<KModernCard *>(w)->fab(); }},
        {"modern card with a long title",
         [&] { return new KModernCard({.title = longText, .onDelete = [] {}}); },
         [](QWidget *w) { return static_cast<KModernCard *>(w)->fab(); }},
        {"more info card",
         [&] {
             return new MoreInfoCards({{{"title", "Notes"}, {"desc", longText + longText}, {"newLine", "true"}},
                                       {{"title", "Name"}, {"desc", "Ann"}}, {{"title", "Grade"}, {"desc", "4"}}},
                                      [] {}, [] {});
         },
         [](QWidget *w) { return static_cast<MoreInfoCards *>(w)->fab(); }},
    };
    for (const Case &c : cases)
        for (const int width : {360, 700}) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(width));
            std::unique_ptr<QWidget> card(c.build());
            card->resize(width, card->heightForWidth(width) > 0 ? card->heightForWidth(width) : card->sizeHint().height());
            card->show();
            QCoreApplication::processEvents();
            KExpandableFabClass *fab = c.fab(card.get());
            ASSERT_TRUE(fab);
            const QAbstractButton *open = fab->openButton();
            const QRect button(open->mapTo(card.get(), QPoint()), open->size());
            ASSERT_GT(button.right(), width - 40);
            for (const QLabel *l : card->findChildren<QLabel *>()) {
                if (!l->isVisible() || l->text().isEmpty())
                    continue;
                const QRect r(l->mapTo(card.get(), QPoint()), l->size());
                EXPECT_FALSE(r.intersects(button)) << l->text().left(20).toStdString() << " at " << r.x() << "," << r.y() << " "
                                                   << r.width() << "x" << r.height();
            }
        }
}

TEST(KMenuIcons, IconKeepsItsOwnColourUnlessBlack) {
    EXPECT_EQ(KMenuIcons("Fees", {}, 0xe7fd, Qt::red, QColor::fromRgba(0xFFE3F2FD), Qt::green).effectiveIconColor(),
              QColor(Qt::red));
    EXPECT_EQ(KMenuIcons("Fees", {}, 0xe7fd, Qt::black).effectiveIconColor().rgba(), 0xFF1565C0u);
    EXPECT_EQ(KMenuIcons("Fees", {}, 0xe7fd).effectiveIconColor().rgba(), 0xFF1565C0u);
}

// A tile's label takes at most two lines, cut with an ellipsis, in a cell as narrow as the tile:
// a long menu name ran on over four lines and pushed its row of the grid apart.
TEST(KMenuIcons, ALongLabelIsCutAfterTwoLines) {
    QWidget cell;
    auto *lay = new QVBoxLayout(&cell);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *tile = new KMenuIcons("Learner Registration Applications Awaiting Review", {}, 0xe7fd);
    lay->addWidget(tile);
    cell.resize(90, 200);
    cell.show();
    QCoreApplication::processEvents();
    auto *label = tile->findChild<KInfoText *>("label");
    ASSERT_TRUE(label);
    EXPECT_LE(tile->width(), 90);
    const QStringList lines = label->visibleLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    EXPECT_EQ(tile->accessibleName(), "Learner Registration Applications Awaiting Review"); // read whole
    EXPECT_EQ(KMenuIcons("Fees", {}, 0xe7fd).findChild<KInfoText *>("label")->text(), "Fees");
}

// Dark mode inverts the menu page; a tile keeps its true colours (its light blue ground, its
// blue icon), as it was drawn dark brown with an orange icon, while its label turns with the page.
class KMenuIconsDarkMode : public BackendTest {};

TEST_F(KMenuIconsDarkMode, TheTileKeepsItsTrueColoursWhileThePageTurnsDark) {
    auto &theme = Di::putPermanent<ThemeController>();
    testutil::DarkStage stage;
    QWidget &window = stage.window;
    auto *tile = new KMenuIcons("Fees", [] {}, 0xe227);
    stage.column->addWidget(tile);
    stage.show(QSize(200, 200));
    QWidget *square = tile->findChild<QWidget *>("tile");
    ASSERT_TRUE(square);
    const auto groundOf = [&](const QImage &shot) {
        return shot.pixelColor(square->mapTo(&window, QPoint(8, square->height() - 8)) * shot.devicePixelRatio());
    };
    const QImage light = window.grab().toImage();
    EXPECT_EQ(groundOf(light).rgb(), QColor::fromRgba(0xFFE3F2FD).rgb());
    theme.themeMode.set(ThemeController::Mode::Dark);
    ASSERT_TRUE(stage.overlay->inverting());
    const QImage dark = window.grab().toImage();
    EXPECT_EQ(groundOf(dark).name().toStdString(), QColor::fromRgba(0xFFE3F2FD).name().toStdString());
    EXPECT_EQ(stage.pageColour(dark).name().toStdString(), QColor(Qt::black).name().toStdString()); // the page turns dark
    theme.themeMode.set(ThemeController::Mode::Light);
}

// A card drawn deep in a dark page lies where it stands, with its own look (no shadow) or the
// standard one: one given no shadow was handed an empty one, and under the dark mode's inversion
// it was drawn at twice its place, over the texts below it.
class MoreInfoCardsDarkMode : public BackendTest {};

TEST_F(MoreInfoCardsDarkMode, TheCardIsDrawnWhereItLies) {
    auto &theme = Di::putPermanent<ThemeController>();
    const MoreInfoCardsLook plain{.decoration = {.fill = Qt::white, .radius = 10, .border = QColor(0x3279B6), .borderWidth = 1}};
    for (const MoreInfoCardsLook &look : {plain, MoreInfoCardsLook{}}) {
        SCOPED_TRACE(look.decoration.shadow.blur > 0 ? "standard" : "without a shadow");
        testutil::DarkStage stage;
        stage.page->setStyleSheet("background: #CBD0D6;");
        stage.column->setContentsMargins(34, 150, 34, 0);
        auto *card = new MoreInfoCards({{{"title", "Start"}, {"desc", "October 13, 2026"}}}, {}, {}, {}, look);
        stage.column->addWidget(card);
        stage.show(QSize(800, 600));
        theme.themeMode.set(ThemeController::Mode::Dark);
        ASSERT_TRUE(stage.overlay->inverting());
        QWidget *box = card->findChild<QWidget *>("moreInfoCard");
        ASSERT_TRUE(box);
        const QImage dark = stage.window.grab().toImage();
        const QPoint inside = box->mapTo(&stage.window, QPoint(box->width() - 12, box->height() / 2));
        EXPECT_EQ(dark.pixelColor(inside * dark.devicePixelRatio()).name().toStdString(), QColor(Qt::black).name().toStdString());
        const QPoint below = box->mapTo(&stage.window, QPoint(box->width() / 2, box->height() + 40));
        EXPECT_EQ(dark.pixelColor(below * dark.devicePixelRatio()).name().toStdString(), QColor(0x342F29).name().toStdString());
        theme.themeMode.set(ThemeController::Mode::Light);
    }
}

TEST(KCondition, ChosenFaceGrowsAndTakesItsColour) {
    using KCondition::GoodAveBad_Icons;
    int stored = 2;
    GoodAveBad_Icons bad(1, stored, {}), good(2, stored, {}), excellent(3, stored, [&] { stored = 3; });
    EXPECT_EQ(good.faceSize(), 80);
    EXPECT_EQ(good.faceColor().rgba(), 0xFF3279B6u);
    EXPECT_EQ(bad.faceSize(), 50);
    EXPECT_EQ(excellent.faceColor(), QColor(Qt::black));
    EXPECT_EQ(QStringList({bad.label(), good.label(), excellent.label()}), QStringList({"Bad", "Good", "Excellent"}));
    excellent.grab(); // a tap: the caller stores the level and rebuilds
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&excellent, &release);
    for (auto *f : {&bad, &good, &excellent})
        f->setCurrent(stored);
    EXPECT_EQ(excellent.faceSize(), 80);
    EXPECT_EQ(excellent.faceColor().rgba(), 0xFF4CAF50u);
    EXPECT_EQ(good.faceSize(), 50);
    EXPECT_EQ(GoodAveBad_Icons(7, 7, {}).label(), "");
}

// The face chosen is told by its size and colour alone on screen: a screen reader hears it as
// pressed, the others as not, and follows a new choice.
TEST(KCondition, TheChosenFaceIsSaidAsPressed) {
    using KCondition::GoodAveBad_Icons;
    GoodAveBad_Icons bad(1, 2, {}), good(2, 2, {}), excellent(3, 2, {});
    auto said = [](GoodAveBad_Icons &f) {
        const QAccessible::State s = QAccessible::queryAccessibleInterface(&f)->state();
        return QString(s.checkable ? (s.checked ? "pressed" : "not pressed") : "not a choice");
    };
    EXPECT_EQ(QStringList({said(bad), said(good), said(excellent)}), QStringList({"not pressed", "pressed", "not pressed"}));
    for (auto *f : {&bad, &good, &excellent})
        f->setCurrent(3);
    EXPECT_EQ(QStringList({said(bad), said(good), said(excellent)}), QStringList({"not pressed", "not pressed", "pressed"}));
}
} // namespace kit_b_card_test
