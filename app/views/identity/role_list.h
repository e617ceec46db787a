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
    // The decision button with the keyboard, before the cards go: its name, its request and its
    // place among the buttons of that name. Kept while the keyboard waits on the list (a reload in
    // between shows no cards).
    void noteKeyboard();
    // The same button of the same request takes the keyboard back; when that request has left the
    // list (decided), the button of that name on the card now at its place (the one before, when it
    // was the last).
    void giveKeyboardBack();
    bool m_existing;
    QVBoxLayout *m_layout = nullptr;
    int m_cards = 0;
    QString m_keyName;
    QString m_keyRequest;
    int m_keyAt = -1;
};
