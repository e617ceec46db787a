#include "utils/network/once_body.h"

#include "utils/network/off_thread_release.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace once_body_detail {
// Bytes in memory, then optionally a device read as it goes out, then bytes again; read once.
class Body : public QIODevice {
public:
    Body(QByteArray head, std::unique_ptr<QIODevice> middle, qint64 middleSize, QByteArray tail)
        : m_head(std::move(head)), m_middle(std::move(middle)), m_middleLeft(middleSize), m_tail(std::move(tail)) {
        m_size = m_head.size() + m_middleLeft + m_tail.size();
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~Body() override {
        // The reply is deleted on the window's thread; a body of megabytes is freed on a worker.
        if (m_head.size() + m_tail.size() >= OffThreadRelease::kFrom) {
            OffThreadRelease::release(std::move(m_head));
            OffThreadRelease::release(std::move(m_tail));
        }
    }
    qint64 total() const { return m_size; }
    // Not sequential, so Qt knows the size and reports real upload progress (the send limit is
    // counted while the body goes out); but it only goes forward: a resend cannot rewind it.
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    qint64 bytesAvailable() const override { return m_size - m_at; }
    bool atEnd() const override { return m_at >= m_size; }
    bool reset() override { return false; } // read once: a resend finds nothing to send
    bool seek(qint64 pos) override { return pos == m_at && QIODevice::seek(pos); }

protected:
    qint64 readData(char *out, qint64 max) override {
        if (atEnd())
            return -1;
        qint64 n = 0;
        if (m_at < m_head.size()) {
            n = std::min<qint64>(max, m_head.size() - m_at);
            std::memcpy(out, m_head.constData() + m_at, size_t(n));
        } else if (m_middleLeft > 0) {
            n = m_middle->read(out, std::min(max, m_middleLeft));
            if (n <= 0)
                return -1; // the file ended early or could not be read: the send fails
            m_middleLeft -= n;
        } else {
            const qint64 at = m_at - (m_size - m_tail.size());
            n = std::min<qint64>(max, m_tail.size() - at);
            std::memcpy(out, m_tail.constData() + at, size_t(n));
        }
        m_at += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_head;
    std::unique_ptr<QIODevice> m_middle;
    qint64 m_middleLeft = 0;
    QByteArray m_tail;
    qint64 m_size = 0;
    qint64 m_at = 0;
};

QNetworkReply *postBody(QNetworkAccessManager &client, QNetworkRequest request, Body *device) {
    // Streamed as it is (not buffered by Qt, which would make it rewindable), with its length.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, device->total());
    QNetworkReply *reply = client.post(request, device);
    device->setParent(reply);
    return reply;
}
} // namespace once_body_detail

QNetworkReply *OnceBody::post(QNetworkAccessManager &client, QNetworkRequest request, QByteArray body) {
    return once_body_detail::postBody(client, std::move(request), new once_body_detail::Body(std::move(body), nullptr, 0, {}));
}

QNetworkReply *OnceBody::post(QNetworkAccessManager &client, QNetworkRequest request, QByteArray head, std::unique_ptr<QIODevice> middle,
                              QByteArray tail) {
    const qint64 size = middle ? middle->size() - middle->pos() : 0;
    if (middle && (middle->isSequential() || size < 0))
        throw std::runtime_error("a body of unknown size");
    return once_body_detail::postBody(client, std::move(request),
                                      new once_body_detail::Body(std::move(head), std::move(middle), size, std::move(tail)));
}
