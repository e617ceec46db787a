#include "backend_test.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/rx.h"
#include "ui/navigator.h"
#include "widgets/builders/column_builder.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_pagination_with_custom_app_bar.h"
#include "widgets/builders/page_frame_env.h"
#include "widgets/buttons/k_small_button.h"
#include "widgets/input/k_text_field.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "controllers/forms/k_text_controller.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "test_util.h"

namespace kit_a_pagination_test {
struct Call {
    int size, page;
    QString search;
    int list;
};

// A backend list of `total` records (named from the search text, or `prefix` without one);
// records the calls. `delayMs` answers a call after that long on the test clock.
struct FakeList {
    int total = 50;
    QString prefix = QStringLiteral("r");
    QList<Call> calls;
    bool fail = false;
    std::function<int(const Call &)> delayMs;
    KPageLoader loader() {
        return [this](int size, int page, QString search, int list) -> QCoro::Task<std::optional<QVariantList>> {
            calls.append({size, page, search, list});
            if (fail)
                throw std::runtime_error("backend down");
            QVariantList out;
            for (int i = page * size; i < std::min(total, (page + 1) * size); ++i)
                out << QStringLiteral("%1%2").arg(search.isEmpty() ? prefix : search).arg(i);
            const int wait = delayMs ? delayMs(calls.last()) : 0;
            if (wait > 0)
                co_await Clock::delay(wait);
            co_return out;
        };
    }
};

QVariantList named(const QString &prefix, int from, int to) {
    QVariantList out;
    for (int i = from; i < to; ++i)
        out << QStringLiteral("%1%2").arg(prefix).arg(i);
    return out;
}

KPageItemBuilder labels() {
    return [](int i, const QVariantList &records) {
        auto *l = new QLabel(records.value(i).toString());
        l->setFixedHeight(60);
        return l;
    };
}

void advance(int ms) {
    Clock::advance(ms);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

struct PaginationTest : BackendTest {
    void SetUp() override {
        BackendTest::SetUp();
        Clock::setManual(QDateTime(QDate(2025, 3, 1), QTime(9, 0)));
    }
};
} // namespace kit_a_pagination_test
using namespace kit_a_pagination_test;

TEST_F(PaginationTest, FirstPageAfterOneSecondThenPageTwoAtTheEnd) {
    FakeList list;
    KPagiantionWithCustomAppBar page({list.loader()}, {labels()}, "Users");
    page.resize(700, 600);
    page.show();
    EXPECT_TRUE(page.isFirstLoadRunning());
    advance(999);
    EXPECT_TRUE(list.calls.isEmpty());
    advance(1);
    ASSERT_EQ(list.calls.size(), 1);
    EXPECT_EQ(list.calls[0].size, 20);
    EXPECT_EQ(list.calls[0].page, 0);
    EXPECT_EQ(page.records().size(), 20);

    QScrollBar *bar = page.recordsScrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 300);
    bar->setValue(10); // far from the end: nothing asked
    EXPECT_EQ(list.calls.size(), 1);
    bar->setValue(bar->maximum());
    advance(0);
    ASSERT_EQ(list.calls.size(), 2);
    EXPECT_EQ(list.calls[1].page, 1);
    EXPECT_EQ(page.records().size(), 40);
    EXPECT_TRUE(page.endNotice().isEmpty());

    auto scrollToEnd = [&] {
        advance(0);
        if (bar->value() != bar->maximum())
            bar->setValue(bar->maximum()); // the scroll listener asks
        else
            page.onScrolled();
        advance(0);
    };
    scrollToEnd(); // page 2 is short (10), which does not end the list
    EXPECT_TRUE(page.hasMore());
    scrollToEnd(); // page 3 is empty: the end
    EXPECT_EQ(list.calls.size(), 4);
    EXPECT_EQ(page.records().size(), 50);
    EXPECT_FALSE(page.hasMore());
    EXPECT_EQ(page.endNotice(), "You have fetched all of the content");
}

