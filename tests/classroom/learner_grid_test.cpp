// The learner grid's repainting as pages of learners arrive: rows added below what is shown are
// laid out (the scroll bar grows, they can be scrolled to) without repainting the rows in sight;
// rows added in sight, or together with a change that moves the rows, are painted.
#include <gtest/gtest.h>

#include "answers_util.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QEvent>
#include <QListView>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QScreen>
#include <QTest>
#include <QScrollBar>
#include <QVBoxLayout>

#include "classroom_world.h"
#include "controllers/settings/theme_controller.h"
#include "core/clock.h"
#include "utils/image_cache/default_cache_manager.h"
#include "utils/image_cache/disk_image_cache.h"
#include "views/classroom/learner_grid.h"
#include "views/classroom/learner_photos.h"
#include "widgets/settings/dark_mode.h"

namespace learner_grid_test_detail {
QList<LearnersModal> learners(int from, int count) {
    QList<LearnersModal> out;
    for (int i = from; i < from + count; ++i) {
        LearnersModal l;
        l.id = QString::number(i);
        l.fullName = QStringLiteral("Learner %1").arg(i);
        out << l;
    }
    return out;
}

class PaintCount : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void settle() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}
} // namespace learner_grid_test_detail

TEST(LearnerGrid, PagesAddedOutOfSightAreLaidOutWithoutRepaintingTheRowsInSight) {
    using namespace learner_grid_test_detail;
    for (bool rows : {false, true}) {
        const char *mode = rows ? "rows" : "cards";
        LearnerGridView view;
        view.resize(420, 320);
        view.setRows(rows);
        view.show();
        PaintCount count;
        view.viewport()->installEventFilter(&count);

        // In sight: the first page and a second one that fills the first screen are painted.
        view.gridModel()->setLearners(learners(0, 1));
        settle();
        count.paints = 0;
        view.gridModel()->appendLearners(learners(1, 1));
        settle();
        EXPECT_GT(count.paints, 0) << mode;
        view.gridModel()->appendLearners(learners(2, 48));
        settle();
        // (The rows mode's first long page may take the horizontal scroll bar away: a repaint.)
        view.gridModel()->appendLearners(learners(50, 50));
        settle();

        // Out of sight: laid out and reachable, nothing in sight repainted.
        count.paints = 0;
        const int before = view.verticalScrollBar()->maximum();
        view.gridModel()->appendLearners(learners(100, 50));
        view.gridModel()->appendLearners(learners(150, 50));
        settle();
        EXPECT_EQ(count.paints, 0) << mode;
        EXPECT_GT(view.verticalScrollBar()->maximum(), before) << mode;
        const QModelIndex last = view.gridModel()->index(199);
        view.scrollTo(last);
        settle();
        EXPECT_TRUE(view.viewport()->rect().intersects(view.visualRect(last))) << mode;
        EXPECT_EQ(view.indexAt(view.visualRect(last).center()), last) << mode;
        EXPECT_GT(count.paints, 0) << mode;

        // A page that arrives with a resize: the rows in sight move, so they are painted.
        view.scrollToTop();
        settle();
        count.paints = 0;
        view.gridModel()->appendLearners(learners(200, 50));
        view.resize(rows ? 520 : 620, 320);
        settle();
        EXPECT_GT(count.paints, 0) << mode;
        EXPECT_EQ(view.gridModel()->rowCount(), 250) << mode;
    }
}

// Pages are held as their loader gives them: a page the loader still shares is not copied, the
// rows read across pages in order, and the loader's later changes to its list stay its own.
TEST(LearnerGrid, PagesAreHeldAsLoadedNotCopied) {
    using namespace learner_grid_test_detail;
    LearnerGridModel model;
    QList<QList<LearnersModal>> pages = {learners(0, 1), learners(1, 50), learners(51, 3)};
    for (const QList<LearnersModal> &page : pages)
        model.appendLearners(page); // each page still shared with `pages`
    model.appendLearners({});
    ASSERT_EQ(model.rowCount(), 54);
    EXPECT_EQ(&model.at(0), &pages[0].at(0));
    EXPECT_EQ(&model.at(1), &pages[1].at(0));
    EXPECT_EQ(&model.at(50), &pages[1].at(49));
    EXPECT_EQ(&model.at(53), &pages[2].at(2));
    QStringList ids;
    for (const LearnersModal &l : model.rows())
        ids << l.id;
    EXPECT_EQ(ids.size(), 54);
    for (int row : {0, 1, 50, 51, 53}) {
        EXPECT_EQ(ids[row], QString::number(row));
        EXPECT_EQ(model.at(row).id, QString::number(row));
        EXPECT_TRUE(model.data(model.index(row), Qt::DisplayRole).toString().startsWith(QStringLiteral("Learner %1,").arg(row)));
    }
    pages[1][0].fullName = QStringLiteral("Changed by the loader");
    EXPECT_EQ(model.at(1).fullName, "Learner 1");
    model.setLearners(learners(7, 2));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.at(1).id, "8");
    model.setLearners({});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.rows().isEmpty());
}

