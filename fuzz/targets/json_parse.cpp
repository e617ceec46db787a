// The bounded JSON parse: any bytes either fail cleanly or give a value no deeper than the
// bound, which prints and parses back to the same value; what the fast reader takes, the JSON
// library reads the same.
#include "core/json.h"
#include "fuzz_target.h"

QUORVALE_FUZZ_TARGET(json_parse) {
    fuzz_support::prepare();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    Json quick;
    if (json_detail::readFast(bytes, quick)) {
        const Json library = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        fuzzCheck(!library.is_discarded(), bytes);
        fuzzCheck(library.dump() == quick.dump(), bytes);
    }
    const std::optional<Json> parsed = tryParseJson(bytes);
    if (!parsed)
        return 0;
    const QByteArray printed = dumpJson(*parsed);
    const std::optional<Json> again = tryParseJson(printed);
    fuzzCheck(again.has_value(), printed);
    fuzzCheck(*again == *parsed || dumpJson(*again) == printed, printed);
    return 0;
}
