#pragma once
// The ready-made page for long backend lists: the page frame with a debounced search field,
// optional list switches and extra tabs, pages of 20 loaded as the user scrolls to the end, the
// busy, end-of-list and empty states, and reloads requested from elsewhere in the application.
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <qcoro/qcorotask.h>

#include "widgets/builders/k_tab_controller.h"

class ClockTimer;
class ColumnBuilder;
class CustomAppBar;
class KTextController;
class LoadFailedView;
class QScrollArea;
class QVBoxLayout;

// Fetches one page of list `listIndex`: (page size 20, page index from 0, search text, list index).
// Nothing (not an empty list) when the page could not be read: the page then says so with Retry.
using KPageLoader =
    std::function<QCoro::Task<std::optional<QVariantList>>(int pageSize, int pageIndex, QString search, int listIndex)>;
// Draws record `index` of the records shown.
using KPageItemBuilder = std::function<QWidget *(int index, const QVariantList &records)>;

// A block under the search row: its maximum height (-1: default height and no Details switch;
// 0: unlimited) and its parts.
struct KUnderneathBlock {
    int maxHeight = -1;
    QList<QWidget *> parts;
};

struct KPaginationOptions {
    QString renameSearch = QStringLiteral("Search");
    std::optional<QList<KTabEntry>> topTabs;
    bool removeSearchInsert = false;
    std::function<void(int)> onTabChanges;
    QStringList tabsUnderSearch;
    bool removeSearch = false;
    bool removeSuffixIcon = false;
    std::optional<KUnderneathBlock> underNeathSearch;
    std::optional<KUnderneathBlock> underNeathAll;
    QWidget *addFirst = nullptr;
    bool displayRows = false;
    QWidget *optionMenu = nullptr;
};

class KPagiantionWithCustomAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageSize = 20;
    static constexpr int searchDelayMs = 1000;
    static constexpr int loadAheadPx = 300;

    KPagiantionWithCustomAppBar(QList<KPageLoader> loaders, QList<KPageItemBuilder> itemBuilders, const QString &title,
                                KPaginationOptions options = {}, QWidget *parent = nullptr);
    ~KPagiantionWithCustomAppBar() override;

    // The search field's controller, shared by every paged page.
    static KTextController &onSearchEditing();
    static int listLastChosen();

    const QVariantList &records() const { return m_records; }
    bool isFirstLoadRunning() const { return m_firstLoad; }
    bool isNextPageLoading() const { return m_nextLoading; }
    bool hasMore() const { return m_hasMore; }
    int pageIndex() const { return m_pageIndex; }
    int currentList() const { return m_list; }
    QString searchText() const { return m_search; }
    // "You have fetched all of the content", "No content found", or empty while more may come
    // (or while a page could not be read, or is still being read).
    QString endNotice() const;
    // A search typed, waiting for the pause before its first page is asked for.
    bool isSearchWaiting() const;
    // The page that could not be read (0: the first, or a reload), or -1.
    int failedPage() const { return m_failedPage; }
    // Its message and Retry, while one is shown.
    LoadFailedView *loadFailedView() const;
    CustomAppBar *frame() const { return m_frame; }
    QScrollArea *recordsScrollArea() const;
    KTabController *tabController() const { return m_tabCtrl; }

    // The search handling of a text change (also bound to the shared field).
    void onSearchChanged(const QString &text);
    // Switches to list i (tabsUnderSearch) and loads its first page at once.
    void switchList(int i);
    // Honours pending reload requests (refreshList, this page's title in pagesToRefresh).
    void checkReloadRequests();
    // Reads the list shown again from its first page, the search cleared.
    void reload() { switchList(m_list, true); }
    // The scroll listener: asks for the next page near the end.
    void onScrolled();

protected:
    void showEvent(QShowEvent *) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // Page 0 into the records, and the next page onto them. A reply counts only while no newer
    // search, list switch or reload has started since its call: an older one changes nothing.
    QCoro::Task<> firstLoad();
    // `filling`: asked for because the rows shown stop short of the view's end (see fillView).
    QCoro::Task<> nextPage(bool override, bool filling = false);
    void onTimer();
    void render();
    QWidget *buildFixedBlock();
    void switchList(int i, bool force);
    // Asks for the next page once the rows are laid out when they do not reach 300 px past the
    // view's end: a list that does not fill its view has nothing to scroll to the end.
    void fillView();
    void fillViewIn(int tries); // looks again later while the rows are not shown yet
    // Retry of the page that could not be read.
    void retryFailed();
    // The row (and its control) the keyboard is on, and giving it back to the rows built again.
    std::pair<int, int> rowOf(const QWidget *focus) const;
    void noteRowKeyboard();
    void restoreRowKeyboard();

    QList<KPageLoader> m_loaders;
    QList<KPageItemBuilder> m_builders;
    QString m_title;
    KPaginationOptions m_o;
    CustomAppBar *m_frame = nullptr;
    KTabController *m_tabCtrl = nullptr;
    QWidget *m_recordsArea = nullptr;
    QVBoxLayout *m_recordsLayout = nullptr;
    QScrollArea *m_listTabScroll = nullptr;
    QWidget *m_fixedBlock = nullptr;
    QWidget *m_details = nullptr;
    ClockTimer *m_timer = nullptr;
    QVariantList m_records;
    int m_recordsList = -1; // the list the records were read from
    quint64 m_recordsVersion = 0; // bumped when the records are replaced or emptied (not when a page is added)
    // The rows shown, for which list and records.
    QPointer<ColumnBuilder> m_items;
    int m_itemsList = -1;
    quint64 m_itemsVersion = 0;
    int m_list = 0;
    int m_pageIndex = 0;
    bool m_firstLoad = true;
    bool m_hasMore = true;
    bool m_lastPageFull = false; // the last page read held pageSize records or more
    bool m_nextLoading = false;
    bool m_searchPending = false;
    int m_failedPage = -1; // the page whose read failed, asked for again only by Retry
    QPointer<LoadFailedView> m_failedView;
    quint64 m_generation = 0; // restarts of the list so far (each search, list switch or reload)
    QString m_search;
    QList<QPointer<QWidget>> m_tabButtons;
    // The keyboard on a row when the rows are built again (a reload, a failed reload): the same
    // row of the same list takes it back, by its place and its control's place in the row.
    struct RowKey {
        int list = -1, row = -1, control = -1; // control -1: the row itself
        bool covered = false;                   // noted while a dialog or page lay over this one
    };
    RowKey m_lastRowKey; // the row control last given the keyboard, kept while a page covers this one
    RowKey m_rowKey;     // waiting for the rows built again
};