// Cards sit where the icon layout puts them: the same cards at the same places, the same scroll
// range and steps, the same card under every point, the same pixels (the view inside a page with
// its own background), at widths around where lines wrap and one too narrow for a line of
// cells, at the top, scrolled and at the end,
// as pages arrive and the width changes; the arrow keys move as they did.
TEST(LearnerGrid, CardsSitWhereTheIconLayoutPutsThem) {
    using namespace learner_grid_test_detail;
    struct Views {
        QWidget page, iconPage;
        LearnerGridView *view = new LearnerGridView(&page);
        LearnerGridModel model;
        LearnerCardDelegate delegate;
        QListView *icons = new QListView(&iconPage);
        Views(int width, int height) {
            for (QWidget *p : {&page, &iconPage}) {
                p->setObjectName(QStringLiteral("page"));
                p->setStyleSheet(QStringLiteral("#page{background:#F5F7FB;}"));
                p->resize(width + 20, height + 20);
            }
            // Neither shows a focus frame in the pictures compared (keys are sent to each directly).
            view->setFocusPolicy(Qt::NoFocus);
            icons->setFocusPolicy(Qt::NoFocus);
            icons->setModel(&model);
            icons->setItemDelegate(&delegate);
            icons->setUniformItemSizes(true);
            icons->setFrameShape(QFrame::NoFrame);
            icons->setSpacing(8);
            icons->setViewMode(QListView::IconMode);
            icons->setFlow(QListView::LeftToRight);
            icons->setWrapping(true);
            icons->setResizeMode(QListView::Adjust);
            icons->setMovement(QListView::Static);
            resize(width, height);
            page.show();
            iconPage.show();
        }
        void resize(int width, int height) {
            view->setGeometry(10, 10, width, height);
            icons->setGeometry(10, 10, width, height);
        }
        void add(int count) {
            const int from = view->gridModel()->rowCount();
            view->gridModel()->appendLearners(learners(from, count));
            model.appendLearners(learners(from, count));
        }
        // Empty when both show the same; else what differs.
        std::string differences() {
            settle();
            std::string out;
            const int n = model.rowCount();
            QScrollBar *a = view->verticalScrollBar(), *b = icons->verticalScrollBar();
            if (a->maximum() != b->maximum() || a->value() != b->value() || a->singleStep() != b->singleStep() ||
                a->pageStep() != b->pageStep() || a->isVisible() != b->isVisible())
                out += " scroll bar";
            int rects = 0, hits = 0;
            for (int row = 0; row < n; ++row)
                rects += view->visualRect(view->gridModel()->index(row)) != icons->visualRect(model.index(row));
            for (int x = 0; x < view->viewport()->width(); x += 6)
                for (int y = 0; y < view->viewport()->height(); y += 9)
                    hits += view->indexAt({x, y}).row() != icons->indexAt({x, y}).row();
            if (rects)
                out += " " + std::to_string(rects) + " places";
            if (hits)
                out += " " + std::to_string(hits) + " points";
            if (page.grab().toImage() != iconPage.grab().toImage())
                out += " pixels";
            return out;
        }
    };
    for (const int width : {170, 300, 324, 325, 333, 482, 483, 620, 1007}) {
        for (const int count : {1, 7, 250}) {
            Views v(width, 320);
            v.add(count);
            EXPECT_EQ(v.differences(), "") << width << "px, " << count << " at the top";
            v.view->scrollTo(v.view->gridModel()->index(count - 1));
            v.icons->scrollTo(v.model.index(count - 1));
            EXPECT_EQ(v.differences(), "") << width << "px, " << count << " at the end";
        }
    }
    Views v(700, 500);
    for (const int count : {3, 40, 100}) {
        v.add(count);
        for (const int width : {700, 325, 483, 170, 999}) {
            v.resize(width, 500);
            EXPECT_EQ(v.differences(), "") << width << "px, " << v.model.rowCount();
            v.view->verticalScrollBar()->setValue(v.view->verticalScrollBar()->maximum() / 2);
            v.icons->verticalScrollBar()->setValue(v.icons->verticalScrollBar()->maximum() / 2);
            EXPECT_EQ(v.differences(), "") << width << "px, " << v.model.rowCount() << " scrolled";
        }
    }
    v.resize(700, 500);
    settle();
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(v.view), static_cast<QAbstractItemView *>(v.icons)})
        view->setCurrentIndex(view->model()->index(5, 0));
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up, Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown}) {
        QTest::keyClick(v.view, key);
        QTest::keyClick(v.icons, key);
        EXPECT_EQ(v.view->currentIndex().row(), v.icons->currentIndex().row()) << "key " << key;
    }
}

