/*
 * Counts hand-overs in one process-wide atomic; relaxed order is enough because the count guards
 * no other data.
 */
#include "off_thread_release.h"

#include <atomic>

namespace off_thread_release_detail {
std::atomic<quint64> handedOver{0};
}

void OffThreadRelease::detail::countHandedOver() { off_thread_release_detail::handedOver.fetch_add(1, std::memory_order_relaxed); }

quint64 OffThreadRelease::handedOver() { return off_thread_release_detail::handedOver.load(std::memory_order_relaxed); }
