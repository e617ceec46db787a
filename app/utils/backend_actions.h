#pragma once
// What the gateway takes a backend action for, decided once for every caller: a read, a write
// or neither. Writes are queued while offline (money writes are refused) and never replayed;
// only reads are kept by the failed-call tracker for a replay.
#include <QString>
#include <QStringList>

enum class ActionClass { Read, Write, Neither };

namespace BackendActions {
// The word rule on the name alone: a read word makes a read, whatever else the name holds;
// else a write word makes a write; else neither.
ActionClass byWords(const QString &action);
// The word rule corrected by the table of writes whose names the words misread.
ActionClass classify(const QString &action);
bool isWrite(const QString &action);
// A read by positive evidence (a read word) and not a write of the table: safe to replay.
bool isReplayableRead(const QString &action);
// A write of the table that moves money (fees, payments, accounting): refused while offline.
bool isMoneyWrite(const QString &action);
// The table's names, in its order.
QStringList tableWrites();
} // namespace BackendActions
