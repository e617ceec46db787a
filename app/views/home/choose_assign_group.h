#pragma once
// "Choose User / Role": the start of menu granting. A role picked from the school's roles, or a
// single verified user, leads to the grant page; a third button opens the panel visibility page.
#include <QWidget>

class KButton;
class KDropDown;
class QLabel;

class ChooseAssignGroup : public QWidget {
    Q_OBJECT
public:
    explicit ChooseAssignGroup(QWidget *parent = nullptr);
    KDropDown *roleDropDown() const { return m_roles; }
    QLabel *rolesError() const { return m_rolesError; }
    KButton *rolesRetry() const { return m_rolesRetry; }
    // Makes the first role with this description the chosen one and opens "/menuAssign".
    void pickRole(const QString &description);

private:
    void refreshRoles();
    void loadRoles();
    KDropDown *m_roles = nullptr;
    QLabel *m_rolesError = nullptr;
    KButton *m_rolesRetry = nullptr;
    QString m_selectedRoleDesc;
};
