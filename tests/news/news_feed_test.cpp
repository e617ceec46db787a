// The feed, its cards and actions through the real widgets: lazy rows, modes, the scrolled
// bar, card contents, delete outcomes, link schemes and the contact page.
#include <QAccessible>
#include <QLocale>
#include <QScopeGuard>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include "answers_util.h"
#include "accessibility_audit.h"
#include "controllers/news/news_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "models/record_fields.h"
#include "news_fixture.h"
#include "fake_audio_player.h"
#include "plugins/i_audio_player.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "ui/navigator.h"
#include "recording_url_launcher.h"
#include "utils/data_cache_manager.h"
#include "utils/media/upload_runner.h"
#include "utils/news/news_media.h"
#include "views/home/home.h"
#include "views/media/teacher_video_player_widget.h"
#include "views/news/add_news_page.h"
#include "views/news/contact_us_page.h"
#include "views/news/manage_categories_page.h"
#include "widgets/builders/custom_app_bar.h"
#include "views/news/news_card.h"
#include "views/news/news_content_view.h"
#include "views/news/news_details_improved.h"
#include "views/news/news_media_block.h"
#include "views/news/news_notification_settings.h"
#include "views/news/news_viewer_pages.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_small_spinner.h"
#include "widgets/kit_env.h"
#include "controllers/settings/localization_controller.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/text/k_clamped_label.h"
#include "widgets/text/kit_text.h"

namespace news_feed_test_detail {
QList<NewsModel> articles(int n) {
    QList<NewsModel> out;
    for (int i = 0; i < n; ++i) {
        NewsModel a;
        a.id = QString::number(i + 1);
        a.title = QStringLiteral("Article %1").arg(i + 1);
        a.message = QStringLiteral("Body %1").arg(i + 1);
        a.category = QStringLiteral("3");
        out.append(a);
    }
    return out;
}
} // namespace news_feed_test_detail

class NewsFeedTest : public NewsFixture {
protected:
    // What follows a page gone (Back) with its write still out.
    enum Then { Stays, SignedOut, OtherSchool };
    // `then` done, then the write's outcome: `said` is told, once, or (nullptr) nothing once every
    // answer is in.
    void expectToldOnlyToWhoSent(Then then, const char *said) {
        if (then == SignedOut)
            signIn(QString());
        if (then == OtherSchool)
            signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        if (said) {
            EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(QString::fromUtf8(said)); }))
                << toastTexts().join('|').toStdString();
            EXPECT_TRUE(testutil::waitForAnswers());
            EXPECT_EQ(toastTexts().size(), 1) << toastTexts().join('|').toStdString();
        } else {
            EXPECT_TRUE(testutil::waitForAnswers());
            EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join('|').toStdString();
        }
    }
    void SetUp() override {
        NewsFixture::SetUp();
        signIn();
        useRealNavigator();
        Navigator::setAnimationsEnabled(false);
        host.resize(1100, 800);
        host.show();
        Navigator::instance().setHost(&host);
        launcher = std::make_shared<RecordingUrlLauncher>();
        Plugins::registerPlugin<IUrlLauncher>(launcher);
        backend.reply(QStringLiteral("getDriveLink"), ok(""));
        backend.reply(QStringLiteral("getNewsV5"), ok(Json::array()));
        backend.reply(QStringLiteral("getNewsSubscriptions"), ok(Json::array()));
    }
    void TearDown() override {
        feed.reset();
        Home::isTeacher = Home::isParent = false;
        NewsFixture::TearDown();
    }
    NewsController &enter(bool teacher) {
        start(teacher ? QStringLiteral("2") : QStringLiteral("3"));
        Home::isTeacher = teacher;
        Home::isParent = !teacher;
        auto &c = Di::putPermanent<NewsController>();
        c.newsCategories.set({NewsCategory{1, QStringLiteral("Whole School")}, NewsCategory{3, QStringLiteral("Sport")}});
        return c;
    }
    NewsDetailsImproved *open(int width = 1100) {
        feed = std::make_unique<NewsDetailsImproved>();
        feed->resize(width, 700);
        feed->show();
        EXPECT_TRUE(testutil::waitForAnswers());
        return feed.get();
    }
    std::unique_ptr<NewsDetailsImproved> feed;
    std::shared_ptr<RecordingUrlLauncher> launcher;
    QWidget host;
};

TEST_F(NewsFeedTest, RowsAreBuiltAsTheyScrollIntoView) {
    auto &c = enter(true);
    c.gNewsChannels.set(news_feed_test_detail::articles(60));
    NewsDetailsImproved *f = open();
    ASSERT_TRUE(testutil::waitUntil([f] { return f->builtCards().size() > 1; }));
    EXPECT_EQ(f->rowCount(), 61); // the legend heads the list for staff
    EXPECT_TRUE(f->findChild<QWidget *>(QStringLiteral("newsStatusIndicator")));
    const int first = int(f->builtCards().size());
    EXPECT_LT(first, 20);
    f->list()->verticalScrollBar()->setValue(f->list()->verticalScrollBar()->maximum());
    EXPECT_TRUE(testutil::waitUntil([f, first] { return f->builtCards().size() > first; }));
    EXPECT_TRUE(f->isScrolled());
    EXPECT_TRUE(f->findChild<QWidget *>(QStringLiteral("newsMiniBar"))->isVisible());
    EXPECT_FALSE(f->findChild<QWidget *>(QStringLiteral("newsHeader"))->isVisible());
    f->list()->verticalScrollBar()->setValue(100); // exactly 100 keeps the header
    EXPECT_FALSE(f->isScrolled());
    EXPECT_TRUE(f->findChild<QWidget *>(QStringLiteral("newsHeader"))->isVisible());
}

TEST_F(NewsFeedTest, FirstScreenGetsExactlyTheCardsInView) {
    auto &c = enter(false);
    // Long articles: each card is several times the height of a placeholder row.
    QList<NewsModel> list = news_feed_test_detail::articles(40);
    for (NewsModel &a : list)
        a.message = QStringList(25, QStringLiteral("A line of the school notice for parents and learners.")).join(QLatin1Char('\n'));
    NewsDetailsImproved *f = open();
    // The feed's own first load (an empty reply) is over first.
    EXPECT_TRUE(testutil::waitForAnswers());
    ASSERT_TRUE(testutil::waitUntil([&c] { return !c.isLoading.get(); }));
    ASSERT_FALSE(c.isLoading.get());
    // Articles that arrive while the feed is shown get the cards of the screen in the same pass.
    c.gNewsChannels.set(list);
    c.update();
    const qsizetype atOnce = f->builtCards().size();
    ASSERT_GT(atOnce, 0);
    EXPECT_TRUE(testutil::waitForAnswers()); // the layout passes and the frame that follow
    EXPECT_EQ(f->builtCards().size(), atOnce);
    const int top = f->list()->verticalScrollBar()->value();
    const int bottom = top + f->list()->viewport()->height();
    for (NewsCard *card : f->builtCards())
        EXPECT_LT(card->parentWidget()->y(), bottom + NewsDetailsImproved::kPlaceholderHeight) << card->article().id.toStdString();
    EXPECT_LE(f->builtCards().size(), 4);
    // Every row that starts inside the view has its card; the rest wait for scrolling.
    QLayout *rows = f->list()->widget()->layout();
    for (int i = 0; i < rows->count(); ++i) {
        const QWidget *row = rows->itemAt(i)->widget();
        if (row && row->y() < bottom && row->height() > 1) {
            EXPECT_EQ(row->objectName(), QStringLiteral("newsRow")) << i;
        }
    }
}

TEST_F(NewsFeedTest, RowsOutOfSightAreNotMadeUntilTheyComeIntoView) {
    auto &c = enter(false);
    c.gNewsChannels.set(news_feed_test_detail::articles(300));
    NewsDetailsImproved *f = open();
    ASSERT_TRUE(testutil::waitUntil([f] { return f->builtCards().size() > 1; }));
    QWidget *rows = f->list()->widget();
    auto madeRows = [rows] {
        int n = 0;
        for (QWidget *w : rows->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            n += w->objectName() == QLatin1String("newsRow") || w->objectName() == QLatin1String("newsRowPlaceholder");
        return n;
    };
    EXPECT_EQ(f->rowCount(), 301);
    const int made = madeRows();
    EXPECT_LT(made, 10);
    // The rows not made yet hold the height of their placeholders, so the scroll range is the
    // whole feed's.
    const int ahead = 300 - made;
    const QWidget *rest = rows->findChild<QWidget *>(QStringLiteral("newsRowsAhead"));
    ASSERT_TRUE(rest);
    EXPECT_EQ(rest->height(), ahead * NewsDetailsImproved::kPlaceholderHeight + (ahead - 1) * 12);
    // (less the view and what the built cards are shorter than placeholders)
    EXPECT_GT(f->list()->verticalScrollBar()->maximum(), 300 * (NewsDetailsImproved::kPlaceholderHeight + 12) - 1500);
    // A jump to the end makes the rows down to it and builds the cards in view there.
    f->list()->verticalScrollBar()->setValue(f->list()->verticalScrollBar()->maximum());
    ASSERT_TRUE(testutil::waitUntil([f] {
        const auto cards = f->builtCards();
        return !cards.isEmpty() && cards.last()->article().id == QStringLiteral("300");
    }));
    EXPECT_EQ(madeRows(), 300);
    EXPECT_TRUE(rest->isHidden());
    const int top = f->list()->verticalScrollBar()->value();
    const NewsCard *last = f->builtCards().last();
    EXPECT_GE(last->parentWidget()->y(), top);
    EXPECT_LE(last->parentWidget()->y() + last->height(), top + f->list()->viewport()->height());
    // Only the cards in view at the two places were built.
    EXPECT_LT(f->builtCards().size(), 12);
}

TEST_F(NewsFeedTest, ArticlesThatArriveWhileTheFeedIsHiddenAreBuiltWhenItIsShown) {
    auto &c = enter(false);
    c.gNewsChannels.set(news_feed_test_detail::articles(3));
    // Made while another home tab is in front: the rows exist, their cards do not yet.
    feed = std::make_unique<NewsDetailsImproved>();
    feed->resize(1100, 700);
    NewsDetailsImproved *f = feed.get();
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_TRUE(f->builtCards().isEmpty());
    f->show();
    EXPECT_TRUE(testutil::waitUntil([f] { return f->builtCards().size() == 3; }));
}

// A list that did not come from the backend just now says why: offline without a kept copy is
// not "no news", an old copy says its age, a failed archive read is not an empty archive. With no
// articles to show, the reason is the one message (not also "No news available"), with Retry.
TEST_F(NewsFeedTest, FeedShowsWhyItsListIsNotFresh) {
    // The feed's own start-up read is still out when the offline read below ends: the feed shows
    // it is loading until then, and after it says why its list is empty.
    backend.delay(QStringLiteral("getNewsSubscriptions"), 300);
    auto &c = enter(true);
    NewsDetailsImproved *f = open();
    auto *notice = f->findChild<QLabel *>(QStringLiteral("newsNotice"));
    auto *failed = f->findChild<LoadFailedView *>(QStringLiteral("newsLoadFailed"));
    auto *empty = f->findChild<QWidget *>(QStringLiteral("newsEmpty"));
    ASSERT_TRUE(notice && failed && empty);
    const NewsCategory sport{3, QStringLiteral("Sport")};
    setOnline(false);
    await(c.fetchNews(QStringLiteral("77"), sport, true));
    ASSERT_TRUE(testutil::waitUntil([&c] { return !c.isLoading.get(); }));
    EXPECT_FALSE(notice->isVisible());
    EXPECT_FALSE(empty->isVisible());
    EXPECT_TRUE(failed->isVisible());
    EXPECT_EQ(failed->message(), QStringLiteral("No news data available offline"));
    ASSERT_TRUE(failed->retryButton());
    EXPECT_EQ(failed->retryButton()->accessibleName(), QStringLiteral("Retry loading the news"));
    setOnline(true);
    backend.reply(QStringLiteral("getNewsV5"), ok(Json::array({article("8", "3")})));
    const int asked = backend.count(QStringLiteral("getNewsV5"));
    QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&c] { return c.gNewsChannels.get().size() == 1; }));
    EXPECT_EQ(backend.count(QStringLiteral("getNewsV5")), asked + 1);
    EXPECT_FALSE(failed->isVisible());
    setOnline(false);

    Clock::setManual(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
    await(DataCacheManager::cacheData(Json::array({NewsModel::fromJson(article("5", "3")).toJson()}),
                                      NewsController::categoryCacheKey("77", "3"), QStringLiteral("77"), 30));
    Clock::advance(20 * 60 * 1000);
    await(c.fetchNews(QStringLiteral("77"), sport, true));
    ASSERT_TRUE(testutil::waitUntil([f] { return f->builtCards().size() == 1; }));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("This data may be outdated (cached 20 min ago)"));
    // Another list (the home dashboard hands its own over) is not the old copy the notice spoke of.
    c.gNewsChannels.set({NewsModel::fromJson(article("7", "3"))});
    EXPECT_FALSE(c.newsNotice.get().has_value());
    EXPECT_FALSE(notice->isVisible());

    setOnline(true);
    backend.reply(QStringLiteral("getNewsArchived"), refused("Down"));
    await(c.fetchNewsArchived(sport));
    EXPECT_TRUE(c.gNewsChannels.get().isEmpty());
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(failed->isVisible());
    EXPECT_EQ(failed->message(), QStringLiteral("Archived news could not be loaded"));

    backend.reply(QStringLiteral("getNewsV5"), ok(Json::array({article("6", "3")})));
    await(c.fetchNews(QStringLiteral("77"), sport, true));
    ASSERT_EQ(c.gNewsChannels.get().size(), 1);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_FALSE(failed->isVisible());
}

