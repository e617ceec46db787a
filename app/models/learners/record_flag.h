#pragma once
// The shared rule for status flags that backends send in several forms: a truth value, the whole
// number 1 or 0, or the text "1", "0", "true" or "false" (any case). Anything else fails the
// record (strict). Written back as a truth value. Used through flagField in a record's table:
//
//   flagField<LearnersModal, &LearnersModal::isAbsent>("_isAbsent", {.absent = false}),
#include <optional>

#include "core/json.h"
#include "models/record_fields.h"

namespace record_rules {
// The flag's value; RecordError naming the record and key when it is none of the forms.
bool strictFlag(const Json &v, const char *key, const char *record);
} // namespace record_rules

namespace record_flag_detail {
template <class T, std::optional<bool> T::*Member>
struct FlagRule {
    static inline const char *key = "";
    static void read(const Json &v, T &r) { r.*Member = record_rules::strictFlag(v, key, T::fields().name()); }
    static Json write(const T &r) { return r.*Member ? Json(*(r.*Member)) : Json(); }
};
} // namespace record_flag_detail

template <class T, std::optional<bool> T::*Member>
Field<T> flagField(const char *key, FieldOptions options = {}) {
    using Rule = record_flag_detail::FlagRule<T, Member>;
    Rule::key = key;
    return Field<T>(key, &Rule::read, &Rule::write, std::move(options));
}
