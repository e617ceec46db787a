#include "backend_test.h"
#include "widgets/toasts/toast_host.h"
#include "core/clock.h"
#include "ui/navigator.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/buttons/k_button_info_text.h"
#include "widgets/buttons/k_button_rows.h"
#include "widgets/custom_snack_bar.h"
#include "widgets/dialogs/custom_popup.h"
#include "widgets/dialogs/k_learner_search_picker.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/input/k_text_field.h"
#include "widgets/input/search_sheet.h"
#include "widgets/kit_modal.h"
#include "widgets/static/k_icon_text.h"
#include "widgets/static/k_label.h"
#include "widgets/static/no_content_widget.h"
#include "widgets/static/subtitle_text.h"
#include "widgets/static/title_text.h"
#include "widgets/text/k_info_text.h"
#include "widgets/style/app_style.h"
#include "widgets/utils/unsaved_input.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "test_util.h"
#include "scroll_util.h"

namespace kit_a_dialogs_test {
struct DialogTest : BackendTest {
    QWidget window;
    void SetUp() override {
        BackendTest::SetUp();
        new ToastHost(&window); // the window's snack bars (owned by the window)
        showNavigatorOn(window, 900, 700);
    }
    void TearDown() override {
        CustomSnackBar::dismissAll();
        BackendTest::TearDown();
    }
};
void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
} // namespace kit_a_dialogs_test
using kit_a_dialogs_test::DialogTest;
using kit_a_dialogs_test::settle;

TEST(KitDialogSizes, SizeRules) {
    struct Row { int screen; int width; int expected; };
    for (const Row r : {Row{559, 0, int(559 / 1.1)}, Row{560, 0, 500}, Row{1200, 300, 300}, Row{1200, 800, 500},
                        Row{400, 0, int(400 / 1.1)}}) {
        EXPECT_EQ(KPopup::dialogStaticMaxWidth(r.screen, r.width), r.expected) << r.screen << " " << r.width;
    }
    EXPECT_EQ(KPopup::dialogCustomMaxWidth(400), 360);
    EXPECT_EQ(KPopup::dialogCustomMaxWidth(800), 500);
    EXPECT_EQ(KPopup::maxHeight(1000), 800);
}

TEST_F(DialogTest, PopUpResolvesWithTheValueItWasClosedWith) {
    auto task = KPopup::popUp("File", {new QLabel("body")});
    settle();
    EXPECT_TRUE(Navigator::instance().isOverlayOpen());
    KPopup::closeTop(QStringLiteral("picked"));
    EXPECT_EQ(testutil::await(std::move(task)).toString(), "picked");
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
}

TEST_F(DialogTest, DecisionNoClosesAndYesOnlyRunsTheAction) {
    int yes = 0;
    auto task = KPopup::popUpDecision("Delete the record?", [&] { ++yes; });
    settle();
    QWidget *frame = Navigator::instance().topWidget();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->findChild<QLabel *>("dialogTitle")->text(), "Caution!");
    auto *rows = frame->findChild<KButtonRows *>();
    ASSERT_NE(rows, nullptr);
    rows->rightButton()->handleTap();
    settle();
    EXPECT_EQ(yes, 1);
    EXPECT_TRUE(Navigator::instance().isOverlayOpen()); // stays open until the action closes it
    rows->leftButton()->handleTap();
    testutil::await(std::move(task));
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
}

TEST_F(DialogTest, DecisionYesRunsAnActionThatClosesLaterOnlyOnce) {
    // The action starts work that closes the dialog when it ends (as a read before a removal does):
    // presses while it is out start nothing more.
    int yes = 0;
    auto task = KPopup::popUpDecision("Remove the learner?", [&] { ++yes; });
    settle();
    auto *rows = Navigator::instance().topWidget()->findChild<KButtonRows *>();
    ASSERT_NE(rows, nullptr);
    rows->rightButton()->handleTap();
    rows->rightButton()->handleTap();
    QTest::keyClick(rows->rightButton(), Qt::Key_Space);
    settle();
    EXPECT_EQ(yes, 1);
    EXPECT_TRUE(rows->rightButton()->isBusy()) << "Yes shows that its action is out";
    rows->leftButton()->handleTap(); // No still closes
    EXPECT_FALSE(testutil::await(std::move(task)).isValid());
}