TEST_F(NewsFeedTest, ParentSeesNoLegendAndNoAddButton) {
    auto &c = enter(false);
    c.gNewsChannels.set(news_feed_test_detail::articles(3));
    NewsDetailsImproved *f = open();
    ASSERT_TRUE(testutil::waitUntil([f] { return f->builtCards().size() == 3; }));
    EXPECT_EQ(f->rowCount(), 4); // three articles and one empty row
    EXPECT_FALSE(f->findChild<QWidget *>(QStringLiteral("newsStatusIndicator")));
    EXPECT_FALSE(f->findChild<QWidget *>(QStringLiteral("newsAdd")));
    EXPECT_EQ(f->builtCards().first()->property("borderColor").toString(), QString());
    f->handleLongPress(c.gNewsChannels.get().first());
    EXPECT_FALSE(Navigator::instance().currentPage() && Navigator::instance().currentPage()->objectName() == "newsActionsSheet");
}

TEST_F(NewsFeedTest, ChoosingACategoryLoadsItAndAllFollowedComesBack) {
    auto &c = enter(true);
    c.gNewsChannels.set(news_feed_test_detail::articles(1));
    NewsDetailsImproved *f = open();
    EXPECT_EQ(f->modeLabel(), QStringLiteral("All Followed"));
    f->chooseCategory(QStringLiteral("Sport"));
    EXPECT_EQ(f->modeLabel(), QStringLiteral("Sport"));
    EXPECT_TRUE(testutil::waitUntil([this] { return backend.count(QStringLiteral("getNewsV5")) == 1; }));
    EXPECT_EQ(backend.last(QStringLiteral("getNewsV5"))->field(QStringLiteral("category")), QStringLiteral("3"));
    c.newsSubscriptions.set({NewsSubscriptionModel{1, 1001, 77, QStringLiteral("1"), true, {}, {}}});
    f->chooseCategory(NewsDetailsImproved::allFollowed());
    EXPECT_TRUE(f->showAllFollowed());
    EXPECT_TRUE(testutil::waitUntil([this] { return backend.count(QStringLiteral("getNewsV5")) == 2; }));
    EXPECT_EQ(backend.last(QStringLiteral("getNewsV5"))->field(QStringLiteral("category")), QStringLiteral("1"));
}

TEST_F(NewsFeedTest, CompactBarChipFollowsTheModeChosenFromIt) {
    auto &c = enter(true);
    c.gNewsChannels.set(news_feed_test_detail::articles(60));
    NewsDetailsImproved *f = open();
    ASSERT_TRUE(testutil::waitUntil([f] { return !f->builtCards().isEmpty(); }));
    f->list()->verticalScrollBar()->setValue(f->list()->verticalScrollBar()->maximum());
    ASSERT_TRUE(f->isScrolled());
    QWidget *bar = f->findChild<QWidget *>(QStringLiteral("newsMiniBar"));
    auto chip = [bar] { return bar->findChild<QLabel *>(QStringLiteral("newsModeChip"))->text(); };
    auto choose = [bar](const QString &item) {
        QMenu *menu = bar->findChild<QToolButton *>(QStringLiteral("newsMiniCategoryMenu"))->menu();
        emit menu->aboutToShow();
        for (QAction *a : menu->actions())
            if (a->text() == item)
                return a->trigger(), true;
        return false;
    };
    EXPECT_EQ(chip(), QStringLiteral("All Followed"));
    ASSERT_TRUE(choose(QStringLiteral("Sport")));
    EXPECT_EQ(chip(), QStringLiteral("Sport"));
    EXPECT_EQ(bar->findChild<QLabel *>(QStringLiteral("newsModeChip"))->accessibleName(), QStringLiteral("Sport"));
    ASSERT_TRUE(choose(NewsDetailsImproved::allFollowed()));
    EXPECT_EQ(chip(), QStringLiteral("All Followed"));
    EXPECT_TRUE(f->isScrolled()) << "the choice is shown without scrolling back up";
}

// Two categories of one name are two choices in the menu: the second loads its own news and is
// the one marked as chosen.
TEST_F(NewsFeedTest, CategoriesOfOneNameAreChosenByTheirOwnEntry) {
    auto &c = enter(true);
    c.newsCategories.set({NewsCategory{1, QStringLiteral("Whole School")}, NewsCategory{3, QStringLiteral("Sport")},
                          NewsCategory{7, QStringLiteral("Sport")}});
    NewsDetailsImproved *f = open();
    QMenu *menu = f->findChild<QToolButton *>(QStringLiteral("newsMiniCategoryMenu"))->menu();
    auto entries = [menu] {
        emit menu->aboutToShow();
        QList<QAction *> out;
        for (QAction *a : menu->actions())
            if (a->text() == QStringLiteral("Sport"))
                out << a;
        return out;
    };
    ASSERT_EQ(entries().size(), 2);
    const int asked = backend.count(QStringLiteral("getNewsV5"));
    entries()[1]->trigger();
    ASSERT_TRUE(f->selectedCategory());
    EXPECT_EQ(f->selectedCategory()->id, 7);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(QStringLiteral("getNewsV5")) > asked; }));
    EXPECT_EQ(backend.last(QStringLiteral("getNewsV5"))->field(QStringLiteral("category")), QStringLiteral("7"));
    const QList<QAction *> again = entries();
    EXPECT_FALSE(again[0]->isChecked());
    EXPECT_TRUE(again[1]->isChecked());
}

TEST_F(NewsFeedTest, RenamedChosenCategoryStaysChosenUnderItsNewName) {
    auto &c = enter(true);
    NewsDetailsImproved *f = open();
    QMenu *menu = f->findChild<QToolButton *>(QStringLiteral("newsMiniCategoryMenu"))->menu();
    emit menu->aboutToShow();
    for (QAction *a : menu->actions())
        if (a->text() == QStringLiteral("Sport"))
            a->trigger();
    ASSERT_EQ(f->modeLabel(), QStringLiteral("Sport"));
    const int sport = f->selectedCategory()->id;
    QList<NewsCategory> renamed = c.newsCategories.get();
    for (NewsCategory &cat : renamed)
        if (cat.id == sport)
            cat.name = QStringLiteral("Athletics");
    c.newsCategories.set(renamed);
    EXPECT_EQ(f->selectedCategory()->id, sport);
    EXPECT_EQ(f->modeLabel(), QStringLiteral("Athletics"));
    // A chosen category that is gone gives way to the default one.
    c.newsCategories.set({NewsCategory{1, QStringLiteral("Whole School")}});
    EXPECT_EQ(f->modeLabel(), QStringLiteral("Whole School"));
}

TEST_F(NewsFeedTest, CardChipsFollowTheCategoryList) {
    auto &c = enter(true);
    c.newsCategories.set({NewsCategory{1, QStringLiteral("Whole School")}}); // "Sport" not known yet
    c.gNewsChannels.set(news_feed_test_detail::articles(3));
    NewsDetailsImproved *f = open();
    ASSERT_TRUE(testutil::waitUntil([f] { return !f->builtCards().isEmpty(); }));
    auto chips = [f] {
        QStringList out;
        for (NewsCard *card : f->builtCards())
            for (QLabel *chip : card->findChildren<QLabel *>(QStringLiteral("newsCategoryChip")))
                out << chip->text();
        return out;
    };
    struct Step {
        const char *name;
        QList<NewsCategory> categories;
        const char *chip;
    } steps[] = {
        {"categories arrive after the articles", {NewsCategory{1, QStringLiteral("Whole School")}, NewsCategory{3, QStringLiteral("Sport")}}, "Sport"},
        {"category renamed", {NewsCategory{1, QStringLiteral("Whole School")}, NewsCategory{3, QStringLiteral("Athletics")}}, "Athletics"},
        {"category deleted", {NewsCategory{1, QStringLiteral("Whole School")}}, "General"},
    };
    EXPECT_TRUE(chips().size() >= 1 && chips().count(QStringLiteral("General")) == chips().size()) << chips().join("|").toStdString();
    for (const Step &s : steps) {
        c.newsCategories.set(s.categories);
        const QStringList shown = chips();
        ASSERT_FALSE(shown.isEmpty()) << s.name;
        EXPECT_EQ(shown.count(QString::fromUtf8(s.chip)), shown.size()) << s.name << ": " << shown.join("|").toStdString();
    }
}

TEST_F(NewsFeedTest, HeaderIsBuiltAgainOnlyWhenWhatItShowsChanges) {
    auto &c = enter(true);
    NewsDetailsImproved *f = open();
    QWidget *header = f->findChild<QWidget *>(QStringLiteral("newsHeader"));
    auto chip = [header] { return header->findChild<QLabel *>(QStringLiteral("newsModeChip")); };
    QLabel *before = chip();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->text(), QStringLiteral("All Followed"));
    // A category list that changes nothing the header shows keeps its widgets.
    c.newsCategories.set({NewsCategory{1, QStringLiteral("Whole School")}, NewsCategory{3, QStringLiteral("Sport")},
                          NewsCategory{4, QStringLiteral("Drama")}});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(chip(), before);
    // A click on the toggle already selected leaves it selected.
    auto *newsToggle = header->findChild<QPushButton *>(QStringLiteral("newsToggleNews"));
    ASSERT_NE(newsToggle, nullptr);
    newsToggle->click();
    EXPECT_TRUE(newsToggle->isChecked());
    EXPECT_FALSE(header->findChild<QPushButton *>(QStringLiteral("newsToggleCalendar"))->isChecked());
    // A new mode is shown.
    f->chooseCategory(QStringLiteral("Sport"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(chip(), nullptr);
    EXPECT_EQ(chip()->text(), QStringLiteral("Sport"));
}

TEST_F(NewsFeedTest, WidthFlags) {
    enter(true);
    struct Case {
        int width;
        bool narrow, medium;
    } cases[] = {{767, true, false}, {768, false, true}, {1023, false, true}, {1024, false, false}};
    NewsDetailsImproved *f = open();
    for (const Case &c : cases) {
        f->resize(c.width, 700);
        EXPECT_EQ(f->isNarrow(), c.narrow) << c.width;
        EXPECT_EQ(f->isMedium(), c.medium) << c.width;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The compact bar always has its chip; the header only from 768 on.
        EXPECT_EQ(f->findChildren<QWidget *>(QStringLiteral("newsModeChip")).size(), c.narrow ? 1 : 2) << c.width;
    }
}

TEST_F(NewsFeedTest, CardShowsTitleChipDatesStatusAndMedia) {
    const QList<NewsCategory> cats{NewsCategory{3, QStringLiteral("Sport")}};
    struct Case {
        const char *json;
        bool teacher;
        const char *title, *chip, *border;
        bool media;
        const char *said; // the card's description
    } cases[] = {
        {R"({"title":"It\\'s here","category":"3","status":"Editor","image":"a.jpg","images":["a.jpg"]})", true, "It's here", "Sport", "#ff9800", true, "Status: Editor"},
        {R"({"category":"8","status":"Done","images":["a.jpg"]})", true, "No Title", "General", "#4caf50", false, "Status: Done"},
        {R"({"title":"T"})", true, "T", "General", "#9e9e9e", false, "Status: none"},
        {R"({"title":"T","status":"Done"})", false, "T", "General", "", false, ""},
    };
    for (const Case &c : cases) {
        NewsCard card(NewsModel::fromJson(parseJson(c.json)), cats, c.teacher, false, false, {});
        EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("newsTitle"))->text(), QString::fromUtf8(c.title)) << c.json;
        EXPECT_EQ(NewsCard::categoryName(card.article(), cats), QString::fromUtf8(c.chip)) << c.json;
        EXPECT_EQ(card.property("borderColor").toString(), QString::fromUtf8(c.border)) << c.json;
        EXPECT_EQ(card.accessibleDescription(), QString::fromUtf8(c.said)) << c.json; // what the border shows, said
        EXPECT_EQ(card.findChild<NewsMediaBlock *>() != nullptr, c.media) << c.json;
    }
    NewsCard card(NewsModel::fromJson(parseJson(R"({"title":"T","date":"2026-03-05"})")), cats, true, false, false, {});
    card.show();
    card.resize(599, 300);
    EXPECT_TRUE(card.compactHeader());
    card.resize(600, 300);
    EXPECT_FALSE(card.compactHeader());
}

