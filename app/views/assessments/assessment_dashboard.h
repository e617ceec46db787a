#pragma once
// "/assessments": the staff entry of assessments. Counters over the controller's list, quick
// actions by the user's role in the selected school, and the five most recent assessments with
// their marking progress. Reads everything from the shared AssessmentController.
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "widgets/utils/keyboard_keeper.h"

class AssessmentController;
class QGridLayout;
class QLabel;
class QVBoxLayout;

class AssessmentDashboard : public QWidget {
    Q_OBJECT
public:
    explicit AssessmentDashboard(QWidget *parent = nullptr);

    // What a test reads: the four counters as "label: number", the quick actions' titles in grid
    // order with the grid's column count, the cloud card's subtitle, and the recent cards' texts.
    QStringList counterTexts() const;
    QStringList quickActionTitles() const;
    int quickActionColumns() const { return m_columns; }
    QString cloudSubtitle() const;
    QStringList recentTexts() const;
    bool recentLoading() const;
    // Presses a quick action or a recent card by its title.
    bool pressQuickAction(const QString &title);
    bool pressRecent(int index);

    // Quick-action columns for the grid's width: four above 600, else two.
    static int columnsFor(int width) { return width > 600 ? 4 : 2; }
    static bool isAdmin();
    static bool isTeacher();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void renderCounters();
    // The quick actions and the recent cards are built again as the cloud accounts and the list
    // load: the card with the keyboard, or the one that opened the page on top, gives it to its
    // new self.
    void renderQuickActions();
    void buildQuickActions();
    void renderRecent();
    void buildRecent();
    void layoutQuickActions();
    void openRecent(int index);

    AssessmentController *m_controller = nullptr;
    QWidget *m_counterRow = nullptr;
    QList<QLabel *> m_counterValues;
    QWidget *m_grid = nullptr;
    QGridLayout *m_gridLayout = nullptr;
    QList<QWidget *> m_actions;
    QLabel *m_cloudSubtitle = nullptr;
    QWidget *m_cloudCard = nullptr;
    QVBoxLayout *m_recentLayout = nullptr;
    QWidget *m_recent = nullptr;
    QWidget *m_recentContent = nullptr;
    int m_columns = 2;
    KeyboardKeeper m_keyboard{this};
};
