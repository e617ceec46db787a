#pragma once
// The page frame nearly every page sits in: a header block (busy bar, title row with the back or
// menu button and the settings menu, tab strip, version line, fixed block), the body (tab pages or
// one scrolling list), the app drawer, and the page's floating action button and bottom bar.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/builders/k_tab_controller.h"

class QLabel;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;
class QBoxLayout;
class KBusyBar;

struct CustomAppBarOptions {
    QString version;                           // "Version: " + version under the title row
    std::optional<QList<KTabEntry>> topTabs;   // the page's tabs
    KTabController *topTabController = nullptr; // owned by the page; length = number of tabs
    std::optional<QList<QWidget *>> children;  // the body as one scrolling list (no tabs)
    QList<QList<QWidget *>> childrenFixed;     // only the first list is shown, fixed under the header
    std::function<void()> leftActionFunction;  // replaces going back
    char16_t leftActionIcon = 0;               // 0: white back arrow
    QString leftActionName;                    // what the left button is read as when its action does not go back
    std::function<void()> logOutPressed;       // the settings menu's sign-out action
    bool showOptionsMenu = false;              // the left button becomes the menu button
    QWidget *optionMenu = nullptr;             // replaces the settings menu
    QWidget *bottomNavigationBar = nullptr;
    QWidget *floatingActionButton = nullptr;
    Qt::Alignment alignBody = Qt::AlignTop | Qt::AlignHCenter;
    bool compactMode = false;
    bool keepTitleRow = false;                 // an empty title still gets the title row (back button, settings menu)
};

class CustomAppBar : public QWidget {
    Q_OBJECT
public:
    explicit CustomAppBar(const QString &title, CustomAppBarOptions options = {}, QWidget *parent = nullptr);

    // The room left after the last of the children in list mode.
    static constexpr int kListEndSpace = 100;

    // Preferred height of the frame used as a top bar: 88 compact, 104 otherwise.
    int preferredHeight() const { return m_o.compactMode ? 88 : 104; }
    bool isNarrow() const;
    int bodySideMargin() const;
    int titleFontSize() const;
    int pageColumnWidth() const;

    // Parts a page or a test reaches.
    QWidget *headerBlock() const { return m_header; }
    KBusyBar *busyBar() const { return m_busy; }
    QWidget *titleRow() const { return m_titleRow; }
    QLabel *titleLabel() const { return m_title; }
    QWidget *leftButton() const { return m_left; }
    QWidget *rightCell() const { return m_right; }
    QTabBar *tabStrip() const { return m_tabs; }
    QLabel *versionLabel() const { return m_version; }
    QWidget *fixedBlock() const { return m_fixed; }
    QScrollArea *scrollArea() const { return m_scroll; } // list mode: the body list (the page's scroll controller)
    QStackedWidget *tabPages() const { return m_pages; }
    QWidget *drawer() const { return m_drawer; }

    // The left button's action (back, the page's own action, or the menu).
    void pressLeftButton();
    // Whether the plain Back has a page to go back to: one lies below the page this frame is on
    // (dialogs and sheets do not count); for a frame on no page of the stack, any entry below.
    // Without one the Back button does nothing and is shown disabled, out of the Tab order.
    bool canGoBack() const;
    void openDrawer();
    void closeDrawer();
    bool isDrawerOpen() const;
    // Texts of the drawer's entries, in order (dividers and blocks left out).
    QStringList drawerEntryTexts() const;
    // Runs the drawer entry with the given text; false when there is none.
    bool tapDrawerEntry(const QString &text);

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override; // Escape closes the open drawer
    bool focusNextPrevChild(bool next) override; // Tab stays in the open drawer

private:
    void buildHeader();
    void buildBody();
    void buildDrawer();
    void applyWidth();
    void menuAction();
    void updateBackButton();
    QList<QWidget *> drawerFocusables() const;
    QToolButton *addDrawerEntry(QVBoxLayout *lay, const QString &text, const QString &subtitle, char16_t icon,
                                std::function<void()> onTap);

    QString m_titleText;
    CustomAppBarOptions m_o;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QWidget *m_header = nullptr;
    KBusyBar *m_busy = nullptr;
    QWidget *m_titleRow = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_left = nullptr;
    QWidget *m_right = nullptr;
    QTabBar *m_tabs = nullptr;
    QLabel *m_version = nullptr;
    QWidget *m_fixed = nullptr;
    QWidget *m_bodyBox = nullptr;
    QScrollArea *m_scroll = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_drawer = nullptr;
    QWidget *m_drawerBarrier = nullptr;
    QPointer<QWidget> m_focusBeforeDrawer;
    QList<QPair<QString, std::function<void()>>> m_drawerEntries;
    QList<KTabEntry> m_tabEntries;
    bool m_lastNarrow = false;
};

// The 5-pixel busy bar: moving blue on an orange track while busy, invisible (but keeping its
// height) otherwise.
class KBusyBar : public QWidget {
    Q_OBJECT
public:
    explicit KBusyBar(QWidget *parent = nullptr);
    bool isActive() const { return m_active; }
    void setActive(bool on);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_active = false;
    int m_phase = 0;
    class QTimer *m_timer = nullptr;
};
