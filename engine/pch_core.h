// Precompiled header of the data half: Qt Core, Network and SQL, QCoro and the JSON library.
#pragma once
#include <QtCore>
#include <QtNetwork>
#include <QtSql>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>
#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>
#include <nlohmann/json.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <vector>