TEST_F(DialogTest, ErrorDialogCutsToTwoLinesAndOkayCloses) {
    auto task = KPopup::error(QString("A long failure message. ").repeated(40));
    settle();
    QWidget *frame = Navigator::instance().topWidget();
    auto *text = frame->findChild<KInfoText *>("dialogMessage");
    ASSERT_NE(text, nullptr);
    EXPECT_LE(text->visibleLines().size(), 2);
    // "Okay" on the warning red's light tint, lettered to be read (white on it read at under 2:1).
    auto *okay = frame->findChild<KButton *>("dialogOkay");
    ASSERT_NE(okay, nullptr);
    EXPECT_EQ(okay->fillColor().rgba(), KitColors::warningRed.rgba());
    EXPECT_GE(KitColors::contrastRatio(okay->labelColor(), KitColors::over(okay->fillColor(), Qt::white)), 4.5);
    okay->handleTap();
    EXPECT_FALSE(testutil::await(std::move(task)).isValid());
}

// The kit's dialogs opened with the keyboard on the close icon of their title row, so a question's
// answers or an error's Okay were a Tab away. They open on their first answer (the one that keeps
// things as they are) and Enter there does it; a dialog with nothing else opens on its close icon.
TEST_F(DialogTest, KitDialogsOpenOnTheirAnswerNotTheirCloseIcon) {
    int yes = 0;
    struct Case {
        const char *name;
        std::function<QCoro::Task<QVariant>()> open;
        QString focused;  // the accessible name of the control the dialog opens on
        QVariant entered; // what Enter there closes it with
    };
    const QList<Case> cases = {
        {"error", [] { return KPopup::error("The file could not be read."); }, "Okay", {}},
        {"decision", [&] { return KPopup::popUpDecision("Delete the record?", [&] { ++yes; }); }, "No", {}},
        {"leave question",
         [] {
             return KitModal::show(KPopup::leaveQuestion("Unsaved changes", "Leave?", "Keep Editing", "Discard Changes", "leave"),
                                   {.dismissible = false, .escapeCloses = true});
         },
         "Keep Editing", false},
        {"notice alone", [] { return KPopup::popUp("File", {new QLabel("Nothing to do here")}); }, "Close", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto task = c.open();
        settle();
        QWidget *keys = window.focusWidget();
        ASSERT_TRUE(keys && Navigator::instance().topWidget()->isAncestorOf(keys)) << "the keyboard is not in the dialog";
        EXPECT_EQ(QAccessible::queryAccessibleInterface(keys)->text(QAccessible::Name).toStdString(), c.focused.toStdString());
        // The answer the keyboard opens on reads: its words on its fill at 4.5:1 or better.
        if (auto *answer = qobject_cast<KButton *>(keys)) {
            EXPECT_GE(KitColors::contrastRatio(answer->labelColor(), answer->fillColor()), 4.5) << c.name;
        }
        QTest::keyClick(keys, Qt::Key_Return);
        settle();
        EXPECT_FALSE(Navigator::instance().isOverlayOpen()) << "Enter did not close it";
        EXPECT_EQ(testutil::await(std::move(task)), c.entered);
    }
    EXPECT_EQ(yes, 0) << "Enter on opening ran the decision's action";
}

// A step sheet without a title of its own was named by its step bar ("Step 2 of 4 dialog"): it is
// named by its first text, the step bar still read as it stands.
TEST_F(DialogTest, AStepSheetIsNamedByItsHeadingNotItsStep) {
    auto task = KPopup::kShowBottomSheet(new QLabel("Mark Absent"), {.currentStep = 2, .totalSteps = 4});
    settle();
    QWidget *frame = Navigator::instance().topWidget()->parentWidget();
    ASSERT_TRUE(frame && frame->inherits("OverlayFrame"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(frame)->text(QAccessible::Name).toStdString(), "Mark Absent");
    auto *bar = frame->findChild<KStepBar *>("stepBar");
    ASSERT_TRUE(bar);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name).toStdString(), "Step 2 of 4");
    KPopup::closeTop();
    testutil::await(std::move(task));
}

