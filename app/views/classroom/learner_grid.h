#pragma once
// The learners of a class or of the school as one view over a model (never a widget per
// learner): photo cards in a grid or list rows with "Nr", "Name" and "Student Code", each with
// its attendance badge; a click (Space) toggles the selection and a long press (Enter, or the
// context menu) opens the learner's dialog. Thousands of learners scroll without delay. A card's
// photo is asked for when the card is painted, that is in view (LearnerPhotos).
#include <QAbstractListModel>
#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QListView>
#include <QScrollBar>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

#include "models/learners/learners_modal.h"

class QTimer;

class LearnerGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    using Check = std::function<bool(const LearnersModal &)>;
    explicit LearnerGridModel(QObject *parent = nullptr);
    // The same learners (by id, in order) refresh their rows in place; another list resets the model.
    void setLearners(const QList<LearnersModal> &learners);
    // A page is held as it is given: a list its loader shares with others is never copied.
    void appendLearners(QList<LearnersModal> more);
    const LearnersModal &at(int row) const; // 0 <= row < rowCount()
    QList<LearnersModal> rows() const;      // every row, in one list
    void setSelectedCheck(Check isSelected) { m_isSelected = std::move(isSelected); }
    bool isSelected(int row) const;
    void refreshSelection(); // the selection changed: repaint every row
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<QList<LearnersModal>> m_pages; // none empty
    QList<int> m_ends;                   // the row after each page's last
    Check m_isSelected;
};

class LearnerCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Border colour of a selected learner; unselected cards use light grey.
    using SelectedColor = std::function<QColor(const LearnersModal &)>;
    explicit LearnerCardDelegate(QObject *parent = nullptr);
    void setRows(bool rows) { m_rows = rows; }
    bool rows() const { return m_rows; }
    void setSelectedColor(SelectedColor c) { m_selectedColor = std::move(c); }
    // Border colour of an unselected card (light grey while none is set).
    void setUnselectedColor(const QColor &c) { m_unselectedColor = c; }
    // The name shown for a learner without a full name.
    void setUnknownName(const QString &cardName, const QString &rowName);
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // A card's name as drawn in `width`: on one line, or broken over two with the second cut
    // short only when the name is longer still (one line cut short hid the end of a long name,
    // often all that tells two learners apart).
    static QStringList nameLines(const QString &name, const QFont &font, int width);
    static constexpr int kCardWidth = 150;
    static constexpr int kCardHeight = 170;
    // A list row: a caption over its value, the value on up to two lines.
    static constexpr int kRowCaptionPx = 13;
    static constexpr int kRowValuePx = 16;
    static constexpr int kRowHeight = 88;
    static constexpr int kPhotoSide = 84; // the round photo of a card

private:
    bool m_rows = false;
    SelectedColor m_selectedColor;
    QColor m_unselectedColor;
    QString m_unknownCard = QStringLiteral("Unknown Learner");
    QString m_unknownRow = QStringLiteral("Unknown");
};

// The grid's vertical scroll bar. Each page of learners that arrives grows its range, and a
// range change repaints the whole bar; once the handle is at its shortest and stays where it
// is, the bar looks the same after the change, so it is not painted again.
class LearnerScrollBar : public QScrollBar {
public:
    explicit LearnerScrollBar(QWidget *parent = nullptr) : QScrollBar(Qt::Vertical, parent) {}

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *e) override;

private:
    // What the style draws from the range: the handle and the two page areas, and whether
    // the value is at either end or there is nothing to scroll.
    struct Look {
        QRect handle, subPage, addPage;
        bool atStart = false, atEnd = false, empty = false;
        bool operator==(const Look &) const = default;
    };
    Look look() const;
    std::optional<Look> m_painted;
};

class LearnerGridView : public QListView {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    explicit LearnerGridView(QWidget *parent = nullptr);
    LearnerGridModel *gridModel() const { return m_model; }
    LearnerCardDelegate *delegate() const { return m_delegate; }
    void setRows(bool rows);
    // Grows with its content (the page scrolls), or scrolls itself.
    void setFitContent(bool fit);
    // Lines of cards centred in the width, with the room no whole card fills on both sides (on
    // the grid of cells; otherwise they start at the left).
    void setCentred(bool centred);
    // Enter taps the focused card as Space does, for cards that open no dialog (by default Enter
    // opens the learner's dialog, as a long press does).
    void setEnterTaps(bool taps) { m_enterTaps = taps; }
    void fitToContent();
    // Less than kNearEndPx of rows left below the view (where the rows do not fill the view, none
    // at all): nearEnd's rule, the rows added last counted.
    static constexpr int kNearEndPx = 300;
    bool endInSight() const;
    void doItemsLayout() override;
    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

Q_SIGNALS:
    void tapped(int row);
    void longPressed(int row);
    void nearEnd(); // scrolled to within kNearEndPx of the end

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;

private:
    // Where the rows in sight were when rows were added below them, to tell whether the layout
    // that places the new rows moved anything in sight.
    struct Sight {
        QRect first;
        QRect lastBefore;
        QSize viewport;
        int scrolled = 0;
        bool operator==(const Sight &) const = default;
    };
    Sight sight(int lastBefore) const;
    // Cards are laid out on a grid of cells unless the view is too narrow for one cell.
    bool wantsCells() const;
    int layoutWidth() const; // the width lines of cards are wrapped in
    void applyLayout();
    // On the grid of cells every card's place is arithmetic: the rows' layout is kept here, not
    // in QListView's, which places every row again for each page added.
    QRect cardRect(int row) const; // in the contents' coordinates
    int cardRowAt(const QPoint &contentsPoint) const; // -1 for none
    int lineCount() const;
    void refreshPendingLayout() const;

    LearnerGridModel *m_model;
    LearnerCardDelegate *m_delegate;
    QTimer *m_hold;
    int m_pressedRow = -1;      // where the pressed learner is now; -1 once it is gone
    QString m_pressedId;        // the learner a press began on
    QPoint m_pressedAt;         // where in the view it began
    bool m_holdFired = false;
    bool m_fit = false;
    bool m_cells = false;       // cards on the grid of cells
    int m_perLine = 1;          // cards on a line of the grid of cells, as last laid out
    bool m_centred = false;
    bool m_enterTaps = false;
    int m_left = 0;             // the room left of the first card beyond a spacing, centring the lines
    int m_keepScrolled = -1;    // the scroll position to keep through a change of mode
    int m_addedAfter = -1; // the pending layout only adds rows after this one, which lies out of sight
    QString m_currentBeforeReset; // the id of the current card while the model is reset
    Sight m_sightBefore;
};
