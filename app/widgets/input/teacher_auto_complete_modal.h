#pragma once
// The kit's field for choosing one teacher of the selected school: a tappable box that opens the
// teacher search sheet and then shows the chosen teacher's initials, name and short code.
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/learners/teachers_model.h"

class KTextController;
class QLabel;

struct TeacherAutoCompleteModalOptions {
    KTextController *controller = nullptr; // owned by the caller; receives the chosen teacher's name
    std::function<void(const TeachersModel &)> onSelected;
    QString label;
    bool required = false;
};

class TeacherAutoCompleteModal : public QWidget {
    Q_OBJECT
public:
    explicit TeacherAutoCompleteModal(TeacherAutoCompleteModalOptions options, QWidget *parent = nullptr);

    // New options keep the chosen teacher.
    void setOptions(TeacherAutoCompleteModalOptions options);
    const std::optional<TeachersModel> &chosenTeacher() const { return m_chosen; }
    QWidget *box() const { return m_box; }
    QString labelText() const; // empty when no label line is shown
    // What the box shows: the controller's text or the hint, or the chosen teacher's name.
    QString boxText() const;
    QString boxInitials() const; // empty while no teacher is chosen
    QString boxShortCode() const;

    QCoro::Task<> openSearchModal();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    TeacherAutoCompleteModalOptions m_o;
    std::optional<TeachersModel> m_chosen;
    QLabel *m_labelLine = nullptr;
    QWidget *m_box = nullptr;
    QLabel *m_initials = nullptr;
    QLabel *m_text = nullptr;
    QLabel *m_code = nullptr;
    QMetaObject::Connection m_ctrlConn;
};
