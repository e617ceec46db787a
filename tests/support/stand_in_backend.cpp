/*
 * Answers HTTP requests on the loopback interface with scripted replies and records what came in.
 * Bytes gather in a Conn for each socket; pump cuts whole requests off its front, handle records
 * each and picks the reply, and dispatch sends it at once, after a delay, or once a hold is
 * released. One reply at a time is pending on a connection, so later requests wait in its buffer
 * until send clears busy and pump runs again. Scripts are kept by action: the first field named
 * path, or else the URL path.
 */
#include "stand_in_backend.h"

#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <map>
#include <utility>

namespace stand_in_backend_detail {

// Applies while the empty line that ends the head has not come: a buffer longer than this is then
// answered with a 400.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

// The plus signs are replaced before the percent codes are decoded, because a literal plus travels
// as %2B and would otherwise turn into a space: a%2Bb+c gives "a+b c".
QString decodeFormComponent(QByteArray bytes) {
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

// application/x-www-form-urlencoded and query strings: '+' is a space, pairs in order.
void decodeForm(const QByteArray &text, QList<QPair<QString, QString>> &out) {
    if (text.isEmpty())
        return;
    for (const QByteArray &pair : text.split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first equals sign splits, so a=b=c is field a with the value b=c. A bare word
        // becomes a field with an empty value, which hasField still finds.
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            out.append({decodeFormComponent(pair), QString()});
        else
            out.append({decodeFormComponent(pair.left(eq)), decodeFormComponent(pair.mid(eq + 1))});
    }
}

// The value of a `key=value` or `key="value"` parameter in a header such as Content-Type.
QByteArray headerParam(const QByteArray &value, const QByteArray &key) {
    // Part 0 is the header's main value, such as multipart/form-data, so the search starts at 1.
    // The key must be passed in lower case, as only the header's own name is lowered.
    const QList<QByteArray> parts = value.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts[i].trimmed();
        const qsizetype eq = p.indexOf('=');
        if (eq < 0 || p.left(eq).trimmed().toLower() != key)
            continue;
        QByteArray v = p.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) {
            v = v.mid(1, v.size() - 2);
            v.replace("\\\"", "\"");
            v.replace("\\\\", "\\");
        }
        return v;
    }
    return {};
}

// Parameters of Content-Disposition need quote-aware splitting: a file name may hold ';'.
QByteArray dispositionParam(const QByteArray &value, const QByteArray &key) {
    qsizetype i = 0;
    const qsizetype n = value.size();
    while (i < n) {
        while (i < n && (value[i] == ';' || value[i] == ' ' || value[i] == '\t'))
            ++i;
        const qsizetype nameStart = i;
        while (i < n && value[i] != '=' && value[i] != ';')
            ++i;
        const QByteArray name = value.mid(nameStart, i - nameStart).trimmed().toLower();
        // A word without an equals sign, such as the leading form-data, has no value to read; the
        // next round skips its semicolon and goes on.
        if (i >= n || value[i] == ';')
            continue;
        ++i; // '='
        QByteArray v;
        if (i < n && value[i] == '"') {
            ++i;
            while (i < n && value[i] != '"') {
                // The backslash is dropped and the character after it kept, so an escaped quote
                // does not end the value.
                if (value[i] == '\\' && i + 1 < n)
                    ++i;
                v.append(value[i++]);
            }
            // When the closing quote is missing, i ends one past n. The loops test with less-than,
            // so the scan simply stops with the text read so far.
            ++i; // closing quote
        } else {
            const qsizetype s = i;
            while (i < n && value[i] != ';')
                ++i;
            v = value.mid(s, i - s).trimmed();
        }
        if (name == key)
            return v;
    }
    return {};
}

