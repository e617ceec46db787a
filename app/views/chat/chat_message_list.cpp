#include "views/chat/chat_message_list.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextLayout>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include "controllers/identity/user_controller.h"
#include "core/clock.h"
#include "core/reply_limit.h"
#include "services/chat/chat_attachments.h"
#include "utils/formatters.h"
#include "utils/http_service.h"
#include "utils/image_cache/disk_image_cache.h"
#include "utils/urls.h"
#include "views/chat/chat_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace chat_message_list_detail {
const QFont &nameFont() { static const QFont f = ChatUi::font(13, 700); return f; }
const QFont &badgeFont() { static const QFont f = ChatUi::font(10, 600); return f; }
const QFont &textFont() { static const QFont f = ChatUi::font(14); return f; }
const QFont &timeFont() { static const QFont f = ChatUi::font(11); return f; }
const QFont &noteFont() { static const QFont f = ChatUi::font(11, 400, true); return f; }
const QFont &retryFont() { static const QFont f = ChatUi::font(11, 700); return f; }
const QFont &iconFont() { static const QFont f = AppFonts::emojiFont(24); return f; }
const QFont &fileNameFont() { static const QFont f = ChatUi::font(12, 600); return f; }
const QFont &fileTypeFont() { static const QFont f = ChatUi::font(10); return f; }

constexpr int kAvatar = 32;
constexpr int kPad = 10;
constexpr int kImageW = 250;
constexpr int kImageH = 200;
constexpr int kFileW = 240;
// A file's tile: two lines of its name and a line of its type, with room around them.
int fileTileHeight() {
    static const int h =
        std::max(56, 6 + 2 * QFontMetrics(fileNameFont()).lineSpacing() + 2 + QFontMetrics(fileTypeFont()).lineSpacing() + 6);
    return h;
}

// A key for the height cache: the id and the state that changes what a bubble shows.
qint64 heightKey(const ChatMessageModel &m) {
    // Every row is looked up at each layout: a status's text is compared only when its length and
    // first letter fit ("approved" and "rejected" are as long).
    const QString &status = m.moderationStatus;
    const bool pending = status.size() == 7 && status.front() == u'p' && m.isPending();
    const bool rejected = status.size() == 8 && status.front() == u'r' && m.isRejected();
    const qint64 state = (m.isSending ? 1 : 0) | (m.isFailed ? 2 : 0) | (pending ? 4 : 0) | (rejected ? 8 : 0);
    return m.messageId * 16 + state;
}

// Whether a kept row shows the same: an edit, a moderation decision or a file changes a bubble's
// look and height.
bool looksSame(const ChatMessageModel &a, const ChatMessageModel &b) {
    return a.messageText == b.messageText && a.moderationStatus == b.moderationStatus && a.isEdited == b.isEdited &&
           a.hasAttachment == b.hasAttachment && a.attachmentUrl == b.attachmentUrl && a.attachmentName == b.attachmentName &&
           a.attachmentType == b.attachmentType && a.senderName == b.senderName && a.senderType == b.senderType &&
           a.replyToMessageId == b.replyToMessageId && a.mentionedUsers == b.mentionedUsers && a.editedAt == b.editedAt &&
           a.isMine == b.isMine && a.isSending == b.isSending && a.isFailed == b.isFailed;
}

// The span [lo, hi] of `next` indices, among `count` kept rows starting at `nextFrom` (and at
// `oldFrom` in `old`), whose look changed; lo > hi when none did.
void widenByChanged(const QList<ChatMessageModel> &old, qsizetype oldFrom, const QList<ChatMessageModel> &next, qsizetype nextFrom,
                    qsizetype count, qsizetype &lo, qsizetype &hi) {
    for (qsizetype i = 0; i < count; ++i)
        if (!looksSame(old.at(oldFrom + i), next.at(nextFrom + i))) {
            lo = std::min(lo, nextFrom + i);
            hi = std::max(hi, nextFrom + i);
        }
}

QString ownNote(const ChatMessageModel &m) {
    if (!m.isMine)
        return QString();
    if (m.isPending())
        return QStringLiteral("Awaiting approval");
    if (m.isRejected())
        return QStringLiteral("Rejected by moderator");
    return QString();
}

char16_t statusIcon(const ChatMessageModel &m) {
    if (m.isSending)
        return 0xe8b5; // schedule
    if (m.isFailed)
        return MaterialIcons::error;
    if (m.isMine && m.isPending())
        return 0xef64; // pending
    if (m.isMine && m.isRejected())
        return 0xe14b; // block
    if (m.isMine)
        return MaterialIcons::check;
    return 0;
}
} // namespace chat_message_list_detail

// ---- model ---------------------------------------------------------------------------------

ChatMessageListModel::ChatMessageListModel(QObject *parent) : QAbstractListModel(parent) {}

int ChatMessageListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_messages.size()); }

const ChatMessageModel &ChatMessageListModel::messageAt(int row) const { return m_messages.at(m_messages.size() - 1 - row); }

void ChatMessageListModel::sync(const QList<ChatMessageModel> &next) {
    const QScopedValueRollback<bool> syncing(m_syncing, true);
    const QList<ChatMessageModel> &old = m_messages;
    const qsizetype n = old.size(), k = next.size() - old.size();
    // Kept rows whose look changed with the same change (an edit, a decision, a file) are
    // measured and painted again; `next` indices lo..hi, rows size-1-hi..size-1-lo.
    qsizetype lo = std::numeric_limits<qsizetype>::max(), hi = -1;
    const auto markChanged = [this, &lo, &hi] {
        if (lo <= hi) {
            const qsizetype size = m_messages.size();
            Q_EMIT dataChanged(index(int(size - 1 - hi)), index(int(size - 1 - lo)));
        }
    };
    if (n > 0 && k > 0 && next.at(k).messageId == old.first().messageId && next.last().messageId == old.last().messageId) {
        // Newer messages at the controller's start: rows at the bottom.
        chat_message_list_detail::widenByChanged(old, 0, next, k, n, lo, hi);
        beginInsertRows({}, int(n), int(n + k - 1));
        m_messages = next;
        endInsertRows();
        markChanged();
        return;
    }
    if (n > 0 && k > 0 && next.first().messageId == old.first().messageId && next.at(n - 1).messageId == old.last().messageId) {
        // Older messages at the controller's end: rows at the top. Only they are copied: holding
        // the controller's list itself would make its next page copy every held message.
        beginInsertRows({}, 0, int(k - 1));
        for (qsizetype i = n; i < next.size(); ++i)
            m_messages.append(next.at(i));
        endInsertRows();
        return;
    }
    if (n > 0 && k == 0 && next.first().messageId == old.first().messageId && next.last().messageId == old.last().messageId) {
        m_messages = next;
        Q_EMIT dataChanged(index(0), index(int(n - 1)));
        return;
    }
    // Messages added or taken anywhere else (a poll's message under a copy still sending or
    // failed, such a copy leaving, one confirmed while another is still sending): only the rows
    // between the ones both lists open and end with change, so the reader keeps their place.
    const qsizetype m = next.size(), most = std::min(n, m);
    qsizetype head = 0, tail = 0;
    while (head < most && old.at(head).messageId == next.at(head).messageId)
        ++head;
    while (tail < most - head && old.at(n - 1 - tail).messageId == next.at(m - 1 - tail).messageId)
        ++tail;
    if (head + tail > 0) {
        chat_message_list_detail::widenByChanged(old, 0, next, 0, head, lo, hi);
        chat_message_list_detail::widenByChanged(old, n - tail, next, m - tail, tail, lo, hi);
        // List index j is row size-1-j: the rows between are tail..size-1-head.
        if (n - head - tail > 0) {
            QList<ChatMessageModel> kept = old.mid(0, head);
            kept.append(old.mid(n - tail));
            beginRemoveRows({}, int(tail), int(n - 1 - head));
            m_messages = std::move(kept);
            endRemoveRows();
        }
        if (m - head - tail > 0) {
            beginInsertRows({}, int(tail), int(m - 1 - head));
            m_messages = next;
            endInsertRows();
        }
        m_messages = next;
        markChanged();
        return;
    }
    beginResetModel();
    m_messages = next;
    endResetModel();
}