// Tabbing through the feed, the card with the keyboard can be seen: a ring inside its edge (and
// inside a staff member's status border), gone when the keyboard moves on.
TEST_F(NewsFeedTest, TheCardWithTheKeyboardShowsIt) {
    for (const bool teacher : {false, true}) {
        SCOPED_TRACE(teacher ? "staff" : "parent");
        QWidget window;
        auto *l = new QVBoxLayout(&window);
        auto *card = new NewsCard(NewsModel::fromJson(parseJson(R"({"title":"T","status":"Done"})")), {}, teacher, false, false, {});
        auto *other = new QPushButton(QStringLiteral("Next"));
        l->addWidget(card);
        l->addWidget(other);
        window.resize(500, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        const QPoint edge(teacher ? 4 : 1, card->height() / 2);
        other->setFocus();
        ASSERT_TRUE(testutil::waitUntil([other] { return other->hasFocus(); }));
        const QColor without = card->grab().toImage().pixelColor(edge);
        card->setFocus();
        ASSERT_TRUE(testutil::waitUntil([card] { return card->hasFocus(); }));
        EXPECT_EQ(card->grab().toImage().pixelColor(edge), NewsCard::kFocusRing);
        EXPECT_NE(without, NewsCard::kFocusRing);
        other->setFocus();
        ASSERT_TRUE(testutil::waitUntil([other] { return other->hasFocus(); }));
        EXPECT_EQ(card->grab().toImage().pixelColor(edge), without);
    }
}

// Titles and category names come from staff; every parent's feed shows them as written.
TEST_F(NewsFeedTest, CardTitleAndChipShowTheirTextAsWritten) {
    const QList<NewsCategory> cats{NewsCategory{3, QStringLiteral("<b>Sport</b>")}};
    for (const char *title : {"Prize-giving <b>x</b>", "<!-- hidden -->Sports day", "Task for <p> block"}) {
        NewsCard card(NewsModel::fromJson(Json{{"title", title}, {"category", "3"}}), cats, false, false, false, {});
        auto *shown = dynamic_cast<KClampedLabel *>(card.findChild<QLabel *>(QStringLiteral("newsTitle")));
        ASSERT_TRUE(shown) << title;
        EXPECT_EQ(shown->textFormat(), Qt::PlainText) << title;
        EXPECT_EQ(shown->fullText(), QString::fromUtf8(title)); // shown over as many lines as it takes
        auto *chip = card.findChild<QLabel *>(QStringLiteral("newsCategoryChip"));
        ASSERT_TRUE(chip) << title;
        EXPECT_EQ(chip->textFormat(), Qt::PlainText) << title;
        EXPECT_EQ(chip->text(), "<b>Sport</b>");
    }
}

TEST_F(NewsFeedTest, MediaBlockPutsEachKindInItsTile) {
    enter(true);
    struct Case {
        const char *entry, *tile;
    } cases[] = {{"a.jpg", "newsImageTile"}, {"Report.PDF", "newsPdfTile"}, {"note.AAC", "newsVoiceTile"},
                 {"clip.WEBM", "newsTeacherVideo"}};
    for (const Case &c : cases) {
        NewsModel a;
        a.images = QStringList{QString::fromUtf8(c.entry)};
        NewsMediaBlock block(a, false, false, {});
        ASSERT_EQ(block.gridEntries(), 1) << c.entry;
        EXPECT_NE(block.findChild<QWidget *>(QString::fromUtf8(c.tile)), nullptr) << c.entry;
    }
    // A teacher video plays in place, in the 200-pixel player, from the school's video folder;
    // nothing is handed to an outside program.
    NewsModel a;
    a.videos = QStringList{QStringLiteral("teacher_video_1700000000000_5.mp4")};
    NewsMediaBlock block(a, false, false, {});
    auto *player = block.findChild<TeacherVideoPlayerWidget *>();
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->hasError()) << player->errorText().toStdString();
    EXPECT_TRUE(player->videoUrl().endsWith(QStringLiteral("/Videos/teacher_video_1700000000000_5.mp4"))) << player->videoUrl().toStdString();
    EXPECT_TRUE(launcher->opened.isEmpty());
}

// A PDF tile shows its file name centred in at most two lines at the tile's width, the second
// ending with an ellipsis when the name is longer. A name of one word ("Term_2_Report_Grade_10_
// Mathematics.pdf", as uploads are named) could not wrap: held on one line wider than the tile at
// 800x600, it lost its first and last letters at both edges with nothing to say so.
TEST_F(NewsFeedTest, APdfTileShowsItsNameWithinTheTile) {
    enter(true);
    for (const char *entry : {"Term_2_Report_Grade_10_Mathematics_Final_Version_for_Parents.pdf", "letter.pdf",
                              "Notice to the parents of the senior phase about the winter sports tour.pdf"}) {
        SCOPED_TRACE(entry);
        NewsModel a;
        a.title = QStringLiteral("Sports day");
        a.pdfs = QStringList{QString::fromUtf8(entry)};
        NewsMediaBlock block(a, false, false, {});
        block.resize(760, 600);
        block.show();
        EXPECT_TRUE(testutil::waitForAnswers());
        QWidget *tile = block.findChild<QWidget *>(QStringLiteral("newsPdfTile"));
        ASSERT_TRUE(tile);
        QLabel *name = nullptr;
        for (QLabel *l : tile->findChildren<QLabel *>())
            if (l->accessibleName() == QString::fromUtf8(entry) || l->text().contains(QLatin1Char('.')))
                name = l;
        ASSERT_TRUE(name);
        const QStringList lines = name->text().split(QLatin1Char('\n'));
        EXPECT_LE(lines.size(), 2);
        for (const QString &line : lines)
            EXPECT_LE(name->fontMetrics().horizontalAdvance(line), name->contentsRect().width()) << line.toStdString();
        EXPECT_LE(name->height(), tile->height());
        const bool whole = lines.join(QString()).remove(QLatin1Char(' ')) == QString::fromUtf8(entry).remove(QLatin1Char(' '));
        EXPECT_TRUE(whole || lines.last().endsWith(QChar(0x2026))) << name->text().toStdString();
        EXPECT_EQ(whole, QString::fromUtf8(entry) == QLatin1String("letter.pdf"));
        EXPECT_EQ(tile->accessibleName(), QStringLiteral("PDF ") + QString::fromUtf8(entry) + QStringLiteral(" of Sports day"));
        EXPECT_EQ(tile->toolTip(), KitText::plainToolTip(QString::fromUtf8(entry))) << "the whole name, for the mouse";
    }
}

// A stored name is one segment of the media address, whatever it holds; a name taken from an
// older upload address is the name that address meant ("%23" is "#").
TEST_F(NewsFeedTest, MediaAddressesKeepTheWholeName) {
    struct Case {
        const char *entry;
        bool voice;
        const char *path;
    } cases[] = {
        {"Invoice #3.jpg", false, "/media/77/News/Invoice #3.jpg"},
        {"Why?.pdf", false, "/media/77/News/Why?.pdf"},
        {"Budget%20final.pdf", false, "/media/77/News/Budget%20final.pdf"},
        {"https://old.example/api_web/uploads/news/Prize%20giving%20%232.jpg", false, "/media/77/News/Prize giving #2.jpg"},
        {"Rec #1.m4a", true, "/media/77/VoiceNotes/Rec #1.m4a"},
        {"https://old.example/api_web/uploads/voice/Rec%3F%231.m4a", true, "/media/77/VoiceNotes/Rec?#1.m4a"},
        // A name of dots would climb out of the folder: it names nothing.
        {"..", false, "/media/77/News/"},
        {"https://old.example/api_web/uploads/news/..", false, "/media/77/News/"},
        {".", true, "/media/77/VoiceNotes/"},
        // A name that merely begins with "http" is a name, not an address.
        {"httpd setup.png", false, "/media/77/News/httpd setup.png"},
        {"https_guide #2.pdf", false, "/media/77/News/https_guide #2.pdf"},
        {"http talk #1.m4a", true, "/media/77/VoiceNotes/http talk #1.m4a"},
    };
    for (const Case &c : cases) {
        const QString entry = QString::fromUtf8(c.entry);
        const QUrl url(c.voice ? NewsMedia::voiceNoteUrl(entry, QStringLiteral("77")) : NewsMedia::serverMediaUrl(entry, QStringLiteral("77")));
        EXPECT_EQ(url.path(), QString::fromUtf8(c.path)) << c.entry;
        EXPECT_FALSE(url.hasFragment() || url.hasQuery()) << c.entry;
    }
    // Any other full address stays exactly as stored.
    EXPECT_EQ(NewsMedia::serverMediaUrl(QStringLiteral("https://cdn.example/a%20b.jpg?v=2"), QStringLiteral("77")),
              "https://cdn.example/a%20b.jpg?v=2");
}

TEST_F(NewsFeedTest, VoiceNotePlaybackTellsWhyItFailed) {
    enter(true);
    NewsDetailsImproved *f = open();
    const QString url = QStringLiteral("https://sample.school/media/77/VoiceNotes/note.m4a");
    auto audio = std::make_shared<FakeAudioPlayer>();
    struct Case {
        const char *name;
        bool plugin, available;
        const char *failure, *toast, *consoleLine;
    } cases[] = {
        {"plays", true, true, "", "Voice Note: Playing voice note...", nullptr},
        {"player error", true, true, "the sound could not be read", "Error: Failed to play voice note: the sound could not be read",
         "Error playing voice note: the sound could not be read"},
        {"no audio device", true, false, "", "Error: Failed to play voice note", nullptr},
        {"no player", false, true, "", "Error: Failed to play voice note", nullptr},
    };
    for (const Case &c : cases) {
        Plugins::resetForTests();
        if (c.plugin)
            Plugins::registerPlugin<IAudioPlayer>(audio);
        audio->available = c.available;
        audio->failure = QString::fromUtf8(c.failure);
        toaster.shown.clear();
        capture->clear();
        testutil::await(f->playVoiceNote(url));
        ASSERT_EQ(toastTexts().size(), 1) << c.name;
        EXPECT_EQ(toastTexts().first(), QString::fromUtf8(c.toast)) << c.name;
        EXPECT_EQ(toaster.shown.first().position, ToastRequest::Position::Bottom) << c.name;
        if (c.consoleLine)
            EXPECT_TRUE(capture->lines().contains(QString::fromUtf8(c.consoleLine))) << c.name << capture->lines().join("|").toStdString();
        else
            EXPECT_FALSE(capture->lines().join("|").contains(QStringLiteral("Error playing"))) << c.name;
    }
    EXPECT_EQ(audio->played, QList<QUrl>{QUrl(url)});

    // A note that started and broke off partway says so too.
    Plugins::registerPlugin<IAudioPlayer>(audio);
    audio->available = true;
    audio->failure.clear();
    testutil::await(f->playVoiceNote(url));
    audio->breakOff(QStringLiteral("the stream broke off"));
    EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().last() == QStringLiteral("Error: Failed to play voice note: the stream broke off"); }));
}

