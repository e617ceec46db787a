#pragma once
// A teacher's working view of one class ("/ClassManagementPage"): the classes as cards with a
// filter, the selected class's learners as a paged grid of learner cards (tap to select for the
// class menu, long press for the learner dialog), the class menu and the class chat. It reloads
// in the background whenever ClassController::refreshRequested is raised.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/learners/classes_model.h"
#include "models/learners/learners_modal.h"

class LoadFailedView;
class ClassRoster;
class LearnerGridView;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class ClassSummaryCard;

class ClassManagementPage : public QWidget {
    Q_OBJECT
public:
    explicit ClassManagementPage(QWidget *parent = nullptr);

    ClassRoster *roster() const { return m_roster; }
    LearnerGridView *grid() const { return m_grid; }
    QList<ClassSummaryCard *> cards() const;
    QString footerText() const;
    QString titleText() const;
    QString rosterCountText() const;

    void openMenu();
    void goBack();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void rebuildCards();
    void refreshGrid();
    void refreshTexts();
    void loadMoreIfNearEnd();
    QCoro::Task<> openClassChat();
    void showDialogFor(int row);

    ClassRoster *m_roster = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_cardsBox = nullptr;
    QGridLayout *m_cardsGrid = nullptr;
    LearnerGridView *m_grid = nullptr;
    QLabel *m_busy = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_pill = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_rosterHeading = nullptr;
    QLabel *m_rosterSub = nullptr;
    QLabel *m_rosterCount = nullptr;
    QLabel *m_footer = nullptr;
    LoadFailedView *m_rosterFailed = nullptr; // in the footer's place after a failed load, with Retry
    QWidget *m_filterBar = nullptr;
    QList<QPushButton *> m_filterTabs;
    QTimer *m_fillCheck = nullptr;
    int m_columns = 0;
    // What each card shown was made from: a change elsewhere (a learner tapped, a page of
    // learners after the first four) leaves the cards as they are.
    struct CardShown {
        ClassesModel cls;
        QList<LearnersModal> preview;
        std::optional<int> count;
        bool selected = false;
        std::optional<QString> nextLesson;
        bool operator==(const CardShown &o) const = default;
    };
    QList<CardShown> m_cardsShown;
    bool m_cardsMade = false;
};