// At the top of each round pos stands just after a delimiter: two dashes there end the body,
// otherwise the part's headers start on the next line. Wherever an expected piece is missing the
// walk ends, and the parts already read stay in the request.
void decodeMultipart(const QByteArray &body, const QByteArray &boundary, StandInRequest &req) {
    if (boundary.isEmpty())
        return;
    const QByteArray delimiter = "--" + boundary;
    // The line break before a delimiter belongs to the delimiter. Searching for both together
    // keeps that break out of the part's data, while line breaks inside the data stay as they were
    // sent.
    const QByteArray between = "\r\n" + delimiter;
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return;
    pos += delimiter.size();
    while (pos < body.size()) {
        if (body.mid(pos, 2) == "--")
            return; // closing delimiter
        const qsizetype lineEnd = body.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", lineEnd);
        if (headEnd < 0)
            return;
        QByteArray disposition, type;
        const QList<QByteArray> lines = body.mid(lineEnd + 2, headEnd - lineEnd - 2).split('\n');
        for (QByteArray line : lines) {
            line = line.trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray key = line.left(colon).trimmed().toLower();
            if (key == "content-disposition")
                disposition = line.mid(colon + 1).trimmed();
            else if (key == "content-type")
                type = line.mid(colon + 1).trimmed();
        }
        const qsizetype dataStart = headEnd + 4;
        const qsizetype dataEnd = body.indexOf(between, dataStart);
        if (dataEnd < 0)
            return;
        const QByteArray data = body.mid(dataStart, dataEnd - dataStart);
        const QString name = QString::fromUtf8(dispositionParam(disposition, "name"));
        // The parameter's presence decides, not its value: a part with an empty file name still
        // goes to files and does not show up among the fields.
        const qsizetype fnAt = disposition.toLower().indexOf("filename=");
        if (fnAt >= 0) {
            req.files.append({name, QString::fromUtf8(dispositionParam(disposition, "filename")),
                              QString::fromUtf8(type), data});
        } else {
            req.fields.append({name, QString::fromUtf8(data)});
        }
        pos = dataEnd + between.size();
    }
}

// Top-level members become fields as text: a string as it is, null as an empty value, the rest as
// JSON text, so a member n of 5 reads as "5". An array or a body that does not parse adds no
// fields, and the raw body stays available.
void decodeJsonObject(const QByteArray &body, QList<QPair<QString, QString>> &out) {
    const std::optional<Json> j = tryParseJson(body);
    if (!j || !j->is_object())
        return;
    for (auto it = j->begin(); it != j->end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        if (it.value().is_string())
            out.append({key, jsonString(it.value())});
        else if (it.value().is_null())
            out.append({key, QString()});
        else
            out.append({key, dumpJsonText(it.value())});
    }
}

// HTTP clients go by the number and not the phrase, so a status outside the list still works with
// the filler word.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

// Outcome of trying to read one request from the front of a connection's buffer.
enum class Parse { NeedMore, Done, Bad };

// Reading state of one client socket. The buffer may end in the middle of a request, or hold
// several more behind the one being answered.
struct Conn {
    QByteArray buf;
    qsizetype need = 0;   // bytes the buffer must hold before a parse can succeed
    bool busy = false;    // a reply is pending (replies go out in request order)
    // Keeps the interim 100 reply to one for each request, however many reads its body takes; pump
    // clears it for the next.
    bool sentContinue = false;
};

// Decodes a chunked body starting at `from`. Returns the bytes consumed through the final
// CRLF, 0 when more data is needed, -1 when malformed.
qsizetype dechunk(const QByteArray &buf, qsizetype from, QByteArray &out) {
    qsizetype pos = from;
    out.clear();
    for (;;) {
        const qsizetype lineEnd = buf.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return 0;
        QByteArray sizeText = buf.mid(pos, lineEnd - pos);
        // A chunk's size may be followed by a semicolon and extensions, which are dropped. The
        // size itself is hexadecimal: 1a means 26 bytes.
        const qsizetype semi = sizeText.indexOf(';');
        if (semi >= 0)
            sizeText.truncate(semi);
        bool ok = false;
        const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            return -1;
        pos = lineEnd + 2;
        if (size == 0) {
            // Trailers, then an empty line.
            for (;;) {
                // Trailer lines are stepped over and not kept, but they count as consumed, so the
                // next request starts at the right byte.
                const qsizetype e = buf.indexOf("\r\n", pos);
                if (e < 0)
                    return 0;
                const bool empty = (e == pos);
                pos = e + 2;
                if (empty)
                    return pos - from;
            }
        }
        // The 2 is the CRLF after the chunk's data: it must have come too, because pos steps over
        // it.
        if (buf.size() < pos + size + 2)
            return 0;
        out.append(buf.constData() + pos, size);
        pos += size + 2;
    }
}

} // namespace stand_in_backend_detail

