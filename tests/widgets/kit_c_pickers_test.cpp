// The learner field, learner picker and teacher picker: form choice, debounced searching, stale
// replies, empty and failing searches, the texts shown and the choice handed to the caller.
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/rx.h"
#include "services/learners/school_directory.h"
#include "widgets/dialogs/k_learner_search_picker.h"
#include "controllers/forms/k_text_controller.h"
#include "widgets/input/k_text_field.h"
#include "widgets/input/learner_auto_complete.h"
#include "widgets/input/learner_search_modal.h"
#include "widgets/input/learner_suggestion_overlay.h"
#include "widgets/input/person_list_view.h"
#include "widgets/input/person_rows.h"
#include "widgets/input/person_search_sheet.h"
#include "widgets/input/teacher_auto_complete_modal.h"
#include "widgets/input/teacher_search_modal.h"
#include "widgets/kit_modal.h"
#include "test_util.h"
#include "ui/navigator.h"

namespace kit_c_pickers_test {

// Starts from an empty JSON object, so every field not set here holds what fromJson gives for a
// missing key. The id is the lower-cased first name, so two learners made with the same name share
// one id.
LearnersModal learner(const QString &name, const QString &surname, const QString &adm = QStringLiteral("A1"),
                      const QString &grade = QStringLiteral("7"), const QString &klas = QStringLiteral("7B")) {
    LearnersModal l = LearnersModal::fromJson(Json::object());
    l.id = name.toLower();
    l.name = name;
    l.surname = surname;
    l.fullName = name + QLatin1Char(' ') + surname;
    l.toelatingsnommer = adm;
    l.graad = grade;
    l.regKlas = klas;
    return l;
}

// The full name goes through the model's own composeFullName, so "Ms", "Lindi", "Dube" becomes "Ms
// Lindi Dube" by the same rule the widgets' texts are checked against. Short code, department,
// class and email keep their defaults; a test that needs them sets them afterwards.
TeachersModel teacher(const QString &title, const QString &name, const QString &surname) {
    TeachersModel t;
    t.id = name;
    t.title = title;
    t.name = name;
    t.surname = surname;
    t.fullName = TeachersModel::composeFullName(title, name, surname);
    return t;
}

// A scripted directory: records every search, answers from a table, can hold a query back until
// released, can fail (no answer) and can throw.
struct FakeDirectory {
    QStringList queries;
    QMap<QString, QList<LearnersModal>> answers;
    // Searches for these texts wait until release.notify(). Releasing does not take a text out of
    // the set, so a later search for the same text waits again for the next notify.
    QSet<QString> held;
    // A text no test types, so nothing throws until a test sets it. A null QString would not do as
    // the default: it compares equal to the empty text, which the sheets search for as they open.
    QString throwFor = QStringLiteral("\x01");
    // Texts answered with nullopt, the sign of a failed search. A text merely missing from answers
    // is different: it gets an empty list, which is an answer saying that nobody matched.
    QSet<QString> failFor;
    Notifier release;
    // Read through the provider on each request for it, not once at set-up, so a test can change
    // the school while a search is still out.
    QString sid = QStringLiteral("7");
    QList<std::tuple<QString, int, int, QString>> teacherCalls;
    // Empty list means nobody was found, nullopt means the fetch failed. The same value is given
    // whatever text is searched for.
    std::optional<QList<TeachersModel>> teachers = QList<TeachersModel>();
    bool holdTeachers = false; // the teacher search waits for release too

    // The installed functions capture this, so the object must stay where it is and outlive the
    // searches it serves. The reset first clears whatever an earlier test left in the static
    // directory, and the destructor takes these functions out again.
    FakeDirectory() {
        SchoolDirectory::resetForTests();
        SchoolDirectory::setSelectedSidProvider([this] { return sid; });
        SchoolDirectory::setMediaBaseProvider([] { return QStringLiteral("https://host.test/media"); });
        SchoolDirectory::setLearnerSearch([this](QString q) { return search(q); });
        SchoolDirectory::setTeacherFetch([this](QString s, int size, int page, QString q) -> QCoro::Task<std::optional<QList<TeachersModel>>> {
            // Recorded before the wait, so a test can see that the call was made while its answer
            // is still held back. The answer itself is read from teachers after the release.
            teacherCalls.append({s, size, page, q});
            if (holdTeachers)
                co_await qCoro(&release, &Notifier::changed);
            // A copy: co_return of a non-const lvalue moves from it.
            std::optional<QList<TeachersModel>> copy = teachers;
            co_return copy;
        });
    }
    ~FakeDirectory() { SchoolDirectory::resetForTests(); }

