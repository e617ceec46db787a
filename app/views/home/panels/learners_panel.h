#pragma once
// The learner's panel of the home screen: the learner's card (a long press shows the learner's
// code as a QR symbol, with copy to the clipboard), the "Recently Used" strip and the grid of the
// learner's items, which open pages, routes, the bus picker or an item dialog.
#include <QList>
#include <QWidget>

#include "models/home/panel_item_type.h"
#include "models/home/recent_action_model.h"

class KCardName;
class PanelTileGrid;
class RecentActionsWidget;
class QVBoxLayout;

class LearnersPanel : public QWidget {
    Q_OBJECT
public:
    explicit LearnersPanel(QWidget *parent = nullptr);

    QList<PanelItemType::PanelItem> items() const { return m_items; }
    PanelTileGrid *grid() const { return m_grid; }
    KCardName *card() const { return m_card; }

    void rebuildDisplayItems();
    // A tap on tile `index` (the selection is set first, then the item opens).
    void tapItem(int index);
    void onRecentActionTap(const RecentActionModel &action);
    // The code dialog of a long press on the card: title, caption and code; nothing without a code.
    struct CodeInfo {
        QString code, title, caption;
    };
    static CodeInfo codeInfo();
    void showCodeDialog();

private:
    void onSelection(int index);
    void handleItemTap(ItemType type, const QString &label);
    void showItemDialog();
    void rebuildCard();

    QList<PanelItemType::PanelItem> m_items;
    PanelTileGrid *m_grid = nullptr;
    RecentActionsWidget *m_recent = nullptr;
    KCardName *m_card = nullptr;
    QVBoxLayout *m_cardSlot = nullptr;
    QWidget *m_recordFailed = nullptr; // the learner's record could not be read: message and Retry
    bool m_bookingsOpened = false;
};
