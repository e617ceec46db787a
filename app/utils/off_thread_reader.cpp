#include "off_thread_reader.h"

bool OffThreadReader::isLarge(const Json &value) {
    if (value.is_array())
        return value.size() >= kLargeListItems;
    if (value.is_object()) {
        const auto it = value.find("data");
        return it != value.end() && it->is_array() && it->size() >= kLargeListItems;
    }
    return false;
}

namespace off_thread_reader_detail {
struct LargeReplyPool : QThreadPool {
    LargeReplyPool() {
        setObjectName(QStringLiteral("Large replies"));
        setMaxThreadCount(1);
        setExpiryTimeout(-1); // kept, with its heap, for the next large reply
    }
};
Q_GLOBAL_STATIC(LargeReplyPool, largeReplyPool)
} // namespace off_thread_reader_detail

QThreadPool *OffThreadReader::pool() { return off_thread_reader_detail::largeReplyPool(); }