TEST_F(PaginationTest, AListThatDoesNotFillItsViewAsksForTheNextPagesItself) {
    // Rows of 20 px: a page of them stands well inside a tall window, with no scroll bar to pull.
    FakeList list;
    list.total = 140;
    KPageItemBuilder small = [](int i, const QVariantList &records) {
        auto *l = new QLabel(records.value(i).toString());
        l->setFixedHeight(20);
        return l;
    };
    KPagiantionWithCustomAppBar page({list.loader()}, {small}, "Users");
    page.resize(700, 1400);
    page.show();
    advance(1000);
    advance(0);
    // Read on while the rows end within 300 px of the view's foot, then left to the scrolling.
    ASSERT_GE(list.calls.size(), 3);
    for (int i = 0; i < list.calls.size(); ++i)
        EXPECT_EQ(list.calls[i].page, i);
    QScrollBar *bar = page.recordsScrollArea()->verticalScrollBar();
    EXPECT_GE(bar->maximum() - bar->value(), KPagiantionWithCustomAppBar::loadAheadPx);
    EXPECT_TRUE(page.hasMore());
    const qsizetype read = list.calls.size();
    advance(0);
    EXPECT_EQ(list.calls.size(), read);

    // A window made taller shows the end of the rows again: the rest is read, up to the empty page.
    page.resize(700, 4000);
    advance(0);
    advance(0);
    EXPECT_EQ(page.records().size(), 140);
    EXPECT_FALSE(page.hasMore());
    EXPECT_EQ(page.endNotice(), "You have fetched all of the content");
}

TEST_F(PaginationTest, EmptyFirstPageSaysNoContent) {
    FakeList list;
    list.total = 0;
    KPagiantionWithCustomAppBar page({list.loader()}, {labels()}, "Users");
    advance(1000);
    EXPECT_EQ(page.endNotice(), "No content found");
    EXPECT_NE(page.findChild<QLabel *>("paginationEndNotice"), nullptr);
}

TEST_F(PaginationTest, TypingSearchesOnceAfterThePauseAndClearingReloads) {
    FakeList list;
    KPagiantionWithCustomAppBar page({list.loader()}, {labels()}, "Users");
    advance(1000);
    list.calls.clear();
    for (const QString t : {"a", "ab", "abc"}) {
        KPagiantionWithCustomAppBar::onSearchEditing().setText(t);
        advance(300);
    }
    EXPECT_TRUE(list.calls.isEmpty());
    EXPECT_TRUE(page.records().isEmpty());
    advance(700);
    ASSERT_EQ(list.calls.size(), 1);
    EXPECT_EQ(list.calls[0].page, 0);
    EXPECT_EQ(list.calls[0].search, "abc");
    EXPECT_EQ(page.records().value(0).toString(), "abc0");

    page.onSearchChanged("");
    EXPECT_TRUE(page.isFirstLoadRunning()); // busy animation until the reload
    advance(1000);
    ASSERT_EQ(list.calls.size(), 2);
    EXPECT_EQ(list.calls[1].page, 0);
    EXPECT_EQ(list.calls[1].search, "");
}

// A loader is asked for the words typed: blanks around them are none and a run of them inside is
// one (two spaces between a first name and a surname found no one); the marks a search may hold
// and a long search go as typed.
TEST_F(PaginationTest, ALoaderIsAskedForTheWordsTyped) {
    FakeList list;
    KPagiantionWithCustomAppBar page({list.loader()}, {labels()}, "Users");
    advance(1000);
    const QString longText = QString(500, QLatin1Char('n'));
    const std::pair<QString, QString> cases[] = {
        {"Lerato  Nkosi", "Lerato Nkosi"},
        {"  Lerato Nkosi ", "Lerato Nkosi"},
        {"Lerato \t Nkosi", "Lerato Nkosi"},
        {"O'Brien \"Jr\"", "O'Brien \"Jr\""},
        {"100% a_b\\c", "100% a_b\\c"},
        {"זיו  כהן", "זיו כהן"},
        {longText, longText},
    };
    for (const auto &[typed, words] : cases) {
        SCOPED_TRACE(typed.left(30).toStdString());
        list.calls.clear();
        KPagiantionWithCustomAppBar::onSearchEditing().setText(typed);
        advance(1000);
        ASSERT_EQ(list.calls.size(), 1);
        EXPECT_EQ(list.calls[0].search, words);
    }
}

