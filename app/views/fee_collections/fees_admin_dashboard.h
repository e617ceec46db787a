#pragma once
// The fees administration hub ("/fees_admin_dashboard"): the accounting-setup gate, the four
// headline figures, the uninvoiced-learners card, the task cards that open the fee pages and the
// dialog that reopens the setup wizard at a chosen section.
#include <QWidget>
#include <qcoro/qcorotask.h>

class FeesAdminHubController;
class QLabel;
class QStackedWidget;
class ShownPageStack;
class FeeTapCard;

class FeesAdminDashboard : public QWidget {
    Q_OBJECT
public:
    explicit FeesAdminDashboard(QWidget *parent = nullptr);
    FeesAdminHubController *controller() const { return m_hub; }
    // The reconfigure dialog (tests press its options by objectName "reconfigureStep<n>").
    QCoro::Task<> showReconfigureOptions();

protected:
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void render();
    QWidget *buildFigures();
    QWidget *buildCards();

    FeesAdminHubController *m_hub = nullptr;
    ShownPageStack *m_gateStack = nullptr;   // checking, failed, hub
    QStackedWidget *m_figureStack = nullptr; // busy, figures, first load failed
    QLabel *m_collected = nullptr;
    QLabel *m_outstanding = nullptr;
    QLabel *m_structures = nullptr;
    QLabel *m_rate = nullptr;
    FeeTapCard *m_uninvoiced = nullptr;
    QLabel *m_uninvoicedIcon = nullptr;
    QLabel *m_uninvoicedBadge = nullptr;
    QLabel *m_uninvoicedLine = nullptr;
    bool m_covered = false; // a page opened from the hub lies over it
};
