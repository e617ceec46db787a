#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <ctime>
#include <limits>
#include <memory>

#include "scroll_util.h"
#include "stand_in_backend.h"
#include "test_util.h"
#include "turn_watch.h"
#include "widgets/safe_image.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/kit_keyboard.h"
#include "widgets/utils/image_utils.h"
#include "widgets/utils/k_add_space.h"
#include "widgets/utils/keyboard_keeper.h"
#include "widgets/utils/card_blocks.h"
#include "widgets/utils/card_list_frame.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/list_end_fill.h"
#include "widgets/utils/safe_button_locations.h"
#include "widgets/utils/shown_page_stack.h"

namespace utils2_widgets_test {
// A control built again takes the keyboard back once it is shown, whether or not its window is
// the active one (a reply landing while the user is in another window): a control not shown yet
// takes it only in the active window, and the keyboard stayed parked on the page.
TEST(Utils2KeyboardKeeperTest, TheControlBuiltAgainTakesTheKeyboardOnceShown) {
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "active window" : "window not active");
        QWidget window;
        auto *col = new QVBoxLayout(&window);
        auto *body = new QWidget;
        auto *controls = new QVBoxLayout(body);
        col->addWidget(body);
        col->addWidget(new QPushButton(QStringLiteral("Elsewhere")));
        KeyboardKeeper keeper(body);
        auto build = [&] {
            auto *b = new QPushButton(QStringLiteral("Save"));
            b->setObjectName(QStringLiteral("save"));
            controls->addWidget(b);
            return b;
        };
        QPushButton *first = build();
        window.show();
        if (active) {
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        }
        first->setFocus();
        ASSERT_EQ(window.focusWidget(), first);
        keeper.note();
        LayoutReset::clear(controls);
        QPushButton *again = build();
        keeper.restore();
        EXPECT_TRUE(testutil::waitUntil([&] { return again->isVisible() && window.focusWidget() == again; }));
    }
}

// A row's control with the keyboard that its row, still listed, no longer has once built again (an
// invoice paid keeps its Download PDF but drops its Pay Now) goes to no other row's control of
// that name: the next Space would act on a row the user did not choose. The keyboard stays parked
// on the list; the row's own control, built again, takes it.
TEST(Utils2KeyboardKeeperTest, AnotherRowsControlNeverTakesTheKeyboard) {
    QWidget window;
    auto *col = new QVBoxLayout(&window);
    auto *body = new QWidget;
    body->setFocusPolicy(Qt::StrongFocus);
    auto *rows = new QVBoxLayout(body);
    col->addWidget(body);
    KeyboardKeeper keeper(body);
    // Every row has its Download PDF; those in `payable` also a Pay Now.
    auto build = [&](const QList<int> &payable) {
        LayoutReset::clear(rows);
        QList<QPushButton *> built;
        for (const int key : {1, 2, 3}) {
            for (const char *name : {"payNow", "downloadPdf"}) {
                if (name == QLatin1String("payNow") && !payable.contains(key))
                    continue;
                auto *b = new QPushButton(QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(key));
                b->setObjectName(QLatin1String(name));
                b->setProperty(KeyboardKeeper::kKey, key);
                rows->addWidget(b);
                built << b;
            }
        }
        return built;
    };
    const QList<QPushButton *> first = build({1, 2, 3});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first.at(2)->setFocus(); // Pay Now of row 2
    ASSERT_EQ(first.at(2)->text(), "payNow 2");
    keeper.note();
    const QList<QPushButton *> paid = build({1, 3});
    keeper.restore();
    QCoreApplication::processEvents();
    for (QPushButton *b : paid)
        EXPECT_NE(window.focusWidget(), b) << b->text().toStdString();
    EXPECT_EQ(window.focusWidget(), body);

    const QList<QPushButton *> back = build({1, 2, 3});
    keeper.restore();
    EXPECT_TRUE(testutil::waitUntil([&] { return window.focusWidget() == back.at(2); }));
}

// Emptying a layout that holds the control with the keyboard parks it on the layout's widget, not
// on whatever control Qt finds next (the window's first, here "Back"); Tab then goes into the
// rebuilt part. A layout emptied while another control has the keyboard leaves it there.
TEST(Utils2LayoutResetTest, TheKeyboardWaitsOnThePartEmptied) {
    QWidget window;
    auto *col = new QVBoxLayout(&window);
    auto *back = new QPushButton(QStringLiteral("Back"));
    col->addWidget(back);
    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    col->addWidget(body);
    auto *row = new QPushButton(QStringLiteral("Row"));
    auto *inner = new QHBoxLayout;
    inner->addWidget(row);
    rows->addLayout(inner);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    row->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(window.focusWidget(), row);

    LayoutReset::clear(rows);
    EXPECT_EQ(window.focusWidget(), body);
    auto *rebuilt = new QPushButton(QStringLiteral("Row"));
    rows->addWidget(rebuilt);
    QCoreApplication::processEvents();
    QTest::keyClick(body, Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget(), rebuilt);

    back->setFocus(Qt::TabFocusReason);
    LayoutReset::clear(rows);
    EXPECT_EQ(window.focusWidget(), back);
}

