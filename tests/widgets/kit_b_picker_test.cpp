// Pick-from-list fields, their search sheets and the searchable drop-down dialog.
#include "backend_test.h"
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <gtest/gtest.h>

#include "core/async.h"
#include "core/clock.h"
#include "ui/navigator.h"
#include "widgets/input/fixed_auto_complete.h"
#include "widgets/input/k_auto_complete.h"
#include "widgets/input/k_searchable_dropdown.h"
#include "widgets/input/k_text_field.h"
#include "widgets/input/search_sheet.h"
#include "widgets/kit_modal.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/text/k_elided_label.h"
#include "accessibility_audit.h"
#include "test_util.h"

namespace kit_b_picker_test {
struct Fixture : BackendTest {
    void SetUp() override {
        BackendTest::SetUp();
        Navigator::setAnimationsEnabled(false);
        Clock::setManual(QDateTime(QDate(2025, 3, 15), QTime(9, 0)));
    }
};

// A loader answering each query after a delay of its own, recording the calls.
struct ScriptedLoader {
    QStringList calls;
    QMap<QString, int> delays;
    KSuggestionsLoader fn() {
        return [this](QString q) -> QCoro::Task<QStringList> {
            calls << q;
            co_await Clock::delay(delays.value(q, 0));
            if (q == "boom")
                throw std::runtime_error("backend down");
            co_return QStringList{q + " one", q + " two"};
        };
    }
};

// Moves the manual clock and lets resumed coroutines run.
void advance(int ms) {
    Clock::advance(ms);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

using FixedAutoCompleteTest = Fixture;

TEST_F(FixedAutoCompleteTest, OneLoaderCallAfterThePauseInTyping) {
    ScriptedLoader loader;
    KTextController ctrl;
    QWidget window;
    window.resize(800, 600);
    auto *f = new FixedAutoComplete(&ctrl, [](const QString &) {}, loader.fn(), "Supplier", false, 300, &window);
    window.show();
    ASSERT_FALSE(f->usesModal());
    auto *edit = f->inlineField()->findChild<QLineEdit *>("input");
    for (QChar c : QString("abcde")) {
        QTest::keyClick(edit, c.toLatin1());
        advance(100);
    }
    EXPECT_TRUE(loader.calls.isEmpty());
    advance(200);
    EXPECT_EQ(loader.calls, QStringList{"abcde"});
    EXPECT_EQ(f->suggestions(), QStringList({"abcde one", "abcde two"}));
}

TEST_F(FixedAutoCompleteTest, NewestQueryWinsAndTheSpinnerStopsOnlyWithIt) {
    ScriptedLoader loader;
    loader.delays = {{"ab", 1000}, {"abc", 100}};
    KTextController ctrl;
    QWidget window;
    window.resize(800, 600);
    auto *f = new FixedAutoComplete(&ctrl, [](const QString &) {}, loader.fn(), "", false, 300, &window);
    auto *edit = f->inlineField()->findChild<QLineEdit *>("input");
    QTest::keyClicks(edit, "ab");
    advance(300); // "ab" asked, answers in 1000 ms
    QTest::keyClicks(edit, "c");
    advance(300); // "abc" asked, answers in 100 ms
    EXPECT_TRUE(f->isLoading());
    advance(100);
    EXPECT_EQ(f->suggestions(), QStringList({"abc one", "abc two"}));
    EXPECT_FALSE(f->isLoading());
    advance(1000); // the late "ab" answer is dropped
    EXPECT_EQ(f->suggestions(), QStringList({"abc one", "abc two"}));

    // Nor does an older query that fails late empty the newer one's list.
    loader.delays = {{"boom", 1000}};
    edit->clear();
    QTest::keyClicks(edit, "boom");
    advance(300);
    QTest::keyClicks(edit, "er");
    advance(300);
    EXPECT_EQ(f->suggestions(), QStringList({"boomer one", "boomer two"}));
    advance(1000);
    EXPECT_EQ(f->suggestions(), QStringList({"boomer one", "boomer two"}));
    EXPECT_FALSE(f->isLoading());
}

// The box under the field shows a turning ring while the search runs (a "…" stood there), and
// then each suggestion with its small blue person icon before it (the icon was built and then
// written over with the bare text).
TEST_F(FixedAutoCompleteTest, TheBoxShowsARingWhileSearchingThenRowsWithAPersonIcon) {
    ScriptedLoader loader;
    loader.delays = {{"an", 500}};
    KTextController ctrl;
    QWidget window;
    window.resize(800, 600);
    auto *f = new FixedAutoComplete(&ctrl, [](const QString &) {}, loader.fn(), "Teacher", false, 300, &window);
    window.show();
    QTest::keyClicks(f->inlineField()->findChild<QLineEdit *>("input"), "an");
    advance(300);
    ASSERT_TRUE(f->isLoading());
    QWidget *loading = f->findChild<QWidget *>("loading");
    ASSERT_TRUE(loading);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_EQ(loading->height(), 50);
    auto *ring = loading->findChild<LoadingIndicator *>();
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isSpinning());
    EXPECT_LT(std::abs(ring->geometry().center().x() - loading->rect().center().x()), 2);
    advance(500);
    ASSERT_FALSE(f->isLoading());
    EXPECT_FALSE(loading->isVisible());
    auto *box = f->findChild<QListWidget *>("suggestions");
    ASSERT_TRUE(box);
    ASSERT_EQ(box->count(), 2);
    for (int i = 0; i < box->count(); ++i) {
        EXPECT_FALSE(box->item(i)->icon().isNull());
        EXPECT_EQ(box->item(i)->text(), f->suggestions()[i]);
    }
}

// A choice settles the field: the search typed before it, on its way or still waiting for the
// pause, brings no suggestions back under the chosen text.
TEST_F(FixedAutoCompleteTest, AChoiceIsNotFollowedBySuggestionsOfTheTextBeforeIt) {
    ScriptedLoader loader;
    loader.delays = {{"mer", 500}};
    KTextController ctrl;
    QStringList chosen;
    QWidget window;
    window.resize(800, 600);
    auto *f = new FixedAutoComplete(&ctrl, [&](const QString &t) { chosen << t; }, loader.fn(), "", false, 300, &window);
    window.show();
    auto *edit = f->inlineField()->findChild<QLineEdit *>("input");
    QTest::keyClicks(edit, "me");
    advance(300);
    ASSERT_EQ(f->suggestions(), QStringList({"me one", "me two"}));
    QTest::keyClicks(edit, "r");
    advance(300); // "mer" asked, answers in 500 ms
    f->onSuggestionSelected("me one");
    EXPECT_FALSE(f->isLoading());
    advance(500);
    EXPECT_EQ(chosen, QStringList{"me one"});
    EXPECT_EQ(ctrl.text(), "me one");
    EXPECT_TRUE(f->suggestions().isEmpty());
    EXPECT_FALSE(f->suggestionBoxShown());

    QTest::keyClicks(edit, "x"); // chosen before the pause ends
    f->onSuggestionSelected("me two");
    advance(300);
    EXPECT_EQ(loader.calls, QStringList({"me", "mer"}));
    EXPECT_FALSE(f->suggestionBoxShown());
}

// In a dialog (the merit dialog's type search), Escape in the field closes the suggestions, and a
// search waiting or on its way, keeping the text; only with none shown does it close the dialog.
TEST_F(FixedAutoCompleteTest, EscapeClosesTheSuggestionsBeforeTheDialog) {
    QWidget window;
    showNavigatorOn(window, 800, 600);
    ScriptedLoader loader;
    loader.delays = {{"merit", 500}};
    KTextController ctrl;
    auto *box = new QWidget;
    auto *f = new FixedAutoComplete(&ctrl, [](const QString &) {}, loader.fn(), "Merit", false, 300, box);
    auto task = KitModal::show(box);
    advance(0);
    auto *edit = f->inlineField()->findChild<QLineEdit *>("input");
    edit->setFocus();
    auto escape = [&] {
        QTest::keyClick(edit, Qt::Key_Escape);
        advance(0);
    };
    QTest::keyClicks(edit, "mer");
    advance(300);
    ASSERT_TRUE(f->suggestionBoxShown());
    escape();
    EXPECT_FALSE(f->suggestionBoxShown());
    EXPECT_EQ(KitModal::openContents(), QList<QWidget *>{box});
    EXPECT_EQ(ctrl.text(), "mer");

    QTest::keyClicks(edit, "i"); // waiting for the pause, then on its way
    escape();
    advance(300);
    EXPECT_FALSE(f->suggestionBoxShown());
    QTest::keyClicks(edit, "t");
    advance(300);
    ASSERT_TRUE(f->isLoading());
    escape();
    advance(500);
    EXPECT_FALSE(f->suggestionBoxShown());
    EXPECT_EQ(KitModal::openContents(), QList<QWidget *>{box});

    escape(); // nothing shown: the dialog closes
    EXPECT_TRUE(KitModal::openContents().isEmpty());
    EXPECT_FALSE(testutil::await(std::move(task)).isValid());
}

TEST_F(FixedAutoCompleteTest, FailingLoaderEmptiesTheListQuietly) {
    ScriptedLoader loader;
    KTextController ctrl;
    QWidget window;
    window.resize(800, 600);
    auto *f = new FixedAutoComplete(&ctrl, [](const QString &) {}, loader.fn(), "", false, 300, &window);
    Console::Capture console;
    QTest::keyClicks(f->inlineField()->findChild<QLineEdit *>("input"), "boom");
    advance(300);
    EXPECT_TRUE(f->suggestions().isEmpty());
    EXPECT_FALSE(f->suggestionBoxShown());
    EXPECT_TRUE(console.contains("Error getting suggestions: backend down"));
}

// A loader that can say a search could not be made: the first `failures` searches fail.
struct FlakyLoader {
    QStringList calls;
    int failures = 1;
    QStringList found{"Acme", "Apex"};
    KSearchLoader fn() {
        return [this](QString q) -> QCoro::Task<std::optional<QStringList>> {
            calls << q;
            if (failures > 0) {
                --failures;
                co_return std::nullopt;
            }
            co_return found;
        };
    }
};

// A search that could not be made reads as such, with Try again, inline and in the sheet; a search
// that found nothing still reads as "no results".
TEST_F(FixedAutoCompleteTest, AFailedSearchIsSaidWithTryAgainNotAsNoResults) {
    {
        FlakyLoader loader;
        KTextController ctrl;
        QWidget window;
        window.resize(800, 600);
        auto *f = new FixedAutoComplete(&ctrl, [](const QString &) {}, loader.fn(), "Supplier", false, 300, &window);
        window.show();
        QTest::keyClicks(f->inlineField()->findChild<QLineEdit *>("input"), "ac");
        advance(300);
        EXPECT_TRUE(f->searchFailed());
        EXPECT_TRUE(f->failureLine()->isVisibleTo(&window));
        auto *retry = f->findChild<QPushButton *>("searchRetry");
        ASSERT_TRUE(retry);
        EXPECT_EQ(retry->accessibleName(), "Try again: Supplier");
        retry->click();
        advance(0);
        EXPECT_EQ(loader.calls, QStringList({"ac", "ac"}));
        EXPECT_FALSE(f->searchFailed());
        EXPECT_FALSE(f->failureLine()->isVisibleTo(&window));
        EXPECT_EQ(f->suggestions(), QStringList({"Acme", "Apex"}));
    }
    {
        FlakyLoader loader;
        KTextController ctrl;
        QWidget window;
        window.resize(400, 700);
        auto *f = new FixedAutoComplete(&ctrl, [](const QString &) {}, loader.fn(), "Supplier", false, 300, &window);
        auto done = f->openSearchModal();
        advance(0);
        auto *sheet = KitModal::top<SearchSheet>();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->showsFailure());
        EXPECT_FALSE(sheet->showsEmptyState());
        EXPECT_EQ(sheet->statusText(), "Could not search");
        sheet->findChild<QPushButton *>("searchRetry")->click();
        advance(0);
        EXPECT_FALSE(sheet->showsFailure());
        EXPECT_EQ(sheet->rows(), QStringList({"Acme", "Apex"}));
        // Found nothing: no results, not a failure.
        loader.found.clear();
        QTest::keyClicks(sheet->searchField(), "zz");
        advance(300);
        EXPECT_TRUE(sheet->showsEmptyState());
        EXPECT_FALSE(sheet->showsFailure());
        EXPECT_EQ(sheet->statusText(), "0 results");
        sheet->closeWithoutChoice();
        testutil::await(std::move(done));
    }
    {
        // The older loader form: one that throws failed too.
        ScriptedLoader loader;
        auto *sheet = new SearchSheet("Supplier", "", loader.fn(), 300);
        auto shown = KitModal::show(sheet, {.sheet = true});
        advance(0);
        sheet->searchField()->setText("boom");
        advance(300);
        EXPECT_TRUE(sheet->showsFailure());
        EXPECT_FALSE(sheet->showsEmptyState());
        sheet->closeWithoutChoice();
        testutil::await(std::move(shown));
    }
}