// The scroll bar is painted when a page changes how it looks (the handle shrinks, or the list
// is scrolled), not when a page only grows a range the bar already shows the same way; what is on
// screen is always what the bar looks like now.
// A centred grid (learner management's) leaves the room no whole card fills on both sides of its
// lines, not as a strip at the right; its cards answer presses where they are drawn. At widths a
// whole number of cards fill, and for a grid left as the icon layout places it, nothing moves.
TEST(LearnerGrid, ACentredGridSharesTheRoomLeftOnBothSides) {
    using namespace learner_grid_test_detail;
    struct Case {
        int width;
        bool centred;
    };
    for (const Case c : {Case{1007, true}, Case{1300, true}, Case{1900, true}, Case{1300, false}}) {
        LearnerGridView view;
        view.setCentred(c.centred);
        view.resize(c.width, 500);
        view.show();
        view.gridModel()->setLearners(learners(0, 40));
        settle();
        const QRect first = view.visualRect(view.gridModel()->index(0));
        int last = 0; // the last card of the first line
        while (last + 1 < 40 && view.visualRect(view.gridModel()->index(last + 1)).top() == first.top())
            ++last;
        const QRect end = view.visualRect(view.gridModel()->index(last));
        const int left = first.left(), right = view.contentsRect().width() -
                                                (view.verticalScrollBar()->isVisible() ? view.verticalScrollBar()->width() : 0) - 1 - end.right();
        const std::string at = std::to_string(c.width) + (c.centred ? " centred" : "");
        ASSERT_GT(last, 1) << at;
        if (c.centred) {
            EXPECT_NEAR(left, right, 1) << at;
        } else {
            EXPECT_EQ(left, view.spacing()) << at;
        }
        EXPECT_EQ(view.indexAt(first.center()).row(), 0) << at;
        EXPECT_EQ(view.indexAt(end.center()).row(), last) << at;
        EXPECT_FALSE(view.indexAt(first.topLeft() - QPoint(2, 0)).isValid()) << at;
    }
}

TEST(LearnerGrid, ScrollBarIsPaintedOnlyWhenItsLookChanges) {
    using namespace learner_grid_test_detail;
    LearnerGridView view;
    view.resize(420, 320);
    view.show();
    QScrollBar *bar = view.verticalScrollBar();
    PaintCount count;
    bar->installEventFilter(&count);
    const auto onScreen = [&] {
        const QPoint at = bar->mapTo(&view, QPoint(0, 0));
        return view.screen()->grabWindow(view.winId(), at.x(), at.y(), bar->width(), bar->height()).toImage();
    };
    const auto looksRight = [&] { return onScreen() == bar->grab().toImage().convertToFormat(onScreen().format()); };

    view.gridModel()->setLearners(learners(0, 50));
    settle();
    ASSERT_TRUE(bar->isVisible());
    // While the handle still shrinks, pages repaint it.
    int pagesPainted = 0, page = 1;
    for (; page < 40; ++page) {
        count.paints = 0;
        view.gridModel()->appendLearners(learners(page * 50, 50));
        settle();
        ASSERT_TRUE(looksRight()) << "page " << page;
        pagesPainted += count.paints > 0;
    }
    EXPECT_GT(pagesPainted, 0);
    // By now the handle is at its shortest: more pages change the range, not the look.
    count.paints = 0;
    const int maximum = bar->maximum();
    for (; page < 60; ++page)
        view.gridModel()->appendLearners(learners(page * 50, 50));
    settle();
    EXPECT_GT(bar->maximum(), maximum);
    EXPECT_EQ(count.paints, 0);
    EXPECT_TRUE(looksRight());
    // Scrolling moves the handle: painted.
    bar->setValue(bar->maximum() / 2);
    settle();
    EXPECT_GT(count.paints, 0);
    EXPECT_TRUE(looksRight());
    // A page that arrives while the list is at its end moves the handle off the end: painted.
    bar->setValue(bar->maximum());
    settle();
    count.paints = 0;
    view.gridModel()->appendLearners(learners(page * 50, 50));
    settle();
    EXPECT_GT(count.paints, 0);
    EXPECT_TRUE(looksRight());
}