using namespace stand_in_backend_detail;

// ---- StandInRequest ----------------------------------------------------------------------

QString StandInRequest::field(const QString &name) const {
    // The first match wins. Query fields are added before the body's, so a name sent in both reads
    // as the query's value.
    for (const auto &p : fields)
        if (p.first == name)
            return p.second;
    return {};
}

// Tells a field sent empty from one not sent at all; field() gives an empty string for both.
bool StandInRequest::hasField(const QString &name) const {
    for (const auto &p : fields)
        if (p.first == name)
            return true;
    return false;
}

QString StandInRequest::header(const QString &name) const {
    for (const auto &p : headers)
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    return {};
}

QString StandInRequest::loopbackHost() const {
    static const QRegularExpression loopback(QStringLiteral("^(127\\.0\\.0\\.1|localhost)(:[0-9]{1,5})?$"));
    const QString host = header(QStringLiteral("Host"));
    return loopback.match(host).hasMatch() ? host : QStringLiteral("127.0.0.1");
}

// The pointer leads into this request's own list. Since last() and requests() hand out copies, the
// copy must be kept for as long as the file is used.
const StandInRequest::File *StandInRequest::file(const QString &fieldName) const {
    for (const auto &f : files)
        if (f.field == fieldName)
            return &f;
    return nullptr;
}

std::optional<Json> StandInRequest::json() const { return tryParseJson(body); }

StandInReply StandInReply::json(const Json &body, int status) {
    StandInReply r;
    r.status = status;
    r.body = dumpJson(body);
    return r;
}

// ---- StandInBackend ----------------------------------------------------------------------

struct StandInBackend::Impl {
    // What is set for one action. A sequence that is not empty wins over the handler. Delay, drop
    // and hold are independent of both, so an action may have a script that carries no reply; its
    // requests then get the fallback or the default.
    struct Script {
        std::function<StandInReply(const StandInRequest &)> handler;
        QList<StandInReply> sequence;
        // Goes on counting past the end of the sequence; replyFor limits the index when it reads.
        qsizetype next = 0;
        std::optional<int> delayMs;
        bool drop = false;
        bool held = false;
        std::function<bool(const StandInRequest &)> heldOnly; // empty: every request is held
    };

    // Also the parent of the sockets and the receiver of their signals, which lets stop() cut all
    // of a socket's connections with one disconnect.
    StandInBackend *q;
    QTcpServer server;
    // An entry here means the connection is still served: read, pump and send look the socket up
    // first and do nothing when it is gone.
    std::map<QTcpSocket *, Conn> conns;
    QHash<QString, Script> scripts;
    QList<StandInRequest> recorded;
    bool recording = true;
    StandInReply defaultReply;
    bool customDefault = false;
    std::function<StandInReply(const StandInRequest &)> fallback;
    std::function<void(const StandInRequest &, StandInReply &)> shaper;
    QList<std::pair<QString, std::function<void()>>> heldReplies; // by the script's name, in order

    explicit Impl(StandInBackend *owner) : q(owner) {}

