#include "utils/network/once_body.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>

namespace once_body_detail {
class Body : public QIODevice {
public:
    explicit Body(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_data.size() - m_at; }
    bool atEnd() const override { return m_at >= m_data.size(); }
    bool reset() override { return false; } // read once: a resend finds nothing to send

protected:
    qint64 readData(char *out, qint64 max) override {
        const qint64 n = std::min<qint64>(max, m_data.size() - m_at);
        if (n <= 0)
            return atEnd() ? -1 : 0;
        std::memcpy(out, m_data.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_at = 0;
};
} // namespace once_body_detail

QNetworkReply *OnceBody::post(QNetworkAccessManager &client, QNetworkRequest request, QByteArray body) {
    // Streamed as it is (not buffered by Qt, which would make it rewindable), with its length.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    auto *device = new once_body_detail::Body(std::move(body));
    QNetworkReply *reply = client.post(request, device);
    device->setParent(reply);
    return reply;
}
