#pragma once
// The learner rows of the marks capture page as one view over a model (never a widget per
// learner): each row shows the learner's admission number and name with the lines under it
// (inactive account, missing sub-tasks, a mark that is not a number), the weighted total chip of
// a grouped criterion and the mark field of the shown criterion or sub-task. The mark field is
// painted; one line edit opens on the cell being typed into and applies the field rules on every
// change, so only that learner's row is redrawn.
#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QStringList>
#include <QTableView>

#include "models/marks/marks_capture_state.h"

class QLineEdit;

class MarksGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { LearnerColumn, TotalColumn, MarkColumn, ColumnCount };
    enum Role {
        PlaceholderRole = Qt::UserRole + 1, // the mark field's label: "A" for an absent sub-task mark, else "Marks"
        InactiveRole,                       // bool: the learner has neither SA-SAMS number nor ID
        MissingRole,                        // "Missing: ..." under the learner, or empty
        NoteRole,                           // bool: a mark that is not a number (a criterion's is saved as typed)
        ChipStateRole,                      // MarkRules::GroupedTotal::State of the total chip
        ReadOnlyRole,                       // bool: nothing can be typed for this learner
    };
    explicit MarksGridModel(MarksCaptureState &state, QObject *parent = nullptr);

    // The marks of one single criterion, of one sub-task of a grouped criterion (`group`: all its
    // sub-task rows; totals show from two sub-tasks on), or nothing (no rows). Fields the rows
    // need and that do not exist yet are created empty.
    void showCriterion(const SubjectCriterionModel &row);
    void showSubTask(const QList<SubjectCriterionModel> &group, const SubjectCriterionModel &subTask);
    void showNothing();
    bool forSubTask() const { return m_kind == Kind::SubTask; }
    bool showsTotals() const { return m_kind == Kind::SubTask && m_group.size() >= 2; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A typed mark (EditRole on the mark column): limited by the field rules and gathered into
    // the pending marks; the row's data changes and markEdited follows.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    void markEdited(int learner);

private:
    enum class Kind { None, Criterion, SubTask };
    void show(Kind kind);
    QString text(int learner) const;
    bool readOnly(int learner) const;

    MarksCaptureState &m_state;
    Kind m_kind = Kind::None;
    SubjectCriterionModel m_row; // the criterion row, or the sub-task row
    QList<SubjectCriterionModel> m_group;
    QStringList m_fieldKeys; // per learner
};

// Paints the three columns and edits the mark column with one line edit.
class MarksGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MarksGridDelegate(QObject *parent = nullptr);
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool eventFilter(QObject *object, QEvent *event) override;

    // The fill of a learner's total chip, under white figures.
    static QColor chipFill(MarkRules::GroupedTotal::State state);
    // Where the mark field sits in its cell.
    static QRect fieldRect(const QRect &cell, int fieldHeight);
    // The row height a learner needs for its lines (broken to `width`, 0: unbroken) and its field.
    static int rowHeight(const QFont &font, const QModelIndex &learnerIndex, int width = 0);
    // The learner's lines as painted `width` wide.
    static QStringList learnerTexts(const QFont &font, const QModelIndex &learnerIndex, int width);
    static constexpr int kFieldWidth = 110;
    static constexpr int kMarkColumnWidth = kFieldWidth + 16;
    static constexpr int kTotalColumnWidth = 96;
};

// The table: no headers or grid lines, alternate row colours, every move (Tab, Enter, arrows, Home,
// End) goes from one learner's mark field to another's, and the editor opens on the field that
// becomes current. Tab past the last learner (Shift+Tab before the first) leaves the table.
// The list leaves 80 free at its bottom so that the Save button covers no row.
class MarksGridView : public QTableView {
    Q_OBJECT
public:
    explicit MarksGridView(QWidget *parent = nullptr);
    void setGridModel(MarksGridModel *model);
    // After the model showed other marks: row heights and the totals column.
    void refreshLayout();
    // The line edit of a learner's mark field, opened when it is not open (tests and the benchmark).
    QLineEdit *openEditor(int learner);
    // How wide the learner's lines are painted.
    int learnerTextWidth() const;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    bool focusNextPrevChild(bool next) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void updateGeometries() override;

private:
    void fitRow(int learner);
    MarksGridModel *m_model = nullptr;
    int m_baseRowHeight = 36;
};
