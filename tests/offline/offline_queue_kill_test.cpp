// Reliability: the queue is killed (SIGKILL, a real child process) while it stores writes and
// while it replays them; after restarts every write acknowledged as queued reaches the backend,
// none is stored twice, and a write whose delivery a kill interrupted is not sent again by itself:
// it waits in the failed box until the user retries it, with the same idempotency key, by which
// the backend recognises it.
#include <gtest/gtest.h>

#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include "stand_in_backend.h"
#include "test_util.h"

namespace offline_queue_kill_test {

class Child {
public:
    Child(const QString &folder, const QString &origin, const QStringList &args) {
        m_process.setProgram(QStringLiteral(QUORVALE_TEST_BIN_DIR "/offline_queue_child"));
        m_process.setArguments(QStringList{folder, origin} + args);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
        m_process.start();
    }
    ~Child() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    void kill() {
        m_process.kill(); // SIGKILL
        testutil::waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, 5000);
    }
    bool finished(int ms = 60000) {
        return testutil::waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, ms);
    }
    const QStringList &lines() const { return m_lines; }
    int countOf(const QString &prefix) const {
        int n = 0;
        for (const auto &l : m_lines)
            n += l.startsWith(prefix);
        return n;
    }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()).right(2000); }

private:
    QProcess m_process;
    QStringList m_lines;
};

TEST(OfflineQueueKill, NothingLostNothingDuplicatedAcrossKills) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    StandInBackend backend;
    ASSERT_TRUE(backend.start());
    // The stand-in applies each write once per idempotency key, as the backend does.
    QMap<QString, int> deliveries; // idempotency key -> requests seen
    QMap<QString, QSet<QString>> keysOfSeq;
    backend.replyWith("addNote", [&](const StandInRequest &r) {
        const QString key = r.field("idempotency_key");
        deliveries[key] += 1;
        keysOfSeq[r.field("seq")].insert(key);
        StandInReply reply = StandInReply::json(Json{{"success", true}});
        reply.delayMs = 15;
        return reply;
    });

    QSet<QString> acknowledged;
    auto collect = [&](const Child &c) {
        for (const auto &l : c.lines())
            if (l.startsWith("QUEUED "))
                acknowledged.insert(l.mid(7));
    };

    // 1. Killed while queueing.
    {
        Child c(dir.path(), backend.origin(), {"queue", "0", "400"});
        ASSERT_TRUE(testutil::waitUntil([&] { return c.countOf("QUEUED") >= 60; }, testutil::scaledWaitMs(30000))) << c.errors().toStdString();
        c.kill();
        collect(c);
    }
    // 2. A second run queues more and ends normally.
    {
        Child c(dir.path(), backend.origin(), {"queue", "1000", "40"});
        ASSERT_TRUE(c.finished());
        collect(c);
        ASSERT_EQ(c.countOf("QUEUED"), 40) << c.errors().toStdString();
    }
    ASSERT_TRUE(backend.requests().isEmpty());

    // 3. Killed twice while replaying, then replayed to the end.
    int kills = 0;
    for (int target : {15, 40}) {
        Child c(dir.path(), backend.origin(), {"replay"});
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.requests().size() >= target; }, testutil::scaledWaitMs(30000))) << c.errors().toStdString();
        c.kill();
        ++kills;
    }
    {
        Child c(dir.path(), backend.origin(), {"replay"});
        ASSERT_TRUE(c.finished());
        EXPECT_TRUE(c.lines().contains("REPLAYED")) << c.lines().join("|").toStdString() << c.errors().toStdString();
    }
    // Nothing went out twice by itself.
    for (auto it = deliveries.begin(); it != deliveries.end(); ++it)
        EXPECT_EQ(it.value(), 1) << "resent without the user: " << it.key().toStdString();
    const int beforeRetry = int(backend.requests().size());
    {
        Child c(dir.path(), backend.origin(), {"retry"}); // the user retries what was cut off
        ASSERT_TRUE(c.finished());
        EXPECT_TRUE(c.lines().contains("FAILED 0")) << c.lines().join("|").toStdString() << c.errors().toStdString();
    }
    EXPECT_LE(int(backend.requests().size()) - beforeRetry, kills);
    {
        Child c(dir.path(), backend.origin(), {"count"});
        ASSERT_TRUE(c.finished());
        EXPECT_TRUE(c.lines().contains("PENDING 0")) << c.lines().join("|").toStdString();
        EXPECT_TRUE(c.lines().contains("FAILED 0")) << c.lines().join("|").toStdString();
    }

    // Every acknowledged write arrived; none was stored twice (one key per write).
    for (const auto &seq : acknowledged)
        EXPECT_TRUE(keysOfSeq.contains(seq)) << "lost: " << seq.toStdString();
    int resent = 0;
    for (auto it = keysOfSeq.begin(); it != keysOfSeq.end(); ++it)
        EXPECT_EQ(it.value().size(), 1) << "stored twice: " << it.key().toStdString();
    for (int n : deliveries)
        resent += n - 1;
    // Only a delivery cut off by a kill is sent again (by the user's retry), under its own key.
    EXPECT_LE(resent, kills);
    EXPECT_GE(int(acknowledged.size()), 100);
    RecordProperty("acknowledged", int(acknowledged.size()));
    RecordProperty("resent", resent);
}
} // namespace offline_queue_kill_test