QString ChatMessageListModel::statusText(const QString &s) {
    if (s == QLatin1String("pending"))
        return QStringLiteral("Awaiting approval");
    if (s == QLatin1String("approved"))
        return QStringLiteral("Approved");
    if (s == QLatin1String("rejected"))
        return QStringLiteral("Rejected by moderator");
    if (s == QLatin1String("flagged"))
        return QStringLiteral("Flagged for review");
    return QString();
}

QString ChatMessageListModel::senderBadge(const QString &t) {
    if (t == QLatin1String("teacher"))
        return QStringLiteral("Teacher");
    if (t == QLatin1String("admin"))
        return QStringLiteral("Admin");
    if (t == QLatin1String("system"))
        return QStringLiteral("System");
    return QString();
}

QColor ChatMessageListModel::senderColor(const QString &t) {
    if (t == QLatin1String("teacher"))
        return ChatUi::green;
    if (t == QLatin1String("admin"))
        return ChatUi::blue;
    if (t == QLatin1String("system"))
        return ChatUi::purple;
    return ChatUi::orange;
}

QString ChatMessageListModel::timeText(const ChatMessageModel &m) { return m.createdAt.toLocalTime().toString(QStringLiteral("HH:mm")); }

QString ChatMessageListModel::accessibleText(const ChatMessageModel &m) {
    QStringList parts;
    parts << (m.isMine ? QStringLiteral("You") : m.senderName);
    // The role badge beside someone else's name: a teacher's word is told from a parent's.
    if (const QString badge = senderBadge(m.senderType); !m.isMine && !badge.isEmpty())
        parts << badge;
    if (!m.messageText.isEmpty())
        parts << m.messageText;
    if (ChatBubbleDelegate::showsAttachment(m))
        parts << QStringLiteral("Attachment ") + (m.attachmentName.isNull() ? QStringLiteral("Attachment") : m.attachmentName);
    parts << timeText(m);
    if (m.isSending)
        parts << QStringLiteral("Sending");
    if (m.isFailed)
        parts << QStringLiteral("Failed to send");
    const QString note = chat_message_list_detail::ownNote(m);
    if (!note.isEmpty())
        parts << note;
    return parts.join(QStringLiteral(", "));
}

QVariant ChatMessageListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_messages.size())
        return {};
    const ChatMessageModel &m = messageAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return accessibleText(m);
    case MessageIdRole:
        return m.messageId;
    case StatusRole:
        return m.moderationStatus;
    default:
        return {};
    }
}

// ---- pictures ------------------------------------------------------------------------------

namespace chat_message_list_detail {
// A picture's download, with the gateway's transfer time-out: a stalled one ends as a failure,
// and one larger than any photo is cut off (a failed download) before it fills the memory.
// No reply for an address that may not be fetched (not https, nor http on this machine).
struct PictureFetch {
    QNetworkReply *reply = nullptr;
    std::shared_ptr<bool> oversize; // cut off past the limit: a failed download
    bool failed() const { return *oversize || reply->error() != QNetworkReply::NoError; }
};
PictureFetch getPicture(const QString &url) {
    if (!URLS::isFetchableAddress(url))
        return {};
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(HttpService::instance().options().receiveTimeoutMs);
    QNetworkReply *reply = HttpService::instance().client().get(request);
    return {reply, ReplyLimit::cap(reply, DiskImageCache::kMaxPictureBytes)};
}

// One worker decodes the pictures, in the order they arrived: a page of photos does not take every
// core (and the memory of every photo at once), and the cache keeps the newest ones.
QThreadPool *picturePool() {
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

// The picture decoded no larger than needed to cover `cover` pixels (a large photo is never
// decoded whole); null when the bytes are no picture.
QImage decodeCovering(const QByteArray &bytes, const QSize &cover) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    const QSize natural = reader.size();
    if (natural.isValid()) {
        const QSize covering = natural.scaled(cover, Qt::KeepAspectRatioByExpanding);
        if (covering.width() < natural.width() && covering.height() < natural.height())
            reader.setScaledSize(covering);
    }
    return reader.read();
}

QImage decodeWhole(const QByteArray &bytes) { return QImage::fromData(bytes); }
} // namespace chat_message_list_detail

ChatImageCache &ChatImageCache::instance() {
    static ChatImageCache *cache = new ChatImageCache;
    return *cache;
}

ChatImageCache::State ChatImageCache::state(const QString &url) const {
    if (m_ready.contains(url))
        return State::Ready;
    if (const auto failed = m_failed.constFind(url); failed != m_failed.cend() && Clock::nowMs() - *failed < kFailedForMs)
        return State::Failed;
    if (m_loading.contains(url))
        return State::Loading;
    return State::Missing;
}

QPixmap ChatImageCache::pixmap(const QString &url) const {
    const QPixmap *ready = m_ready.object(url);
    return ready ? *ready : QPixmap();
}

void ChatImageCache::request(const QString &url, qreal dpr) {
    if (state(url) != State::Missing)
        return;
    m_failed.remove(url); // failed a while ago: asked again
    const chat_message_list_detail::PictureFetch fetch = chat_message_list_detail::getPicture(url);
    QNetworkReply *reply = fetch.reply;
    if (!reply) {
        m_failed.insert(url, Clock::nowMs());
        Q_EMIT changed(url);
        return;
    }
    // What is kept belongs to the session.
    UserController::clearOnSignOut(this, &ChatImageCache::clear);
    m_loading.insert(url);
    const int generation = m_generation;
    const qreal ratio = std::max<qreal>(1.0, dpr);
    connect(reply, &QNetworkReply::downloadProgress, this, [this, url, generation](qint64 received, qint64 total) {
        if (generation == m_generation)
            noteProgress(url, received, total);
    });
    connect(reply, &QNetworkReply::finished, this, [this, fetch, reply, url, generation, ratio] {
        reply->deleteLater();
        if (generation != m_generation)
            return; // cleared meanwhile
        if (fetch.failed()) {
            keep(url, generation, ratio, QImage());
            return;
        }
        const QSize cover(int(std::ceil(chat_message_list_detail::kImageW * ratio)),
                          int(std::ceil(chat_message_list_detail::kImageH * ratio)));
        // A photo takes a while to decode: a worker does it, the window's thread only shows it.
        QtConcurrent::run(chat_message_list_detail::picturePool(), &chat_message_list_detail::decodeCovering, reply->readAll(), cover)
            .then(this, [this, url, generation, ratio](const QImage &picture) { keep(url, generation, ratio, picture); });
    });
}

std::optional<double> ChatImageCache::loadedShare(const QString &url) const {
    const auto it = m_share.constFind(url);
    return it == m_share.cend() ? std::nullopt : std::optional<double>(*it);
}

void ChatImageCache::noteProgress(const QString &url, qint64 received, qint64 total) {
    if (total <= 0 || !m_loading.contains(url))
        return;
    const double share = std::clamp(double(received) / double(total), 0.0, 1.0);
    const auto was = loadedShare(url);
    m_share.insert(url, share);
    // Repainted by whole hundredths: a large picture's many small pieces do not each paint its bubbles.
    if (!was || int(share * 100) != int(*was * 100))
        Q_EMIT changed(url);
}

