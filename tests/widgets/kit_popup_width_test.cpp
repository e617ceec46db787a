#include "ui/navigator.h"
#include "ui/page_stack.h"
#include "widgets/dialogs/k_popup.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>

#include "test_util.h"

namespace kit_popup_width_test {
void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
QWidget *named(QWidget *root, const QString &name) {
    return root->objectName() == name ? root : root->findChild<QWidget *>(name);
}
// Counts the resize events a widget receives while it lives.
struct ResizeCounter : QObject {
    explicit ResizeCounter(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override {
        count += e->type() == QEvent::Resize;
        return false;
    }
    int count = 0;
};
} // namespace kit_popup_width_test

// A framed content in the stateful pop-up keeps the wrapper's width (500 on wide windows) instead
// of shrinking the dialog to the content's natural width, and is never wider than the dialog's
// viewport, so nothing is cut off at the right.
TEST(KitPopupWidth, WrappedContentGetsTheWrapperWidthAndIsNotCutOff) {
    struct Row { int windowWidth; int expected; }; // expected 0: whatever room the window leaves
    for (const Row r : {Row{900, 500}, Row{560, 500}, Row{500, 0}, Row{400, 0}}) {
        QWidget window;
        Navigator::setAnimationsEnabled(false);
        window.resize(r.windowWidth, 700);
        Navigator::instance().setHost(&window);
        Navigator::instance().push([] { return new QLabel("page"); });
        window.show();
        auto task = KPopupStateful::popUp(KPopup::popupContentWrapper(new QLabel("Short"), "Title"));
        kit_popup_width_test::settle();

        QWidget *top = Navigator::instance().topWidget();
        ASSERT_NE(top, nullptr) << r.windowWidth;
        QWidget *frame = kit_popup_width_test::named(top, "dialogCustom");
        QWidget *wrapper = kit_popup_width_test::named(top, "popupContentWrapper");
        ASSERT_TRUE(frame && wrapper) << r.windowWidth;
        auto *viewport = frame->findChild<QScrollArea *>()->viewport();
        if (r.expected) {
            EXPECT_EQ(frame->width(), r.expected) << r.windowWidth;
            EXPECT_EQ(wrapper->width(), r.expected) << r.windowWidth;
        } else {
            EXPECT_LE(frame->width(), KPopup::dialogCustomMaxWidth(r.windowWidth)) << r.windowWidth;
            EXPECT_GE(frame->width(), std::min(KPopup::wrapperWidth(r.windowWidth), int(r.windowWidth * 0.9)) - 1)
                << r.windowWidth;
        }
        EXPECT_EQ(wrapper->width(), viewport->width()) << r.windowWidth; // fills it, nothing hidden

        KPopup::closeTop();
        testutil::await(std::move(task));
        Navigator::instance().resetForTests();
    }
}

// A dialog whose content asks for a minimum width above its natural size stands centred: the
// frame places it at the width it will really have, not at the natural one.
TEST(KitPopupWidth, ADialogWithAMinimumWidthStandsCentred) {
    struct Row { int minimumWidth; int windowWidth; };
    for (const Row r : {Row{0, 800}, Row{560, 800}, Row{760, 800}, Row{900, 800}}) {
        SCOPED_TRACE(r.minimumWidth);
        QWidget window;
        window.resize(r.windowWidth, 600);
        auto *content = new QLabel("A short text");
        if (r.minimumWidth)
            content->setMinimumWidth(r.minimumWidth);
        auto *frame = new OverlayFrame(OverlayFrame::Kind::Dialog, content, Qt::transparent, true, false, &window);
        frame->setGeometry(window.rect());
        window.show();
        frame->place();
        kit_popup_width_test::settle();
        const QRect g = content->geometry();
        EXPECT_LE(std::abs(g.center().x() - frame->rect().center().x()), 1) << g.x() << "+" << g.width();
        EXPECT_LE(std::abs(g.center().y() - frame->rect().center().y()), 1) << g.y() << "+" << g.height();
        EXPECT_GE(g.width(), r.minimumWidth);
    }
}

// A dialog whose content grows after it opened (an error line shown under a field once a request
// was refused) is sized and placed again: the line no longer lies over the field, the dialog stays
// centred and within the window (capped at the room it has), and it shrinks back once the line is
// hidden. Placing it again settles: no further resizes follow.
TEST(KitPopupWidth, ADialogFollowsItsContentWhenItGrowsAfterOpening) {
    struct Row { int lines; int windowHeight; bool fits; };
    for (const Row r : {Row{1, 600, true}, Row{3, 600, true}, Row{4, 340, false}}) {
        SCOPED_TRACE(r.lines);
        QWidget window;
        window.resize(800, r.windowHeight);
        auto *content = new QWidget();
        auto *l = new QVBoxLayout(content);
        auto *field = new QPlainTextEdit();
        auto *error = new QLabel();
        error->setWordWrap(true);
        error->hide();
        l->addWidget(new QLabel("Reason"));
        l->addWidget(field);
        l->addWidget(error);
        l->addWidget(new QPushButton("Confirm"));
        auto *frame = new OverlayFrame(OverlayFrame::Kind::Dialog, content, Qt::transparent, true, false, &window);
        frame->setGeometry(window.rect());
        window.show();
        kit_popup_width_test::settle();
        const QRect opened = content->geometry();
        ASSERT_LT(opened.height(), int(frame->height() * 0.9));

        QStringList lines;
        for (int i = 0; i < r.lines; ++i)
            lines << QStringLiteral("The request was refused.");
        error->setText(lines.join("\n"));
        error->show();
        kit_popup_width_test::settle();

        const QRect g = content->geometry();
        EXPECT_GT(g.height(), opened.height());
        EXPECT_TRUE(frame->rect().contains(g)) << g.y() << "+" << g.height();
        EXPECT_LE(std::abs(g.center().y() - frame->rect().center().y()), 1);
        EXPECT_FALSE(error->geometry().intersects(field->geometry()));
        if (r.fits)
            EXPECT_GE(g.height(), content->sizeHint().height());
        else
            EXPECT_EQ(g.height(), int(frame->height() * 0.9));

        // Settled: nothing resizes it again by itself.
        kit_popup_width_test::ResizeCounter resizes(content);
        kit_popup_width_test::settle();
        EXPECT_EQ(resizes.count, 0);

        error->hide();
        kit_popup_width_test::settle();
        EXPECT_EQ(content->geometry(), opened);
    }
}

// A dialog opened in a small window takes the room of the window it is in when that window is
// resized: one taller than the room grows to the larger window's limit (and shrinks back), a short
// one keeps its height, and the width follows the window's rule.
TEST(KitPopupWidth, ADialogFollowsTheWindowWhenItIsResized) {
    struct Row { bool custom; int lines; QSize to; int height; }; // height 0: as opened
    for (const Row r : {Row{false, 80, {1920, 1080}, int(1080 * 0.8)}, Row{true, 80, {1920, 1080}, int(1080 * 0.8)},
                        Row{false, 2, {1920, 1080}, 0}, Row{true, 40, {520, 400}, int(400 * 0.8)},
                        Row{false, 40, {520, 400}, int(400 * 0.8)}}) {
        SCOPED_TRACE(testing::Message() << (r.custom ? "custom " : "static ") << r.lines << " lines to " << r.to.width() << "x"
                                        << r.to.height());
        QWidget window;
        Navigator::setAnimationsEnabled(false);
        window.resize(800, 600);
        Navigator::instance().setHost(&window);
        Navigator::instance().push([] { return new QLabel("page"); });
        window.show();
        QStringList lines;
        for (int i = 0; i < r.lines; ++i)
            lines << QStringLiteral("Line %1").arg(i + 1);
        auto *text = new QLabel(lines.join("\n"));
        auto task = r.custom ? KPopupStateful::popUp(text) : KPopup::popUp("Title", {text});
        kit_popup_width_test::settle();
        QWidget *frame = kit_popup_width_test::named(Navigator::instance().topWidget(), r.custom ? "dialogCustom" : "dialogStatic");
        ASSERT_TRUE(frame);
        const int opened = frame->height();
        if (r.lines > 10) {
            ASSERT_EQ(opened, int(600 * 0.8));
        }

        window.resize(r.to);
        kit_popup_width_test::settle();
        EXPECT_EQ(frame->height(), r.height ? r.height : opened);
        const int rule = r.custom ? KPopup::dialogCustomMaxWidth(r.to.width()) : KPopup::dialogStaticMaxWidth(r.to.width());
        EXPECT_LE(frame->width(), rule);
        EXPECT_TRUE(frame->parentWidget()->rect().contains(frame->geometry()));
        if (!r.custom) {
            EXPECT_EQ(frame->width(), rule);
        }

        window.resize(800, 600);
        kit_popup_width_test::settle();
        EXPECT_EQ(frame->height(), opened);

        KPopup::closeTop();
        testutil::await(std::move(task));
        Navigator::instance().resetForTests();
    }
}
