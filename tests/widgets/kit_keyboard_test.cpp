// The kit's desktop conventions: Enter and Space press a focused button, Enter walks a form and
// presses its main button, Escape closes the top dialog or sheet as its cancel would, Tab stays
// inside a dialog and the keyboard's focus is marked; fields keep their height and their calm
// colour until typed in; toasts keep their text readable.
#include <QApplication>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCompleter>
#include <QDateEdit>
#include <QListView>
#include <QTimeEdit>
#include <QTreeView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/toaster.h"
#include "ui/focus_order.h"
#include "ui/navigator.h"
#include "utils/k_toasties.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_tab_controller.h"
#include "widgets/buttons/k_button.h"
#include "widgets/buttons/k_outlined_button.h"
#include "widgets/buttons/k_small_button.h"
#include "widgets/dialogs/k_popup.h"
#include "core/clock.h"
#include "widgets/input/fixed_auto_complete.h"
#include "widgets/input/k_address_search.h"
#include "widgets/input/k_auto_complete.h"
#include "widgets/input/k_multi_select_chips.h"
#include "widgets/input/learner_search_modal.h"
#include "widgets/input/search_sheet.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/learners/timetable_grid.h"
#include "widgets/style/app_style.h"
#include "widgets/toasts/form_checks.h"
#include "widgets/toasts/snackbar_utils.h"
#include "widgets/toasts/toast_host.h"
#include "test_util.h"

