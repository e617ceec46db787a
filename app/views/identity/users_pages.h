#pragma once
// Administration lists of the selected school's people: "All Verified Users" (pick one to assign
// menus) and "All Roles" (teachers created and edited; users renamed or blocked).
#include <QList>
#include <QPair>
#include <QStringList>
#include <QWidget>

class KPagiantionWithCustomAppBar;
class KTextController;
class KTextField;

// The edit dialogs' fields from their starting values: the fields (in order) and their
// controllers by position.
struct UserForm {
    QList<KTextField *> fields;
    QList<KTextController *> controllers;
};
UserForm updateUser(const QStringList &values, QObject *owner);
UserForm updateTeachers(const QStringList &values, QObject *owner);

class AllVerifiedUsers : public QWidget {
    Q_OBJECT
public:
    explicit AllVerifiedUsers(QWidget *parent = nullptr);
    KPagiantionWithCustomAppBar *list() const { return m_list; }

private:
    KPagiantionWithCustomAppBar *m_list = nullptr;
};

class RoleManagement : public QWidget {
    Q_OBJECT
public:
    explicit RoleManagement(QWidget *parent = nullptr);
    KPagiantionWithCustomAppBar *list() const { return m_list; }
    // The teacher dialog ("Update Teacher" or "Create Teacher").
    static void onTeachersEC(const QString &teacherJson, bool isEdit);
    static void onUserEdit(const QString &userJson);

private:
    KPagiantionWithCustomAppBar *m_list = nullptr;
};
