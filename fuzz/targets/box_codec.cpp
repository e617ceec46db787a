// The box record codec: any bytes read as values or fail with a box error, and every value
// read writes and reads back to the same bytes.
#include "fuzz_target.h"
#include "stores/box_codec.h"

namespace box_codec_fuzz_detail {
QByteArray encode(const BoxValue &v) {
    BoxWriter w;
    switch (v.kind) {
    case BoxValue::Null: w.writeNull(); break;
    case BoxValue::Bytes: w.writeBytes(v.bytes); break;
    case BoxValue::DateTime: w.writeDateTime(v.dateTime); break;
    default: w.writeJson(v.json); break;
    }
    return w.bytes();
}
} // namespace box_codec_fuzz_detail

QUORVALE_FUZZ_TARGET(box_codec) {
    fuzz_support::prepare();
    BoxReader reader(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    try {
        for (int i = 0; i < 64 && !reader.atEnd(); ++i) {
            const BoxValue v = reader.readValue();
            const QByteArray once = box_codec_fuzz_detail::encode(v);
            BoxReader back(once);
            const QByteArray twice = box_codec_fuzz_detail::encode(back.readValue());
            fuzzCheck(once == twice && back.atEnd(), once.toHex());
        }
    } catch (const BoxError &) {
    }
    return 0;
}
