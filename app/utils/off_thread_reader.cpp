#include "off_thread_reader.h"

#include <QCoreApplication>

bool OffThreadReader::isLarge(const Json &value) {
    if (value.is_array())
        return isLargeList(value.size());
    if (value.is_object()) {
        const auto it = value.find("data");
        return it != value.end() && it->is_array() && isLargeList(it->size());
    }
    return false;
}

namespace off_thread_reader_detail {
void stopThreads();

struct LargeReplyPool : QThreadPool {
    LargeReplyPool() {
        setObjectName(QStringLiteral("Large replies"));
        setMaxThreadCount(1);
        setExpiryTimeout(-1); // kept, with its heap, for the next large reply
        // Its thread is never let go, so it is stopped while the application object still
        // exists (as Qt stops its global pool's), not left running into the process's end.
        qAddPostRoutine(stopThreads);
    }
};
Q_GLOBAL_STATIC(LargeReplyPool, largeReplyPool)

void stopThreads() {
    // Waits for a read still running; a later one starts a new thread.
    if (largeReplyPool.exists())
        largeReplyPool()->waitForDone();
}
} // namespace off_thread_reader_detail

QThreadPool *OffThreadReader::pool() { return off_thread_reader_detail::largeReplyPool(); }