TEST_F(DialogTest, StepSheetIsFilledToTheStep) {
    auto task = KPopup::kShowBottomSheet(new QLabel("step"), {.currentStep = 2, .totalSteps = 4, .isDismissible = false});
    settle();
    auto *bar = Navigator::instance().topWidget()->findChild<KStepBar *>("stepBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_DOUBLE_EQ(bar->fraction(), 0.5);
    QTest::keyClick(Navigator::instance().topWidget(), Qt::Key_Escape); // not dismissible: stays
    settle();
    EXPECT_TRUE(Navigator::instance().isOverlayOpen());
    KPopup::closeTop(1);
    EXPECT_EQ(testutil::await(std::move(task)).toInt(), 1);
    EXPECT_DOUBLE_EQ(KStepBar(1, 1).fraction(), 1.0);
}

TEST_F(DialogTest, SnackBarsStackAndTimeOut) {
    Clock::setManual(QDateTime(QDate(2025, 1, 1), QTime(8, 0)));
    CustomSnackBar::showError("Could not save");
    Clock::advance(1000);
    CustomSnackBar::showSuccess("Saved");
    auto bars = CustomSnackBar::visibleBars();
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars[0]->findChild<QLabel *>("snackBarTitle")->text(), "Error");
    EXPECT_EQ(bars[1]->findChild<QLabel *>("snackBarMessage")->text(), "Saved");
    EXPECT_LT(bars[0]->y(), bars[1]->y()); // the older one is pushed up
    Clock::advance(2000);
    settle();
    EXPECT_EQ(CustomSnackBar::visibleBars().size(), 1);
    Clock::advance(1000);
    settle();
    EXPECT_TRUE(CustomSnackBar::visibleBars().isEmpty());
}

// A message is often the backend's text: it shows as written, markup and all.
TEST_F(DialogTest, SnackBarShowsItsMessageAsWritten) {
    CustomSnackBar::showError("<b>Refused</b><!-- hidden --> by the school");
    const auto bars = CustomSnackBar::visibleBars();
    ASSERT_EQ(bars.size(), 1);
    for (const char *name : {"snackBarTitle", "snackBarMessage"})
        EXPECT_EQ(bars[0]->findChild<QLabel *>(name)->textFormat(), Qt::PlainText) << name;
    EXPECT_EQ(bars[0]->findChild<QLabel *>("snackBarMessage")->text(), "<b>Refused</b><!-- hidden --> by the school");
}

// Titles and messages handed to the kit are often record text: each shows as written. A label left
// to pick its format reads this one as rich text and shows only "x".
TEST_F(DialogTest, KitTitlesAndMessagesShowRecordTextAsWritten) {
    const QString text = "<b>x</b><!-- y -->";
    struct Row {
        const char *part;
        std::function<QWidget *()> make;
    };
    const QList<Row> rows{
        {"app bar title", [&] { return new CustomAppBar(text); }},
        {"dialog title", [&] { return KPopup::dialogStatic(new QLabel("body"), text); }},
        {"wrapped dialog title", [&] { return KPopup::popupContentWrapper(new QLabel("body"), text); }},
        {"custom pop-up title", [&] { return new CustomPopup(text, {}, 400); }},
        {"empty list message", [&] { return new NoContentWidget(text); }},
        {"icon text", [&] { return new KIconText(nullptr, text); }},
        {"section label", [&] { return new KLabel(text); }},
        {"title text", [&] { return new TitleText(text); }},
        {"subtitle text", [&] { return new SubtitleText(text); }},
        {"info chip", [&] { return new KButtonInfoText(text); }},
        {"learner picker title",
         [&] {
             return new KLearnerSearchPicker(
                 {.title = text, .search = [](QString) -> QCoro::Task<std::optional<QList<LearnersModal>>> { co_return QList<LearnersModal>{}; }});
         }},
    };
    for (const Row &r : rows) {
        std::unique_ptr<QWidget> w(r.make());
        QList<QLabel *> labels = w->findChildren<QLabel *>();
        if (auto *self = qobject_cast<QLabel *>(w.get()))
            labels.prepend(self);
        const QLabel *shown = nullptr;
        for (const QLabel *l : labels)
            if (l->text() == text)
                shown = l;
        ASSERT_TRUE(shown) << r.part;
        EXPECT_EQ(shown->textFormat(), Qt::PlainText) << r.part;
    }
}

