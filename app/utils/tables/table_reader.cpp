/*
 * Turns a bank or spreadsheet file into a table of text cells, or into an error sentence that
 * starts with the file's name. readFile checks existence and size, lets formatOf choose by the
 * first bytes and the name, and hands over to the CSV, XLSX or XLS reader. Helpers report failure
 * as a fragment such as "has a damaged worksheet", which the readers join to the file name and a
 * full stop. For CSV and XLSX the cells are spans of one buffer inside the table, so text is
 * stored once and several cells can share it. An XLSX is read in a fixed order: archive, workbook,
 * shared strings, styles, then the sheet, whose cells refer to both of the parts before it.
 */
#include "utils/tables/table_reader.h"
#include "utils/tables/sheet_scanner.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <freexl.h>
#include <zlib.h>

namespace table_reader_detail {
// Worksheets larger than this once unpacked are refused (a small ZIP can unpack to gigabytes).
constexpr qint64 kMaxUnpackedBytes = qint64(200) * 1024 * 1024;
using SheetScanner::kMaxRows;

// Sets the error alone; whatever a reader had already put into its own result is dropped with it,
// so half-filled tables never leave a reader.
TableReadResult failure(const QString &text) {
    TableReadResult r;
    r.error = text;
    return r;
}

// Binary megabytes with one decimal: 1572864 bytes gives "1.5".
QString megabytes(qint64 bytes) { return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1); }

// --- CSV -------------------------------------------------------------------------------------

enum class Encoding { Utf8, Utf16Le, Utf16Be };

// UTF-16 without a byte-order mark shows as a zero byte in every other position of ASCII text.
Encoding sniffUtf16(const QByteArray &bytes) {
    // Looks at no more than 512 bytes and clears the lowest bit, so that the loop below always has
    // a whole pair to read.
    const qsizetype n = std::min<qsizetype>(bytes.size(), 512) & ~qsizetype(1);
    if (n < 4)
        return Encoding::Utf8;
    int evenZeros = 0, oddZeros = 0;
    for (qsizetype i = 0; i < n; i += 2) {
        evenZeros += bytes[i] == '\0';
        oddZeros += bytes[i + 1] == '\0';
    }
    const int pairs = int(n / 2);
    // A zero in the odd position is the high byte of a little-endian ASCII character. At least 60%
    // of the pairs must have one there and fewer than 10% in the even position: of 256 pairs, 154
    // or more odd zeros and at most 25 even ones. Both conditions together keep binary data full
    // of zeros from passing as text.
    if (oddZeros * 10 >= pairs * 6 && evenZeros * 10 < pairs)
        return Encoding::Utf16Le;
    if (evenZeros * 10 >= pairs * 6 && oddZeros * 10 < pairs)
        return Encoding::Utf16Be;
    return Encoding::Utf8;
}

// Windows-1252, the Western code page spreadsheet programs write on Windows: Latin-1 except for
// 0x80-0x9F, which hold signs (’ “ ” – — € ...) there. Its five unused bytes keep their Latin-1 value.
QString fromWindows1252(QByteArrayView bytes) {
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // The buffer can start uninitialized because one byte gives exactly one character, so the loop
    // writes each position.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        // char may be signed; without the cast, bytes from 0x80 up would compare as negative
        // numbers and miss the table.
        const uchar b = uchar(c);
        *out++ = b >= 0x80 && b <= 0x9F ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return text;
}