namespace kit_keyboard_test {
struct KeyboardTest : ::testing::Test {
    QWidget window;
    QWidget *page = nullptr;
    void SetUp() override {
        Navigator::setAnimationsEnabled(false);
        window.resize(900, 700);
        Navigator::instance().setHost(&window);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override { Navigator::instance().resetForTests(); }

    // A page with the given widgets one under the other.
    void showPage(QList<QWidget *> parts) {
        page = new QWidget;
        auto *lay = new QVBoxLayout(page);
        for (QWidget *w : parts)
            lay->addWidget(w);
        Navigator::instance().push([this] { return page; });
        settle();
    }
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    static QLineEdit *lineOf(KTextField *f) { return qobject_cast<QLineEdit *>(f->editor()); }
    // Where Tab takes the focus from `from` on, one press at a time (from included).
    static QList<QWidget *> tabbing(QWidget *from, qsizetype presses) {
        from->setFocus(Qt::TabFocusReason);
        QList<QWidget *> seen{from};
        for (qsizetype i = 0; i < presses; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget();
        }
        return seen;
    }
};
} // namespace kit_keyboard_test
using kit_keyboard_test::KeyboardTest;

TEST_F(KeyboardTest, EnterAndSpacePressTheFocusedKitButton) {
    int presses[3] = {0, 0, 0};
    auto *k = new KButton("Save", {.onTap = [&] { ++presses[0]; }});
    auto *s = new KSmallButton("Small", [&] { ++presses[1]; });
    auto *o = new KOutlinedButton("Option", [&] { ++presses[2]; });
    showPage({k, s, o});
    const QList<QAbstractButton *> buttons = {k, s, o};
    for (int i = 0; i < 3; ++i) {
        buttons[i]->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(buttons[i]->hasFocus()) << i;
        QTest::keyClick(buttons[i], Qt::Key_Return);
        QTest::keyClick(buttons[i], Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(buttons[i], Qt::Key_Space);
        EXPECT_EQ(presses[i], 3) << i;
    }
    // A busy button ignores them until the reply.
    k->setBusy(true);
    k->setFocus();
    QTest::keyClick(k, Qt::Key_Return);
    QTest::keyClick(k, Qt::Key_Space);
    EXPECT_EQ(presses[0], 3);
    EXPECT_TRUE(k->showsBusy());
    k->setBusy(false);
    QTest::keyClick(k, Qt::Key_Return);
    EXPECT_EQ(presses[0], 4);
}

TEST_F(KeyboardTest, EnterWalksTheFormAndTheLastFieldPressesTheMainButton) {
    KTextController a, b;
    int mainPresses = 0, otherPresses = 0;
    auto *first = new KTextField("First", {.controller = &a, .keyboardType = KInputKind::Text});
    auto *second = new KTextField("Second", {.controller = &b, .keyboardType = KInputKind::Text, .masked = true});
    auto *other = new KButton("Other", {.onTap = [&] { ++otherPresses; }});
    auto *main = new KButton("Go", {.onTap = [&] { ++mainPresses; }, .mainAction = true});
    showPage({first, second, other, main});
    lineOf(first)->setFocus();
    QTest::keyClicks(lineOf(first), "one");
    QTest::keyClick(lineOf(first), Qt::Key_Return);
    EXPECT_TRUE(lineOf(second)->hasFocus());
    EXPECT_EQ(mainPresses, 0);
    QTest::keyClicks(lineOf(second), "two");
    QTest::keyClick(lineOf(second), Qt::Key_Return);
    EXPECT_EQ(mainPresses, 1);
    EXPECT_EQ(otherPresses, 0);
    EXPECT_EQ(a.text(), "one");
    EXPECT_EQ(b.text(), "two");
}

// A field that is not typed in (a date picked from a calendar, a plain read-only line) does not
// make the field before it an earlier one: Enter in the last typable field presses the main
// button. Before a typable field, a read-only one is still the next stop.
TEST_F(KeyboardTest, ReadOnlyFieldsAfterTheLastTypableOneDoNotHoldBackEnter) {
    struct Case {
        const char *name;
        QStringList after; // what follows the typed field: "picked" (the kit's picked date), "plain" (a read-only line edit), "typed"
        bool presses;      // Enter in the typed field presses the main button
    };
    const std::vector<Case> cases{
        {"a picked date after it", {"picked"}, true},
        {"a read-only line after it", {"plain"}, true},
        {"both after it", {"plain", "picked"}, true},
        {"a read-only line, then a typed field", {"plain", "typed"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KTextController typed;
        int mainPresses = 0, picks = 0;
        auto *first = new KTextField("Note", {.controller = &typed, .keyboardType = KInputKind::Text});
        QList<QWidget *> parts{first};
        QList<QWidget *> next;
        for (const QString &kind : c.after) {
            if (kind == "picked") {
                auto *f = new KTextField("Valid Until", {.keyboardType = KInputKind::Text, .onClick = [&picks] { ++picks; }, .disbaleEditing = true});
                parts << f;
                next << f->editor();
            } else if (kind == "plain") {
                auto *line = new QLineEdit("Monday");
                line->setReadOnly(true);
                parts << line;
                next << line;
            } else {
                auto *f = new KTextField("More", {.keyboardType = KInputKind::Text});
                parts << f;
                next << f->editor();
            }
        }
        parts << new KButton("Create", {.onTap = [&mainPresses] { ++mainPresses; }, .mainAction = true});
        showPage(parts);
        lineOf(first)->setFocus();
        QTest::keyClick(lineOf(first), Qt::Key_Return);
        EXPECT_EQ(mainPresses, c.presses ? 1 : 0);
        EXPECT_EQ(picks, 0) << "Enter in the typed field opened the picker";
        if (!c.presses) {
            EXPECT_EQ(page->window()->focusWidget(), next.first());
        }
    }
}

TEST_F(KeyboardTest, AHeldEnterPressesTheMainButtonOnce) {
    KTextController c;
    int mainPresses = 0;
    auto *field = new KTextField("Only", {.controller = &c, .keyboardType = KInputKind::Text});
    auto *main = new KButton("Go", {.onTap = [&] { ++mainPresses; }, .mainAction = true});
    showPage({field, main});
    lineOf(field)->setFocus();
    QTest::keyClick(lineOf(field), Qt::Key_Return);
    EXPECT_EQ(mainPresses, 1);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", true);
        QApplication::sendEvent(lineOf(field), &repeat);
    }
    EXPECT_EQ(mainPresses, 1);
    QTest::keyClick(lineOf(field), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(mainPresses, 2);
}

// A dialog's fields belong to the dialog: Enter walks them, and the last one never presses the
// main button of the page behind it.
TEST_F(KeyboardTest, EnterInADialogNeverPressesThePageBehind) {
    int pagePresses = 0;
    KTextController pageText;
    showPage({new KTextField("Page field", {.controller = &pageText, .keyboardType = KInputKind::Text}),
              new KButton("Next", {.onTap = [&] { ++pagePresses; }, .mainAction = true})});
    KTextController a, b;
    auto *content = new QWidget;
    auto *lay = new QVBoxLayout(content);
    auto *first = new KTextField("Account", {.controller = &a, .keyboardType = KInputKind::Text});
    auto *second = new KTextField("Opening Balance", {.controller = &b, .keyboardType = KInputKind::DecimalNumber});
    lay->addWidget(first);
    lay->addWidget(second);
    lay->addWidget(new KButton("Add Account", {.onTap = [] {}}));
    auto task = KitModal::show(content, {.escapeCloses = true});
    settle();
    ASSERT_TRUE(lineOf(first)->hasFocus());
    QTest::keyClicks(lineOf(first), "Savings");
    QTest::keyClick(lineOf(first), Qt::Key_Return);
    EXPECT_TRUE(lineOf(second)->hasFocus());
    QTest::keyClicks(lineOf(second), "2500.00");
    QTest::keyClick(lineOf(second), Qt::Key_Return);
    settle();
    EXPECT_EQ(pagePresses, 0);
    EXPECT_TRUE(KitModal::openContents().contains(content));
    EXPECT_EQ(b.text(), "2500.00");
    KitModal::close(content);
    testutil::await(std::move(task));
}

// A dialog's plain line edits (not the kit's fields) take Enter as the kit's fields do: it walks
// them and the last one presses the dialog's main button, once for a held Enter. A field with an
// Enter of its own keeps it, and a plain field on a page is left as it was.
TEST_F(KeyboardTest, EnterInADialogsPlainFieldsWalksThemAndPressesTheMainButton) {
    int pagePresses = 0;
    auto *pageField = new QLineEdit;
    showPage({pageField, new KButton("Next", {.onTap = [&] { ++pagePresses; }, .mainAction = true})});
    pageField->setFocus();
    QTest::keyClick(pageField, Qt::Key_Return);
    EXPECT_EQ(pagePresses, 0) << "a page's plain field now presses its main button";

    int mainPresses = 0, ownEnters = 0;
    auto *content = new QWidget;
    auto *lay = new QVBoxLayout(content);
    auto *first = new QLineEdit;
    auto *own = new QLineEdit; // a field that checks what was typed on Enter
    QObject::connect(own, &QLineEdit::returnPressed, own, [&ownEnters] { ++ownEnters; });
    auto *last = new QLineEdit;
    for (QWidget *w : {first, own, last})
        lay->addWidget(w);
    lay->addWidget(new KButton("Save", {.onTap = [&] { ++mainPresses; }, .mainAction = true}));
    auto task = KitModal::show(content, {.escapeCloses = true});
    settle();
    first->setFocus();
    QTest::keyClicks(first, "Thandi");
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(own->hasFocus()) << "Enter in the first field did not go on";
    QTest::keyClick(own, Qt::Key_Return);
    EXPECT_EQ(ownEnters, 1);
    EXPECT_TRUE(own->hasFocus()) << "a field's own Enter was taken from it";
    last->setFocus();
    QTest::keyClick(last, Qt::Key_Return);
    EXPECT_EQ(mainPresses, 1) << "Enter in the last field did not press Save";
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", true);
    QApplication::sendEvent(last, &repeat);
    EXPECT_EQ(mainPresses, 1) << "a held Enter pressed Save again";
    EXPECT_EQ(first->text(), "Thandi");
    EXPECT_EQ(pagePresses, 0);
    KitModal::close(content);
    testutil::await(std::move(task));
}

// A pick-from-list field as a dialog's last field, filled from the keyboard: typed in, its list
// opens; Down and Enter there choose the first row, which is then the field's value, and press
// nothing else (the dialog's Add is not pressed with a half-made form); Escape closes only the
// list. The keyboard stays in the field, and the next Enter there presses Add.
TEST_F(KeyboardTest, ASuggestionFieldIsFilledFromTheKeyboardAndItsEnterPressesNothingElse) {
    int mainPresses = 0;
    QStringList told;
    auto *content = new QWidget;
    auto *lay = new QVBoxLayout(content);
    auto *title = new QLineEdit;
    auto *sport = new KAutoComplete({"Soccer", "Hockey", "Chess"}, "Sport", [&told](const QString &s) { told << s; });
    lay->addWidget(title);
    lay->addWidget(sport);
    lay->addWidget(new KButton("Add", {.onTap = [&] { ++mainPresses; }, .mainAction = true}));
    auto task = KitModal::show(content, {.escapeCloses = true});
    settle();
    ASSERT_FALSE(sport->usesModal());
    QLineEdit *edit = sport->inlineEdit();
    // Keys go where the window sends them: to the open list, else to the focused control.
    const auto key = [](Qt::Key k) {
        QWidget *to = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
        ASSERT_TRUE(to);
        QTest::keyClick(to, k);
    };
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(edit, "h");
    QAbstractItemView *list = edit->completer()->popup();
    ASSERT_TRUE(list->isVisible()) << "typing showed no suggestions";
    key(Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(KitModal::openContents().contains(content)) << "Escape over the suggestions closed the dialog";
    QTest::keyClicks(edit, "o");
    ASSERT_TRUE(list->isVisible());
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    settle();
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(sport->value(), "Hockey");
    EXPECT_EQ(told, QStringList{"Hockey"});
    EXPECT_EQ(mainPresses, 0) << "the Enter that chose a suggestion also pressed Add";
    EXPECT_TRUE(edit->hasFocus());
    ASSERT_TRUE(KitModal::openContents().contains(content));
    key(Qt::Key_Return);
    EXPECT_EQ(mainPresses, 1) << "Enter in the filled last field did not press Add";
    KitModal::close(content);
    testutil::await(std::move(task));
}

// Enter in the last field of a dialog without a main button ("done") leaves the focus in the
// field: Tab and Enter stay in the dialog and Escape still closes it. A control that drops the
// focus anyway opens no way to the page behind either: Tab from nowhere lands in the dialog.
TEST_F(KeyboardTest, TheFocusStaysInTheDialogAfterDoneInItsLastField) {
    int behindPresses = 0;
    showPage({new KButton("Behind A", {.onTap = [&] { ++behindPresses; }}),
              new KButton("Behind B", {.onTap = [&] { ++behindPresses; }})});
    KTextController reason;
    auto *content = new QWidget;
    auto *lay = new QVBoxLayout(content);
    auto *field = new KTextField("Reason", {.controller = &reason, .keyboardType = KInputKind::Text});
    int okPresses = 0;
    lay->addWidget(field);
    lay->addWidget(new KButton("OK", {.onTap = [&] { ++okPresses; }}));
    auto task = KitModal::show(content, {.escapeCloses = true});
    settle();
    auto inDialog = [&] {
        QWidget *f = QApplication::focusWidget();
        return f && content->isAncestorOf(f);
    };
    ASSERT_TRUE(lineOf(field)->hasFocus());
    QTest::keyClicks(lineOf(field), "late");
    QTest::keyClick(lineOf(field), Qt::Key_Return);
    EXPECT_TRUE(lineOf(field)->hasFocus());
    // Keys go to the focused control, or to the window itself when none has the focus.
    auto keyTarget = [&]() -> QWidget * { return QApplication::focusWidget() ? QApplication::focusWidget() : &window; };
    QTest::keyClick(keyTarget(), Qt::Key_Tab);
    ASSERT_TRUE(inDialog());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(okPresses, 1);
    EXPECT_EQ(behindPresses, 0);

    lineOf(field)->setFocus();
    lineOf(field)->clearFocus();
    ASSERT_FALSE(QApplication::focusWidget());
    QTest::keyClick(keyTarget(), Qt::Key_Tab);
    EXPECT_TRUE(inDialog());
    QTest::keyClick(keyTarget(), Qt::Key_Return);
    EXPECT_EQ(behindPresses, 0);

    QTest::keyClick(keyTarget(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(Navigator::instance().isOverlayOpen());
    EXPECT_FALSE(testutil::await(std::move(task)).isValid());
    EXPECT_EQ(reason.text(), "late");
}

// While its write runs, a dialog stays to hear the answer: Escape and a click outside do nothing
// until it is done, and closing it through the kit still works.
TEST_F(KeyboardTest, ABusyDialogIgnoresEscapeAndClicksOutside) {
    showPage({new QLabel("page")});
    auto *content = new KButton("Save", {.onTap = [] {}});
    auto task = KitModal::show(content, {.maxWidth = 200});
    settle();
    QWidget *frame = Navigator::instance().topWidget();
    ASSERT_TRUE(frame && frame->isAncestorOf(content));
    KitModal::setBusy(content, true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(2, 2));
    settle();
    EXPECT_TRUE(KitModal::openContents().contains(content));
    KitModal::setBusy(content, false);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(testutil::await(std::move(task)).isValid());

    auto again = KitModal::show(content = new KButton("Save", {.onTap = [] {}}), {.maxWidth = 200});
    settle();
    KitModal::setBusy(content, true);
    KitModal::close(content, 5);
    EXPECT_EQ(testutil::await(std::move(again)).toInt(), 5);
    KitModal::setBusy(nullptr, true); // nothing to hold
    KButton loose("Loose", {.onTap = [] {}});
    KitModal::setBusy(&loose, true);
}

TEST_F(KeyboardTest, EscapeClosesDialogsAndSheetsAsTheirCancelNeverTheirConfirm) {
    bool yes = false;
    auto decision = KPopup::popUpDecision("Delete the record?", [&] { yes = true; });
    settle();
    ASSERT_TRUE(Navigator::instance().isOverlayOpen());
    QWidget *focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_TRUE(Navigator::instance().topWidget()->isAncestorOf(focused)) << "the focus moved into the dialog";
    QTest::keyClick(focused, Qt::Key_Escape);
    EXPECT_FALSE(testutil::await(std::move(decision)).isValid());
    EXPECT_FALSE(yes);

    auto sheet = KPopup::kShowNormalBottomSheet({new QLabel("sheet"), new KButton("Pick", {.onTap = [] { KPopup::closeTop(1); }})});
    settle();
    ASSERT_TRUE(Navigator::instance().isOverlayOpen());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(testutil::await(std::move(sheet)).isValid());

    // A dialog with neither a close nor a cancel stays.
    auto *retryOnly = new QLabel("retry only");
    auto fixed = KitModal::show(retryOnly, {.dismissible = false});
    settle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(Navigator::instance().isOverlayOpen());
    KitModal::close(retryOnly, 7);
    EXPECT_EQ(testutil::await(std::move(fixed)).toInt(), 7);
}

// Escape in the chips' free entry cancels that entry, as its Cancel does: in a dialog it used to
// close the whole dialog (and what was filled in with it).
TEST_F(KeyboardTest, EscapeInTheChipsFreeEntryCancelsOnlyTheEntry) {
    auto *form = new QWidget;
    auto *lay = new QVBoxLayout(form);
    auto *name = new QLineEdit(form);
    name->setAccessibleName("Name");
    lay->addWidget(name);
    QList<QStringList> reports;
    auto *chips = new KMultiSelectChips("Conditions", {"ADHD", "Asthma"}, {}, [&](const QStringList &l) { reports << l; }, form);
    lay->addWidget(chips);
    auto dialog = KitModal::show(form, {.escapeCloses = true});
    settle();
    ASSERT_TRUE(Navigator::instance().isOverlayOpen());
    name->setText("Thandi");
    chips->startAdding();
    settle();
    chips->customInput()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(chips->customInput(), "Pollen");
    QTest::keyClick(chips->customInput(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(chips->isAdding());
    EXPECT_TRUE(chips->customInput()->text().isEmpty());
    EXPECT_TRUE(reports.isEmpty()) << "nothing is added";
    ASSERT_TRUE(Navigator::instance().isOverlayOpen()) << "the dialog stays";
    EXPECT_EQ(QApplication::focusWidget(), chips->findChild<QWidget *>("addCustom"));
    // Escape outside the entry still closes the dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(testutil::await(std::move(dialog)).isValid());
}

TEST_F(KeyboardTest, TabStaysInTheDialogAndTheFocusComesBackAfterIt) {
    auto *behind = new KButton("Behind", {.onTap = [] {}});
    showPage({behind});
    behind->setFocus(Qt::TabFocusReason);
    auto *content = new QWidget;
    auto *lay = new QVBoxLayout(content);
    auto *one = new KButton("One", {.onTap = [] {}});
    auto *two = new KButton("Two", {.onTap = [] {}});
    lay->addWidget(one);
    lay->addWidget(two);
    auto task = KitModal::show(content);
    settle();
    QList<QWidget *> seen;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget();
    }
    EXPECT_EQ(seen, (QList<QWidget *>{two, one, two, one}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), two);
    EXPECT_TRUE(KitKeyboard::focusRingShown());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    testutil::await(std::move(task));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), behind);
}

// A dialog opened while the window is not the active one (a reply landing while the user is in
// another window) still gives the focus back to the window's control that had it.
TEST_F(KeyboardTest, ADialogOpenedInAnInactiveWindowGivesTheFocusBack) {
    auto *behind = new KButton("Behind", {.onTap = [] {}});
    showPage({new KButton("Before", {.onTap = [] {}}), behind, new KButton("After", {.onTap = [] {}})});
    behind->setFocus(Qt::TabFocusReason);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_EQ(window.focusWidget(), behind);
    auto *content = new QWidget;
    auto *lay = new QVBoxLayout(content);
    lay->addWidget(new KButton("One", {.onTap = [] {}}));
    auto task = KitModal::show(content);
    settle();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Navigator::instance().back();
    testutil::await(std::move(task));
    settle();
    EXPECT_EQ(window.focusWidget(), behind);
}

TEST_F(KeyboardTest, TheTabStripIsReachedWithTabAndTheArrowsChangeTheTab) {
    auto *tabs = new KTabController(2);
    auto *frame = new CustomAppBar("Messages", {.topTabs = QList<KTabEntry>{{"Chats", new KButton("In the page", {.onTap = [] {}})},
                                                                             {"Classes", new QLabel("two")}},
                                                .topTabController = tabs});
    tabs->setParent(frame);
    showPage({frame});
    frame->leftButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), frame->tabStrip());
    EXPECT_TRUE(KitKeyboard::focusRingShown());
    QTest::keyClick(frame->tabStrip(), Qt::Key_Right);
    EXPECT_EQ(tabs->index(), 1);
    QTest::keyClick(frame->tabStrip(), Qt::Key_Left);
    EXPECT_EQ(tabs->index(), 0);
    EXPECT_EQ(frame->tabStrip()->focusPolicy(), Qt::TabFocus); // a click does not take the focus
}

// The arrows move over the timetable's slots; Tab goes on to the next control, as out of any other
// grid, instead of walking every slot of the week first (or round and round).
TEST_F(KeyboardTest, TabLeavesTheTimetableGridAndTheArrowsMoveInIt) {
    auto *before = new QLineEdit;
    auto *grid = new TimetableGrid;
    auto *after = new QLineEdit;
    showPage({before, grid, after});
    TimetableShape shape;
    shape.days = 5;
    shape.periods = 8;
    grid->setShape(shape);
    before->setFocus(Qt::TabFocusReason);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), grid);
    grid->setCurrentIndex(grid->model()->index(1, 1));
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 2));
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(2, 2));
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    QTest::keyClick(grid, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), before);
}

