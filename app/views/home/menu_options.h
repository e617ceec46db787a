#pragma once
// The server-driven menu as coloured tiles: every category of the selected school's menu with
// its entries ("/MenuOptionsIcons" and the home screen's Menu tab), or the children of one entry
// ("/MenuOptions", opened from the drawer; opened by its route with no entry chosen, it says so and
// offers the drawer). Checks the role before it opens an entry.
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "models/home/menu_model.h"
#include "widgets/utils/grid_arrows.h"

class QGridLayout;
class QLineEdit;
class QVBoxLayout;
class MenuGrid;

class MenuOptions : public QWidget {
    Q_OBJECT
public:
    MenuOptions(bool allMenus, bool embedded, QWidget *parent = nullptr);

    // Opens an entry when the selected school's role may: the denied or relink pop-up otherwise.
    static void onPress(const MenuModel &entry);
    // Whether the selected school's role may open the entry; when not, shows the denied or relink
    // pop-up and answers false.
    static bool mayOpen(const MenuModel &entry);
    // Opens a granted entry's page; "Navigation Error" when the route table has no such page.
    static void openGranted(const MenuModel &entry);
    // Records the tapped entry in the "menu" strip of recent actions.
    static void trackMenuAction(const MenuModel &entry);
    // Replays a recent action through the permission check; nothing when no entry matches.
    static void onRecentMenuActionTap(const QString &actionId);
    // Whether the signed-in user is one of the "reward_coin_users" setting's user ids.
    static bool showsRewardCoinTile();

    QLineEdit *searchField() const;
    // The category sections shown, by name, in order.
    QStringList sectionNames() const;
    // The tiles' labels, in order.
    QStringList tileLabels() const;

private:
    // What the tiles are made from; a change notice that leaves it as it was keeps the tiles, so
    // keyboard focus and the scroll position stay where they were.
    struct Shown {
        Json entries; // the entries' stored forms: QList cannot compare a type that holds itself
        bool rewardCoin = false;
        bool unread = false; // the menu could not be read and nothing stands in for it
        bool loading = false; // the menu is being read and nothing stands in for it meanwhile
        int language = 0;
        bool operator==(const Shown &) const = default;
    };
    Shown shown() const;
    void rebuildIfChanged();
    void rebuild();
    // Up from a section's first row, Down from its last: the keyboard goes on to the row in
    // `column` of the section above or below (to its header while it is closed); false at the
    // first or last section.
    bool moveAcross(const QWidget *from, bool down, int column);

    bool m_allMenus;
    bool m_embedded;
    QString m_search;
    QVBoxLayout *m_sections = nullptr;
    QWidget *m_banner = nullptr;
    class RecentActionsWidget *m_recent = nullptr;
    class CustomInputBar *m_searchBar = nullptr;
    class CustomAppBar *m_frame = nullptr; // the page's frame, with the drawer (none in the home tab)
    QList<QPointer<QWidget>> m_sectionWidgets;
    QSet<QString> m_collapsed; // sections the user closed, by name: kept closed when the page is rebuilt
    Shown m_shown;
};

// Tiles laid out in as many columns as the window's width allows.
class MenuGrid : public QWidget {
    Q_OBJECT
public:
    explicit MenuGrid(QWidget *parent = nullptr);
    void addTile(QWidget *tile);
    int columns() const { return m_columns; }
    QList<QWidget *> tiles() const { return m_tiles; }
    // Where Up from the first row and Down from the last go (the page scrolls while none is set).
    void setBeyond(GridArrows::Beyond beyond) { m_beyond = std::move(beyond); }
    // The keyboard to the tile in `column` of the first or last row.
    bool focusRow(bool first, int column) { return GridArrows::focusRow(m_tiles, m_columns, first, column); }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void relayout();
    QGridLayout *m_grid;
    QList<QWidget *> m_tiles;
    QList<QWidget *> m_fillers; // empty cells of a grid with fewer tiles than columns
    int m_columns = 0;
    GridArrows::Beyond m_beyond;
};