    // The order of the steps matters. The text is recorded first, so a held search already counts
    // as sent; the wait comes before the throw and the failure, so a text in both held and
    // throwFor fails late, after release. The text is taken by value so that the coroutine keeps
    // its own copy while it is suspended.
    QCoro::Task<std::optional<QList<LearnersModal>>> search(QString q) {
        queries << q;
        if (held.contains(q))
            co_await qCoro(&release, &Notifier::changed);
        // The exception does not leave this call directly: the task keeps it and throws it again
        // where the caller awaits the result, so "boom" reaches the widget's own error handling.
        if (q == throwFor)
            throw std::runtime_error("boom");
        if (failFor.contains(q))
            co_return std::nullopt;
        // value() gives an empty list for a text without an entry and adds no entry to the table,
        // unlike operator[].
        co_return answers.value(q);
    }
};

// With it in place the widgets' pauses end only through Clock::advance, so a test can stand one
// millisecond before the end of a pause. Tests declare it first: locals go in reverse order, so
// the real clock comes back only after the widgets are gone.
struct ManualClock {
    ManualClock() { Clock::setManual(QDateTime(QDate(2025, 3, 15), QTime(9, 0))); }
    ~ManualClock() { Clock::reset(); }
};

// A shown window of the given width holding the widget.
struct Host {
    // Owns the content as its parent, which is why tests create fields with new and never delete
    // them. Controllers are declared before the Host so that they outlive the field using them.
    QWidget window;
    explicit Host(int width, QWidget *content = nullptr) {
        window.resize(width, 700);
        if (content) {
            // Has to come before window.show(): nothing shows the content itself, it appears as a
            // child of the window being shown. A widget added to a Host later needs its own
            // show().
            content->setParent(&window);
            content->setGeometry(10, 10, width - 20, 80);
        }
        window.show();
        // Delivers the show and resize events already posted, so the content has its final form
        // before the test looks at it.
        QCoreApplication::processEvents();
    }
};

// Closes each open dialog with an invalid QVariant, that is, with no person chosen, then runs the
// event loop once so that whoever waits for the dialog can go on.
void closeAllModals() {
    for (QWidget *w : KitModal::openContents())
        KitModal::close(w, QVariant());
    QCoreApplication::processEvents();
}

// Gives null when the editor is not a single-line QLineEdit.
QLineEdit *lineOf(KTextField *f) { return qobject_cast<QLineEdit *>(f->editor()); }

QStringList badgeTexts(const KPersonRow &r) {
    QStringList out;
    for (const auto &b : r.badges)
        out << b.text;
    return out;
}


TEST(KitCLearnerAutoComplete, FormFollowsWidthUnlessForced) {
    struct Case {
        int width;
        std::optional<bool> useModal;
        bool modal;
    };
    // The limit lies between 599 and 600: 599 gives the tap-to-search form, 600 the text box. The
    // last two cases force the opposite of what their width would give. The widths are the
    // window's; Host makes the field itself 20 px narrower, 580 in a window of 600.
    const Case cases[] = {{599, std::nullopt, true}, {600, std::nullopt, false}, {599, false, false}, {1000, true, true}};
    for (const Case &c : cases) {
        KTextController ctrl;
        auto *field = new LearnerAutoComplete({.controller = &ctrl, .label = "Learner", .useModal = c.useModal});
        Host host(c.width, field);
        EXPECT_EQ(field->usesModal(), c.modal) << c.width;
        EXPECT_EQ(field->modalTrigger()->isVisible(), c.modal);
        EXPECT_EQ(field->textField()->isVisible(), !c.modal);
    }
    // Resizing the window switches the form.
    KTextController ctrl;
    auto *field = new LearnerAutoComplete({.controller = &ctrl});
    Host host(800, field);
    ASSERT_FALSE(field->usesModal());
    // Only the window shrinks. Host has no layout, so nothing here resizes the field from its 780
    // px, and the change of form has to come from the window's size.
    host.window.resize(500, 700);
    QCoreApplication::processEvents();
    EXPECT_TRUE(field->modalTrigger()->isVisible());
}

TEST(KitCLearnerAutoComplete, TypingFastSearchesOnceForTheFinalTextAndShowsCount) {
    ManualClock clock;
    FakeDirectory dir;
    QList<LearnersModal> twelve;
    for (int i = 0; i < 12; ++i)
        twelve << learner(QStringLiteral("N%1").arg(i), QStringLiteral("S"));
    dir.answers[QStringLiteral("thandi")] = {learner("Thandi", "Mokoena")};
    // Twelve learners for the empty text against one for "thandi": the two answers can be told
    // apart by their size, and both the singular and the plural header are covered.
    dir.answers[QStringLiteral("")] = twelve;
    KTextController ctrl;
    auto *field = new LearnerAutoComplete({.controller = &ctrl, .label = "Learner", .debounceMs = 1000, .useModal = false});
    Host host(900, field);
    lineOf(field->textField())->setFocus();
    QCoreApplication::processEvents();

    // The clock stands still while the six letters are typed, so they all fall inside one pause of
    // 1000 ms.
    QTest::keyClicks(lineOf(field->textField()), "thandi");
    Clock::advance(999);
    // One millisecond before the pause ends nothing has been sent, which also shows that taking
    // the focus does not search by itself.
    EXPECT_TRUE(dir.queries.isEmpty());
    Clock::advance(1);
    // The pause ending only starts the search. The reply comes through a coroutine, so the test
    // runs the event loop until the overlay lists it.
    ASSERT_TRUE(testutil::waitUntil([&] { return field->overlay() && field->overlay()->state() == "list"; }));
    // Compares the whole record, so a search for "t", "th" or any other part of the word would
    // fail here.
    EXPECT_EQ(dir.queries, QStringList{"thandi"});
    EXPECT_EQ(field->overlay()->headerText(), "1 learner found");

    // Deleting all text searches for the empty text after the pause.
    lineOf(field->textField())->selectAll();
    QTest::keyClick(lineOf(field->textField()), Qt::Key_Backspace);
    Clock::advance(1000);
    // Waits for the number of suggestions because the overlay's state is no help: it may still
    // read "list" from the search before.
    ASSERT_TRUE(testutil::waitUntil([&] { return field->suggestions().size() == 12; }));
    EXPECT_EQ(dir.queries.last(), "");
    EXPECT_EQ(field->overlay()->headerText(), "12 learners found");
}

// The search for "a" goes out at 300 ms and is held; "b" makes the text "ab", whose search goes
// out at 600 ms and is answered at once. Only then is "a" released, so its reply arrives last
// although it was asked first, and the field must keep "New".
TEST(KitCLearnerAutoComplete, OlderReplyIsDroppedAndNoSchoolMeansNoRequest) {
    ManualClock clock;
    FakeDirectory dir;
    dir.held << "a";
    dir.answers["a"] = {learner("Old", "Reply")};
    dir.answers["ab"] = {learner("New", "Reply")};
    KTextController ctrl;
    auto *field = new LearnerAutoComplete({.controller = &ctrl, .debounceMs = 300, .useModal = false});
    Host host(900, field);
    lineOf(field->textField())->setFocus();
    QTest::keyClicks(lineOf(field->textField()), "a");
    Clock::advance(300);
    QTest::keyClicks(lineOf(field->textField()), "b");
    Clock::advance(300);
    ASSERT_TRUE(testutil::waitUntil([&] { return field->suggestions().size() == 1; }));
    dir.release.notify();
    QCoreApplication::processEvents();
    EXPECT_EQ(field->suggestions().first().name, "New");
    // The late reply must not disturb the loading state either, which belongs to the newest
    // search.
    EXPECT_FALSE(field->isLoading());

    // Three ways a missing school can be written. The text grows to "abc", "abcc" and "abccc", so
    // each round is a real change that would search if a school were chosen. The earlier
    // suggestion has to go too, since it does not belong to the new text.
    for (const char *sid : {"", "0", "null"}) {
        dir.sid = sid;
        dir.queries.clear();
        QTest::keyClicks(lineOf(field->textField()), "c");
        Clock::advance(300);
        QCoreApplication::processEvents();
        EXPECT_TRUE(dir.queries.isEmpty()) << sid;
        EXPECT_TRUE(field->suggestions().isEmpty());
        EXPECT_FALSE(field->isLoading());
    }
}

// A failed search (no answer, or one that throws) says so in the overlay rather than closing it
// as if nobody matched; the next answered search lists again.
TEST(KitCLearnerAutoComplete, FailingSearchSaysSo) {
    ManualClock clock;
    FakeDirectory dir;
    // The letters are typed one at a time into the same box, so the searches are "x", which
    // throws, "xy", which gets no answer, and "xyz", which finds a learner.
    dir.throwFor = "x";
    dir.failFor << "xy";
    dir.answers["xyz"] = {learner("Thandi", "Mokoena", "A1001")};
    Console::Capture console;
    KTextController ctrl;
    auto *field = new LearnerAutoComplete({.controller = &ctrl, .debounceMs = 300, .useModal = false});
    Host host(900, field);
    lineOf(field->textField())->setFocus();
    for (const char *typed : {"x", "y"}) {
        SCOPED_TRACE(typed);
        QTest::keyClicks(lineOf(field->textField()), typed);
        Clock::advance(300);
        // The overlay is awaited together with the end of loading, because a failure has to open
        // it as well, not just stop the search.
        ASSERT_TRUE(testutil::waitUntil([&] { return !field->isLoading() && field->overlay(); }));
        EXPECT_TRUE(field->searchFailed());
        EXPECT_TRUE(field->suggestions().isEmpty());
        EXPECT_EQ(field->overlay()->state(), "failed");
        EXPECT_EQ(field->overlay()->failedText(), "Failed to load learners");
        // The overlay has no rows here, so its height must come from the message; at zero height
        // the failure would be there but unseen.
        EXPECT_GT(field->overlay()->height(), 0);
    }
    // The text after the colon is the what() of the exception, so this line comes from the "x"
    // round. The "xy" round has no exception to quote.
    EXPECT_TRUE(console.contains("Error getting learner suggestions: boom"));
    QTest::keyClicks(lineOf(field->textField()), "z");
    Clock::advance(300);
    ASSERT_TRUE(testutil::waitUntil([&] { return field->overlay() && field->overlay()->state() == "list"; }));
    EXPECT_FALSE(field->searchFailed());
}

TEST(KitCLearnerAutoComplete, ChoosingASuggestionFillsTheControllerAndTellsTheCaller) {
    ManualClock clock;
    FakeDirectory dir;
    dir.answers["th"] = {learner("Thandi", "Mokoena", "A1001")};
    Console::Capture console;
    KTextController ctrl;
    QList<LearnersModal> chosen;
    auto *field = new LearnerAutoComplete(
        {.controller = &ctrl, .onSelected = [&](const LearnersModal &l) { chosen << l; }, .debounceMs = 300, .useModal = false});
    Host host(900, field);
    lineOf(field->textField())->setFocus();
    QTest::keyClicks(lineOf(field->textField()), "th");
    Clock::advance(300);
    ASSERT_TRUE(testutil::waitUntil([&] { return field->overlay() && field->overlay()->state() == "list"; }));

    // The tap takes the focus first; the overlay waits 200 ms before it goes.
    lineOf(field->textField())->clearFocus();
    // Halfway through the 200 ms the overlay is still there to be clicked. Closing it as soon as
    // the focus went would take the row away before the tap reached it.
    Clock::advance(100);
    ASSERT_TRUE(field->overlay());
    auto *list = field->overlay()->list();
    // Mouse events of a scroll area go to its viewport, so the click is sent there and not to the
    // list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(0).center());
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.first().toelatingsnommer, "A1001");
    EXPECT_EQ(ctrl.text(), "Thandi Mokoena");
    EXPECT_TRUE(console.contains("Selected learner: A1001"));
    // The log may name the learner by admission number only, so the surname must not appear in any
    // line.
    for (const QString &l : console.lines())
        EXPECT_FALSE(l.contains("Mokoena")) << l.toStdString();
    // The clock still stands 100 ms after the focus was lost, short of the 200 ms, so it is the
    // choice and not the grace running out that closes the overlay.
    EXPECT_FALSE(field->overlay());
    EXPECT_TRUE(field->suggestions().isEmpty());
}

