#pragma once
// Why and since when a user is blocked in a room.
#include <QDateTime>
#include <QString>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

struct BlockDetailsModel {
    int blockId = 0;
    QString blockedUserName = QStringLiteral("");
    QString blockedReason = QStringLiteral("");
    QDateTime blockedAt;
    std::optional<int> reportId;

    static const RecordFields<BlockDetailsModel> &fields();
    static BlockDetailsModel fromJson(const Json &j);
    Json toJson() const; // five keys
};