// Emptying a long list in a window with a long Tab chain: the rows leave the page at once (no
// search of the page finds them, Tab never reaches them, the keyboard waits on the list) and are
// deleted once the event loop runs; the work grows with the rows, not with rows times the chain
// (6,000 rows held the window 1.7 s). Best of three runs, 1,000 against 4,000 rows: 4 to 6 times
// when linear, over 20 times when each row walks the chain.
TEST(Utils2LayoutResetTest, EmptyingALongListLeavesThePageInTimeLinearInTheRows) {
    QWidget window;
    auto *col = new QVBoxLayout(&window);
    for (int i = 0; i < 300; ++i)
        col->addWidget(new QPushButton(QStringLiteral("Other %1").arg(i)));
    auto *body = new QWidget;
    body->setFocusPolicy(Qt::StrongFocus);
    auto *rows = new QVBoxLayout(body);
    col->addWidget(body);
    window.show();
    auto fill = [&](int n) {
        QList<QPointer<QWidget>> built;
        for (int i = 0; i < n; ++i) {
            auto *row = new QWidget;
            auto *line = new QHBoxLayout(row);
            line->addWidget(new QLabel(QStringLiteral("Row %1").arg(i)));
            auto *button = new QPushButton(QStringLiteral("Open %1").arg(i));
            button->setObjectName(QStringLiteral("rowButton"));
            line->addWidget(button);
            rows->addWidget(row);
            built << row;
        }
        return built;
    };
    // The window thread's own time: on a loaded machine the wall clock counts the other
    // programs' turns too, which fall more often into the longer runs.
    const auto threadNs = [] {
#ifdef CLOCK_THREAD_CPUTIME_ID
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
#else
        static QElapsedTimer wall;
        if (!wall.isValid())
            wall.start();
        return wall.nsecsElapsed();
#endif
    };
    auto timeClear = [&](int n) {
        qint64 best = std::numeric_limits<qint64>::max();
        for (int run = 0; run < 3; ++run) {
            fill(n);
            const qint64 start = threadNs();
            LayoutReset::clear(rows);
            best = std::min(best, threadNs() - start);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return best;
    };

    const QList<QPointer<QWidget>> gone = fill(50);
    QCoreApplication::processEvents();
    auto *focused = gone.at(7)->findChild<QPushButton *>();
    focused->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(window.focusWidget(), focused);
    LayoutReset::clear(rows);
    EXPECT_EQ(window.focusWidget(), body);
    EXPECT_TRUE(window.findChildren<QPushButton *>(QStringLiteral("rowButton")).isEmpty());
    int steps = 0;
    for (QWidget *w = window.nextInFocusChain(); w != &window && steps < 100000; w = w->nextInFocusChain(), ++steps) {
        ASSERT_TRUE(window.isAncestorOf(w)) << steps;
        ASSERT_FALSE(gone.contains(w));
    }
    for (const QPointer<QWidget> &row : gone) {
        ASSERT_TRUE(row); // deleted only once the event loop runs
        EXPECT_FALSE(row->isVisible());
        EXPECT_NE(row->window(), &window);
    }
    QTest::keyClick(body, Qt::Key_Tab);
    EXPECT_FALSE(window.focusWidget() && gone.contains(window.focusWidget()->parentWidget()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QWidget> &row : gone)
        EXPECT_FALSE(row);

    const qint64 few = timeClear(1000), many = timeClear(4000);
    EXPECT_LT(many, 10 * few) << "1,000 rows " << few / 1000 << " us, 4,000 rows " << many / 1000 << " us";
}

namespace utils2_widgets_test_detail {
// A window of 800 by 600 whose scroll area holds the page of a list of cards, below a button when
// asked for (first in the Tab chain, as made first).
struct ScrolledList {
    explicit ScrolledList(bool buttonBefore = false) {
        window.resize(800, 600);
        auto *col = new QVBoxLayout(&window);
        if (buttonBefore)
            col->addWidget(new QPushButton(QStringLiteral("Before")));
        scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        page = new QWidget;
        list = new QVBoxLayout(page);
        scroll->setWidget(page);
        col->addWidget(scroll);
    }
    QWidget window;
    QScrollArea *scroll = nullptr;
    QWidget *page = nullptr;
    QVBoxLayout *list = nullptr;
};
} // namespace utils2_widgets_test_detail

// Emptying a list of 2,000 cards, all built (scrolled to its end), in a window of 800 by 600: the
// old cards leave the page as the call returns, and the window's thread never stands still for
// long meanwhile or while they are deleted: all of them were deleted in one turn of the event
// loop (115 to 140 ms here, the emptying itself about 30 ms of it). The thread's own time is
// counted, so other programs' turns do not count; and as a loaded machine stretches that time too
// (its caches are shared), each turn is weighed against the whole work, from the emptying to the
// last card's deletion, measured in the same run.
TEST(Utils2LayoutResetTest, EmptyingTwoThousandBuiltCardsKeepsTheWindowTurning) {
    const auto threadNs = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    };
    utils2_widgets_test_detail::ScrolledList ui;
    BatchedCards cards(ui.list);
    const int count = 2000;
    const auto make = [](int row) {
        auto *card = new QFrame;
        card->setObjectName(QStringLiteral("card%1").arg(row));
        card->setFocusPolicy(Qt::StrongFocus);
        card->setAccessibleName(QStringLiteral("Case #%1").arg(row + 1));
        auto *lines = new QVBoxLayout(card);
        auto *top = new QHBoxLayout;
        top->addWidget(new QLabel(QStringLiteral("Case #%1").arg(row + 1)));
        top->addStretch(1);
        auto *badges = new QVBoxLayout; // styled as the fee cards' stage and status
        for (const char *badge : {"Reminder", "Open"}) {
            auto *b = new QLabel(QString::fromLatin1(badge));
            b->setStyleSheet(QStringLiteral("background: #E0E0E0; color: #333; border-radius: 12px; padding: 3px 9px;"));
            badges->addWidget(b);
        }
        top->addLayout(badges);
        lines->addLayout(top);
        auto *figures = new QHBoxLayout;
        figures->addWidget(new QLabel(QStringLiteral("Balance Due")));
        figures->addWidget(new QLabel(QStringLiteral("R 10.00")));
        lines->addLayout(figures);
        lines->addWidget(new QLabel(QStringLiteral("Assigned to: Ms Dlamini")));
        auto *open = new QPushButton(QStringLiteral("Details"));
        open->setObjectName(QStringLiteral("cardDetails"));
        lines->addWidget(open);
        return static_cast<QWidget *>(card);
    };
    ui.window.show();
    cards.show(count, make);
    for (int rows = BatchedCards::kBatch; rows <= count; rows += BatchedCards::kBatch)
        cards.reach(rows); // every batch built, as after a scroll to the end
    QCoreApplication::processEvents();
    ASSERT_EQ(ui.page->findChildren<QPushButton *>(QStringLiteral("cardDetails")).size(), count);
    QList<QPointer<QWidget>> old;
    for (QFrame *card : ui.page->findChildren<QFrame *>(QRegularExpression(QStringLiteral("^card\\d+$"))))
        old << card;
    ASSERT_EQ(old.size(), count);

    // The thread's time (ns) at the emptying's start and end and at the last card's deletion, and
    // the most of the deletions' work done in one turn of the event loop (the emptying's own turn
    // counts what it did besides the emptying).
    qint64 emptyingStart = 0, emptyingEnd = 0, lastGone = 0, mostInATurn = 0;
    int left = int(old.size());
    qint64 last = threadNs();
    QTimer turn;
    for (const QPointer<QWidget> &card : std::as_const(old))
        QObject::connect(card.data(), &QObject::destroyed, &turn, [&] {
            if (--left == 0)
                lastGone = threadNs();
        });
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const qint64 now = threadNs();
        if (emptyingEnd && last < (lastGone ? lastGone : now))
            mostInATurn = std::max(mostInATurn, now - last - (last <= emptyingStart ? emptyingEnd - emptyingStart : 0));
        last = now;
    });
    turn.start();
    bool goneAtOnce = false;
    QTimer::singleShot(10, &ui.window, [&] {
        emptyingStart = threadNs();
        cards.clear();
        goneAtOnce = ui.page->findChildren<QPushButton *>(QStringLiteral("cardDetails")).isEmpty() &&
                     ui.window.findChildren<QFrame *>(QRegularExpression(QStringLiteral("^card\\d+$"))).isEmpty();
        emptyingEnd = threadNs();
    });
    EXPECT_TRUE(testutil::waitUntil([&] { return std::none_of(old.cbegin(), old.cend(), [](const QPointer<QWidget> &w) { return bool(w); }); }, testutil::scaledWaitMs(30000)));
    testutil::serveEvents(); // the turn of the last deletion ends
    turn.stop();
    EXPECT_TRUE(goneAtOnce) << "the old cards are still on the page when the list is emptied";
    ASSERT_GT(lastGone, 0);
    // Here the emptying takes a third to a half of the deletions' time, and a turn a tenth of it
    // (two fifths at most, on a loaded machine); deleted at once, every card goes in one turn.
    const qint64 emptying = emptyingEnd - emptyingStart, deleting = lastGone - emptyingEnd;
    EXPECT_LT(emptying, 2 * deleting) << "the emptying took " << emptying / 1000000 << " ms, the deletions " << deleting / 1000000 << " ms";
    EXPECT_LT(3 * mostInATurn, 2 * deleting) << "one turn did " << mostInATurn / 1000000 << " ms of the deletions' " << deleting / 1000000 << " ms";
}

