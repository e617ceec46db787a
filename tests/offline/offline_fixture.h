/*
 * Runs the offline write queue against real boxes in a temporary folder, with the clock under
 * manual control. Tests enqueue writes, process them, and can restart the queue in between; the
 * owner and app version are fields read through callbacks, so assigning to them changes what the
 * queue is told on its next call.
 */
#pragma once
// The offline write queue over a temporary box folder, wired to the gateway and a stand-in backend.
#include "backend_test.h"
#include "core/di.h"
#include "core/settings.h"
#include "stores/kv_store.h"
#include "utils/feature_flags.h"
#include "utils/offline_write_queue.h"
#include "utils/urls.h"

#include "core/clock.h"
#include "stores/box_db.h"
#include "utils/offline/offline_queue_manager.h"

class OfflineFixture : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn();
        BoxDb::init(folder("boxes"));
        Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
        OfflineQueueManager::setOwnerProvider([this] { return owner; });
        OfflineQueueManager::setAppVersionProvider([this] { return appVersion; });
        queue = std::make_unique<OfflineQueueManager>();
        IOfflineWriteQueue::setInstance(queue.get());
        testutil::await(queue->initialize());
    }
    void TearDown() override {
        queue.reset();
        // The providers are set statically and capture this fixture, so they must be replaced
        // before it is destroyed.
        OfflineQueueManager::setOwnerProvider({});
        OfflineQueueManager::setAppVersionProvider({});
        BackendTest::TearDown();
    }

    QString enqueue(const QString &endpoint, Json params, int priority = 2) {
        const QString id = testutil::await(queue->queueOperation(endpoint, "POST", std::move(params), priority, owner.schoolId, {}));
        // Time moves only here, so consecutive writes are 1000 apart on the manual clock.
        Clock::advance(1000);
        return id;
    }
    Json process() { return testutil::await(queue->processQueue(), testutil::scaledWaitMs(20000)); }
    // Restarts the queue over the same boxes, as a new run would.
    void restart() {
        // The old queue goes before its boxes close; owner, appVersion and the clock carry over.
        queue.reset();
        BoxDb::closeAll();
        queue = std::make_unique<OfflineQueueManager>();
        // The instance is a raw pointer, so it must be pointed at the new queue.
        IOfflineWriteQueue::setInstance(queue.get());
        testutil::await(queue->initialize());
    }

    QueueOwner owner{QStringLiteral("u1"), QStringLiteral("77")};
    QString appVersion = QStringLiteral("1.0.0");
    std::unique_ptr<OfflineQueueManager> queue;
};
