#pragma once
// The parent's panel of the home screen: the children as photo cards (a tap picks one, a long
// press opens the child's options), the "Recently Used" strip, the grid of the parent's items for
// the picked child and "Help & Support". The child options call children to the gate, authorise
// an alternate pickup, submit a sick note, show the medical aid, replace the photo and unlink.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "controllers/home/parent_child_options.h"
#include "models/home/panel_item_type.h"
#include "models/home/recent_action_model.h"

class KCardName;
class PanelTileGrid;
class RecentActionsWidget;
class QHBoxLayout;
class QLabel;
class QWidget;

class ParentsPanel : public QWidget {
    Q_OBJECT
public:
    explicit ParentsPanel(QWidget *parent = nullptr);

    int learnerSelected() const { return m_learnerSelected; }
    bool itemLoading() const { return m_itemLoading; }
    QList<PanelItemType::PanelItem> panelItems() const { return m_items; }
    QList<KCardName *> childCards() const { return m_cards; }
    PanelTileGrid *grid() const { return m_grid; }
    class LoadFailedView *recordFailedView() const { return m_recordFailed; }

    // The panel's steps (also what taps and long presses run).
    void start();
    void onTypeChange();
    void selectChild(int index);
    void tapItem(int index);
    void onChildChange();
    void onRecentActionTap(const RecentActionModel &action);
    void showLearnerOptionsDialog(int index);
    // The option titles offered for a child, in order.
    QStringList optionTitles() const;
    void runOption(const QString &title, int index);

    QCoro::Task<> callLearnerForPickup(int index);
    QCoro::Task<> callAllLearnersForPickup();
    QCoro::Task<> showAlternatePickupDialog(int index);
    void showMedicalAidDialog(int index);
    QCoro::Task<> replacePhoto(int index);
    QCoro::Task<> deleteLearner(int index);

protected:
    void showEvent(QShowEvent *e) override;

private:
    void rebuildChildren();
    // A new reading of the parent record: the picked child stays picked at its new place, or
    // the first child is picked when it is gone.
    void onRecordChanged();
    void redrawSelection();
    void setItemLoading(bool loading);
    void openItemDialog(ItemType type, qint64 learnerId);

    int m_learnerSelected = 0;
    ParentChild m_selectedChild; // the child at m_learnerSelected, as last read
    bool m_itemLoading = false;
    bool m_started = false;
    QList<PanelItemType::PanelItem> m_items;
    QList<KCardName *> m_cards;
    QWidget *m_strip = nullptr;
    QHBoxLayout *m_stripLayout = nullptr;
    QLabel *m_loading = nullptr;
    class LoadFailedView *m_recordFailed = nullptr; // the children could not be read: said, with Retry
    PanelTileGrid *m_grid = nullptr;
    RecentActionsWidget *m_recent = nullptr;
};