// A choice leaves the focus in the field, where the keyboard was (inside a dialog it must not
// leave it), and the search typed just before it does not bring the list back.
TEST(KitCLearnerAutoComplete, AChoiceKeepsTheFocusInTheFieldAndTheListGone) {
    ManualClock clock;
    FakeDirectory dir;
    dir.answers["th"] = {learner("Thandi", "Mokoena", "A1001")};
    dir.answers["the"] = {learner("Themba", "Nkosi", "A1002")};
    KTextController ctrl;
    QStringList chosen;
    auto *field = new LearnerAutoComplete(
        {.controller = &ctrl, .onSelected = [&](const LearnersModal &l) { chosen << l.toelatingsnommer; }, .debounceMs = 300, .useModal = false});
    Host host(900, field);
    // A widget reports hasFocus() only in the active window, so without this the focus check below
    // could fail for a reason that has nothing to do with the field.
    QApplication::setActiveWindow(&host.window);
    QLineEdit *box = lineOf(field->textField());
    box->setFocus();
    QTest::keyClicks(box, "th");
    Clock::advance(300);
    ASSERT_TRUE(testutil::waitUntil([&] { return field->overlay() && field->overlay()->state() == "list"; }));
    QTest::keyClicks(box, "e"); // its search still waits for the pause
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(); // the list is steered from the box once shown
    // Down moves to row 0 of the list for "th", which is Thandi (A1), and Return chooses it while
    // the box already reads "the".
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(chosen, QStringList{"A1001"});
    EXPECT_TRUE(box->hasFocus());
    // Ends the pause that began with the "e". Had the choice left that search waiting, it would go
    // out now and open the list again with Themba.
    Clock::advance(300);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(field->overlay());
    // Covers two things: the waiting "the" was dropped, and putting "Thandi Mokoena" in the box
    // did not count as typing and start a search of its own.
    EXPECT_EQ(dir.queries, QStringList{"th"});
    EXPECT_EQ(ctrl.text(), "Thandi Mokoena");
}

// Escape closes the suggestions (and a search still waiting, which would open them again) and
// keeps the text; with none shown it goes on to the page or dialog.
TEST(KitCLearnerAutoComplete, EscapeClosesTheSuggestionsAndKeepsTheText) {
    ManualClock clock;
    FakeDirectory dir;
    dir.answers["th"] = {learner("Thandi", "Mokoena", "A1001")};
    dir.answers["the"] = {learner("Themba", "Nkosi", "A1002")};
    KTextController ctrl;
    auto *field = new LearnerAutoComplete({.controller = &ctrl, .debounceMs = 300, .useModal = false});
    Host host(900, field);
    QApplication::setActiveWindow(&host.window);
    QLineEdit *box = lineOf(field->textField());
    box->setFocus();
    QTest::keyClicks(box, "th");
    Clock::advance(300);
    ASSERT_TRUE(testutil::waitUntil([&] { return field->overlay() && field->overlay()->state() == "list"; }));
    // Builds the event by hand because QTest::keyClick does not tell whether the key was taken. Qt
    // offers a key press that is not accepted to the parent widgets in turn, so a false result
    // means that neither the box nor what holds it used the key.
    const auto escape = [&] {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &e);
        QCoreApplication::processEvents();
        return e.isAccepted();
    };
    EXPECT_TRUE(escape());
    // The overlay may be deleted or only hidden; both count as closed.
    EXPECT_FALSE(field->overlay() && field->overlay()->isVisible());
    EXPECT_EQ(box->text(), "th");
    EXPECT_TRUE(box->hasFocus());
    EXPECT_FALSE(escape()) << "with no suggestions, Escape goes on to what holds the field";
    QTest::keyClicks(box, "e"); // a search waits for the pause
    // No list is showing, but a search is waiting, and that is enough for the field to take the
    // key: otherwise Escape would close the dialog around the field while a list was about to
    // open.
    EXPECT_TRUE(escape());
    Clock::advance(300);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(field->overlay() && field->overlay()->isVisible());
    EXPECT_EQ(dir.queries, QStringList{"th"}) << "the search Escape ended is not sent";
}

TEST(KitCLearnerAutoComplete, LeavingAndComingBackWithinTheGraceKeepsTheOverlay) {
    ManualClock clock;
    FakeDirectory dir;
    dir.answers["a"] = {learner("A", "B")};
    KTextController ctrl;
    auto *field = new LearnerAutoComplete({.controller = &ctrl, .debounceMs = 300, .useModal = false});
    Host host(900, field);
    // Gives the focus somewhere else to go in the same window, so the field loses it without the
    // window becoming inactive.
    auto *other = new QLineEdit(&host.window);
    other->move(10, 300);
    other->show();
    lineOf(field->textField())->setFocus();
    QTest::keyClicks(lineOf(field->textField()), "a");
    Clock::advance(300);
    ASSERT_TRUE(testutil::waitUntil([&] { return field->overlay() != nullptr; }));
    other->setFocus();
    Clock::advance(150);
    lineOf(field->textField())->setFocus();
    // 250 ms have passed since the focus left, more than the 200 ms of grace. The overlay is still
    // there only if coming back at 150 ms called off the closing.
    Clock::advance(100);
    EXPECT_TRUE(field->overlay());
    other->setFocus();
    // This time the field is left for the full 200 ms, so the overlay has to go. It shows that the
    // earlier return ended one closing and did not switch closing off for good.
    Clock::advance(200);
    QCoreApplication::processEvents();
    EXPECT_FALSE(field->overlay());
}