void ChatImageCache::keep(const QString &url, int generation, qreal ratio, const QImage &picture) {
    if (generation != m_generation)
        return; // cleared while it was decoded
    m_loading.remove(url);
    m_share.remove(url);
    if (picture.isNull()) {
        m_failed.insert(url, Clock::nowMs());
    } else {
        auto *pm = new QPixmap(QPixmap::fromImage(picture));
        pm->setDevicePixelRatio(ratio);
        m_ready.insert(url, pm, std::max<qsizetype>(1, picture.sizeInBytes() / 1024));
    }
    Q_EMIT changed(url);
}

QCoro::Task<QPixmap> ChatImageCache::whole(QString url, QPointer<QProgressBar> progress) {
    const chat_message_list_detail::PictureFetch fetch = chat_message_list_detail::getPicture(url);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(fetch.reply, [](QNetworkReply *r) {
        if (r)
            r->deleteLater();
    });
    QPixmap picture;
    if (!reply)
        co_return picture;
    // Spinning until the reply says how large the picture is, then filling by what has come.
    if (progress)
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, progress.data(), [bar = progress.data()](qint64 got, qint64 total) {
            if (total <= 0)
                return;
            bar->setRange(0, 1000);
            bar->setValue(int(std::clamp<qint64>(got * 1000 / total, 0, 1000)));
        });
    co_await reply.get();
    if (fetch.failed())
        co_return picture;
    // Decoded by the worker; the future is a named local, as a temporary with captures inside a
    // co_await expression is destroyed twice by GCC 12.
    QFuture<QImage> decoding =
        QtConcurrent::run(chat_message_list_detail::picturePool(), &chat_message_list_detail::decodeWhole, reply->readAll());
    const QImage image = co_await decoding;
    co_return QPixmap::fromImage(image);
}

void ChatImageCache::retryFailed() { m_failed.clear(); }

void ChatImageCache::clear() {
    ++m_generation;
    m_ready.clear();
    m_failed.clear();
    m_loading.clear();
    m_share.clear();
}

// ---- bubbles -------------------------------------------------------------------------------

ChatBubbleDelegate::ChatBubbleDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

ChatBubbleDelegate::Layout ChatBubbleDelegate::layoutFor(const ChatMessageModel &m, int width) { return layoutFor(m, width, nullptr); }

ChatBubbleDelegate::Layout ChatBubbleDelegate::layoutFor(const ChatMessageModel &m, int width, Wrapped *text) {
    using namespace chat_message_list_detail;
    Layout l;
    const bool own = m.isMine;
    const int maxBubble = std::max(120, std::min(int(width * 0.75), 560));
    const int maxInner = maxBubble - 2 * kPad;
    int inner = 60;
    QRect textBox;
    if (!m.messageText.isEmpty()) {
        // The text's lines as drawText wraps them, measured as QFontMetrics::boundingRect does.
        Wrapped kept;
        Wrapped &w = text ? *text : kept;
        wrap(w, m.messageText, maxInner, textFont());
        textBox = QRect(0, 0, int(std::ceil(w.size.width())), int(std::ceil(w.size.height())));
        inner = std::max(inner, std::min(textBox.width() + 2, maxInner));
    }
    if (!own) {
        const QString badge = ChatMessageListModel::senderBadge(m.senderType);
        int w = QFontMetrics(nameFont()).horizontalAdvance(m.senderName);
        if (!badge.isEmpty())
            w += 8 + QFontMetrics(badgeFont()).horizontalAdvance(badge) + 12;
        inner = std::max(inner, std::min(w, maxInner));
    }
    const bool image = showsAttachment(m) && ChatAttachments::isImageType(m.attachmentType);
    if (showsAttachment(m))
        inner = std::max(inner, std::min(image ? kImageW : kFileW, maxInner));
    const QString note = ownNote(m);
    if (!note.isEmpty())
        inner = std::max(inner, QFontMetrics(noteFont()).horizontalAdvance(note) + 4);
    if (m.isFailed)
        inner = std::max(inner, QFontMetrics(noteFont()).horizontalAdvance(QStringLiteral("Failed to send")) + 12 +
                                    QFontMetrics(retryFont()).horizontalAdvance(QStringLiteral("Retry")) + 4);
    inner = std::min(inner, maxInner);

    int y = 8;
    if (!own) {
        l.name = QRect(kPad, y, inner, 18);
        y += 22;
    }
    if (showsAttachment(m)) {
        const int w = std::min(image ? kImageW : kFileW, inner);
        l.attachment = QRect(kPad, y, w, image ? kImageH : fileTileHeight());
        y += l.attachment.height() + 6;
    }
    if (!m.messageText.isEmpty()) {
        // Wrapped at `inner` (between the widest wrapped line and maxInner) the text breaks
        // where it broke at maxInner, so its height is the one measured above.
        l.text = QRect(kPad, y, inner, textBox.height());
        y += textBox.height() + 4;
    }
    l.time = QRect(kPad, y, inner, 16);
    y += 16;
    if (!note.isEmpty()) {
        l.note = QRect(kPad, y, inner, 15);
        y += 15;
    }
    if (m.isFailed) {
        const int fw = QFontMetrics(noteFont()).horizontalAdvance(QStringLiteral("Failed to send")) + 2;
        l.failed = QRect(kPad, y, fw, 16);
        l.retry = QRect(kPad + fw + 10, y - 2, QFontMetrics(retryFont()).horizontalAdvance(QStringLiteral("Retry")) + 8, 20);
        y += 18;
    }
    y += 8;
    const int bubbleW = inner + 2 * kPad;
    const int left = own ? width - 8 - bubbleW : 8 + kAvatar + 8;
    l.bubble = QRect(left, 4, bubbleW, y);
    const QPoint shift(left, 4);
    for (QRect *r : {&l.name, &l.attachment, &l.text, &l.time, &l.note, &l.failed, &l.retry})
        if (!r->isNull())
            r->translate(shift);
    if (!own)
        l.avatar = QRect(8, 4 + std::max(0, y - kAvatar), kAvatar, kAvatar);
    l.height = std::max(y, kAvatar) + 8;
    return l;
}

int ChatBubbleDelegate::estimatedHeight(const ChatMessageModel &m, int width) {
    using namespace chat_message_list_detail;
    // The same sum as layoutFor, with the text's lines counted from its length.
    static const QFontMetrics fm(textFont());
    static const int average = std::max(1, fm.averageCharWidth());
    static const int spacing = fm.lineSpacing();
    static const int leading = fm.leading();
    const int maxInner = std::max(120, std::min(int(width * 0.75), 560)) - 2 * kPad;
    int y = 8;
    if (!m.isMine)
        y += 22;
    if (showsAttachment(m))
        y += (ChatAttachments::isImageType(m.attachmentType) ? kImageH : fileTileHeight()) + 6;
    if (!m.messageText.isEmpty()) {
        const int perLine = std::max(1, maxInner / average);
        // Each paragraph (the text between line breaks, found by the library's quick search) takes
        // at least one line.
        const QStringView text(m.messageText);
        int lines = 0;
        for (qsizetype from = 0;;) {
            const qsizetype end = text.indexOf(u'\n', from);
            const int run = int((end < 0 ? text.size() : end) - from);
            lines += std::max(1, (run + perLine - 1) / perLine);
            if (end < 0)
                break;
            from = end + 1;
        }
        y += lines * spacing - leading + 4;
    }
    y += 16;
    if (m.isMine && (m.isPending() || m.isRejected()))
        y += 15;
    if (m.isFailed)
        y += 18;
    y += 8;
    return std::max(y, kAvatar) + 8;
}

