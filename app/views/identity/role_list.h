#pragma once
// The role-request list of the session controller: waiting requests ("Status" "0") with
// "Decline" and "Approve", or granted roles ("Status" "1") with "Remove". Rebuilt whenever what it
// shows changes: the requests, their failed read or the signed-in user.
#include <QList>
#include <QWidget>
#include <optional>

#include "models/identity/roles_model.h"

class QVBoxLayout;

class RoleList : public QWidget {
    Q_OBJECT
public:
    explicit RoleList(bool existing, QWidget *parent = nullptr);
    bool existing() const { return m_existing; }
    // The cards shown (one per request of the mode).
    int cardCount() const { return m_cards; }
    // How many times the cards were built, for tests.
    int buildCount() const { return m_builds; }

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
    int m_builds = 0;
    // What the cards were built from: the session controller signals every change of its own, and
    // one read of the requests signals three times, which built every card as often.
    struct Shown {
        QList<RolesModel> requests;
        bool failed = false;
        bool read = false;
        QString me;
        bool operator==(const Shown &) const = default;
    };
    std::optional<Shown> m_shown;
    QString m_keyName;
    QString m_keyRequest;
    int m_keyAt = -1;
};