// The text of the file; an error text when it is not text at all.
QString decodeText(const QByteArray &bytes, QString *error) {
    QByteArrayView body(bytes);
    Encoding enc = Encoding::Utf8;
    // A byte-order mark decides the encoding and is cut off, otherwise it would end up in the
    // first header cell. Guessing from the zero bytes is left to files without a mark.
    if (body.startsWith("\xEF\xBB\xBF")) {
        body = body.sliced(3);
    } else if (body.startsWith("\xFF\xFE")) {
        enc = Encoding::Utf16Le;
        body = body.sliced(2);
    } else if (body.startsWith("\xFE\xFF")) {
        enc = Encoding::Utf16Be;
        body = body.sliced(2);
    } else {
        enc = sniffUtf16(bytes);
    }
    if (enc != Encoding::Utf8) {
        QStringDecoder d(enc == Encoding::Utf16Le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        QString text = d.decode(body);
        // The decoded text is still returned on an error, so the caller has to test the error text
        // and not the result.
        if (d.hasError())
            *error = QStringLiteral("is not readable UTF-16 text");
        return text;
    }
    // This test has to follow the UTF-16 branch, since UTF-16 text is full of zero bytes. In what
    // remains, one zero byte is enough to refuse the file.
    if (body.contains('\0')) {
        *error = QStringLiteral("is not a text file");
        return {};
    }
    // UTF-8 is tried first because it can fail: a lone 0xE9 before an ASCII letter is invalid
    // there. The single-byte decoding accepts any input, so it can only come last.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    // Older bank exports are in a single-byte Western code page.
    return fromWindows1252(body);
}

// The separator the header line uses most: comma, semicolon or tab (comma on a tie).
QChar detectSeparator(const QString &text) {
    int comma = 0, semicolon = 0, tab = 0;
    // Separators and line ends inside quotes do not count, so a quoted header cell may span lines.
    // A doubled quote flips the flag twice and leaves it as it was.
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            break;
        else if (c == QLatin1Char(','))
            ++comma;
        else if (c == QLatin1Char(';'))
            ++semicolon;
        else if (c == QLatin1Char('\t'))
            ++tab;
    }
    // A semicolon has to beat the comma but may tie with the tab; the tab has to beat both. With 1
    // comma, 3 semicolons and 3 tabs the result is the semicolon, with 2 commas and 2 semicolons
    // the comma, and a header without any of them gives the comma too.
    if (semicolon > comma && semicolon >= tab)
        return QLatin1Char(';');
    if (tab > comma && tab > semicolon)
        return QLatin1Char('\t');
    return QLatin1Char(',');
}