TEST_F(NewsFeedTest, ContentLinksOpenOnlyWebAndMailAddresses) {
    NewsContentView rich(QStringLiteral(R"j([{"insert":"see https://a.org/x now"},{"insert":"bad","attributes":{"a":"javascript:alert(1)"}}])j"));
    EXPECT_TRUE(rich.isRichDocument());
    EXPECT_TRUE(rich.toHtml().contains(QStringLiteral("https://a.org/x")));
    EXPECT_TRUE(NewsContentView::openLink(QUrl(QStringLiteral("https://a.org/x"))));
    EXPECT_FALSE(NewsContentView::openLink(QUrl(QStringLiteral("javascript:alert(1)"))));
    EXPECT_FALSE(NewsContentView::openLink(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_TRUE(testutil::waitUntil([this] { return launcher->opened.size() == 1; }));
    EXPECT_EQ(launcher->opened, QStringList{QStringLiteral("https://a.org/x")});

    // A message that does not decode is shown as written, not as an empty article.
    NewsContentView broken(QStringLiteral(R"([{"insert":"a\"b"}])"));
    EXPECT_FALSE(broken.isRichDocument());
    EXPECT_EQ(broken.toPlainText(), QStringLiteral(R"([{"insert":"a\"b"}])"));
    NewsContentView refused(QStringLiteral(R"([{"delete":1},{"insert":"\n"}])"));
    EXPECT_FALSE(refused.isRichDocument()); // shown as plain text instead
    NewsContentView plain(QStringLiteral("Mail office@sample.school"));
    EXPECT_FALSE(plain.isRichDocument());
    EXPECT_TRUE(plain.toHtml().contains(QStringLiteral("mailto:office@sample.school")));
}

TEST_F(NewsFeedTest, PlainTextIsShownAsWritten) {
    // Spacing, indentation, tabs and line breaks of a plain message survive; links stay links.
    const char *messages[] = {
        "Times:  08:00   assembly\n    then classes",
        "Menu\n\n\tSoup\n\tBread  (R5)",
        "  leading and trailing  ",
        "Visit www.sample.school/events  or mail  office@sample.school",
        "<b>not bold</b>  & done",
    };
    for (const char *m : messages) {
        const QString text = QString::fromUtf8(m);
        NewsContentView view(text);
        ASSERT_FALSE(view.isRichDocument()) << m;
        EXPECT_EQ(view.toPlainText().replace(QChar::Nbsp, QLatin1Char(' ')), text) << m << " | " << view.toPlainText().toStdString();
    }
    NewsContentView linked(QStringLiteral("Visit www.sample.school/events  or mail  office@sample.school"));
    EXPECT_TRUE(linked.toHtml().contains(QStringLiteral("href=\"https://www.sample.school/events\"")));
    EXPECT_TRUE(linked.toHtml().contains(QStringLiteral("href=\"mailto:office@sample.school\"")));
}

TEST_F(NewsFeedTest, DeleteOutcomes) {
    auto &c = enter(true);
    c.gNewsChannels.set(news_feed_test_detail::articles(2));
    NewsDetailsImproved *f = open();
    const NewsModel article = c.gNewsChannels.get().first();
    StandInReply dropped;
    dropped.dropConnection = true;
    struct Case {
        const char *name;
        std::function<void(StandInBackend &)> script;
        const char *toast;
        bool reloads;
    } cases[] = {
        {"confirmed", [](StandInBackend &b) { b.reply(QStringLiteral("deleteNews"), Json{{"success", true}, {"data", Json::object()}}); },
         "Success: News article deleted successfully", true},
        {"refused", [](StandInBackend &b) { b.reply(QStringLiteral("deleteNews"), Json{{"success", false}, {"desc", "Only the author may delete it"}}); },
         "Error: Only the author may delete it", false},
        // The gateway's own failure text (status, body, address) is never shown.
        {"server error", [](StandInBackend &b) { b.replyRaw(QStringLiteral("deleteNews"), 500, "Fatal error in /srv/api.php", "text/plain"); },
         "Error: Failed to delete news article", false},
        // The request went out and no reply came: the article may be gone, so it is not called
        // failed, and the list is read again to show what is stored.
        {"dropped connection", [dropped](StandInBackend &b) { b.replyWith(QStringLiteral("deleteNews"), [dropped](const StandInRequest &) { return dropped; }); },
         "Error: No reply came in time: the article may have been deleted. Please check the news feed before deleting it again.", true},
        {"gateway time-out", [](StandInBackend &b) { b.replyRaw(QStringLiteral("deleteNews"), 504, "<html>Gateway Timeout</html>", "text/html"); },
         "Error: No reply came in time: the article may have been deleted. Please check the news feed before deleting it again.", true},
    };
    for (const Case &k : cases) {
        toaster.shown.clear();
        backend.clearRequests();
        k.script(backend);
        await(f->confirmDelete(article));
        EXPECT_EQ(backend.last(QStringLiteral("deleteNews"))->field(QStringLiteral("newsID")), QStringLiteral("1")) << k.name;
        ASSERT_EQ(toastTexts().size(), 1) << k.name << toastTexts().join("|").toStdString();
        EXPECT_EQ(toastTexts().last(), QString::fromUtf8(k.toast)) << k.name;
        EXPECT_EQ(backend.count(QStringLiteral("getNewsV5")) > 0 || backend.count(QStringLiteral("getNewsSubscriptions")) > 0,
                  k.reloads) << k.name;
    }
}

// The feed left, or destroyed by a sign-out, while an article's delete (or the list read after it)
// is out: what became of it is still said, once, and nothing after a sign-out or at another school.
TEST_F(NewsFeedTest, ADeleteOutWhenTheFeedGoesStillSaysWhatBecameOfIt) {
    auto &c = enter(true);
    struct Case {
        Json reply;
        bool slowReload;  // the delete answers at once, the list read after it is the slow step
        Then then;
        const char *said; // nullptr: nothing is said
    } cases[] = {
        {Json{{"success", false}, {"desc", "Only the author may delete it"}}, false, Stays, "Error: Only the author may delete it"},
        {Json{{"success", true}, {"data", Json::object()}}, false, Stays, "Success: News article deleted successfully"},
        {Json{{"success", true}, {"data", Json::object()}}, true, Stays, "Success: News article deleted successfully"},
        {Json{{"success", false}, {"desc", "Only the author may delete it"}}, false, SignedOut, nullptr},
        {Json{{"success", true}, {"data", Json::object()}}, true, SignedOut, nullptr},
        {Json{{"success", true}, {"data", Json::object()}}, false, OtherSchool, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.said ? k.said : "signed out or another school");
        signIn();
        c.gNewsChannels.set(news_feed_test_detail::articles(2));
        const NewsModel article = c.gNewsChannels.get().first();
        NewsDetailsImproved *f = open();
        backend.reply(QStringLiteral("deleteNews"), k.reply);
        backend.delay(QStringLiteral("deleteNews"), k.slowReload ? 0 : 300);
        for (const char *read : {"getNewsV5", "getNewsSubscriptions"})
            backend.delay(QString::fromLatin1(read), k.slowReload ? 300 : 0);
        backend.clearRequests();
        fireAndForget(f->confirmDelete(article), "delete news");
        ASSERT_TRUE(testutil::waitUntil([&] {
            return backend.count(QStringLiteral("deleteNews")) == 1 &&
                   (!k.slowReload || backend.count(QStringLiteral("getNewsV5")) + backend.count(QStringLiteral("getNewsSubscriptions")) > 0);
        }));
        toaster.shown.clear();
        feed.reset(); // the feed goes while the delete (or its reload) is out
        expectToldOnlyToWhoSent(k.then, k.said);
    }
    for (const char *read : {"deleteNews", "getNewsV5", "getNewsSubscriptions"})
        backend.delay(QString::fromLatin1(read), 0);
}

// A delete confirmed while the followed load is still out (one category slow) reloads anew: the
// running load's answers were given before the delete and still held the article.
TEST_F(NewsFeedTest, ADeleteDuringTheFollowedLoadDoesNotBringTheArticleBack) {
    auto &c = enter(true);
    c.newsCategories.set({NewsCategory{1, QStringLiteral("Whole School")}, NewsCategory{3, QStringLiteral("Sport")},
                          NewsCategory{5, QStringLiteral("Music")}});
    Json subs = Json::array();
    for (const char *id : {"1", "3", "5"})
        subs.push_back(Json{{"id", 1}, {"News_cat_id", id}, {"Following", "1"}});
    c.newsSubscriptions.set(readList<NewsSubscriptionModel>(subs, QStringLiteral("subs"), OnBadItem::Fail));
    backend.reply(QStringLiteral("getNewsSubscriptions"), ok(subs));
    auto deleted = std::make_shared<bool>(false);
    backend.replyWith(QStringLiteral("getNewsV5"), [deleted](const StandInRequest &r) {
        const std::string cat = r.field(QStringLiteral("category")).toStdString();
        Json list = Json::array();
        if (cat != "1" || !*deleted)
            list.push_back(article(cat.c_str(), cat.c_str()));
        StandInReply reply = StandInReply::json(ok(list));
        reply.delayMs = cat == "5" ? 400 : 0;
        return reply;
    });
    backend.reply(QStringLiteral("deleteNews"), Json{{"success", true}, {"data", Json::object()}});
    NewsDetailsImproved *f = open();
    const QString sid = Di::find<ChannelController>().selectedChannel.get().ChannelID;
    auto running = c.fetchNewsFromFollowedCategories(sid);
    auto shows = [&c](const char *id) {
        for (const NewsModel &a : c.gNewsChannels.get())
            if (a.id == QLatin1String(id))
                return true;
        return false;
    };
    ASSERT_TRUE(testutil::waitUntil([&] { return shows("1"); }));
    NewsModel article1;
    for (const NewsModel &a : c.gNewsChannels.get())
        if (a.id == QLatin1String("1"))
            article1 = a;
    *deleted = true;
    await(f->confirmDelete(article1));
    EXPECT_FALSE(shows("1"));
    EXPECT_TRUE(shows("3"));
    EXPECT_TRUE(shows("5"));
    await(std::move(running));
    EXPECT_FALSE(shows("1"));
}

// The options sheet's archive switch and the delete question close only their own entry: with
// another dialog over it they close nothing (they closed that dialog instead), and the switch's
// load and the confirmed delete still go out.
TEST_F(NewsFeedTest, SheetAndQuestionCloseOnlyThemselves) {
    auto &c = enter(true);
    c.gNewsChannels.set(news_feed_test_detail::articles(2));
    NewsDetailsImproved *f = open();
    const NewsModel article = c.gNewsChannels.get().first();
    backend.reply(QStringLiteral("deleteNews"), Json{{"success", true}, {"data", Json::object()}});
    Navigator &nav = Navigator::instance();
    const int depth = nav.depth();
    for (const bool sheet : {true, false}) {
        const char *name = sheet ? "the archive switch" : "the delete question";
        QPointer<QWidget> own = sheet ? f->showOptionsMenu() : f->deleteNews(article);
        QPointer<QWidget> over = new QLabel(QStringLiteral("Over"));
        fireAndForget(nav.showDialog(over), "over");
        ASSERT_EQ(nav.topWidget(), over.data()) << name;
        if (sheet)
            own->findChild<QCheckBox *>(QStringLiteral("newsArchivedSwitch"))->setChecked(true);
        else
            await(f->confirmDelete(article));
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_TRUE(over && own) << name;
        EXPECT_EQ(nav.topWidget(), over.data()) << name;
        EXPECT_TRUE(nav.backFrom(over)) << name;
        EXPECT_TRUE(nav.backFrom(own)) << name;
        EXPECT_EQ(nav.depth(), depth) << name;
    }
    EXPECT_TRUE(f->showArchived());
    EXPECT_EQ(backend.count(QStringLiteral("deleteNews")), 1);
}

// A category followed on the notification settings is in the followed feed when the user comes
// back (the feed kept the choices it had read before).
TEST_F(NewsFeedTest, ACategoryFollowedInTheSettingsIsInTheFeedOnReturn) {
    auto &c = enter(false);
    c.newsSubscriptions.set({NewsSubscriptionModel{1, 1001, 77, QStringLiteral("1"), true, {}, {}}});
    c.gNewsChannels.set(news_feed_test_detail::articles(1));
    NewsDetailsImproved *f = open();
    ASSERT_TRUE(f->showAllFollowed());
    backend.reply(QStringLiteral("getNewsSubscriptions"),
                  ok(Json::array({Json{{"id", 1}, {"News_cat_id", "1"}, {"Following", "1"}}})));
    backend.reply(QStringLiteral("updateNewsSubscription"), ok(Json::object()));
    fireAndForget(Navigator::instance().push([] { return new QLabel(QStringLiteral("Home")); }), "home");
    fireAndForget(f->openNotificationSettings(), "settings");
    NewsNotificationSettings *settings = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        settings = qobject_cast<NewsNotificationSettings *>(Navigator::instance().currentPage());
        return settings && !settings->isLoading();
    }));
    await(settings->toggleSubscription(NewsCategory{3, QStringLiteral("Sport")}, true));
    EXPECT_EQ(c.followedCategoryIds(), (QStringList{"1", "3"}));
    backend.clearRequests();
    Navigator::instance().back();
    ASSERT_TRUE(testutil::waitUntil([this] { return backend.count(QStringLiteral("getNewsV5")) == 2; }));
    QStringList asked;
    for (const StandInRequest &r : backend.requests(QStringLiteral("getNewsV5")))
        asked << r.field(QStringLiteral("category"));
    asked.sort();
    EXPECT_EQ(asked, (QStringList{"1", "3"}));
}

TEST_F(NewsFeedTest, ContactPageShowsNotAvailableForBlankValues) {
    start();
    auto &channels = Di::find<ChannelController>();
    ChannelInfoModel info;
    info.Tel = QStringLiteral("   ");
    info.Email = QStringLiteral("office@sample.school");
    channels.channelInfo.set(info);
    backend.reply(QStringLiteral("getChannelInfo"), ok(Json::array({Json{{"Email", "office@sample.school"}, {"Tel", "   "}}})));
    ContactUsPage page;
    QStringList values;
    for (QLabel *l : page.findChildren<QLabel *>(QStringLiteral("contactValue")))
        values << l->text();
    EXPECT_EQ(values, (QStringList{"Not available", "office@sample.school", "Not available", "Not available"}));
    EXPECT_EQ(page.schoolName(), QStringLiteral("Sample School"));
    ChannelsModel none = channels.selectedChannel.get();
    none.SchoolName.clear();
    channels.selectedChannel.set(none);
    EXPECT_EQ(page.schoolName(), QStringLiteral("School Name Not Available"));

    // The card is as tall as its details where the page has room, and scrolls where it has not.
    auto *card = page.findChild<QScrollArea *>(QStringLiteral("contactCard"));
    ASSERT_TRUE(card);
    for (const auto &[height, scrolls] : {std::pair{600, false}, std::pair{200, true}, std::pair{900, false}}) {
        page.resize(800, height);
        page.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(card->verticalScrollBar()->isVisible(), scrolls) << height;
        EXPECT_LE(card->geometry().bottom(), page.height()) << height;
    }
}

// Long details get the card's width to wrap in: at 800x600 the card spans 90 % of the page and
// (at most 90 % of the screen's) and shows every detail, the website last, without a scroll bar.
TEST_F(NewsFeedTest, ContactCardTakesThePageWidthForLongDetails) {
    start();
    ChannelInfoModel info;
    info.Contact = QStringLiteral("Mrs N. Dlamini, Principal's office, 12 Long Street, Johannesburg 2001");
    info.Email = QStringLiteral("office@sample-school.example.org");
    info.Tel = QStringLiteral("011 555 0101");
    info.Website = QStringLiteral("https://sample-school.example.org/about/contact-details");
    Di::find<ChannelController>().channelInfo.set(info);
    backend.reply(QStringLiteral("getChannelInfo"), ok(Json{{"Contact", info.Contact}, {"Email", info.Email}, {"Tel", info.Tel},
                                                             {"Website", info.Website}}));
    ContactUsPage page;
    page.resize(800, 600);
    page.show();
    EXPECT_TRUE(testutil::waitForAnswers());
    auto *card = page.findChild<QScrollArea *>(QStringLiteral("contactCard"));
    ASSERT_TRUE(card);
    const int widest = QGuiApplication::primaryScreen()->availableSize().width() * 90 / 100;
    EXPECT_EQ(card->width(), std::min(720, widest));
    EXPECT_FALSE(card->verticalScrollBar()->isVisible());
    const QList<QLabel *> values = page.findChildren<QLabel *>(QStringLiteral("contactValue"));
    ASSERT_EQ(values.size(), 4);
    const QRect website(values.last()->mapTo(card->viewport(), QPoint(0, 0)), values.last()->size());
    EXPECT_TRUE(card->viewport()->rect().contains(website)) << website.y() << " " << card->viewport()->height();
    page.resize(500, 600);
    EXPECT_TRUE(testutil::waitUntil([&] { return card->width() == std::min(450, widest); }));
    EXPECT_EQ(card->width(), std::min(450, widest));
}