// A table whose headings sort from the keyboard: Tab reaches the headings before the rows (they
// came after the rows), then leaves the table; a table with plain headings is one stop.
TEST_F(KeyboardTest, TabReachesATablesSortingHeadingsBeforeItsRows) {
    QStandardItemModel model(20, 3);
    const auto table = [&model](bool sortingHeadings) {
        auto *t = new QTableView;
        t->setModel(&model);
        t->setTabKeyNavigation(false);
        if (sortingHeadings)
            t->horizontalHeader()->setFocusPolicy(Qt::StrongFocus);
        return t;
    };
    auto *before = new QLineEdit;
    auto *sorting = table(true);
    auto *plain = table(false);
    auto *after = new QLineEdit;
    showPage({before, sorting, plain, after});
    const QList<QWidget *> forward{before, sorting->horizontalHeader(), sorting, plain, after};
    EXPECT_EQ(FocusOrder::of(page), forward);
    EXPECT_EQ(tabbing(before, forward.size() - 1), forward);
    QList<QWidget *> back{after};
    for (int i = 1; i < forward.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        back.prepend(QApplication::focusWidget());
    }
    EXPECT_EQ(back, forward);
}

TEST_F(KeyboardTest, TheOpenDrawerKeepsTheKeyboardAndGivesItBackWhenClosed) {
    auto *frame = new CustomAppBar("Home", {.topTabs = QList<KTabEntry>{{"One", new KButton("In the page", {.onTap = [] {}})},
                                                                         {"Two", new QLabel("two")}},
                                            .showOptionsMenu = true});
    showPage({frame});
    QWidget *menu = frame->leftButton();
    menu->setFocus(Qt::TabFocusReason);
    frame->pressLeftButton();
    settle();
    ASSERT_TRUE(frame->isDrawerOpen());
    EXPECT_TRUE(frame->drawer()->isAncestorOf(QApplication::focusWidget())) << "the focus moved into the drawer";
    QSet<QWidget *> seen;
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), i % 3 == 2 ? Qt::Key_Backtab : Qt::Key_Tab);
        seen << QApplication::focusWidget();
        EXPECT_TRUE(frame->drawer()->isAncestorOf(QApplication::focusWidget())) << i;
    }
    EXPECT_GE(seen.size(), 2); // "Close" and "Logout" at least
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(frame->isDrawerOpen());
    EXPECT_EQ(QApplication::focusWidget(), menu);
}

