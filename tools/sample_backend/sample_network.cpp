/*
 * Spoils the sample backend's replies on purpose. parse() turns a line of settings into a Shape,
 * and install() hangs a function on the backend that changes a reply according to the Shape in
 * force. That function calls reread() first, so an edit of the settings file already counts for
 * the reply in hand. It holds on to this object, which therefore has to outlive the backend's use
 * of it.
 */
#include "sample_network.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>

#include "stand_in_backend.h"
#include "utils/backend_actions.h"

namespace sample_network_detail {
QByteArray reason(int status) {
    switch (status) {
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Error";
    }
}

bool hits(const SampleNetwork::Shape &shape, const QString &action) {
    if (shape.only.isEmpty())
        return true;
    for (const QString &name : shape.only)
        if (name == action || (name == QLatin1String("writes") && BackendActions::isWrite(action)))
            return true;
    return false;
}
} // namespace sample_network_detail

// Collects into a Shape of its own, so one bad token leaves *out untouched. Empty text is valid
// and gives the Shape that changes nothing.
bool SampleNetwork::parse(const QString &text, Shape *out, QString *error) {
    Shape shape;
    for (const QString &token : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString key = token.section(QLatin1Char('='), 0, 0);
        const QString value = token.section(QLatin1Char('='), 1);
        bool ok = true;
        if (key == QLatin1String("delay")) {
            // 3000-10000 gives both ends, a lone 500 is used as both. -5 splits into an empty text
            // and 5, and the empty one fails toInt, so it is refused.
            const QStringList range = value.split(QLatin1Char('-'));
            bool okMax = true;
            shape.delayMinMs = range.value(0).toInt(&ok);
            shape.delayMaxMs = range.size() > 1 ? range.value(1).toInt(&okMax) : shape.delayMinMs;
            ok = ok && okMax && range.size() <= 2 && shape.delayMinMs >= 0 && shape.delayMaxMs >= shape.delayMinMs;
        } else if (key == QLatin1String("status")) {
            shape.status = value.toInt(&ok);
            ok = ok && shape.status >= 100 && shape.status <= 599;
        } else if (key == QLatin1String("break") && value.isEmpty()) {
            shape.breakOff = true;
        } else if (key == QLatin1String("only")) {
            shape.only = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else {
            ok = false;
        }
        if (!ok) {
            if (error)
                *error = QStringLiteral("Invalid network setting: ") + token;
            return false;
        }
    }
    *out = shape;
    return true;
}

void SampleNetwork::install(StandInBackend &backend, const Shape &shape, const QString &file) {
    m_shape = shape;
    m_file = file;
    // The file as it is now leaves the command line's shape in force: only a change counts.
    m_fileStamp = file.isEmpty() || !QFileInfo::exists(file) ? QDateTime() : QFileInfo(file).lastModified();
    backend.setReplyShaper([this](const StandInRequest &req, StandInReply &r) {
        reread();
        if (!sample_network_detail::hits(m_shape, req.action))
            return;
        // bounded() leaves out its upper end, hence the + 1: 3000-10000 can give 10000 too. A
        // longer delay the reply already had stays.
        if (m_shape.delayMaxMs > 0)
            r.delayMs = std::max(r.delayMs, int(QRandomGenerator::global()->bounded(m_shape.delayMinMs, m_shape.delayMaxMs + 1)));
        if (m_shape.status) {
            r.status = m_shape.status;
            r.contentType = "text/html";
            const QByteArray line = QByteArray::number(m_shape.status) + ' ' + sample_network_detail::reason(m_shape.status);
            r.body = "<html><head><title>" + line + "</title></head><body><h1>" + line + "</h1></body></html>\n";
            r.headers.clear();
        }
        if (m_shape.breakOff)
            r.truncate = true;
    });
}

void SampleNetwork::reread() {
    if (m_file.isEmpty())
        return;
    const QFileInfo info(m_file);
    const QDateTime stamp = info.exists() ? info.lastModified() : QDateTime();
    if (stamp == m_fileStamp)
        return;
    // Noted before the text is parsed, so a bad file is reported once per change and not at every
    // request.
    m_fileStamp = stamp;
    QFile f(m_file);
    // simplified() turns line breaks into spaces, the only separator parse() splits at, so
    // settings may stand on several lines. A file that is gone or can't be opened reads as empty.
    const QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).simplified() : QString();
    Shape shape;
    QString error;
    if (!parse(text, &shape, &error)) {
        std::fprintf(stderr, "%s (kept the network as it was)\n", qPrintable(error));
        return;
    }
    m_shape = shape;
    std::fprintf(stderr, "Network: %s\n", text.isEmpty() ? "good" : qPrintable(text));
}
