#pragma once
// A file's bytes as the Base64 text of a form field. A picked file may be 10 MB, whose text takes
// tens of milliseconds to make: from kOnWorkerFrom bytes on it is made on a worker, and the text
// comes back without a copy on the window's thread. Move it into a map that has all its keys
// already (a null in its place): a growing ordered map copies its entries, whose keys cannot be
// moved, and with them the text.
#include <QByteArray>
#include <qcoro/qcorotask.h>
#include <string>

namespace Base64Field {
constexpr qsizetype kOnWorkerFrom = 256 * 1024;
// The same text as QByteArray::toBase64 (standard alphabet, padded).
QCoro::Task<std::string> encode(QByteArray bytes);
} // namespace Base64Field
