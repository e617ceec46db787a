#pragma once
// The permission slip page ("/permissionSlipPage"): the learners selected on the class page leave
// class with a reason and a destination (each with presets). Refused when nobody is selected, or
// when a learner is absent or has had no roll call today. Otherwise the learners show the slip at
// once, the page returns to the class page, and the record is sent afterwards; when it is not
// confirmed the learners' states are put back and the teacher is told. Left without "Add" (Back,
// another page) with a reason or destination typed, the page keeps them for its next opening for
// the same learners.
#include <QList>
#include <QTime>
#include <QWidget>

#include "controllers/classroom/permission_slip.h"
#include "models/learners/learners_modal.h"

class QCheckBox;
class QLineEdit;

class PermissionSlipPage : public QWidget {
    Q_OBJECT
public:
    explicit PermissionSlipPage(QWidget *parent = nullptr);
    ~PermissionSlipPage() override;

    QLineEdit *reasonField() const { return m_reason; }
    QLineEdit *whereField() const { return m_where; }
    QTime openedAt() const { return m_opened; }
    // "Add".
    void add();

private:
    void syncBoxes();

    QTime m_opened;
    // The learners selected when it opened, and who opened it where: what a page left without
    // Add holds is kept for them.
    QList<LearnersModal> m_learners;
    PermissionSlip::Sender m_openedBy;
    QLineEdit *m_reason = nullptr;
    QLineEdit *m_where = nullptr;
    QList<QCheckBox *> m_reasonBoxes;
    QList<QCheckBox *> m_whereBoxes;
};
