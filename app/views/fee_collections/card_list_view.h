#pragma once
// A long list of painted cards (thousands of payments or invoices) as one model and one view:
// rows are drawn by the page's painter, never made of widgets. A row may have an action area
// (a "Reverse" or "Apply" button) pressed by a click inside it; a click elsewhere presses the
// row. Enter or Space on the current row presses the action when the row has one, else the row.
// Screen readers get each row's text from the page.
#include <QAbstractListModel>
#include <QListView>
#include <QRect>
#include <functional>

class QPainter;

class CardListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    std::function<int()> count;
    std::function<QString(int)> text;
    // Rows the keyboard stops on; unset, every row. A row it passes (a month's title between
    // cards) is skipped by the arrow keys and never the current row, so the row the keyboard is
    // on is always one drawn as such.
    std::function<bool(int)> pickable;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    void reload();       // the rows changed wholesale
    void refreshAll();   // same rows, new look (selection)
};

class CardListView : public QListView {
    Q_OBJECT
public:
    explicit CardListView(const QString &accessibleName, QWidget *parent = nullptr);
    CardListModel *cards() const { return m_model; }

    int rowHeight = 96;
    // Rows of their own heights (titles between cards, a card opened to its details): the height
    // of a row at the list's width. Unset, every row is rowHeight tall. Call rowsResized() when a
    // row's height changed.
    void setRowHeights(std::function<int(int row, int width)> heightOf);
    void rowsResized();
    int rowHeightAt(int row) const;
    std::function<void(QPainter *, const QRect &, int row, bool current)> paintRow;
    std::function<QRect(const QRect &, int row)> actionRect; // empty: the row has no action
    std::function<void(int row)> onAction;
    std::function<void(int row)> onRowPressed;

    // What a click or a key does, for the page and tests.
    void pressAction(int row);
    void pressRow(int row);
    QRect rowRect(int row) const;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    CardListModel *m_model = nullptr;
    std::function<int(int row, int width)> m_heightOf;
};