// The search field is shared by every paged page. A paged page opened over another (a list
// opened from the drawer) showed the search typed on the page below in its own field over an
// unfiltered list, and what was typed on it searched the page below as well; back there, that
// page's field had been emptied while its list stayed filtered. Each page now has the field to
// itself while it is the one shown, and finds its own search in it again when it is shown again.
TEST_F(PaginationTest, APagedPageOverAnotherHasTheSearchFieldToItself) {
    QWidget window;
    Navigator::setAnimationsEnabled(false);
    Navigator &nav = Navigator::instance();
    nav.setHost(&window);
    window.resize(800, 600);
    window.show();
    FakeList usersList, eventsList;
    QPointer<KPagiantionWithCustomAppBar> users, events;
    const auto editorOf = [](KPagiantionWithCustomAppBar *page) {
        auto *field = page->findChild<KTextField *>(QStringLiteral("paginationSearch"));
        return field ? qobject_cast<QLineEdit *>(field->editor()) : nullptr;
    };
    fireAndForget(nav.push([&] { return users = new KPagiantionWithCustomAppBar({usersList.loader()}, {labels()}, "Users"); }),
                  "users");
    ASSERT_TRUE(testutil::waitUntil([&] { return users && users->isVisible(); }));
    advance(1000);
    QTest::keyClicks(editorOf(users), "ann");
    advance(1000);
    ASSERT_EQ(users->searchText(), "ann");
    ASSERT_EQ(users->records().value(0).toString(), "ann0");

    fireAndForget(nav.push([&] { return events = new KPagiantionWithCustomAppBar({eventsList.loader()}, {labels()}, "Events"); }),
                  "events");
    ASSERT_TRUE(testutil::waitUntil([&] { return events && events->isVisible(); }));
    advance(1000);
    ASSERT_TRUE(editorOf(events));
    EXPECT_EQ(editorOf(events)->text(), "");
    ASSERT_EQ(eventsList.calls.size(), 1);
    EXPECT_EQ(eventsList.calls[0].search, "");

    const int usersCalls = int(usersList.calls.size());
    QTest::keyClicks(editorOf(events), "zo");
    advance(1000);
    EXPECT_EQ(events->searchText(), "zo");
    EXPECT_EQ(usersList.calls.size(), usersCalls); // the page below did not search
    EXPECT_EQ(users->searchText(), "ann");

    nav.back();
    ASSERT_TRUE(testutil::waitUntil([&] { return !events && users->isVisible(); }));
    advance(0);
    EXPECT_EQ(editorOf(users)->text(), "ann");
    EXPECT_EQ(KPagiantionWithCustomAppBar::onSearchEditing().text(), "ann");
    EXPECT_EQ(users->records().value(0).toString(), "ann0");
    nav.back();
    advance(0);
}

TEST_F(PaginationTest, ReloadRequestsAndFailures) {
    FakeList list;
    Notifier requests;
    bool refreshList = false;
    QStringList pagesToRefresh;
    auto &h = PageFrameEnv::hooks();
    h.refreshRequests = &requests;
    h.takeRefreshList = [&] { return std::exchange(refreshList, false); };
    h.takePageRefresh = [&](const QString &t) { return pagesToRefresh.removeAll(t) > 0; };

    KPagiantionWithCustomAppBar page({list.loader()}, {labels()}, "All Roles");
    advance(1000);
    list.calls.clear();
    refreshList = true;
    requests.notify();
    advance(0);
    EXPECT_FALSE(refreshList);
    ASSERT_EQ(list.calls.size(), 1);
    pagesToRefresh = {"Other", "All Roles"};
    requests.notify();
    advance(0);
    EXPECT_EQ(pagesToRefresh, QStringList{"Other"});
    EXPECT_EQ(list.calls.size(), 2);

    Console::Capture console;
    list.fail = true;
    refreshList = true;
    requests.notify();
    advance(0);
    EXPECT_TRUE(console.contains("Something went wrong pagination : backend down"));
    EXPECT_EQ(page.records().size(), 20); // the records shown before stay
    EXPECT_FALSE(page.isFirstLoadRunning());
    // ... under the failure and its Retry, not under an end notice.
    EXPECT_EQ(page.failedPage(), 0);
    EXPECT_EQ(page.endNotice(), "");
    ASSERT_TRUE(page.loadFailedView());
    list.fail = false;
    list.calls.clear();
    page.loadFailedView()->retryButton()->click();
    advance(0);
    ASSERT_EQ(list.calls.size(), 1);
    EXPECT_EQ(list.calls[0].page, 0);
    EXPECT_EQ(page.failedPage(), -1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page.loadFailedView());

    // A search whose first page fails shows no rows of the list before, and no "No content found".
    list.fail = true;
    page.onSearchChanged("zz");
    advance(KPagiantionWithCustomAppBar::searchDelayMs);
    EXPECT_TRUE(page.records().isEmpty());
    EXPECT_EQ(page.failedPage(), 0);
    EXPECT_EQ(page.endNotice(), "");
    list.fail = false;
    page.loadFailedView()->retryButton()->click();
    advance(0);
    EXPECT_EQ(page.records().value(0).toString(), "zz0");
}

