// Key-value store writes: N writes of small keys into a store that already holds an 8 MB value,
// beside N QSaveFile writes of one small file (the cost of the smallest whole-file save), in the
// same folder. Also the longest time the calling thread spent in one write of the 8 MB value.
// Usage: bench_kvstore [writes=1000]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cstdio>

#include "core/json.h"
#include "stores/kv_store.h"

namespace kvstore_bench_detail {
double saveFileRun(const QString &path, int n) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return -1;
        f.write("{\"k\":" + QByteArray::number(i) + "}");
        if (!f.commit())
            return -1;
    }
    return double(t.nsecsElapsed()) / 1e6;
}

double storeRun(KvStore &kv, int n, int from) {
    QElapsedTimer t;
    t.start();
    for (int i = from; i < from + n; ++i)
        if (!kv.setInt(QStringLiteral("k%1").arg(i % 50), i))
            return -1;
    return double(t.nsecsElapsed()) / 1e6;
}
} // namespace kvstore_bench_detail

int main(int argc, char **argv) {
    using namespace kvstore_bench_detail;
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(2, QByteArray(argv[1]).toInt()) : 1000;
    QTemporaryDir dir;
    KvStore::setFolder(dir.path());
    KvStore &kv = KvStore::named(QStringLiteral("bench"));

    // The 8 MB value: a stored list of schools as the sign-in keeps it (JSON text).
    Json schools = Json::array();
    for (int i = 0; schools.size() < 8000; ++i)
        schools.push_back(Json{{"ChannelID", std::to_string(i)}, {"Name", "School " + std::to_string(i)},
                               {"Description", std::string(960, 'x')}});
    const QString text = QString::fromUtf8(dumpJson(schools));
    QElapsedTimer big;
    big.start();
    kv.setString(QStringLiteral("USER_CHANNELS"), text);
    const double bigCallMs = double(big.nsecsElapsed()) / 1e6;
    kv.flush();
    const double bigDiskMs = double(big.nsecsElapsed()) / 1e6;

    // Warm up, then alternate halves so neither side gets the warmer machine.
    const QString small = dir.path() + QStringLiteral("/small.json");
    saveFileRun(small, 20);
    storeRun(kv, 20, 0);
    double saveMs = 0, storeMs = 0;
    for (int half = 0; half < 2; ++half) {
        saveMs += saveFileRun(small, n / 2);
        storeMs += storeRun(kv, n / 2, half * n);
    }
    if (saveMs < 0 || storeMs < 0) {
        std::fprintf(stderr, "kvstore: a write failed\n");
        return 1;
    }
    const double ratio = storeMs / saveMs;
    std::printf("kvstore: %d small writes beside an %.1f MB value: %.1f ms (%.3f ms/write); "
                "QSaveFile of one small file: %.1f ms (%.3f ms/write); ratio %.2f (goal < 3.00: %s)\n",
                n, text.size() / 1048576.0, storeMs, storeMs / n, saveMs, saveMs / n, ratio, ratio < 3 ? "met" : "NOT met");
    std::printf("kvstore: writing the %.1f MB value held the calling thread %.1f ms (on disk after %.1f ms)\n",
                text.size() / 1048576.0, bigCallMs, bigDiskMs);
    return 0;
}