// Splits the table's buffer (the decoded text) into rows and cells in place: each cell becomes a
// span of the buffer, a quoted cell's doubled quotes undone where it stands (the cell only
// shrinks). An error names the line where a quote was left open.
bool splitCsv(CellTable &table, QChar sep, QString *error) {
    QString &text = table.buffer();
    // The pointer is taken once and holds as long as the buffer is not resized. The loop only
    // overwrites characters that are already there.
    QChar *p = text.data();
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    // True while the current row has fields but no endRow yet. It closes a last row that has no
    // line end, and keeps a final line end from adding an empty row.
    bool rowOpen = false;
    while (i < n) {
        // One field.
        rowOpen = true;
        if (p[i] == QLatin1Char('"')) {
            // The line counter moves on inside a quoted cell, so the line of the opening quote is
            // kept for the error text.
            const int startLine = line;
            const qsizetype start = i;
            // The write position starts on the opening quote, one behind the read position, and
            // falls back further with each doubled quote, so a write never lands on unread text.
            // For "a""b" the characters a, " and b go to offsets 0, 1 and 2, and the span is start
            // 0, size 3.
            qsizetype w = i;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = p[i];
                if (c == QLatin1Char('"')) {
                    if (i + 1 < n && p[i + 1] == QLatin1Char('"')) {
                        p[w++] = c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                // Counting LF alone counts a CRLF inside the cell once.
                if (c == QLatin1Char('\n'))
                    ++line;
                p[w++] = c;
                ++i;
            }
            if (!closed) {
                *error = QStringLiteral("has a quote opened on line %1 that is never closed").arg(startLine);
                return false;
            }
            // Anything between the closing quote and the separator is kept as written.
            while (i < n && p[i] != sep && p[i] != QLatin1Char('\n') && p[i] != QLatin1Char('\r'))
                p[w++] = p[i++];
            table.addSpan(CellTable::Span{start, w - start});
        } else {
            // The field may have no characters: two separators in a row give an empty cell, and a
            // blank line gives a row with one empty cell.
            const qsizetype start = i;
            while (i < n && p[i] != sep && p[i] != QLatin1Char('\n') && p[i] != QLatin1Char('\r'))
                ++i;
            table.addSpan(CellTable::Span{start, i - start});
        }
        if (i >= n)
            break;
        if (p[i] == sep) {
            ++i;
            // A separator at the very end of the text still has an empty field after it, but the
            // loop would stop before reading it. Thus "a;b;" gives three cells.
            if (i >= n)
                table.addEmptyCell();
            // The row stays open here, so the next turn adds its field to the same row.
            continue;
        }
        // Line end: CRLF, LF or CR.
        if (p[i] == QLatin1Char('\r') && i + 1 < n && p[i + 1] == QLatin1Char('\n'))
            ++i;
        ++i;
        ++line;
        table.endRow();
        rowOpen = false;
    }
    if (rowOpen)
        table.endRow();
    return true;
}

// --- XLSX ------------------------------------------------------------------------------------

// The entries of a ZIP archive held in memory, read with zlib (stored and deflated entries).
class ZipArchive {
public:
    bool open(const QByteArray &bytes) {
        // Keeps a reference to the shared bytes, since read() goes back to them later for the
        // entries' data.
        m_bytes = bytes;
        const qsizetype n = bytes.size();
        // 22 bytes is the size of the closing record without a comment, and so of the smallest
        // archive.
        if (n < 22)
            return false;
        // The end-of-central-directory record, within the last 64 KiB and 22 bytes.
        qsizetype eocd = -1;
        // The search runs backwards because an archive comment of up to 65535 bytes may follow the
        // record.
        for (qsizetype i = n - 22; i >= 0 && i >= n - 22 - 65535; --i)
            if (u32(i) == 0x06054b50) {
                eocd = i;
                break;
            }
        if (eocd < 0)
            return false;
        const quint32 count = u16(eocd + 10);
        qint64 at = u32(eocd + 16);
        for (quint32 e = 0; e < count; ++e) {
            // u16 and u32 do not check their position, so the 46 fixed bytes must be known to lie
            // inside the data before a field is read. The position is 64-bit, so adding to a
            // 32-bit offset cannot wrap.
            if (at + 46 > n || u32(at) != 0x02014b50)
                return false;
            Entry entry;
            entry.flags = u16(at + 8);
            entry.method = u16(at + 10);
            entry.compressed = u32(at + 20);
            entry.size = u32(at + 24);
            const quint32 nameLen = u16(at + 28), extraLen = u16(at + 30), commentLen = u16(at + 32);
            entry.local = u32(at + 42);
            if (at + 46 + nameLen > n)
                return false;
            // Names are stored in lower case and read() lowers its argument, so lookups ignore
            // case.
            const QString name = QString::fromUtf8(bytes.constData() + at + 46, nameLen).toLower();
            // Of two entries whose names are equal in lower case, the later one replaces the
            // earlier.
            m_entries.insert(name, entry);
            // The three variable-length parts follow the fixed header. A length that leads past
            // the end is caught by the next entry's check.
            at += 46 + nameLen + extraLen + commentLen;
        }
        return true;
    }

    // One entry's bytes; false with the reason ("missing", "password-protected", "damaged",
    // "too large") otherwise.
    bool read(const QString &name, QByteArray &out, QString *why) const {
        const auto it = m_entries.constFind(name.toLower());
        if (it == m_entries.constEnd()) {
            *why = QStringLiteral("missing");
            return false;
        }
        const Entry &e = it.value();
        if (e.flags & 1) {
            *why = QStringLiteral("password-protected");
            return false;
        }
        // Uses the size stated in the directory and comes before the output is allocated. Exactly
        // 200 MB (209715200 bytes) is still accepted.
        if (e.size > kMaxUnpackedBytes) {
            *why = QStringLiteral("too large");
            return false;
        }
        const qsizetype n = m_bytes.size();
        if (qint64(e.local) + 30 > n || u32(e.local) != 0x04034b50) {
            *why = QStringLiteral("damaged");
            return false;
        }
        // The local header has name and extra-field lengths of its own, which may differ from
        // those in the directory, so they are read again here. With the header at 1000, a name of
        // 24 bytes and no extra field, the data starts at 1054.
        const qint64 data = qint64(e.local) + 30 + u16(e.local + 26) + u16(e.local + 28);
        if (data + qint64(e.compressed) > n) {
            *why = QStringLiteral("damaged");
            return false;
        }
        if (e.method == 0) {
            out = m_bytes.mid(data, e.compressed);
            return true;
        }
        if (e.method != 8) {
            *why = QStringLiteral("damaged");
            return false;
        }
        // The output gets exactly the stated size, which inflate uses as its limit. After a
        // failure it may hold partial data, so callers use it only when read() returns true.
        out.resize(qsizetype(e.size));
        // Zeroing the structure selects zlib's default allocator, which inflateInit2 looks for in
        // these fields.
        z_stream z{};
        // Negative window bits mean raw deflate data: ZIP entries carry no zlib header or checksum
        // trailer.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            *why = QStringLiteral("damaged");
            return false;
        }
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_bytes.constData() + data));
        z.avail_in = e.compressed;
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = e.size;
        // All input and all output space are given at once, so a single call has to finish. A
        // stream longer than stated runs out of room and does not reach Z_STREAM_END; a shorter
        // one ends with too few bytes produced. Both count as damaged.
        const int rc = inflate(&z, Z_FINISH);
        const uLong produced = z.total_out;
        // Runs before the result is judged, so the inflate state is freed on success and on
        // failure.
        inflateEnd(&z);
        if (rc != Z_STREAM_END || produced != e.size) {
            *why = QStringLiteral("damaged");
            return false;
        }
        return true;
    }

