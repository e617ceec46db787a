#include "utils/feature_flags.h"

namespace feature_flags_detail {
FeatureFlags::Reader &reader() {
    static FeatureFlags::Reader r;
    return r;
}
} // namespace feature_flags_detail

void FeatureFlags::setReader(Reader reader) { feature_flags_detail::reader() = std::move(reader); }

bool FeatureFlags::isOn(const QString &name) {
    const auto &r = feature_flags_detail::reader();
    return r ? r(name) : true;
}