// Opened and closed by presses that come while another window is the active one (a screen reader's
// press), the drawer still takes the window's keyboard in and gives it back where it was, not left
// on a hidden drawer entry.
TEST_F(KeyboardTest, TheDrawerKeepsTheWindowsKeyboardWhileAnotherWindowIsActive) {
    auto *inPage = new KButton("In the page", {.onTap = [] {}});
    auto *frame = new CustomAppBar("Home", {.topTabs = QList<KTabEntry>{{"One", inPage}, {"Two", new QLabel("two")}},
                                            .showOptionsMenu = true});
    showPage({frame});
    inPage->setFocus(Qt::TabFocusReason);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_EQ(window.focusWidget(), inPage);
    static_cast<QAbstractButton *>(frame->leftButton())->click();
    settle();
    ASSERT_TRUE(frame->isDrawerOpen());
    EXPECT_TRUE(frame->drawer()->isAncestorOf(window.focusWidget())) << "the focus moved into the drawer";
    QAbstractButton *close = nullptr;
    for (QToolButton *b : frame->drawer()->findChildren<QToolButton *>("drawerEntry"))
        if (b->text() == QLatin1String("Close"))
            close = b;
    ASSERT_TRUE(close);
    close->setFocus(Qt::OtherFocusReason);
    close->click();
    settle();
    EXPECT_FALSE(frame->isDrawerOpen());
    EXPECT_EQ(window.focusWidget(), inPage) << (window.focusWidget() ? window.focusWidget()->objectName().toStdString() : "none");
}