void ChatBubbleDelegate::setRowWidth(int width) {
    if (width <= 0 || width == m_width)
        return;
    m_width = width;
    m_layouts.clear();
}

const ChatBubbleDelegate::Layout &ChatBubbleDelegate::keptLayout(const ChatMessageModel &m) const {
    const qint64 key = chat_message_list_detail::heightKey(m);
    auto it = m_layouts.find(key);
    if (it != m_layouts.end() && it->text == m.messageText)
        return it->layout;
    auto *w = new Wrapped;
    const Layout l = layoutFor(m, m_width, w);
    if (w->width > 0)
        m_texts.insert(key, w);
    else
        delete w;
    if (it == m_layouts.end())
        it = m_layouts.insert(key, Kept{l, m.messageText});
    else
        *it = Kept{l, m.messageText};
    return it->layout;
}

void ChatBubbleDelegate::wrap(Wrapped &w, const QString &text, int width, const QFont &font) {
    w.text = text;
    w.width = std::max(0, width);
    QString shown = text;
    for (QChar &c : shown)
        if (c == u'\r')
            c = u' ';
        else if (c == u'\n')
            c = QChar::LineSeparator;
    w.layout.setText(shown);
    w.layout.setFont(font);
    QTextOption option;
    // A message written right to left (Hebrew, Arabic) reads in its own direction: its lines
    // start at the right and the full stop or question mark typed last stands at its left end.
    if (text.isRightToLeft()) {
        option.setTextDirection(Qt::RightToLeft);
        option.setAlignment(Qt::AlignRight);
    } else {
        option.setTextDirection(Qt::LeftToRight);
    }
    // A word wider than the box (an address, a long number) is broken where the box ends
    // rather than running past the bubble's edge and being cut off there.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    w.layout.setTextOption(option);
    w.layout.setCacheEnabled(true);
    const qreal leading = QFontMetricsF(font).leading();
    qreal height = -leading, widest = 0;
    w.layout.beginLayout();
    for (QTextLine line = w.layout.createLine(); line.isValid(); line = w.layout.createLine()) {
        line.setLineWidth(w.width);
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent(); // unrounded, as drawText adds them
        widest = std::max(widest, line.naturalTextWidth());
    }
    w.layout.endLayout();
    w.size = QSizeF(widest, std::max<qreal>(height, 0));
}

// The text is laid out as QPainter::drawText lays out word-wrapped, top-left aligned text:
// each line starts on a whole pixel, the font's leading apart; a word too wide for the box is
// broken where the box ends; tabs stop every 80 pixels; a text written right to left is aligned
// to the top right. A painter laying out right to left is left to drawText.
void ChatBubbleDelegate::drawText(QPainter *p, const ChatMessageModel &m, const QRect &box) const {
    const QString &text = m.messageText;
    if (p->layoutDirection() != Qt::LeftToRight) {
        p->drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        return;
    }
    const qint64 key = chat_message_list_detail::heightKey(m);
    Wrapped *w = m_texts.object(key);
    // Wrapped wider than the box with every line fitting it, the text breaks where it would in
    // the box: lines break at the last place that fits, which no narrower width reaches sooner.
    const bool fits = w && (w->width == box.width() || (w->width > box.width() && w->size.width() <= box.width()));
    if (!fits || w->text != text || w->layout.font() != p->font()) {
        w = new Wrapped;
        wrap(*w, text, box.width(), p->font());
        m_texts.insert(key, w);
    }
    const bool clip = !QRectF(box).contains(QRectF(box.topLeft(), w->size));
    if (clip) {
        p->save();
        p->setClipRect(box, Qt::IntersectClip);
    }
    // Lines right to left end at the right edge of the width they were wrapped at, which may be
    // wider than the box: they are drawn so that they end at the box's right edge.
    const QPoint at = w->layout.textOption().textDirection() == Qt::RightToLeft ? box.topLeft() + QPoint(box.width() - w->width, 0)
                                                                                 : box.topLeft();
    for (int i = 0; i < w->layout.lineCount(); ++i)
        w->layout.lineAt(i).draw(p, at);
    if (clip)
        p->restore();
}

ChatBubbleDelegate::NameLine ChatBubbleDelegate::nameLine(const ChatMessageModel &m, const QRect &line) {
    using namespace chat_message_list_detail;
    const QString badge = ChatMessageListModel::senderBadge(m.senderType);
    const int pillW = badge.isEmpty() ? 0 : QFontMetrics(badgeFont()).horizontalAdvance(badge) + 12;
    const QFontMetrics names(nameFont());
    NameLine out{m.senderName, {}};
    int nameW = names.horizontalAdvance(m.senderName);
    const int room = std::max(0, line.width() - (pillW ? pillW + 8 : 0));
    if (nameW > room) {
        out.name = names.elidedText(m.senderName, Qt::ElideRight, room);
        nameW = names.horizontalAdvance(out.name);
    }
    // After the name as it reads: at its right, or at its left for a name written right to left,
    // which is drawn from the line's right end.
    if (pillW)
        out.pill = QRect(m.senderName.isRightToLeft() ? line.left() + line.width() - nameW - 8 - pillW : line.left() + nameW + 8,
                         line.top() + 1, pillW, 16);
    return out;
}

ChatBubbleDelegate::FileTile ChatBubbleDelegate::fileTile(const ChatMessageModel &m, const QRect &tile) {
    using namespace chat_message_list_detail;
    const QString name = m.attachmentName.isNull() ? QStringLiteral("Attachment") : m.attachmentName;
    const QFontMetrics names(fileNameFont());
    const int spacing = names.lineSpacing();
    const int left = tile.left() + 44;
    const int width = std::max(0, tile.width() - 44 - 30); // the icon before, the download mark after
    // The first line ends after the last word that fits (inside a word too long for it); the
    // rest goes on the second, cut with an ellipsis when it is longer still.
    QTextLayout layout(name, fileNameFont());
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(width);
    layout.endLayout();
    const int cut = line.isValid() ? std::max(1, line.textLength()) : int(name.size());
    FileTile out;
    out.first = name.left(cut).trimmed();
    const QString rest = name.mid(cut).trimmed();
    if (!rest.isEmpty())
        out.second = names.elidedText(rest, Qt::ElideRight, width);
    out.firstLine = QRect(left, tile.top() + 6, width, spacing);
    out.secondLine = QRect(left, out.firstLine.bottom() + 1, width, spacing);
    out.type = QRect(left, out.secondLine.bottom() + 3, width, QFontMetrics(fileTypeFont()).lineSpacing());
    return out;
}

QSize ChatBubbleDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const {
    const auto *model = qobject_cast<const ChatMessageListModel *>(index.model());
    if (!model)
        return {};
    return QSize(m_width, keptLayout(model->messageAt(index.row())).height);
}

void ChatBubbleDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    using namespace chat_message_list_detail;
    const auto *model = qobject_cast<const ChatMessageListModel *>(index.model());
    if (!model)
        return;
    const ChatMessageModel &m = model->messageAt(index.row());
    const Layout l = keptLayout(m);
    // Shaping text is most of a bubble's cost: parts outside the area being painted (a strip
    // uncovered by the "loading older" bar, a few lines scrolled into sight) are left out.
    // Only the rows' lines count (a name's badge may reach past its rect), with a little room.
    const QRect exposed = m_exposed.isNull() ? QRect() : m_exposed.translated(-option.rect.topLeft());
    const auto shows = [&exposed](const QRect &r) {
        return exposed.isNull() || (r.top() - 2 <= exposed.bottom() && r.bottom() + 2 >= exposed.top());
    };
    p->save();
    p->translate(option.rect.topLeft());
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(ChatUi::blue, 1, Qt::DotLine));
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRect(1, 1, option.rect.width() - 2, l.height - 2));
    }
    const bool own = m.isMine;
    const QColor senderColor = ChatMessageListModel::senderColor(m.senderType);
    if (!own && shows(l.avatar)) {
        p->setPen(Qt::NoPen);
        p->setBrush(senderColor);
        p->drawEllipse(l.avatar);
        p->setPen(Qt::white);
        p->setFont(ChatUi::font(14, 700));
        p->drawText(l.avatar, Qt::AlignCenter, m.senderName.isEmpty() ? QStringLiteral("?") : Formatters::firstLetter(m.senderName).toUpper());
    }
    // The bubble: rounded, with the lower corner on the sender's side nearly square.
    QPainterPath path;
    const QRectF b = l.bubble;
    const qreal r = 14, sq = 2;
    const qreal bl = own ? r : sq, br = own ? sq : r;
    path.moveTo(b.left() + r, b.top());
    path.lineTo(b.right() - r, b.top());
    path.quadTo(b.right(), b.top(), b.right(), b.top() + r);
    path.lineTo(b.right(), b.bottom() - br);
    path.quadTo(b.right(), b.bottom(), b.right() - br, b.bottom());
    path.lineTo(b.left() + bl, b.bottom());
    path.quadTo(b.left(), b.bottom(), b.left(), b.bottom() - bl);
    path.lineTo(b.left(), b.top() + r);
    path.quadTo(b.left(), b.top(), b.left() + r, b.top());
    if (own && m.isFailed) {
        p->setPen(QPen(ChatUi::red, 1.5));
        p->setBrush(QColor::fromRgba(0xFFFFEBEE));
    } else {
        p->setPen(Qt::NoPen);
        p->setBrush(own ? ChatUi::blue : ChatUi::lightGrey);
    }
    p->drawPath(path);
    const QColor textColor = own && !m.isFailed ? QColor(Qt::white) : QColor::fromRgba(0xFF212121);
    const QColor softColor = own && !m.isFailed ? QColor(255, 255, 255, 190) : ChatUi::grey;
    if (!own && shows(l.name)) {
        p->setFont(nameFont());
        p->setPen(senderColor);
        const NameLine line = nameLine(m, l.name);
        p->drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter | KitText::ownDirection(m.senderName), line.name);
        const QString badge = ChatMessageListModel::senderBadge(m.senderType);
        if (!line.pill.isNull()) {
            const QRect pill = line.pill;
            p->setPen(Qt::NoPen);
            p->setBrush(senderColor);
            p->drawRoundedRect(pill, 8, 8);
            p->setPen(Qt::white);
            p->setFont(badgeFont());
            p->drawText(pill, Qt::AlignCenter, badge);
        }
    }
    if (!l.attachment.isNull() && shows(l.attachment)) {
        const QString address = ChatAttachments::addressOf(m.attachmentUrl);
        if (ChatAttachments::isImageType(m.attachmentType)) {
            ChatImageCache &images = ChatImageCache::instance();
            const ChatImageCache::State state = address.isEmpty() ? ChatImageCache::State::Failed : images.state(address);
            if (state == ChatImageCache::State::Missing)
                images.request(address, p->device() ? p->device()->devicePixelRatioF() : 1.0);
            QPainterPath clip;
            clip.addRoundedRect(l.attachment, 8, 8);
            p->save();
            p->setClipPath(clip);
            if (state == ChatImageCache::State::Ready) {
                // Held at the size that covers the widest bubble: drawn as it is, and scaled only
                // for a narrower bubble or a small picture.
                const QPixmap pm = images.pixmap(address);
                const QSizeF natural = pm.deviceIndependentSize();
                const QSizeF covering = natural.scaled(QSizeF(l.attachment.size()), Qt::KeepAspectRatioByExpanding);
                const QPointF at(l.attachment.left() - (covering.width() - l.attachment.width()) / 2,
                                 l.attachment.top() - (covering.height() - l.attachment.height()) / 2);
                if (std::abs(covering.width() - natural.width()) < 0.5 && std::abs(covering.height() - natural.height()) < 0.5) {
                    p->drawPixmap(at, pm);
                } else {
                    p->setRenderHint(QPainter::SmoothPixmapTransform);
                    p->drawPixmap(QRectF(at, covering), pm, QRectF(pm.rect()));
                }
            } else {
                p->fillRect(l.attachment, own ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 20));
                const QRect mid(l.attachment.left(), l.attachment.center().y() - 30, l.attachment.width(), 60);
                p->setPen(softColor);
                if (state == ChatImageCache::State::Failed) {
                    p->setFont(MaterialIcons::font(32));
                    p->drawText(mid.adjusted(0, 0, 0, -20), Qt::AlignCenter, MaterialIcons::glyph(MaterialIcons::brokenImage));
                    p->setFont(timeFont());
                    p->drawText(mid.adjusted(0, 36, 0, 0), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Failed to load image"));
                } else {
                    // A progress ring in a box 100 high: the share received once the reply has said
                    // the picture's size, else a quarter turning round.
                    const QRect box(l.attachment.left(), l.attachment.center().y() - 50, l.attachment.width(), 100);
                    const QRectF ring(box.center().x() - 17.5, box.center().y() - 17.5, 36, 36);
                    const QColor ink = own ? QColor(Qt::white) : ChatUi::blue;
                    p->setBrush(Qt::NoBrush);
                    p->setPen(QPen(KitColors::withAlpha(ink, 0.25), 4));
                    p->drawEllipse(ring);
                    p->setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap));
                    if (const auto share = images.loadedShare(address)) {
                        p->drawArc(ring, 90 * 16, -int(std::round(*share * 360 * 16)));
                    } else {
                        static QElapsedTimer turning;
                        if (!turning.isValid())
                            turning.start();
                        p->drawArc(ring, -int(turning.elapsed() % 1000 * 360 / 1000) * 16, 90 * 16);
                        // Painted again shortly while it comes: one repaint asked at a time, however
                        // many pictures are on their way.
                        if (!m_spinQueued && option.widget) {
                            m_spinQueued = true;
                            auto *self = const_cast<ChatBubbleDelegate *>(this);
                            QTimer::singleShot(50, self, [self, w = QPointer<QWidget>(const_cast<QWidget *>(option.widget))] {
                                self->m_spinQueued = false;
                                if (auto *area = qobject_cast<QAbstractScrollArea *>(w.data()))
                                    area->viewport()->update();
                                else if (w)
                                    w->update();
                            });
                        }
                    }
                }
            }
            p->restore();
        } else {
            p->setPen(Qt::NoPen);
            p->setBrush(own ? QColor(255, 255, 255, 45) : QColor(255, 255, 255, 200));
            p->drawRoundedRect(l.attachment, 8, 8);
            p->setPen(textColor);
            p->setFont(iconFont());
            p->drawText(QRect(l.attachment.left() + 6, l.attachment.top(), 34, l.attachment.height()), Qt::AlignCenter,
                        m.getAttachmentIcon());
            const FileTile tile = fileTile(m, l.attachment);
            p->setFont(fileNameFont());
            // A name written right to left reads in its own direction, from the right of its lines.
            const int nameDirection = KitText::ownDirection(tile.first + tile.second);
            p->drawText(tile.firstLine, Qt::AlignLeft | Qt::AlignVCenter | nameDirection, tile.first);
            if (!tile.second.isEmpty())
                p->drawText(tile.secondLine, Qt::AlignLeft | Qt::AlignVCenter | nameDirection, tile.second);
            p->setFont(fileTypeFont());
            p->setPen(softColor);
            p->drawText(tile.type, Qt::AlignLeft | Qt::AlignVCenter, m.attachmentType.toUpper());
            p->setFont(MaterialIcons::font(20));
            p->setPen(textColor);
            p->drawText(QRect(l.attachment.right() - 28, l.attachment.top(), 24, l.attachment.height()), Qt::AlignCenter,
                        MaterialIcons::glyph(0xf090 /* download */));
        }
    }
    if (!l.text.isNull() && shows(l.text)) {
        p->setFont(textFont());
        p->setPen(textColor);
        drawText(p, m, l.text);
    }
    if (shows(l.time)) {
        p->setFont(timeFont());
        p->setPen(softColor);
        const QString time = ChatMessageListModel::timeText(m);
        p->drawText(l.time, Qt::AlignLeft | Qt::AlignVCenter, time);
        if (const char16_t icon = statusIcon(m)) {
            const int tx = l.time.left() + QFontMetrics(timeFont()).horizontalAdvance(time) + 4;
            p->setFont(MaterialIcons::font(13));
            p->setPen(m.isFailed ? ChatUi::red : softColor);
            p->drawText(QRect(tx, l.time.top(), 16, l.time.height()), Qt::AlignCenter, MaterialIcons::glyph(icon));
        }
    }
    if (!l.note.isNull() && shows(l.note)) {
        p->setFont(noteFont());
        p->setPen(softColor);
        p->drawText(l.note, Qt::AlignLeft | Qt::AlignVCenter, ownNote(m));
    }
    if (!l.failed.isNull() && shows(l.failed.united(l.retry))) {
        p->setFont(noteFont());
        p->setPen(ChatUi::red);
        p->drawText(l.failed, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Failed to send"));
        p->setFont(retryFont());
        p->setPen(ChatUi::blue);
        p->drawText(l.retry, Qt::AlignCenter, QStringLiteral("Retry"));
    }
    p->restore();
}