TEST_F(PaginationTest, ListTabComesFirstWithTopTabs) {
    FakeList list;
    KPagiantionWithCustomAppBar page({list.loader()}, {labels()}, "Roles",
                                     {.renameSearch = "Pending", .topTabs = QList<KTabEntry>{{"New", new QLabel("new")}}});
    QTabBar *tabs = page.frame()->tabStrip();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Pending");
    EXPECT_EQ(tabs->tabText(1), "New");

    FakeList other;
    KPagiantionWithCustomAppBar noList({other.loader()}, {labels()}, "Roles",
                                       {.topTabs = QList<KTabEntry>{{"New", new QLabel("new")}}, .removeSearchInsert = true});
    EXPECT_EQ(noList.frame()->tabStrip()->count(), 1);
    advance(1000);
    EXPECT_EQ(other.calls.size(), 1); // the loader still runs
    // What it loads is the page's (hidden), so it goes with the page instead of leaking.
    const auto *records = noList.findChild<QWidget *>(QStringLiteral("paginationRecords"));
    ASSERT_NE(records, nullptr);
    EXPECT_FALSE(records->isVisibleTo(&noList));
}

TEST_F(PaginationTest, AnEarlierSearchAnsweredLateIsNotAddedToTheNewOne) {
    FakeList list;
    const QMap<QString, int> delays{{"ann", 700}, {"anne", 500}, {"annel", 1500}, {"annelie", 1000}};
    list.delayMs = [delays](const Call &c) { return delays.value(c.search); };
    KPagiantionWithCustomAppBar page({list.loader()}, {labels()}, "Users");
    advance(1000);
    KTextController &search = KPagiantionWithCustomAppBar::onSearchEditing();

    // "ann" is answered in the pause after "anne" was typed, before "anne" is asked for.
    search.setText("ann");
    advance(1000);
    ASSERT_EQ(list.calls.size(), 2);
    search.setText("anne");
    advance(700);
    EXPECT_TRUE(page.records().isEmpty());
    advance(300 + 500);
    ASSERT_EQ(list.calls.size(), 3);
    EXPECT_EQ(page.records(), named("anne", 0, 20));

    // "annel" is answered while "annelie" is on its way: the busy state stays until "annelie".
    search.setText("annel");
    advance(1000);
    search.setText("annelie");
    advance(1000 + 500);
    ASSERT_EQ(list.calls.size(), 5);
    EXPECT_TRUE(page.records().isEmpty());
    EXPECT_TRUE(page.isNextPageLoading());
    advance(500);
    EXPECT_FALSE(page.isNextPageLoading());
    EXPECT_EQ(page.records(), named("annelie", 0, 20));
    EXPECT_TRUE(page.hasMore());
}

TEST_F(PaginationTest, ASwitchOrReloadWhileAPageLoadsKeepsOnlyTheNewListsPages) {
    FakeList teachers, users;
    teachers.prefix = "t";
    users.prefix = "u";
    teachers.delayMs = [](const Call &) { return 500; };
    std::function<int(const Call &)> usersDelay = [](const Call &) { return 1000; };
    users.delayMs = [&usersDelay](const Call &c) { return usersDelay(c); };
    Notifier requests;
    bool refreshList = false;
    auto &h = PageFrameEnv::hooks();
    h.refreshRequests = &requests;
    h.takeRefreshList = [&] { return std::exchange(refreshList, false); };
    KPagiantionWithCustomAppBar page({teachers.loader(), users.loader()}, {labels(), labels()}, "All Roles",
                                     {.tabsUnderSearch = {"Teachers", "Users"}});
    advance(1000); // the teachers are asked for
    page.switchList(1);
    advance(500); // the teachers arrive while the users are on their way
    EXPECT_TRUE(page.isFirstLoadRunning());
    EXPECT_TRUE(page.records().isEmpty());
    advance(500);
    EXPECT_FALSE(page.isFirstLoadRunning());
    EXPECT_EQ(page.records(), named("u", 0, 20));

    // Page two of the 20 users is asked for (empty, answered late), then the list is reloaded with
    // 50: the empty page of before neither ends the reloaded list nor changes its records.
    users.total = 20;
    usersDelay = [](const Call &c) { return c.page == 1 ? 800 : 0; };
    page.onScrolled();
    ASSERT_EQ(users.calls.size(), 2);
    users.total = 50;
    refreshList = true;
    requests.notify();
    advance(0);
    ASSERT_EQ(users.calls.size(), 3);
    EXPECT_EQ(page.records(), named("u", 0, 20));
    advance(800);
    EXPECT_TRUE(page.hasMore());
    EXPECT_TRUE(page.endNotice().isEmpty());
    EXPECT_FALSE(page.isNextPageLoading());
    page.onScrolled();
    advance(800);
    EXPECT_EQ(page.records(), named("u", 0, 40));
}

