#pragma once
// "/LearnerInfo": the learner selected in ClassController. A photo card (press and hold for the
// learner's options), the "learner" recent-actions strip and a grid of the role's items, which
// open pages or item dialogs for the learner. Parents get the going-home code and the medical aid
// editor among the options; staff the profile and the medical aid information.
#include <QList>
#include <QPair>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/home/panel_item_type.h"
#include "models/home/recent_action_model.h"
#include "services/home/medical_aid_summary.h"
#include "widgets/utils/keyboard_keeper.h"

class QGridLayout;
class QVBoxLayout;
class TeacherMenuTile;

class LearnerInfo : public QWidget {
    Q_OBJECT
public:
    explicit LearnerInfo(QWidget *parent = nullptr);

    // The items of a role, in grid order (value name, label).
    static QList<QPair<QString, QString>> itemsForRole(const QString &roleId);
    void initializeMenuItems();
    void initializeGoingHomeOptions();
    // Opens what the selected item stands for.
    void onChildChange();
    void tapItem(int index);
    void onRecentActionTap(const RecentActionModel &action);
    void showLearnerOptionsDialog();
    void showQRCode(const QString &reason);
    QCoro::Task<> showMedicalAidInfo();
    MedicalAidSummary fetchMedicalAidInfo() const;
    void openMedicalAidEditor();

    bool isBusy() const { return m_busy; }
    bool isParent() const { return m_parent; }
    QStringList goingHomeReasons() const { return m_reasons; }
    QString currentReason() const { return m_reason; }
    QList<TeacherMenuTile *> tiles() const { return m_tiles; }
    // The columns for a width: 5 above 800, 4 above 600, else 3.
    static int columnsFor(int width);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void setBusy(bool on);
    void rebuildCard();
    void rebuildGrid();
    void showItemDialog(const QString &title, QWidget *body);
    void chooseGoingHomeReason();
    void viewLearnerProfile();
    QString learnerId() const;

    bool m_busy = false;
    bool m_parent = false;
    QString m_reason = QStringLiteral("Going Home");
    QStringList m_reasons;
    QVBoxLayout *m_cardSlot = nullptr;
    QWidget *m_card = nullptr;
    QWidget *m_gridBox = nullptr;
    QGridLayout *m_grid = nullptr;
    QList<TeacherMenuTile *> m_tiles;
    int m_columns = 0;
    KeyboardKeeper m_keyboard{this}; // the keyboard stays on the tile built again
};
