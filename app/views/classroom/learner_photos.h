#pragma once
// The learner cards' photos. A card asks for its photo when it is painted, so only cards in view
// ask; the picture comes through the default disk image cache (shared with the other screens'
// photos), is decoded and cut round on a worker thread at the size the card shows it, and is kept
// in memory. A photo that cannot be had (none on the server, no school or admission number, an
// undecodable reply, no connection) is remembered as missing for ten minutes: the card shows the
// logo and does not ask again meanwhile. At most a few downloads run at once; the cards painted
// last are served first.
#include <QCache>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class LearnerPhotos : public QObject {
    Q_OBJECT
public:
    enum class State { NotAsked, Loading, Ready, Missing };
    static constexpr int kMaxRunning = 6;
    static constexpr int kMaxWaiting = 64; // older waiting requests are dropped (asked again when painted again)
    static constexpr qint64 kMissingForMs = 10 * 60 * 1000;

    static LearnerPhotos &instance();

    // The address of a learner's photo (empty without a school or an admission number).
    static QString addressFor(const QString &admissionNumber);

    // For a card being painted: the round photo of `side` device-independent pixels when at hand;
    // otherwise a null pixmap, and the photo is asked for unless it is known to be missing.
    QPixmap photo(const QString &address, int side, qreal dpr);
    State state(const QString &address) const;

    // The logo drawn in place of a photo, cut round at that size.
    static QPixmap fallback(int side, qreal dpr);

    void clear();

Q_SIGNALS:
    // A photo arrived, or turned out to be missing.
    void settled(const QString &address);

private:
    struct Wanted {
        QString address;
        int pixels = 0;
    };
    LearnerPhotos() = default;
    void pump();
    QCoro::Task<> fetch(QString address, int pixels);

    QCache<QString, QPixmap> m_ready{24 * 1024}; // cost: kilobytes
    QHash<QString, qint64> m_missing; // address -> when it was found missing
    QSet<QString> m_running;
    QList<Wanted> m_waiting; // most recently painted first
    int m_generation = 0;    // bumped by clear(): fetches of before are not stored
};
