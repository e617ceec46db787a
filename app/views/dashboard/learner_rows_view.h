#pragma once
// The dashboard's long lists of learners (a figure's learners, a term's incomplete learners) as
// one model and one table: each row a round avatar with the grade, the name in bold, a grey line
// under it and an optional badge, painted (no widget per row, so a school's two thousand learners
// cost nothing until they scroll into view), then the row's actions as icon cells. A click or
// Enter on an action cell presses it; a row without one of the actions leaves that cell empty.
// Screen readers read the learner's texts, and each action with the learner's name.
#include <QColor>
#include <QList>
#include <QString>
#include <QTableView>

struct LearnerRowAction {
    char16_t icon = 0;
    QColor color;
    QString name; // the tool tip and what a screen reader says: "View Details"
};

struct LearnerRow {
    QString id;
    QString avatar; // the grade
    QString title;
    QString subtitle;
    QString badge; // none when empty
    QColor badgeBackground;
    QColor badgeForeground;
    QList<bool> offers; // per action of the list; an action past its end is offered
    bool offersAction(int action) const { return action >= offers.size() || offers[action]; }
};

class LearnerRowsView : public QTableView {
    Q_OBJECT
public:
    LearnerRowsView(QList<LearnerRowAction> actions, const QColor &avatarForeground, const QColor &avatarBackground,
                    QWidget *parent = nullptr);
    void setRows(QList<LearnerRow> rows);
    // Each row as a white rounded card on the dialog's ground (else rows with a line between).
    void setCardRows(bool on);
    bool cardRows() const { return m_cardRows; }
    int count() const;
    const LearnerRow &row(int i) const;
    const QList<LearnerRowAction> &actions() const { return m_actions; }
    QColor avatarForeground() const { return m_avatarForeground; }
    QColor avatarBackground() const { return m_avatarBackground; }
    // The cell of a row's action.
    QModelIndex actionIndex(int row, int action) const;
    // As a scrolling list of cards: as tall as the rows, within 36 by 24 lines of text.
    QSize sizeHint() const override;

Q_SIGNALS:
    // A click or Enter on an offered action's cell.
    void actionPressed(int row, int action);

private:
    class Model;
    Model *m_model = nullptr;
    QList<LearnerRowAction> m_actions;
    QColor m_avatarForeground;
    QColor m_avatarBackground;
    bool m_cardRows = false;
};
