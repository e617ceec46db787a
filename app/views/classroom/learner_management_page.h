#pragma once
// The staff screen for all learners of the school ("/LearnerManagementPage"): the learners page
// by page with a search (and an optional search term from the route), status colours, one
// selected learner, the learner's sheet on a long press, the scanned or typed code lookup, adding
// and removing learners, the list-view switch, and one tab per class type in which a teacher and
// a class are chosen or a class is created.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/learners/learners_modal.h"
#include "widgets/utils/write_in_flight.h"

class LearnerGridView;
class LearnerManagement;
class ListEndFill;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;
class KDropDown;
class LoadFailedView;
class ClockTimer;

class LearnerManagementPage : public QWidget {
    Q_OBJECT
public:
    explicit LearnerManagementPage(Json arguments = Json(), QWidget *parent = nullptr);

    // What a long press opens for the learner (the learner sheet when one is installed, else the
    // learner dialog).
    using SheetOpener = std::function<void(const LearnersModal &)>;
    static void setSheetOpener(SheetOpener opener);

    LearnerManagement *management() const { return m_work; }
    LearnerGridView *grid() const { return m_grid; }
    QTabBar *tabs() const { return m_tabs; }
    QLineEdit *searchField() const { return m_searchField; }
    bool hasMore() const { return m_hasMore; }
    bool isLoadingPage() const { return m_loadingPage; }
    int pageIndex() const { return m_page; }
    // The line under the list: the end of the list, or why learners could not be loaded (then
    // with Retry).
    QString endText() const;
    LoadFailedView *loadFailed() const { return m_loadFailed; }

    QCoro::Task<> firstPage();
    // A first page read elsewhere (after adding or removing a learner, without a search): shown
    // in place of the list, the search emptied.
    void showFirstPage(const QList<LearnersModal> &page);
    // The first page read after adding or removing a learner could not be had: the learners shown
    // stay (without the one removed, when one was) under the failure, and Retry reads them again.
    void showReloadFailed(const QString &removedId = QString());
    QCoro::Task<> nextPage();
    void onTap(int row);
    QCoro::Task<> onLongPress(int row);
    // The scanner closed with a code (or a code was typed).
    QCoro::Task<> lookupCode(QString code);
    void openScanner();
    void openAddLearnerDialog();
    void openRemoveLearnerDialog();
    void openOptions();
    void setListView(bool rows);
    void openAddClassPopup(int tab);
    QCoro::Task<> done();

protected:
    void showEvent(QShowEvent *e) override;

private:
    // A page of the list answered after a sign-out or a change of school: dropped, with Retry.
    void showLateListDropped();
    void rebuildTabs();
    QWidget *typeTab(int index);
    void refreshMenu();
    void applyFirstPage(const QList<LearnersModal> &page);
    // Why the list is not whole, with Retry running `retry`; a null message hides it.
    void showLoadFailure(const QString &message, std::function<void()> retry = {});

    LearnerManagement *m_work;
    QVBoxLayout *m_main = nullptr;
    QWidget *m_loadingScreen = nullptr;
    QWidget *m_ready = nullptr;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLineEdit *m_searchField = nullptr;
    LearnerGridView *m_grid = nullptr;
    QLabel *m_end = nullptr;
    LoadFailedView *m_loadFailed = nullptr;
    std::function<void()> m_retry;
    QToolButton *m_menuButton = nullptr;
    ClockTimer *m_searchTimer = nullptr;
    QString m_search;
    QString m_shownSearch; // the search the learners in the list were read for
    bool m_searchWhenShown = false; // a search came due while another page was on top
    // Every learner shown, in order, in one list: what the classroom controller holds of them.
    QList<LearnersModal> m_held;
    int m_page = 0;
    bool m_hasMore = true;
    bool m_loadingPage = false;
    // While the list's end is in sight and there are more learners, the next page is asked for:
    // a list the learners shown do not fill (a tall window) has no scroll to ask for it.
    ListEndFill *m_fill = nullptr;
    int m_generation = 0;
    QString m_className;
    QList<QPointer<KDropDown>> m_classDrops;
    QList<std::function<void()>> m_teacherPickerResets; // one per class-type tab
    WriteInFlight m_removing; // a learner's removal from the school, while it is out
};