// A detail of one word longer than the window (a pasted link of 200 letters): the page fits
// 800x600 without the card scrolling sideways, the word broken over lines inside it, and the
// detail is copied and read as the school wrote it.
TEST_F(NewsFeedTest, ContactCardBreaksAWordLongerThanTheWindow) {
    start();
    ChannelInfoModel info;
    info.Contact = QStringLiteral("Mrs N. Dlamini, Principal's office");
    info.Email = QStringLiteral("office@sample.school");
    info.Website = QStringLiteral("https://sample-school.example.org/documents/") + QStringLiteral("Ab1").repeated(52);
    ASSERT_EQ(info.Website.size(), 200);
    Di::find<ChannelController>().channelInfo.set(info);
    backend.reply(QStringLiteral("getChannelInfo"), ok(Json{{"Contact", info.Contact}, {"Email", info.Email}, {"Website", info.Website}}));
    ContactUsPage page;
    page.resize(800, 600);
    page.show();
    EXPECT_TRUE(testutil::waitForAnswers());
    auto *card = page.findChild<QScrollArea *>(QStringLiteral("contactCard"));
    ASSERT_TRUE(card);
    EXPECT_LE(page.minimumSizeHint().width(), 800);
    EXPECT_EQ(card->horizontalScrollBar()->maximum(), 0);
    const QList<QLabel *> values = page.findChildren<QLabel *>(QStringLiteral("contactValue"));
    ASSERT_EQ(values.size(), 4);
    QLabel *website = values.last();
    EXPECT_LE(website->mapTo(card->viewport(), QPoint(website->width(), 0)).x(), card->viewport()->width());
    EXPECT_GE(website->height(), 2 * website->fontMetrics().lineSpacing());
    EXPECT_EQ(testutil::cutTexts(&page), QStringList{});
    EXPECT_EQ(QAccessible::queryAccessibleInterface(website)->text(QAccessible::Name), info.Website);
    website->setSelection(0, int(website->text().size()));
    QTest::keyClick(website, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), info.Website);
}

// A school profile that could not be read (refused, or no answer) is said to be so, with Retry,
// instead of "Not available" under every heading as if the school had given no details.
TEST_F(NewsFeedTest, ContactPageSaysWhenTheDetailsCouldNotBeRead) {
    start();
    for (const bool noAnswer : {false, true}) {
        SCOPED_TRACE(noAnswer ? "no answer" : "refused");
        if (noAnswer)
            backend.replyRaw(QStringLiteral("getChannelInfo"), 500, "Server error", "text/plain");
        else
            backend.reply(QStringLiteral("getChannelInfo"), Json{{"success", false}, {"desc", "No access"}});
        ContactUsPage page;
        page.resize(800, 600);
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&] { return page.findChild<QWidget *>(QStringLiteral("contactLoadFailed")); }));
        EXPECT_TRUE(page.findChildren<QLabel *>(QStringLiteral("contactValue")).isEmpty());
        EXPECT_EQ(page.schoolName(), QStringLiteral("Sample School"));

        backend.reply(QStringLiteral("getChannelInfo"), ok(Json::array({Json{{"Email", "office@sample.school"}}})));
        auto *retry = page.findChild<QAbstractButton *>(QStringLiteral("contactRetry"));
        ASSERT_TRUE(retry);
        retry->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return page.findChildren<QLabel *>(QStringLiteral("contactValue")).size() == 4; }));
        EXPECT_FALSE(page.findChild<QWidget *>(QStringLiteral("contactLoadFailed")));
        EXPECT_EQ(page.findChildren<QLabel *>(QStringLiteral("contactValue")).at(1)->text(), QStringLiteral("office@sample.school"));
    }
}

TEST_F(NewsFeedTest, AddButtonFollowsTheTeacherRecordThatArrivesLater) {
    auto &c = enter(true);
    c.gNewsChannels.set(news_feed_test_detail::articles(1));
    auto &users = Di::find<UserController>();
    users.teacherRecord.set(TeachersModel{}); // not loaded yet
    NewsDetailsImproved *f = open();
    EXPECT_FALSE(f->findChild<QWidget *>(QStringLiteral("newsAdd")));
    TeachersModel editor;
    editor.id = QStringLiteral("2001");
    editor.isNewsEditor = 1;
    users.teacherRecord.set(editor);
    QWidget *add = f->findChild<QWidget *>(QStringLiteral("newsAdd"));
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->isVisible());
    users.teacherRecord.set(TeachersModel{}); // another school's record without the right
    EXPECT_TRUE(testutil::waitUntil([f] { return !f->findChild<QWidget *>(QStringLiteral("newsAdd")); }));
}

// A delete reached from the keyboard (the card's menu key, Delete News, Delete) reads the list
// again and builds its cards anew: the keyboard comes to the card taking the deleted one's place,
// not to nowhere.
TEST_F(NewsFeedTest, TheKeyboardStaysInTheFeedAfterADelete) {
    auto &c = enter(true);
    c.newsCategories.set({NewsCategory{3, QStringLiteral("Sport")}});
    c.gNewsChannels.set(news_feed_test_detail::articles(3));
    NewsDetailsImproved *f = open();
    f->chooseCategory(QStringLiteral("Sport"));
    backend.reply(QStringLiteral("getNewsV5"), ok(Json::array({article("1", "3"), article("3", "3")})));
    ASSERT_TRUE(testutil::waitUntil([&] { return !c.isLoading.get() && f->builtCards().size() == 2; }));
    backend.reply(QStringLiteral("getNewsV5"), ok(Json::array({article("3", "3")})));
    backend.reply(QStringLiteral("deleteNews"), Json{{"success", true}, {"data", Json::object()}});
    NewsCard *first = f->builtCards().first();
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Menu);
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    QTest::keyClick(Navigator::instance().topWidget()->findChild<QPushButton *>(QStringLiteral("newsDeleteRow")), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([] {
        return Navigator::instance().isOverlayOpen() && Navigator::instance().topWidget()->findChild<QAbstractButton *>(QStringLiteral("newsDeleteConfirm"));
    }));
    // The question is built of the kit's buttons, with no bare system button beside them.
    QWidget *question = Navigator::instance().topWidget();
    for (const char *name : {"newsDeleteCancel", "newsDeleteConfirm"})
        EXPECT_TRUE(qobject_cast<KButton *>(question->findChild<QAbstractButton *>(QString::fromLatin1(name)))) << name;
    EXPECT_TRUE(question->findChildren<QPushButton *>().isEmpty());
    QTest::keyClick(question->findChild<QAbstractButton *>(QStringLiteral("newsDeleteConfirm")), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([this] { return toastTexts().contains(QStringLiteral("Success: News article deleted successfully")); }));
    ASSERT_TRUE(testutil::settle());
    ASSERT_EQ(f->builtCards().size(), 1);
    EXPECT_EQ(f->window()->focusWidget(), f->builtCards().first());
}

// F5 with the keyboard on a card reads the feed again and builds its cards anew: the keyboard
// comes back to that article's card, where it stands in the list read.
TEST_F(NewsFeedTest, TheKeyboardComesBackToItsArticleAfterARefresh) {
    auto &c = enter(true);
    c.newsCategories.set({NewsCategory{3, QStringLiteral("Sport")}});
    NewsDetailsImproved *f = open();
    backend.reply(QStringLiteral("getNewsV5"), ok(Json::array({article("1", "3"), article("2", "3"), article("3", "3")})));
    f->chooseCategory(QStringLiteral("Sport"));
    ASSERT_TRUE(testutil::waitUntil([&] { return !c.isLoading.get() && f->builtCards().size() == 3; }));
    // A new article heads the list read again.
    backend.reply(QStringLiteral("getNewsV5"), ok(Json::array({article("4", "3"), article("1", "3"), article("2", "3"), article("3", "3")})));
    NewsCard *second = f->builtCards()[1];
    ASSERT_EQ(second->article().id, QStringLiteral("2"));
    second->setFocus();
    const int asked = backend.count(QStringLiteral("getNewsV5"));
    QTest::keyClick(second, Qt::Key_F5);
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(QStringLiteral("getNewsV5")) > asked && !c.isLoading.get() &&
                                                  f->builtCards().size() == 4; }));
    ASSERT_TRUE(testutil::settle());
    auto *card = qobject_cast<NewsCard *>(f->window()->focusWidget());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->article().id, QStringLiteral("2"));
}

// Back from the editor opened from the keyboard (the card's menu key, Edit News): the feed is read
// again, the article comes back changed and the cards are built anew; the keyboard comes back to
// the edited article's card.
TEST_F(NewsFeedTest, TheKeyboardComesBackToTheEditedArticle) {
    showAppOn(host, 1100, 800); // the editor's route
    fireAndForget(Navigator::instance().push([] { return new QWidget; }), "base"); // what the editor goes back to
    auto &c = enter(true);
    c.newsCategories.set({NewsCategory{3, QStringLiteral("Sport")}});
    backend.reply(QStringLiteral("getNewsV5"), ok(Json::array({article("1", "3"), article("2", "3")})));
    NewsDetailsImproved *f = open();
    f->chooseCategory(QStringLiteral("Sport"));
    ASSERT_TRUE(testutil::waitUntil([&] { return !c.isLoading.get() && f->builtCards().size() == 2; }));
    NewsCard *second = f->builtCards().last();
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Menu);
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    QTest::keyClick(Navigator::instance().topWidget()->findChild<QPushButton *>(QStringLiteral("newsEditRow")), Qt::Key_Space);
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentPage() &&
                                                Navigator::instance().currentPage()->objectName() == QLatin1String("addNewsPage"); }));
    const int reads = backend.count(QStringLiteral("getNewsV5"));
    Json edited = article("2", "3");
    edited["title"] = "Article 2, edited";
    backend.reply(QStringLiteral("getNewsV5"), ok(Json::array({article("1", "3"), edited})));
    auto *editor = qobject_cast<AddNewsPageImproved *>(Navigator::instance().currentPage());
    ASSERT_TRUE(editor);
    fireAndForget(editor->leave(), "Back");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(QStringLiteral("getNewsV5")) > reads && !c.isLoading.get() &&
                                                 f->builtCards().size() == 2; }));
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(f->window()->focusWidget(), f->builtCards().last());
    EXPECT_EQ(f->builtCards().last()->article().title, QStringLiteral("Article 2, edited"));
}

// A category chosen from the header's menu, the News/Calendar toggle pressed or the documents link
// arriving builds the header anew: the keyboard stays on the control it was on.
TEST_F(NewsFeedTest, TheKeyboardStaysOnTheHeaderControlThatChangedIt) {
    auto &c = enter(true);
    c.gNewsChannels.set(news_feed_test_detail::articles(2));
    NewsDetailsImproved *f = open();
    auto header = [f] { return f->findChild<QWidget *>(QStringLiteral("newsHeader")); };
    auto control = [&](const char *name) { return header()->findChild<QAbstractButton *>(QString::fromLatin1(name)); };
    auto settle = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    };
    struct Case {
        const char *name;
        const char *control;
        std::function<void()> press;
    } cases[] = {
        {"a category chosen from the menu", "newsCategoryMenu",
         [&] {
             QMenu *menu = control("newsCategoryMenu")->findChild<QMenu *>();
             emit menu->aboutToShow();
             for (QAction *a : menu->actions())
                 if (a->text() == QStringLiteral("Sport"))
                     a->trigger();
         }},
        {"Calendar pressed", "newsToggleCalendar", [&] { QTest::keyClick(control("newsToggleCalendar"), Qt::Key_Space); }},
        {"News pressed", "newsToggleNews", [&] { QTest::keyClick(control("newsToggleNews"), Qt::Key_Space); }},
        {"the documents link arriving", "newsOptions",
         [&] {
             backend.reply(QStringLiteral("getDriveLink"), ok(Json{{"drive_url", "https://docs.example.org/school"}}));
             fireAndForget(f->loadSchoolDocumentsUrl(), "documents");
             ASSERT_TRUE(testutil::waitUntil([&] { return control("newsDocuments") != nullptr; }));
         }},
    };
    for (const Case &k : cases) {
        QAbstractButton *before = control(k.control);
        ASSERT_TRUE(before) << k.name;
        before->setFocus();
        k.press();
        settle();
        QWidget *now = f->window()->focusWidget();
        ASSERT_TRUE(now) << k.name << ": the keyboard went with the old header";
        EXPECT_EQ(now->objectName(), QString::fromLatin1(k.control)) << k.name;
        EXPECT_TRUE(header()->isAncestorOf(now)) << k.name;
    }
}