    void accept() {
        // One newConnection signal may stand for several waiting clients, so the queue is emptied
        // each time.
        while (QTcpSocket *s = server.nextPendingConnection()) {
            s->setParent(q);
            // A reply goes out as two writes (head, then the body as it is); without this the body
            // waited for the client's delayed acknowledgement of the head, about 40 ms a reply.
            s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            // Creates the entry. It must exist before the first read, since read() ignores a
            // socket without one.
            conns[s];
            QObject::connect(s, &QTcpSocket::readyRead, q, [this, s] { read(s); });
            QObject::connect(s, &QTcpSocket::disconnected, q, [this, s] {
                conns.erase(s);
                s->deleteLater();
            });
            // Bytes that came before readyRead was connected had no slot to announce them to, so
            // they are fetched here.
            if (s->bytesAvailable() > 0)
                read(s);
        }
    }

    void read(QTcpSocket *s) {
        auto it = conns.find(s);
        if (it == conns.end())
            return;
        it->second.buf.append(s->readAll());
        pump(s);
    }

    // Handles complete requests in order; stops while a reply is pending.
    void pump(QTcpSocket *s) {
        // The socket is looked up anew each round because handle() runs test code and may end the
        // connection, leaving an old reference dangling. A reply sent at once has cleared busy, so
        // the loop goes on with the next request; one that waits leaves busy set and ends the
        // loop.
        for (;;) {
            auto it = conns.find(s);
            if (it == conns.end())
                return;
            Conn &c = it->second;
            // The need test spares a large body from having its head parsed again at each packet.
            if (c.busy || c.buf.isEmpty() || c.buf.size() < c.need)
                return;
            StandInRequest req;
            bool keepAlive = true;
            qsizetype consumed = 0;
            const Parse r = parse(s, c, req, keepAlive, consumed);
            if (r == Parse::NeedMore)
                return;
            if (r == Parse::Bad) {
                s->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                s->disconnectFromHost();
                // With the entry gone, whatever the client still sends is ignored while the 400
                // goes out; the disconnected slot deletes the socket later.
                conns.erase(s);
                return;
            }
            c.buf.remove(0, consumed);
            c.need = 0;
            c.sentContinue = false;
            // Set before handle(): should a handler let events run, new bytes only gather in the
            // buffer and no second request overtakes this one.
            c.busy = true;
            handle(s, std::move(req), keepAlive);
        }
    }