bool ChatBubbleDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) {
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *messages = qobject_cast<const ChatMessageListModel *>(model);
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (!messages || mouse->button() != Qt::LeftButton)
        return false;
    const ChatMessageModel m = messages->messageAt(index.row());
    const Layout l = layoutFor(m, m_width);
    const QPoint at = mouse->position().toPoint() - option.rect.topLeft();
    if (m.isFailed && l.retry.adjusted(-4, -4, 4, 4).contains(at)) {
        Q_EMIT retryPressed(m);
        return true;
    }
    if (!l.attachment.isNull() && l.attachment.contains(at)) {
        Q_EMIT attachmentPressed(m);
        return true;
    }
    return false;
}

// ---- view ----------------------------------------------------------------------------------

ChatMessageListView::ChatMessageListView(QWidget *parent) : QListView(parent) {
    setObjectName(QStringLiteral("messageList"));
    setAccessibleName(QStringLiteral("Messages"));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(24);
    m_model = new ChatMessageListModel(this);
    m_delegate = new ChatBubbleDelegate(this);
    m_delegate->setRowWidth(viewport()->width());
    setModel(m_model);
    setItemDelegate(m_delegate);
    m_longPress = new QTimer(this);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(500);
    connect(m_longPress, &QTimer::timeout, this, [this] {
        const int row = rowAt(m_pressAt);
        if (row >= 0)
            Q_EMIT optionsRequested(m_model->messageAt(row));
    });
    const auto before = [this] {
        m_anchorBefore = anchor();
        m_sightBefore = sight();
    };
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, before);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, before);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &parent, int first, int last) {
        if (parent.isValid() || last >= int(m_heights.size()))
            return;
        m_heights.erase(m_heights.begin() + first, m_heights.begin() + last + 1);
        m_exact.erase(m_exact.begin() + first, m_exact.begin() + last + 1);
        retop(size_t(first));
        Anchor a = m_anchorBefore;
        if (a.row > last)
            a.row -= last - first + 1;
        else if (a.row >= first)
            a = Anchor{std::min(first, int(m_heights.size()) - 1), 0, a.bottom};
        keep(a);
        settle();
        viewport()->update();
    });
    // A conversation opened again tries the pictures that failed before.
    ChatImageCache::instance().retryFailed();
    connect(&ChatImageCache::instance(), &ChatImageCache::changed, viewport(), [this] { viewport()->update(); });
    // Above the viewport (made after it), not in it: scrolling the rows never moves the bar.
    m_olderBar = ChatUi::busyBar(this);
    m_olderBar->setObjectName(QStringLiteral("loadingOlder"));
    m_olderBar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_olderBar->hide();
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_model->rowCount() > 0 && !m_inserting && value <= kNearOldestPx)
            Q_EMIT nearOldestEnd();
    });
    verticalScrollBar()->installEventFilter(this);
}

