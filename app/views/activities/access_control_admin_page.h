#pragma once
// "/accessControlAdminPage": the gym administrator finds a member (a QR panel, or a search by
// name), sees the member's signed documents, records a visit ("Add Visit") or goes on to edit the
// member's user record.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/activities/gym_records.h"
#include "models/identity/user_model.h"

class KButtonRows;
class KTextController;
class QStackedWidget;

class AccessControlAdminPage : public QWidget {
    Q_OBJECT
public:
    explicit AccessControlAdminPage(QWidget *parent = nullptr);

    void setMode(int mode);
    int mode() const { return m_mode; }
    QString searchText() const;
    // A suggestion picked: the member's membership is loaded and the member pop-up shown.
    // Only the newest pick's reply is kept and shown: a member picked before answers too late.
    // `label`: the member as the search lists them (AccessControlController::memberLabels).
    QCoro::Task<> pickMember(QString label);
    const UserModel &selectedUser() const { return m_user; }
    const AccessControlModel &selectedMembership() const { return m_membership; }
    // Records a visit for the member picked. Not once another school is chosen: the member was
    // found at the school before.
    QCoro::Task<bool> addVisit();
    static QString capitalised(const QString &name);

private:
    void gymUserPopup();

    int m_mode = 0;
    QWidget *m_modesBox = nullptr;
    QPointer<KButtonRows> m_modes;
    QStackedWidget *m_panels = nullptr;
    KTextController *m_search = nullptr;
    UserModel m_user;
    AccessControlModel m_membership;
    bool m_membershipRead = false; // m_membership came from the backend (none when its read failed)
    QString m_membershipSchool;    // the school the member was picked at
    QPointer<QWidget> m_popup;     // the member pop-up, while it is open
    quint64 m_picksAsked = 0; // membership loads of pickMember so far
};
