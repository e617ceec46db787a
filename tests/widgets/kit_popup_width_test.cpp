#include "ui/navigator.h"
#include "ui/page_stack.h"
#include "widgets/dialogs/k_popup.h"

#include <QLabel>
#include <QScrollArea>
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