// The cards' own layout answers keys and scrolling as the icon layout does: from every card, each
// key (PageUp and PageDown with viewports shorter than a card, about a card and several cards
// tall, and a last line part full) moves to the same card, and scrolling to a card with each
// hint leaves the same scroll position; a press on a card makes it current.
TEST(LearnerGrid, KeysAndScrollingFromEveryCardGoWhereTheIconLayoutGoes) {
    using namespace learner_grid_test_detail;
    // Both views' cursor moves (every action: up, down, left, right, home, end, page up and down,
    // next, previous), made reachable.
    struct Grid : LearnerGridView {
        static int actions() { return MovePrevious + 1; }
        int move(int action) { return moveCursor(CursorAction(action), Qt::NoModifier).row(); }
    };
    struct Icons : QListView {
        int move(int action) { return moveCursor(CursorAction(action), Qt::NoModifier).row(); }
    };
    const int actions = Grid::actions();
    struct Case {
        int width, height, count;
    };
    for (const Case c : {Case{483, 60, 23}, Case{483, 150, 23}, Case{483, 200, 23}, Case{700, 380, 41}, Case{1007, 900, 61}, Case{325, 560, 9}}) {
        Grid view;
        LearnerGridModel model;
        LearnerCardDelegate delegate;
        Icons icons;
        icons.setModel(&model);
        icons.setItemDelegate(&delegate);
        icons.setUniformItemSizes(true);
        icons.setFrameShape(QFrame::NoFrame);
        icons.setSpacing(8);
        icons.setViewMode(QListView::IconMode);
        icons.setFlow(QListView::LeftToRight);
        icons.setWrapping(true);
        icons.setResizeMode(QListView::Adjust);
        icons.setMovement(QListView::Static);
        for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(&view), static_cast<QAbstractItemView *>(&icons)}) {
            v->resize(c.width, c.height);
            v->show();
        }
        view.gridModel()->appendLearners(learners(0, c.count));
        model.appendLearners(learners(0, c.count));
        settle();
        const std::string at = std::to_string(c.width) + "x" + std::to_string(c.height) + ", " + std::to_string(c.count);
        ASSERT_EQ(view.verticalScrollBar()->maximum(), icons.verticalScrollBar()->maximum()) << at;
        for (int row = 0; row < c.count; ++row) {
            view.setCurrentIndex(view.model()->index(row, 0));
            icons.setCurrentIndex(model.index(row, 0));
            for (int action = 0; action < actions; ++action)
                EXPECT_EQ(view.move(action), icons.move(action)) << at << ", from " << row << ", move " << action;
            for (const QAbstractItemView::ScrollHint hint : {QAbstractItemView::EnsureVisible, QAbstractItemView::PositionAtTop,
                                                             QAbstractItemView::PositionAtBottom, QAbstractItemView::PositionAtCenter}) {
                view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 3);
                icons.verticalScrollBar()->setValue(icons.verticalScrollBar()->maximum() / 3);
                view.scrollTo(view.model()->index(row, 0), hint);
                icons.scrollTo(model.index(row, 0), hint);
                EXPECT_EQ(view.verticalScrollBar()->value(), icons.verticalScrollBar()->value()) << at << ", to " << row << ", hint " << int(hint);
            }
            const QRect card = view.visualRect(view.model()->index(row, 0));
            if (view.viewport()->rect().contains(card.center())) {
                view.setCurrentIndex({});
                QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, card.center());
                EXPECT_EQ(view.currentIndex().row(), row) << at;
            }
        }
    }
}

// ---- photos -----------------------------------------------------------------------------------

