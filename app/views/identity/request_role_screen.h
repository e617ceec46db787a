#pragma once
// Asking a school for a role: the request block (role choice and "Request"), the page
// "/requestRole", the onboarding page for users without a role, and the sheets of the roads
// some roles take (teacher verification, learner self-link).
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "widgets/utils/write_in_flight.h"

class KButton;
class KTextController;
class KTextField;
class QLabel;
class RoleSelect;

class RequestRoleBlock : public QWidget {
    Q_OBJECT
public:
    // The controllers stay the page's.
    RequestRoleBlock(KTextController *code, KTextController *email, QWidget *parent = nullptr);
    RoleSelect *roleSelect() const { return m_select; }
    KButton *requestButton() const { return m_request; }
    // "Request": the road of the chosen role.
    void startRoad();

    // Teacher roads.
    void openTeacherChoice();
    void openEmailStep1();
    void openEmailStep2();
    // Each step's request, pressed on its sheet; a confirmed one closes that sheet (only that one).
    QCoro::Task<> sendCode(QPointer<QWidget> sheet);
    QCoro::Task<> verifyCode(QPointer<QWidget> sheet);
    // Any other role: asked of the school's administrators, once while the request is out.
    QCoro::Task<> askSchool(QString roleId);

private:
    QPointer<KTextController> m_code;
    QPointer<KTextController> m_email;
    RoleSelect *m_select = nullptr;
    KButton *m_request = nullptr;
    // Each teacher step's sheet stays open while its request is out.
    WriteInFlight m_sending, m_verifying;
    WriteInFlight m_asking;
};

// The learner self-link sheet: the learner's ID number links the user to their learner record.
class LearnerLinkSheet : public QWidget {
    Q_OBJECT
public:
    explicit LearnerLinkSheet(QString schoolId, QWidget *parent = nullptr);
    QCoro::Task<> link();
    KTextField *idField() const { return m_id; }
    QLabel *errorLine() const { return m_error; }
    KButton *linkButton() const { return m_link; }

private:
    QString m_schoolId;
    KTextController *m_ctrl = nullptr;
    KTextField *m_id = nullptr;
    QLabel *m_error = nullptr;
    KButton *m_link = nullptr;
    bool m_busy = false;
};

class RequestRolePage : public QWidget {
    Q_OBJECT
public:
    explicit RequestRolePage(QWidget *parent = nullptr);
    RequestRoleBlock *block() const { return m_block; }

private:
    RequestRoleBlock *m_block = nullptr;
};

class OnboardingRequestRole : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingRequestRole(QWidget *parent = nullptr);
    RequestRoleBlock *block() const { return m_block; }
    KButton *continueButton() const { return m_continue; }
    // "Continue as Guest (limited access)" or "Continue as a " + the role.
    static QString continueText(const QString &roleDesc);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    RequestRoleBlock *m_block = nullptr;
    KButton *m_continue = nullptr;
    QWidget *m_picture = nullptr;
};