TEST_F(PaginationTest, AReloadReadsThePagesOwnListWhateverAnotherPagedPageChose) {
    FakeList teachers, users, roles;
    teachers.prefix = "t";
    users.prefix = "u";
    roles.prefix = "role";
    Notifier requests;
    QStringList pagesToRefresh;
    auto &h = PageFrameEnv::hooks();
    h.refreshRequests = &requests;
    h.takePageRefresh = [&](const QString &t) { return pagesToRefresh.removeAll(t) > 0; };
    KPagiantionWithCustomAppBar people({teachers.loader(), users.loader()}, {labels(), labels()}, "Users",
                                       {.tabsUnderSearch = {"Teachers", "Users"}});
    advance(1000);
    people.switchList(1);
    advance(0);
    ASSERT_EQ(people.records(), named("u", 0, 20));

    {
        // A page of one list opened over it, asked to reload while the users are chosen underneath.
        KPagiantionWithCustomAppBar single({roles.loader()}, {labels()}, "All Roles");
        advance(1000);
        roles.calls.clear();
        pagesToRefresh = {"All Roles"};
        requests.notify();
        advance(0);
        ASSERT_EQ(roles.calls.size(), 1);
        EXPECT_EQ(roles.calls[0].list, 0);
        EXPECT_EQ(single.failedPage(), -1);
        EXPECT_EQ(single.records(), named("role", 0, 20));
    }

    // Closed again, and the page under it asked to reload: still the users, read again.
    users.calls.clear();
    teachers.calls.clear();
    pagesToRefresh = {"Users"};
    requests.notify();
    advance(0);
    EXPECT_TRUE(teachers.calls.isEmpty());
    ASSERT_EQ(users.calls.size(), 1);
    EXPECT_EQ(people.currentList(), 1);
    EXPECT_EQ(people.records(), named("u", 0, 20));
}

TEST_F(PaginationTest, ASearchTypedWhileTheFirstPageLoadsGoesOnFromPageOne) {
    FakeList list;
    list.delayMs = [](const Call &c) { return c.search.isEmpty() ? 1500 : 0; };
    KPagiantionWithCustomAppBar page({list.loader()}, {labels()}, "Users");
    page.resize(700, 600);
    page.show();
    advance(1000); // the first page is asked for
    KPagiantionWithCustomAppBar::onSearchEditing().setText("ann");
    advance(1500); // "ann" is asked for after the pause; the first page then arrives, not shown
    ASSERT_EQ(list.calls.size(), 2);
    EXPECT_EQ(page.records(), named("ann", 0, 20));
    advance(0);
    QScrollBar *bar = page.recordsScrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum()); // the scroll listener asks for the next page
    advance(0);
    ASSERT_EQ(list.calls.size(), 3);
    EXPECT_EQ(list.calls[2].page, 1);
    EXPECT_EQ(page.records(), named("ann", 0, 40));
}

