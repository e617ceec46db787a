/*
 * Compares text or JSON with a stored golden file and reads fixtures for tests. Both goldenCompare
 * overloads end in the text one, which resolves the path, then either rewrites the golden file or
 * compares with it. A mismatch leaves the actual text in a .fail file beside the golden one, and a
 * later match or update removes it.
 */
#include "golden.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

namespace golden_detail {
QString fixturePath(const QString &file) {
    // The macro has to be a string literal, as it is joined to "/" at compile time.
    return QDir::isAbsolutePath(file) ? file : QStringLiteral(QUORVALE_FIXTURES_DIR "/") + file;
}

bool writeText(const QString &path, const QString &text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(text.toUtf8()) >= 0;
}

// `diff -u` when it is installed, else the first line that differs.
QString diffOf(const QString &expectedPath, const QString &expected, const QString &failPath, const QString &actual) {
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-u"), expectedPath, failPath});
    // Only a normal exit is asked for, not exit code 0, because diff returns 1 when the files
    // differ. If it cannot start or takes over ten seconds, the comparison below is used.
    if (diff.waitForFinished(10000) && diff.exitStatus() == QProcess::NormalExit)
        return QString::fromUtf8(diff.readAllStandardOutput());
    const QStringList a = expected.split(QLatin1Char('\n'));
    const QStringList b = actual.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i) {
        const QString x = i < a.size() ? a[i] : QString();
        const QString y = i < b.size() ? b[i] : QString();
        if (x != y)
            return QStringLiteral("line %1:\n- %2\n+ %3\n").arg(i + 1).arg(x, y);
    }
    return {};
}
} // namespace golden_detail

namespace testutil {
::testing::AssertionResult goldenCompare(const QString &file, const QString &actual) {
    using namespace golden_detail;
    const QString path = fixturePath(file);
    const QString failPath = path + QStringLiteral(".fail");
    if (qEnvironmentVariableIntValue("QUORVALE_UPDATE_GOLDEN") == 1) {
        // Lets an update create a golden file in a fixture subfolder that does not exist yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!writeText(path, actual))
            return ::testing::AssertionFailure() << "cannot write golden file " << path.toStdString();
        QFile::remove(failPath);
        return ::testing::AssertionSuccess();
    }
    QFile f(path);
    const bool exists = f.open(QIODevice::ReadOnly);
    const QString expected = exists ? QString::fromUtf8(f.readAll()) : QString();
    // The exists check matters for empty text: a missing file also gives an empty expected value
    // and would otherwise match.
    if (exists && expected == actual) {
        QFile::remove(failPath);
        return ::testing::AssertionSuccess();
    }
    // Written before diffOf() runs, since diff reads the actual text from this path.
    writeText(failPath, actual);
    if (!exists)
        return ::testing::AssertionFailure() << "no golden file " << path.toStdString() << "; the actual value is in "
                                             << failPath.toStdString();
    return ::testing::AssertionFailure() << path.toStdString() << " differs (actual value in " << failPath.toStdString()
                                         << "):\n"
                                         << diffOf(path, expected, failPath, actual).toStdString();
}

::testing::AssertionResult goldenCompare(const QString &file, const Json &actual) {
    // The text is compared exactly, so a golden JSON file needs this indentation and the final
    // newline.
    return goldenCompare(file, dumpJsonText(actual, 2) + QLatin1Char('\n'));
}

Json readFixture(const QString &file) {
    QFile f(golden_detail::fixturePath(file));
    if (!f.open(QIODevice::ReadOnly)) {
        // Records the failure without leaving the test, which goes on with a null Json.
        ADD_FAILURE() << "cannot read fixture " << file.toStdString();
        return Json();
    }
    const auto parsed = tryParseJson(f.readAll());
    if (!parsed)
        ADD_FAILURE() << "fixture is not JSON: " << file.toStdString();
    return parsed.value_or(Json());
}
} // namespace testutil
