#pragma once
// The role-request list of the session controller: waiting requests ("Status" "0") with
// "Decline" and "Approve", or granted roles ("Status" "1") with "Remove". Rebuilt whenever the
// session controller changes.
#include <QWidget>

class QVBoxLayout;

class RoleList : public QWidget {
    Q_OBJECT
public:
    explicit RoleList(bool existing, QWidget *parent = nullptr);
    bool existing() const { return m_existing; }
    // The cards shown (one per request of the mode).
    int cardCount() const { return m_cards; }

private:
    void rebuild();
    bool m_existing;
    QVBoxLayout *m_layout = nullptr;
    int m_cards = 0;
};