// Wrapped texts in a narrow pop-up, alone and inside a row: each gets the height its lines take
// (a text kept at its own preferred width wrapped narrower than the column was laid out for and
// was cut to one line); a control without wrapped text keeps its own width.
TEST(KitCustomPopup, WrappedTextsInANarrowPopupKeepEveryLine) {
    const QString hint = QStringLiteral("Select which fee structures to include in this template");
    auto *alone = new QLabel(hint);
    alone->setWordWrap(true);
    auto *row = new QWidget;
    auto *rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    auto *inRow = new QLabel(QStringLiteral("Enable this template for automatic generation"));
    inRow->setWordWrap(true);
    rl->addWidget(inRow, 1);
    auto *button = new QPushButton(QStringLiteral("OK"));
    CustomPopup popup(QStringLiteral("Create Invoice Template"), {alone, row, button}, 700);
    for (int width : {380, 520, 700}) {
        SCOPED_TRACE(width);
        popup.resize(width, 500);
        popup.show();
        settle();
        for (QLabel *l : {alone, inRow})
            EXPECT_GE(l->height(), l->heightForWidth(l->width())) << l->text().toStdString();
        EXPECT_EQ(button->width(), button->sizeHint().width());
    }
}

// A text field and a scrolling list (the invoice template form's name and fee structures) span the
// pop-up's column, as its wrapped texts do: kept at their own width they stood as narrow boxes in a
// wide form and the list's lines wrapped. A short text and a button keep their own width.
TEST(KitCustomPopup, FieldsAndListsSpanTheColumnWhileTextsAndButtonsKeepTheirWidth) {
    auto *field = new KTextField(QStringLiteral("Template Name"), KTextFieldOptions{});
    auto *list = new QScrollArea;
    list->setWidgetResizable(true);
    list->setMaximumHeight(200);
    list->setWidget(new QLabel(QStringLiteral("Tuition per month")));
    auto *section = new QLabel(QStringLiteral("Basic Information"));
    auto *button = new QPushButton(QStringLiteral("OK"));
    CustomPopup popup(QStringLiteral("Create Invoice Template"), {section, field, list, button}, 700);
    for (int width : {380, 520, 700}) {
        SCOPED_TRACE(width);
        popup.resize(width, 560);
        popup.show();
        settle();
        const QWidget *in = field->parentWidget(); // the column, inset by its layout's margins
        const QMargins inset = in->layout()->contentsMargins();
        const int column = in->contentsRect().width() - inset.left() - inset.right();
        EXPECT_GT(column, width / 2);
        EXPECT_EQ(field->width(), column);
        EXPECT_EQ(list->width(), column);
        EXPECT_EQ(field->x(), section->x());
        EXPECT_EQ(section->width(), section->sizeHint().width());
        EXPECT_EQ(button->width(), button->sizeHint().width());
    }
}

// A long title (a gym member's name on the access-control pop-up) wraps in the green header: every
// word shows and the close icon stays inside the pop-up.
TEST(KitCustomPopup, ALongTitleWrapsAndTheCloseIconStaysInside) {
    const QString name = QStringLiteral("Thandiwe Nomvula Mokoena-van der Merwe (Grade 12, Hostel Block C)");
    CustomPopup popup(name, {new QLabel("Visits: 4")}, 520, std::nullopt, true);
    popup.resize(520, 400);
    popup.show();
    settle();
    QLabel *title = nullptr;
    for (QLabel *l : popup.findChildren<QLabel *>())
        if (l->text() == name)
            title = l;
    ASSERT_TRUE(title);
    EXPECT_LE(popup.minimumSizeHint().width(), 520);
    EXPECT_GE(title->height(), title->heightForWidth(title->width()));
    EXPECT_GT(title->heightForWidth(title->width()), title->fontMetrics().height()); // on two lines
    const QRect close(popup.closeButton()->mapTo(&popup, QPoint()), popup.closeButton()->size());
    EXPECT_TRUE(popup.rect().contains(close));
    EXPECT_LE(title->mapTo(&popup, QPoint()).x() + title->width(), close.left());
}