class LearnerGridPhotosTest : public ClassroomWorld {
protected:
    static constexpr const char *kPhotoPath = "/api_web/services/proxy/learnerPhoto.php";
    void SetUp() override {
        ClassroomWorld::SetUp();
        Clock::setManual(QDateTime(QDate(2026, 3, 11), QTime(10, 15, 30)));
        DefaultCacheManager::instance().emptyCache();
        LearnerPhotos::instance().clear();
        // A photo for admission number 1101 only; the server has none for anyone else.
        QImage red(120, 90, QImage::Format_RGB32);
        red.fill(Qt::red);
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
        backend.replyWith(kPhotoPath, [png = m_png](const StandInRequest &r) {
            if (r.field("id") == "1101")
                return StandInReply{.status = 200, .body = png, .contentType = "image/png"};
            return StandInReply{.status = 404, .body = "no photo", .contentType = "text/plain"};
        });
    }
    void TearDown() override {
        LearnerPhotos::instance().clear();
        Clock::reset();
        ClassroomWorld::TearDown();
    }
    int asked(const QString &number) const {
        int n = 0;
        for (const StandInRequest &r : backend.requests(kPhotoPath))
            n += r.field("id") == number;
        return n;
    }
    // The middle of a card's photo, away from the badge and the border.
    static QImage photoMiddle(LearnerGridView &view, int row) {
        const QRect card = view.visualRect(view.gridModel()->index(row));
        const int side = LearnerCardDelegate::kPhotoSide;
        const QPoint centre(card.left() + card.width() / 2, card.top() + 4 + 14 + side / 2);
        return view.viewport()->grab(QRect(centre - QPoint(20, 20), QSize(40, 40))).toImage();
    }
    QByteArray m_png;
};