bool ChatMessageListView::eventFilter(QObject *watched, QEvent *e) {
    if (watched == verticalScrollBar()) {
        switch (e->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
            // Judged once the event is through (drawing the bar from inside its own resize would
            // resize it again), and once for a run of such events.
            if (!m_barJudgeDue && !m_judgingBar) {
                m_barJudgeDue = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_barJudgeDue = false;
                        judgeScrollBarOpaque();
                    },
                    Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
    }
    return QListView::eventFilter(watched, e);
}

void ChatMessageListView::judgeScrollBarOpaque() {
    QScrollBar *bar = verticalScrollBar();
    const QScopedValueRollback<bool> judging(m_judgingBar, true);
    bar->setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (bar->isHidden() || bar->width() <= 0 || bar->height() <= 0)
        return;
    // What the bar paints by itself (no background beneath it), on a see-through picture.
    QImage probe(bar->size(), QImage::Format_ARGB32_Premultiplied);
    probe.fill(Qt::transparent);
    bar->render(&probe, QPoint(), QRegion(), QWidget::RenderFlags());
    for (int y = 0; y < probe.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(probe.constScanLine(y));
        for (int x = 0; x < probe.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return;
    }
    bar->setAttribute(Qt::WA_OpaquePaintEvent, true);
}

bool ChatMessageListView::oldestInSight() const { return m_model->rowCount() > 0 && verticalScrollBar()->value() <= kNearOldestPx; }

bool ChatMessageListView::isAtBottom() const { return verticalScrollBar()->value() >= verticalScrollBar()->maximum() - 4; }

int ChatMessageListView::rowAt(const QPoint &viewportPos) const {
    const QModelIndex i = indexAt(viewportPos);
    return i.isValid() ? i.row() : -1;
}

int ChatMessageListView::verticalOffset() const { return verticalScrollBar()->value(); }

int ChatMessageListView::rowAtY(int y) const {
    const int n = int(m_heights.size());
    if (n == 0)
        return -1;
    const auto it = std::upper_bound(m_tops.begin(), m_tops.begin() + n, y);
    return std::clamp(int(it - m_tops.begin()) - 1, 0, n - 1);
}

void ChatMessageListView::retop(size_t from) {
    m_tops.resize(m_heights.size() + 1);
    m_tops[0] = 0;
    for (size_t r = std::min(from, m_heights.size()); r < m_heights.size(); ++r)
        m_tops[r + 1] = m_tops[r] + m_heights[r];
}

void ChatMessageListView::rebuild() {
    const int n = m_model->rowCount();
    m_heights.resize(size_t(n));
    m_exact.assign(size_t(n), 0);
    const int width = m_delegate->rowWidth();
    for (int r = 0; r < n; ++r)
        m_heights[size_t(r)] = ChatBubbleDelegate::estimatedHeight(m_model->messageAt(r), width);
    retop();
}

ChatMessageListView::Anchor ChatMessageListView::anchor() const {
    Anchor a;
    if (m_heights.empty() || isAtBottom()) {
        a.bottom = true;
        return a;
    }
    // The topmost measured row in sight: what was read stays put when rows above it change.
    const int offset = verticalOffset();
    const int first = rowAtY(offset), last = rowAtY(offset + viewport()->height() - 1);
    a.row = first;
    for (int r = first; r <= last; ++r)
        if (m_exact[size_t(r)]) {
            a.row = r;
            break;
        }
    a.into = offset - m_tops[size_t(a.row)];
    return a;
}

ChatMessageListView::Sight ChatMessageListView::sight() const {
    Sight s;
    s.viewport = viewport()->size();
    if (m_heights.empty())
        return s;
    const int offset = verticalOffset();
    const int first = rowAtY(offset), last = rowAtY(offset + viewport()->height() - 1);
    s.first = m_model->messageAt(first).messageId;
    s.last = m_model->messageAt(last).messageId;
    s.top = m_tops[size_t(first)] - offset;
    return s;
}

void ChatMessageListView::setOffset(int offset) {
    QScrollBar *bar = verticalScrollBar();
    const QScopedValueRollback<bool> adjusting(m_adjusting, true);
    const int max = maxOffset();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, max);
    bar->setValue(std::clamp(offset, 0, max));
}

void ChatMessageListView::keep(const Anchor &a) {
    if (a.bottom || a.row < 0 || a.row >= int(m_heights.size()))
        setOffset(maxOffset());
    else
        setOffset(m_tops[size_t(a.row)] + a.into);
}

int ChatMessageListView::measure(int row) {
    m_exact[size_t(row)] = 1;
    const int h = m_delegate->measuredHeight(m_model->messageAt(row));
    const int change = h - m_heights[size_t(row)];
    m_heights[size_t(row)] = h;
    return change;
}

bool ChatMessageListView::settle() { return settle(anchor()); }

bool ChatMessageListView::settle(const Anchor &start, bool withMargin) {
    if (m_heights.empty())
        return false;
    bool changed = false;
    Anchor a = start;
    // Each round measures at least one row, so this ends; usually one round does.
    for (;;) {
        const int margin = withMargin ? std::max(100, viewport()->height() / 4) : 0;
        const int offset = verticalOffset();
        const int first = rowAtY(offset - margin), last = rowAtY(offset + viewport()->height() + margin);
        int lowest = -1;
        for (int r = first; r <= last; ++r)
            if (!m_exact[size_t(r)] && measure(r) != 0 && lowest < 0)
                lowest = r;
        if (lowest < 0)
            break;
        changed = true;
        retop(size_t(lowest));
        keep(a);
        a = anchor();
    }
    return changed;
}

QRect ChatMessageListView::visualRect(const QModelIndex &index) const {
    if (!index.isValid() || index.model() != m_model || index.row() >= int(m_heights.size()))
        return {};
    const size_t r = size_t(index.row());
    return QRect(0, m_tops[r] - verticalOffset(), viewport()->width(), m_heights[r]);
}

QModelIndex ChatMessageListView::indexAt(const QPoint &p) const {
    const int y = p.y() + verticalOffset();
    if (m_heights.empty() || y < 0 || y >= contentHeight() || p.x() < 0 || p.x() >= viewport()->width())
        return {};
    return m_model->index(rowAtY(y));
}

void ChatMessageListView::scrollTo(const QModelIndex &index, ScrollHint hint) {
    // The current row moved by a change of the rows (its own row removed): the rows' anchor keeps
    // what was read in place instead.
    if (m_model && m_model->isSyncing())
        return;
    if (!index.isValid() || index.model() != m_model || index.row() >= int(m_heights.size()))
        return;
    const int r = index.row();
    for (int round = 0; round < 3; ++round) {
        if (!m_exact[size_t(r)]) {
            const Anchor a = anchor();
            if (measure(r) != 0) {
                retop(size_t(r));
                keep(a);
            }
        }
        const int vh = viewport()->height(), top = m_tops[size_t(r)], bottom = m_tops[size_t(r) + 1];
        const int offset = verticalOffset();
        int target = offset;
        switch (hint) {
        case PositionAtTop:
            target = top;
            break;
        case PositionAtBottom:
            target = bottom - vh;
            break;
        case PositionAtCenter:
            target = top - (vh - (bottom - top)) / 2;
            break;
        case EnsureVisible:
            if (top < offset)
                target = top;
            else if (bottom > offset + vh)
                target = std::min(top, bottom - vh);
            break;
        }
        target = std::clamp(target, 0, maxOffset());
        if (target == offset)
            break;
        // Measuring what comes into sight may move the row again: a second round puts it right.
        verticalScrollBar()->setValue(target);
    }
}

QModelIndex ChatMessageListView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int n = int(m_heights.size());
    if (n == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return m_model->index(0);
    const int r = current.row();
    const int vh = viewport()->height();
    int to = r;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        to = r - 1;
        break;
    case MoveDown:
    case MoveNext:
        to = r + 1;
        break;
    case MoveHome:
        to = 0;
        break;
    case MoveEnd:
        to = n - 1;
        break;
    case MovePageUp:
        to = std::min(r - 1, rowAtY(m_tops[size_t(r)] - vh));
        break;
    case MovePageDown:
        to = std::max(r + 1, rowAtY(m_tops[size_t(r)] + vh));
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return m_model->index(std::clamp(to, 0, n - 1));
}

void ChatMessageListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags flags) {
    if (!selectionModel())
        return;
    const QRect area = rect.normalized();
    const int offset = verticalOffset();
    if (m_heights.empty() || area.bottom() + offset < 0 || area.top() + offset >= contentHeight()) {
        selectionModel()->select(QItemSelection(), flags);
        return;
    }
    const int first = rowAtY(area.top() + offset), last = rowAtY(area.bottom() + offset);
    selectionModel()->select(QItemSelection(m_model->index(first), m_model->index(last)), flags);
}

QRegion ChatMessageListView::visualRegionForSelection(const QItemSelection &selection) const {
    QRegion region;
    if (m_heights.empty())
        return region;
    const int offset = verticalOffset();
    const int first = rowAtY(offset), last = rowAtY(offset + viewport()->height() - 1);
    for (const QItemSelectionRange &range : selection) {
        if (!range.isValid() || range.parent().isValid())
            continue;
        for (int r = std::max(first, range.top()); r <= std::min(last, range.bottom()); ++r)
            region += visualRect(m_model->index(r));
    }
    return region;
}

void ChatMessageListView::updateGeometries() {
    setOffset(verticalOffset());
    verticalScrollBar()->setSingleStep(24);
    QAbstractItemView::updateGeometries();
}

QSize ChatMessageListView::viewportSizeHint() const { return QSize(m_delegate ? m_delegate->rowWidth() : 0, contentHeight()); }

void ChatMessageListView::doItemsLayout() {
    // A new model, root or reset: every row is estimated again and the view goes to the newest.
    if (!m_delegate || !m_model)
        return QAbstractItemView::doItemsLayout();
    const bool fresh = m_heights.size() != size_t(m_model->rowCount());
    const Anchor a = fresh ? Anchor{-1, 0, true} : anchor();
    if (fresh)
        rebuild();
    QAbstractItemView::doItemsLayout();
    keep(a);
    settle();
}

