#include "utils/media/upload_runner.h"

#include <QBuffer>
#include <QFile>
#include <QFuture>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <memory>
#include <qcoro/qcorofuture.h>

#include "core/console.h"

namespace upload_runner_detail {
std::optional<QByteArray> scaleToJpeg(const QByteArray &bytes, int quality, int size) {
    QByteArray copy = bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    const QImage scaled = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(scaled))
        return std::nullopt;
    buffer.close();
    return out;
}

QString failedText(const QString &name) { return QStringLiteral("Failed to upload ") + name; }
// A file that went out without a reply in time may lie on the server: "failed" would invite a
// second copy, so the user checks the connection first.
QString noReplyText(const QString &name) {
    return QStringLiteral("No reply came in time: ") + name +
           QStringLiteral(" may have been uploaded, but it is not attached. Please check your connection before uploading it again.");
}
// A refusal with the school's reason says it: "Failed to upload a.png: File type not allowed".
QString failureText(const QString &name, const UploadResult &r) {
    if (r.outcomeUnknown)
        return noReplyText(name);
    return r.reason.isEmpty() ? failedText(name) : failedText(name) + QStringLiteral(": ") + r.reason;
}
} // namespace upload_runner_detail

UploadRunner::UploadRunner(QObject *parent) : QObject(parent) {}

int UploadRunner::countWork(const UploadRunnerSettings &settings) const {
    int total = 0;
    for (const ImageSlot &s : media.images)
        if (s.pendingUpload())
            total += (s.uploaded ? 0 : 1) + (settings.thumbnails ? 1 : 0);
    for (const PdfSlot &s : media.pdfs)
        if (s.pendingUpload())
            ++total;
    if (media.hasVoiceNote && media.voice && !media.voice->localData.isEmpty())
        ++total;
    return total;
}

QString UploadRunner::percentText(int done, int total) {
    if (total <= 0)
        return QStringLiteral("0%");
    return QString::number(int(std::lround(double(done) / double(total) * 100.0))) + QLatin1Char('%');
}