TEST_F(LearnerGridPhotosTest, CardsInViewAskForTheirPhotoOnceAndAMissingOneShowsTheLogo) {
    QList<LearnersModal> list{learner("11", "Zoe", "Steyn", "1101"), learner("12", "Kagiso", "Radebe", "1102"),
                              learner("13", "Anele", "Mthembu", "")};
    for (int i = 0; i < 60; ++i)
        list << learner(QString::number(100 + i), "Learner", QString::number(i), QString::number(5000 + i));
    LearnerGridView view;
    view.resize(520, 400);
    view.gridModel()->setLearners(list);
    view.show();
    LearnerPhotos &photos = LearnerPhotos::instance();
    ASSERT_TRUE(testutil::waitUntil([&] {
        return photos.state(LearnerPhotos::addressFor("1101")) == LearnerPhotos::State::Ready &&
               photos.state(LearnerPhotos::addressFor("1102")) == LearnerPhotos::State::Missing;
    }));
    for (int i = 0; i < 3; ++i) { // painted again and again: asked once all the same
        view.viewport()->repaint();
        EXPECT_TRUE(testutil::waitForAnswers());
    }
    EXPECT_EQ(asked("1101"), 1);
    EXPECT_EQ(asked("1102"), 1);
    EXPECT_EQ(asked("5059"), 0); // out of view
    EXPECT_LT(backend.count(kPhotoPath), 20);

    // The photo shows; the missing one shows the logo, as the card without an admission number does.
    const QImage photo = photoMiddle(view, 0), missing = photoMiddle(view, 1), none = photoMiddle(view, 2);
    EXPECT_EQ(photo.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(missing, none);
    EXPECT_NE(missing, photo);
    EXPECT_NE(missing.pixelColor(20, 20), QColor(Qt::red));

    // A missing photo is asked for again only after a while (it may have been added meanwhile).
    Clock::advance(LearnerPhotos::kMissingForMs - 1);
    view.viewport()->repaint();
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(asked("1102"), 1);
    Clock::advance(1);
    view.viewport()->repaint();
    EXPECT_TRUE(testutil::waitUntil([&] { return asked("1102") == 2; }));

    // Scrolled to the end: the cards now in view ask for theirs.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    EXPECT_TRUE(testutil::waitUntil([&] { return asked("5059") == 1; }));
    EXPECT_EQ(asked("1101"), 1);
}

// In dark mode the page is inverted; a learner's photo, and the logo standing in for a missing
// one, show in their true colours all the same, not as a negative.
TEST_F(LearnerGridPhotosTest, PhotosKeepTheirColoursInDarkMode) {
    auto &theme = Di::putPermanent<ThemeController>();
    QWidget window;
    auto *view = new LearnerGridView();
    view->gridModel()->setLearners({learner("11", "Zoe", "Steyn", "1101"), learner("12", "Kagiso", "Radebe", "1102")});
    auto *overlay = new DarkModeOverlay(view, &window, &window);
    (new QVBoxLayout(&window))->addWidget(overlay);
    window.resize(520, 400);
    window.show();
    LearnerPhotos &photos = LearnerPhotos::instance();
    ASSERT_TRUE(testutil::waitUntil([&] {
        return photos.state(LearnerPhotos::addressFor("1101")) == LearnerPhotos::State::Ready &&
               photos.state(LearnerPhotos::addressFor("1102")) == LearnerPhotos::State::Missing;
    }));
    // The middle of a card's photo, as the window shows it.
    const auto middle = [&](int row) {
        const QRect card = view->visualRect(view->gridModel()->index(row));
        const QPoint at = view->viewport()->mapTo(&window, QPoint(card.left() + card.width() / 2,
                                                                  card.top() + 4 + 14 + LearnerCardDelegate::kPhotoSide / 2));
        const QImage shot = window.grab().toImage();
        return shot.pixelColor(at * shot.devicePixelRatio());
    };
    const QColor logoInLight = middle(1);
    EXPECT_EQ(middle(0), QColor(Qt::red));
    theme.themeMode.set(ThemeController::Mode::Dark);
    ASSERT_TRUE(overlay->inverting());
    EXPECT_EQ(middle(0).name().toStdString(), QColor(Qt::red).name().toStdString());
    EXPECT_EQ(middle(1).name().toStdString(), logoInLight.name().toStdString());
}

// The photos and the missing marks are the signed-in user's: signing out lets go of them, and the
// next user's cards ask again.
TEST_F(LearnerGridPhotosTest, SigningOutLetsGoOfThePhotosKept) {
    LearnerGridView view;
    view.resize(520, 400);
    view.gridModel()->setLearners({learner("11", "Zoe", "Steyn", "1101"), learner("12", "Kagiso", "Radebe", "1102")});
    view.show();
    LearnerPhotos &photos = LearnerPhotos::instance();
    const QString kept = LearnerPhotos::addressFor("1101"), missing = LearnerPhotos::addressFor("1102");
    ASSERT_TRUE(testutil::waitUntil([&] {
        return photos.state(kept) == LearnerPhotos::State::Ready && photos.state(missing) == LearnerPhotos::State::Missing;
    }));
    view.hide();

    Di::find<UserController>().clearLoginData();
    EXPECT_EQ(photos.state(kept), LearnerPhotos::State::NotAsked);
    EXPECT_EQ(photos.state(missing), LearnerPhotos::State::NotAsked);

    view.show();
    view.viewport()->repaint();
    EXPECT_TRUE(testutil::waitUntil([&] { return photos.state(kept) == LearnerPhotos::State::Ready && asked("1102") == 2; }));
}

// The class page puts its list into the grid at every change (a status, a selection): a keyboard
// user keeps the card they are on, by learner, and loses it only when the learner is gone.
TEST(LearnerGrid, TheCurrentCardStaysWithItsLearnerWhenTheListIsPutAgain) {
    using namespace learner_grid_test_detail;
    LearnerGridView view;
    view.resize(700, 500);
    view.show();
    view.gridModel()->setLearners(learners(1, 12));
    settle();
    view.setCurrentIndex(view.gridModel()->index(5));
    ASSERT_EQ(view.currentIndex().row(), 5);

    struct Case {
        const char *name;
        QList<LearnersModal> list;
        int row; // of the current card afterwards, -1 for none
    };
    QList<LearnersModal> changed = learners(1, 12);
    changed[5].isAbsent = true;
    QList<LearnersModal> reordered = learners(1, 12);
    reordered.removeAt(0);
    reordered.move(4, 1); // learner 6 (the current one) is now second
    const Case cases[] = {
        {"the same learners, one status changed", changed, 5},
        {"one learner fewer, another order", reordered, 1},
        {"the current learner gone", learners(20, 5), -1},
    };
    for (const Case &c : cases) {
        view.gridModel()->setLearners(c.list);
        settle();
        EXPECT_EQ(view.currentIndex().isValid() ? view.currentIndex().row() : -1, c.row) << c.name;
        if (c.row >= 0 && view.currentIndex().isValid()) {
            EXPECT_EQ(view.gridModel()->at(view.currentIndex().row()).id, "6") << c.name;
        }
        EXPECT_EQ(view.gridModel()->at(0).id, c.list.first().id) << c.name;
    }
    view.gridModel()->setLearners(changed);
    EXPECT_EQ(view.gridModel()->at(5).isAbsent, true); // the rows show the list put last
}

// A list put again while a card is held (a background reload landing): the hold opens the learner
// pressed, wherever it now is, and nobody once it is gone; a release taps only the learner pressed.
TEST(LearnerGrid, AHeldCardStaysWithItsLearnerWhenTheListIsPutAgain) {
    using namespace learner_grid_test_detail;
    QList<LearnersModal> changed = learners(1, 12);
    changed[5].isAbsent = true;
    QList<LearnersModal> reordered = learners(1, 12);
    reordered.move(5, 0); // learner 6, pressed at row 5, is now first; learner 5 sits at row 5
    struct Case {
        const char *name;
        QList<LearnersModal> list;
        QString held;   // the learner the hold opens, empty for none
        QString tapped; // the learner a quick release taps, empty for none
    };
    const Case cases[] = {
        {"the same learners, one status changed", changed, "6", "6"},
        {"another order", reordered, "6", ""},
        {"the pressed learner gone", learners(20, 12), "", ""},
    };
    for (const Case &c : cases) {
        for (const bool hold : {true, false}) {
            LearnerGridView view;
            view.resize(700, 500);
            view.show();
            view.gridModel()->setLearners(learners(1, 12));
            settle();
            QStringList opened, taps;
            QObject::connect(&view, &LearnerGridView::longPressed, [&](int row) { opened << view.gridModel()->at(row).id; });
            QObject::connect(&view, &LearnerGridView::tapped, [&](int row) { taps << view.gridModel()->at(row).id; });
            const QPoint at = view.visualRect(view.gridModel()->index(5)).center();
            QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
            view.gridModel()->setLearners(c.list);
            if (hold) {
                QTest::qWait(LearnerGridView::kLongPressMs + 150);
                // A loaded machine may serve the hold's timer only after the wait: the hold that
                // opens a learner has done so before the release.
                testutil::waitUntil([&] { return c.held.isEmpty() || !opened.isEmpty(); });
            }
            QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at);
            const QString want = hold ? c.held : c.tapped;
            EXPECT_EQ((hold ? opened : taps).join(','), want) << c.name << (hold ? ", held" : ", tapped");
            EXPECT_TRUE((hold ? taps : opened).isEmpty()) << c.name << (hold ? ", held" : ", tapped");
        }
    }
}