TEST(KitCLearnerAutoComplete, TheSuggestionsFollowTheFieldAsTheFormScrollsAndNarrows) {
    ManualClock clock;
    FakeDirectory dir;
    dir.answers["thandi"] = {learner("Thandi", "Mokoena")};
    KTextController ctrl;
    QWidget form;
    form.resize(900, 400);
    auto *scroll = new QScrollArea(&form);
    scroll->setGeometry(0, 0, 900, 400);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *lay = new QVBoxLayout(content);
    lay->addSpacing(150);
    auto *field = new LearnerAutoComplete({.controller = &ctrl, .debounceMs = 300, .useModal = false});
    lay->addWidget(field);
    // Makes the content tall enough to scroll: the two spacings alone are 1350 px against a view
    // of 400, so the bar can reach the value 400 used below.
    lay->addSpacing(1200);
    scroll->setWidget(content);
    form.show();
    QCoreApplication::processEvents();
    lineOf(field->textField())->setFocus();
    QTest::keyClicks(lineOf(field->textField()), "thandi");
    Clock::advance(300);
    ASSERT_TRUE(testutil::waitUntil([&] { return field->overlay() && field->overlay()->state() == "list"; }));
    // The same pointer is used to the end of the test, so the overlay must be moved, hidden and
    // shown again as one object. A field that deleted and rebuilt it while scrolling would leave
    // this pointer dangling.
    LearnerSuggestionOverlay *overlay = field->overlay();
    // Worked out anew on each call because the field moves. The result is in the form's
    // coordinates and is compared with the overlay's pos(), which is relative to its parent, so
    // the two agree only while the overlay is a child of the form.
    auto underTheField = [&] { return field->mapTo(&form, QPoint(0, field->height() + LearnerAutoComplete::kOverlayGap)); };
    ASSERT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->pos(), underTheField());

    // No events are processed between scrolling and the checks, so the overlay has to follow
    // within the scroll itself. Following through a posted event would leave it behind here.
    scroll->verticalScrollBar()->setValue(100);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->pos(), underTheField());
    scroll->verticalScrollBar()->setValue(400); // the field is above the viewport now
    EXPECT_FALSE(overlay->isVisible());
    scroll->verticalScrollBar()->setValue(0);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->pos(), underTheField());

    form.resize(700, 400);
    // The scroll area was placed by hand, not by a layout, so it has to be narrowed along with the
    // form. Its content then follows through setWidgetResizable, which narrows the field.
    scroll->resize(700, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay->width(), field->width());
    EXPECT_EQ(overlay->pos(), underTheField());
}

TEST(KitCLearnerRows, BadgesAndPhotoAddresses) {
    // The photo addresses need the school and the media base, which come from the providers this
    // installs.
    FakeDirectory dir;
    LearnersModal absent = learner("A", "B");
    // A null admission number and an empty one are different here: null shows as "N/A", while an
    // empty one, as in the next learner, keeps a badge with no text. An empty grade and the class
    // "None" give no badge at all, which leaves that learner with the single badge "".
    absent.toelatingsnommer = QString();
    LearnersModal empty = learner("A", "B", "", "", "None");
    EXPECT_EQ(badgeTexts(PersonRows::learnerSuggestion(absent, false)), (QStringList{"N/A", "Gr 7", "7B"}));
    EXPECT_EQ(badgeTexts(PersonRows::learnerSuggestion(empty, false)), QStringList{""});
    EXPECT_EQ(PersonRows::learnerSheetRow(absent).detail, "N/A • Gr 7");

    struct Case {
        QString foto;
        QString url;
    };
    // No photo gives no address, a full address is used as it stands, and a bare file name is put
    // after the media base, the chosen school's id (7) and "Learners".
    const Case cases[] = {{"", ""},
                          {"https://cdn.test/p.jpg", "https://cdn.test/p.jpg"},
                          {"p.jpg", "https://host.test/media/7/Learners/p.jpg"}};
    for (const Case &c : cases) {
        LearnersModal l = learner("A", "B");
        l.foto = c.foto;
        EXPECT_EQ(SchoolDirectory::learnerImageUrl(l), c.url);
    }
}

TEST(KitCLearnerAutoComplete, ModalFormSheetSearchesEmptyFirstAndReturnsTheChoice) {
    FakeDirectory dir;
    dir.answers[""] = {learner("Thandi", "Mokoena"), learner("Sipho", "Dlamini")};
    KTextController ctrl(QStringLiteral("Thandi"));
    int selected = 0;
    auto *field = new LearnerAutoComplete(
        {.controller = &ctrl, .onSelected = [&](const LearnersModal &) { ++selected; }, .label = "Learner", .useModal = true});
    Host host(900, field);
    EXPECT_EQ(field->triggerText(), "Thandi");

    // Closing without a choice changes nothing.
    fireAndForget(field->openSearchModal(), "test");
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<LearnerSearchModal>() != nullptr; }));
    auto *sheet = KitModal::top<LearnerSearchModal>();
    EXPECT_EQ(sheet->titleText(), "Select Learner");
    EXPECT_EQ(sheet->searchBox()->text(), "Thandi");
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->resultState() == "list"; }));
    // The box already shows "Thandi", taken over from the controller, yet the first search is for
    // the empty text, so the sheet opens on everybody and not on the matches for its own text.
    EXPECT_EQ(dir.queries, QStringList{""});
    EXPECT_EQ(sheet->statusText(), "2 learners found");
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(ctrl.text(), "Thandi");
    EXPECT_FALSE(field->chosenLearner());

    fireAndForget(field->openSearchModal(), "test");
    ASSERT_TRUE(testutil::waitUntil([] {
        auto *s = KitModal::top<LearnerSearchModal>();
        return s && s->resultState() == "list";
    }));
    // Row 1 is Sipho, the second of the two answers. The controller held "Thandi" before, so the
    // new text can only come from this choice.
    KitModal::top<LearnerSearchModal>()->list()->activateRow(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return selected == 1; }));
    EXPECT_EQ(ctrl.text(), "Sipho Dlamini");
    EXPECT_EQ(field->chosenLearner()->surname, "Dlamini");

    // The caller empties the text: the hint shows beside the last chosen learner's photo.
    ctrl.clear();
    // The trigger's text follows the controller, but chosenLearner() does not: clearing the text
    // keeps the last learner, so code that needs to know whether the field is empty has to look at
    // the text.
    EXPECT_EQ(field->triggerText(), "Tap to search learners...");
    EXPECT_TRUE(field->chosenLearner());
    closeAllModals();
}

// The clear button drops the search still waiting for a pause in typing: the list is the empty
// text's, as the box shows.
TEST(KitCLearnerSearchModal, ClearButtonDropsTheWaitingSearch) {
    ManualClock clock;
    FakeDirectory dir;
    dir.answers[""] = {learner("Thandi", "Mokoena"), learner("Sipho", "Dlamini")};
    dir.answers["m"] = {learner("Mandla", "Zulu"), learner("Thandi", "Mokoena")};
    // One learner, against two for the empty text. If the waiting search for "ma" went out after
    // all, the count and the status text would give it away as well as the record of searches.
    dir.answers["ma"] = {learner("Mandla", "Zulu")};
    auto *sheet = new LearnerSearchModal("Learner", "", 300);
    Host host(900, sheet);
    // Host gives its content a height of 80 px, too little for a sheet, so it is made taller here
    // to have its buttons and list in view.
    sheet->setGeometry(10, 10, 880, 680);
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->resultState() == "list"; }));
    QTest::keyClicks(sheet->searchBox(), "m");
    Clock::advance(300);
    // The state may still be "list" from the first search, so the number of searches is checked
    // with it.
    ASSERT_TRUE(testutil::waitUntil([&] { return dir.queries.size() == 2 && sheet->resultState() == "list"; }));
    QTest::keyClicks(sheet->searchBox(), "a");
    Clock::advance(100); // cleared before the pause is over
    ASSERT_TRUE(sheet->clearButton()->isVisible());
    QTest::mouseClick(sheet->clearButton(), Qt::LeftButton);
    // The clock has not moved since the click, so the third search goes out at once: clearing does
    // not wait for a pause as typing does.
    ASSERT_TRUE(testutil::waitUntil([&] { return dir.queries.size() == 3 && sheet->resultState() == "list"; }));
    // Goes well past the 300 ms of the "a", so a search that was only postponed and not dropped
    // would show up now.
    Clock::advance(1000);
    QCoreApplication::processEvents();
    EXPECT_EQ(dir.queries, QStringList({"", "m", ""}));
    EXPECT_EQ(sheet->searchBox()->text(), "");
    EXPECT_EQ(sheet->statusText(), "2 learners found");
    EXPECT_EQ(sheet->learners().size(), 2);
}

