#pragma once
// The encrypted domain cache: one AES-256-GCM box per data domain, under a key kept in the secure
// credential store. Entries belong to a school and a user through their key prefix
// "<sid>:<uid>:". Keeps a schema version in "_meta" (a newer stored schema wipes the domains) and
// the time of the last write per domain, which the offline banner shows.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"

class Box;

class CacheService : public Controller {
    Q_OBJECT
public:
    static constexpr const char *kKeyName = "quorvale.cache.key.v1";
    static constexpr const char *kMetaBox = "_meta";
    static constexpr int kSchemaVersion = 1;
    static const QStringList &domains(); // the nine domain boxes, in order

    // Domain name -> local time of its last write. Writers record their writes here.
    Rx<QMap<QString, QDateTime>> lastWrite;

    // Opens the cache; concurrent callers share one initialisation. Throws when it fails.
    QCoro::Task<> init();
    bool isReady() const { return m_ready; }
    void wipe();                                // empties every domain; never throws
    void invalidateDomain(const QString &domain); // the active school's and user's entries
    // An open domain box (or "_meta"); throws std::invalid_argument "Unknown cache domain: <name>".
    std::shared_ptr<Box> openBox(const QString &name);

    // The active school and user (defaults: the gateway's school and the stored user record).
    struct Active {
        QString schoolId;
        QString userId;
    };
    static void setActiveProvider(std::function<Active()> provider);

    void onClose() override;

private:
    struct PendingInit;
    QCoro::Task<> runInit(std::shared_ptr<PendingInit> pending);
    QCoro::Task<QByteArray> getOrCreateEncryptionKey();
    void runMigrations();
    void wipeDomains();
    Active active() const;

    bool m_ready = false;
    std::shared_ptr<PendingInit> m_pending;
    QByteArray m_key;
    std::shared_ptr<Box> m_meta;
    QHash<QString, std::shared_ptr<Box>> m_boxes;
};

// Empties the active user's entries of the domains that polled events touch.
class CacheRefreshService : public Controller {
    Q_OBJECT
public:
    void onInit() override;
};