// A card pressed and the pointer moved off it, or the list hidden under another page while the
// card was held, still opened the learner once the hold's time was up. The hold is let go of then;
// a pointer that only trembles keeps it.
TEST(LearnerGrid, AHoldLetGoOfByMovingOffOrHidingOpensNobody) {
    using namespace learner_grid_test_detail;
    const struct {
        const char *name;
        int movedBy; // px to the right, while held
        bool hidden;
        const char *opened;
    } cases[] = {
        {"held still", 0, false, "6"},
        {"a tremble", 1, false, "6"},
        {"moved off", 60, false, ""},
        {"the list hidden", 0, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LearnerGridView view;
        view.resize(700, 500);
        view.show();
        view.gridModel()->setLearners(learners(1, 12));
        settle();
        QStringList opened;
        QObject::connect(&view, &LearnerGridView::longPressed, [&](int row) { opened << view.gridModel()->at(row).id; });
        const QPoint at = view.visualRect(view.gridModel()->index(5)).center();
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
        if (c.movedBy > 0)
            QTest::mouseMove(view.viewport(), at + QPoint(c.movedBy, 0));
        if (c.hidden)
            view.hide();
        QTest::qWait(LearnerGridView::kLongPressMs + 150);
        testutil::waitUntil([&] { return !*c.opened || !opened.isEmpty(); });
        EXPECT_EQ(opened.join(',').toStdString(), c.opened);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at + QPoint(c.movedBy, 0));
    }
}