// Each show() replaces what the frame showed, the status part and the cards alike: a status put in
// the list's place takes the cards away (out of the page at once), a list shown under a status is
// the new one only, and the status stands above the cards.
TEST(Utils2CardListFrameTest, EachShowReplacesTheStatusAndTheCards) {
    QWidget window;
    auto *l = new QVBoxLayout(&window);
    auto *frame = new CardListFrame({.objectName = QStringLiteral("list")});
    l->addWidget(frame->widget());
    ASSERT_TRUE(frame->scrollArea());
    EXPECT_EQ(frame->scrollArea()->widget(), frame->body());
    EXPECT_EQ(frame->body()->objectName(), QStringLiteral("list"));
    window.resize(400, 300);
    window.show();
    const auto card = [](int row) {
        auto *c = new QLabel(QStringLiteral("Card %1").arg(row));
        c->setObjectName(QStringLiteral("card"));
        c->setFixedHeight(40);
        return c;
    };
    const auto texts = [&](const char *name) {
        QStringList out;
        for (QLabel *w : frame->body()->findChildren<QLabel *>(QString::fromLatin1(name)))
            out << w->text();
        return out;
    };
    struct Case {
        const char *what;
        const char *status; // none: no status
        int count, built;
    };
    for (const Case &c : {Case{"a failure over the cards", "Could not be reloaded", 100, BatchedCards::kBatch},
                          Case{"loading in their place", "Loading", 0, 0}, Case{"the list alone", nullptr, 5, 5},
                          Case{"nothing to show", "No notes", 0, 0}, Case{"nothing at all", nullptr, 0, 0}}) {
        SCOPED_TRACE(c.what);
        QList<CardListFrame::Status> status;
        if (c.status) {
            auto *s = new QLabel(QString::fromLatin1(c.status));
            s->setObjectName(QStringLiteral("status"));
            status << CardListFrame::Status{s, Qt::AlignCenter};
        }
        frame->show(status, c.count, card);
        EXPECT_EQ(texts("status"), c.status ? QStringList{QString::fromLatin1(c.status)} : QStringList{});
        EXPECT_EQ(texts("card").size(), c.built);
        EXPECT_EQ(frame->built(), c.built);
        EXPECT_EQ(frame->hasStatus(), c.status != nullptr);
        if (c.status && c.built > 0) {
            QCoreApplication::processEvents();
            auto *s = frame->body()->findChild<QLabel *>(QStringLiteral("status"));
            auto *first = frame->body()->findChild<QLabel *>(QStringLiteral("card"));
            EXPECT_LT(s->mapTo(frame->body(), QPoint()).y(), first->mapTo(frame->body(), QPoint()).y());
            EXPECT_EQ(first->text(), QStringLiteral("Card 0"));
        }
    }
    // A frame in a page that scrolls it is laid out as its body.
    auto *inPage = new CardListFrame({.ownScroll = false});
    EXPECT_FALSE(inPage->scrollArea());
    EXPECT_EQ(inPage->widget(), inPage->body());
    delete inPage->body(); // the frame with it
}