// The news editor's category box lists two categories of one name as two entries: the second one
// picked is the one the article is filed under, not the first of that name.
TEST_F(NewsFeedTest, TheEditorFilesTheArticleUnderTheSameNamedCategoryPicked) {
    auto &c = enter(true);
    c.newsCategories.set({NewsCategory{1, QStringLiteral("Whole School")}, NewsCategory{3, QStringLiteral("Sport")},
                          NewsCategory{7, QStringLiteral("Sport")}});
    backend.reply(QStringLiteral("addNewsV5"), ok(Json::object()));
    auto page = std::make_unique<AddNewsPageImproved>();
    page->resize(1000, 700);
    page->show();
    auto *box = page->findChild<KDropDown *>(QStringLiteral("categoryDropDown"));
    ASSERT_TRUE(box);
    QComboBox *combo = box->combo();
    struct Case {
        int entry; // among the categories listed
        int filed;
    } cases[] = {{2, 7}, {1, 3}, {0, 1}};
    for (const Case &k : cases) {
        const int index = combo->findText(QStringLiteral("Please select")) == 0 ? k.entry + 1 : k.entry;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        ASSERT_TRUE(page->selectedCategory()) << k.entry;
        EXPECT_EQ(page->selectedCategory()->id, k.filed) << k.entry;
    }
    combo->setCurrentIndex(combo->findText(QStringLiteral("Please select")) == 0 ? 3 : 2);
    emit combo->activated(combo->currentIndex());
    titleLine(page.get())->setText(QStringLiteral("Match day"));
    page->findChild<QPlainTextEdit *>(QStringLiteral("contentField"))->setPlainText(QStringLiteral("Kick-off at ten."));
    await(page->saveNews());
    ASSERT_EQ(backend.count(QStringLiteral("addNewsV5")), 1);
    EXPECT_EQ(backend.last(QStringLiteral("addNewsV5"))->field(QStringLiteral("category")), QStringLiteral("7"));
}

// A voice note's play button is said with its article's title, so a screen reader moving through
// the feed hears which article's note it would play; an article's several notes are numbered.
TEST_F(NewsFeedTest, VoiceNotePlayButtonsSayWhichArticleTheyPlay) {
    enter(true);
    struct Case {
        const char *title;
        QStringList notes;
        QStringList names;
    } cases[] = {
        {"Sports day", {QStringLiteral("rec.m4a")}, {QStringLiteral("Play voice note of Sports day")}},
        {"Choir", {QStringLiteral("a.m4a"), QStringLiteral("b.mp3")},
         {QStringLiteral("Play voice note 1 of Choir"), QStringLiteral("Play voice note 2 of Choir")}},
    };
    for (const Case &k : cases) {
        NewsModel a;
        a.title = QString::fromUtf8(k.title);
        a.voiceNotes = k.notes;
        a.images = QStringList{QStringLiteral("pic.jpg")};
        NewsMediaBlock block(a, false, false, {});
        QStringList names;
        for (QPushButton *play : block.findChildren<QPushButton *>(QStringLiteral("newsVoicePlay")))
            names << play->accessibleName();
        EXPECT_EQ(names, k.names) << k.title;
    }
}

// A message that only looks like rich text (it opens with "[" and holds the word "insert") but does
// not decode is the article's words all the same: the card shows them as written, links and all,
// rather than an empty body.
TEST_F(NewsFeedTest, AMessageThatDoesNotDecodeIsShownAsWritten) {
    const char *messages[] = {
        "[Reminder] Please insert your child's name on the form at www.sample.school/forms",
        "[{\"insert\":\"Tour on Friday\"}",
        "[{\"insert\":\"half an ar",
    };
    for (const char *m : messages) {
        const QString text = QString::fromUtf8(m);
        NewsContentView view(text, nullptr, 400); // laid out at a card's width
        EXPECT_FALSE(view.isRichDocument()) << m;
        EXPECT_EQ(view.toPlainText(), text) << m;
        EXPECT_GT(view.sizeHint().height(), 20) << m;
    }
    NewsContentView linked(QString::fromUtf8(messages[0]));
    EXPECT_TRUE(linked.toHtml().contains(QStringLiteral("https://www.sample.school/forms")));
}

// Each card's article text is said with its title, not "Article text" alike on every card.
TEST_F(NewsFeedTest, EachCardsTextIsSaidWithItsTitle) {
    auto &c = enter(false);
    c.gNewsChannels.set(news_feed_test_detail::articles(2));
    NewsDetailsImproved *f = open();
    ASSERT_TRUE(testutil::waitUntil([f] { return f->builtCards().size() == 2; }));
    QStringList names;
    for (NewsCard *card : f->builtCards())
        names << card->findChild<NewsContentView *>()->accessibleName();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Text of Article 1"), QStringLiteral("Text of Article 2")}));
}

// A follow switch flipped just before leaving News Notification Settings, whose flip the school
// then refuses or does not answer in time, is still said: the user last saw the switch flipped.
TEST_F(NewsFeedTest, AFollowFlipThatFailsAfterTheSettingsClosedIsStillSaid) {
    auto &c = enter(true);
    struct Case {
        const char *name;
        StandInReply answer;
        const char *toast;
    } cases[] = {
        {"refused", StandInReply::json(refused("Not allowed")), "Error: Failed to update subscription for Sport"},
        {"no reply in time", [] {
             StandInReply r;
             r.status = 504;
             r.body = "<html>Gateway Timeout</html>";
             r.contentType = "text/html";
             return r;
         }(),
         "Error: No reply came in time: the notifications for Sport may have been changed. Please check the switch before "
         "changing it again."},
    };
    for (Case &k : cases) {
        toaster.shown.clear();
        k.answer.delayMs = 300;
        const StandInReply answer = k.answer;
        backend.replyWith(QStringLiteral("updateNewsSubscription"), [answer](const StandInRequest &) { return answer; });
        auto *page = new NewsNotificationSettings;
        ASSERT_TRUE(testutil::waitUntil([page] { return !page->isLoading(); })) << k.name;
        fireAndForget(page->toggleSubscription(NewsCategory{3, QStringLiteral("Sport")}, true), "flip");
        delete page; // Back, before the school answers
        EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(QString::fromUtf8(k.toast)); }, testutil::scaledWaitMs(5000)))
            << k.name << ": " << toastTexts().join("|").toStdString();
        EXPECT_FALSE(c.followedCategoryIds().contains(QStringLiteral("3"))) << k.name;
    }
}

// The news editor left (Back) while its Publish was still out leaves at once; a save that then
// fails is said all the same, as a success would have been, and so is one cut short while its
// files were still going up.
TEST_F(NewsFeedTest, APublishThatFailsAfterTheEditorClosedIsStillSaid) {
    enter(true);
    auto delayed = [](StandInReply r) {
        r.delayMs = 300;
        return r;
    };
    StandInReply timeout;
    timeout.status = 504;
    timeout.body = "<html>Gateway Timeout</html>";
    timeout.contentType = "text/html";
    struct Case {
        const char *name;
        StandInReply answer;
        bool withPicture;
        const char *toast;
    } cases[] = {
        {"refused", delayed(StandInReply::json(refused("Not allowed"))), false, "Error: Not allowed"},
        {"no reply in time", delayed(timeout), false,
         "Error: No reply came in time: the article may have been published. Please check the news feed before publishing it again."},
        {"closed while its picture went up", StandInReply::json(ok(Json::object())), true,
         "Error: The article was not published: the editor was closed before its files were uploaded."},
    };
    for (const Case &k : cases) {
        toaster.shown.clear();
        const StandInReply answer = k.answer;
        backend.replyWith(QStringLiteral("addNewsV5"), [answer](const StandInRequest &) { return answer; });
        backend.replyWith(QStringLiteral("universalUpload"), [delayed](const StandInRequest &r) {
            return delayed(StandInReply::json(Json{{"success", true}, {"data", Json{{"fileName", "srv-" + r.field(QStringLiteral("fileName"))}}}}));
        });
        auto *page = new AddNewsPageImproved;
        titleLine(page)->setText(QStringLiteral("Match day"));
        page->findChild<QPlainTextEdit *>(QStringLiteral("contentField"))->setPlainText(QStringLiteral("Kick-off at ten."));
        if (k.withPicture)
            page->runner()->media.setImage(
                0, "a.png", QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="));
        fireAndForget(page->saveNews(), "Publish");
        ASSERT_TRUE(testutil::waitUntil([] { return exitSafeClientsBusy(); })); // sent, not answered yet
        delete page; // Back, before the school answers
        EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(QString::fromUtf8(k.toast)); }, testutil::scaledWaitMs(5000)))
            << k.name << ": " << toastTexts().join("|").toStdString();
    }
}

// Publish pressed from the keyboard with something missing: the keyboard goes to what is to be
// filled in (it was taken from the window, so the next Tab began again at its top), and a send
// the school refuses leaves it on the button pressed.
TEST_F(NewsFeedTest, PublishFromTheKeyboardKeepsTheKeyboardInTheEditor) {
    enter(true);
    backend.reply(QStringLiteral("addNewsV5"), refused("Not allowed"));
    auto page = std::make_unique<AddNewsPageImproved>();
    page->resize(1000, 700);
    page->show();
    auto *title = titleLine(page.get());
    auto *content = page->findChild<QPlainTextEdit *>(QStringLiteral("contentField"));
    auto *publish = page->findChild<QAbstractButton *>(QStringLiteral("saveNewsButton"));
    ASSERT_TRUE(title && content && publish);
    struct Case {
        const char *name;
        const char *title;
        const char *content;
        const char *toast;
        QWidget *keyboard;
    } cases[] = {
        {"no title", "", "Kick-off at ten.", "Error: Please add a title", title},
        {"no content", "Match day", " ", "Error: Please add some content to the news article", content},
        {"refused by the school", "Match day", "Kick-off at ten.", "Error: Not allowed", publish},
    };
    for (const Case &k : cases) {
        toaster.shown.clear();
        title->setText(QString::fromUtf8(k.title));
        content->setPlainText(QString::fromUtf8(k.content));
        publish->setFocus();
        ASSERT_EQ(page->focusWidget(), publish) << k.name;
        QTest::keyClick(publish, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(QString::fromUtf8(k.toast)); }, testutil::scaledWaitMs(5000)))
            << k.name << ": " << toastTexts().join("|").toStdString();
        QWidget *now = page->focusWidget();
        EXPECT_EQ(now, k.keyboard) << k.name << ": the keyboard is on " << (now ? now->objectName().toStdString() : "nothing");
    }
    EXPECT_EQ(backend.count(QStringLiteral("addNewsV5")), 1);
}

// A category added or deleted on Manage News Categories, the page then left before the school
// answered: what became of it is said to the same user at the same school, and nothing to the next
// user after a sign-out or under another school chosen meanwhile.
TEST_F(NewsFeedTest, ACategoryWriteAnsweredAfterThePageClosedIsSaidOnlyToWhoSentIt) {
    enter(true);
    backend.reply(QStringLiteral("getNewsCategory"), ok(Json::array({Json{{"id", 1}, {"name", "Whole School"}}, Json{{"id", 3}, {"name", "Sport"}}})));
    struct Case {
        bool add; // else a delete of "Sport"
        Json reply;
        Then then;
        const char *said; // nullptr: nothing is said
    } cases[] = {
        {true, refused("A category of that name exists"), Stays, "Error: Failed to save category: A category of that name exists"},
        {true, refused("A category of that name exists"), SignedOut, nullptr},
        {true, refused("A category of that name exists"), OtherSchool, nullptr},
        {true, Json{{"success", true}, {"data", Json::object()}}, SignedOut, nullptr},
        {false, Json{{"success", true}, {"data", Json::object()}}, Stays, "Success: Category deleted"},
        {false, refused("In use"), Stays, "Error: Failed to delete category: In use"},
        {false, refused("In use"), SignedOut, nullptr},
        {false, Json{{"success", true}, {"data", Json::object()}}, OtherSchool, nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.add ? "add: " : "delete: ") + (k.said ? k.said : "signed out or another school"));
        signIn();
        const QString action = k.add ? QStringLiteral("addNewsCategory") : QStringLiteral("deleteNewsCategory");
        backend.reply(action, k.reply);
        backend.delay(action, 300);
        const int sent = backend.count(action);
        auto *page = new ManageCategoriesPage;
        ASSERT_TRUE(page->isAllowed());
        if (k.add) {
            fireAndForget(page->saveCategory(QStringLiteral("Chess")), "Add category");
        } else {
            fireAndForget(page->deleteCategory(NewsCategory{3, QStringLiteral("Sport")}), "Delete category");
            ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
            Navigator::instance().topWidget()->findChild<QAbstractButton *>(QStringLiteral("confirmYes"))->click();
        }
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(action) == sent + 1; }));
        toaster.shown.clear();
        delete page; // Back, before the school answers
        expectToldOnlyToWhoSent(k.then, k.said);
    }
    for (const char *action : {"addNewsCategory", "deleteNewsCategory"})
        backend.delay(QString::fromLatin1(action), 0);
}

// A category added on Manage News Categories, the page then left before the school answered: a
// refusal or a missing reply is said all the same (nothing was said, where a success would have
// been), so the user does not leave believing the category was added.
TEST_F(NewsFeedTest, ACategoryAddThatFailsAfterThePageClosedIsStillSaid) {
    enter(true);
    backend.reply(QStringLiteral("getNewsCategory"), ok(Json::array({Json{{"id", 1}, {"name", "Whole School"}}})));
    auto delayed = [](StandInReply r) {
        r.delayMs = 300;
        return r;
    };
    StandInReply timeout;
    timeout.status = 504;
    timeout.body = "<html>Gateway Timeout</html>";
    timeout.contentType = "text/html";
    struct Case {
        const char *name;
        StandInReply answer;
        const char *toast;
    } cases[] = {
        {"refused", delayed(StandInReply::json(refused("A category of that name exists"))),
         "Error: Failed to save category: A category of that name exists"},
        {"no reply in time", delayed(timeout),
         "Error: No reply came in time: the category may have been added. Please check the list before adding it again."},
    };
    for (const Case &k : cases) {
        toaster.shown.clear();
        const StandInReply answer = k.answer;
        backend.replyWith(QStringLiteral("addNewsCategory"), [answer](const StandInRequest &) { return answer; });
        auto *page = new ManageCategoriesPage;
        ASSERT_TRUE(page->isAllowed());
        fireAndForget(page->saveCategory(QStringLiteral("Chess")), "Add category");
        ASSERT_TRUE(testutil::waitUntil([] { return exitSafeClientsBusy(); })); // sent, not answered yet
        delete page; // Back, before the school answers
        EXPECT_TRUE(testutil::waitUntil([&] { return toastTexts().contains(QString::fromUtf8(k.toast)); }, testutil::scaledWaitMs(5000)))
            << k.name << ": " << toastTexts().join("|").toStdString();
    }
    EXPECT_EQ(backend.count(QStringLiteral("addNewsCategory")), 2);
}