// A long name is not cut to its first letters on one line: two learners whose names begin alike
// (twins, say) were shown with the same text. It breaks over two lines, and only a name longer
// than both is cut short.
TEST(LearnerGrid, ALongNameShowsItsEndOnASecondLine) {
    QFont font = QApplication::font();
    font.setPointSize(10);
    const int width = LearnerCardDelegate::kCardWidth - 24; // the card's name box
    const QFontMetrics metrics(font);
    const struct {
        const char *name;
        int lines;
        bool whole; // every letter shown
    } cases[] = {
        {"Zoe Steyn", 1, true},
        {"Thandeka Mthembu-Nkosi", 2, true},
        {"Thandeka Mthembu-Ndlovu", 2, true},
        {"Nomvuselelo-Thandolwethu", 2, true}, // one word wider than the card
        {"Thandeka Nokuthula Mthembu-Mkhize Van der Westhuizen", 2, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = LearnerCardDelegate::nameLines(QString::fromUtf8(c.name), font, width);
        ASSERT_EQ(lines.size(), c.lines) << lines.join('|').toStdString();
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
        const QString shown = lines.join(QString());
        EXPECT_EQ(QString(shown).remove(QLatin1Char(' ')) == QString::fromUtf8(c.name).remove(QLatin1Char(' ')), c.whole)
            << lines.join('|').toStdString();
        if (!c.whole) {
            EXPECT_TRUE(lines.last().endsWith(QChar(0x2026)));
        }
    }

    // Drawn: the two learners' cards differ.
    LearnerGridModel model;
    LearnersModal a, b;
    a.id = QStringLiteral("1");
    a.fullName = QStringLiteral("Thandeka Mthembu-Nkosi");
    b.id = QStringLiteral("2");
    b.fullName = QStringLiteral("Thandeka Mthembu-Ndlovu");
    model.setLearners({a, b});
    LearnerCardDelegate delegate;
    const auto card = [&](int row) {
        QImage image(LearnerCardDelegate::kCardWidth, LearnerCardDelegate::kCardHeight, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.font = QApplication::font();
        delegate.paint(&p, option, model.index(row));
        p.end();
        return image;
    };
    EXPECT_NE(card(0), card(1));
}

// A list row's name is in the row's 16-px type under its 13-px caption, and goes on over a second
// line: two long names that differ only at their ends are told apart.
TEST(LearnerGrid, ARowShowsALongNameOnTwoLines) {
    LearnerGridModel model;
    LearnersModal a, b;
    a.id = QStringLiteral("1");
    a.fullName = QStringLiteral("Nomvuselelo Thandolwethu Nokuthula Mthembu-Mkhize Nkosi");
    b.id = QStringLiteral("2");
    b.fullName = QStringLiteral("Nomvuselelo Thandolwethu Nokuthula Mthembu-Mkhize Ndlovu");
    model.setLearners({a, b});
    LearnerCardDelegate delegate;
    delegate.setRows(true);
    const auto row = [&](int at) {
        QImage image(520, LearnerCardDelegate::kRowHeight, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.font = QApplication::font();
        delegate.paint(&p, option, model.index(at));
        p.end();
        return image;
    };
    EXPECT_NE(row(0), row(1));
    // Both lines stand inside the row: the lowest ink of the name is above the row's inner edge.
    QFont value = QApplication::font();
    value.setPixelSize(LearnerCardDelegate::kRowValuePx);
    QFont caption = QApplication::font();
    caption.setPixelSize(LearnerCardDelegate::kRowCaptionPx);
    EXPECT_LE(QFontMetrics(caption).height() + 2 * QFontMetrics(value).height(), LearnerCardDelegate::kRowHeight - 24);
}

// The card the keyboard is on is ringed so that it shows: a solid dark line all round it, also on
// a marked card with its thick coloured border.
TEST(LearnerGrid, TheKeyboardsCardIsRingedAllRound) {
    using namespace learner_grid_test_detail;
    for (bool rows : {false, true}) {
        SCOPED_TRACE(rows ? "rows" : "cards");
        LearnerGridView view;
        view.resize(420, 320);
        view.setRows(rows);
        view.show();
        view.gridModel()->setLearners(learners(0, 4));
        settle();
        const QModelIndex first = view.model()->index(0, 0);
        view.setCurrentIndex(first);
        QApplication::setActiveWindow(&view);
        view.clearFocus();
        settle();
        ASSERT_FALSE(view.hasFocus());
        const QImage unfocused = view.viewport()->grab().toImage();
        ASSERT_TRUE(testutil::giveKeyboard(&view));
        settle();
        const QImage focused = view.viewport()->grab().toImage();
        ASSERT_EQ(focused.size(), unfocused.size());
        const QRect card = view.visualRect(first).intersected(focused.rect());
        ASSERT_FALSE(card.isEmpty());
        const qreal dpr = focused.devicePixelRatio();
        int dark = 0, changed = 0;
        for (int y = int(card.top() * dpr); y < int(card.bottom() * dpr); ++y)
            for (int x = int(card.left() * dpr); x < int(card.right() * dpr); ++x)
                if (focused.pixel(x, y) != unfocused.pixel(x, y)) {
                    ++changed;
                    dark += QColor(focused.pixel(x, y)).lightness() < 100;
                }
        // About two pixels wide all round the card; a thin dashed line is well under that.
        const int perimeter = int(2 * (card.width() + card.height()) * dpr);
        EXPECT_GE(dark, perimeter * 3 / 2) << "perimeter " << perimeter << ", pixels changed " << changed;
    }
}