// Cards far down listed first (a batch built out of order, the batches above waiting): Shift+Tab
// from its first card builds the batch above and lands on its last card, also when that batch is
// built as it scrolls into sight before its holder hands the keyboard on; Tab goes back down card
// by card in the list's order.
TEST(Utils2BatchedCardsTest, TabAndShiftTabCrossIntoBatchesBuiltOutOfOrder) {
    utils2_widgets_test_detail::ScrolledList ui;
    BatchedCards cards(ui.list);
    const int count = 400;
    const auto make = [](int row) {
        auto *card = new QPushButton(QStringLiteral("Card %1").arg(row));
        card->setObjectName(QStringLiteral("card%1").arg(row));
        card->setFixedHeight(60);
        return static_cast<QWidget *>(card);
    };
    ui.window.show();
    ui.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ui.window));
    const int far = 300, top = far / BatchedCards::kBatch * BatchedCards::kBatch;
    cards.show(count, make, far + 1);
    const auto card = [&](int row) { return ui.page->findChild<QWidget *>(QStringLiteral("card%1").arg(row)); };
    const auto focused = [&] { return ui.window.focusWidget() ? ui.window.focusWidget()->objectName() : QString(); };
    ASSERT_TRUE(card(far));
    ASSERT_FALSE(card(top - 1)) << "the batch above waits";
    ASSERT_TRUE(testutil::giveKeyboard(card(top)));
    QTest::keyClick(card(top), Qt::Key_Backtab);
    ASSERT_TRUE(testutil::waitUntil([&] { return focused() == QStringLiteral("card%1").arg(top - 1); })) << focused().toStdString();
    QTest::keyClick(ui.window.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("card%1").arg(top));
    // And on up from the batch just built into the one above it, which waited too.
    ASSERT_TRUE(testutil::giveKeyboard(card(top - BatchedCards::kBatch)));
    QTest::keyClick(ui.window.focusWidget(), Qt::Key_Backtab);
    ASSERT_TRUE(testutil::waitUntil([&] { return focused() == QStringLiteral("card%1").arg(top - BatchedCards::kBatch - 1); }))
        << focused().toStdString();
    for (int row = top - BatchedCards::kBatch; row <= top; ++row) {
        QTest::keyClick(ui.window.focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(focused(), QStringLiteral("card%1").arg(row));
    }
}

namespace utils2_widgets_test_detail {
// A card of wrapped text: as tall as its width asks, and giving way to a few pixels less.
class YieldingCard : public QFrame {
public:
    explicit YieldingCard(int height = 60) : m_height(height) {}
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return m_height; }
    QSize sizeHint() const override { return {200, m_height}; }
    QSize minimumSizeHint() const override { return {200, m_height - 10}; }

private:
    int m_height;
};
} // namespace utils2_widgets_test_detail

// A batch built as the list is scrolled near its end was laid out into the page's height from
// before it: every card above the view gave a few pixels until the scroll area took the page's new
// height from the event loop, and then grew back, moving the card with the keyboard a batch's
// height below the view while the scroll position stayed. The card stays where it was.
TEST(Utils2BatchedCardsTest, ACardDeepInAListScrolledToStaysInSightAsTheListSettles) {
    utils2_widgets_test_detail::ScrolledList ui;
    BatchedCards cards(ui.list);
    const auto make = [](int row) {
        auto *card = new utils2_widgets_test_detail::YieldingCard;
        card->setObjectName(QStringLiteral("card%1").arg(row));
        card->setFocusPolicy(Qt::StrongFocus);
        return static_cast<QWidget *>(card);
    };
    ui.window.show();
    ui.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ui.window));
    cards.show(400, make);
    const auto card = [&](int row) { return ui.page->findChild<QWidget *>(QStringLiteral("card%1").arg(row)); };
    const int row = 300;
    ASSERT_TRUE(testutil::scrollToEndUntil(ui.scroll, [&] { return card(row + 1) != nullptr; }));
    ASSERT_TRUE(testutil::giveKeyboard(card(row)));
    EXPECT_EQ(card(row)->height(), 60) << "the cards have the height they ask for";
    ui.scroll->ensureWidgetVisible(card(row));
    const int place = card(row)->mapTo(ui.scroll->viewport(), QPoint()).y();
    EXPECT_TRUE(place >= 0 && place < ui.scroll->viewport()->height()) << "the card is " << place << " px from the view's top";
    testutil::drainEvents();
    EXPECT_EQ(card(row)->mapTo(ui.scroll->viewport(), QPoint()).y(), place) << "the card moved as the list settled";
}

