#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace testutil {
// A backend that takes a request in and throws it away as it comes, then answers one fixed reply:
// the stand-in backend decodes a whole form on the window's thread, which would be measured too.
class SinkServer {
public:
    explicit SinkServer(QByteArray reply) : m_reply(std::move(reply)) {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(&m_server);
                auto head = std::make_shared<QByteArray>();
                auto left = std::make_shared<qint64>(-1);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, head, left] {
                    if (*left < 0) {
                        head->append(s->readAll());
                        const qsizetype end = head->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        const qsizetype at = head->toLower().indexOf("content-length:");
                        const qint64 length = at < 0 ? 0 : head->mid(at + 15, head->indexOf('\r', at) - at - 15).trimmed().toLongLong();
                        *left = length - (head->size() - end - 4);
                    } else {
                        *left -= s->skip(s->bytesAvailable());
                    }
                    if (*left <= 0) {
                        *left = 1 << 30;
                        ++m_requests;
                        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                                 QByteArray::number(m_reply.size()) + "\r\n\r\n" + m_reply);
                        s->disconnectFromHost();
                    }
                });
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    int requests() const { return m_requests; } // taken in whole and answered

private:
    QTcpServer m_server;
    QByteArray m_reply;
    int m_requests = 0;
};
} // namespace testutil