TEST_F(KeyboardTest, TheFocusRingMarksKeyboardFocusOnly) {
    auto *a = new KButton("A", {.onTap = [] {}});
    auto *b = new KButton("B", {.onTap = [] {}});
    KTextController c;
    auto *field = new KTextField("Name", {.controller = &c, .keyboardType = KInputKind::Text});
    showPage({a, b, field});
    QTest::mouseClick(a, Qt::LeftButton);
    EXPECT_TRUE(a->hasFocus());
    EXPECT_FALSE(KitKeyboard::focusRingShown());
    QTest::keyClick(a, Qt::Key_Tab);
    EXPECT_TRUE(b->hasFocus());
    EXPECT_TRUE(KitKeyboard::focusRingShown());
    auto *ring = b->findChild<QWidget *>("kitFocusRing");
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isVisible());
    // A text field is marked around its whole box.
    QTest::keyClick(b, Qt::Key_Tab);
    EXPECT_TRUE(lineOf(field)->hasFocus());
    EXPECT_EQ(ring->parentWidget(), KitKeyboard::focusFrameOf(lineOf(field)));
    EXPECT_TRUE(field->isAncestorOf(ring));
    QTest::mouseClick(a, Qt::LeftButton);
    EXPECT_FALSE(KitKeyboard::focusRingShown());
}

// A table or list reached with Tab wears the ring as any control does: the style's own mark of its
// current cell is a faint frame that dark mode all but hides.
TEST_F(KeyboardTest, TablesAndListsReachedWithTabWearTheFocusRing) {
    KitKeyboard::ensureInstalled();
    QStandardItemModel model(5, 2);
    for (int r = 0; r < 5; ++r)
        model.setItem(r, 0, new QStandardItem(QStringLiteral("Row %1").arg(r)));
    const QList<std::pair<const char *, std::function<QAbstractItemView *()>>> views{
        {"table", [] { auto *t = new QTableView; t->setTabKeyNavigation(false); return t; }},
        {"list", [] { return new QListView; }},
        {"tree", [] { return new QTreeView; }},
    };
    for (const auto &[kind, make] : views) {
        auto *before = new QLineEdit;
        QAbstractItemView *view = make();
        view->setModel(&model);
        auto *after = new QLineEdit;
        showPage({before, view, after});
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), view) << kind;
        EXPECT_TRUE(KitKeyboard::focusRingShown()) << kind;
        auto *ring = view->findChild<QWidget *>("kitFocusRing");
        EXPECT_TRUE(ring && ring->isVisible()) << kind;
        QTest::keyClick(view, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), after) << kind;
        Navigator::instance().resetForTests();
        Navigator::instance().setHost(&window);
        settle();
    }
}

// Tab and Shift+Tab pass a date or time field in one step, as any other field; its parts are
// reached with the arrows.
TEST_F(KeyboardTest, TabPassesADateOrTimeFieldInOneStep) {
    KitKeyboard::ensureInstalled();
    const QList<std::pair<const char *, std::function<QDateTimeEdit *()>>> fields{
        {"date", [] { auto *d = new QDateEdit(QDate(2026, 12, 4)); d->setDisplayFormat("d/M/yyyy"); d->setCalendarPopup(true); return d; }},
        {"time", [] { auto *t = new QTimeEdit(QTime(8, 30)); t->setDisplayFormat("HH:mm"); return t; }},
    };
    for (const auto &[kind, make] : fields) {
        auto *before = new QLineEdit;
        QDateTimeEdit *field = make();
        auto *after = new QLineEdit;
        showPage({before, field, after});
        const QList<QWidget *> forward{before, field, after};
        EXPECT_EQ(tabbing(before, 2), forward) << kind;
        QTest::keyClick(after, Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), field) << kind;
        QTest::keyClick(field, Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), before) << kind;
        // The arrows still go from part to part.
        field->setFocus(Qt::TabFocusReason);
        field->setCurrentSectionIndex(0);
        QTest::keyClick(field, Qt::Key_Right);
        QTest::keyClick(field, Qt::Key_Right);
        QTest::keyClick(field, Qt::Key_Right);
        EXPECT_EQ(field->currentSectionIndex(), 1) << kind;
        Navigator::instance().resetForTests();
        Navigator::instance().setHost(&window);
        settle();
    }
}