// Cards shown, reached or tabbed into grow the page: laid out into its old height, the cards gave a
// few pixels until the scroll area took the new height from the event loop, and the card with the
// keyboard, brought into sight at once, was not where its list put it. It stays where it was. The
// cards of the batch built are twice as tall as those the holders were sized on.
TEST(Utils2BatchedCardsTest, ACardShownReachedOrTabbedIntoStaysInSightAsTheListSettles) {
    enum class Way { FirstBatch, Reach, TabIn };
    const struct {
        Way way;
        int row; // the card that takes the keyboard
        int tallFrom, tallTo; // the rows of the cards twice as tall
    } cases[] = {
        {Way::FirstBatch, 30, 0, 400},
        {Way::Reach, 380, 40, 400},
        {Way::TabIn, 40, 40, 80},
    };
    KitKeyboard::ensureInstalled(); // a card reached with Tab is brought into sight as it takes the keyboard
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.way));
        utils2_widgets_test_detail::ScrolledList ui(true);
        BatchedCards cards(ui.list);
        const auto make = [&c](int row) {
            auto *card = new utils2_widgets_test_detail::YieldingCard(row >= c.tallFrom && row < c.tallTo ? 120 : 60);
            card->setObjectName(QStringLiteral("card%1").arg(row));
            card->setFocusPolicy(Qt::StrongFocus);
            return static_cast<QWidget *>(card);
        };
        const auto card = [&](int row) { return ui.page->findChild<QWidget *>(QStringLiteral("card%1").arg(row)); };
        ui.window.show();
        ui.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ui.window));
        if (c.way == Way::FirstBatch) {
            cards.show(400, make, c.row + 1, c.row);
            ASSERT_TRUE(card(c.row));
            card(c.row)->setFocus(Qt::OtherFocusReason);
            ui.scroll->ensureWidgetVisible(card(c.row));
        } else if (c.way == Way::Reach) {
            cards.show(400, make);
            testutil::drainEvents();
            cards.reach(c.row + 1);
            ASSERT_TRUE(card(c.row));
            card(c.row)->setFocus(Qt::OtherFocusReason);
            ui.scroll->ensureWidgetVisible(card(c.row));
        } else {
            // The first batch and one far down built, the second batch waiting out of sight: Tab
            // from the first batch's last card goes into its holder.
            cards.show(400, make, 301, 0);
            testutil::drainEvents();
            ASSERT_TRUE(testutil::giveKeyboard(card(c.row - 1), Qt::OtherFocusReason));
            ASSERT_FALSE(card(c.row)) << "the second batch waits";
            QTest::keyClick(card(c.row - 1), Qt::Key_Tab);
            ASSERT_TRUE(testutil::waitUntil([&] { return card(c.row) && card(c.row)->hasFocus(); }));
        }
        ASSERT_TRUE(card(c.row)->hasFocus());
        const int place = card(c.row)->mapTo(ui.scroll->viewport(), QPoint()).y();
        EXPECT_TRUE(place >= 0 && place < ui.scroll->viewport()->height()) << "the card is " << place << " px from the view's top";
        testutil::drainEvents();
        EXPECT_EQ(card(c.row)->mapTo(ui.scroll->viewport(), QPoint()).y(), place) << "the card moved as the list settled";
        EXPECT_EQ(card(c.row)->height(), c.row >= c.tallFrom && c.row < c.tallTo ? 120 : 60);
    }
}

// A list whose first batch does not fill the view (a tall window, or one made tall after the list
// was shown) had no scroll bar, so no scroll ever asked for more and the rest could not be reached
// with the mouse. Batches come, one a turn of the event loop, until the cards fill the view and a
// scroll bar shows, and no more; they stand in the list's order and Tab goes on from one batch to
// the next.
TEST(Utils2BatchedCardsTest, ATallViewFillsWithBatchesOneATurn) {
    const struct {
        const char *what;
        bool tallAtFirst;
    } cases[] = {{"shown in a tall window", true}, {"the window made tall after", false}};
    const QSize tall(1920, 2400);
    const int count = 2000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        utils2_widgets_test_detail::ScrolledList ui;
        BatchedCards cards(ui.list);
        int made = 0;
        const auto make = [&made](int row) {
            ++made;
            auto *card = new QPushButton(QStringLiteral("Card %1").arg(row));
            card->setObjectName(QStringLiteral("card%1").arg(row));
            card->setFixedHeight(20);
            return static_cast<QWidget *>(card);
        };
        const auto card = [&](int row) { return ui.page->findChild<QWidget *>(QStringLiteral("card%1").arg(row)); };
        QScrollArea *scroll = ui.scroll;
        // Whether card `row` ends below the view.
        const auto below = [&](int row) {
            QWidget *w = card(row);
            return w && w->mapTo(scroll->viewport(), QPoint(0, w->height())).y() > scroll->viewport()->height();
        };
        if (c.tallAtFirst)
            ui.window.resize(tall);
        ui.window.show();
        ui.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ui.window));
        cards.show(count, make);
        EXPECT_EQ(made, BatchedCards::kBatch) << "one batch at once";
        if (!c.tallAtFirst) {
            testutil::drainEvents();
            ASSERT_EQ(made, BatchedCards::kBatch) << "the first batch fills 800 by 600";
            ASSERT_TRUE(below(made - 1));
            ui.window.resize(tall);
        }
        ASSERT_EQ(ui.window.size(), tall);
        for (int turn = 0; turn < 100 && !below(made - 1); ++turn) {
            const int before = made;
            QCoreApplication::processEvents(); // one turn
            ASSERT_LE(made - before, BatchedCards::kBatch) << "turn " << turn << " built more than a batch";
        }
        testutil::drainEvents();
        ASSERT_TRUE(below(made - 1)) << made << " cards do not fill the view";
        EXPECT_FALSE(below(made - 1 - BatchedCards::kBatch)) << made << " cards, a batch more than fills the view";
        EXPECT_GT(made, 2 * BatchedCards::kBatch) << "the view takes more than two batches";
        EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
        for (int row = 1; row < made; ++row) {
            ASSERT_LT(card(row - 1)->mapTo(ui.page, QPoint()).y(), card(row)->mapTo(ui.page, QPoint()).y()) << "card " << row;
        }
        ASSERT_TRUE(testutil::giveKeyboard(card(BatchedCards::kBatch - 1)));
        QTest::keyClick(card(BatchedCards::kBatch - 1), Qt::Key_Tab);
        EXPECT_TRUE(card(BatchedCards::kBatch)->hasFocus());
    }
}

