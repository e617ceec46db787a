/*
 * Finds the end record near the tail of the bytes, follows it to the central directory, and cuts
 * each entry's data out through its local header, inflating what is not stored. Nothing is kept
 * between calls.
 */
#pragma once
// Reads the files of a ZIP archive (an .xlsx workbook) for tests: stored and deflated entries.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QtEndian>
#include <zlib.h>

namespace zip_entries_detail {
inline quint16 u16(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
inline quint32 u32(const QByteArray &b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

inline QByteArray inflateRaw(const QByteArray &in, quint32 size) {
    QByteArray out(int(size), '\0');
    z_stream s{};
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    s.avail_in = uInt(in.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = uInt(out.size());
    // Negative window bits select raw deflate, without zlib header or checksum, which is how ZIP
    // holds its data.
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK)
        return {};
    const int rc = inflate(&s, Z_FINISH);
    inflateEnd(&s);
    // The output buffer has exactly the stated size, so a stream that is cut short or runs longer
    // never reaches its end and gives an empty result.
    return rc == Z_STREAM_END ? out : QByteArray();
}
} // namespace zip_entries_detail

// Entry name -> contents; empty when the bytes are not a readable archive.
inline QMap<QString, QByteArray> zipEntries(const QByteArray &zip) {
    using namespace zip_entries_detail;
    QMap<QString, QByteArray> out;
    const qsizetype eocd = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (eocd < 0 || eocd + 22 > zip.size())
        return out;
    const quint16 count = u16(zip, eocd + 10);
    qsizetype at = u32(zip, eocd + 16);
    for (int i = 0; i < count; ++i) {
        // One bad directory record drops the entries already gathered too.
        if (at + 46 > zip.size() || u32(zip, at) != 0x02014b50)
            return {};
        const quint16 method = u16(zip, at + 10);
        const quint32 compressed = u32(zip, at + 20), size = u32(zip, at + 24);
        const quint16 nameLen = u16(zip, at + 28), extraLen = u16(zip, at + 30), commentLen = u16(zip, at + 32);
        const quint32 local = u32(zip, at + 42);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLen));
        // The local header has its own name and extra lengths: 5 and 0 put the data at local + 35.
        const qsizetype data = local + 30 + u16(zip, local + 26) + u16(zip, local + 28);
        const QByteArray raw = zip.mid(data, compressed);
        out.insert(name, method == 0 ? raw : inflateRaw(raw, size));
        at += 46 + nameLen + extraLen + commentLen;
    }
    return out;
}