// Clear pressed from the keyboard hides with the text it cleared: the keyboard is back in the box,
// ready for the next search, rather than moved on to the sheet's next control.
TEST(KitCLearnerSearchModal, ClearFromTheKeyboardLeavesItInTheBox) {
    // No manual clock in this test, so the 300 ms pause runs in real time inside waitUntil.
    FakeDirectory dir;
    dir.answers[""] = {learner("Thandi", "Mokoena")};
    dir.answers["m"] = {learner("Mandla", "Zulu")};
    auto *sheet = new LearnerSearchModal("Learner", "", 300);
    Host host(900, sheet);
    sheet->setGeometry(10, 10, 880, 680);
    QApplication::setActiveWindow(&host.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
    ASSERT_TRUE(testutil::waitUntil([&] { return sheet->resultState() == "list"; }));
    sheet->searchBox()->setFocus();
    QTest::keyClicks(sheet->searchBox(), "m");
    ASSERT_TRUE(testutil::waitUntil([&] { return dir.queries.size() == 2 && sheet->resultState() == "list"; }));
    ASSERT_TRUE(sheet->clearButton()->isVisible());
    sheet->clearButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sheet->clearButton(), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([&] { return dir.queries.size() == 3 && sheet->resultState() == "list"; }));
    EXPECT_FALSE(sheet->clearButton()->isVisible());
    // Qt passes the focus on to another widget when the one holding it is hidden. The box
    // therefore has it only if the sheet puts it there.
    EXPECT_EQ(QApplication::focusWidget(), sheet->searchBox());
}

TEST(KitCLearnerSearchModal, EmptyResultAndNoSchool) {
    FakeDirectory dir;
    dir.sid = "0";
    // The sheet searches as it is built, without being shown. With no school that search ends
    // without a request, and the sheet reports an empty result and not a failure.
    LearnerSearchModal sheet("", "", 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.titleText(), "Select ");
    EXPECT_EQ(sheet.resultState(), "empty");
    EXPECT_EQ(sheet.emptyText(), "No learners found");
    EXPECT_EQ(sheet.statusText(), "0 learners found");
    EXPECT_TRUE(dir.queries.isEmpty());

    // A failed search is not "nothing found"; an answered one afterwards is.
    dir.sid = "7";
    dir.failFor << "";
    LearnerSearchModal failed("Learner", "", 300);
    // Both conditions are needed: loading might be false simply because the search had not begun.
    ASSERT_TRUE(testutil::waitUntil([&] { return !dir.queries.isEmpty() && !failed.isLoading(); }));
    EXPECT_EQ(failed.resultState(), "empty");
    EXPECT_EQ(failed.emptyText(), "Failed to load learners");
    // Stays blank because "0 learners found" would claim an answer that never came.
    EXPECT_EQ(failed.statusText(), "");
    // "q" is not in the table, so the directory answers with an empty list, and the failure text
    // has to give way to the ordinary one.
    QTest::keyClicks(failed.searchBox(), "q");
    ASSERT_TRUE(testutil::waitUntil([&] { return dir.queries.size() == 2 && !failed.isLoading(); }));
    EXPECT_EQ(failed.emptyText(), "No learners found");
    EXPECT_EQ(failed.statusText(), "0 learners found");
}

TEST(KitCLearnerSearchPicker, OpensWithEmptySearchTrimsQueriesAndShowsMessages) {
    ManualClock clock;
    FakeDirectory dir;
    QStringList searched;
    // The search function below reads this by reference, so each search gets whatever the test has
    // put here by then: an empty list, one learner, or nullopt for no answer.
    std::optional<QList<LearnersModal>> reply = QList<LearnersModal>();
    Host host(900, nullptr);
    auto *pickerPtr = new KLearnerSearchPicker({.title = "Find Learner", .search = [&](QString q) -> QCoro::Task<std::optional<QList<LearnersModal>>> {
                                                    searched << q;
                                                    co_return reply;
                                                }},
                                               &host.window);
    KLearnerSearchPicker &picker = *pickerPtr;
    picker.setGeometry(0, 0, 480, 500);
    picker.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return picker.bodyState() == "message"; }));
    EXPECT_EQ(searched, QStringList{""});
    EXPECT_EQ(picker.messageText(), "No learners available");

    QTest::keyClicks(picker.queryField()->editor(), " ab ");
    Clock::advance(299);
    EXPECT_EQ(searched.size(), 1);
    Clock::advance(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return searched.size() == 2; }));
    // The spaces typed around the text are gone from both the search and the message. The teacher
    // sheet differs: it sends its text untrimmed.
    EXPECT_EQ(searched.last(), "ab");
    EXPECT_EQ(picker.messageText(), "No learners match \"ab\"");

    // Moving the cursor alone searches again.
    reply = {learner("Thandi", "Mokoena", "A1", "7", "None")};
    // The text stays the same, but the move still changes the controller, and the picker takes
    // that as a reason to search. The test uses it to ask again with a new reply and without new
    // text.
    QTest::keyClick(picker.queryField()->editor(), Qt::Key_Left);
    Clock::advance(300);
    ASSERT_TRUE(testutil::waitUntil([&] { return picker.bodyState() == "list"; }));
    EXPECT_EQ(searched.size(), 3);
    // The picker's rows show a class of "None" as it is, where the badges of the suggestion rows
    // leave it out.
    EXPECT_EQ(picker.list()->row(0).detail, "A1  •  None");

    // A search that gets no answer says so.
    reply = std::nullopt;
    QTest::keyClick(picker.queryField()->editor(), Qt::Key_Right);
    Clock::advance(300);
    ASSERT_TRUE(testutil::waitUntil([&] { return picker.bodyState() == "message"; }));
    EXPECT_EQ(picker.messageText(), "Failed to load learners");
}

TEST(KitCLearnerSearchPicker, RowTextsAndSizeRule) {
    LearnersModal noFull = learner("Aa", "Bb", "", "", "");
    // A null full name is made up from name and surname, while one that is present but empty is
    // used as it stands and gives an empty title.
    noFull.fullName = QString();
    EXPECT_EQ(PersonRows::learnerPickerRow(noFull).title, "Aa Bb");
    // The separator belongs between two parts only: with neither there is no detail, and with the
    // class alone, further down, it is just "5C".
    EXPECT_EQ(PersonRows::learnerPickerRow(noFull).detail, "");
    LearnersModal emptyFull = learner("Aa", "Bb", "", "", "5C");
    emptyFull.fullName = "";
    EXPECT_EQ(PersonRows::learnerPickerRow(emptyFull).title, "");
    EXPECT_EQ(PersonRows::learnerPickerRow(emptyFull).detail, "5C");

    // 95 % of 599 is about 569, but 16 px on each side leave 599 - 32 = 567, and the smaller
    // number wins. One pixel more of window width brings the other rule and a width of 480, so the
    // picker gets narrower as the window passes this limit.
    EXPECT_EQ(KLearnerSearchPicker::maxSizeFor(QSize(599, 800)), QSize(567, 600)); // 95 % but 16 px clear of each edge
    EXPECT_EQ(KLearnerSearchPicker::maxSizeFor(QSize(600, 800)), QSize(480, 600));
}

// The picker takes the size of the window it opens in, even while another window is the active one
// (it took that one's size, and stood taller than a small window of its own).
TEST(KitCLearnerSearchPicker, TheSizeFollowsItsOwnWindowNotTheActiveOne) {
    FakeDirectory dir;
    dir.answers[""] = {learner("First", "One")};
    QWidget window;
    window.resize(700, 560);
    // The dialog opens in the navigator's host window, since pick() is given no window of its own.
    Navigator::instance().setHost(&window);
    window.show();
    QWidget other;
    other.resize(1200, 1000);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // This coroutine lambda may be a temporary because it captures nothing. One with captures has
    // to be kept in a variable, as run is in the tests below.
    fireAndForget([]() -> QCoro::Task<> { (void)co_await KLearnerSearchPicker::pick({}); }(), "test");
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<KLearnerSearchPicker>() != nullptr; }));
    EXPECT_EQ(KitModal::top<KLearnerSearchPicker>()->size(), KLearnerSearchPicker::maxSizeFor(window.size()));
    closeAllModals();
    // The navigator is shared by all tests and still points to the local window, which is gone
    // once this test ends.
    Navigator::instance().resetForTests();
}