private:
    // What the central directory says of one entry; local is the offset of its local header in the
    // archive.
    struct Entry {
        quint32 flags = 0, method = 0, compressed = 0, size = 0, local = 0;
    };
    // Puts the bytes together one at a time, lowest first, so neither the host's byte order nor
    // alignment matters. The caller checks the range first. In u32 the bytes 50 4B 03 04 give
    // 0x04034b50.
    quint32 u16(qint64 at) const {
        const auto *p = reinterpret_cast<const uchar *>(m_bytes.constData() + at);
        return quint32(p[0]) | quint32(p[1]) << 8;
    }
    quint32 u32(qint64 at) const {
        const auto *p = reinterpret_cast<const uchar *>(m_bytes.constData() + at);
        return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    }
    QByteArray m_bytes;
    QHash<QString, Entry> m_entries;
};

// "r:id" and the like: the attribute of that local name in any namespace.
QStringView attr(const QXmlStreamAttributes &attrs, QLatin1StringView localName) {
    // The first match wins. A missing attribute and an empty one both come back as an empty view,
    // so callers treat them alike.
    for (const QXmlStreamAttribute &a : attrs)
        if (a.name() == localName)
            return a.value();
    return {};
}

// workbookInfo always fills in a path, so a workbook part it cannot read shows up later, when the
// sheet itself is read.
struct WorkbookInfo {
    QString sheetPath;   // inside the ZIP
    bool date1904 = false;
};

// The first worksheet's part and the date system, from the workbook and its relationships.
WorkbookInfo workbookInfo(const ZipArchive &zip) {
    WorkbookInfo info;
    QByteArray workbook, rels;
    QString why;
    QString firstId;
    if (zip.read(QStringLiteral("xl/workbook.xml"), workbook, &why)) {
        QXmlStreamReader x(workbook);
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (x.name() == QLatin1String("workbookPr")) {
                const QStringView v = attr(x.attributes(), QLatin1StringView("date1904"));
                // XML allows both spellings of a true boolean; without the attribute the 1900 date
                // system stays in force.
                info.date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (x.name() == QLatin1String("sheet") && firstId.isEmpty()) {
                // Takes the relationship id, not the sheet number: in sheetId="4" r:id="rId1" the
                // local name of the first is "sheetId", so the result is "rId1". Later sheets are
                // passed over once an id is held.
                firstId = attr(x.attributes(), QLatin1StringView("id")).toString();
            }
        }
    }
    if (!firstId.isEmpty() && zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"), rels, &why)) {
        QXmlStreamReader x(rels);
        while (!x.atEnd()) {
            if (x.readNext() != QXmlStreamReader::StartElement || x.name() != QLatin1String("Relationship"))
                continue;
            if (attr(x.attributes(), QLatin1StringView("Id")) != firstId)
                continue;
            // A target with a leading slash counts from the archive's root, any other from the xl
            // folder. Both "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" become
            // "xl/worksheets/sheet1.xml".
            QString target = attr(x.attributes(), QLatin1StringView("Target")).toString();
            if (target.startsWith(QLatin1Char('/')))
                target = target.mid(1);
            else
                target = QStringLiteral("xl/") + target;
            // Parent steps are not resolved; such a target leaves the path empty and the default
            // below applies.
            if (!target.contains(QLatin1String("..")))
                info.sheetPath = target;
            break;
        }
    }
    // The usual name of the first sheet, for a workbook whose sheet or relationship was not found.
    if (info.sheetPath.isEmpty())
        info.sheetPath = QStringLiteral("xl/worksheets/sheet1.xml");
    return info;
}

// Returns one text per si element in document order, empty ones included, because cells refer to
// the strings by position. A rich-text item holds several t elements, which are joined. Text under
// rPh is a reading aid for the item's text and is left out. An XML error ends the list early, and
// readSheet refuses a cell whose index lies beyond it.
QStringList sharedStrings(const QByteArray &xml) {
    QStringList out;
    QXmlStreamReader x(xml);
    QString current;
    int phonetic = 0;
    bool inItem = false;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (x.name() == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (x.name() == QLatin1String("rPh")) {
                ++phonetic;
            } else if (x.name() == QLatin1String("t") && inItem && phonetic == 0) {
                current += x.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (t == QXmlStreamReader::EndElement) {
            if (x.name() == QLatin1String("si")) {
                out.append(current);
                inItem = false;
            } else if (x.name() == QLatin1String("rPh")) {
                --phonetic;
            }
        }
    }
    return out;
}

// A number format that shows a date: the built-in date formats, or a code with a day or year.
bool isDateFormat(int id, const QString &code) {
    // Built-in formats are known by number alone, as files usually give no code for them.
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return true;
    if (code.isEmpty())
        return false;
    // Quoted text and bracketed parts are skipped, since their letters are no date fields: 0
    // "days" and [Red]0.00 are numbers, dd/mm/yyyy is a date. The letter m does not decide,
    // because it also stands for minutes, so mm:ss stays a number. The bracket depth stops at 0,
    // so a stray closing bracket cannot hide what follows.
    bool quoted = false;
    int bracket = 0;
    for (const QChar c : code) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('['))
            ++bracket;
        else if (c == QLatin1Char(']'))
            bracket = std::max(0, bracket - 1);
        else if (bracket == 0 && (c == QLatin1Char('d') || c == QLatin1Char('D') || c == QLatin1Char('y') || c == QLatin1Char('Y')))
            return true;
    }
    return false;
}