TEST_F(KeyboardTest, FieldsKeepTheirHeightAndTurnRedOnlyOnceTypedOrChecked) {
    const QColor red = QColor::fromRgba(0xFFA51A10);
    KTextController email, password;
    auto *e = new KTextField("Email", {.controller = &email, .keyboardType = KInputKind::Email});
    auto *p = new KTextField("Password", {.controller = &password, .keyboardType = KInputKind::Text, .masked = true});
    auto *below = new KButton("Sign in", {.onTap = [] {}, .mainAction = true});
    showPage({e, p, below});
    EXPECT_NE(e->titleColor(), red);
    EXPECT_NE(p->titleColor(), red);
    const int fieldHeight = e->height();
    const int buttonY = below->y();
    lineOf(e)->setFocus();
    QTest::keyClicks(lineOf(e), "a@b.c");
    lineOf(p)->setFocus();
    QTest::keyClicks(lineOf(p), "secret");
    settle();
    EXPECT_EQ(e->height(), fieldHeight);
    EXPECT_EQ(below->y(), buttonY);
    // Emptied by the user: red. Checked by its form while empty: red.
    QTest::keyClick(lineOf(e), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(lineOf(e), Qt::Key_Backspace);
    EXPECT_EQ(e->titleColor(), red);
    KTextController untouched;
    KTextField fresh("Name", {.controller = &untouched, .keyboardType = KInputKind::Text});
    EXPECT_NE(fresh.titleColor(), red);
    EXPECT_FALSE(FormChecks::errorsValidate({{lineOf(&fresh), "name"}}, true));
    EXPECT_EQ(fresh.titleColor(), red);
    // The form check's dialog is the kit's framed dialog, inside the window, and Escape closes it.
    QWidget *whoops = FormChecks::openDialog();
    ASSERT_TRUE(whoops);
    EXPECT_FALSE(whoops->isWindow());
    EXPECT_TRUE(KitModal::openContents().contains(whoops));
    EXPECT_EQ(whoops->findChild<QLabel *>("dialogTitle")->text(), "Whoops");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(FormChecks::openDialog() && FormChecks::openDialog()->isVisible());
}

// A form's check that refused a field left the keyboard on Save (or in the field Enter was pressed
// in), and a screen reader heard nothing of which field was refused or why. Each of the kit's checks
// hands the keyboard to the first refused field in the form's order, which says the reason with
// its name; the Whoops dialog hands it there as it closes.
TEST_F(KeyboardTest, AFieldRefusedOnSaveTakesTheKeyboardAndSaysWhy) {
    using Fields = QList<KTextField *>;
    const auto required = [](const Fields &f) {
        return FormChecks::RequiredFields{{lineOf(f[0]), "Please enter the name"}, {lineOf(f[1]), "Please enter the email"},
                                          {lineOf(f[2]), "Please enter the town"}};
    };
    const struct {
        const char *name;
        std::function<bool(const Fields &)> check; // false when it refused
        const char *reason;                        // what the second field (the first one empty) says
        bool whoops;                               // the check's dialog comes first; Escape closes it
    } cases[] = {
        {"the error bar", [&](const Fields &f) { return FormChecks::errorsValidate(required(f)); }, "Please enter the email", false},
        {"the Whoops dialog", [&](const Fields &f) { return FormChecks::errorsValidate(required(f), true); }, "Please enter the email", true},
        {"the fields' own checks", [](const Fields &f) { return KTextField::validateForm(f); }, "Email is required", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KTextController name("Thandi"), email, town;
        Fields fields;
        for (auto [label, ctrl] : {std::pair{"Name", &name}, std::pair{"Email", &email}, std::pair{"Town", &town}})
            fields << new KTextField(label, {.controller = ctrl, .keyboardType = KInputKind::Text, .validator = [label](const QString &t) {
                                                 return t.isEmpty() ? QString::fromLatin1(label) + " is required" : QString();
                                             }});
        auto *save = new KButton("Save", {.onTap = [] {}, .mainAction = true});
        showPage({fields[0], fields[1], fields[2], save});
        save->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(c.check(fields));
        if (c.whoops) {
            ASSERT_TRUE(FormChecks::openDialog());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            settle();
            ASSERT_FALSE(FormChecks::openDialog() && FormChecks::openDialog()->isVisible());
        }
        EXPECT_EQ(QApplication::focusWidget(), lineOf(fields[1]));
        EXPECT_EQ(lineOf(fields[1])->accessibleDescription(), c.reason);
        EXPECT_EQ(lineOf(fields[0])->accessibleDescription(), "");
        Navigator::instance().back();
        settle();
    }
    // A plain field says the reason until it is changed.
    auto *code = new QLineEdit;
    code->setAccessibleName("Code");
    showPage({code, new QPushButton("Save")});
    KitKeyboard::toRefusedField(code, "Please enter a code");
    EXPECT_EQ(QApplication::focusWidget(), code);
    EXPECT_EQ(code->accessibleDescription(), "Please enter a code");
    QTest::keyClicks(code, "7");
    EXPECT_EQ(code->accessibleDescription(), "");
}

// A refusal about a selection (no learner, no logo, no fee structure chosen) has no text field to
// go to: the control that makes the selection takes the keyboard and says the reason until it is
// pressed, ticked or another entry is chosen. A list or a button kept saying it after the fix.
TEST_F(KeyboardTest, AControlThatMakesASelectionSaysItsRefusalUntilUsed) {
    auto *list = new QListView;
    auto *entries = new QStandardItemModel(list);
    for (const char *name : {"Anele", "Ben"}) {
        auto *item = new QStandardItem(QString::fromLatin1(name));
        item->setCheckable(true);
        entries->appendRow(item);
    }
    list->setModel(entries);
    auto *picker = new KButton("Choose Logo", {.onTap = [] {}});
    auto *tick = new QCheckBox("Tuition");
    auto *monthly = new QRadioButton("Monthly"), *yearly = new QRadioButton("Yearly");
    auto *period = new QButtonGroup(monthly);
    period->addButton(monthly);
    period->addButton(yearly);
    showPage({list, picker, tick, monthly, yearly, new QPushButton("Save")});
    const struct {
        const char *name;
        QWidget *refused;    // given to the kit
        QWidget *keyboard;   // the control that takes the keyboard
        std::function<void()> use;
    } cases[] = {
        {"a list, an entry chosen", list, list, [&] { list->setCurrentIndex(entries->index(1, 0)); }},
        {"a list, an entry ticked", list, list, [&] { entries->item(0)->setCheckState(Qt::Checked); }},
        {"a picker button, pressed", picker, picker, [&] { QTest::keyClick(picker, Qt::Key_Space); }},
        {"a tick, ticked", tick, tick, [&] { QTest::keyClick(tick, Qt::Key_Space); }},
        {"a choice of a group, another chosen", monthly, monthly, [&] { yearly->click(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KitKeyboard::toRefusedField(c.refused, "Please choose one");
        EXPECT_EQ(QApplication::focusWidget(), c.keyboard);
        EXPECT_EQ(c.keyboard->accessibleDescription(), "Please choose one");
        c.use();
        EXPECT_EQ(c.keyboard->accessibleDescription(), "");
    }
}

TEST_F(KeyboardTest, APageLeavingTheScreenTakesNoFocusWithIt) {
    auto *first = new QPushButton(QStringLiteral("first"));
    showPage({first, new QLineEdit});
    QWidget *below = page;
    first->setFocus(Qt::TabFocusReason);
    auto *next = new QWidget;
    auto *lay = new QVBoxLayout(next);
    lay->addWidget(new QPushButton(QStringLiteral("on the next page")));
    Navigator::instance().push([next] { return next; });
    settle();
    // Hidden with the focus inside: the focus leaves it instead of going to its next control.
    below->hide();
    EXPECT_FALSE(below->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(KeyboardTest, RebuiltPartsAreReachedWhereTheyStand) {
    // top, a part rebuilt later, a scrolled list with a button, bottom; the part's button is made last.
    auto *top = new QPushButton(QStringLiteral("top"));
    auto *part = new QWidget;
    auto *partLayout = new QHBoxLayout(part);
    auto *scroll = new QScrollArea;
    auto *inner = new QWidget;
    auto *innerLayout = new QVBoxLayout(inner);
    auto *scrolled = new QPushButton(QStringLiteral("scrolled"));
    innerLayout->addWidget(scrolled);
    scroll->setWidget(inner);
    auto *bottom = new QLineEdit;
    bottom->setObjectName(QStringLiteral("bottom"));
    showPage({top, part, scroll, bottom});
    auto *later = new QPushButton(QStringLiteral("later"));
    auto *alsoLater = new QPushButton(QStringLiteral("also later"));
    partLayout->addWidget(later);
    partLayout->addWidget(alsoLater);
    settle();
    QList<QWidget *> expected{top, later, alsoLater};
    if (scroll->focusPolicy() & Qt::TabFocus)
        expected << scroll;
    expected << scrolled << bottom;
    EXPECT_EQ(FocusOrder::of(page), expected);
    EXPECT_EQ(tabbing(top, expected.size() - 1), expected);
    // Shift+Tab goes back the same way.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), scrolled);
    // Past the last control the focus goes round to the first.
    bottom->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bottom, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), top);
}

// A long scrolled list below a bar: Tab from the bar into the list, or Shift+Tab round to its last
// control, scrolls to the control it lands on, as Tab inside the list already does.
TEST_F(KeyboardTest, TabIntoAScrolledListShowsTheControlItLandsOn) {
    auto *bar = new KButton("Menu", {});
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto *inner = new QWidget;
    auto *innerLayout = new QVBoxLayout(inner);
    QList<QPushButton *> rows;
    for (int i = 0; i < 30; ++i) {
        rows << new QPushButton(QStringLiteral("row %1").arg(i));
        rows.last()->setMinimumHeight(60);
        innerLayout->addWidget(rows.last());
    }
    scroll->setWidget(inner);
    showPage({bar, scroll});
    const auto shown = [&](QWidget *w) {
        const QRect inView(w->mapTo(scroll->viewport(), QPoint()), w->size());
        return scroll->viewport()->rect().contains(inView);
    };
    struct Case {
        const char *what;
        int scrolledTo; // the list's scroll position before the key
        Qt::Key key;
        QPushButton *lands;
    };
    const QList<Case> cases{
        {"Tab from the bar with the list scrolled to its end", scroll->verticalScrollBar()->maximum(), Qt::Key_Tab, rows.first()},
        {"Shift+Tab from the bar round to the list's last row", 0, Qt::Key_Backtab, rows.last()},
    };
    for (const Case &c : cases) {
        scroll->verticalScrollBar()->setValue(c.scrolledTo);
        ASSERT_TRUE(testutil::giveKeyboard(bar)) << c.what;
        QTest::keyClick(bar, c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        settle();
        ASSERT_EQ(QApplication::focusWidget(), c.lands) << c.what;
        EXPECT_TRUE(shown(c.lands)) << c.what;
    }
}

TEST_F(KeyboardTest, ACardsOwnButtonsComeRightAfterTheCard) {
    // Two focusable cards (a news article with its picture, its document), each holding a button.
    auto card = [](const char *name, const char *button) {
        auto *frame = new QFrame;
        frame->setObjectName(QString::fromLatin1(name));
        frame->setFocusPolicy(Qt::StrongFocus);
        auto *l = new QVBoxLayout(frame);
        l->addWidget(new QLabel(QStringLiteral("text")));
        l->addWidget(new QPushButton(QString::fromLatin1(button)));
        return frame;
    };
    auto *top = new QPushButton(QStringLiteral("top"));
    QFrame *first = card("first", "picture");
    QFrame *second = card("second", "document");
    auto *bottom = new QPushButton(QStringLiteral("bottom"));
    showPage({top, first, second, bottom});
    const QList<QWidget *> expected{top, first, first->findChild<QPushButton *>(), second, second->findChild<QPushButton *>(), bottom};
    EXPECT_EQ(FocusOrder::of(page), expected);
    EXPECT_EQ(tabbing(top, expected.size() - 1), expected);
}

// A toast's button reached with the keyboard (past the page's last control): pressed, or its time
// over once the keyboard has left it, the bar goes and the keyboard is back where it came from,
// never handed on to the window's first control (the page's Back), which the next Space presses.
// While the keyboard is on the button, the bar stays.
TEST(ToastKeyboard, TheKeyboardOnABarsButtonGoesBackWhereItCameFrom) {
    QWidget window;
    window.resize(800, 600);
    auto *lay = new QVBoxLayout(&window);
    auto *back = new QPushButton("Back", &window);
    auto *first = new QLineEdit(&window);
    auto *last = new QLineEdit(&window);
    for (QWidget *w : {static_cast<QWidget *>(back), static_cast<QWidget *>(first), static_cast<QWidget *>(last)})
        lay->addWidget(w);
    lay->addStretch();
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ToastHost host(&window);
    int pressed = 0;
    auto post = [&](int durationMs) {
        ToastRequest t{QString(), "Failed to load aging data.", 0xFFF44336};
        t.durationMs = durationMs;
        t.actionLabel = "Retry";
        t.onAction = [&pressed] { ++pressed; };
        Toaster::post(t);
        EXPECT_TRUE(host.current() && host.current()->actionButton());
        return host.current()->actionButton();
    };

    // Pressed with Space.
    QPushButton *retry = post(24 * 60 * 60 * 1000);
    last->setFocus();
    QTest::keyClick(last, Qt::Key_Tab);
    ASSERT_EQ(window.focusWidget(), retry);
    QTest::keyClick(retry, Qt::Key_Space);
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(host.current());
    EXPECT_EQ(window.focusWidget(), last);

    // Its time over while the keyboard is on it: it stays until the keyboard leaves it.
    retry = post(50);
    first->setFocus();
    retry->setFocus(Qt::BacktabFocusReason);
    ASSERT_TRUE(testutil::waitUntil([&] { return host.timeIsUp(); }));
    testutil::serveEvents(); // a turn after it, for anything the time's end set off
    ASSERT_TRUE(host.current());
    EXPECT_EQ(window.focusWidget(), retry);
    last->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(host.current());
    EXPECT_EQ(window.focusWidget(), last);

    // Taken away by a newer toast that replaces it.
    retry = post(24 * 60 * 60 * 1000);
    first->setFocus();
    retry->setFocus(Qt::TabFocusReason);
    ToastRequest replacing{QString(), "Saved", 0xFF4CAF50};
    replacing.replaceShown = true;
    Toaster::post(replacing);
    EXPECT_EQ(window.focusWidget(), first);
    EXPECT_EQ(pressed, 1);
}

// A button of a picker that hides as it is pressed (Clear, Try again, the free entry's Cancel) hands
// the keyboard back to the picker's box; pressed while another window is the active one (a screen
// reader's press), the window's own keyboard is asked, not the application's, and it is handed back too.
TEST(PickerKeyboard, AHidingButtonGivesTheWindowsKeyboardBackWhileAnotherWindowIsActive) {
    Clock::setManual(QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
    const KSearchLoader failing = [](QString) -> QCoro::Task<std::optional<QStringList>> { co_return std::nullopt; };
    struct Case {
        const char *name;
        // Builds the picker in the window; gives the button pressed and the control the keyboard goes to.
        std::function<std::pair<QAbstractButton *, QWidget *>(QWidget *)> build;
    };
    const Case cases[] = {
        {"address search, Clear",
         [](QWidget *w) {
             auto *f = new KAddressSearch("Address", nullptr, {}, w);
             f->input()->setText("12 Kerk");
             return std::pair<QAbstractButton *, QWidget *>{f->findChild<QToolButton *>("clear"), f->input()};
         }},
        {"multi-select chips, the free entry's Cancel",
         [](QWidget *w) {
             auto *c = new KMultiSelectChips("Conditions", {"Asthma"}, {}, {}, w);
             c->findChild<QPushButton *>("addCustom")->click();
             return std::pair<QAbstractButton *, QWidget *>{c->findChild<QToolButton *>("cancelCustom"),
                                                            c->findChild<QPushButton *>("addCustom")};
         }},
        {"pick-from-list field, Try again",
         [&failing](QWidget *w) {
             KTextController *ctrl = new KTextController({}, w);
             auto *f = new FixedAutoComplete(ctrl, {}, failing, "Supplier", false, 300, w);
             QTest::keyClicks(f->inlineField()->editor(), "ab");
             Clock::advance(300);
             QCoreApplication::processEvents();
             return std::pair<QAbstractButton *, QWidget *>{f->findChild<QPushButton *>("searchRetry"), f->inlineField()->editor()};
         }},
        {"learner search sheet, Clear",
         [](QWidget *w) {
             auto *sheet = new LearnerSearchModal("Learner", "Thandi", 300, w);
             return std::pair<QAbstractButton *, QWidget *>{sheet->findChild<QToolButton *>("sheetClear"), sheet->searchBox()};
         }},
        {"search sheet, Try again",
         [&failing](QWidget *w) {
             auto *sheet = new SearchSheet("Sport", "", failing, 300, w);
             return std::pair<QAbstractButton *, QWidget *>{sheet->findChild<QPushButton *>("searchRetry"), sheet->searchField()};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(800, 600);
        auto *lay = new QVBoxLayout(&window);
        window.show();
        const auto [button, box] = c.build(&window);
        for (QObject *o : window.children())
            if (auto *part = qobject_cast<QWidget *>(o))
                lay->addWidget(part);
        QCoreApplication::processEvents();
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        ASSERT_TRUE(button && box);
        ASSERT_TRUE(button->isVisible());
        button->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(window.focusWidget(), button);
        button->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(window.focusWidget(), box);
    }
    Clock::reset();
}

TEST(ToastText, EveryToastReadsOnItsBackground) {
    QWidget window;
    window.resize(800, 600);
    struct Row {
        const char *what;
        quint32 background;
        quint32 text; // 0: chosen by the kit
    };
    const Row rows[] = {
        {"KToasties error", KToasties::kRed, 0},
        {"KToasties success", KToasties::kGreen, 0},
        {"KToasties warning", KToasties::kOrange, 0},
        {"snack bar error", SnackbarUtils::kRed, 0},
        {"snack bar success", SnackbarUtils::kGreen, 0},
        {"form check bar", 0xE6EF5350, 0},
        {"session error", 0xFFF44336, 0},
        {"session success", 0xFF4CAF50, 0},
        {"debug notice", 0xFFFF9800, 0},
        {"Login Failed", 0xFFFFCDD2, 0xFFB71C1C},
    };
    for (const Row &r : rows) {
        ToastRequest t{"Title", "Message", r.background};
        t.textArgb = r.text;
        ToastBar bar(t, &window);
        bar.ensurePolished();
        const QColor ink = bar.messageLabel()->palette().color(QPalette::WindowText);
        EXPECT_EQ(bar.titleLabel()->palette().color(QPalette::WindowText), ink) << r.what;
        if (r.text) {
            EXPECT_EQ(ink, QColor::fromRgba(r.text)) << r.what;
        }
        EXPECT_GE(KitColors::contrastRatio(ink, QColor::fromRgba(r.background)), 4.5) << r.what;
    }
    // The measure itself: black on white is 21:1, white on the old "Login Failed" red about 1.4:1.
    EXPECT_NEAR(KitColors::contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_LT(KitColors::contrastRatio(Qt::white, QColor::fromRgba(0xFFFFCDD2)), 1.5);
}
