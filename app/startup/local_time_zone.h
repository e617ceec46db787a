#pragma once
// Every message, article and learner record carries local date-times, read and shown by the
// thousand. With TZ unset the C library checks the system's time-zone file (two file-status calls)
// on each local conversion, ~4.7 µs against ~0.3 µs; naming that same file in TZ has it read once.
// Same zone, same results; a zone changed while the program runs is seen at its next start. Qt
// reads ":/etc/localtime" as the system's zone. Call at the start of main, before any thread runs.
#include <cstdlib>

inline void pinLocalTimeZone() {
    if (!std::getenv("TZ"))
        ::setenv("TZ", ":/etc/localtime", 0);
}