namespace utils2_widgets_test_detail {
// A list of rows 20 pixels tall in a ScrolledList, read a page of five rows at a time: asked for,
// a page waits for the test's answer (rows, none, or a failure), or is built at once. Pages join
// the list at the end it fills from; a list filled from its top is kept scrolled to its bottom,
// as a conversation keeps its newest message in sight.
struct PagedRows {
    static constexpr int kPage = 5, kRowHeight = 20;
    PagedRows(ListEndFill::End end, bool atOnce, bool roomless = false) : end(end), atOnce(atOnce), roomless(roomless) {
        ui.list->setContentsMargins(0, 0, 0, 0);
        ui.list->setSpacing(0);
        sheet = new QWidget;
        rows = new QVBoxLayout(sheet);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        ui.list->addWidget(sheet);
        ui.list->addStretch(1);
        fill = new ListEndFill(ui.scroll, end,
                               {.asking = [this] { return pending; },
                                .canAskMore = [this] { return more; },
                                .ask =
                                    [this] {
                                        ++asks;
                                        EXPECT_FALSE(pending) << "a page asked for while one is on its way";
                                        if (this->atOnce)
                                            add(kPage);
                                        else
                                            pending = true;
                                    }});
        if (end == ListEndFill::End::Bottom)
            fill->measure(sheet); // the sheet's end, not the page stretched to the view
    }
    void add(int n) {
        for (int i = 0; i < n; ++i) {
            auto *row = new QLabel(QStringLiteral("Row %1").arg(added++));
            row->setFixedHeight(kRowHeight);
            rows->insertWidget(end == ListEndFill::End::Top ? 0 : rows->count(), row);
            row->setVisible(!roomless);
        }
        if (end == ListEndFill::End::Top) {
            ui.page->layout()->activate();
            QEvent request(QEvent::LayoutRequest);
            QCoreApplication::sendEvent(ui.scroll, &request);
            ui.scroll->verticalScrollBar()->setValue(ui.scroll->verticalScrollBar()->maximum());
        }
    }
    // The page asked for comes with `n` rows (none: the list's end), or fails (n < 0); the list
    // is looked at again, as a page that came always has it looked at.
    void answer(int n) {
        ASSERT_TRUE(pending);
        pending = false;
        if (n > 0)
            add(n);
        else
            more = false;
        fill->queue();
    }
    // Serves the window, answering each page asked for with a page of rows, until none is asked.
    void serve() {
        for (int round = 0; round < 100; ++round) {
            testutil::drainEvents();
            if (!pending)
                return;
            answer(kPage);
        }
        ADD_FAILURE() << "the list never stopped asking";
    }
    int shownHeight() const { return roomless ? 0 : added * kRowHeight; }
    int viewHeight() const { return ui.scroll->viewport()->height(); }

    ListEndFill::End end;
    bool atOnce, roomless;
    utils2_widgets_test_detail::ScrolledList ui;
    QWidget *sheet = nullptr;
    QVBoxLayout *rows = nullptr;
    ListEndFill *fill = nullptr;
    bool pending = false, more = true;
    int asks = 0, added = 0;
};
} // namespace utils2_widgets_test_detail