// A dialog or sheet whose form holds typed input asks before Escape, a click outside or its close
// icon throws it away: "Keep Editing" (or Escape on the question) goes back to the form with the
// text, "Discard Changes" closes it as the dismissal would have. Untouched, it goes at once.
TEST_F(DialogTest, AFormWithTypedInputAsksBeforeItIsDismissed) {
    enum class How { Escape, ClickOutside, CloseIcon };
    struct Case {
        const char *name;
        bool sheet;
        How how;
        bool titled = false; // KPopup::popUp's titled frame, else a CustomPopup shown by KitModal
    };
    const Case cases[] = {
        {"dialog, Escape", false, How::Escape},
        {"sheet, Escape", true, How::Escape},
        {"dialog, click outside", false, How::ClickOutside},
        {"sheet, click outside", true, How::ClickOutside},
        {"pop-up, close icon", false, How::CloseIcon},
        {"titled pop-up, close icon", false, How::CloseIcon, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *content = nullptr;
        QLineEdit *field = nullptr;
        const auto open = [&]() -> QCoro::Task<QVariant> {
            field = new QLineEdit;
            UnsavedInput::watch(field, [f = field] { return !f->text().isEmpty(); });
            if (c.titled) {
                auto t = KPopup::popUp("Form", {field});
                settle();
                content = Navigator::instance().topWidget();
                return t;
            }
            content = new CustomPopup("Form", {field}, 500, std::nullopt, true);
            auto t = KitModal::show(content, {.sheet = c.sheet});
            settle();
            return t;
        };
        const auto dismiss = [&] {
            if (c.how == How::Escape) {
                QTest::keyClick(field, Qt::Key_Escape);
            } else if (c.how == How::ClickOutside) {
                QTest::mouseClick(content->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
            } else {
                auto *icon = content->findChild<QAbstractButton *>("dialogClose");
                if (auto *popup = qobject_cast<CustomPopup *>(content))
                    icon = qobject_cast<QAbstractButton *>(popup->closeButton());
                ASSERT_TRUE(icon);
                icon->click();
            }
            settle();
        };
        const auto question = []() -> KButtonRows * {
            QWidget *top = Navigator::instance().topWidget();
            return top ? top->findChild<KButtonRows *>("discardChangesButtons") : nullptr;
        };
        auto task = open();
        ASSERT_TRUE(content);
        field->setText("Tuesday's trip money");
        dismiss();
        ASSERT_TRUE(question()) << "nothing asked before the text went";
        // Its buttons read by what they do; Escape where the keyboard is answers Keep Editing.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(question()->leftButton())->text(QAccessible::Name), "Keep Editing");
        EXPECT_EQ(QAccessible::queryAccessibleInterface(question()->rightButton())->text(QAccessible::Name), "Discard Changes");
        QWidget *keys = QApplication::focusWidget();
        ASSERT_TRUE(keys && Navigator::instance().topWidget()->isAncestorOf(keys)) << "the keyboard is not on the question";
        QTest::keyClick(keys, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(question()) << "Escape left the question open";
        ASSERT_EQ(Navigator::instance().topWidget(), content) << "Escape went past the form";
        EXPECT_EQ(field->text(), "Tuesday's trip money");
        // Back in the form, or on its frame where a click beside it left the keyboard.
        const QWidget *back = QApplication::focusWidget();
        EXPECT_TRUE(back && (content->isAncestorOf(back) || back->isAncestorOf(content))) << "the keyboard did not go back to the form";
        dismiss();
        ASSERT_TRUE(question());
        question()->leftButton()->handleTap(); // Keep Editing
        settle();
        EXPECT_FALSE(question());
        ASSERT_EQ(Navigator::instance().topWidget(), content);
        EXPECT_EQ(field->text(), "Tuesday's trip money");
        dismiss();
        ASSERT_TRUE(question());
        question()->rightButton()->handleTap(); // Discard Changes
        EXPECT_FALSE(testutil::await(std::move(task)).isValid()) << "closed as dismissed, not as saved";
        EXPECT_FALSE(Navigator::instance().isOverlayOpen());

        auto second = open();
        dismiss();
        EXPECT_FALSE(Navigator::instance().isOverlayOpen()) << "an untouched form asks nothing";
        testutil::await(std::move(second));
    }
}

// A sheet sized as a share of the window (the pick-from-list and learner search sheets) follows the
// window: opened in a tall window and the window then made 800x600, its bottom stays on screen.
TEST_F(DialogTest, ASheetSizedToTheWindowFollowsItsHeight) {
    window.resize(900, 1000);
    settle();
    auto *content = new SearchSheet("Merit", "", QStringList{"Neat work", "Helpful", "Punctual"});
    auto task = KitModal::show(content, {.sheet = true, .heightFraction = 0.85});
    settle();
    for (const QSize size : {QSize(900, 1000), QSize(800, 600), QSize(1000, 900)}) {
        window.resize(size);
        settle();
        const QRect shown(content->mapTo(&window, QPoint()), content->size());
        EXPECT_EQ(content->height(), int(size.height() * 0.85)) << size.height();
        EXPECT_TRUE(window.rect().contains(shown)) << size.height() << ": " << shown.y() << "+" << shown.height();
        EXPECT_EQ(shown.bottom(), window.rect().bottom()) << size.height(); // standing on the window's foot
    }
    KitModal::close(content);
    testutil::await(std::move(task));
}

// A dialog given its own height (a number, or a share of the window it opened in) and opened in a
// tall window keeps within the window made smaller to 800x600: its last button is still inside it.
TEST_F(DialogTest, ADialogGivenAHeightKeepsWithinTheWindowMadeSmaller) {
    for (const int given : {600, 1400 / 2}) {
        SCOPED_TRACE(given);
        window.resize(900, 1400);
        settle();
        QList<QWidget *> rows;
        for (int i = 0; i < 40; ++i)
            rows << new QLabel(QStringLiteral("Line %1 of the list").arg(i + 1));
        auto *done = new QPushButton(QStringLiteral("Done"));
        rows << done;
        DialogStaticOptions o;
        o.height = given;
        auto task = KPopup::popUp(QStringLiteral("Tall"), rows, o);
        settle();
        QWidget *frame = Navigator::instance().topWidget();
        ASSERT_TRUE(frame && frame->objectName() == QLatin1String("dialogStatic"));
        EXPECT_EQ(frame->height(), given);
        window.resize(800, 600);
        settle();
        const QRect shown(frame->mapTo(&window, QPoint()), frame->size());
        EXPECT_TRUE(window.rect().contains(shown)) << shown.y() << "+" << shown.height();
        EXPECT_LE(frame->height(), KPopup::maxHeight(600));
        window.resize(900, 1400);
        settle();
        EXPECT_EQ(frame->height(), given) << "back at its own height in the tall window";
        KPopup::closeTop();
        testutil::await(std::move(task));
    }
}

// A dialog given shares of the window (the permission slip's 90 % by 80 %) takes them of the window
// as it is now: opened in a small window it grows with the window made larger.
TEST_F(DialogTest, ADialogGivenSharesOfTheWindowFollowsIt) {
    window.resize(500, 500);
    settle();
    QList<QWidget *> rows;
    for (int i = 0; i < 60; ++i)
        rows << new QLabel(QStringLiteral("Line %1 of the list").arg(i + 1));
    DialogStaticOptions o;
    o.widthShare = 0.9;
    o.heightShare = 0.8;
    auto task = KPopup::popUp(QStringLiteral("Shares"), rows, o);
    settle();
    QWidget *frame = Navigator::instance().topWidget();
    ASSERT_TRUE(frame && frame->objectName() == QLatin1String("dialogStatic"));
    for (const QSize size : {QSize(500, 500), QSize(1200, 1000), QSize(700, 600)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        window.resize(size);
        settle();
        EXPECT_EQ(frame->width(), KPopup::dialogStaticMaxWidth(size.width(), int(size.width() * 0.9)));
        EXPECT_EQ(frame->height(), std::min(int(size.height() * 0.8), KPopup::maxHeight(size.height())));
    }
    KPopup::closeTop();
    testutil::await(std::move(task));
}

// A green-headed pop-up without a height of its own is at most 80 % of the window as it is now:
// opened in a tall window and kept at that window's share, it ran past a smaller one.
TEST_F(DialogTest, ACustomPopupFollowsTheWindowsHeight) {
    window.resize(900, 1000);
    settle();
    QList<QWidget *> rows;
    for (int i = 0; i < 60; ++i)
        rows << new QLabel(QStringLiteral("Visit %1 of the term").arg(i + 1));
    auto *popup = new CustomPopup(QStringLiteral("Visits"), rows, 520, std::nullopt, true);
    auto task = KitModal::show(popup);
    settle();
    const int natural = popup->height(); // its list scrolls within the height it asks for
    for (const QSize size : {QSize(900, 1000), QSize(800, 500), QSize(900, 1000)}) {
        window.resize(size);
        settle();
        const QRect shown(popup->mapTo(&window, QPoint()), popup->size());
        EXPECT_EQ(popup->height(), std::min(natural, KPopup::maxHeight(size.height()))) << size.height();
        EXPECT_TRUE(window.rect().contains(shown)) << size.height() << ": " << shown.y() << "+" << shown.height();
    }
    EXPECT_GT(natural, KPopup::maxHeight(500));
    KitModal::close(popup);
    testutil::await(std::move(task));
}

// A form's check lists what is missing one per line: the error dialog shows each of them (within its
// two lines) instead of the first and the last word drawn over the rest.
TEST_F(DialogTest, ErrorDialogKeepsEveryLineOfAList) {
    auto task = KPopup::error("Please enter 'Name'\nPlease enter 'Surname'\nPlease add 'Gender'");
    settle();
    QWidget *frame = Navigator::instance().topWidget();
    auto *text = frame->findChild<KInfoText *>("dialogMessage");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->visibleLines(), QStringList({"Please enter 'Name'", "Please enter 'Surname' Please add 'Gender'"}));
    frame->findChild<KButton *>("dialogOkay")->handleTap();
    testutil::await(std::move(task));
}

// The kit's dialogs holding more than an 800x600 window has room for (a long list, a long form, a
// long question) scrolled their whole content, buttons included, so the main button sat below the
// fold. Their content scrolls between the title and the buttons, which stay in sight, in a window
// made small or large while they are open; a list of choices keeps its last choice with the rest.
TEST_F(DialogTest, ALongDialogKeepsItsTitleAndButtonsInSight) {
    const auto lines = [](int n) {
        QList<QWidget *> rows;
        for (int i = 0; i < n; ++i)
            rows << new QLabel(QStringLiteral("Line %1 of the list").arg(i + 1));
        return rows;
    };
    const auto named = [](QPushButton *b, const char *name) {
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    struct Case {
        const char *name;
        std::function<QCoro::Task<QVariant>()> open;
        QStringList buttons; // object names of the buttons that stay in sight
        const char *title;   // object name of the title
    };
    const QList<Case> cases = {
        {"a list over two answers",
         [&] {
             QList<QWidget *> rows = lines(40);
             auto *answers = new KButtonRows({.leftText = "Cancel", .rightText = "Save"});
             answers->leftButton()->setObjectName("cancel");
             answers->rightButton()->setObjectName("save");
             rows << answers;
             return KPopup::popUp("Long list", rows);
         },
         {"cancel", "save"}, "dialogTitle"},
        {"a form in a box, its buttons in a row",
         [&] {
             auto *box = new QWidget;
             auto *col = new QVBoxLayout(box);
             for (int i = 0; i < 14; ++i) {
                 col->addWidget(new QLabel(QStringLiteral("Field %1").arg(i + 1)));
                 auto *f = new QLineEdit;
                 f->setObjectName(QStringLiteral("field%1").arg(i + 1));
                 col->addWidget(f);
             }
             col->addSpacing(12);
             auto *row = new QHBoxLayout;
             row->addWidget(named(new QPushButton("Cancel"), "cancel"));
             row->addWidget(named(new QPushButton("Create Teacher"), "create"));
             col->addLayout(row);
             col->addSpacing(8);
             return KPopup::popUp("Long form", {box});
         },
         {"cancel", "create"}, "dialogTitle"},
        {"a long text over its Okay",
         [] {
             QStringList text;
             for (int i = 0; i < 60; ++i)
                 text << QStringLiteral("Sentence %1 of a long notice about the term's fees and what they cover.").arg(i + 1);
             auto *notice = new QLabel(text.join(' '));
             notice->setWordWrap(true);
             auto *okay = new KButton("Okay", {.onTap = [] { KPopup::closeTop(); }});
             okay->setObjectName("okay");
             return KPopup::popUp("Long notice", {notice, okay});
         },
         {"okay"}, "dialogTitle"},
        {"a green-headed pop-up",
         [&] {
             QList<QWidget *> rows = lines(60);
             auto *submit = new KButton("Submit", {});
             submit->setObjectName("submit");
             rows << submit;
             return KitModal::show(new CustomPopup("Visits", rows, 520, std::nullopt, true));
         },
         {"submit"}, "customPopupHeader"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window.resize(800, 600);
        settle();
        auto task = c.open();
        settle();
        QWidget *frame = KitModal::openContents().value(0);
        ASSERT_TRUE(frame);
        for (const QSize size : {QSize(800, 600), QSize(1920, 1080), QSize(800, 600)}) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
            window.resize(size);
            settle();
            const QRect shown(frame->mapTo(&window, QPoint()), frame->size());
            EXPECT_TRUE(window.rect().contains(shown)) << shown.y() << "+" << shown.height();
            // What scrolls at all holds the rows alone.
            const QList<QScrollArea *> scrolling = testutil::scrollingAreas(frame);
            if (size.height() == 600) {
                EXPECT_FALSE(scrolling.isEmpty()) << "its content does not scroll";
            }
            QStringList names = c.buttons;
            names << QString::fromLatin1(c.title);
            for (const QString &name : names)
                EXPECT_TRUE(testutil::standsInSight(frame, frame->findChild<QWidget *>(name), scrolling)) << name.toStdString();
        }
        KitModal::close(frame);
        testutil::await(std::move(task));
    }
}

// A list of choices ends with a choice, not with the dialog's buttons: it stays with the others.
TEST_F(DialogTest, AListOfChoicesKeepsItsLastChoiceWithTheRest) {
    QList<QWidget *> choices;
    for (const char *role : {"Teacher", "Parent", "Learner"})
        choices << new KButton(QString::fromLatin1(role), {});
    auto task = KPopup::popUp("Choose Role", choices);
    settle();
    QWidget *frame = Navigator::instance().topWidget();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->findChild<QWidget *>("dialogRowsScroll"), nullptr);
    KPopup::closeTop();
    testutil::await(std::move(task));
}

// With its rows scrolling above its buttons, a long form keeps its keyboard order: Tab from the
// last field goes on to the buttons, and the field Tab reaches is scrolled into sight.
TEST_F(DialogTest, ALongFormsTabOrderGoesOnFromItsLastFieldToItsButtons) {
    window.resize(800, 600);
    settle();
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    QList<QLineEdit *> fields;
    for (int i = 0; i < 14; ++i) {
        fields << new QLineEdit;
        fields.last()->setAccessibleName(QStringLiteral("Field %1").arg(i + 1));
        col->addWidget(fields.last());
        col->addSpacing(20);
    }
    auto *row = new QHBoxLayout;
    auto *cancel = new QPushButton("Cancel");
    auto *save = new QPushButton("Save");
    row->addWidget(cancel);
    row->addWidget(save);
    col->addLayout(row);
    auto task = KPopup::popUp("Long form", {box});
    settle();
    QWidget *frame = Navigator::instance().topWidget();
    ASSERT_TRUE(frame && frame->isAncestorOf(box));
    fields.first()->setFocus();
    for (int i = 1; i < fields.size(); ++i) {
        QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
        settle();
        ASSERT_EQ(window.focusWidget(), fields[i]) << i;
    }
    auto *rows = frame->findChild<QScrollArea *>("dialogRowsScroll");
    ASSERT_TRUE(rows);
    EXPECT_GT(rows->verticalScrollBar()->value(), 0) << "the last field is not scrolled into sight";
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget(), cancel);
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget(), save);
    KPopup::closeTop();
    testutil::await(std::move(task));
}
