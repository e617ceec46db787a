#pragma once
// The grid of a home panel's items: a tinted rounded icon box above the label, 4 columns on a
// window wider than 600 pixels, else 3. The selected tile wears the selected colours and a bold
// accent label. Tiles are buttons: Tab reaches them, Enter and Space press them; a double click
// presses a tile once.
#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <functional>

#include "models/home/panel_item_type.h"
#include "widgets/utils/keyboard_keeper.h"

class QGridLayout;
class QLabel;

class PanelTile : public QAbstractButton {
    Q_OBJECT
public:
    PanelTile(PanelItemType::Panel panel, ItemType type, const QString &label, QWidget *parent = nullptr);
    ItemType type() const { return m_type; }
    QString label() const { return m_label; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    PanelItemType::TileLook look() const { return PanelItemType::tileLook(m_panel, m_type, m_selected); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    PanelItemType::Panel m_panel;
    ItemType m_type;
    QString m_label;
    bool m_selected = false;
};

class PanelTileGrid : public QWidget {
    Q_OBJECT
public:
    explicit PanelTileGrid(PanelItemType::Panel panel, QWidget *parent = nullptr);
    // Rebuilds the tiles; `onTap` gets the tapped tile's index.
    void setItems(const QList<PanelItemType::PanelItem> &items, std::function<void(int)> onTap);
    void setSelected(int index);
    // While the items are not known yet: the tiles are hidden and "Loading..." shows instead.
    void setWaiting(bool waiting);
    bool isWaiting() const { return m_waiting; }
    QList<PanelTile *> tiles() const { return m_tiles; }
    QStringList labels() const;
    int columns() const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void layoutTiles();
    PanelItemType::Panel m_panel;
    QGridLayout *m_grid = nullptr;
    QLabel *m_waitingLabel = nullptr;
    QList<PanelTile *> m_tiles;
    int m_columns = 0;
    bool m_waiting = false;
    KeyboardKeeper m_keyboard{this};
};
