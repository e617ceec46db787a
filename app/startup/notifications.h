#pragma once
// Opens the page a tapped local notification asks for: a poll ("/polls/<id>" or "/polls") or the
// learner information page, by name, so the route's rights are checked as for any navigation. A
// payload that is missing, not JSON or not an object opens nothing, nor does a tap while nobody is
// signed in.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

QCoro::Task<> selectNotification(std::optional<QString> payload);