// The cell style indexes whose number format is a date.
QSet<int> dateStyles(const QByteArray &xml) {
    // Custom codes by format number. The style sheet lists them ahead of cellXfs, so they are
    // complete when the styles are looked up.
    QHash<int, QString> codes;
    QSet<int> out;
    QXmlStreamReader x(xml);
    // xf elements also occur under cellStyleXfs. Counting those would shift each index that the
    // cells use.
    bool inCellXfs = false;
    int index = 0;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement) {
            if (x.name() == QLatin1String("numFmt")) {
                codes.insert(attr(x.attributes(), QLatin1StringView("numFmtId")).toInt(),
                             attr(x.attributes(), QLatin1StringView("formatCode")).toString());
            } else if (x.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && x.name() == QLatin1String("xf")) {
                const int id = attr(x.attributes(), QLatin1StringView("numFmtId")).toInt();
                if (isDateFormat(id, codes.value(id)))
                    out.insert(index);
                // Counts each xf, date or not, because a cell names its style by position. Formats
                // 0, 14 and 4 in that order give the set {1}.
                ++index;
            }
        } else if (t == QXmlStreamReader::EndElement && x.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return out;
}

// The worksheet by the general XML reader, into the table (text cells point at the shared
// strings, spans of the same table).
bool readSheet(const QByteArray &xml, const QList<CellTable::Span> &strings, const QSet<int> &dates, bool date1904, CellTable &table,
               QString *error) {
    using SheetScanner::columnOf;
    QXmlStreamReader x(xml);
    QString &buffer = table.buffer();
    // Row numbers in the sheet count from here, whatever rows the table already holds.
    const qsizetype firstRow = table.rowCount();
    int nextRow = 0;
    // Spans of the current row, held back until its end tag so that cells can be placed by column
    // and empty ones at the end dropped.
    QList<CellTable::Span> row;
    int rowIndex = -1;
    int nextCol = 0;
    // The span is made before the append, while the buffer's size is still the offset at which the
    // text will start.
    const auto added = [&buffer](const QString &text) {
        const CellTable::Span s{buffer.size(), text.size()};
        buffer.append(text);
        return s;
    };
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement && x.name() == QLatin1String("row")) {
            const QStringView r = attr(x.attributes(), QLatin1StringView("r"));
            // Row numbers in the file start at 1; a row without one follows the last. Text that is
            // no number converts to 0 and gives -1, which the next check refuses together with
            // repeated and backward rows.
            rowIndex = r.isEmpty() ? nextRow : r.toInt() - 1;
            if (rowIndex < nextRow || rowIndex >= kMaxRows) {
                *error = QStringLiteral("has a damaged worksheet (row %1)").arg(rowIndex + 1);
                return false;
            }
            // Closes an empty row for each number that was skipped: after row 1, a row 4 first
            // adds two empty rows and then lands at index 3.
            while (table.rowCount() - firstRow < rowIndex)
                table.endRow();
            row.clear();
            nextCol = 0;
        } else if (t == QXmlStreamReader::EndElement && x.name() == QLatin1String("row")) {
            while (!row.isEmpty() && row.last().size == 0)
                row.removeLast();
            for (const CellTable::Span &s : row)
                table.addSpan(s);
            table.endRow();
            nextRow = rowIndex + 1;
        } else if (t == QXmlStreamReader::StartElement && x.name() == QLatin1String("c")) {
            const QXmlStreamAttributes a = x.attributes();
            const QStringView ref = attr(a, QLatin1StringView("r"));
            // A cell without a reference takes the column after the previous cell.
            const int col = ref.isEmpty() ? nextCol : columnOf(ref);
            if (col < 0) {
                *error = QStringLiteral("has a damaged cell reference in row %1").arg(rowIndex + 1);
                return false;
            }
            const QStringView type = attr(a, QLatin1StringView("t"));
            const QStringView style = attr(a, QLatin1StringView("s"));
            const bool dateStyle = !style.isEmpty() && dates.contains(style.toInt());
            QString value;
            QString inlineText;
            bool hasValue = false;
            // Read the cell's children up to its end.
            while (!x.atEnd()) {
                // Consumes everything up to the cell's end tag, so the outer loop never sees the
                // children. Elements not named below, such as a formula, pass without effect.
                const auto ct = x.readNext();
                if (ct == QXmlStreamReader::EndElement && x.name() == QLatin1String("c"))
                    break;
                if (ct != QXmlStreamReader::StartElement)
                    continue;
                if (x.name() == QLatin1String("v")) {
                    value = x.readElementText();
                    hasValue = true;
                } else if (x.name() == QLatin1String("t")) {
                    inlineText += x.readElementText(QXmlStreamReader::IncludeChildElements);
                } else if (x.name() == QLatin1String("rPh")) {
                    // Skipped as a whole, otherwise the t element inside it would be added to the
                    // cell's text.
                    x.skipCurrentElement();
                }
            }
            // An empty span, which stays in place for a cell without a value.
            CellTable::Span cell{buffer.size(), 0};
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int idx = value.toInt(&ok);
                // An empty or non-numeric index fails the conversion and is refused like one
                // outside the list.
                if (!ok || idx < 0 || idx >= strings.size()) {
                    *error = QStringLiteral("has a damaged text cell in row %1").arg(rowIndex + 1);
                    return false;
                }
                // Copies the span and not the text, so cells with the same string share its
                // characters.
                cell = strings[idx];
            } else if (type == QLatin1String("inlineStr")) {
                cell = added(inlineText);
            } else if (type == QLatin1String("b")) {
                cell = added(value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                // Formula texts and error values such as #DIV/0! are kept as written.
                cell = added(value);
            } else if (hasValue) {
                // The date style is looked at just here, so text and boolean cells keep their
                // content whatever their style.
                if (dateStyle) {
                    cell = added(SheetScanner::serialDate(value, date1904));
                } else {
                    QString number;
                    // The exponent has to go first, because the added decimal depends on the
                    // digits after the point: "1.2345E1" becomes "12.345" and then "12.3450",
                    // which cannot be taken for a thousands separator.
                    SheetScanner::appendWorkbookNumber(number, SheetScanner::plainNumber(value));
                    cell = added(number);
                }
            }
            // Tested before the padding below, so a far-off column cannot fill memory first: a
            // lone cell in XFD counts as 16384. The larger of the two lengths is used because a
            // cell out of order may lie inside a row that is already longer.
            if (table.totalCells() + std::max<qsizetype>(row.size(), col + 1) > CellTable::kMaxCells) {
                *error = QStringLiteral("has more cells than can be imported: over %1 in its first worksheet, counting the empty "
                                        "cells between filled ones").arg(CellTable::kMaxCells);
                return false;
            }
            // Fills the gap up to the cell's column: after A2, a cell D2 first adds empty cells
            // for B and C.
            while (row.size() < col)
                row.append(CellTable::Span{buffer.size(), 0});
            // A cell to the left of the row's end, or a repeated one, replaces what stands in its
            // column.
            if (row.size() == col)
                row.append(cell);
            else
                row[col] = cell;
            nextCol = col + 1;
        }
    }
    // An XML error also ends the loops above, so it is tested once here. Rows added before it
    // remain in the table, which the caller then discards.
    if (x.hasError()) {
        *error = QStringLiteral("has a damaged worksheet");
        return false;
    }
    return true;
}