// The pickers' dialogs and sheets at 800x600: every control is named and reached with Tab, and
// nothing stands outside the window, the failed search's "Try again" included.
TEST_F(FixedAutoCompleteTest, PickerDialogsAreNamedAndFitAt800x600) {
    QWidget window;
    showNavigatorOn(window, 800, 600);
    FlakyLoader loader;
    KTextController value;
    KSearchableDropdown drop("Medical Aid", {"Bonitas", "Discovery Health"}, &value);
    struct Case {
        const char *name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"searchable drop-down", [&] { fireAndForget(drop.openSearchDialog(), "test"); }},
        {"search sheet, failed search",
         [&] { fireAndForget(KitModal::show(new SearchSheet("Supplier", "", loader.fn(), 300), {.sheet = true}), "test"); }},
        {"search sheet, fixed list",
         [&] { fireAndForget(KitModal::show(new SearchSheet("Sport", "", QStringList{"Soccer", "Chess"}), {.sheet = true}), "test"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        advance(0);
        QWidget *top = KitModal::top<QWidget>();
        ASSERT_TRUE(top);
        EXPECT_EQ(testutil::accessibilityProblems(top).join("\n").toStdString(), "");
        if (auto *dlg = qobject_cast<SearchableDropdownDialog *>(top)) {
            EXPECT_EQ(dlg->searchField()->accessibleName(), "Search Medical Aid"); // not its placeholder
        }
        const QRect inWindow(top->mapTo(&window, QPoint(0, 0)), top->size());
        EXPECT_TRUE(window.rect().contains(inWindow)) << inWindow.x() << "," << inWindow.y() << " " << inWindow.width() << "x"
                                                      << inWindow.height();
        KitModal::close(top);
        advance(0);
    }
}

TEST_F(FixedAutoCompleteTest, FormFollowsTheWindowWidth) {
    ScriptedLoader loader;
    KTextController ctrl;
    for (int w : {599, 600}) {
        QWidget window;
        window.resize(w, 500);
        auto *f = new FixedAutoComplete(&ctrl, [](const QString &) {}, loader.fn(), "Teacher", true, 300, &window);
        window.show();
        EXPECT_EQ(f->usesModal(), w == 599) << w;
        EXPECT_EQ(f->modalTrigger()->isVisible(), w == 599) << w;
    }
}

TEST_F(FixedAutoCompleteTest, SheetListsTheEmptyQueryAndHandsBackTheChoice) {
    ScriptedLoader loader;
    KTextController ctrl("q one");
    QString chosen;
    QWidget window;
    window.resize(400, 700);
    auto *f = new FixedAutoComplete(&ctrl, [&](const QString &t) { chosen = t; }, loader.fn(), "Teacher", false, 300, &window);
    auto done = f->openSearchModal();
    advance(0);
    auto *sheet = KitModal::top<SearchSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(loader.calls, QStringList{""});
    EXPECT_EQ(sheet->searchField()->text(), "q one");
    EXPECT_EQ(sheet->title(), "Select Teacher");
    EXPECT_EQ(sheet->statusText(), "2 results");
    sheet->choose(" two");
    testutil::await(std::move(done));
    EXPECT_EQ(ctrl.text(), " two");
    EXPECT_EQ(chosen, " two");

    // Closing without a choice leaves everything as it was.
    auto again = f->openSearchModal();
    KitModal::top<SearchSheet>()->closeWithoutChoice();
    testutil::await(std::move(again));
    EXPECT_EQ(ctrl.text(), " two");
    advance(0); // the closed sheet's first load waits on the manual clock: it ends here, not never
}

// Counts the pixels of `rect` in `image` within a small distance of `colour`.
int pixelsNear(const QImage &image, const QRect &rect, const QColor &colour) {
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) < 40)
                ++n;
        }
    return n;
}

