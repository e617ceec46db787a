// The stores' files as found on disk: any bytes as the key-value store's file (its SQLite form or
// the older one-file JSON form) or as a box file. The store opens, reads what it can (an
// unreadable file is moved aside and kept) and still writes and reads back; a box opens or
// refuses with a box error, reads never throw, and a value put reads back.
// Byte 0 picks the file; the rest is its content.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/json.h"
#include "fuzz_target.h"
#include "stores/box_db.h"
#include "stores/kv_store.h"

namespace store_files_fuzz_detail {
QString freshFolder() {
    static QTemporaryDir root;
    static int counter = 0;
    const QString folder = root.path() + QStringLiteral("/%1").arg(++counter);
    QDir().mkpath(folder);
    return folder;
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        fuzz_support::fail("cannot write the input file", path.toUtf8());
}

void keyValueFile(const QByteArray &bytes, bool legacy) {
    const QString folder = freshFolder();
    writeFile(folder + (legacy ? QStringLiteral("/fuzz.json") : QStringLiteral("/fuzz.db")), bytes);
    // Every store reads its file again from the new folder (the former folder's files are closed).
    const QString former = KvStore::folder();
    KvStore::setFolder(folder);
    KvStore &store = KvStore::named(QStringLiteral("fuzz"));
    store.reload();
    if (former.startsWith(QDir::tempPath()))
        QDir(former).removeRecursively();

    for (const QString &key : store.keys()) {
        const Json v = store.value(key);
        fuzzCheck(!v.is_null(), key.toUtf8());
        store.string(key);
        store.stringList(key);
        store.number(key);
    }
    if (store.takeUnreadableNotice()) {
        const QStringList kept = QDir(folder).entryList({QStringLiteral("fuzz.*.corrupt-*")}, QDir::Files);
        fuzzCheck(!kept.isEmpty(), QDir(folder).entryList(QDir::Files).join(u' ').toUtf8());
    }
    // Whatever was there, the store still takes a write and reads it back from the disk.
    const Json probe = Json::object({{"probe", Json::array({1, "two", nullptr})}});
    fuzzCheck(store.setValue(QStringLiteral("fuzz_probe"), probe), bytes.left(64).toHex());
    store.reload();
    fuzzCheck(store.value(QStringLiteral("fuzz_probe")) == probe, dumpJson(store.value(QStringLiteral("fuzz_probe"))));
}

void boxFile(const QByteArray &bytes) {
    const QString folder = freshFolder();
    writeFile(folder + QStringLiteral("/fuzz.box"), bytes);
    BoxDb::init(folder); // closes the boxes of the former folder
    std::shared_ptr<Box> box;
    try {
        box = BoxDb::openBox(QStringLiteral("fuzz"));
    } catch (const BoxError &) {
        return; // refused clearly
    }
    box->records();
    box->values();
    for (const BoxKey &key : box->keys())
        box->get(key);
    box->length();
    try {
        const Json value = Json::object({{"probe", 1}});
        box->put(QStringLiteral("fuzz_probe"), value);
        fuzzCheck(box->get(QStringLiteral("fuzz_probe")) == value, bytes.left(64).toHex());
    } catch (const BoxError &) {
        // A damaged file may refuse writes; that is a clear answer too.
    }
    BoxDb::closeAll();
}
} // namespace store_files_fuzz_detail

QUORVALE_FUZZ_TARGET(store_files) {
    fuzz_support::prepare();
    if (size < 1)
        return 0;
    // The SQL driver is a plug-in, found through the application object.
    static int argc = 1;
    static char name[] = "fuzz_store_files";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    using namespace store_files_fuzz_detail;
    switch (data[0] % 3) {
    case 0: keyValueFile(bytes, false); break;
    case 1: keyValueFile(bytes, true); break;
    default: boxFile(bytes); break;
    }
    return 0;
}
