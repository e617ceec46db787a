#pragma once
// Whether a finished download arrived whole. A transfer cut off part-way (the server or a proxy
// closing the connection) keeps its 200 status and the bytes read so far, so the status alone
// cannot tell a cut-off document from a complete one.
#include <QtGlobal>

class QNetworkReply;

namespace ReplyBody {
// True when the reply ended without an error and, when it gave its length, at least that many
// bytes came (bodySize: the bytes read from it).
bool complete(const QNetworkReply &reply, qint64 bodySize);
} // namespace ReplyBody