void ChatMessageListView::reset() {
    QListView::reset();
    if (!m_delegate || !m_model)
        return;
    rebuild();
    keep(Anchor{-1, 0, true});
    settle();
    viewport()->update();
}

void ChatMessageListView::scrollContentsBy(int dx, int dy) {
    if (m_adjusting)
        return;
    m_beneath.valid = false;
    // Rows brought into sight are measured: if that changed heights, everything is painted anew
    // where it now lies; otherwise what was shown is moved. The rows just outside the viewport
    // are measured ahead for small steps (a wheel, the arrows), not for a jump farther than the
    // viewport, which seldom lands next to where it landed before.
    if (settle(anchor(), std::abs(dy) <= viewport()->height())) {
        viewport()->update();
    } else {
        viewport()->scroll(dx, dy);
        // What was shown beneath the bar moved with the rows: painted again there.
        if (const QRect bar = olderBarArea(); !bar.isEmpty())
            viewport()->update(QRegion(bar) + bar.translated(dx, dy));
    }
}

void ChatMessageListView::rowsInserted(const QModelIndex &parent, int first, int last) {
    QAbstractItemView::rowsInserted(parent, first, last);
    const int added = last - first + 1;
    if (parent.isValid() || m_heights.size() + size_t(added) != size_t(m_model->rowCount())) {
        rebuild();
        keep(Anchor{-1, 0, true});
        settle();
        viewport()->update();
        return;
    }
    // New rows get estimated heights; the anchor (the row read at the top, or the bottom when
    // the view is there) stays where it was, so older rows arriving above move nothing in sight.
    const int width = m_delegate->rowWidth();
    m_heights.insert(m_heights.begin() + first, size_t(added), 0);
    m_exact.insert(m_exact.begin() + first, size_t(added), 0);
    for (int r = first; r <= last; ++r)
        m_heights[size_t(r)] = ChatBubbleDelegate::estimatedHeight(m_model->messageAt(r), width);
    retop(size_t(first));
    Anchor a = m_anchorBefore;
    if (!a.bottom && a.row >= first)
        a.row += added;
    {
        const QScopedValueRollback<bool> inserting(m_inserting, true);
        keep(a);
        settle(a, false); // only what shows: the rows around it are measured when scrolled to
    }
    if (!(sight() == m_sightBefore))
        viewport()->update();
}

void ChatMessageListView::rowsAboutToBeRemoved(const QModelIndex &parent, int first, int last) {
    // Not QListView's: it would lay every row out again; the rows' heights follow in rowsRemoved.
    QAbstractItemView::rowsAboutToBeRemoved(parent, first, last);
}

void ChatMessageListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    if (!topLeft.isValid() || !bottomRight.isValid() || m_heights.empty())
        return;
    // A changed message may change height: it is measured again when in sight; meanwhile its
    // last height is its estimate.
    const Anchor a = anchor();
    const int last = std::min(bottomRight.row(), int(m_heights.size()) - 1);
    for (int r = std::max(0, topLeft.row()); r <= last; ++r)
        m_exact[size_t(r)] = 0;
    if (settle(a))
        viewport()->update();
}

void ChatMessageListView::resizeEvent(QResizeEvent *e) {
    const Anchor a = anchor();
    QAbstractItemView::resizeEvent(e);
    // Centred over the list's whole width, a little below its top edge.
    m_olderBar->move((width() - m_olderBar->width()) / 2, 11);
    m_beneath.valid = false;
    if (m_delegate->rowWidth() != viewport()->width() && viewport()->width() > 0) {
        m_delegate->setRowWidth(viewport()->width());
        rebuild();
    }
    keep(a);
    settle();
    viewport()->update();
}

QRect ChatMessageListView::olderBarArea() const {
    if (m_olderBar->isHidden())
        return {};
    return QRect(viewport()->mapFrom(this, m_olderBar->pos()), m_olderBar->size()).intersected(viewport()->rect());
}

void ChatMessageListView::paintEvent(QPaintEvent *e) {
    const QRect area = e->rect();
    if (m_heights.size() != size_t(m_model->rowCount()))
        doItemsLayout();
    if (m_heights.empty()) {
        m_beneath.valid = false;
        return;
    }
    // Rows are measured as they come into sight; one still estimated is measured before it is
    // painted (and the whole view painted again if that moved anything).
    {
        const int offset = verticalOffset();
        const int first = rowAtY(offset), last = rowAtY(offset + viewport()->height() - 1);
        for (int r = first; r <= last; ++r)
            if (!m_exact[size_t(r)]) {
                if (settle()) {
                    m_beneath.valid = false;
                    viewport()->update();
                }
                break;
            }
    }
    QPainter painter(viewport());
    // The "loading older" bar shown, moving or hidden: only its rect is painted, from the rows
    // kept beneath it when they are still what the view shows there.
    const Sight now = sight();
    if (m_beneath.valid && m_beneath.area.contains(area) && m_beneath.sight == now) {
        painter.drawPixmap(m_beneath.area.topLeft(), m_beneath.picture);
        return;
    }
    const QRect bar = olderBarArea();
    if (!bar.isEmpty() && bar.contains(area)) {
        const qreal ratio = viewport()->devicePixelRatioF();
        QPixmap picture(bar.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(viewport()->palette().color(viewport()->backgroundRole()));
        {
            // As the viewport's own painter: its font and direction (a painter on a picture
            // takes its direction from each text).
            QPainter beneath(&picture);
            beneath.setFont(viewport()->font());
            beneath.setLayoutDirection(viewport()->layoutDirection());
            beneath.translate(-bar.topLeft());
            paintRows(beneath, bar);
        }
        m_beneath = Beneath{picture, bar, now, true};
        painter.drawPixmap(bar.topLeft(), picture);
        return;
    }
    if (area.intersects(m_beneath.area))
        m_beneath.valid = false;
    paintRows(painter, area);
}

void ChatMessageListView::paintRows(QPainter &painter, const QRect &area) {
    const int offset = verticalOffset();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    QItemSelectionModel *selections = selectionModel();
    m_delegate->setExposed(area);
    const int width = viewport()->width();
    for (int r = rowAtY(offset + area.top()), last = rowAtY(offset + area.bottom()); r <= last; ++r) {
        option.rect = QRect(0, m_tops[size_t(r)] - offset, width, m_heights[size_t(r)]);
        if (!option.rect.intersects(area))
            continue;
        const QModelIndex index = m_model->index(r);
        option.state = state;
        if (selections && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (focus && index == current)
            option.state |= QStyle::State_HasFocus;
        m_delegate->paint(&painter, option, index);
    }
    m_delegate->setExposed(QRect());
}

void ChatMessageListView::keyPressEvent(QKeyEvent *e) {
    const QModelIndex i = currentIndex();
    if (i.isValid() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space ||
                        e->key() == Qt::Key_Menu)) {
        Q_EMIT optionsRequested(m_model->messageAt(i.row()));
        return;
    }
    QListView::keyPressEvent(e);
}

bool ChatMessageListView::viewportEvent(QEvent *e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(e);
        if (m->button() == Qt::LeftButton) {
            m_pressAt = m->position().toPoint();
            m_longPress->start();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *m = static_cast<QMouseEvent *>(e);
        if ((m->position().toPoint() - m_pressAt).manhattanLength() > 10)
            m_longPress->stop();
        break;
    }
    case QEvent::MouseButtonRelease:
        m_longPress->stop();
        break;
    case QEvent::ContextMenu: {
        auto *c = static_cast<QContextMenuEvent *>(e);
        const int row = rowAt(c->pos());
        if (row >= 0) {
            Q_EMIT optionsRequested(m_model->messageAt(row));
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QListView::viewportEvent(e);
}
