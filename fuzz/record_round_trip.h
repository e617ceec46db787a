#pragma once
// The record check the record targets share: a record reads any JSON or refuses it, and its
// stored form reads back to the same stored form.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>

#include "core/json.h"
#include "fuzz_target.h"

namespace fuzz_records {
// Settles: the stored form may change once on reading back and must then stay. Only for a
// record whose stored null reads as a default by design (a menu entry's icon that is not a
// number is stored as null and reads back as the folder glyph, which draws the same).
enum class Exact { Yes, Settles };

template <class R>
R readRecord(const Json &j) {
    return R::fromJson(j);
}

// The written form as JSON: a record whose toJson gives the JSON text has toMap for the map.
template <class R>
Json written(const R &r) {
    if constexpr (requires { r.toMap(); })
        return r.toMap();
    else
        return r.toJson();
}

// `read` stands in for the record's reader when it takes more than the JSON.
template <class R, Exact exact = Exact::Yes, R (*read)(const Json &) = &readRecord<R>>
void roundTrip(const Json &input) {
    std::optional<R> first;
    try {
        first = read(input);
    } catch (const std::exception &) {
        return; // a refusal is a clear answer
    }
    const Json stored = written(*first);
    // The record's own stored form must read back without complaint, to the same form.
    const Json again = written(read(stored));
    if (exact == Exact::Yes) {
        fuzzCheck(again == stored, dumpJson(input) + "\n" + dumpJson(stored) + "\n" + dumpJson(again));
        return;
    }
    const Json third = written(read(again));
    fuzzCheck(third == again, dumpJson(input) + "\n" + dumpJson(again) + "\n" + dumpJson(third));
}
// For a record that is only read: it reads any JSON or refuses it, and nothing else.
template <class R>
void readsOrRefuses(const Json &input) {
    try {
        (void)R::fromJson(input);
    } catch (const std::exception &) {
    }
}

// For a record whose written form is sent and never read back, which its reader need not read
// the same way (a flag written as true that the reader takes only as the number 1): it reads or
// refuses, and whatever it read can be written.
template <class R>
void readsAndWrites(const Json &input) {
    std::optional<R> record;
    try {
        record = R::fromJson(input);
    } catch (const std::exception &) {
        return;
    }
    (void)written(*record);
}

using Reader = void (*)(const Json &);

// A record target's input: byte 0 picks the reader, the rest is the JSON (anything else is skipped).
template <size_t N>
int readPicked(const Reader (&readers)[N], const uint8_t *data, size_t size) {
    fuzz_support::prepare();
    if (size < 1)
        return 0;
    const std::optional<Json> input = tryParseJson(QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    if (input)
        readers[data[0] % N](*input);
    return 0;
}
} // namespace fuzz_records