// Kept at the size it opened at, the picker stood past the edges of a window made smaller after
// it opened (centred at its own size, its top and left cut off); it follows the window both ways.
TEST(KitCLearnerSearchPicker, FollowsTheWindowAsItIsResized) {
    FakeDirectory dir;
    dir.answers[""] = {learner("First", "One")};
    QWidget window;
    window.resize(900, 800);
    Navigator::instance().setHost(&window);
    window.show();
    fireAndForget([]() -> QCoro::Task<> { (void)co_await KLearnerSearchPicker::pick({}); }(), "test");
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<KLearnerSearchPicker>() != nullptr; }));
    auto *picker = KitModal::top<KLearnerSearchPicker>();
    // Smaller, then below the 600 px where the width rule changes, then larger than at the start.
    // At 560 the width is 528, since 560 - 32 is less than 95 % of 560, which is 532.
    for (const QSize size : {QSize(800, 600), QSize(560, 480), QSize(1000, 900)}) {
        SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        window.resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(picker->size(), KLearnerSearchPicker::maxSizeFor(size));
        // The picker's place in window coordinates: a right size alone would still pass if it
        // stood partly outside the window.
        const QRect inWindow(picker->mapTo(&window, QPoint(0, 0)), picker->size());
        EXPECT_TRUE(window.rect().contains(inWindow)) << "cut off at the window's edge";
    }
    closeAllModals();
    Navigator::instance().resetForTests();
}

TEST(KitCLearnerSearchPicker, StaleReplyIgnoredAndResultReturnedThroughTheDialog) {
    ManualClock clock;
    FakeDirectory dir;
    dir.answers[""] = {learner("First", "One")};
    dir.answers["b"] = {learner("Bee", "Two")};
    dir.held << "a";
    dir.answers["a"] = {learner("Stale", "Three")};
    Host host(900, nullptr);
    host.window.activateWindow();
    // Two layers: the outer one is empty until pick() has returned, the inner one is empty when it
    // returned without a learner.
    std::optional<std::optional<LearnersModal>> result;
    // Kept in a variable because a lambda's captures live in the lambda object and not in the
    // coroutine's own frame. A temporary would be destroyed while pick() is still waiting, and
    // writing the result would then go through dead references.
    auto run = [&]() -> QCoro::Task<> { result = co_await KLearnerSearchPicker::pick({}); };
    fireAndForget(run(), "test");
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<KLearnerSearchPicker>() != nullptr; }));
    auto *picker = KitModal::top<KLearnerSearchPicker>();
    ASSERT_TRUE(testutil::waitUntil([&] { return picker->bodyState() == "list"; }));
    EXPECT_EQ(picker->titleText(), "Find Learner");

    picker->queryController()->setText("a");
    Clock::advance(300);
    ASSERT_TRUE(testutil::waitUntil([&] { return picker->isLoading(); }));
    EXPECT_TRUE(picker->cornerSpinnerShown());
    picker->queryController()->setText("b");
    Clock::advance(300);
    // The picker stops loading when "b" is answered although "a" is still out, so the loading
    // state follows the newest search only.
    ASSERT_TRUE(testutil::waitUntil([&] { return !picker->isLoading(); }));
    dir.release.notify();
    QCoreApplication::processEvents();
    EXPECT_EQ(picker->results().first().name, "Bee");
    // An older query that fails late does not empty the newer one's results either.
    dir.throwFor = "c";
    dir.held << "c";
    picker->queryController()->setText("c");
    Clock::advance(300);
    ASSERT_TRUE(testutil::waitUntil([&] { return picker->isLoading(); }));
    picker->queryController()->setText("b");
    Clock::advance(300);
    ASSERT_TRUE(testutil::waitUntil([&] { return !picker->isLoading(); }));
    dir.release.notify();
    QCoreApplication::processEvents();
    ASSERT_FALSE(picker->results().isEmpty());
    EXPECT_EQ(picker->results().first().name, "Bee");

    picker->list()->activateRow(0);
    ASSERT_TRUE(testutil::waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->name, "Bee");

    // The close button gives nothing.
    result.reset();
    fireAndForget(run(), "test");
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<KLearnerSearchPicker>() != nullptr; }));
    QTest::mouseClick(KitModal::top<KLearnerSearchPicker>()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->has_value());
}

// A search answered once another school was chosen (or another user signed in) lists the last
// school's learners or teachers: shown in the field's list or the sheet, a tap put one of them in
// a form of the school now chosen. Such an answer counts as a failed search.
TEST(KitCPickers, AnAnswerForTheLastSchoolIsNotOffered) {
    ManualClock clock;
    FakeDirectory dir;
    // The sheets and the picker search for the empty text as they open, and the field for "th".
    // Holding both keeps every learner search out until the school has been changed.
    dir.held << "" << "th";
    dir.answers[""] = {learner("Thandi", "Mokoena")};
    dir.answers["th"] = {learner("Thandi", "Mokoena")};
    dir.teachers = QList<TeachersModel>{teacher("Mr", "Sipho", "Dlamini")};
    dir.holdTeachers = true;
    // One row for each widget. The checks get a plain QWidget and cast it back with static_cast,
    // so each must name the type its own build function makes, or a base of it.
    struct Case {
        const char *what;
        std::function<QWidget *()> build;
        std::function<bool(QWidget *)> offersSomeone;
        std::function<bool(QWidget *)> saysFailed;
    };
    const auto sheetFailed = [](QWidget *w) {
        auto *s = static_cast<PersonSearchSheet *>(w);
        return !s->isLoading() && s->resultState() == "empty" && s->emptyText().startsWith("Failed to load");
    };
    const QList<Case> cases = {
        {"learner field",
         [] {
             auto *field = new LearnerAutoComplete({.debounceMs = 300, .useModal = false});
             lineOf(field->textField())->setFocus();
             QTest::keyClicks(lineOf(field->textField()), "th");
             // The field searches only after typing and a pause, so its build function does both.
             // The sheets below search from their constructors.
             Clock::advance(300);
             return field;
         },
         [](QWidget *w) { return !static_cast<LearnerAutoComplete *>(w)->suggestions().isEmpty(); },
         [](QWidget *w) { return static_cast<LearnerAutoComplete *>(w)->searchFailed(); }},
        {"learner sheet", [] { return new LearnerSearchModal("Learner", "", 300); },
         [](QWidget *w) { return !static_cast<LearnerSearchModal *>(w)->learners().isEmpty(); }, sheetFailed},
        {"teacher sheet", [] { return new TeacherSearchModal("Teachers", ""); },
         [](QWidget *w) { return !static_cast<TeacherSearchModal *>(w)->teachers().isEmpty(); }, sheetFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The round with school 7 is the control: it shows that the held answer does arrive and is
        // offered, so the empty list in the round with 8 comes from the change of school.
        for (const char *sid : {"7", "8"}) {
            dir.sid = "7";
            // Adds the learner and teacher searches together so that one condition serves every
            // widget. It is taken before build(), which may already send the search.
            const int asked = int(dir.queries.size() + dir.teacherCalls.size());
            Host host(900, nullptr);
            QWidget *w = c.build();
            w->setParent(&host.window);
            w->setGeometry(10, 10, 880, 400);
            // The window is already showing, and a widget given a visible parent stays hidden
            // until it is shown itself.
            w->show();
            ASSERT_TRUE(testutil::waitUntil([&] { return int(dir.queries.size() + dir.teacherCalls.size()) > asked; }));
            dir.sid = sid; // the school chosen while the search is out
            dir.release.notify();
            QCoreApplication::processEvents();
            if (QString(sid) == "7") {
                EXPECT_TRUE(c.offersSomeone(w)) << "the same school";
                continue;
            }
            EXPECT_FALSE(c.offersSomeone(w));
            EXPECT_TRUE(c.saysFailed(w));
        }
    }
    // The learner picker dialog.
    dir.sid = "7";
    Host host(900, nullptr);
    host.window.activateWindow();
    std::optional<std::optional<LearnersModal>> result;
    auto run = [&]() -> QCoro::Task<> { result = co_await KLearnerSearchPicker::pick({}); };
    fireAndForget(run(), "test");
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<KLearnerSearchPicker>() != nullptr; }));
    auto *picker = KitModal::top<KLearnerSearchPicker>();
    ASSERT_TRUE(testutil::waitUntil([&] { return picker->isLoading(); }));
    dir.sid = "8";
    dir.release.notify();
    ASSERT_TRUE(testutil::waitUntil([&] { return !picker->isLoading(); }));
    EXPECT_TRUE(picker->results().isEmpty());
    EXPECT_EQ(picker->bodyState(), "message");
    EXPECT_EQ(picker->messageText(), "Failed to load learners");
    closeAllModals();
    // The coroutine writes to result, a local of this test, so the test must not end before pick()
    // has returned.
    ASSERT_TRUE(testutil::waitUntil([&] { return result.has_value(); }));
}

