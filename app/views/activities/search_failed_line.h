#pragma once
// The red line under an activities search field that says a search could not be made: its empty
// suggestions would look like a school without such a name.
#include <QString>

#include "core/rx.h"

class QLabel;
class QWidget;

namespace ActivitySearch {
// Shown while `failed` holds; a failure left by an earlier screen is forgotten first.
QLabel *failedLine(Rx<bool> &failed, const QString &text, const QString &objectName, QWidget *owner);
} // namespace ActivitySearch
