#pragma once
// The news feed of the selected school, the first tab of the home screen: a header with the
// News/Calendar toggle, the documents link, the mode chip, the category menu and the options;
// the list of article cards (built as they scroll into view) with its loading and empty states;
// a compact bar once the list is scrolled; the sports-hub button and, for news editors, the
// add-news button. The articles live in the news controller; the feed only shows and asks.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/news/news_category.h"
#include "models/news/news_model.h"

class IAudioPlayer;
class NewsCard;
class NewsController;
class QLabel;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

class NewsDetailsImproved : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNarrowBelow = 768;
    static constexpr int kWideFrom = 1024;
    static constexpr int kScrolledAfter = 100;
    static constexpr int kPlaceholderHeight = 220;

    // `selectedNewsCategory`: a category id (decimal text) to open on instead of "All Followed".
    explicit NewsDetailsImproved(std::optional<QString> selectedNewsCategory = std::nullopt, QWidget *parent = nullptr);
    ~NewsDetailsImproved() override;

    // State, for the home screen and tests.
    bool showAllFollowed() const { return m_showAllFollowed; }
    bool showArchived() const { return m_showArchived; }
    bool showCalendar() const { return m_showCalendar; }
    bool isScrolled() const { return m_isScrolled; }
    std::optional<NewsCategory> selectedCategory() const { return m_selectedCategory; }
    QString modeLabel() const;
    QString schoolDocumentsUrl() const { return m_docsUrl; }
    bool isNarrow() const { return width() < kNarrowBelow; }
    bool isMedium() const { return width() >= kNarrowBelow && width() < kWideFrom; }
    // The cards built so far (rows scrolled into view).
    QList<NewsCard *> builtCards() const;
    // The list's rows: the legend (staff), one per article, the empty last row (others). An
    // article's row is made when it first comes into view.
    int rowCount() const;
    QScrollArea *list() const { return m_list; }

    // Actions (also reached through the controls).
    QCoro::Task<> initializeNews();
    QCoro::Task<> refreshNews();
    // F5: the same, with the keyboard brought back to the article whose card had it (the cards
    // are built anew).
    QCoro::Task<> refreshKeepingKeyboard();
    void chooseCategory(const QString &value); // a category's name (the first of that name), or "All Followed"
    void chooseCategoryId(int id);
    void setShowCalendar(bool on);
    QWidget *showOptionsMenu();
    void toggleArchived(bool archived);
    QCoro::Task<> loadSchoolDocumentsUrl();
    void openSchoolDocuments();
    void handleLongPress(const NewsModel &article);
    QWidget *showNewsOptions(const NewsModel &article);
    QCoro::Task<> editNews(NewsModel article);
    QWidget *deleteNews(const NewsModel &article);
    QCoro::Task<> confirmDelete(NewsModel article);
    void openMedia(const QString &url, bool pdf);
    QCoro::Task<> playVoiceNote(QString url);
    // "Failed to play voice note", with the player's reason when it gave one.
    void voiceNoteFailed(const QString &reason);
    QCoro::Task<> addNews();
    // The follow switches; the followed feed loads again when the choices changed there.
    QCoro::Task<> openNotificationSettings();

    static QString allFollowed() { return QStringLiteral("All Followed"); }
    static QString schoolId();

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void buildHeader();
    void rebuildHeaderContent();
    void rebuildBody();
    void rebuildRows();
    void materializeVisible();
    int madeArticleRows() const;
    void makeRowsUpTo(int bottom);
    void setRowsAhead(int count);
    void onScroll(int value);
    void handleEmptyNews();
    void applyDefaultCategory();
    QWidget *categoryMenuButton(bool withAllFollowed);
    QWidget *modeChip();
    // The compact bar's chip follows the mode; the header's chip is rebuilt with the header.
    void refreshMiniBarChip();
    QWidget *optionsButton();
    QCoro::Task<> reloadCurrentView(bool overrideCategory);
    void startLoadForChoice();
    // The header and the load for the mode just chosen.
    void showChoice();
    void placeOverlays();
    // The article row whose card has the keyboard (-1 for none), and the keyboard given to the card
    // of that row (the last one when the list is shorter now), unless it went outside the feed.
    int articleRowWithKeyboard() const;
    void returnKeyboardToRow(int row);
    void updateAddButton();

    NewsController *news() const;

    std::optional<NewsCategory> m_selectedCategory;
    std::optional<QString> m_routeCategory;
    bool m_showArchived = false;
    bool m_showAllFollowed = true;
    bool m_isScrolled = false;
    bool m_showMiniBar = false;
    bool m_emptyNavigationScheduled = false;
    bool m_isInitializing = false;
    bool m_showCalendar = false;
    bool m_layoutNarrow = false;
    bool m_layoutMedium = false;
    QString m_docsUrl;

    QWidget *m_headerBox = nullptr;
    QWidget *m_headerContent = nullptr;
    // What the header content was built from: it is built again only when that changes.
    QString m_headerKey;
    QWidget *m_miniBar = nullptr;
    QLabel *m_miniChip = nullptr;
    QStackedWidget *m_area = nullptr; // list area or calendar notice
    QProgressBar *m_refreshLine = nullptr;
    QLabel *m_notice = nullptr; // the controller's notice: a kept copy (old, unreadable, none), a failed archive read
    QStackedWidget *m_body = nullptr; // loading, list, empty, failed
    class LoadFailedView *m_failed = nullptr; // no articles and the notice says why: the notice, with Retry
    QLabel *m_loadingText = nullptr;
    QLabel *m_loadingDetail = nullptr;
    QScrollArea *m_list = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<QWidget *> m_rows;       // the legend, then the articles' rows made so far: placeholders become cards
    QWidget *m_rest = nullptr;     // the height of the articles' rows not made yet
    QWidget *m_lastRow = nullptr;
    QList<NewsModel> m_rowArticles; // the article of each article row
    int m_firstArticleRow = 0;
    QWidget *m_addButton = nullptr;
    QWidget *m_sportsButton = nullptr;
    std::shared_ptr<IAudioPlayer> m_player;
    QPointer<QWidget> m_optionsSheet; // open sheets and dialog, closed by their actions
    QPointer<QWidget> m_deleteDialog;
};