// A further page builds only its own rows, and the spinner shown while it loads builds none:
// the rows already shown stay as they are.
TEST_F(PaginationTest, AFurtherPageBuildsOnlyItsOwnRows) {
    FakeList list;
    list.delayMs = [](const Call &c) { return c.page > 0 ? 500 : 0; };
    int built = 0;
    KPageItemBuilder counting = [&built, base = labels()](int i, const QVariantList &records) {
        ++built;
        return base(i, records);
    };
    auto settle = [](int ms) {
        advance(ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    KPagiantionWithCustomAppBar page({list.loader()}, {counting}, "Users");
    page.resize(700, 600);
    page.show();
    settle(1000);
    ASSERT_EQ(page.records().size(), 20);
    EXPECT_EQ(built, 20);
    QPointer<QLabel> firstRow;
    for (QLabel *l : page.findChildren<QLabel *>())
        if (l->text() == "r0")
            firstRow = l;
    ASSERT_TRUE(firstRow);
    QScrollBar *bar = page.recordsScrollArea()->verticalScrollBar();
    auto scrollToEnd = [&] {
        if (bar->value() != bar->maximum())
            bar->setValue(bar->maximum()); // the scroll listener asks
        else
            page.onScrolled();
    };

    scrollToEnd();
    settle(0);
    EXPECT_TRUE(page.isNextPageLoading());
    EXPECT_NE(page.findChild<LoadingIndicator *>(), nullptr);
    EXPECT_EQ(built, 20); // the spinner alone builds no row
    settle(500);
    EXPECT_FALSE(page.isNextPageLoading());
    EXPECT_EQ(page.records().size(), 40);
    EXPECT_EQ(built, 40);
    EXPECT_TRUE(firstRow);
    EXPECT_EQ(page.findChild<LoadingIndicator *>(), nullptr);
    ASSERT_EQ(page.findChildren<ColumnBuilder *>().size(), 1);
    EXPECT_EQ(page.findChild<ColumnBuilder *>("paginationItems")->items().size(), 40);

    // The empty page that ends the list adds the end band, still without building a row.
    list.total = 40;
    scrollToEnd();
    settle(500);
    EXPECT_EQ(built, 40);
    EXPECT_EQ(page.endNotice(), "You have fetched all of the content");
    EXPECT_NE(page.findChild<QLabel *>("paginationEndNotice"), nullptr);
    EXPECT_EQ(page.findChildren<QLabel *>("paginationEndNotice").size(), 1);
    // A search replaces the rows: they are built afresh for what it found.
    built = 0;
    KPagiantionWithCustomAppBar::onSearchEditing().setText("ann");
    settle(1000);
    EXPECT_EQ(built, 20);
    EXPECT_FALSE(firstRow);
    EXPECT_EQ(page.records(), named("ann", 0, 20));
    // The shorter list moved the scroll bar to its end, which asks for a further page: it comes in
    // before the page goes, so no load is left waiting on the test clock.
    settle(500);
}

// A search typed while the list is scrolled down empties the rows, which moves the scroll bar; the
// search's first page still waits for the pause, and its pages arrive in order.
TEST_F(PaginationTest, ASearchTypedWhileScrolledDownWaitsForThePauseAndKeepsItsOrder) {
    FakeList list;
    list.delayMs = [](const Call &c) { return c.search.isEmpty() ? 0 : (c.page == 0 ? 800 : 100); };
    KPagiantionWithCustomAppBar page({list.loader()}, {labels()}, "Users");
    page.resize(700, 600);
    page.show();
    advance(1000);
    QScrollBar *bar = page.recordsScrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    advance(0);
    ASSERT_EQ(page.records().size(), 40);
    bar->setValue(bar->maximum() / 2); // scrolled down, away from the end
    advance(0);
    ASSERT_GT(bar->value(), 0);
    list.calls.clear();

    KPagiantionWithCustomAppBar::onSearchEditing().setText("ann");
    advance(0);
    EXPECT_TRUE(list.calls.isEmpty()); // nothing before the pause
    advance(1000);
    ASSERT_EQ(list.calls.size(), 1);
    EXPECT_EQ(list.calls[0].page, 0);
    EXPECT_EQ(list.calls[0].search, "ann");
    advance(800);
    EXPECT_EQ(page.records(), named("ann", 0, 20));
    bar->setValue(bar->maximum());
    advance(100);
    EXPECT_EQ(page.records(), named("ann", 0, 40));
}

// While a search waits for the pause and while its first page is read, the emptied list says
// nothing of its end but shows the spinner; only the answer says whether anything was found.
TEST_F(PaginationTest, ASearchOnItsWaySaysNoContentOnlyOnceAnswered) {
    FakeList list;
    list.delayMs = [](const Call &c) { return c.search.isEmpty() ? 0 : 500; };
    KPagiantionWithCustomAppBar page({list.loader()}, {labels()}, "Users");
    advance(1000);
    ASSERT_EQ(page.records().size(), 20);
    auto spinnerShown = [&] { return page.findChild<LoadingIndicator *>() != nullptr; };

    list.total = 0; // nothing matches
    KPagiantionWithCustomAppBar::onSearchEditing().setText("zzz");
    advance(0);
    EXPECT_TRUE(page.records().isEmpty());
    EXPECT_EQ(page.endNotice(), ""); // the pause: nothing asked yet
    EXPECT_TRUE(spinnerShown());
    advance(KPagiantionWithCustomAppBar::searchDelayMs);
    ASSERT_EQ(list.calls.size(), 2);
    EXPECT_EQ(page.endNotice(), ""); // its first page on its way
    EXPECT_TRUE(spinnerShown());
    advance(500);
    EXPECT_EQ(page.endNotice(), "No content found");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(spinnerShown());
}

// A list switch or a reload empties the search: the field says so, rather than still showing a
// text the list shown is not filtered by.
TEST_F(PaginationTest, ASwitchOrReloadEmptiesTheSearchField) {
    FakeList teachers, users;
    Notifier requests;
    bool refreshList = false;
    auto &h = PageFrameEnv::hooks();
    h.refreshRequests = &requests;
    h.takeRefreshList = [&] { return std::exchange(refreshList, false); };
    KPagiantionWithCustomAppBar page({teachers.loader(), users.loader()}, {labels(), labels()}, "All Roles",
                                     {.tabsUnderSearch = {"Teachers", "Users"}});
    page.resize(700, 600);
    page.show();
    advance(1000);
    auto *field = page.findChild<KTextField *>("paginationSearch");
    ASSERT_TRUE(field);
    const std::vector<std::pair<const char *, std::function<void()>>> restarts{
        {"switch", [&] { page.switchList(1); }},
        {"reload", [&] {
             refreshList = true;
             requests.notify();
         }},
    };
    for (const auto &[name, restart] : restarts) {
        QTest::keyClicks(field->editor(), "ann");
        advance(KPagiantionWithCustomAppBar::searchDelayMs);
        ASSERT_EQ(page.searchText(), "ann") << name;
        restart();
        advance(0);
        EXPECT_EQ(page.searchText(), "") << name;
        EXPECT_EQ(field->text(), "") << name;
        EXPECT_EQ(page.records().value(0).toString(), "r0") << name; // the list unfiltered
    }
}

// The list switches under the search tell a screen reader which list is shown: radio buttons, the
// current one checked, whether the list changes by a click, the arrow keys or the page itself.
TEST_F(PaginationTest, TheListShownIsSaidAsTheCheckedSwitch) {
    FakeList teachers, users;
    KPagiantionWithCustomAppBar page({teachers.loader(), users.loader()}, {labels(), labels()}, "All Roles",
                                     {.tabsUnderSearch = {"Teachers", "Users"}});
    page.resize(700, 600);
    page.show();
    advance(1000);
    const QList<KSmallButton *> switches = page.findChildren<KSmallButton *>();
    ASSERT_EQ(switches.size(), 2);
    auto said = [&] {
        QStringList out;
        for (KSmallButton *b : switches) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(b);
            out << QStringLiteral("%1 %2 %3")
                       .arg(a->text(QAccessible::Name), a->role() == QAccessible::RadioButton ? "radio" : "other",
                            a->state().checked ? "checked" : "-");
        }
        return out.join(", ");
    };
    EXPECT_EQ(said(), "Teachers radio checked, Users radio -");
    const std::vector<std::pair<const char *, std::function<void()>>> moves{
        {"click the shown list's switch", [&] { QTest::mouseClick(switches[0], Qt::LeftButton); }},
        {"click the other", [&] { QTest::mouseClick(switches[1], Qt::LeftButton); }},
        {"arrow back", [&] {
             switches[1]->setFocus();
             QTest::keyClick(switches[1], Qt::Key_Left);
         }},
        {"switched by the page", [&] { page.switchList(1); }},
    };
    const QStringList expected{"Teachers radio checked, Users radio -", "Teachers radio -, Users radio checked",
                               "Teachers radio checked, Users radio -", "Teachers radio -, Users radio checked"};
    for (size_t i = 0; i < moves.size(); ++i) {
        moves[i].second();
        advance(0);
        EXPECT_EQ(said(), expected[int(i)]) << moves[i].first;
        EXPECT_EQ(page.currentList(), said().startsWith("Teachers radio checked") ? 0 : 1) << moves[i].first;
    }
}

// Rows of two buttons ("Open" and "Edit"), named after their record.
KPageItemBuilder buttonRows() {
    return [](int i, const QVariantList &records) {
        auto *row = new QWidget;
        auto *lay = new QHBoxLayout(row);
        for (const char *what : {"Open", "Edit"}) {
            auto *b = new QPushButton(QStringLiteral("%1 %2").arg(what, records.value(i).toString()), row);
            b->setFocusPolicy(Qt::StrongFocus);
            lay->addWidget(b);
        }
        return row;
    };
}

// Answers (or fails, while `fail` is set) 300 ms after each call.
KPageLoader slowList(const bool &fail) {
    return [&fail](int size, int page, QString, int) -> QCoro::Task<std::optional<QVariantList>> {
        co_await Clock::delay(300);
        if (fail)
            co_return std::nullopt;
        co_return named("r", page * size, (page + 1) * size);
    };
}

QPushButton *shownButton(QWidget *in, const QString &text) {
    for (auto *b : in->findChildren<QPushButton *>())
        if (b->text() == text && b->isVisible())
            return b;
    return nullptr;
}

std::string focusedName() {
    QWidget *f = QApplication::focusWidget();
    if (auto *b = qobject_cast<QPushButton *>(f))
        return b->text().toStdString();
    return "<" + (f ? f->objectName() : QStringLiteral("none")).toStdString() + ">";
}

TEST_F(PaginationTest, AReloadGivesTheKeyboardBackToTheSameRowsControl) {
    bool fail = false;
    const KPageLoader slow = slowList(fail);
    Notifier requests;
    bool refreshList = false;
    auto &h = PageFrameEnv::hooks();
    h.refreshRequests = &requests;
    h.takeRefreshList = [&] { return std::exchange(refreshList, false); };
    KPagiantionWithCustomAppBar page({slow}, {buttonRows()}, "Users");
    page.resize(700, 600);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    advance(1300);
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed reload" : "reload");
        ASSERT_TRUE(shownButton(&page, "Edit r3"));
        shownButton(&page, "Edit r3")->setFocus(Qt::TabFocusReason);
        fail = fails;
        refreshList = true;
        requests.notify();
        advance(0);
        // While the list loads the keyboard waits on the records, not on the search field or nothing.
        EXPECT_EQ(focusedName(), "<paginationRecords>");
        advance(300);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        advance(0);
        EXPECT_EQ(focusedName(), "Edit r3"); // the new row's (or the kept row's) own button
    }
    fail = false;
    // Focus on another control of the page: a reload leaves it there.
    page.findChild<KTextField *>("paginationSearch")->editor()->setFocus();
    refreshList = true;
    requests.notify();
    advance(300);
    advance(0);
    EXPECT_EQ(QApplication::focusWidget(), page.findChild<KTextField *>("paginationSearch")->editor());
}

