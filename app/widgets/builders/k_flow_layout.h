/*
 * Declares a wrapping layout that owns its items and whose height depends on the width it is
 * given.
 */
#pragma once
// A layout that places its items in rows that wrap, with fixed gaps across and between rows.
#include <QLayout>
#include <QList>

class KFlowLayout : public QLayout {
public:
    explicit KFlowLayout(QWidget *parent = nullptr, int hSpacing = 16, int vSpacing = 16);
    ~KFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    // value() gives null for an index out of range, which is how loops over a QLayout find the
    // end.
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A measuring run that moves nothing; the rectangle's height of 0 does not matter, since rows
    // break on width alone.
    int heightForWidth(int width) const override { return doLayout(QRect(0, 0, width, 0), true); }
    QSize minimumSize() const override;
    QSize sizeHint() const override { return minimumSize(); }
    void setGeometry(const QRect &rect) override;

private:
    int doLayout(const QRect &rect, bool testOnly) const;
    QList<QLayoutItem *> m_items;
    int m_h;
    int m_v;
};
