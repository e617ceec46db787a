#pragma once
// The drawer's list of the selected school's menu entries, sorted by name: an entry that names
// a page opens it; an entry that groups others opens the menu page on it. Follows the school
// controller; a 50-pixel blank while no menu is loaded.
#include <QWidget>

#include "core/json.h"

class QVBoxLayout;

class DrawerMenuList : public QWidget {
    Q_OBJECT
public:
    explicit DrawerMenuList(QWidget *parent = nullptr);
    QStringList entryTexts() const;

private:
    // What the list shows: the entries and whether the read failed.
    Json shown() const;
    void rebuildIfChanged();
    void rebuild();
    QVBoxLayout *m_list;
    Json m_shown;
};