// --- XLS -------------------------------------------------------------------------------------

QString xlsNumber(double v) {
    // Whole amounts below 1e15 are written as integers, so 1250.0 gives "1250".
    if (v == double(qint64(v)) && std::abs(v) < 1e15)
        return QString::number(qint64(v));
    QString out;
    // The shortest digits that read back as the same double avoid binary residue: 0.1 stays "0.1".
    // With three decimals, 12.345 becomes "12.3450".
    SheetScanner::appendWorkbookNumber(out, QString::number(v, 'g', QLocale::FloatingPointShortest));
    return out;
}

// Closes the workbook on each return path of readXls. It must keep a single owner, since a copy
// would close the same handle again.
struct XlsHandle {
    const void *handle = nullptr;
    ~XlsHandle() {
        if (handle)
            freexl_close(handle);
    }
};
} // namespace table_reader_detail

namespace TableReader {
// The content decides before the name, so a workbook saved as .csv is still read as a workbook. A
// .xlsx without the ZIP signature goes to the workbook reader all the same, which then reports it
// as damaged instead of splitting its bytes as CSV. The longest signature has 8 bytes, which is
// what readFile passes.
Format formatOf(const QByteArray &head, const QString &fileName) {
    if (head.startsWith("PK\x03\x04"))
        return Format::Xlsx;
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return Format::Xls;
    // A ".xls" without the workbook signature is usually a bank's text export under that name.
    if (QFileInfo(fileName).suffix().toLower() == QLatin1String("xlsx"))
        return Format::Xlsx;
    return Format::Csv;
}

TableReadResult readCsv(const QByteArray &bytes, const QString &fileName) {
    using namespace table_reader_detail;
    if (bytes.isEmpty())
        return failure(fileName + QStringLiteral(" is empty."));
    QString why;
    QString text = decodeText(bytes, &why);
    // Success is told by an empty reason, as decodeText may return text along with an error.
    if (!why.isEmpty())
        return failure(fileName + QLatin1Char(' ') + why + QLatin1Char('.'));
    TableReadResult r;
    r.fromText = true;
    // Has to come before the text is moved into the table on the next line.
    const QChar separator = detectSeparator(text);
    r.cells.buffer() = std::move(text);
    if (!splitCsv(r.cells, separator, &why))
        return failure(fileName + QLatin1Char(' ') + why + QLatin1Char('.'));
    // Reached by a file that holds a byte-order mark and nothing else: it has bytes but yields no
    // rows.
    if (r.cells.isEmpty())
        return failure(fileName + QStringLiteral(" is empty."));
    return r;
}

TableReadResult readXlsx(const QByteArray &bytes, const QString &fileName, XmlReading reading) {
    using namespace table_reader_detail;
    if (bytes.isEmpty())
        return failure(fileName + QStringLiteral(" is empty."));
    ZipArchive zip;
    if (!zip.open(bytes))
        return failure(fileName + QStringLiteral(" could not be opened as an Excel workbook (.xlsx); it may be damaged."));
    const WorkbookInfo info = workbookInfo(zip);
    QByteArray sheet, stringsXml, stylesXml;
    QString why;
    if (!zip.read(info.sheetPath, sheet, &why)) {
        // A readable archive without the sheet is some other ZIP file and gets its own wording.
        if (why == QLatin1String("missing"))
            return failure(fileName + QStringLiteral(" is a ZIP archive but not an Excel workbook: it holds no worksheet."));
        if (why == QLatin1String("too large"))
            return failure(fileName + QStringLiteral(" unpacks to more than %1 MB and cannot be read.").arg(kMaxUnpackedBytes / (1024 * 1024)));
        return failure(fileName + QStringLiteral(" could not be read: its worksheet is %1.").arg(why));
    }
    TableReadResult r;
    CellTable &table = r.cells;
    // Chosen once for both parts, though the fallback to the general reader is made for each part
    // separately.
    const bool scan = reading == XmlReading::Scanner;
    // The shared strings are held once in the table; text cells point at them.
    QList<CellTable::Span> strings;
    // The strings have to be in the table before the sheet is read, since its text cells take over
    // their spans.
    if (zip.read(QStringLiteral("xl/sharedStrings.xml"), stringsXml, &why)) {
        // One buffer for the strings and the sheet's own texts, not grown twice.
        if (scan)
            table.buffer().reserve(stringsXml.size() + sheet.size() / 8);
        // The scanner adds nothing when it gives up, so the general reader can start on the same
        // table and list without clearing them.
        if (!scan || !SheetScanner::sharedStrings(stringsXml, table, strings)) {
            for (const QString &s : sharedStrings(stringsXml)) {
                // The offset is the buffer's size before the append, as in readSheet.
                strings.append(CellTable::Span{table.buffer().size(), s.size()});
                table.buffer().append(s);
            }
        }
    } else if (why != QLatin1String("missing")) {
        // A workbook without this part is valid, for instance one with numbers or inline texts
        // only. Any other reason ends the import, because text cells would have nothing to point
        // at.
        return failure(fileName + QStringLiteral(" could not be read: its text table is %1.").arg(why));
    }
    QSet<int> dates;
    // A style part that cannot be read does not stop the import; the set stays empty and date
    // cells appear as their serial numbers.
    if (zip.read(QStringLiteral("xl/styles.xml"), stylesXml, &why))
        dates = dateStyles(stylesXml);
    // The rows again start from an untouched table if the scanner gives up. The reason may still
    // hold a word from the styles, but readSheet sets its own before it returns false.
    if (!scan || !SheetScanner::sheet(sheet, strings, dates, info.date1904, table)) {
        if (!readSheet(sheet, strings, dates, info.date1904, table, &why))
            return failure(fileName + QLatin1Char(' ') + why + QLatin1Char('.'));
    }
    table.dropTrailingEmptyRows();
    if (table.isEmpty())
        return failure(fileName + QStringLiteral(" has an empty first worksheet."));
    return r;
}

TableReadResult readXls(const QString &path, const QString &fileName) {
    using namespace table_reader_detail;
    // Declared ahead of the open call so that each return below closes the workbook.
    XlsHandle h;
    // freexl opens the file by path and takes it in the system's file name encoding.
    const QByteArray local = QFile::encodeName(path);
    const int opened = freexl_open(local.constData(), &h.handle);
    if (opened != FREEXL_OK)
        return failure(fileName + QStringLiteral(" could not be opened as an Excel 97-2003 workbook (.xls): it is damaged or password-protected. "
                                                 "Save it as CSV or .xlsx and try again."));
    unsigned int info = 0;
    if (freexl_get_info(h.handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return failure(fileName + QStringLiteral(" is password-protected. Remove the password or save it as CSV and try again."));
    unsigned int rows = 0;
    unsigned short cols = 0;
    // Selects the first worksheet, which the size query and the cell reads below then refer to.
    if (freexl_select_active_worksheet(h.handle, 0) != FREEXL_OK || freexl_worksheet_dimensions(h.handle, &rows, &cols) != FREEXL_OK)
        return failure(fileName + QStringLiteral(" has no readable worksheet."));
    TableReadResult r;
    r.cells.reserve(qsizetype(rows), 0);
    for (unsigned int ri = 0; ri < rows; ++ri) {
        for (unsigned short ci = 0; ci < cols; ++ci) {
            FreeXL_CellValue v;
            // One unreadable cell refuses the whole file, so no statement is imported with a gap.
            // Row numbers are shown from 1.
            if (freexl_get_cell_value(h.handle, ri, ci, &v) != FREEXL_OK)
                return failure(fileName + QStringLiteral(" has a damaged cell in row %1.").arg(ri + 1));
            QString text;
            // Dates and times already arrive from freexl as text. Types not listed leave the text
            // empty, and the cell still holds its column's place.
            switch (v.type) {
            case FREEXL_CELL_INT: text = QString::number(v.value.int_value); break;
            case FREEXL_CELL_DOUBLE: text = xlsNumber(v.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: text = QString::fromUtf8(v.value.text_value); break;
            default: break;
            }
            r.cells.addCell(text);
        }
        // The sheet is read as a full rectangle, so shorter rows end in empty cells, which are
        // removed before the row is closed.
        r.cells.dropTrailingEmptyCells();
        r.cells.endRow();
    }
    r.cells.dropTrailingEmptyRows();
    if (r.cells.isEmpty())
        return failure(fileName + QStringLiteral(" has an empty first worksheet."));
    return r;
}

TableReadResult readFile(const QString &path) {
    using namespace table_reader_detail;
    const QFileInfo fi(path);
    const QString name = fi.fileName();
    if (!fi.exists() || !fi.isFile())
        return failure(name + QStringLiteral(" could not be found."));
    // Refuses a large file before any of it is loaded; one of exactly the limit passes. The arg
    // calls bind to the literal and not to the joined text, so a "%1" in a file name stays as it
    // is.
    if (fi.size() > kMaxFileBytes)
        return failure(name + QStringLiteral(" is %1 MB; files up to %2 MB can be imported. Split the statement into shorter periods.")
                                  .arg(megabytes(fi.size()))
                                  .arg(kMaxFileBytes / (1024 * 1024)));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return failure(name + QStringLiteral(" could not be opened: ") + f.errorString());
    // As many bytes as the file holds (a larger request makes the reader set aside that much).
    const QByteArray bytes = f.read(std::min(f.size(), kMaxFileBytes + 1));
    f.close();
    switch (formatOf(bytes.left(8), name)) {
    case Format::Xlsx:
        return readXlsx(bytes, name);
    case Format::Xls:
        if (bytes.isEmpty())
            return failure(name + QStringLiteral(" is empty."));
        // Reads the file again from disk by its path; the bytes loaded above served just to detect
        // the format.
        return readXls(path, name);
    case Format::Csv:
        break;
    }
    return readCsv(bytes, name);
}
} // namespace TableReader