// A list whose first page does not fill the view (a tall window) has nothing to scroll, so no
// scroll asks for the rest: the list asks page after page, one on its way at a time, until its
// end is beyond the view and no further, and again once the window is made taller. Hidden, it
// asks nothing.
TEST(Utils2ListEndFillTest, ATallViewAsksPageAfterPageUntilItFills) {
    using utils2_widgets_test_detail::PagedRows;
    const struct {
        const char *what;
        ListEndFill::End end;
        bool atOnce;
    } cases[] = {{"pages joining its bottom", ListEndFill::End::Bottom, false},
                 {"older pages joining its top", ListEndFill::End::Top, false},
                 {"batches built at once", ListEndFill::End::Bottom, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PagedRows list(c.end, c.atOnce);
        list.add(PagedRows::kPage);
        list.fill->queue();
        testutil::drainEvents();
        EXPECT_EQ(list.asks, 0) << "asked while hidden";
        int asked = 0;
        for (const QSize size : {QSize(800, 600), QSize(800, 1400)}) {
            SCOPED_TRACE(size.height());
            list.ui.window.resize(size);
            list.ui.window.show();
            list.serve();
            const int pageHeight = PagedRows::kPage * PagedRows::kRowHeight;
            EXPECT_GT(list.shownHeight(), list.viewHeight()) << list.asks << " pages asked for do not fill the view";
            EXPECT_LE(list.shownHeight() - pageHeight, list.viewHeight()) << "a page more than fills the view";
            EXPECT_GT(list.asks, asked);
            asked = list.asks;
        }
    }
}

// None after a page that failed or came empty, however often the list is looked at again (a page
// came, the view made taller), and none after a batch built at once that takes no room: a list
// that never fills the view makes no loop.
TEST(Utils2ListEndFillTest, AFailedOrEmptyPageStopsIt) {
    using utils2_widgets_test_detail::PagedRows;
    const struct {
        const char *what;
        int answer; // the page asked for: none (0) or a failure (-1)
        bool roomless; // a batch built at once instead, of rows that take no room
    } cases[] = {{"a page that failed", -1, false}, {"an empty page", 0, false}, {"a batch taking no room", 0, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PagedRows list(ListEndFill::End::Bottom, c.roomless, c.roomless);
        list.add(PagedRows::kPage);
        list.more = false; // the window settles first, so that the list is looked at once
        list.ui.window.show();
        testutil::drainEvents();
        list.more = true;
        list.fill->queue();
        testutil::drainEvents();
        ASSERT_EQ(list.asks, 1) << "the first page does not fill the view";
        if (!c.roomless)
            list.answer(c.answer);
        testutil::drainEvents();
        EXPECT_EQ(list.asks, 1) << "asked again";
        list.fill->queue();
        list.ui.window.resize(800, 1400);
        testutil::drainEvents();
        // A roomless batch is built again only when the list is looked at anew, once each time.
        EXPECT_EQ(list.asks, c.roomless ? 2 : 1) << "asked again once the view was taller";
        EXPECT_FALSE(list.pending);
    }
}

// A list deleted with the keyboard in it (its page closed) is sent its focus-out after its scroll
// area's own part has gone: the list's watch takes it for no scroll area (the undefined-behaviour
// sanitizer caught it taking the half-deleted widget for one) and asks nothing.
TEST(Utils2ListEndFillTest, AListDeletedWithTheKeyboardInItAsksNothing) {
    using utils2_widgets_test_detail::PagedRows;
    PagedRows list(ListEndFill::End::Bottom, false);
    list.add(PagedRows::kPage * 40);
    list.ui.window.show();
    list.ui.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list.ui.window));
    list.ui.scroll->setFocus();
    testutil::drainEvents();
    ASSERT_TRUE(list.ui.scroll->hasFocus());
    const int asks = list.asks;
    delete list.ui.scroll;
    testutil::drainEvents();
    EXPECT_EQ(list.asks, asks);
}

TEST(Utils2SpacingTest, BoxesOnTheEightPixelGrid) {
    std::unique_ptr<QWidget> square(kAddSpace(2)), wide(kAddHorizontalSpace(1.5)), none(kAddSpace(0));
    EXPECT_EQ(square->size(), QSize(16, 16));
    EXPECT_EQ(square->minimumSize(), square->maximumSize());
    EXPECT_EQ(wide->size(), QSize(12, 0));
    EXPECT_EQ(none->size(), QSize(0, 0));
}

// A short page shown where a tall one also lives takes its own height, and wrapped text (whose
// height depends on the width) too; the tall page takes its height when it is shown.
TEST(Utils2ShownPageStackTest, TakesTheHeightOfThePageShown) {
    QWidget host;
    auto *col = new QVBoxLayout(&host);
    auto *stack = new ShownPageStack;
    auto *shortPage = new QLabel(QStringLiteral("A short line of text that wraps when the window is narrow enough"));
    shortPage->setWordWrap(true);
    auto *tallPage = new QWidget;
    tallPage->setMinimumHeight(600);
    EXPECT_EQ(stack->addWidget(shortPage), 0);
    EXPECT_EQ(stack->addWidget(tallPage), 1);
    col->addWidget(stack);
    col->addStretch(1);
    host.resize(300, 800);
    host.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shortPage->isVisible());
    EXPECT_FALSE(tallPage->isVisible());
    EXPECT_LE(stack->height(), shortPage->heightForWidth(stack->width()) + 2);

    int changedTo = -1;
    QObject::connect(stack, &ShownPageStack::currentChanged, [&](int i) { changedTo = i; });
    stack->setCurrentIndex(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(changedTo, 1);
    EXPECT_EQ(stack->currentIndex(), 1);
    EXPECT_FALSE(shortPage->isVisible());
    EXPECT_GE(stack->height(), 600);
    stack->setCurrentIndex(7); // out of range: nothing changes
    EXPECT_EQ(stack->currentIndex(), 1);

    // The page shown is deleted: the one before it takes its place.
    delete tallPage;
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->currentIndex(), 0);
    EXPECT_EQ(changedTo, 0);
    EXPECT_FALSE(shortPage->isHidden());
}

