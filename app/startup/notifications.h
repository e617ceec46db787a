#pragma once
// Opens the page a tapped local notification asks for: a poll ("/polls/<id>" or "/polls") or the
// learner information page. A payload that is missing, not JSON or not an object opens nothing.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

QCoro::Task<> selectNotification(std::optional<QString> payload);