// The sheet's rows end in a mark, a blue check on the current row and a grey chevron on the
// others, and a loader's rows begin with a round badge holding a person icon; the fixed list's
// rows have no badge. (The rows were the bare texts, the current one followed by a "✓" glyph.)
TEST_F(FixedAutoCompleteTest, SheetRowsEndInACheckOrAChevronAndALoadersBeginWithABadge) {
    ScriptedLoader loader;
    struct Case {
        const char *name;
        std::function<SearchSheet *()> make;
        bool badge;
    };
    const QList<Case> cases{
        {"loader", [&] { return new SearchSheet("Teacher", " one", loader.fn(), 300); }, true},
        {"fixed list", [] { return new SearchSheet("Sport", "", QStringList{"Soccer", " one", "Chess"}); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SearchSheet> sheet(c.make());
        sheet->resize(400, 600);
        sheet->show();
        advance(0);
        auto *list = sheet->findChild<QListWidget *>("rows");
        ASSERT_TRUE(list);
        ASSERT_GE(list->count(), 2);
        const QImage shot = list->viewport()->grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            const bool current = item->data(Qt::UserRole).toString() == " one" && c.badge;
            EXPECT_EQ(item->text(), item->data(Qt::UserRole).toString()); // no glyph in the text
            EXPECT_EQ(!item->icon().isNull(), c.badge) << item->text().toStdString();
            const QRect row = list->visualItemRect(item);
            const QRect mark(int((row.right() - 32) * dpr), int(row.top() * dpr), int(32 * dpr), int(row.height() * dpr));
            EXPECT_GT(pixelsNear(shot, mark, current ? KitColors::primary : KitColors::grey400), 4) << item->text().toStdString();
            EXPECT_EQ(pixelsNear(shot, mark, current ? KitColors::grey400 : KitColors::primary), 0) << item->text().toStdString();
        }
    }
    advance(0);
}

// While the sheet searches, a ring turns in the middle of the list's place and a small one before
// "Searching..." (the body said "Searching..." too, in words alone); both go with the answer.
TEST_F(FixedAutoCompleteTest, TheSheetShowsTurningRingsWhileItSearches) {
    ScriptedLoader loader;
    loader.delays = {{"", 400}};
    SearchSheet sheet("Teacher", "", loader.fn(), 300);
    sheet.resize(400, 600);
    sheet.show();
    advance(0);
    ASSERT_TRUE(sheet.isLoading());
    EXPECT_EQ(sheet.statusText(), "Searching...");
    auto *body = sheet.findChild<QStackedWidget *>();
    ASSERT_TRUE(body);
    auto *ring = body->currentWidget()->findChild<LoadingIndicator *>();
    ASSERT_TRUE(ring);
    EXPECT_TRUE(ring->isSpinning());
    auto *statusRing = sheet.findChild<LoadingIndicator *>("statusRing");
    ASSERT_TRUE(statusRing);
    EXPECT_TRUE(statusRing->isSpinning());
    advance(400);
    ASSERT_FALSE(sheet.isLoading());
    EXPECT_EQ(sheet.statusText(), "2 results");
    EXPECT_FALSE(ring->isSpinning());
    EXPECT_FALSE(statusRing->isVisible());
}

// In the sheet too, an older query that fails late neither stops the newer one's spinner nor
// empties its list.
TEST_F(FixedAutoCompleteTest, SheetKeepsTheNewestQueryWhenAnOlderOneFails) {
    ScriptedLoader loader;
    loader.delays = {{"boom", 1000}, {"boomer", 1500}};
    KTextController ctrl;
    QWidget window;
    window.resize(400, 700);
    auto *f = new FixedAutoComplete(&ctrl, [](const QString &) {}, loader.fn(), "Supplier", false, 300, &window);
    auto done = f->openSearchModal();
    advance(0);
    auto *sheet = KitModal::top<SearchSheet>();
    ASSERT_TRUE(sheet);
    QTest::keyClicks(sheet->searchField(), "boom");
    advance(300); // "boom" asked, fails in 1000 ms
    QTest::keyClicks(sheet->searchField(), "er");
    advance(300); // "boomer" asked, answers in 1500 ms
    EXPECT_EQ(loader.calls, QStringList({"", "boom", "boomer"}));
    advance(800); // "boom" has failed
    EXPECT_TRUE(sheet->isLoading());
    advance(800);
    EXPECT_FALSE(sheet->isLoading());
    EXPECT_EQ(sheet->rows(), QStringList({"boomer one", "boomer two"}));
    EXPECT_EQ(sheet->statusText(), "2 results");
    sheet->closeWithoutChoice();
    testutil::await(std::move(done));
}

// The field is read by the caller's label, never by its placeholder (which stays the visible
// hint): inline, as the narrow form's trigger and in the sheet that trigger opens.
TEST_F(FixedAutoCompleteTest, TheFieldIsReadByTheCallersLabel) {
    struct Row {
        QString label;
        QString field, trigger, sheetField;
    };
    const QList<Row> rows = {
        {"Merit", "Merit", "Merit, Tap to search...", "Merit"},
        {"", "Type to search...", "Tap to search...", "Search"}, // no label: the hint is all there is
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label.toStdString());
        ScriptedLoader loader;
        KTextController ctrl;
        QWidget wide;
        wide.resize(800, 600);
        auto *f = new FixedAutoComplete(&ctrl, [](const QString &) {}, loader.fn(), r.label, true, 300, &wide);
        wide.show();
        auto *edit = f->inlineField()->findChild<QLineEdit *>("input");
        ASSERT_TRUE(edit);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Name), r.field);
        EXPECT_EQ(edit->placeholderText(), "Type to search...");

        QWidget narrow;
        narrow.resize(400, 700);
        auto *n = new FixedAutoComplete(&ctrl, [](const QString &) {}, loader.fn(), r.label, false, 300, &narrow);
        narrow.show();
        ASSERT_TRUE(n->usesModal());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(n->modalTrigger())->text(QAccessible::Name), r.trigger);
        auto open = n->openSearchModal();
        advance(0);
        auto *sheet = KitModal::top<SearchSheet>();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet->searchField())->text(QAccessible::Name), r.sheetField);
        EXPECT_EQ(sheet->searchField()->placeholderText(), "Type to search...");
        sheet->closeWithoutChoice();
        testutil::await(std::move(open));
        advance(0);
    }
}