// The person lists are not in the Tab order; the search box above each drives it: Down and Up move
// the current row there, Enter chooses it, and Enter before any row is moved to chooses nothing.
TEST(KitCPersonLists, ArrowsAndEnterInTheSearchBoxChooseARow) {
    ManualClock clock;
    FakeDirectory dir;
    dir.answers[""] = {learner("Thandi", "Mokoena", "A1"), learner("Sipho", "Dlamini", "A2"), learner("Lerato", "Khumalo", "A3")};
    dir.answers["th"] = {learner("Thandi", "Mokoena", "A1"), learner("Themba", "Nkosi", "A4")};
    KTextController inlineText, modalText;
    QString chosen; // admission number of the learner chosen
    auto *inlineField = new LearnerAutoComplete({.controller = &inlineText,
                                                 .onSelected = [&](const LearnersModal &l) { chosen = l.toelatingsnommer; },
                                                 .debounceMs = 300, .useModal = false});
    Host host(900, inlineField);
    host.window.activateWindow();
    // Never shown and without a parent: opening its sheet does not need the field to be on screen.
    LearnerAutoComplete modalField({.controller = &modalText,
                                    .onSelected = [&](const LearnersModal &l) { chosen = l.toelatingsnommer; },
                                    .label = "Learner", .useModal = true});
    auto pick = [&]() -> QCoro::Task<> {
        const std::optional<LearnersModal> l = co_await KLearnerSearchPicker::pick({});
        if (l)
            chosen = l->toelatingsnommer;
    };

    struct Case {
        const char *name;
        std::function<QLineEdit *()> open; // shows the list, gives its search box
        QList<Qt::Key> keys;
        QString expected;
    };
    const Case cases[] = {
        {"suggestions under the field",
         [&] {
             QLineEdit *box = lineOf(inlineField->textField());
             box->setFocus();
             QTest::keyClicks(box, "th");
             Clock::advance(300);
             EXPECT_TRUE(testutil::waitUntil([&] { return inlineField->overlay() && inlineField->overlay()->state() == "list"; }));
             return box;
         },
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, "A4"},
        {"search sheet",
         [&]() -> QLineEdit * {
             fireAndForget(modalField.openSearchModal(), "test");
             EXPECT_TRUE(testutil::waitUntil([] {
                 auto *s = KitModal::top<LearnerSearchModal>();
                 return s && s->resultState() == "list";
             }));
             auto *s = KitModal::top<LearnerSearchModal>();
             return s ? s->searchBox() : nullptr;
         },
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}, "A1"},
        {"learner picker",
         [&]() -> QLineEdit * {
             fireAndForget(pick(), "test");
             EXPECT_TRUE(testutil::waitUntil([] {
                 auto *p = KitModal::top<KLearnerSearchPicker>();
                 return p && p->bodyState() == "list";
             }));
             auto *p = KitModal::top<KLearnerSearchPicker>();
             return p ? lineOf(p->queryField()) : nullptr;
         },
         {Qt::Key_Up, Qt::Key_Return}, "A3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        chosen.clear();
        QLineEdit *box = c.open();
        ASSERT_TRUE(box);
        // Return with no current row must choose nothing. The list is already filled at this
        // point, so taking the first row by default would show up in chosen.
        QTest::keyClick(box, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_TRUE(chosen.isEmpty());
        for (Qt::Key k : c.keys)
            QTest::keyClick(box, k);
        ASSERT_TRUE(testutil::waitUntil([&] { return !chosen.isEmpty(); }));
        EXPECT_EQ(chosen, c.expected);
        // Choosing also closes the sheet or picker, so each case starts with no dialog left from
        // the one before.
        EXPECT_FALSE(KitModal::top<QWidget>());
    }
    EXPECT_EQ(inlineText.text(), "Themba Nkosi");
    EXPECT_EQ(modalText.text(), "Thandi Mokoena");
}

TEST(KitCTeacherPicker, InitialsAndRowContents) {
    struct Case {
        QString name, surname, initials;
    };
    // Each initial is the first whole character in upper case. A missing name is left out, and
    // with both missing the result is "?". The last case has a star outside the 16-bit range,
    // stored as two QChars, and an "e" followed by a combining accent; taking one QChar of each
    // would cut the star in half and lose the accent.
    const Case cases[] = {{"aa", "bb", "AB"},
                          {"", "dube", "D"},
                          {QString(), QString(), "?"},
                          {QStringLiteral("\U0001F31Fstar"), QStringLiteral("e\u0301mile"), QStringLiteral("\U0001F31FE\u0301")}};
    for (const Case &c : cases)
        EXPECT_EQ(PersonRows::teacherInitials(teacher("", c.name, c.surname)), c.initials);

    TeachersModel t = teacher("Ms", "Lindi", "Dube");
    // Empty values and a class of "None" must leave no badge behind, so only the short code
    // remains; the same teacher is then filled in to show all three badges.
    t.afkorting = "LD";
    t.department = "";
    t.regKlas = "None";
    t.email = "";
    KPersonRow r = PersonRows::teacherRow(t);
    EXPECT_EQ(r.title, "Ms Lindi Dube");
    EXPECT_EQ(badgeTexts(r), QStringList{"LD"});
    EXPECT_TRUE(r.detail.isEmpty());
    t.department = "Maths";
    t.regKlas = "5A";
    t.email = "l@school.test";
    r = PersonRows::teacherRow(t);
    EXPECT_EQ(badgeTexts(r), (QStringList{"LD", "Maths", "Class 5A"}));
    EXPECT_EQ(r.detail, "l@school.test");
    // Has neither title nor full name, so the shown name falls back to name and surname.
    TeachersModel bare;
    bare.name = "Aa";
    bare.surname = "Bb";
    EXPECT_EQ(PersonRows::teacherName(bare), "Aa Bb");
}

TEST(KitCTeacherPicker, SheetAsksForAThousandAndChoiceShowsInTheBox) {
    ManualClock clock;
    FakeDirectory dir;
    TeachersModel lindi = teacher("Ms", "Lindi", "Dube");
    lindi.afkorting = "LD";
    dir.teachers = QList<TeachersModel>{lindi};
    KTextController ctrl(QStringLiteral("Lin"));
    QList<TeachersModel> chosen;
    auto *field = new TeacherAutoCompleteModal({.controller = &ctrl, .onSelected = [&](const TeachersModel &t) { chosen << t; },
                                                .label = "Teachers"});
    Host host(900, field);
    EXPECT_EQ(field->boxText(), "Lin");

    fireAndForget(field->openSearchModal(), "test");
    ASSERT_TRUE(testutil::waitUntil([] {
        auto *s = KitModal::top<TeacherSearchModal>();
        return s && s->resultState() == "list";
    }));
    auto *sheet = KitModal::top<TeacherSearchModal>();
    ASSERT_EQ(dir.teacherCalls.size(), 1);
    // School 7, a page size of 1000, page 0 and the empty text. As with the learner sheet, the
    // first search ignores the "Lin" already in the box.
    EXPECT_EQ(dir.teacherCalls.first(), std::make_tuple(QString("7"), 1000, 0, QString("")));
    EXPECT_EQ(sheet->searchBox()->text(), "Lin");
    EXPECT_EQ(sheet->titleText(), "Select Teachers");
    EXPECT_EQ(sheet->statusText(), "1 teacher found");

    // Typing waits 300 ms and sends the untrimmed text.
    QTest::keyClicks(sheet->searchBox(), "d ");
    EXPECT_EQ(sheet->searchBox()->text(), "Lind ");
    Clock::advance(299);
    EXPECT_EQ(dir.teacherCalls.size(), 1);
    Clock::advance(1);
    ASSERT_TRUE(testutil::waitUntil([&] { return dir.teacherCalls.size() == 2; }));
    EXPECT_EQ(std::get<3>(dir.teacherCalls.last()), "Lind ");

    sheet->list()->activateRow(0);
    ASSERT_TRUE(testutil::waitUntil([&] { return chosen.size() == 1; }));
    EXPECT_EQ(ctrl.text(), "Ms Lindi Dube");
    EXPECT_EQ(field->boxText(), "Ms Lindi Dube");
    EXPECT_EQ(field->boxInitials(), "LD");
    EXPECT_EQ(field->boxShortCode(), "LD");
    ctrl.clear();
    // The teacher box keeps showing the chosen teacher when the controller is emptied, where the
    // learner field goes back to its hint.
    EXPECT_EQ(field->boxText(), "Ms Lindi Dube");
    closeAllModals();
}

TEST(KitCTeacherPicker, FailedOrSchoollessSearchShowsNoTeachers) {
    FakeDirectory dir;
    dir.teachers = std::nullopt;
    TeacherSearchModal failed("Teachers", "");
    ASSERT_TRUE(testutil::waitUntil([&] { return !failed.isLoading(); }));
    EXPECT_EQ(failed.resultState(), "empty");
    EXPECT_EQ(failed.emptyText(), "Failed to load teachers");
    EXPECT_EQ(failed.statusText(), "");
    // The sheet is never shown, so isVisible() would be false for any child. isVisibleTo asks
    // whether the hint would show if the sheet did.
    EXPECT_FALSE(failed.findChild<QLabel *>("sheetEmptyHint")->isVisibleTo(&failed));

    dir.sid = "null";
    // Drops the call made by the sheet above, so the empty record below speaks for the second
    // sheet alone.
    dir.teacherCalls.clear();
    TeacherSearchModal none("Teachers", "");
    QCoreApplication::processEvents();
    EXPECT_TRUE(dir.teacherCalls.isEmpty());
    EXPECT_EQ(none.resultState(), "empty");
    EXPECT_EQ(none.emptyText(), "No teachers found");
}

// The learner field in its tap-to-search form and the teacher box are read by their label: what
// they hold (the text, the learner or teacher chosen, or the hint) is said after it, as a drop-down's
// value, and follows each choice.
TEST(KitCPickers, WhatTheTriggerHoldsIsSaidAfterItsLabel) {
    FakeDirectory dir;
    dir.answers[""] = {learner("Thandi", "Mokoena"), learner("Sipho", "Dlamini")};
    TeachersModel lindi = teacher("Ms", "Lindi", "Dube");
    lindi.afkorting = "LD";
    dir.teachers = QList<TeachersModel>{lindi};
    KTextController learnerText(QStringLiteral("Thandi")), teacherText;
    auto *learners = new LearnerAutoComplete({.controller = &learnerText, .label = "Learner", .useModal = true});
    auto *teachers = new TeacherAutoCompleteModal({.controller = &teacherText, .label = "Teachers"});
    QWidget *learnerTrigger = learners->modalTrigger();
    QWidget *teacherBox = teachers->findChild<QWidget *>("teacherBox");
    // Checked before the accessible interfaces are asked for, because said() uses the interface it
    // gets without a check of its own.
    ASSERT_TRUE(learnerTrigger && teacherBox);
    // Joins what a screen reader gets as name and as description, so one comparison covers both
    // and a value that slipped into the name would be noticed.
    auto said = [](QWidget *w) {
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
        return i->text(QAccessible::Name) + " | " + i->text(QAccessible::Description);
    };
    Host host(900, learners);
    teachers->setParent(&host.window);
    teachers->setGeometry(10, 120, 880, 80);
    teachers->show();
    EXPECT_EQ(said(learnerTrigger), "Learner | Thandi");
    EXPECT_EQ(said(teacherBox), "Teachers | Tap to search teachers...");

    fireAndForget(learners->openSearchModal(), "test");
    ASSERT_TRUE(testutil::waitUntil([] {
        auto *s = KitModal::top<LearnerSearchModal>();
        return s && s->resultState() == "list";
    }));
    KitModal::top<LearnerSearchModal>()->list()->activateRow(1);
    // Waits for the controller and not for the sheet to close, since the description has to follow
    // the text the choice puts there.
    ASSERT_TRUE(testutil::waitUntil([&] { return learnerText.text() == "Sipho Dlamini"; }));
    EXPECT_EQ(said(learnerTrigger), "Learner | Sipho Dlamini");

    fireAndForget(teachers->openSearchModal(), "test");
    ASSERT_TRUE(testutil::waitUntil([] {
        auto *s = KitModal::top<TeacherSearchModal>();
        return s && s->resultState() == "list";
    }));
    KitModal::top<TeacherSearchModal>()->list()->activateRow(0);
    ASSERT_TRUE(testutil::waitUntil([&] { return !teachers->boxInitials().isEmpty(); }));
    // For a teacher with a short code the description holds the full name and then the code.
    EXPECT_EQ(said(teacherBox), "Teachers | Ms Lindi Dube, LD");
    learnerText.clear();
    EXPECT_EQ(said(learnerTrigger), "Learner | Tap to search learners...");
    closeAllModals();
}

} // namespace kit_c_pickers_test

