// The kit's "a read failed" view: its texts and names, and Retry pressed with the keyboard.
#include <QAccessible>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "widgets/buttons/k_button.h"
#include "widgets/static/load_failed_view.h"
#include "accessibility_audit.h"

namespace kit_load_failed_view_test {
QString nameOf(QWidget *w, QAccessible::Text t = QAccessible::Name) {
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(t) : QStringLiteral("<none>");
}

struct LoadFailedViewTest : ::testing::Test {
    QWidget window;
    QVBoxLayout *column = new QVBoxLayout(&window);
    void SetUp() override {
        window.resize(600, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};
} // namespace kit_load_failed_view_test
using kit_load_failed_view_test::LoadFailedViewTest;
using kit_load_failed_view_test::nameOf;

TEST_F(LoadFailedViewTest, EveryFormShowsItsTextsAndNamesAndRetriesFromTheKeyboard) {
    using Form = LoadFailedOptions::Form;
    using Button = LoadFailedOptions::Button;
    struct Case {
        Form form; Button button; bool icon; bool fill;
        const char *retryText; const char *retryAccessibleName; const char *shownText; const char *expectedName;
    };
    const Case cases[] = {{Form::Column, Button::Filled, false, false, "", "", "Retry", "Retry"},
                          {Form::Column, Button::Plain, true, true, "", "Retry Attendance", "Retry", "Retry Attendance"},
                          {Form::Inline, Button::Plain, false, false, "Probeer Weer", "", "Probeer Weer", "Probeer Weer"},
                          {Form::Inline, Button::Filled, false, false, "", "", "Retry", "Retry"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.form) * 10 + int(c.button));
        int retries = 0;
        auto *before = new QPushButton(QStringLiteral("Before"));
        column->addWidget(before);
        auto *view = new LoadFailedView(QStringLiteral("Could not load <b>the list</b> & more"),
                                        {.form = c.form, .button = c.button, .objectName = "listFailed",
                                         .messageName = "listFailedText", .retryName = "listRetry",
                                         .retryText = QString::fromUtf8(c.retryText),
                                         .retryAccessibleName = QString::fromUtf8(c.retryAccessibleName),
                                         .onRetry = [&] { ++retries; }, .icon = c.icon, .fill = c.fill});
        column->addWidget(view);
        QSignalSpy told(view, &LoadFailedView::retryRequested);
        QApplication::processEvents();

        EXPECT_EQ(view->objectName(), "listFailed");
        auto *text = view->findChild<QLabel *>("listFailedText");
        ASSERT_EQ(text, view->messageLabel());
        EXPECT_EQ(text->text(), "Could not load <b>the list</b> & more");
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        auto *retry = view->findChild<QAbstractButton *>("listRetry");
        ASSERT_EQ(retry, view->retryButton());
        EXPECT_EQ(c.button == Button::Filled, qobject_cast<KButton *>(retry) != nullptr);
        EXPECT_EQ(c.button == Button::Plain, qobject_cast<QPushButton *>(retry) != nullptr);
        EXPECT_EQ(retry->text(), QString::fromUtf8(c.shownText));
        EXPECT_EQ(nameOf(retry), QString::fromUtf8(c.expectedName));
        EXPECT_EQ(nameOf(retry, QAccessible::Description), "Could not load <b>the list</b> & more");
        EXPECT_EQ(nameOf(text), "Could not load <b>the list</b> & more");
        EXPECT_EQ(testutil::accessibilityProblems(&window).join("\n").toStdString(), "");

        // Tab goes from the control before it to Retry, never to the message.
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        EXPECT_TRUE(retry->hasFocus());
        EXPECT_EQ(text->focusPolicy(), Qt::NoFocus);
        // Focusing the view focuses Retry.
        before->setFocus();
        view->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(retry->hasFocus());

        QTest::keyClick(retry, Qt::Key_Return);
        QTest::keyClick(retry, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(retry, Qt::Key_Space);
        EXPECT_EQ(retries, 3);
        EXPECT_EQ(told.count(), 3);

        view->setMessage(QStringLiteral("Still down"));
        EXPECT_EQ(view->message(), "Still down");
        EXPECT_EQ(nameOf(text), "Still down");
        EXPECT_EQ(nameOf(retry, QAccessible::Description), "Still down");
        delete before;
        delete view;
    }
}

// A Retry that rebuilds the page deletes the view in its own press: nothing is told after.
TEST_F(LoadFailedViewTest, ARetryThatDeletesTheViewEndsThere) {
    int retries = 0;
    QPointer<LoadFailedView> view;
    view = new LoadFailedView(QStringLiteral("Could not load"), {.retryName = "listRetry", .onRetry = [&] {
                                                                     ++retries;
                                                                     delete view.data();
                                                                 }});
    column->addWidget(view);
    int told = 0;
    QObject::connect(view, &LoadFailedView::retryRequested, [&] { ++told; });
    QApplication::processEvents();
    view->retryButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->retryButton(), Qt::Key_Return);
    EXPECT_EQ(retries, 1);
    EXPECT_EQ(told, 0);
    EXPECT_TRUE(view.isNull());
}

// Where nothing has the keyboard focus, Retry takes it when the view appears (so a Retry pressed with
// the keyboard that fails again leaves it on the new Retry); it never takes it from another control.
TEST_F(LoadFailedViewTest, RetryTakesTheFocusOnlyWhereNothingHasIt) {
    auto *field = new QPushButton(QStringLiteral("Search"));
    column->addWidget(field);
    field->setFocus();
    auto *first = new LoadFailedView(QStringLiteral("Could not load"), {.retryName = "firstRetry"});
    column->addWidget(first);
    QApplication::processEvents();
    ASSERT_TRUE(first->isVisible());
    EXPECT_TRUE(field->hasFocus());
    delete field;
    ASSERT_EQ(window.focusWidget(), nullptr);

    // The page rebuilds on Retry and the read fails again.
    QPointer<LoadFailedView> shown = first;
    int retries = 0;
    std::function<void()> rebuild = [&] {
        ++retries;
        shown->deleteLater();
        shown = new LoadFailedView(QStringLiteral("Could not load"), {.retryName = "againRetry", .onRetry = rebuild});
        column->addWidget(shown);
    };
    delete first;
    QApplication::processEvents();
    ASSERT_EQ(window.focusWidget(), nullptr);
    shown = new LoadFailedView(QStringLiteral("Could not load"), {.retryName = "againRetry", .onRetry = rebuild});
    column->addWidget(shown);
    QApplication::processEvents();
    ASSERT_TRUE(shown->retryButton()->hasFocus());
    QTest::keyClick(shown->retryButton(), Qt::Key_Return);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(retries, 1);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->retryButton()->hasFocus());
    QTest::keyClick(shown->retryButton(), Qt::Key_Return);
    EXPECT_EQ(retries, 2);
}