using KAutoCompleteTest = Fixture;

TEST_F(KAutoCompleteTest, InlineAndSheetFiltering) {
    int calls = 0;
    QString picked;
    KAutoComplete ac({"Soccer", "Hockey", "Chess"}, "Sport", [&](const QString &s) { ++calls, picked = s; });
    EXPECT_EQ(ac.inlineOptions("ch"), QStringList{"Chess"});
    EXPECT_EQ(ac.inlineOptions("C"), QStringList({"Soccer", "Hockey", "Chess"}));
    EXPECT_TRUE(ac.inlineOptions("").isEmpty());

    auto open = ac.openSearchModal();
    auto *sheet = KitModal::top<SearchSheet>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->rows().size(), 3);
    sheet->searchField()->setText("zz");
    EXPECT_EQ(sheet->statusText(), "0 results");
    EXPECT_TRUE(sheet->showsEmptyState());
    sheet->closeWithoutChoice();
    testutil::await(std::move(open));
    EXPECT_EQ(calls, 0);

    auto pick = ac.openSearchModal();
    KitModal::top<SearchSheet>()->choose("Hockey");
    testutil::await(std::move(pick));
    EXPECT_EQ(picked, "Hockey");
    EXPECT_EQ(ac.value(), "Hockey");
    EXPECT_EQ(KAutoComplete({"a"}, "x", nullptr, true).borderColor().rgba(), 0xFFA51A10u);
}

