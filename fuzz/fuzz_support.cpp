/*
 * Gives fuzz targets a process set up once, with console output dropped and an empty token, and
 * aborts when they report a broken invariant.
 */
#include "fuzz_target.h"

#include <cstdio>
#include <cstdlib>

#include "core/console.h"
#include "utils/http_service.h"

void fuzz_support::prepare() {
    static const bool ready = [] {
        Console::setSink([](const QString &) {});
        HttpService::instance().hooks().token = [] { return QString(); };
        return true;
    }();
    (void)ready;
}

void fuzz_support::fail(const char *what, const QByteArray &detail) {
    // Prints at most 4000 bytes of detail, stopping at a zero byte.
    std::fprintf(stderr, "fuzz invariant broken: %s\n%s\n", what, detail.left(4000).constData());
    std::abort();
}