// A Retry pressed from the keyboard whose read comes back: the view goes, and the keyboard stays in
// the page (on its first control, or parked on the page while it loads), never nowhere; a read that
// fails again gives it to the new Retry, and a control that took it meanwhile keeps it.
TEST_F(LoadFailedViewTest, ARetryThatLoadsLeavesTheKeyboardInThePage) {
    enum class Then { ContentAtOnce, SpinnerThenContent, SpinnerThenFailsAgain, OtherControlTakesIt };
    for (const Then then : {Then::ContentAtOnce, Then::SpinnerThenContent, Then::SpinnerThenFailsAgain, Then::OtherControlTakesIt}) {
        SCOPED_TRACE(int(then));
        auto *header = new QPushButton(QStringLiteral("Menu"));
        column->addWidget(header);
        auto *body = new QWidget;
        auto *rows = new QVBoxLayout(body);
        column->addWidget(body);
        QPointer<LoadFailedView> view = new LoadFailedView(QStringLiteral("Could not load"), {.retryName = "listRetry"});
        rows->addWidget(view);
        QPushButton *first = nullptr;
        QObject::connect(view, &LoadFailedView::retryRequested, body, [&] {
            view->deleteLater();
            if (then == Then::ContentAtOnce)
                rows->addWidget(first = new QPushButton(QStringLiteral("First row")));
            else
                rows->addWidget(new QLabel(QStringLiteral("Loading…")));
            if (then == Then::OtherControlTakesIt)
                header->setFocus(Qt::OtherFocusReason);
        });
        QApplication::processEvents();
        view->retryButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view->retryButton(), Qt::Key_Return);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        ASSERT_TRUE(view.isNull());

        switch (then) {
        case Then::ContentAtOnce:
            EXPECT_TRUE(first->hasFocus());
            break;
        case Then::SpinnerThenContent:
            EXPECT_EQ(window.focusWidget(), body); // parked while the rows load
            rows->addWidget(first = new QPushButton(QStringLiteral("First row")));
            QApplication::processEvents();
            QTest::keyClick(body, Qt::Key_Tab);
            EXPECT_TRUE(first->hasFocus());
            break;
        case Then::SpinnerThenFailsAgain: {
            auto *again = new LoadFailedView(QStringLiteral("Still down"), {.retryName = "againRetry"});
            rows->addWidget(again);
            QApplication::processEvents();
            EXPECT_TRUE(again->retryButton()->hasFocus());
            break;
        }
        case Then::OtherControlTakesIt:
            EXPECT_TRUE(header->hasFocus());
            break;
        }
        delete header;
        delete body;
        QApplication::processEvents();
    }
}