// The sheet's white body is its rounded top joined to the square rest: the body is white
// below the corners too, not only where the two shapes do not overlap.
namespace kit_c_pickers_test_detail {
// A sheet that never finds anybody: search and rowChosen do nothing, so the body can be painted
// without a directory and with no rows in the picture.
class BlankSheet : public PersonSearchSheet {
public:
    BlankSheet() : PersonSearchSheet({.title = "Select Learner", .noun = "learner"}, QString(), 300) {}

protected:
    void search(const QString &) override {}
    void rowChosen(int) override {}
};
} // namespace kit_c_pickers_test_detail

TEST(KitCPersonSheet, TheBodyIsWhiteBelowTheRoundedTop) {
    kit_c_pickers_test_detail::BlankSheet sheet;
    sheet.resize(400, 500);
    // grab() paints the sheet into a picture without showing it, so no window or event loop is
    // needed.
    const QImage shot = sheet.grab().toImage();
    // In a sheet of 400 by 500 these are the left edge halfway down, the right edge near the
    // bottom, and the top centre between the rounded corners. The first two lie below the corners.
    // Qt fills a path by the odd-even rule unless told otherwise, so an area covered by both
    // shapes in one path would stay unpainted.
    for (const QPoint at : {QPoint(2, 250), QPoint(397, 480), QPoint(200, 2)})
        EXPECT_EQ(shot.pixelColor(at).name(), "#ffffff") << at.x() << "," << at.y();
}
