#include "views/classroom/learner_photos.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <qcoro/qcorofuture.h>

#include "controllers/identity/user_controller.h"
#include "controllers/learners/learner_photo.h"
#include "core/async.h"
#include "core/clock.h"
#include "utils/image_cache/default_cache_manager.h"
#include "utils/image_cache/disk_image_cache.h"
#include "widgets/safe_image.h"

namespace learner_photos_detail {
constexpr const char *kLogo = "assets/images/only_logo_trans.png";

// Draws `picture` to cover a circle of `pixels` (the longer side cropped), on transparency.
QImage roundCover(const QImage &picture, int pixels, const QColor &ground = Qt::transparent) {
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, pixels, pixels));
    p.setClipPath(circle);
    if (ground.alpha() > 0)
        p.fillRect(out.rect(), ground);
    if (!picture.isNull()) {
        const QSize s = picture.size().scaled(QSize(pixels, pixels), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF((pixels - s.width()) / 2.0, (pixels - s.height()) / 2.0, s.width(), s.height()), picture,
                    QRectF(picture.rect()));
    }
    p.end();
    return out;
}

// Runs on a worker: the bytes decoded at about the size shown (a large photo is never decoded
// whole) and cut round. Null when the bytes are no picture.
QImage decodeRound(QByteArray bytes, int pixels) {
    const QImage picture = SafeImage::decodeCovering(std::move(bytes), QSize(pixels, pixels));
    if (picture.isNull())
        return {};
    return roundCover(picture, pixels);
}
} // namespace learner_photos_detail

LearnerPhotos &LearnerPhotos::instance() {
    // Kept for the whole run: pixmaps must not outlive the application object at exit.
    static LearnerPhotos &photos = *new LearnerPhotos;
    return photos;
}

QString LearnerPhotos::addressFor(const QString &admissionNumber) {
    const QString number = admissionNumber.trimmed();
    return number.isEmpty() ? QString() : getLearnerImage(number);
}

LearnerPhotos::State LearnerPhotos::state(const QString &address) const {
    if (address.isEmpty() || m_missing.contains(address))
        return State::Missing;
    if (m_ready.contains(address))
        return State::Ready;
    if (m_running.contains(address))
        return State::Loading;
    for (const Wanted &w : m_waiting)
        if (w.address == address)
            return State::Loading;
    return State::NotAsked;
}

QPixmap LearnerPhotos::photo(const QString &address, int side, qreal dpr) {
    if (address.isEmpty())
        return {};
    if (const auto missing = m_missing.constFind(address); missing != m_missing.cend()) {
        if (Clock::nowMs() - *missing < kMissingForMs)
            return {};
        m_missing.erase(missing); // asked again: it may have been added, or the connection is back
    }
    if (const QPixmap *ready = m_ready.object(address))
        return *ready;
    if (m_running.contains(address))
        return {};
    // Painted again while waiting: to the front, as it is in view now.
    for (qsizetype i = 0; i < m_waiting.size(); ++i)
        if (m_waiting[i].address == address) {
            m_waiting.move(i, 0);
            return {};
        }
    m_waiting.prepend({address, qMax(1, qRound(side * dpr))});
    // What is kept belongs to the session; linked whenever a photo is to be kept, as the session's
    // controller may be newer than this cache.
    UserController::clearOnSignOut(this, &LearnerPhotos::clear);
    while (m_waiting.size() > kMaxWaiting)
        m_waiting.removeLast();
    // Started after the paint: a paint never waits for a disk or a download.
    QMetaObject::invokeMethod(this, &LearnerPhotos::pump, Qt::QueuedConnection);
    return {};
}

void LearnerPhotos::pump() {
    while (m_running.size() < kMaxRunning && !m_waiting.isEmpty()) {
        const Wanted next = m_waiting.takeFirst();
        if (m_running.contains(next.address) || m_missing.contains(next.address) || m_ready.contains(next.address))
            continue;
        m_running.insert(next.address);
        fireAndForget(fetch(next.address, next.pixels), QStringLiteral("learner photo"));
    }
}

QCoro::Task<> LearnerPhotos::fetch(QString address, int pixels) {
    QPointer<LearnerPhotos> alive(this);
    const int generation = m_generation;
    QByteArray bytes;
    try {
        bytes = co_await DefaultCacheManager::instance().getFile(QUrl(address));
    } catch (const std::exception &) {
        // No photo on the server (or none to be had): the logo stands in.
    }
    QImage round;
    if (!bytes.isEmpty())
        round = co_await QtConcurrent::run(QThreadPool::globalInstance(), learner_photos_detail::decodeRound, bytes, pixels);
    if (!alive)
        co_return;
    m_running.remove(address);
    if (generation == m_generation) {
        if (round.isNull()) {
            m_missing.insert(address, Clock::nowMs());
        } else {
            auto *pm = new QPixmap(QPixmap::fromImage(round));
            pm->setDevicePixelRatio(1.0);
            m_ready.insert(address, pm, qMax<qsizetype>(1, qsizetype(round.sizeInBytes() / 1024)));
        }
        Q_EMIT settled(address);
    }
    pump();
}

QPixmap LearnerPhotos::fallback(int side, qreal dpr) {
    const int pixels = qMax(1, qRound(side * dpr));
    const QString key = QStringLiteral("learnerPhotoFallback:%1").arg(pixels);
    QPixmap out;
    if (!QPixmapCache::find(key, &out)) {
        const QImage logo = SafeImage::loadAsset(QString::fromLatin1(learner_photos_detail::kLogo), QSize(pixels, pixels)).toImage();
        out = QPixmap::fromImage(learner_photos_detail::roundCover(logo, pixels, QColor(0xF2, 0xF2, 0xF2)));
        QPixmapCache::insert(key, out);
    }
    return out;
}

void LearnerPhotos::clear() {
    ++m_generation;
    m_ready.clear();
    m_missing.clear();
    m_waiting.clear();
}
