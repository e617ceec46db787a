#pragma once
// A size limit for a download read whole. The transfer time-outs fire only when data stops, so a
// host that keeps sending could fill the memory; past the limit (announced or arrived) the
// reply is aborted and counts as a failed read.
#include <QtGlobal>
#include <memory>

class QNetworkReply;

namespace ReplyLimit {
// Watches `reply`; the flag turns true when it was cut off for being larger than maxBytes.
std::shared_ptr<bool> cap(QNetworkReply *reply, qint64 maxBytes);
} // namespace ReplyLimit