// The value is what the field shows, whichever form shows it: typed or picked inline, a choice
// from the sheet, and kept when the window crosses the narrow width.
TEST_F(KAutoCompleteTest, ValueIsTheTextShownInEitherForm) {
    QWidget window;
    window.resize(1200, 800);
    auto *ac = new KAutoComplete({"Soccer", "Hockey", "Chess"}, "Sport", nullptr, false, &window);
    window.show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(ac->usesModal());
    ac->chooseInline("Chess");
    EXPECT_EQ(ac->value(), "Chess");
    ac->inlineEdit()->clear();
    EXPECT_EQ(ac->value(), "");
    QTest::keyClicks(ac->inlineEdit(), "Hock");
    EXPECT_EQ(ac->value(), "Hock");

    window.resize(500, 800);
    QCoreApplication::processEvents();
    ASSERT_TRUE(ac->usesModal());
    EXPECT_EQ(ac->value(), "Hock");
    auto pick = ac->openSearchModal();
    KitModal::top<SearchSheet>()->choose("Soccer");
    testutil::await(std::move(pick));
    window.resize(1200, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(ac->inlineEdit()->text(), "Soccer");
    EXPECT_EQ(ac->value(), "Soccer");
}

using KSearchableDropdownTest = Fixture;

TEST_F(KSearchableDropdownTest, FilterCustomRowAndResult) {
    const QStringList schemes{"Bonitas", "Discovery Health", "Medshield", "Other"};
    KTextController ctrl;
    KSearchableDropdown field("Medical Aid", schemes, &ctrl);
    EXPECT_EQ(field.shownValue(), "Select an option");

    auto open = field.openSearchDialog();
    auto *dlg = KitModal::top<SearchableDropdownDialog>();
    ASSERT_TRUE(dlg);
    dlg->searchField()->setText("dis");
    EXPECT_EQ(dlg->filteredItems(), QStringList{"Discovery Health"});
    EXPECT_EQ(dlg->customOption(), "dis");
    auto *rows = dlg->findChild<QListWidget *>("entries");
    QListWidgetItem *customRow = rows->item(rows->count() - 1);
    EXPECT_EQ(customRow->text(), "Use custom: \"dis\"");
    EXPECT_FALSE(customRow->icon().isNull()); // the green add-circle before it
    dlg->searchField()->setText("MEDSHIELD");
    EXPECT_EQ(dlg->filteredItems(), QStringList{"Medshield"});
    EXPECT_EQ(dlg->customOption(), "");
    dlg->searchField()->setText("Medshield "); // the space is kept by the filter
    EXPECT_TRUE(dlg->filteredItems().isEmpty());
    EXPECT_EQ(dlg->customOption(), "Medshield");
    dlg->searchField()->setText("   ");
    EXPECT_TRUE(dlg->showsNoMatch());
    dlg->searchField()->setText("Gems");
    dlg->chooseCustom();
    testutil::await(std::move(open));
    EXPECT_EQ(ctrl.text(), "Gems");
    EXPECT_EQ(field.shownValue(), "Gems");

    // Reopened: a custom value matches no entry; a listed one is highlighted.
    auto again = field.openSearchDialog();
    dlg = KitModal::top<SearchableDropdownDialog>();
    EXPECT_EQ(dlg->highlighted(), "");
    dlg->choose("Bonitas");
    testutil::await(std::move(again));
    auto third = field.openSearchDialog();
    dlg = KitModal::top<SearchableDropdownDialog>();
    EXPECT_EQ(dlg->highlighted(), "Bonitas");
    auto *listed = dlg->findChild<QListWidget *>("entries");
    EXPECT_EQ(listed->item(0)->text(), "Bonitas"); // its check-circle drawn after it, not a tick in the text
    EXPECT_FALSE(listed->item(0)->icon().isNull());
    EXPECT_TRUE(listed->item(1)->icon().isNull());
    dlg->closeWithoutChoice();
    testutil::await(std::move(third));
    EXPECT_EQ(ctrl.text(), "Bonitas");
}

// Each entry of the dialog has a hairline under it and the custom row a green line above it: the
// rows ran together with nothing between them.
TEST_F(KSearchableDropdownTest, EntriesHaveAHairlineUnderThemAndTheCustomRowAGreenLineAbove) {
    SearchableDropdownDialog dlg("Medical Aid", {"Bonitas", "Discovery Health", "Discovery Classic", "Other"}, "");
    dlg.resize(400, 500);
    dlg.show();
    dlg.searchField()->setText("disc");
    QCoreApplication::processEvents();
    auto *rows = dlg.findChild<QListWidget *>("entries");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->count(), 3); // two entries and the custom row
    const QImage shot = rows->viewport()->grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    const auto line = [&](const QRect &row, bool top) {
        const int y = int((top ? row.top() : row.bottom()) * dpr);
        return QRect(int(row.left() * dpr), y, int(row.width() * dpr), 1);
    };
    for (int i = 0; i < 2; ++i) {
        const QRect row = rows->visualItemRect(rows->item(i));
        EXPECT_GT(pixelsNear(shot, line(row, false), KitColors::grey300), row.width() * dpr * 0.9) << i;
    }
    const QRect custom = rows->visualItemRect(rows->item(2));
    EXPECT_GT(pixelsNear(shot, line(custom, true), KitColors::chosenGreen), custom.width() * dpr * 0.9);
    EXPECT_LT(pixelsNear(shot, line(custom, false), KitColors::grey300), custom.width() * dpr * 0.1);
}

