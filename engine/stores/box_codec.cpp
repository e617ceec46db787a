#include "box_codec.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

namespace box_codec_detail {
enum Tag : quint8 { TNull = 0, TFalse = 1, TTrue = 2, TInt = 3, TDouble = 4, TText = 5, TBytes = 6, TDateTime = 7, TList = 8, TMap = 9 };
constexpr int kMaxDepth = 256;

// Whether text bytes read back the same through QString: valid UTF-8 without a byte order mark
// at its start (which a conversion may drop).
bool keptAsIs(QByteArrayView bytes) { return bytes.isValidUtf8() && !bytes.startsWith("\xEF\xBB\xBF"); }

// A value inside a list or map, as JSON (date-times become ISO-8601 text, bytes JSON binary).
Json nestedJson(BoxValue &&v) {
    switch (v.kind) {
    case BoxValue::DateTime:
        return Json(v.dateTime.toString(Qt::ISODateWithMs));
    case BoxValue::Bytes:
        return Json::binary(std::vector<std::uint8_t>(v.bytes.cbegin(), v.bytes.cend()));
    default:
        return std::move(v.json);
    }
}
} // namespace box_codec_detail

void BoxWriter::putU32(quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    m_out.append(b, 4);
}

void BoxWriter::putU64(quint64 v) {
    char b[8];
    qToLittleEndian(v, b);
    m_out.append(b, 8);
}

void BoxWriter::putRawText(const QString &v) {
    const QByteArray utf8 = v.toUtf8();
    putU32(quint32(utf8.size()));
    m_out.append(utf8);
}

// A JSON text is UTF-8 already: when it is valid (what a round trip through QString leaves as it
// is) its bytes are written as they are. Converted there and back, a file's Base64 text of
// megabytes held the window's thread for tens of milliseconds each time a queued write was stored.
void BoxWriter::putRawText(const std::string &v) {
    const QByteArrayView bytes(v.data(), qsizetype(v.size()));
    if (!box_codec_detail::keptAsIs(bytes)) {
        putRawText(QString::fromUtf8(bytes));
        return;
    }
    putU32(quint32(bytes.size()));
    m_out.append(bytes);
}

void BoxWriter::writeNull() { writeByte(box_codec_detail::TNull); }
void BoxWriter::writeBool(bool v) { writeByte(v ? box_codec_detail::TTrue : box_codec_detail::TFalse); }

void BoxWriter::writeInt(qint64 v) {
    writeByte(box_codec_detail::TInt);
    putU64(quint64(v));
}

void BoxWriter::writeDouble(double v) {
    writeByte(box_codec_detail::TDouble);
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    putU64(bits);
}

void BoxWriter::writeText(const QString &v) {
    writeByte(box_codec_detail::TText);
    putRawText(v);
}

void BoxWriter::writeBytes(const QByteArray &v) {
    writeByte(box_codec_detail::TBytes);
    putU32(quint32(v.size()));
    m_out.append(v);
}

void BoxWriter::writeDateTime(const QDateTime &v) {
    if (!v.isValid()) {
        writeNull();
        return;
    }
    writeByte(box_codec_detail::TDateTime);
    putU64(quint64(v.toMSecsSinceEpoch()));
    writeByte(v.timeSpec() == Qt::UTC ? 1 : 0);
}

void BoxWriter::writeJson(const Json &v) { writeJsonAt(v, 0); }

void BoxWriter::writeJsonAt(const Json &v, int depth) {
    if (depth > box_codec_detail::kMaxDepth)
        throw BoxError("Value nested too deeply");
    switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        writeNull();
        break;
    case Json::value_t::boolean:
        writeBool(v.get<bool>());
        break;
    case Json::value_t::number_integer:
        writeInt(v.get<qint64>());
        break;
    case Json::value_t::number_unsigned:
        if (v.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            writeDouble(v.get<double>());
        else
            writeInt(qint64(v.get<quint64>()));
        break;
    case Json::value_t::number_float:
        writeDouble(v.get<double>());
        break;
    case Json::value_t::string:
        writeByte(box_codec_detail::TText);
        putRawText(v.get_ref<const std::string &>());
        break;
    case Json::value_t::binary: {
        const auto &bin = v.get_binary();
        writeBytes(QByteArray(reinterpret_cast<const char *>(bin.data()), qsizetype(bin.size())));
        break;
    }
    case Json::value_t::array:
        writeByte(box_codec_detail::TList);
        putU32(quint32(v.size()));
        for (const auto &item : v)
            writeJsonAt(item, depth + 1);
        break;
    case Json::value_t::object:
        writeByte(box_codec_detail::TMap);
        putU32(quint32(v.size()));
        for (auto it = v.begin(); it != v.end(); ++it) {
            putRawText(it.key());
            writeJsonAt(*it, depth + 1);
        }
        break;
    }
}

