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
