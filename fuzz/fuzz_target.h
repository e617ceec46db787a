#pragma once
// One fuzz target: a function from bytes to nothing that must not crash, hang, leak or break
// its own invariant (fuzzCheck). Built two ways: with clang and libFuzzer as its own program
// (make fuzz), and with the normal build into one corpus runner that feeds it every file of its
// corpus (a ctest per target), so an input that once failed keeps being tried.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

using FuzzFunction = int (*)(const uint8_t *data, size_t size);

namespace fuzz_support {
// Silences console lines (some readers report odd values) and clears hooks that reach stores.
void prepare();
// Stops the run with the failed invariant's text.
[[noreturn]] void fail(const char *what, const QByteArray &detail = {});
struct Registration {
    Registration(const char *name, FuzzFunction fn);
};
} // namespace fuzz_support

#define fuzzCheck(cond, detail) \
    do { \
        if (!(cond)) \
            ::fuzz_support::fail(#cond, detail); \
    } while (false)

#ifdef QUORVALE_LIBFUZZER
#define QUORVALE_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
#else
#define QUORVALE_FUZZ_TARGET(name) \
    static int fuzz_target_##name(const uint8_t *data, size_t size); \
    static const ::fuzz_support::Registration fuzz_registration_##name(#name, fuzz_target_##name); \
    static int fuzz_target_##name(const uint8_t *data, size_t size)
#endif