void BoxReader::need(qsizetype n) const {
    if (n < 0 || m_in.size() - m_pos < n)
        throw BoxError("Not enough bytes available.");
}

quint8 BoxReader::readByte() {
    need(1);
    return quint8(m_in.at(m_pos++));
}

quint32 BoxReader::getU32() {
    need(4);
    const auto v = qFromLittleEndian<quint32>(m_in.constData() + m_pos);
    m_pos += 4;
    return v;
}

quint64 BoxReader::getU64() {
    need(8);
    const auto v = qFromLittleEndian<quint64>(m_in.constData() + m_pos);
    m_pos += 8;
    return v;
}

QString BoxReader::getRawText() {
    const qsizetype n = qsizetype(getU32());
    need(n);
    QString s = QString::fromUtf8(m_in.constData() + m_pos, n);
    m_pos += n;
    return s;
}

// The same text as getRawText() gives, as UTF-8: stored bytes that are valid are taken as they are.
std::string BoxReader::getRawUtf8() {
    const qsizetype n = qsizetype(getU32());
    need(n);
    const QByteArrayView bytes(m_in.constData() + m_pos, n);
    m_pos += n;
    if (!box_codec_detail::keptAsIs(bytes))
        return QString::fromUtf8(bytes).toStdString();
    return std::string(bytes.data(), size_t(bytes.size()));
}

BoxValue BoxReader::readValue() { return readValueAt(0); }

BoxValue BoxReader::readValueAt(int depth) {
    if (depth > box_codec_detail::kMaxDepth)
        throw BoxError("Value nested too deeply");
    BoxValue out;
    const quint8 tag = readByte();
    switch (tag) {
    case box_codec_detail::TNull:
        break;
    case box_codec_detail::TFalse:
    case box_codec_detail::TTrue:
        out.kind = BoxValue::Bool;
        out.json = tag == box_codec_detail::TTrue;
        break;
    case box_codec_detail::TInt:
        out.kind = BoxValue::Int;
        out.json = qint64(getU64());
        break;
    case box_codec_detail::TDouble: {
        const quint64 bits = getU64();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        out.kind = BoxValue::Double;
        out.json = d;
        break;
    }
    case box_codec_detail::TText:
        out.kind = BoxValue::Text;
        out.json = getRawUtf8();
        break;
    case box_codec_detail::TBytes: {
        const qsizetype n = qsizetype(getU32());
        need(n);
        out.kind = BoxValue::Bytes;
        out.bytes = m_in.mid(m_pos, n);
        m_pos += n;
        break;
    }
    case box_codec_detail::TDateTime: {
        const qint64 ms = qint64(getU64());
        const bool utc = readByte() == 1;
        out.kind = BoxValue::DateTime;
        out.dateTime = QDateTime::fromMSecsSinceEpoch(ms, utc ? Qt::UTC : Qt::LocalTime);
        break;
    }
    case box_codec_detail::TList: {
        const quint32 n = getU32();
        out.kind = BoxValue::List;
        out.json = Json::array();
        for (quint32 i = 0; i < n; ++i) {
            need(1); // every item takes at least its tag: a huge count cannot run past the data
            out.json.push_back(box_codec_detail::nestedJson(readValueAt(depth + 1)));
        }
        break;
    }
    case box_codec_detail::TMap: {
        const quint32 n = getU32();
        out.kind = BoxValue::Map;
        out.json = Json::object();
        // A key met again keeps its first place and takes the last value. Keys are found through an
        // index: the object's own lookup walks every key before, and a map of tens of thousands of
        // keys took seconds to read.
        Json::object_t &members = out.json.get_ref<Json::object_t &>();
        // Room for every entry at once (as many as the data can hold, 5 bytes an entry at least):
        // a growing map copies its entries, whose keys cannot be moved, and with them a value of
        // megabytes.
        members.reserve(size_t(std::min<qsizetype>(qsizetype(n), remaining() / 5)));
        std::unordered_map<std::string, size_t> places;
        for (quint32 i = 0; i < n; ++i) {
            std::string key = getRawUtf8();
            Json value = box_codec_detail::nestedJson(readValueAt(depth + 1));
            const auto [place, added] = places.try_emplace(key, members.size());
            if (added)
                members.emplace_back(std::move(key), std::move(value));
            else
                (members.begin() + std::ptrdiff_t(place->second))->second = std::move(value);
        }
        break;
    }
    default:
        throw BoxError(QStringLiteral("Unknown value kind %1").arg(tag));
    }
    return out;
}