// The dialog is as tall as what it lists, within 60 % of the window's height, where its list
// scrolls; typing a search narrows it to the entries left.
TEST_F(KSearchableDropdownTest, TheDialogIsSizedToItsEntriesWithinItsShareOfTheWindow) {
    QStringList many;
    for (int i = 1; i <= 40; ++i)
        many << QStringLiteral("Scheme %1").arg(i);
    struct Case {
        const char *name;
        QStringList items;
        int windowHeight;
    };
    const Case cases[] = {
        {"two entries", {"Bonitas", "Other"}, 600},
        {"forty entries, small window", many, 400},
        {"forty entries, tall window", many, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        showNavigatorOn(window, 800, c.windowHeight);
        KTextController value;
        KSearchableDropdown drop("Medical Aid", c.items, &value);
        fireAndForget(drop.openSearchDialog(), "test");
        advance(0);
        auto *dlg = KitModal::top<SearchableDropdownDialog>();
        ASSERT_TRUE(dlg);
        auto *list = dlg->findChild<QListWidget *>("entries");
        ASSERT_TRUE(list);
        const int share = int(c.windowHeight * 0.6);
        const int rows = list->visualItemRect(list->item(list->count() - 1)).bottom() + 1;
        EXPECT_LE(dlg->height(), share);
        if (c.items.size() == 2) {
            EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
            EXPECT_LE(list->viewport()->height() - rows, 4) << "rows " << rows << ", list " << list->viewport()->height();
        } else {
            EXPECT_GE(dlg->height(), share - 2); // all the room it may have
            EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
            const int before = dlg->height();
            dlg->searchField()->setText("Scheme 4"); // Scheme 4 and Scheme 40
            advance(0);
            EXPECT_LT(dlg->height(), before);
            EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
        }
        KitModal::close(dlg);
        advance(0);
    }
}

// Try again pressed from the keyboard goes while its search runs: the keyboard is back in the
// search box (inline and in the sheet), from where the suggestions found are chosen.
TEST_F(FixedAutoCompleteTest, TryAgainFromTheKeyboardLeavesItInTheSearchBox) {
    FlakyLoader loader;
    KTextController ctrl;
    QWidget window;
    window.resize(800, 600);
    auto *f = new FixedAutoComplete(&ctrl, [](const QString &) {}, loader.fn(), "Supplier", false, 300, &window);
    new QLineEdit(&window); // the next control in the Tab order
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *input = f->inlineField()->findChild<QLineEdit *>("input");
    input->setFocus();
    QTest::keyClicks(input, "ac");
    advance(300);
    ASSERT_TRUE(f->searchFailed());
    auto *retry = f->findChild<QPushButton *>("searchRetry");
    retry->setFocus(Qt::TabFocusReason);
    QTest::keyClick(retry, Qt::Key_Space);
    advance(0);
    EXPECT_EQ(f->suggestions(), QStringList({"Acme", "Apex"}));
    EXPECT_EQ(QApplication::focusWidget(), input) << "inline";

    loader.failures = 1;
    loader.found = {"Acme", "Apex"}; // handed over by the answer before
    QWidget sheetWindow;
    sheetWindow.resize(400, 700);
    auto *sheet = new SearchSheet("Supplier", "", loader.fn(), 300, &sheetWindow);
    sheet->resize(400, 700);
    sheetWindow.show();
    QApplication::setActiveWindow(&sheetWindow);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheetWindow));
    advance(0);
    ASSERT_TRUE(sheet->showsFailure());
    retry = sheet->findChild<QPushButton *>("searchRetry");
    retry->setFocus(Qt::TabFocusReason);
    QTest::keyClick(retry, Qt::Key_Space);
    advance(0);
    EXPECT_EQ(sheet->rows(), QStringList({"Acme", "Apex"}));
    EXPECT_EQ(QApplication::focusWidget(), sheet->searchField()) << "sheet";
}

