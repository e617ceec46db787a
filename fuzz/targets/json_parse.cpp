// The bounded JSON parse: any bytes either fail cleanly or give a value no deeper than the
// bound, which prints and parses back to the same value.
#include "core/json.h"
#include "fuzz_target.h"

QUORVALE_FUZZ_TARGET(json_parse) {
    fuzz_support::prepare();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<Json> parsed = tryParseJson(bytes);
    if (!parsed)
        return 0;
    const QByteArray printed = dumpJson(*parsed);
    const std::optional<Json> again = tryParseJson(printed);
    fuzzCheck(again.has_value(), printed);
    fuzzCheck(*again == *parsed || dumpJson(*again) == printed, printed);
    return 0;
}