// Retry pressed while another window is the active one (a screen reader's press) keeps its window's
// keyboard the same way: on the first row when the read loads, on the new Retry when it fails again.
TEST_F(LoadFailedViewTest, ARetryPressedWhileAnotherWindowIsActiveKeepsTheKeyboard) {
    for (const bool loads : {true, false}) {
        SCOPED_TRACE(loads ? "loads" : "fails again");
        auto *body = new QWidget;
        auto *rows = new QVBoxLayout(body);
        column->addWidget(body);
        QPointer<LoadFailedView> view = new LoadFailedView(QStringLiteral("Could not load"), {.retryName = "listRetry"});
        rows->addWidget(view);
        QWidget *after = nullptr;
        QObject::connect(view, &LoadFailedView::retryRequested, body, [&] {
            view->deleteLater();
            if (loads)
                after = new QPushButton(QStringLiteral("First row"));
            else
                after = new LoadFailedView(QStringLiteral("Still down"), {.retryName = "againRetry"});
            rows->addWidget(after);
        });
        QApplication::processEvents();
        view->retryButton()->setFocus(Qt::TabFocusReason);
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        ASSERT_EQ(window.focusWidget(), view->retryButton());
        view->retryButton()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        ASSERT_TRUE(view.isNull());
        QWidget *expected = loads ? after : static_cast<LoadFailedView *>(after)->retryButton();
        EXPECT_EQ(window.focusWidget(), expected) << (window.focusWidget() ? window.focusWidget()->objectName().toStdString() : "none");
        delete body;
    }
}

// The message reads on white and on the page's own background, in both forms.
TEST_F(LoadFailedViewTest, TheMessageReadsOnWhiteAndOnThePageBackground) {
    for (const QColor &ground : {KitColors::white, KitColors::pageBackground})
        for (const auto form : {LoadFailedOptions::Form::Inline, LoadFailedOptions::Form::Column}) {
            SCOPED_TRACE(ground.name().toStdString() + (form == LoadFailedOptions::Form::Inline ? " inline" : " column"));
            QWidget page;
            page.setAutoFillBackground(true);
            QPalette pal = page.palette();
            pal.setColor(QPalette::Window, ground);
            page.setPalette(pal);
            auto *l = new QVBoxLayout(&page);
            l->addWidget(new LoadFailedView(QStringLiteral("The journal could not be loaded."), {.form = form}));
            page.resize(500, 200);
            page.show();
            QApplication::processEvents();
            EXPECT_EQ(testutil::faintTexts(&page).join("\n").toStdString(), "");
        }
}

// The inline message stays on one line beside Retry where the room allows and goes on over a
// second where it does not: held to one line, it kept the view, and the page or dialog holding it,
// as wide as the whole message and Retry, which then ran past a narrow window's edge.
TEST_F(LoadFailedViewTest, TheInlineMessageGoesOnOverLinesInANarrowPlace) {
    const QString message = QStringLiteral("Could not refresh the debtors figures. What is shown was read earlier.");
    for (const auto button : {LoadFailedOptions::Button::Plain, LoadFailedOptions::Button::Filled})
        for (const int width : {900, 360}) {
            SCOPED_TRACE(width);
            QWidget page;
            auto *l = new QVBoxLayout(&page);
            auto *view = new LoadFailedView(message, {.form = LoadFailedOptions::Form::Inline, .button = button});
            l->addWidget(view);
            l->addStretch();
            page.resize(width, 300);
            page.show();
            QApplication::processEvents();
            EXPECT_EQ(page.width(), width);
            EXPECT_EQ(testutil::cutTexts(&page).join("\n").toStdString(), "");
            QAbstractButton *retry = view->retryButton();
            EXPECT_LE(retry->mapTo(&page, QPoint(retry->width(), 0)).x(), width);
            QLabel *label = view->messageLabel();
            const int oneLine = label->fontMetrics().horizontalAdvance(message);
            if (width > 800) {
                EXPECT_GE(label->width(), oneLine); // one line, Retry beside it
                EXPECT_LT(retry->x() - label->geometry().right(), 40);
            } else {
                EXPECT_LT(label->width(), oneLine);
                EXPECT_GE(label->height(), 2 * label->fontMetrics().lineSpacing());
            }
        }
}
