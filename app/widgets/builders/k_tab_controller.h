#pragma once
// Selects the current tab of a tab strip and its pages; owned by the page that shows the tabs.
#include <QObject>

class KTabController : public QObject {
    Q_OBJECT
public:
    explicit KTabController(int length, int initialIndex = 0, QObject *parent = nullptr);
    int length() const { return m_length; }
    int index() const { return m_index; }
    int previousIndex() const { return m_previous; }
    // Selects a tab (clamped to the range); emits indexChanged when it changes.
    void setIndex(int index);
    void animateTo(int index) { setIndex(index); }

Q_SIGNALS:
    void indexChanged(int index);

private:
    int m_length;
    int m_index;
    int m_previous;
};

// One entry of a tab list: a label and its page. An absent entry (a null in the list it came
// from) is skipped by strips and pages alike.
struct KTabEntry {
    QString label;
    class QWidget *page = nullptr;
    bool absent = false;
    static KTabEntry none() { return {QString(), nullptr, true}; }
};