// A long value (a custom text) is cut with an ellipsis on its one line: the field still fits a
// narrow column, with its arrow in view, and the whole value is its tool tip and what is read.
TEST_F(KSearchableDropdownTest, ALongValueIsCutToTheFieldsWidth) {
    KTextController ctrl;
    QWidget column;
    auto *lay = new QVBoxLayout(&column);
    auto *field = new KSearchableDropdown("Medical Aid", {"Bonitas"}, &ctrl);
    lay->addWidget(field);
    const QString value = QStringLiteral("Government Employees Medical Scheme, Emerald Value option for the whole family");
    ctrl.setText(value);
    column.resize(360, 200);
    column.show();
    QCoreApplication::processEvents();
    EXPECT_LE(field->minimumSizeHint().width(), 360);
    EXPECT_LE(field->width(), 360);
    auto *shown = field->findChild<KElidedLabel *>("value");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->shownText().endsWith(QChar(0x2026))) << shown->shownText().toStdString();
    EXPECT_EQ(shown->toolTip(), value);
    EXPECT_EQ(field->accessibleDescription(), value);
}

// A long entry goes on over lines within the list: it ran past the list's right edge, to be read
// only by scrolling sideways (the searchable drop-down's dialog is at most 400 wide).
TEST_F(KSearchableDropdownTest, ALongEntryGoesOnOverLinesInTheList) {
    QWidget window;
    showNavigatorOn(window, 500, 600);
    const QString longEntry = QStringLiteral("Government Employees Medical Scheme, Emerald Value option for the whole family, "
                                             "with the hospital and chronic medicine benefits of the Emerald Value plan");
    KTextController value;
    KSearchableDropdown drop("Medical Aid", {"Bonitas", longEntry}, &value);
    struct Case {
        const char *name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"searchable drop-down", [&] { fireAndForget(drop.openSearchDialog(), "test"); }},
        {"search sheet", [&] { fireAndForget(KitModal::show(new SearchSheet("Medical Aid", "", QStringList{"Bonitas", longEntry}), {.sheet = true}), "test"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        advance(0);
        QWidget *top = KitModal::top<QWidget>();
        ASSERT_TRUE(top);
        auto *list = top->findChild<QListWidget *>();
        ASSERT_TRUE(list);
        ASSERT_EQ(list->count(), 2);
        const QRect longRow = list->visualItemRect(list->item(1));
        const QFontMetrics fm(list->item(1)->font());
        const int lines = int(std::ceil(double(fm.horizontalAdvance(longEntry)) / list->viewport()->width()));
        ASSERT_GE(lines, 3); // too long for two lines
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        EXPECT_LE(longRow.right(), list->viewport()->width());
        EXPECT_TRUE(list->wordWrap());
        EXPECT_GE(longRow.height(), lines * fm.lineSpacing()); // every line of it shows
        if (qobject_cast<SearchSheet *>(top)) {
            EXPECT_EQ(list->visualItemRect(list->item(0)).height(), 48); // a one-line row keeps its height
        }
        KitModal::close(top);
        advance(0);
    }
}

// A double-click on what opens a dialog (a drop-down, a date field) leaves the dialog open: its
// second press landed on the new dialog's barrier, taken for a click outside, and the dialog
// closed as it opened. A click outside afterwards still closes it.
TEST_F(KSearchableDropdownTest, ADoubleClickLeavesTheDialogItOpenedOpen) {
    QWidget window;
    showNavigatorOn(window, 800, 600);
    KTextField::setDatePicker(nullptr); // the calendar dialog
    KTextController value, day;
    auto *page = new QWidget;
    auto *lay = new QVBoxLayout(page);
    auto *drop = new KSearchableDropdown("Medical Aid", {"Bonitas"}, &value);
    auto *date = new KTextField("Date", {.controller = &day, .disbaleEditing = true, .selectDate = true});
    lay->addWidget(drop);
    lay->addWidget(date);
    lay->addStretch(1); // both well above the dialog, which opens in the middle
    fireAndForget(Navigator::instance().push([page] { return page; }), "test");
    advance(0);
    for (QWidget *opener : {static_cast<QWidget *>(drop), date->editor()}) {
        SCOPED_TRACE(opener->metaObject()->className());
        const QPoint at = opener->mapTo(&window, opener->rect().center());
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, at); // press, release, press, release
        advance(0);
        QWidget *shown = KitModal::top<QWidget>();
        ASSERT_TRUE(shown);
        EXPECT_FALSE(shown->geometry().contains(shown->parentWidget()->mapFrom(&window, at))); // the press was on the barrier
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        advance(0);
        EXPECT_FALSE(KitModal::top<QWidget>()); // a click of its own outside closes it
    }
}

// The kit's choosers are driven from their search box: Up and Down move the current row (held at
// the ends, Up from none is the last), Enter chooses it; Enter before any row is moved to chooses
// nothing.
using KeyboardChoiceTest = Fixture;

TEST_F(KeyboardChoiceTest, ArrowsAndEnterInTheSearchBoxChooseTheRow) {
    ScriptedLoader loader;
    KTextController ctrl;
    QString chosen;
    QWidget window;
    window.resize(800, 600);
    auto *inlineForm = new FixedAutoComplete(&ctrl, [&](const QString &t) { chosen = t; }, loader.fn(), "Supplier", false, 300, &window);
    window.show();
    KTextController dropValue;
    KSearchableDropdown drop("Medical Aid", {"Bonitas", "Discovery Health", "Medshield", "Other"}, &dropValue);
    auto resultOf = [&](QCoro::Task<QVariant> shown) -> QCoro::Task<> { chosen = (co_await std::move(shown)).toString(); };

    struct Case {
        const char *name;
        std::function<QLineEdit *()> open; // shows the chooser, gives its search box
        QString typed;
        QList<Qt::Key> keys;
        QString expected;
    };
    const Case cases[] = {
        {"inline suggestions", [&] { return inlineForm->inlineField()->findChild<QLineEdit *>("input"); }, "ab",
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}, "ab one"},
        {"search sheet",
         [&] {
             auto *sheet = new SearchSheet("Sport", "", QStringList{"Soccer", "Hockey", "Chess"});
             fireAndForget(resultOf(KitModal::show(sheet, {.sheet = true})), "test");
             return sheet->searchField();
         },
         "h", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, "Chess"},
        {"searchable drop-down",
         [&] {
             fireAndForget(drop.openSearchDialog(), "test");
             return KitModal::top<SearchableDropdownDialog>()->searchField();
         },
         "d", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, "Medshield"},
        {"searchable drop-down, custom row last",
         [&] {
             fireAndForget(drop.openSearchDialog(), "test");
             return KitModal::top<SearchableDropdownDialog>()->searchField();
         },
         "Gems", {Qt::Key_Up, Qt::Key_Return}, "Gems"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        chosen.clear();
        QLineEdit *box = c.open();
        ASSERT_TRUE(box);
        QTest::keyClicks(box, c.typed);
        advance(300);
        QTest::keyClick(box, Qt::Key_Return);
        advance(0);
        EXPECT_TRUE(chosen.isEmpty() && dropValue.text().isEmpty());
        for (Qt::Key k : c.keys)
            QTest::keyClick(box, k);
        advance(0);
        const QString got = chosen.isEmpty() ? dropValue.text() : chosen;
        EXPECT_EQ(got, c.expected);
        EXPECT_FALSE(KitModal::top<QWidget>());
        dropValue.clear();
    }
    EXPECT_EQ(ctrl.text(), "ab one");
}

// A choice made from the search box leaves the focus in it, where the keyboard was (inside a
// dialog it must not leave it).
TEST_F(KeyboardChoiceTest, AChoiceKeepsTheFocusInTheSearchBox) {
    ScriptedLoader loader;
    KTextController ctrl;
    QStringList chosen;
    QWidget window;
    window.resize(800, 600);
    auto *f = new FixedAutoComplete(&ctrl, [&](const QString &t) { chosen << t; }, loader.fn(), "Supplier", false, 300, &window);
    window.show();
    QApplication::setActiveWindow(&window);
    auto *box = f->inlineField()->findChild<QLineEdit *>("input");
    box->setFocus();
    QTest::keyClicks(box, "ab");
    advance(300);
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Return);
    advance(0);
    EXPECT_EQ(chosen, QStringList{"ab one"});
    EXPECT_TRUE(box->hasFocus());
}

