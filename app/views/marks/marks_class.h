#pragma once
// The class a marks screen works on. Screens opened from the class menu find a class selected;
// opened from the main menu they take the signed-in teacher's first subject class (else the
// first academic class, else the first class) and its learners.
#include <qcoro/qcorotask.h>

namespace MarksClass {
// Selects a class when none is selected and loads its learners; true when a class is selected.
QCoro::Task<bool> ensureSelected();
} // namespace MarksClass
