#pragma once
// Pages shown one at a time, like a stacked widget, but sized to the page shown: a stacked widget
// takes the height of its tallest page, so a short page in a scrolling view is stretched (its texts
// drift apart) and scrolls into empty space. The pages not shown are hidden and take no room.
#include <QWidget>

class QVBoxLayout;

class ShownPageStack : public QWidget {
    Q_OBJECT
public:
    explicit ShownPageStack(QWidget *parent = nullptr);
    ~ShownPageStack() override;
    int addWidget(QWidget *page);
    int count() const { return int(m_pages.size()); }
    int currentIndex() const { return m_current; }
    QWidget *widget(int index) const { return index >= 0 && index < count() ? m_pages.at(index) : nullptr; }
    void setCurrentIndex(int index);

Q_SIGNALS:
    void currentChanged(int index);

private:
    QVBoxLayout *m_layout;
    QList<QWidget *> m_pages;
    int m_current = -1;
};