    // Reads the front of the buffer without removing anything; consumed is set only on the way to
    // Done, and pump then cuts that many bytes off. After NeedMore the next try begins again with
    // an empty request.
    Parse parse(QTcpSocket *s, Conn &c, StandInRequest &req, bool &keepAlive, qsizetype &consumed) {
        const qsizetype headEnd = c.buf.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (c.buf.size() > kMaxHeaderBytes)
                return Parse::Bad;
            // How long the head will be is not known yet, so one more byte is enough for another
            // try.
            c.need = c.buf.size() + 1;
            return Parse::NeedMore;
        }
        const QList<QByteArray> lines = c.buf.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
            return Parse::Bad;
        req.method = QString::fromLatin1(requestLine[0]);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            req.headers.append({QString::fromLatin1(line.left(colon).trimmed()),
                                QString::fromUtf8(line.mid(colon + 1).trimmed())});
        }
        const QString connection = req.header("Connection").toLower();
        // HTTP/1.1 keeps the connection open unless the client says close; HTTP/1.0 closes it
        // unless the client asks for keep-alive.
        keepAlive = requestLine[2] == "HTTP/1.1" ? !connection.contains("close") : connection.contains("keep-alive");

        const qsizetype bodyStart = headEnd + 4;
        // Chunked is looked at first, so a Content-Length sent beside it is ignored.
        if (req.header("Transfer-Encoding").toLower().contains("chunked")) {
            const qsizetype used = dechunk(c.buf, bodyStart, req.body);
            if (used < 0)
                return Parse::Bad;
            if (used == 0) {
                maybeContinue(s, c, req);
                c.need = c.buf.size() + 1;
                return Parse::NeedMore;
            }
            consumed = bodyStart + used;
        } else {
            bool ok = true;
            const QString lengthText = req.header("Content-Length");
            // No Content-Length means an empty body, as with a plain GET.
            const qlonglong length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
            if (!ok || length < 0)
                return Parse::Bad;
            if (c.buf.size() < bodyStart + length) {
                maybeContinue(s, c, req);
                // With a head of 200 bytes, its empty line included, and a Content-Length of 1000,
                // pump leaves the buffer alone until it holds 1200 bytes.
                c.need = bodyStart + length;
                return Parse::NeedMore;
            }
            req.body = c.buf.mid(bodyStart, length);
            consumed = bodyStart + length;
        }

        // Target: origin form ("/p?q") or absolute form ("http://h/p?q").
        QByteArray target = requestLine[1];
        if (!target.startsWith('/')) {
            const QUrl url = QUrl::fromEncoded(target);
            target = url.path(QUrl::FullyEncoded).toLatin1();
            if (url.hasQuery())
                target += "?" + url.query(QUrl::FullyEncoded).toLatin1();
        }
        // The target is split while still encoded and decoded after: a %3F in the path becomes a
        // question mark there and does not start the query.
        const qsizetype qmark = target.indexOf('?');
        const QByteArray rawPath = qmark < 0 ? target : target.left(qmark);
        req.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
        if (qmark >= 0)
            decodeForm(target.mid(qmark + 1), req.fields);

        const QByteArray type = req.header("Content-Type").toUtf8();
        // Only the type is lowered for the comparison. The boundary is read from the header as
        // sent, because its case matters.
        const QByteArray mime = type.split(';').first().trimmed().toLower();
        if (mime == "multipart/form-data")
            decodeMultipart(req.body, headerParam(type, "boundary"), req);
        else if (mime == "application/x-www-form-urlencoded")
            decodeForm(req.body, req.fields);
        else if (mime == "application/json" || mime.endsWith("+json"))
            decodeJsonObject(req.body, req.fields);

        // Must follow the decoding above, as the field may come from the query or the body. A POST
        // to /api with path=login has the action login; without that field it would be /api.
        req.action = req.hasField("path") ? req.field("path") : req.path;
        return Parse::Done;
    }

    // A client that sent Expect: 100-continue may keep its body back until this interim reply
    // comes, while the backend waits for that body.
    void maybeContinue(QTcpSocket *s, Conn &c, const StandInRequest &req) {
        if (!c.sentContinue && req.header("Expect").toLower() == "100-continue") {
            s->write("HTTP/1.1 100 Continue\r\n\r\n");
            c.sentContinue = true;
        }
    }

    // Tries the sources in turn: the script's sequence, its handler, the fallback, the default
    // reply if one was set, and last a 404 naming the action. Delay and drop are then laid over
    // whichever came out, and the shaper runs last, so it sees and may change the final reply.
    StandInReply replyFor(const StandInRequest &req) {
        auto it = scripts.find(req.action);
        if (it == scripts.end() && req.action != req.path)
            it = scripts.find(req.path); // a field "path" nobody scripted: try the URL path
        StandInReply r;
        bool scripted = false;
        if (it != scripts.end()) {
            Script &sc = *it;
            if (!sc.sequence.isEmpty()) {
                // The last reply repeats once the sequence is used up: with two replies the third
                // request has next at 2, and min(2, 1) picks index 1 again.
                r = sc.sequence.at(std::min(sc.next, sc.sequence.size() - 1));
                ++sc.next;
                scripted = true;
            } else if (sc.handler) {
                // A copy: the handler may re-script its own action while it runs.
                const auto handler = sc.handler;
                r = handler(req);
                scripted = true;
            }
        }
        if (!scripted) {
            if (fallback) {
                const auto handler = fallback;
                r = handler(req);
            } else if (customDefault) {
                r = defaultReply;
            } else {
                r = StandInReply::json(
                    Json{{"success", false}, {"desc", "No reply scripted for " + req.action.toStdString()}}, 404);
            }
        }
        // The script may have been replaced by the handler; look it up again.
        auto sc = scripts.find(req.action);
        if (sc == scripts.end())
            sc = scripts.find(req.path);
        if (sc != scripts.end()) {
            // The longer delay wins: a reply of 50 ms under a script of 200 waits 200, and one of
            // 300 keeps its 300.
            if (sc->delayMs)
                r.delayMs = std::max(r.delayMs, *sc->delayMs);
            if (sc->drop)
                r.dropConnection = true;
        }
        if (shaper) {
            // A copy, so the shaper may be replaced or cleared while it runs.
            const auto shape = shaper;
            shape(req, r);
        }
        return r;
    }

    void handle(QTcpSocket *s, StandInRequest req, bool keepAlive) {
        // Recorded before a reply is chosen, so a request whose reply is held or delayed already
        // shows in count() and last().
        if (recording)
            recorded.append(req);
        // A slot on requestReceived may delete the backend or stop it. The pointer is tested
        // first, since conns is gone along with the backend.
        QPointer<StandInBackend> alive(q);
        Q_EMIT q->requestReceived(req);
        if (!alive || conns.find(s) == conns.end())
            return;
        // The reply is settled now even when it is held: scripting the action anew before the
        // release does not change it.
        const StandInReply r = replyFor(req);
        const bool head = req.method == QLatin1String("HEAD");
        auto sc = scripts.find(req.action);
        if (sc == scripts.end())
            sc = scripts.find(req.path);
        // The filter is asked once for each request under the hold; holdNth counts on that.
        if (sc != scripts.end() && sc->held && (!sc->heldOnly || sc->heldOnly(req))) {
            QPointer<QTcpSocket> sock(s);
            // Kept under the name of the script that matched, which is the URL path when the
            // action has no script of its own. release() must be given that same name.
            heldReplies.append({sc.key(), [this, sock, r, keepAlive, head] {
                                    if (sock)
                                        dispatch(sock, r, keepAlive, head, true);
                                }});
            // The connection stays busy, so later requests on it wait behind the held one.
            return;
        }
        dispatch(s, r, keepAlive, head, false);
    }

    // Sends the reply, after its delay; `later` when the connection's reading loop has moved on
    // from this request (its next requests are then taken up here).
    void dispatch(QTcpSocket *s, const StandInReply &r, bool keepAlive, bool head, bool later) {
        // For a held reply the delay starts at its release, not when the request came.
        if (r.delayMs > 0) {
            QPointer<QTcpSocket> sock(s);
            // Precise: a coarse timer, Qt's default from 2 s on, may end up to 5% early, and a
            // reply delayed 5 s then came after 4.75 s.
            QTimer::singleShot(r.delayMs, Qt::PreciseTimer, s, [this, sock, r, keepAlive, head] {
                if (!sock)
                    return;
                send(sock, r, keepAlive, head);
                // The loop that took this request ended when it found the connection busy, so
                // requests queued since then are started from here.
                pump(sock);
            });
            return;
        }
        send(s, r, keepAlive, head);
        // When later is false, pump() is still looping above this call and takes the next request
        // itself; calling it here would nest one call deeper for each queued request.
        if (later)
            pump(s);
    }

    // Matching replies leave the list before the first one is sent. Sending can start the
    // connection's next request, which may hold a reply of its own, and adding to the list during
    // the walk would invalidate the iterator. They go out in the order they were held.
    void releaseHeld(const std::function<bool(const QString &)> &which) {
        QList<std::function<void()>> going;
        for (auto it = heldReplies.begin(); it != heldReplies.end();) {
            if (which(it->first)) {
                going.append(std::move(it->second));
                it = heldReplies.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto &send : going)
            send();
    }

    void send(QTcpSocket *s, const StandInReply &r, bool keepAlive, bool head) {
        auto it = conns.find(s);
        if (it == conns.end())
            return;
        if (r.dropConnection) {
            // Erased before abort(), which can run the disconnected slot at once; that slot erases
            // the same entry and would leave this iterator invalid.
            conns.erase(it);
            s->abort();
            s->deleteLater();
            return;
        }
        QByteArray out;
        out += "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
        bool hasType = false;
        for (const auto &h : r.headers) {
            if (h.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
                hasType = true;
            out += h.first + ": " + h.second + "\r\n";
        }
        if (!hasType && !r.contentType.isEmpty())
            out += "Content-Type: " + r.contentType + "\r\n";
        // A broken transfer sends at least one body byte, so the client sees a failure rather
        // than silently resending on a fresh connection.
        // (Cut only then: a copy of half of every large body delayed each reply for nothing.)
        const QByteArray partial = !r.truncate ? QByteArray()
                                   : r.body.isEmpty() ? QByteArray("{")
                                                      : r.body.left(std::max<qsizetype>(1, r.body.size() / 2));
        // A truncated reply promises 64 bytes more than it sends: a body of 100 goes out as 50
        // with a length of 114, and the connection then closes short of it.
        const qsizetype length = r.truncate ? partial.size() + 64 : r.body.size();
        out += "Content-Length: " + QByteArray::number(length) + "\r\n";
        out += keepAlive && !r.truncate ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        out += "\r\n";
        s->write(out);
        // A HEAD request gets the same headers, the body's length included, but no body.
        if (!head) // written as it is: the socket keeps a share of the body rather than a copy
            s->write(r.truncate ? partial : r.body);
        if (r.truncate || !keepAlive) {
            conns.erase(it);
            // Unlike abort(), this lets the bytes already written go out before the connection
            // closes.
            s->disconnectFromHost();
            if (s->state() == QAbstractSocket::UnconnectedState)
                s->deleteLater();
            return;
        }
        // Frees the connection for its next request; the caller sees to it that pump goes on.
        it->second.busy = false;
    }
};

namespace {
// Made on first use, so it exists whenever the first backend is built, whatever the order of
// static initialization.
QList<StandInBackend *> &liveBackends() {
    static QList<StandInBackend *> live;
    return live;
}
} // namespace

StandInBackend::StandInBackend(QObject *parent) : QObject(parent), d(std::make_unique<Impl>(this)) {
    connect(&d->server, &QTcpServer::newConnection, this, [this] { d->accept(); });
    liveBackends().append(this);
}

StandInBackend::~StandInBackend() {
    liveBackends().removeAll(this);
    // Must run while d still exists. The sockets are children of this object, and the QObject base
    // deletes children only after d is gone.
    stop();
}

// Lists one entry for each held reply, so an action with two held replies appears twice. A reply
// whose client has left still counts until it is released.
QStringList StandInBackend::heldEverywhere() {
    QStringList held;
    for (const StandInBackend *backend : liveBackends())
        for (const auto &reply : backend->d->heldReplies)
            held.append(reply.first);
    return held;
}

// A backend that already listens keeps its port and returns true, whatever port is asked for. Port
// 0 lets the system choose a free one.
bool StandInBackend::start(quint16 port) {
    if (d->server.isListening())
        return true;
    return d->server.listen(QHostAddress::LocalHost, port);
}

void StandInBackend::stop() {
    d->server.close();
    // The map is moved out so that the walk does not depend on conns, which the disconnected slot
    // changes. Scripts, records and held replies stay; a held reply for a closed connection finds
    // no entry and sends nothing.
    auto conns = std::move(d->conns);
    d->conns.clear();
    for (auto &[s, c] : conns) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

quint16 StandInBackend::port() const { return d->server.serverPort(); }

QString StandInBackend::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

void StandInBackend::reply(const QString &action, const Json &body, int status) {
    replyRaw(action, status, dumpJson(body));
}

void StandInBackend::replyRaw(const QString &action, int status, const QByteArray &body, const QByteArray &contentType) {
    StandInReply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    replyWith(action, [r](const StandInRequest &) { return r; });
}

// Replaces only the reply: a delay, drop or hold set earlier for the action stays. The sequence
// has to be cleared, as it would win over the new handler.
void StandInBackend::replyWith(const QString &action, std::function<StandInReply(const StandInRequest &)> handler) {
    auto &sc = d->scripts[action];
    sc.handler = std::move(handler);
    sc.sequence.clear();
    sc.next = 0;
}

// An empty list leaves the action without a reply of its own, so its requests go to the fallback
// or the default.
void StandInBackend::replySequence(const QString &action, QList<StandInReply> replies) {
    auto &sc = d->scripts[action];
    sc.handler = nullptr;
    sc.sequence = std::move(replies);
    sc.next = 0;
}

void StandInBackend::delay(const QString &action, int ms) { d->scripts[action].delayMs = ms; }

// Stays on until reset(); giving the action a new reply does not lift it.
void StandInBackend::dropConnection(const QString &action) { d->scripts[action].drop = true; }

void StandInBackend::hold(const QString &action) { hold(action, nullptr); }

// Concerns requests that come from now on. A second call replaces the filter, and replies already
// held stay held.
void StandInBackend::hold(const QString &action, std::function<bool(const StandInRequest &)> which) {
    auto &sc = d->scripts[action];
    sc.held = true;
    sc.heldOnly = std::move(which);
}

// Counting starts at this call, not at the first recorded request. With n at 2, the first request
// passes, the second is held and the third passes again. The counter is shared, so copies of the
// filter go on with the same count.
void StandInBackend::holdNth(const QString &action, int n) {
    auto seen = std::make_shared<int>(0);
    hold(action, [seen, n](const StandInRequest &) { return ++*seen == n; });
}

void StandInBackend::release(const QString &action) {
    // The hold is lifted before anything is sent, because a released reply can let the next
    // request for the same action in, and that one must not be caught again.
    if (auto it = d->scripts.find(action); it != d->scripts.end()) {
        it->held = false;
        it->heldOnly = nullptr;
    }
    d->releaseHeld([&action](const QString &name) { return name == action; });
}

// The exchange lets only the first match through: of three held replies to an action one goes out
// and two stay. The hold itself remains, so new requests are still caught.
void StandInBackend::releaseFirst(const QString &action) {
    bool sent = false;
    d->releaseHeld([&](const QString &name) { return name == action && !std::exchange(sent, true); });
}

void StandInBackend::setDefaultReply(StandInReply r) {
    d->defaultReply = std::move(r);
    d->customDefault = true;
}

// Asked before the default reply; an empty function takes the fallback away.
void StandInBackend::setFallback(std::function<StandInReply(const StandInRequest &)> handler) {
    d->fallback = std::move(handler);
}

void StandInBackend::setReplyShaper(std::function<void(const StandInRequest &, StandInReply &)> shaper) {
    d->shaper = std::move(shaper);
}

QList<StandInRequest> StandInBackend::requests() const { return d->recorded; }

// Matches the action and not the URL, so a request with a path field is found under that field's
// value.
QList<StandInRequest> StandInBackend::requests(const QString &action) const {
    QList<StandInRequest> out;
    for (const auto &r : d->recorded)
        if (r.action == action)
            out.append(r);
    return out;
}

int StandInBackend::count(const QString &action) const {
    int n = 0;
    for (const auto &r : d->recorded)
        if (r.action == action)
            ++n;
    return n;
}

// Searches from the newest back and returns a copy, which outlives clearRequests().
std::optional<StandInRequest> StandInBackend::last(const QString &action) const {
    for (auto it = d->recorded.crbegin(); it != d->recorded.crend(); ++it)
        if (it->action == action)
            return *it;
    return std::nullopt;
}

void StandInBackend::clearRequests() { d->recorded.clear(); }

// While off, requests are still answered but do not show in count(), last() or requests(); those
// recorded earlier stay.
void StandInBackend::setRecording(bool on) { d->recording = on; }

// Scripts go first, so a request let in by a released reply cannot be held by an old one. The
// record is cleared after the release, which drops such requests too. Open connections and the
// recording switch stay as they are.
void StandInBackend::reset() {
    d->scripts.clear();
    d->releaseHeld([](const QString &) { return true; });
    d->recorded.clear();
    d->defaultReply = StandInReply();
    d->customDefault = false;
    d->fallback = nullptr;
    d->shaper = nullptr;
}