QCoro::Task<std::optional<QByteArray>> UploadRunner::makeThumbnail(QByteArray bytes, int quality, int size) {
    auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
    QFuture<std::optional<QByteArray>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, bytes, quality, size]() {
        std::optional<QByteArray> result;
        try {
            result = upload_runner_detail::scaleToJpeg(bytes, quality, size);
        } catch (...) {
            result = std::nullopt;
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
    const std::optional<QByteArray> out = co_await future;
    co_return out;
}

QCoro::Task<UploadRunResult> UploadRunner::run(UploadRunnerSettings settings, QString schoolId) {
    QPointer<UploadRunner> alive(this);
    if (m_running) {
        UploadRunResult busy;
        busy.ok = false;
        busy.message = QStringLiteral("Upload in progress");
        co_return busy;
    }
    const QString sid = schoolId.isEmpty() ? QStringLiteral("0") : schoolId;
    const int total = countWork(settings);
    int done = 0;
    UploadRunResult result;
    if (total == 0)
        co_return result;
    m_running = true;
    Q_EMIT progressChanged(0, total);

    auto fail = [&](const QString &name, const UploadResult &r) {
        result.ok = false;
        result.failedName = name;
        result.outcomeUnknown = r.outcomeUnknown;
        result.message = upload_runner_detail::failureText(name, r);
    };

    // Pictures, each followed by its thumbnail.
    for (int i = 0; i < AttachmentSlots::kSlots && result.ok; ++i) {
        if (!media.images[size_t(i)].pendingUpload())
            continue;
        const QString localName = media.images[size_t(i)].name;
        const QByteArray bytes = media.images[size_t(i)].bytes;
        // A picture stored by an earlier run whose thumbnail failed is not sent again (a second
        // copy on the server): only its thumbnail is.
        if (!media.images[size_t(i)].uploaded) {
            const UploadResult sent = co_await Uploads::upload(localName, bytes, settings.fileCategory, sid);
            if (!alive)
                co_return result;
            if (!sent.ok) {
                Console::line(QStringLiteral("Error uploading image ") + localName);
                fail(localName, sent);
                media.images[size_t(i)].error = result.message;
                media.images[size_t(i)].uploadFailed = true;
                break;
            }
            media.images[size_t(i)].name = sent.name;
            media.images[size_t(i)].uploaded = true;
            media.images[size_t(i)].error.clear();
            media.images[size_t(i)].uploadFailed = false;
            Q_EMIT progressChanged(++done, total);
            Q_EMIT slotsChanged();
        }
        const QString stored = media.images[size_t(i)].name;
        if (!settings.thumbnails) {
            media.images[size_t(i)].thumbnailPending = false;
            continue;
        }
        const std::optional<QByteArray> thumb = co_await makeThumbnail(bytes, settings.thumbnailQuality);
        if (!alive)
            co_return result;
        if (!thumb) {
            Console::line(QStringLiteral("No thumbnail for ") + localName + QStringLiteral(": not a picture"));
            media.images[size_t(i)].thumbnailPending = false;
            continue;
        }
        // Sent again under the name of its first try: the picked name is gone from the slot once stored.
        const QString thumbName = media.images[size_t(i)].thumbnailPending && !media.images[size_t(i)].thumbnailName.isEmpty()
                                      ? media.images[size_t(i)].thumbnailName
                                      : thumbnailNameOf(settings.thumbnailFromStoredName ? stored : localName);
        const UploadResult thumbSent = co_await Uploads::upload(thumbName, *thumb, settings.fileCategory, sid);
        if (!alive)
            co_return result;
        if (!thumbSent.ok) {
            Console::line(QStringLiteral("Error uploading thumbnail ") + thumbName);
            if (settings.thumbnailFailureStops) {
                // The picture itself is stored; only its thumbnail is sent again on a retry.
                media.images[size_t(i)].thumbnailPending = true;
                media.images[size_t(i)].thumbnailName = thumbName;
                fail(thumbName, thumbSent);
                media.images[size_t(i)].error = result.message;
                media.images[size_t(i)].uploadFailed = true;
            }
            continue;
        }
        media.images[size_t(i)].thumbnailPending = false;
        media.images[size_t(i)].thumbnailName.clear();
        if (media.images[size_t(i)].uploadFailed) { // the thumbnail's failure of an earlier run
            media.images[size_t(i)].error.clear();
            media.images[size_t(i)].uploadFailed = false;
            Q_EMIT slotsChanged();
        }
        Console::line(QStringLiteral("Thumbnail uploaded as: ") + thumbSent.name);
        Q_EMIT progressChanged(++done, total);
    }

    // PDFs, read from their files when the picker did not deliver the bytes.
    for (int i = 0; i < AttachmentSlots::kSlots && result.ok; ++i) {
        if (!media.pdfs[size_t(i)].pendingUpload())
            continue;
        const QString name = media.pdfs[size_t(i)].name;
        QByteArray bytes = media.pdfs[size_t(i)].bytes;
        if (bytes.isEmpty()) {
            // Up to 50 MB: read on a worker, the window keeps drawing the progress.
            // The file was checked when it was picked; one that has grown past the limit since
            // is read no further than that and not sent.
            const QString path = media.pdfs[size_t(i)].path;
            const auto readFile = [path] {
                QFile f(path);
                return f.open(QIODevice::ReadOnly) ? f.read(AttachmentChecks::kMaxFileBytes + 1) : QByteArray();
            };
            QFuture<QByteArray> reading = QtConcurrent::run(readFile);
            bytes = co_await std::move(reading);
            if (!alive)
                co_return result;
        }
        const QString tooLarge = bytes.size() > AttachmentChecks::kMaxFileBytes ? AttachmentChecks::checkSize(name, bytes.size()) : QString();
        UploadResult sent; // a file that cannot be read (or is too large) is not sent: a plain failure
        if (!bytes.isEmpty() && tooLarge.isEmpty()) {
            sent = co_await Uploads::upload(name, bytes, settings.fileCategory, sid);
            if (!alive)
                co_return result;
        }
        if (!sent.ok) {
            Console::line(QStringLiteral("Error uploading PDF ") + name);
            fail(name, sent);
            if (!tooLarge.isEmpty())
                result.message = tooLarge;
            media.pdfs[size_t(i)].error = result.message;
            media.pdfs[size_t(i)].uploadFailed = tooLarge.isEmpty(); // one grown too large stays refused
            break;
        }
        media.pdfs[size_t(i)].name = sent.name;
        media.pdfs[size_t(i)].uploaded = true;
        media.pdfs[size_t(i)].error.clear();
        media.pdfs[size_t(i)].uploadFailed = false;
        Q_EMIT progressChanged(++done, total);
        Q_EMIT slotsChanged();
    }

    // The voice note, when it carries its recording (one loaded from the server does not).
    if (result.ok && media.hasVoiceNote && media.voice && !media.voice->localData.isEmpty() && media.voice->filename) {
        const QString name = *media.voice->filename;
        const QString sendAs = settings.voiceUploadName ? settings.voiceUploadName(name) : name;
        Console::line(QStringLiteral("📤 Uploading voice note: ") + sendAs);
        const QByteArray audio = media.voice->localData;
        const UploadResult sent = co_await Uploads::upload(sendAs, audio, UploadCategory::VoiceNotes, sid);
        if (!alive)
            co_return result;
        if (!sent.ok) {
            Console::line(QStringLiteral("❌ Error uploading voice note ") + name);
            fail(name, sent);
            media.voiceError = result.message;
        } else if (media.voice) {
            MediaAttachment stored_ = MediaAttachment::createVoiceNoteAttachment(sent.name, media.voice->duration.value_or(0),
                                                                                 media.voice->size.value_or(audio.size()));
            stored_.filename = sent.name; // the stored name exactly as the server keeps it
            media.voice = stored_;
            media.voiceError.clear();
            Q_EMIT progressChanged(++done, total);
        }
        Q_EMIT slotsChanged();
    }

    m_running = false;
    Q_EMIT slotsChanged();
    co_return result;
}