// Reached with Tab, the inline list itself chooses its current row on Enter.
TEST_F(KeyboardChoiceTest, EnterOnTheFocusedListChoosesItsRow) {
    ScriptedLoader loader;
    KTextController ctrl;
    QStringList chosen;
    QWidget window;
    window.resize(800, 600);
    auto *f = new FixedAutoComplete(&ctrl, [&](const QString &t) { chosen << t; }, loader.fn(), "Supplier", false, 300, &window);
    window.show();
    QTest::keyClicks(f->inlineField()->findChild<QLineEdit *>("input"), "ab");
    advance(300);
    auto *list = f->findChild<QListWidget *>("suggestions");
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->accessibleName().isEmpty());
    list->setFocus();
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(chosen, QStringList{"ab two"});
}
// A suggestion clicked, or chosen with Enter on the list reached with Tab, takes the list's
// keyboard away as the list hides: the keyboard is back in the field, not on the form's next control.
TEST_F(KeyboardChoiceTest, AChoiceOnTheListGivesTheKeyboardBackToTheField) {
    ScriptedLoader loader;
    KTextController ctrl;
    QStringList chosen;
    QWidget window;
    window.resize(800, 600);
    auto *lay = new QVBoxLayout(&window);
    auto *f = new FixedAutoComplete(&ctrl, [&](const QString &t) { chosen << t; }, loader.fn(), "Supplier", false, 300);
    lay->addWidget(f);
    auto *next = new QLineEdit(&window);
    next->setObjectName("nextField");
    lay->addWidget(next);
    lay->addStretch();
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *box = f->inlineField()->findChild<QLineEdit *>("input");
    auto *list = f->findChild<QListWidget *>("suggestions");
    const std::function<void()> choices[] = {
        [&] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center()); },
        [&] {
            QTest::keyClick(box, Qt::Key_Tab);
            ASSERT_EQ(window.focusWidget(), list);
            list->setCurrentRow(1);
            QTest::keyClick(list, Qt::Key_Return);
        },
    };
    int n = 0;
    for (const auto &choose : choices) {
        SCOPED_TRACE(n++);
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, "ab");
        advance(300);
        ASSERT_TRUE(list->isVisible());
        choose();
        advance(0);
        EXPECT_EQ(chosen.value(n - 1), "ab two");
        EXPECT_FALSE(list->isVisible());
        EXPECT_EQ(window.focusWidget(), box);
    }
}
} // namespace kit_b_picker_test