TEST(Utils2ButtonLocationTest, BottomRightStaysClearOfTheInsetAndFollowsThePage) {
    SafeButtonLocations::ScaffoldGeometry g;
    g.scaffoldSize = {400, 800};
    g.contentBottom = 800;
    g.buttonSize = {56, 56};
    EXPECT_EQ(SafeButtonLocations::bottomRight(g), QPoint(328, 728));
    g.bottomInset = 34;
    g.contentBottom = 744;
    EXPECT_EQ(SafeButtonLocations::bottomRight(g), QPoint(328, 638));

    QWidget page;
    page.resize(400, 300);
    auto *button = new QWidget(&page);
    button->resize(56, 56);
    SafeButtonLocations::placeBottomRight(button);
    EXPECT_EQ(button->pos(), QPoint(328, 228));
    page.resize(500, 400);
    page.show();
    EXPECT_TRUE(testutil::waitUntil([&] { return button->pos() == QPoint(428, 328); }));
}

QByteArray png(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

struct Utils2NetworkImageTest : ::testing::Test {
    StandInBackend backend;
    int requests = 0;
    void SetUp() override {
        ASSERT_TRUE(backend.start());
        backend.setFallback([this](const StandInRequest &r) {
            ++requests;
            StandInReply reply;
            if (r.path.startsWith("/missing")) {
                reply.status = 404;
                reply.body = "not found";
                return reply;
            }
            reply.body = png({300, 150});
            reply.contentType = "image/png";
            reply.delayMs = 100;
            return reply;
        });
    }
};

TEST_F(Utils2NetworkImageTest, NoAddressShowsThePlaceholderWithoutARequest) {
    for (const QString &url : {QStringLiteral("null"), QString(), QStringLiteral("file:///"), QStringLiteral("/")}) {
        std::unique_ptr<QWidget> w(ImageUtils::renderNetworkImage(url));
        EXPECT_EQ(w->size(), QSize(120, 120)) << url.toStdString();
        EXPECT_NE(w->findChild<QWidget *>("networkImagePlaceholder"), nullptr) << url.toStdString();
        EXPECT_EQ(w->findChild<SafeImageView *>(), nullptr) << url.toStdString();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 0);
}

TEST_F(Utils2NetworkImageTest, LoadsCoverFittedWithAGreyRingMeanwhile) {
    std::unique_ptr<QWidget> w(ImageUtils::renderNetworkImage(backend.origin() + "/photo.png"));
    auto *view = w->findChild<SafeImageView *>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->state(), SafeImageView::State::Loading);
    EXPECT_NE(w->findChild<QWidget *>("networkImageLoading"), nullptr);
    ASSERT_TRUE(testutil::waitUntil([&] { return view->state() != SafeImageView::State::Loading; }));
    EXPECT_EQ(view->state(), SafeImageView::State::Shown);
    EXPECT_EQ(view->size(), QSize(120, 120));
    EXPECT_EQ(view->options().fit, Qt::KeepAspectRatioByExpanding);
    EXPECT_EQ(w->findChild<QWidget *>("networkImageLoading"), nullptr);
    // The left corners are cut round, the right ones are not.
    EXPECT_FALSE(w->mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(w->mask().contains(QPoint(0, 119)));
    EXPECT_TRUE(w->mask().contains(QPoint(119, 0)));
    EXPECT_TRUE(w->mask().contains(QPoint(60, 60)));
}

TEST_F(Utils2NetworkImageTest, FailedLoadShowsThePlaceholder) {
    std::unique_ptr<QWidget> w(ImageUtils::renderNetworkImage(backend.origin() + "/missing.png"));
    auto *view = w->findChild<SafeImageView *>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(testutil::waitUntil([&] { return view->state() != SafeImageView::State::Loading; }));
    EXPECT_EQ(view->state(), SafeImageView::State::Failed);
    EXPECT_NE(w->findChild<QWidget *>("networkImagePlaceholder"), nullptr);
    EXPECT_EQ(requests, 1);
}
// A server that answers a picture's request with its size and the first half of its bytes, and
// keeps the rest back.
class HalfSentPicture : public QObject {
public:
    explicit HalfSentPicture(QByteArray body) : m_body(std::move(body)) {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto request = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                    *request += socket->readAll();
                    if (!request->contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                                  QByteArray::number(m_body.size()) + "\r\n\r\n");
                    // Two quarters a moment apart: the client reports progress at most every so often.
                    const qsizetype quarter = m_body.size() / 4;
                    socket->write(m_body.left(quarter));
                    QTimer::singleShot(300, socket, [this, socket, quarter] { socket->write(m_body.mid(quarter, quarter)); });
                    request->clear(); // answered once: the rest never comes
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/photo.png").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    QByteArray m_body;
};

// While the picture comes the ring turns; once the server has said the picture's size it stands
// filled to the share received.
TEST_F(Utils2NetworkImageTest, TheRingFillsAsThePictureComesOnceItsSizeIsKnown) {
    HalfSentPicture server(png({600, 400}));
    ASSERT_GE(png({600, 400}).size(), 400);
    std::unique_ptr<QWidget> w(ImageUtils::renderNetworkImage(server.url()));
    w->show();
    auto *ring = w->findChild<LoadingIndicator *>();
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isSpinning());
    EXPECT_EQ(ring->progress(), std::nullopt);
    ASSERT_TRUE(testutil::waitUntil([&] { return ring->progress().has_value(); }));
    EXPECT_NEAR(*ring->progress(), 0.5, 0.01);
    EXPECT_FALSE(ring->isSpinning());
    EXPECT_EQ(w->findChild<SafeImageView *>()->state(), SafeImageView::State::Loading);
}
} // namespace utils2_widgets_test