// A school name longer than two lines at 800x600 shows two whole lines, the second ending with an
// ellipsis (its second line had its lower half cut off and the third was dropped unmarked); a short
// one shows whole, and a screen reader and the tool tip have the whole name.
TEST_F(NewsFeedTest, ContactSchoolNameShowsTwoWholeLinesAtMost) {
    start();
    backend.reply(QStringLiteral("getChannelInfo"), ok(Json::array({Json{{"Email", "office@sample.school"}}})));
    const QString longName = QStringLiteral("Hoërskool Jan van Riebeeck en Laerskool Annemarie-Christina van der Westhuizen Gedenkskool "
                                            "vir Jongmense, Gqeberha en Pietermaritzburg Plaaslike Gemeenskappe");
    for (const QString &full : {longName, QStringLiteral("Sample School")}) {
        auto &channels = Di::find<ChannelController>();
        ChannelsModel school = channels.selectedChannel.get();
        school.SchoolName = full;
        channels.selectedChannel.set(school);
        ContactUsPage page;
        page.resize(800, 600);
        page.show();
        EXPECT_TRUE(testutil::waitForAnswers());
        auto *name = page.findChild<QLabel *>(QStringLiteral("contactSchoolName"));
        ASSERT_TRUE(name);
        const QStringList lines = name->text().split(QLatin1Char('\n'));
        const bool cut = full == longName;
        EXPECT_EQ(lines.size(), cut ? 2 : 1) << name->text().toStdString();
        EXPECT_EQ(lines.last().endsWith(QStringLiteral("…")), cut) << name->text().toStdString();
        EXPECT_TRUE(full.startsWith(QString(lines.join(QLatin1Char(' '))).chopped(cut ? 1 : 0).trimmed()));
        const QFontMetrics fm(name->font());
        for (const QString &line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), name->contentsRect().width()) << line.toStdString();
        EXPECT_GE(name->height(), int(lines.size()) * fm.lineSpacing()) << "the lines shown are cut off";
        EXPECT_EQ(name->accessibleName(), full);
    }
}

// The category chosen in the news editor renamed meanwhile (on Manage News Categories, opened from
// the editor) stays chosen and shows under its new name: the box said "Please select", as if the
// article had no category.
TEST_F(NewsFeedTest, TheEditorsCategoryRenamedMeanwhileStaysShown) {
    auto &c = enter(true);
    auto page = std::make_unique<AddNewsPageImproved>();
    page->resize(1000, 700);
    page->show();
    QComboBox *combo = page->findChild<KDropDown *>(QStringLiteral("categoryDropDown"))->combo();
    const int sport = combo->findText(QStringLiteral("Sport"));
    ASSERT_GE(sport, 0);
    combo->setCurrentIndex(sport);
    emit combo->activated(sport);
    ASSERT_TRUE(page->selectedCategory());
    ASSERT_EQ(page->selectedCategory()->id, 3);
    c.newsCategories.set({NewsCategory{1, QStringLiteral("Whole School")}, NewsCategory{3, QStringLiteral("Sport and Culture")}});
    EXPECT_EQ(combo->currentText(), QStringLiteral("Sport and Culture"));
    ASSERT_TRUE(page->selectedCategory());
    EXPECT_EQ(page->selectedCategory()->id, 3);
    EXPECT_EQ(page->selectedCategory()->name, QStringLiteral("Sport and Culture"));
}

// The picture viewer, which takes the keyboard when it opens, says what it is and its keys to a
// screen reader (it was an unnamed area), and a picture zoomed in from the keyboard pans with the
// arrow keys as well (the mouse alone could reach its other parts).
TEST_F(NewsFeedTest, ThePictureViewerIsNamedAndPansFromTheKeyboard) {
    start();
    NewsImageViewerPage page(QStringLiteral("http://127.0.0.1:9/news/a.jpg"));
    page.resize(400, 300);
    page.show();
    EXPECT_TRUE(testutil::waitForAnswers());
    EXPECT_EQ(page.accessibleName(), QStringLiteral("Picture viewer"));
    EXPECT_TRUE(testutil::accessibilityProblems(&page).isEmpty()) << testutil::accessibilityProblems(&page).join("\n").toStdString();
    QTest::keyClick(&page, Qt::Key_Plus);
    QTest::keyClick(&page, Qt::Key_Plus);
    EXPECT_GT(page.zoom(), 1.5);
    QCoreApplication::processEvents();
    auto *area = page.findChild<QScrollArea *>();
    ASSERT_TRUE(area);
    ASSERT_GT(area->horizontalScrollBar()->maximum(), 0);
    ASSERT_GT(area->verticalScrollBar()->maximum(), 0);
    QTest::keyClick(&page, Qt::Key_Right);
    QTest::keyClick(&page, Qt::Key_Down);
    EXPECT_GT(area->horizontalScrollBar()->value(), 0);
    EXPECT_GT(area->verticalScrollBar()->value(), 0);
    QTest::keyClick(&page, Qt::Key_Left);
    QTest::keyClick(&page, Qt::Key_Up);
    EXPECT_EQ(area->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
}

// A picture or PDF tile is said with its article's title, as a voice note's button is: two
// articles' tiles of one file name ("photo.jpg", "letter.pdf") were said alike, so a screen reader
// moving through the feed could not tell whose picture or letter it would open.
TEST_F(NewsFeedTest, MediaTilesSayWhichArticleTheyBelongTo) {
    start();
    auto rows = std::make_unique<QWidget>();
    auto *l = new QVBoxLayout(rows.get());
    for (const char *title : {"Sports day", "Choir"}) {
        NewsModel a;
        a.title = QString::fromUtf8(title);
        a.images = QStringList{QStringLiteral("photo.jpg")};
        a.pdfs = QStringList{QStringLiteral("letter.pdf")};
        l->addWidget(new NewsMediaBlock(a, false, false, {}, rows.get()));
    }
    QStringList names;
    for (const char *tile : {"newsImageTile", "newsPdfTile"})
        for (QWidget *w : rows->findChildren<QWidget *>(QString::fromLatin1(tile)))
            names << w->accessibleName();
    EXPECT_EQ(names, (QStringList{"Picture photo.jpg of Sports day", "Picture photo.jpg of Choir", "PDF letter.pdf of Sports day",
                                  "PDF letter.pdf of Choir"}));
    rows->show();
    EXPECT_TRUE(testutil::alikeNamedControls(rows.get()).isEmpty()) << testutil::alikeNamedControls(rows.get()).join("\n").toStdString();
}

// A long category name chosen at 800x600 is cut with an ellipsis in the header's chip: held whole,
// it made the feed wider than the window and pushed the category menu and the options out of it.
// A screen reader hears the whole name; a short one shows whole.
TEST_F(NewsFeedTest, ALongCategoryNameKeepsTheHeaderInTheWindow) {
    auto &c = enter(true);
    const QString longName = QStringLiteral("Sport and Extra-Mural Activities for the Senior Phase, Grades 10 to 12 (Hostel learners)");
    c.newsCategories.set({NewsCategory{1, QStringLiteral("Whole School")}, NewsCategory{3, longName}, NewsCategory{4, QStringLiteral("Drama")}});
    backend.reply(QStringLiteral("getDriveLink"), ok(Json{{"drive_url", "https://docs.example.org/school"}}));
    NewsDetailsImproved *f = open(800);
    ASSERT_TRUE(testutil::waitUntil([f] { return f->findChild<QWidget *>(QStringLiteral("newsDocuments")) != nullptr; }));
    struct Case {
        int category;
        QString name;
        bool cut;
    } cases[] = {{3, longName, true}, {4, QStringLiteral("Drama"), false}};
    for (const Case &k : cases) {
        f->chooseCategoryId(k.category);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(testutil::waitForAnswers());
        QWidget *header = f->findChild<QWidget *>(QStringLiteral("newsHeader"));
        auto *chip = header->findChild<QLabel *>(QStringLiteral("newsModeChip"));
        auto *options = header->findChild<QWidget *>(QStringLiteral("newsOptions"));
        auto *menu = header->findChild<QWidget *>(QStringLiteral("newsCategoryMenu"));
        ASSERT_TRUE(chip && options && menu) << k.category;
        EXPECT_EQ(f->width(), 800) << k.category;
        EXPECT_LE(options->mapTo(f, QPoint(options->width(), 0)).x(), f->width()) << k.category;
        EXPECT_LE(menu->mapTo(f, QPoint(menu->width(), 0)).x(), f->width()) << k.category;
        EXPECT_EQ(chip->text().endsWith(QStringLiteral("…")), k.cut) << chip->text().toStdString();
        if (!k.cut) {
            EXPECT_EQ(chip->text(), k.name);
        }
        EXPECT_EQ(chip->accessibleName(), k.name);
    }
}

// A title that is one run no line can break at (a long file name) is broken inside it: the card
// stays in the window, at 800x600 and 1920x1080, and every line of the title is shown.
TEST_F(NewsFeedTest, ALongUnbrokenTitleKeepsTheCardInTheWindow) {
    auto &c = enter(true);
    const QString name = QStringLiteral("Grade_10_Mathematics_Term_2_Examination_Timetable_and_Venues_FINAL_v3.pdf");
    QList<NewsModel> list = news_feed_test_detail::articles(2);
    list[0].title = name;
    c.gNewsChannels.set(list);
    for (const QSize window : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(window.width());
        NewsDetailsImproved *f = open(window.width());
        f->resize(window);
        ASSERT_TRUE(testutil::waitUntil([f] { return f->builtCards().size() == 2; }));
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(f->width(), window.width());
        for (NewsCard *card : f->builtCards()) {
            EXPECT_LE(card->mapTo(f, QPoint(card->width(), 0)).x(), f->width()) << card->article().title.toStdString();
            auto *title = card->findChild<QLabel *>(QStringLiteral("newsTitle"));
            ASSERT_TRUE(title);
            EXPECT_GE(title->height(), title->heightForWidth(title->width()));
        }
        EXPECT_EQ(testutil::cutTexts(f).join("\n").toStdString(), "");
    }
}

// The card's dates are written in the language its labels are in, the language chosen being set
// as the program sets it: the locale and the kit's language together.
TEST_F(NewsFeedTest, CardDatesAreWrittenInTheChosenLanguage) {
    const NewsModel article = NewsModel::fromJson(parseJson(R"({"title":"T","publishingDate":"2027-02-01 12:00:00","date":"2027-03-05 12:00:00"})"));
    struct Case {
        const char *code;
        KitEnv::Language language;
        const char *published, *until;
    } cases[] = {
        {"en", KitEnv::Language::English, "Published: February 1, 2027", "Until: March 5, 2027"},
        {"af", KitEnv::Language::Afrikaans, "Gepubliseer: 1 Februarie 2027", "Tot: 5 Maart 2027"},
        {"zu", KitEnv::Language::Zulu, "Kushicilelwe: Februwari 1, 2027", "Kuze kube: Mashi 5, 2027"},
    };
    const QLocale before;
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    for (const Case &k : cases) {
        SCOPED_TRACE(k.code);
        QLocale::setDefault(QLocale(QString::fromLatin1(k.code)));
        KitEnv::setLanguageProvider([l = k.language] { return l; });
        NewsCard card(article, {}, false, false, false, {});
        card.resize(700, 300);
        card.show();
        QStringList shown;
        for (QLabel *l : card.findChildren<QLabel *>())
            shown << l->text();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(k.published))) << shown.join(" | ").toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(k.until))) << shown.join(" | ").toStdString();
        card.resize(500, 300); // the compact box: the end date alone
        EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("newsCompactDate"))->text(),
                  QString::fromUtf8(k.until).section(QStringLiteral(": "), 1));
    }
}

