// The suite keeps away from the user's files: the test runner gives every test a home folder under
// the build folder, and what the program writes lands there, never in the real home.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "core/settings.h"
#include "stores/kv_store.h"
#include "stores/secret_store.h"

namespace hermetic_home_test {
bool inside(const QString &path, const QString &folder) {
    const QString f = QDir::cleanPath(folder);
    const QString p = QDir::cleanPath(path);
    return p == f || p.startsWith(f + QLatin1Char('/'));
}

// Existence and modification time of a path, to tell whether it was written.
QString stamp(const QString &path) {
    const QFileInfo fi(path);
    return fi.exists() ? fi.lastModified().toString(Qt::ISODateWithMs) : QStringLiteral("absent");
}
} // namespace hermetic_home_test

TEST(HermeticSuite, TheRealHomeIsNeitherUsedNorWritten) {
    using namespace hermetic_home_test;
    const QString realHome = qEnvironmentVariable("QUORVALE_REAL_HOME");
    if (realHome.isEmpty())
        GTEST_SKIP() << "not run by the suite's runner (ctest sets QUORVALE_REAL_HOME and HOME)";
    const QString home = QDir::homePath();
    ASSERT_NE(QDir(home).canonicalPath(), QDir(realHome).canonicalPath()) << "the suite runs with the real HOME";
    EXPECT_TRUE(inside(home, QStringLiteral(QUORVALE_BUILD_DIR))) << home.toStdString();
    EXPECT_TRUE(Settings::get(QStringLiteral("primary_host")).startsWith(QLatin1String("http://127.0.0.1:")));

    // Every folder the program writes to by default lies in the suite's home.
    const QString previousStoreFolder = KvStore::folder();
    KvStore::setFolder({});
    const QStringList written = {
        KvStore::folder(),
        QFileInfo(SecretStore::fallbackFilePath()).path(),
        QFileInfo(Settings::filePath()).path(),
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
    };
    QStringList twins; // the same places in the real home
    for (const QString &folder : written) {
        EXPECT_TRUE(inside(folder, home)) << folder.toStdString();
        EXPECT_FALSE(inside(folder, realHome)) << folder.toStdString();
        if (inside(folder, home))
            twins << realHome + folder.mid(home.size());
    }

    // A real write through the store lands in the suite's home and leaves the real one alone.
    QStringList before;
    for (const QString &t : twins)
        before << stamp(t);
    KvStore &store = KvStore::named(QStringLiteral("hermetic_check"));
    ASSERT_TRUE(store.setString(QStringLiteral("written"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)));
    EXPECT_TRUE(inside(store.filePath(), home)) << store.filePath().toStdString();
    EXPECT_TRUE(QFileInfo::exists(store.filePath()));
    for (qsizetype i = 0; i < twins.size(); ++i)
        EXPECT_EQ(stamp(twins[i]), before[i]) << "the real home was written: " << twins[i].toStdString();
    store.clear();
    KvStore::setFolder(previousStoreFolder);
}
