#pragma once
// Builds a counted list of parts, item builder by index, into a column or (displayRows) wrapping rows.
#include <QWidget>
#include <functional>

class ColumnBuilder : public QWidget {
    Q_OBJECT
public:
    using ItemBuilder = std::function<QWidget *(QWidget *context, int index)>;
    ColumnBuilder(ItemBuilder itemBuilder, int itemCount, bool displayRows = false, QWidget *parent = nullptr);

    // Builds again: the item builder runs for every index from 0 to itemCount - 1, in order.
    void rebuild(int itemCount);
    // Builds the items from itemCount() up to itemCount - 1 onto those already built (which stay).
    void grow(int itemCount);
    int itemCount() const { return m_count; }
    bool displayRows() const { return m_rows; }
    QList<QWidget *> items() const { return m_items; }

private:
    ItemBuilder m_builder;
    int m_count;
    bool m_rows;
    QList<QWidget *> m_items;
};