// A language switch made while the news list is open (the home screen's first tab) renames its
// News/Calendar toggle and writes the cards' dates and their words in the new language, the locale
// following the switch as the program makes it.
TEST_F(NewsFeedTest, OpenListFollowsALanguageSwitch) {
    auto &c = enter(false);
    NewsModel a = NewsModel::fromJson(parseJson(R"({"ID":"1","title":"T","message":"M","category":"3","publishingDate":"2027-02-01 12:00:00","date":"2027-03-05 12:00:00"})"));
    c.gNewsChannels.set({a});
    auto &loc = Di::putPermanent<LocalizationController>();
    ASSERT_TRUE(testutil::waitUntil([&] { return loc.startupDone(); }, testutil::scaledWaitMs(8000)));
    const QLocale before;
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    QObject follower;
    QObject::connect(&loc.appliedLocale, &Notifier::changed, &follower, [&loc] { QLocale::setDefault(loc.appliedLocale.get()); });
    KitEnv::setLanguageProvider([&loc] {
        switch (loc.appliedLocale.get().language()) {
        case QLocale::Afrikaans: return KitEnv::Language::Afrikaans;
        case QLocale::Zulu: return KitEnv::Language::Zulu;
        default: return KitEnv::Language::English;
        }
    });
    NewsDetailsImproved *f = open();
    ASSERT_TRUE(testutil::waitUntil([f] { return !f->builtCards().isEmpty(); }));
    const auto toggle = [f] {
        auto *b = f->findChild<QPushButton *>(QStringLiteral("newsToggleNews"));
        return b ? b->text() : QString();
    };
    const auto cardTexts = [f] {
        QStringList out;
        for (NewsCard *card : f->builtCards())
            for (QLabel *l : card->findChildren<QLabel *>())
                if (l->isVisibleTo(card))
                    out << l->text();
        return out;
    };
    const struct {
        QLocale::Language language;
        const char *toggle, *published;
    } cases[] = {
        {QLocale::Afrikaans, "Nuus", "Gepubliseer: 1 Februarie 2027"},
        {QLocale::Zulu, "Izindaba", "Kushicilelwe: Februwari 1, 2027"},
        {QLocale::English, "News", "Published: February 1, 2027"},
    };
    for (const auto &k : cases) {
        loc.appliedLocale.set(QLocale(k.language));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the header built before
        EXPECT_EQ(toggle().toStdString(), k.toggle);
        EXPECT_TRUE(cardTexts().contains(QString::fromUtf8(k.published))) << cardTexts().join(" | ").toStdString();
    }
}

// Manage Categories stands in the shared page frame: the app bar's title and back arrow, the
// round Add button floating over the body, and the list built again inside the body rather than
// in place of it (the frame keeps pointers to its body).
TEST_F(NewsFeedTest, ManageCategoriesStandsInTheSharedAppBar) {
    enter(true);
    backend.reply(QStringLiteral("getNewsCategory"), ok(Json::array({Json{{"id", 1}, {"name", "General"}}, Json{{"id", 3}, {"name", "Sport"}}})));
    ManageCategoriesPage page;
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(testutil::waitUntil([&page] { return page.findChildren<QWidget *>(QStringLiteral("categoryRow")).size() == 2; }));
    EXPECT_TRUE(testutil::waitForAnswers());
    auto *bar = page.findChild<CustomAppBar *>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->titleLabel()->text(), QStringLiteral("Manage News Categories"));
    EXPECT_EQ(page.findChild<QAbstractButton *>(QStringLiteral("backButton")), bar->leftButton());
    auto *add = page.findChild<QPushButton *>(QStringLiteral("addCategoryButton"));
    ASSERT_TRUE(add && bar->scrollArea());
    EXPECT_EQ(add->parentWidget(), bar); // floating over the frame, not a row under the list
    EXPECT_TRUE(bar->rect().contains(add->geometry())) << add->geometry().x() << "," << add->geometry().y();
    QWidget *body = bar->scrollArea()->widget();
    fireAndForget(page.loadCategories(true), QStringLiteral("Categories"));
    EXPECT_TRUE(testutil::waitForAnswers());
    QCoreApplication::processEvents();
    ASSERT_EQ(page.findChildren<QWidget *>(QStringLiteral("categoryRow")).size(), 2);
    EXPECT_EQ(bar->scrollArea()->widget(), body);
    const QList<QWidget *> lists = page.findChildren<QWidget *>(QStringLiteral("categoryList"));
    ASSERT_EQ(lists.size(), 1);
    EXPECT_TRUE(body->isAncestorOf(lists.first()));
}

// A category named with one long run (a file name) keeps its row's Edit and Delete in the window.
TEST_F(NewsFeedTest, ALongUnbrokenCategoryNameKeepsItsButtonsInTheWindow) {
    enter(true);
    const QString name = QStringLiteral("Grade_10_Mathematics_Term_2_Examination_Timetable_and_Venues_FINAL_v3.pdf");
    backend.reply(QStringLiteral("getNewsCategory"), ok(Json::array({Json{{"id", 1}, {"name", name}}, Json{{"id", 3}, {"name", "Sport"}}})));
    for (const QSize window : {QSize(800, 600), QSize(1920, 1080)}) {
        SCOPED_TRACE(window.width());
        ManageCategoriesPage page;
        page.resize(window);
        page.show();
        ASSERT_TRUE(testutil::waitUntil([&page] { return page.findChildren<QWidget *>(QStringLiteral("categoryRow")).size() == 2; }));
        EXPECT_TRUE(testutil::waitForAnswers());
        auto *scroll = page.findChild<QScrollArea *>();
        ASSERT_TRUE(scroll);
        const QList<QPushButton *> buttons = page.findChildren<QPushButton *>(QRegularExpression(QStringLiteral("^(edit|delete)Category$")));
        EXPECT_EQ(buttons.size(), 4);
        for (QPushButton *b : buttons)
            EXPECT_LE(b->mapTo(scroll->viewport(), QPoint(b->width(), 0)).x(), scroll->viewport()->width()) << b->accessibleName().toStdString();
        EXPECT_EQ(testutil::cutTexts(&page).join("\n").toStdString(), "");
    }
}

// Two reads of the follow choices out at once (two flips without a reply in time each read them
// again): the older one, answered last, does not put back the choices read before the newer one.
TEST_F(NewsFeedTest, AnOlderReadOfTheFollowChoicesAnsweredLastChangesNothing) {
    auto &c = enter(false);
    c.newsCategories.set({NewsCategory{1, QStringLiteral("Whole School")}, NewsCategory{3, QStringLiteral("Sport")}});
    NewsNotificationSettings page;
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    int asked = 0;
    backend.replyWith(QStringLiteral("getNewsSubscriptions"), [&asked](const StandInRequest &) {
        // The first read, slow, answers what the school held before; the second, quick, what it holds now.
        const bool first = ++asked == 1;
        StandInReply reply = StandInReply::json(ok(Json::array({Json{{"id", 1}, {"News_cat_id", "3"}, {"Following", first ? "0" : "1"}}})));
        reply.delayMs = first ? 400 : 0;
        return reply;
    });
    fireAndForget(page.loadData(), "older read");
    ASSERT_TRUE(testutil::waitUntil([&] { return asked == 1; }));
    await(page.loadData());
    EXPECT_TRUE(page.isFollowing(3));
    EXPECT_TRUE(testutil::waitForAnswers()); // the older answer lands
    EXPECT_TRUE(page.isFollowing(3));
    EXPECT_FALSE(page.isLoading());
    EXPECT_EQ(c.followedCategoryIds(), QStringList{"3"});
}

// While the categories (Manage Categories) or the follow choices (notification settings) are read,
// each screen shows a progress circle in the middle of its list, said "Loading" to a screen
// reader, and not a line of text; it goes when the answer is in.
TEST_F(NewsFeedTest, CategoryAndFollowScreensShowAProgressCircleWhileTheyRead) {
    enter(true);
    auto slow = [](Json body) {
        return [body](const StandInRequest &) {
            StandInReply r = StandInReply::json(body);
            r.delayMs = 300;
            return r;
        };
    };
    backend.replyWith(QStringLiteral("getNewsCategory"), slow(ok(Json::array({Json{{"id", 1}, {"name", "Whole School"}}}))));
    backend.replyWith(QStringLiteral("getNewsSubscriptions"), slow(ok(Json::array())));
    struct Case {
        const char *name;
        std::function<QWidget *()> make;
        const char *list;
        const char *row;
    };
    const QList<Case> cases{
        {"Manage Categories", [] { return new ManageCategoriesPage; }, "categoryList", "categoryRow"},
        {"Notification settings", [] { return new NewsNotificationSettings; }, "subscriptionList", "subscriptionRow"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<QWidget> page(k.make());
        page->resize(800, 600);
        page->show();
        QCoreApplication::processEvents();
        auto *list = page->findChild<QWidget *>(QString::fromLatin1(k.list));
        ASSERT_TRUE(list);
        const QList<KSmallSpinner *> circles = list->findChildren<KSmallSpinner *>();
        ASSERT_EQ(circles.size(), 1);
        EXPECT_TRUE(circles.first()->isVisibleTo(page.get()));
        EXPECT_EQ(circles.first()->accessibleName(), QStringLiteral("Loading"));
        for (QLabel *label : list->findChildren<QLabel *>())
            EXPECT_FALSE(label->text().startsWith(QStringLiteral("Loading"))) << label->text().toStdString();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->findChildren<QWidget *>(QString::fromLatin1(k.row)).isEmpty(); }));
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_TRUE(page->findChildren<KSmallSpinner *>().isEmpty());
    }
}

// The circle stands in the middle of the room the list will fill, across and down: it stood at
// the top of the list, under the bar (or under the introduction), with the page empty below it.
TEST_F(NewsFeedTest, TheCategoryAndFollowCirclesStandInTheMiddleOfTheListsRoom) {
    enter(true);
    const auto slow = [](Json body) {
        return [body](const StandInRequest &) {
            StandInReply r = StandInReply::json(body);
            r.delayMs = 400;
            return r;
        };
    };
    backend.replyWith(QStringLiteral("getNewsCategory"), slow(ok(Json::array({Json{{"id", 1}, {"name", "Whole School"}}}))));
    backend.replyWith(QStringLiteral("getNewsSubscriptions"), slow(ok(Json::array())));
    const struct {
        const char *name;
        std::function<QWidget *()> make;
        const char *holder; // where the list goes
    } cases[] = {
        {"Manage Categories", [] { return new ManageCategoriesPage; }, "categoryListHolder"},
        {"Notification settings", [] { return new NewsNotificationSettings; }, "subscriptionListHolder"},
    };
    for (const QSize size : {QSize(800, 600), QSize(1920, 1080)})
        for (const auto &k : cases) {
            SCOPED_TRACE(testing::Message() << k.name << " at " << size.width());
            std::unique_ptr<QWidget> page(k.make());
            page->resize(size);
            page->show();
            testutil::drainEvents();
            auto *circle = page->findChild<KSmallSpinner *>();
            ASSERT_TRUE(circle && circle->isVisible());
            auto *body = page->findChild<QScrollArea *>(QStringLiteral("appBarBody"));
            ASSERT_TRUE(body);
            QWidget *view = body->viewport();
            const int top = page->findChild<QWidget *>(QString::fromLatin1(k.holder))->mapTo(view, QPoint(0, 0)).y();
            const QPoint centre = circle->mapTo(view, circle->rect().center());
            EXPECT_NEAR(centre.x(), view->width() / 2, 8);
            EXPECT_NEAR(centre.y(), (top + view->height() - CustomAppBar::kListEndSpace) / 2, 8);
            EXPECT_EQ(body->verticalScrollBar()->maximum(), 0); // nothing to scroll to while it turns
            EXPECT_TRUE(testutil::waitForAnswers());
        }
}

// While the news are read the list shows a progress circle over what is read: in "All Followed"
// mode "Loading news from all followed categories..." and how many categories are followed, for
// one category only "Loading news...".
TEST_F(NewsFeedTest, TheLoadingListSaysWhatIsReadUnderAProgressCircle) {
    auto &c = enter(true);
    c.newsCategories.set({NewsCategory{1, QStringLiteral("Whole School")}, NewsCategory{3, QStringLiteral("Sport")},
                          NewsCategory{4, QStringLiteral("Academics")}, NewsCategory{5, QStringLiteral("Culture")},
                          NewsCategory{6, QStringLiteral("Hostel")}});
    QList<NewsSubscriptionModel> subs;
    for (const char *id : {"1", "3", "4", "6"})
        subs << NewsSubscriptionModel{0, 1001, 77, QString::fromLatin1(id), true, {}, {}};
    subs << NewsSubscriptionModel{0, 1001, 77, QStringLiteral("5"), false, {}, {}};
    c.gNewsChannels.set(news_feed_test_detail::articles(1));
    NewsDetailsImproved *f = open();
    auto *text = f->findChild<QLabel *>(QStringLiteral("newsLoadingText"));
    auto *detail = f->findChild<QLabel *>(QStringLiteral("newsLoadingDetail"));
    auto *circle = f->findChild<KSmallSpinner *>(QStringLiteral("newsLoadingSpinner"));
    ASSERT_TRUE(text && detail && circle);
    struct Case {
        const char *mode;
        const char *text;
        const char *detail; // nullptr: no second line
    };
    const Case cases[] = {
        {"All Followed", "Loading news from all followed categories...", "Fetching from 4 categories"},
        {"Sport", "Loading news...", nullptr},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.mode);
        f->chooseCategory(QString::fromLatin1(k.mode));
        EXPECT_TRUE(testutil::waitForAnswers());
        c.newsSubscriptions.set(subs); // as the school holds them (the stand-in answered none)
        c.isLoading.set(true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(circle->isVisibleTo(f));
        EXPECT_EQ(circle->accessibleName(), QStringLiteral("Loading"));
        EXPECT_TRUE(text->isVisibleTo(f));
        EXPECT_EQ(text->text().toStdString(), k.text);
        EXPECT_EQ(detail->isVisibleTo(f), k.detail != nullptr);
        if (k.detail) {
            EXPECT_EQ(detail->text().toStdString(), k.detail);
        }
        c.isLoading.set(false);
        QCoreApplication::processEvents();
        EXPECT_FALSE(circle->isVisibleTo(f));
    }
}
