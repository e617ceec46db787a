#include "utils/network/base64_field.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <qcoro/qcorofuture.h>

namespace base64_field_detail {
std::string text(const QByteArray &bytes) {
    const QByteArray encoded = bytes.toBase64();
    return std::string(encoded.constData(), size_t(encoded.size()));
}
} // namespace base64_field_detail

QCoro::Task<std::string> Base64Field::encode(QByteArray bytes) {
    if (bytes.size() < kOnWorkerFrom)
        co_return base64_field_detail::text(bytes);
    // Handed back in a shared box: the future's result is a copy, the box's content is moved out.
    QFuture<std::shared_ptr<std::string>> encoding = QtConcurrent::run([b = std::move(bytes)] {
        auto out = std::make_shared<std::string>(base64_field_detail::text(b));
        return out;
    });
    const std::shared_ptr<std::string> encoded = co_await encoding;
    co_return std::move(*encoded);
}