// A row's button opens a dialog or a page over the list, and the list is read again meanwhile (a
// change made there) or as it is uncovered: the keyboard goes back to the same row's new button.
TEST_F(PaginationTest, AReloadUnderADialogOrPageGivesTheKeyboardBackToTheRow) {
    QWidget window;
    showNavigatorOn(window, 800, 600);
    bool fail = false;
    Notifier requests;
    QStringList pagesToRefresh;
    auto &h = PageFrameEnv::hooks();
    h.refreshRequests = &requests;
    h.takePageRefresh = [&](const QString &t) { return pagesToRefresh.removeAll(t) > 0; };
    QPointer<KPagiantionWithCustomAppBar> page;
    auto pushed = Navigator::instance().push([&] { return page = new KPagiantionWithCustomAppBar({slowList(fail)}, {buttonRows()}, "Users"); });
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    advance(1300);
    ASSERT_TRUE(page);
    const std::vector<std::pair<const char *, bool>> covers{{"dialog", true}, {"page", false}};
    for (const auto &[name, dialog] : covers) {
        SCOPED_TRACE(name);
        QPushButton *edit = shownButton(page, "Edit r2");
        ASSERT_TRUE(edit);
        edit->setFocus(Qt::TabFocusReason);
        auto *cover = new QPushButton(QStringLiteral("Save"));
        auto opened = dialog ? Navigator::instance().showDialog(cover)
                             : Navigator::instance().push([cover] { return cover; });
        advance(0);
        cover->setFocus();
        pagesToRefresh = {"Users"};
        if (dialog)
            requests.notify(); // read again while the dialog is still open
        advance(0);
        Navigator::instance().back();
        advance(300);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        advance(0);
        EXPECT_EQ(focusedName(), "Edit r2");
        EXPECT_TRUE(pagesToRefresh.isEmpty());
    }
}
