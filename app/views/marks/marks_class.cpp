#include "views/marks/marks_class.h"

#include <QList>
#include <QString>
#include <algorithm>

#include "controllers/learners/class_controller.h"
#include "controllers/marks/marks_controller.h"
#include "core/di.h"
#include "models/learners/classes_model.h"

QCoro::Task<bool> MarksClass::ensureSelected() {
    if (!Di::tryFind<ClassController>())
        co_return false;
    if (!Di::find<ClassController>().selectedClass.get().id.isEmpty())
        co_return true;
    const QString teacher = MarksController::teacherId();
    co_await Di::find<ClassController>().getClassPerTeacherList(teacher);
    auto *classes = Di::tryFind<ClassController>(); // found again: the wait may have outlived it
    if (!classes || classes->classesList.get().isEmpty())
        co_return false;
    const QList<ClassesModel> mine = classes->classesList.get();
    // The first subject class (academic, "2", and not a register class), else the first academic
    // class, else the first class.
    const auto rank = [](const ClassesModel &c) { return c.typeId != QLatin1String("2") ? 2 : c.regKlas == QLatin1String("1") ? 1 : 0; };
    const ClassesModel pick =
        *std::min_element(mine.begin(), mine.end(), [&rank](const ClassesModel &a, const ClassesModel &b) { return rank(a) < rank(b); });
    classes->selectedClass.set(pick);
    const QString classId = pick.id;
    co_await classes->getChildrenPerClass(classId, 0); // the class's learners, in gLearnesList
    co_return Di::tryFind<ClassController>() != nullptr;
}
