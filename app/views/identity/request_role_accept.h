#pragma once
// The administrator's review of role requests: the role choice above two tabs, "Pending"
// (approve or decline) and "Existing" (remove granted roles).
#include <QWidget>
#include <qcoro/qcorotask.h>

class CustomAppBar;
class KTabController;
class RoleList;
class RoleSelect;

class RequestRoleAccept : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageSize = 20;
    explicit RequestRoleAccept(QWidget *parent = nullptr);

    // The page loader: one page of requests for the chosen role ("0" when none).
    QCoro::Task<> load(int pageSize, int pageIndex, QString search);

    CustomAppBar *frame() const { return m_frame; }
    RoleSelect *roleSelect() const { return m_select; }
    RoleList *pendingList() const { return m_pending; }
    RoleList *existingList() const { return m_existing; }
    KTabController *tabs() const { return m_tabs; }

private:
    CustomAppBar *m_frame = nullptr;
    RoleSelect *m_select = nullptr;
    RoleList *m_pending = nullptr;
    RoleList *m_existing = nullptr;
    KTabController *m_tabs = nullptr;
};
