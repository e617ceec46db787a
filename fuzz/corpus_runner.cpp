// Runs fuzz targets over their corpus files: `fuzz_corpus_runner <target> <file or folder>...`.
// Every file of a folder (recursively) is one input; a crash or broken invariant aborts.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <cstdio>

#include "fuzz_target.h"

namespace corpus_runner_detail {
// The map is built on first use, so a Registration constructed during static initialisation in
// another source file finds it ready whatever the initialisation order.
QMap<QByteArray, FuzzFunction> &targets() {
    static QMap<QByteArray, FuzzFunction> map;
    return map;
}

// Returns 1 for a file that cannot be opened and 0 otherwise, so main can add the results up; an
// empty file still reaches the target, with size 0.
int runFile(FuzzFunction fn, const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray bytes = f.readAll();
    fn(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    return 0;
}
} // namespace corpus_runner_detail

fuzz_support::Registration::Registration(const char *name, FuzzFunction fn) {
    // A second registration under the same name replaces the first.
    corpus_runner_detail::targets().insert(name, fn);
}

int main(int argc, char **argv) {
    using namespace corpus_runner_detail;
    // The count is tested first, so argv[1] is read only when it exists.
    if (argc < 3 || !targets().contains(argv[1])) {
        std::fprintf(stderr, "usage: %s <target> <file or folder>...\ntargets:", argv[0]);
        for (const auto &name : targets().keys())
            std::fprintf(stderr, " %s", name.constData());
        std::fputc('\n', stderr);
        return 2;
    }
    const FuzzFunction fn = targets().value(argv[1]);
    int inputs = 0;
    int errors = 0;
    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                errors += runFile(fn, it.next());
                ++inputs;
            }
        } else {
            // A path that does not exist also lands here and counts as an unreadable input.
            errors += runFile(fn, path);
            ++inputs;
        }
    }
    std::printf("%s: %d inputs\n", argv[1], inputs);
    // Three files with one unreadable print "3 inputs" and exit with 1; an empty folder exits with
    // 1 too, so a run that tested nothing cannot pass.
    return errors == 0 && inputs > 0 ? 0 : 1;
}
