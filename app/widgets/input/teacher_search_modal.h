#pragma once
// The teacher search sheet of TeacherAutoCompleteModal: the selected school's teachers (up to
// 1000 at once) for the typed text; closes with the tapped teacher (null otherwise).
#include <QList>
#include <qcoro/qcorotask.h>

#include "models/learners/teachers_model.h"
#include "widgets/input/person_search_sheet.h"

class TeacherSearchModal : public PersonSearchSheet {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 300;
    static constexpr int kPageSize = 1000;

    TeacherSearchModal(const QString &label, const QString &initialQuery, QWidget *parent = nullptr);
    const QList<TeachersModel> &teachers() const { return m_teachers; }

protected:
    void search(const QString &query) override;
    void rowChosen(int index) override;

private:
    QCoro::Task<> fetchTeachers(QString query);
    QList<TeachersModel> m_teachers;
};
