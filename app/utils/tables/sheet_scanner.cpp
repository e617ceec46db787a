#include "utils/tables/sheet_scanner.h"

#include <QDate>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace sheet_scanner_detail {
using Bytes = QByteArrayView;

// Character classes of the bytes the scanner looks at, by table (names are ASCII here; any other
// name is left to the XML reader).
enum : uchar { kBlank = 1, kNameStart = 2, kNameChar = 4, kPlainText = 8 };
constexpr auto kClasses = [] {
    std::array<uchar, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        t[c] = uchar((c == ' ' || c == '\t' || c == '\n' || c == '\r' ? kBlank : 0) | (start ? kNameStart : 0) |
                     (start || (c >= '0' && c <= '9') || c == '-' || c == '.' ? kNameChar : 0) |
                     (c >= 0x20 && c < 0x80 && c != '&' && c != ']' && c != '<' ? kPlainText : 0));
    }
    return t;
}();
inline bool isBlank(char c) { return kClasses[uchar(c)] & kBlank; }
inline bool isNameStart(char c) { return kClasses[uchar(c)] & kNameStart; }
inline bool isNameChar(char c) { return kClasses[uchar(c)] & kNameChar; }

// A name or value against a literal.
template <qsizetype N>
inline bool eq(Bytes b, const char (&literal)[N]) {
    return b.size() == N - 1 && std::memcmp(b.data(), literal, N - 1) == 0;
}
inline bool same(Bytes a, Bytes b) { return a.size() == b.size() && std::memcmp(a.data(), b.data(), size_t(a.size())) == 0; }

bool allBlank(Bytes b) {
    for (const char c : b)
        if (!isBlank(c))
            return false;
    return true;
}

// Grows `out` by `n` characters (amortised, so many small appends stay linear) and returns where
// they start.
QChar *grow(QString &out, qsizetype n) {
    const qsizetype size = out.size();
    if (out.capacity() < size + n)
        out.reserve(std::max(size + n, 2 * out.capacity()));
    out.resize(size + n);
    return out.data() + size;
}

// The XML 1.0 characters a reference may name.
bool isXmlChar(char32_t u) {
    return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
}

// An entity or character reference at `p` (just after the "&") as a character; 0 when it is none
// the scanner reads. `p` moves past the ";".
char32_t entity(const char *&p, const char *end) {
    const char *semi = static_cast<const char *>(std::memchr(p, ';', std::min<qsizetype>(end - p, 12)));
    if (!semi)
        return 0;
    const Bytes name(p, semi);
    char32_t u = 0;
    if (name == "lt")
        u = '<';
    else if (name == "gt")
        u = '>';
    else if (name == "amp")
        u = '&';
    else if (name == "quot")
        u = '"';
    else if (name == "apos")
        u = '\'';
    else if (name.size() >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x';
        const Bytes digits = name.sliced(hex ? 2 : 1);
        if (digits.isEmpty() || digits.size() > 8)
            return 0;
        for (const char c : digits) {
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0)
                return 0;
            u = u * (hex ? 16 : 10) + char32_t(d);
        }
        if (!isXmlChar(u))
            return 0;
    } else {
        return 0;
    }
    p = semi + 1;
    return u;
}

// Character data between tags, checked and (when `out` is given) decoded onto its end. The
// document's bytes are known to be valid UTF-8. False on what the scanner leaves to the XML reader:
// control characters, carriage returns (XML rewrites line ends), unknown entities, "]]>" and the
// two non-characters.
bool text(Bytes raw, QString *out) {
    const char *p = raw.data();
    const char *const end = p + raw.size();
    QChar *w = out ? grow(*out, raw.size()) : nullptr;
    while (p < end) {
        const auto c = uchar(*p);
        if (kClasses[c] & kPlainText) {
            if (w)
                *w++ = QChar(c);
            ++p;
            continue;
        }
        if (c == '\n' || c == '\t') {
            if (w)
                *w++ = QChar(c);
            ++p;
            continue;
        }
        if (c < 0x20 || c == '<')
            return false;
        if (c == ']') {
            if (end - p >= 3 && p[1] == ']' && p[2] == '>')
                return false;
            if (w)
                *w++ = QChar(c);
            ++p;
            continue;
        }
        char32_t u;
        if (c == '&') {
            ++p;
            u = entity(p, end);
            if (u == 0)
                return false;
        } else if (c < 0xE0) {
            u = (char32_t(c & 0x1F) << 6) | (uchar(p[1]) & 0x3F);
            p += 2;
        } else if (c < 0xF0) {
            u = (char32_t(c & 0x0F) << 12) | (char32_t(uchar(p[1]) & 0x3F) << 6) | (uchar(p[2]) & 0x3F);
            if (u == 0xFFFE || u == 0xFFFF)
                return false;
            p += 3;
        } else {
            u = (char32_t(c & 0x07) << 18) | (char32_t(uchar(p[1]) & 0x3F) << 12) | (char32_t(uchar(p[2]) & 0x3F) << 6) | (uchar(p[3]) & 0x3F);
            p += 4;
        }
        if (!w)
            continue;
        if (u >= 0x10000) {
            *w++ = QChar(QChar::highSurrogate(u));
            *w++ = QChar(QChar::lowSurrogate(u));
        } else {
            *w++ = QChar(char16_t(u));
        }
    }
    if (out)
        out->resize(w - out->constData());
    return true;
}

struct Attr {
    Bytes name;  // as written
    Bytes local; // without its prefix
    Bytes value; // as written between the quotes
};

struct Tag {
    enum Kind { Start, End, Empty };
    Kind kind = Start;
    Bytes name;
    Bytes local;
    QVarLengthArray<Attr, 8> attrs;
    // The first attribute of that local name, as the XML reader's lookup by name finds it.
    Bytes attr(const char *localName) const {
        for (const Attr &a : attrs)
            if (a.local.size() == qsizetype(std::strlen(localName)) && std::memcmp(a.local.data(), localName, size_t(a.local.size())) == 0)
                return a.value;
        return {};
    }
};

// Tags and the text between them, one at a time; keeps the open elements and the declared
// namespace prefixes to check that the document is sound.
class Scanner {
public:
    explicit Scanner(Bytes xml) : m_p(xml.data()), m_end(xml.data() + xml.size()) {}

    // The byte-order mark and the XML declaration (version 1.0, UTF-8); false for anything else.
    bool start() {
        if (!Bytes(m_p, m_end).isValidUtf8())
            return false;
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0)
            m_p += 3;
        if (!Bytes(m_p, m_end).startsWith("<?xml"))
            return true;
        m_p += 5;
        if (m_p >= m_end || !isBlank(*m_p))
            return false;
        Tag decl;
        if (!attributes(decl, '?'))
            return false;
        m_p += 2; // "?>"
        for (const Attr &a : decl.attrs) {
            if (a.name == "version") {
                if (a.value != "1.0")
                    return false;
            } else if (a.name == "encoding") {
                if (a.value.compare("UTF-8", Qt::CaseInsensitive) != 0)
                    return false;
            } else if (a.name == "standalone") {
                if (a.value != "yes" && a.value != "no")
                    return false;
            } else {
                return false;
            }
        }
        return decl.attr("version") == "1.0";
    }

    // The next tag, with the raw text before it in `text`. False at the end of the document
    // (sound when `finished()`) or on anything the scanner does not read.
    bool next(Bytes &text, Tag &tag) {
        const char *lt = static_cast<const char *>(std::memchr(m_p, '<', m_end - m_p));
        if (!lt) {
            text = Bytes(m_p, m_end);
            m_p = m_end;
            m_finished = m_rootSeen && m_open.isEmpty() && allBlank(text);
            return false;
        }
        text = Bytes(m_p, lt);
        m_p = lt;
        // Outside the root only blanks; after it nothing more.
        if (m_open.isEmpty() && (m_rootSeen || !allBlank(text)))
            return false;
        return readTag(tag);
    }

    bool finished() const { return m_finished; }

    // Where the scanner stands, for a reader that takes a whole element straight from the bytes
    // and then moves the scanner past it.
    const char *position() const { return m_p; }
    const char *end() const { return m_end; }
    void skipTo(const char *p) { m_p = p; }
    // Inside the root element, where a whole element read past leaves the open elements as they are.
    bool inRoot() const { return !m_open.isEmpty(); }

private:
    // A name with at most one prefix; false when there is none at `m_p`.
    bool name(Bytes &qualified, Bytes &local) {
        const char *start = m_p;
        if (m_p >= m_end || !isNameStart(*m_p))
            return false;
        const char *colon = nullptr;
        while (m_p < m_end && (isNameChar(*m_p) || *m_p == ':')) {
            if (*m_p == ':') {
                if (colon)
                    return false;
                colon = m_p;
            }
            ++m_p;
        }
        qualified = Bytes(start, m_p);
        if (colon && (colon + 1 == m_p || !isNameStart(colon[1])))
            return false;
        local = colon ? Bytes(colon + 1, m_p) : qualified;
        return true;
    }

    void skipBlanks() {
        while (m_p < m_end && isBlank(*m_p))
            ++m_p;
    }

    // Attributes up to the tag's end: ">" or "/>" (or "?>" for the declaration, `close` '?').
    bool attributes(Tag &tag, char close = 0) {
        tag.attrs.clear();
        for (;;) {
            const char *before = m_p;
            skipBlanks();
            if (m_p >= m_end)
                return false;
            if (close == '?') {
                if (m_p + 1 < m_end && m_p[0] == '?' && m_p[1] == '>')
                    return true;
            } else if (*m_p == '>') {
                ++m_p;
                tag.kind = Tag::Start;
                return true;
            } else if (*m_p == '/') {
                if (m_p + 1 >= m_end || m_p[1] != '>')
                    return false;
                m_p += 2;
                tag.kind = Tag::Empty;
                return true;
            }
            if (m_p == before)
                return false; // attributes are set apart by blanks
            Attr a;
            if (!name(a.name, a.local))
                return false;
            skipBlanks();
            if (m_p >= m_end || *m_p != '=')
                return false;
            ++m_p;
            skipBlanks();
            if (m_p >= m_end || (*m_p != '"' && *m_p != '\''))
                return false;
            const char quote = *m_p++;
            const char *endQuote = static_cast<const char *>(std::memchr(m_p, quote, m_end - m_p));
            if (!endQuote)
                return false;
            a.value = Bytes(m_p, endQuote);
            m_p = endQuote + 1;
            // The value is checked as text (where "<" is refused).
            if (!text(a.value, nullptr))
                return false;
            for (const Attr &b : tag.attrs)
                if (same(b.local, a.local))
                    return false; // repeated (perhaps under two prefixes of one namespace)
            tag.attrs.append(a);
        }
    }

    bool prefixDeclared(Bytes prefix) const {
        for (const auto &d : m_prefixes)
            if (d.first == prefix)
                return true;
        return false;
    }

    static Bytes prefixOf(Bytes qualified, Bytes local) { return qualified.size() == local.size() ? Bytes() : qualified.first(qualified.size() - local.size() - 1); }

    bool readTag(Tag &tag) {
        ++m_p; // "<"
        if (m_p >= m_end || *m_p == '!' || *m_p == '?')
            return false; // comments, CDATA, document types, processing instructions
        if (*m_p == '/') {
            ++m_p;
            if (!name(tag.name, tag.local))
                return false;
            skipBlanks();
            if (m_p >= m_end || *m_p != '>')
                return false;
            ++m_p;
            if (m_open.isEmpty() || !same(m_open.last(), tag.name))
                return false;
            m_open.removeLast();
            dropPrefixes();
            tag.kind = Tag::End;
            tag.attrs.clear();
            return true;
        }
        if (!name(tag.name, tag.local) || !attributes(tag))
            return false;
        const int depth = int(m_open.size()) + 1;
        for (const Attr &a : tag.attrs) {
            if (eq(a.name, "xmlns"))
                continue;
            if (eq(prefixOf(a.name, a.local), "xmlns")) {
                if (a.value.isEmpty() || eq(a.local, "xml") || eq(a.local, "xmlns"))
                    return false;
                m_prefixes.append({a.local, depth});
            }
        }
        const Bytes prefix = prefixOf(tag.name, tag.local);
        if (!prefix.isEmpty() && (eq(prefix, "xmlns") || !prefixDeclared(prefix)))
            return false;
        for (const Attr &a : tag.attrs) {
            const Bytes p = prefixOf(a.name, a.local);
            if (!p.isEmpty() && !eq(p, "xml") && !eq(p, "xmlns") && !prefixDeclared(p))
                return false;
        }
        m_rootSeen = true;
        if (tag.kind == Tag::Start)
            m_open.append(tag.name);
        else
            dropPrefixes();
        return true;
    }

    void dropPrefixes() {
        while (!m_prefixes.isEmpty() && m_prefixes.last().second > m_open.size())
            m_prefixes.removeLast();
    }

    const char *m_p;
    const char *m_end;
    QVarLengthArray<Bytes, 16> m_open;                    // the open elements' names
    QVarLengthArray<std::pair<Bytes, int>, 16> m_prefixes; // declared prefixes and the depth of their element
    bool m_rootSeen = false;
    bool m_finished = false;
};

// The text of an element up to its end, appended to `out`; false when it holds an element.
bool elementText(Scanner &s, QString *out) {
    Bytes raw;
    Tag tag;
    if (!s.next(raw, tag) || !text(raw, out))
        return false;
    return tag.kind == Tag::End;
}

// Skips an element's content up to its end.
bool skipElement(Scanner &s) {
    int depth = 1;
    Bytes raw;
    Tag tag;
    while (depth > 0) {
        if (!s.next(raw, tag) || !text(raw, nullptr))
            return false;
        if (tag.kind == Tag::Start)
            ++depth;
        else if (tag.kind == Tag::End)
            --depth;
    }
    return true;
}

// Fixed shapes matched over raw bytes, for the tight loops.
struct Cursor {
    const char *p;
    const char *end;
    // Steps over `literal` when the bytes start with it.
    template <qsizetype N>
    bool take(const char (&literal)[N]) {
        if (end - p < N - 1 || std::memcmp(p, literal, N - 1) != 0)
            return false;
        p += N - 1;
        return true;
    }
    // The bytes `accepts` takes, from here on.
    template <class F>
    Bytes run(F accepts) {
        const char *start = p;
        while (p < end && accepts(*p))
            ++p;
        return Bytes(start, p);
    }
};
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool isLetter(char c) { return isUpper(c) || (c >= 'a' && c <= 'z'); }
// A value's bytes that stand for themselves as characters.
inline bool isPlain(char c) { return kClasses[uchar(c)] & kPlainText; }

// A whole number of at most `maxDigits` plain digits; -1 otherwise.
qint64 digitsValue(QStringView s, int maxDigits) {
    if (s.isEmpty() || s.size() > maxDigits)
        return -1;
    qint64 v = 0;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}
qint64 digitsValue(Bytes s, int maxDigits) {
    if (s.isEmpty() || s.size() > maxDigits)
        return -1;
    qint64 v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

void appendDate(QString &out, const QDate &d) {
    // Serial days end in 9999, so the year always has four digits.
    QChar *w = grow(out, 10);
    int fields[3];
    d.getDate(&fields[0], &fields[1], &fields[2]); // one calendar conversion, not three
    const int at[3] = {0, 5, 8}, width[3] = {4, 2, 2};
    w[4] = w[7] = QLatin1Char('-');
    for (int f = 0; f < 3; ++f) {
        int v = fields[f];
        for (int i = width[f] - 1; i >= 0; --i, v /= 10)
            w[at[f] + i] = QLatin1Char(char('0' + v % 10));
    }
}

// A number cell's text onto the buffer, as serialDate() and plainNumber() give it (numbers as
// appendWorkbookNumber() writes them); the common forms without building strings.
void appendNumber(QString &out, QStringView value, bool date, bool date1904) {
    if (date) {
        // Whole days, perhaps with a time of at most nine digits (which cannot round up to the next day).
        const qsizetype dot = value.indexOf(u'.');
        const qint64 days = digitsValue(dot < 0 ? value : value.first(dot), 7);
        if (days >= 0 && (dot < 0 || digitsValue(value.sliced(dot + 1), 9) >= 0)) {
            if (days < 1 || days >= 2958466) {
                out.append(value);
                return;
            }
            // Where each date system counts from, as Julian days (worked out once, not per cell).
            static const qint64 base1900 = QDate(1899, 12, 30).toJulianDay(), base1904 = QDate(1904, 1, 1).toJulianDay();
            appendDate(out, QDate::fromJulianDay((date1904 ? base1904 : base1900) + days));
            return;
        }
        out.append(SheetScanner::serialDate(value.toString(), date1904));
        return;
    }
    bool exponent = false;
    for (const QChar ch : value)
        exponent |= ch == u'E' || ch == u'e';
    if (!exponent) {
        SheetScanner::appendWorkbookNumber(out, value);
        return;
    }
    SheetScanner::appendWorkbookNumber(out, SheetScanner::plainNumber(value.toString()));
}

// A cell read with its type, its last value (when it had one) and its inline text (already on the
// buffer from `inlineStart`) into column `col` of the row being built; false when a shared-string
// index is damaged or the table would outgrow CellTable::kMaxCells.
bool addCell(CellTable &table, Bytes type, QStringView value, bool hasValue, qsizetype inlineStart, int col, bool dateStyle, bool date1904,
             const QList<CellTable::Span> &strings) {
    QString &buffer = table.buffer();
    const qsizetype inlineSize = buffer.size() - inlineStart;
    if (table.totalCells() + std::max<qsizetype>(0, col - table.openCells()) + 1 > CellTable::kMaxCells)
        return false;
    while (table.openCells() < col)
        table.addEmptyCell();
    if (eq(type, "inlineStr")) {
        table.addSpan(CellTable::Span{inlineStart, inlineSize});
        return true;
    }
    buffer.truncate(inlineStart);
    if (eq(type, "s")) {
        const qint64 idx = digitsValue(value, 9);
        if (idx < 0 || idx >= strings.size())
            return false;
        table.addSpan(strings[idx]);
    } else if (eq(type, "b")) {
        table.addCell(value == QLatin1String("1") ? QStringView(u"TRUE") : QStringView(u"FALSE"));
    } else if (eq(type, "str") || eq(type, "e")) {
        table.addCell(value);
    } else if (hasValue) {
        appendNumber(buffer, value, dateStyle, date1904);
        table.addSpan(CellTable::Span{inlineStart, buffer.size() - inlineStart});
    } else {
        table.addEmptyCell();
    }
    return true;
}

// Whether a cell style shows dates; the last answer is kept, as cells in a column share a style.
class DateStyles {
public:
    DateStyles(const QSet<int> &styles) : m_styles(styles) {}
    bool isDate(int style) {
        if (style != m_last) {
            m_last = style;
            m_lastIsDate = m_styles.contains(style);
        }
        return m_lastIsDate;
    }

private:
    const QSet<int> &m_styles;
    int m_last = -1;
    bool m_lastIsDate = false;
};

// A row in the shape spreadsheet writers use, read straight from the bytes at the scanner's
// place: `<row r="2">` (or with `spans="1:4"`), then cells `<c r="A2">` with `s="1"` and `t="s"`
// in that order, each holding `<v>` with plain characters, `<is><t>` text without references,
// or nothing; then `</row>`. False, with nothing added and the scanner where it was, for any
// other shape (other attributes or order, blanks between tags, self-closed cells, cells without
// a reference, references, other children), which the tag-by-tag reading then takes.
class RowLoop {
public:
    RowLoop(const QList<CellTable::Span> &strings, const QSet<int> &dateStyles, bool date1904, CellTable &table)
        : m_strings(strings), m_dates(dateStyles), m_date1904(date1904), m_table(table) {}

    // `firstRow`: the table's row of the sheet's first row; `nextRow`: the first sheet row the
    // next row may have, moved past the row read.
    bool read(Scanner &s, qsizetype firstRow, qint64 &nextRow) {
        Cursor c{s.position(), s.end()};
        if (!c.take("<row r=\""))
            return false;
        const qint64 index = digitsValue(c.run(isDigit), 9) - 1;
        if (!c.take("\"") || index < nextRow || index >= SheetScanner::kMaxRows)
            return false;
        if (c.take(" spans=\"")) {
            c.run([](char ch) { return isDigit(ch) || ch == ':'; });
            if (!c.take("\""))
                return false;
        }
        if (!c.take(">"))
            return false;
        const CellTable::Mark mark = m_table.mark();
        const auto stepAside = [&] {
            m_table.rollBack(mark);
            return false;
        };
        while (m_table.rowCount() - firstRow < index)
            m_table.endRow();
        QString &buffer = m_table.buffer();
        while (!c.take("</row>")) {
            if (!c.take("<c r=\""))
                return stepAside();
            const Bytes letters = c.run(isUpper);
            const Bytes digits = c.run(isDigit);
            if (letters.isEmpty() || letters.size() > 3 || digits.isEmpty() || digits.size() > 7 || !c.take("\""))
                return stepAside();
            int col = 0;
            for (const char l : letters)
                col = col * 26 + (l - 'A' + 1);
            if (col > SheetScanner::kMaxColumns || col - 1 < m_table.openCells())
                return stepAside(); // damaged, or a cell written over an earlier one
            --col;
            bool dateStyle = false;
            if (c.take(" s=\"")) {
                const qint64 style = digitsValue(c.run(isDigit), 9);
                if (style < 0 || !c.take("\""))
                    return stepAside();
                dateStyle = m_dates.isDate(int(style));
            }
            Bytes type;
            if (c.take(" t=\"")) {
                type = c.run(isLetter);
                if (!c.take("\""))
                    return stepAside();
            }
            if (!c.take(">"))
                return stepAside();
            const qsizetype inlineStart = buffer.size();
            bool hasValue = false;
            char16_t wide[kMaxValue];
            QStringView value;
            if (c.take("<v>")) {
                const Bytes v = c.run(isPlain);
                if (!c.take("</v>") || v.size() > kMaxValue)
                    return stepAside();
                hasValue = true;
                for (qsizetype i = 0; i < v.size(); ++i)
                    wide[i] = char16_t(uchar(v[i]));
                value = QStringView(wide, v.size());
            } else if (c.take("<is><t>") || c.take("<is><t xml:space=\"preserve\">")) {
                const auto *lt = static_cast<const char *>(std::memchr(c.p, '<', size_t(c.end - c.p)));
                if (!lt)
                    return stepAside();
                const Bytes raw(c.p, lt);
                if (raw.contains('&') || !text(raw, &buffer))
                    return stepAside();
                c.p = lt;
                if (!c.take("</t></is>"))
                    return stepAside();
            }
            if (!c.take("</c>") || !addCell(m_table, type, value, hasValue, inlineStart, col, dateStyle, m_date1904, m_strings))
                return stepAside();
        }
        m_table.dropTrailingEmptyCells();
        m_table.endRow();
        nextRow = index + 1;
        s.skipTo(c.p);
        return true;
    }

private:
    // Longer values (long texts of formula cells) are read tag by tag.
    static constexpr qsizetype kMaxValue = 64;

    const QList<CellTable::Span> &m_strings;
    DateStyles m_dates;
    const bool m_date1904;
    CellTable &m_table;
};

// A string item `<si><t>text</t></si>` straight from the bytes at the scanner's place onto the
// buffer; false, with nothing added, for any other shape.
bool fastItem(Scanner &s, QString &buffer, QList<CellTable::Span> &strings) {
    Cursor c{s.position(), s.end()};
    if (!c.take("<si><t>") && !c.take("<si><t xml:space=\"preserve\">"))
        return false;
    const auto *lt = static_cast<const char *>(std::memchr(c.p, '<', size_t(c.end - c.p)));
    if (!lt)
        return false;
    const qsizetype start = buffer.size();
    if (!text(Bytes(c.p, lt), &buffer)) {
        buffer.truncate(start);
        return false;
    }
    c.p = lt;
    if (!c.take("</t></si>")) {
        buffer.truncate(start);
        return false;
    }
    strings.append(CellTable::Span{start, buffer.size() - start});
    s.skipTo(c.p);
    return true;
}
} // namespace sheet_scanner_detail

namespace SheetScanner {
bool sharedStrings(QByteArrayView xml, CellTable &table, QList<CellTable::Span> &strings, Counts *counts) {
    using namespace sheet_scanner_detail;
    const CellTable::Mark mark = table.mark();
    const qsizetype before = strings.size();
    Counts tally;
    const auto giveUp = [&] {
        table.rollBack(mark);
        strings.resize(before);
        if (counts)
            *counts = tally;
        return false;
    };
    Scanner s(xml);
    if (!s.start())
        return giveUp();
    QString &buffer = table.buffer();
    // Room for the texts (no more characters than bytes) and an item per sixteen bytes.
    if (buffer.capacity() < buffer.size() + xml.size())
        buffer.reserve(buffer.size() + xml.size());
    strings.reserve(strings.size() + xml.size() / 16);
    Bytes raw;
    Tag tag;
    bool inItem = false;
    int phonetic = 0;
    qsizetype itemStart = 0;
    for (;;) {
        if (!inItem && phonetic == 0 && s.inRoot() && fastItem(s, buffer, strings)) {
            ++tally.fast;
            continue;
        }
        if (!s.next(raw, tag))
            break;
        if (!text(raw, nullptr))
            return giveUp();
        const bool opens = tag.kind != Tag::End;
        const bool closes = tag.kind != Tag::Start;
        if (opens) {
            if (eq(tag.local, "si")) {
                if (inItem)
                    return giveUp(); // an item inside an item
                inItem = true;
                itemStart = buffer.size();
                ++tally.general;
            } else if (eq(tag.local, "rPh")) {
                ++phonetic;
            } else if (eq(tag.local, "t") && inItem && phonetic == 0 && tag.kind == Tag::Start) {
                if (!elementText(s, &buffer))
                    return giveUp();
                continue; // its end was read
            }
        }
        if (closes) {
            if (eq(tag.local, "si")) {
                strings.append(CellTable::Span{itemStart, buffer.size() - itemStart});
                inItem = false;
            } else if (eq(tag.local, "rPh")) {
                --phonetic;
            }
        }
    }
    if (counts)
        *counts = tally;
    return s.finished() ? true : giveUp();
}

bool sheet(QByteArrayView xml, const QList<CellTable::Span> &strings, const QSet<int> &dateStyles, bool date1904, CellTable &table,
           Counts *counts) {
    using namespace sheet_scanner_detail;
    const CellTable::Mark mark = table.mark();
    Counts tally;
    const auto giveUp = [&] {
        table.rollBack(mark);
        if (counts)
            *counts = tally;
        return false;
    };
    Scanner s(xml);
    if (!s.start())
        return giveUp();
    QString &buffer = table.buffer();
    // Room up front for about as many cells, rows and number texts as the part can hold (a cell
    // takes twenty-odd bytes of XML): growing megabytes step by step copies them again and again.
    table.reserve(mark.rows + xml.size() / 64, mark.cells + xml.size() / 24);
    if (buffer.capacity() < buffer.size() + xml.size() / 8)
        buffer.reserve(buffer.size() + xml.size() / 8);
    QString value;
    Bytes raw;
    Tag tag;
    const qsizetype firstRow = table.rowCount();
    qint64 nextRow = 0;
    qint64 rowIndex = -1;
    bool inRow = false;
    int nextCol = 0;
    const auto endRow = [&] {
        table.dropTrailingEmptyCells();
        table.endRow();
        nextRow = rowIndex + 1;
        inRow = false;
    };
    RowLoop rowLoop(strings, dateStyles, date1904, table);
    DateStyles dates(dateStyles);
    for (;;) {
        if (!inRow && s.inRoot() && rowLoop.read(s, firstRow, nextRow)) {
            ++tally.fast;
            continue;
        }
        if (!s.next(raw, tag))
            break;
        if (!text(raw, nullptr))
            return giveUp();
        if (eq(tag.local, "row")) {
            if (tag.kind == Tag::End) {
                endRow();
                continue;
            }
            if (inRow)
                return giveUp(); // a row inside a row
            const Bytes r = tag.attr("r");
            rowIndex = r.isEmpty() ? nextRow : digitsValue(r, 9) - 1;
            if (rowIndex < nextRow || rowIndex >= kMaxRows)
                return giveUp(); // damaged or out of order: the XML reader words it
            while (table.rowCount() - firstRow < rowIndex)
                table.endRow();
            inRow = true;
            nextCol = 0;
            ++tally.general;
            if (tag.kind == Tag::Empty)
                endRow();
            continue;
        }
        if (!eq(tag.local, "c") || tag.kind == Tag::End)
            continue;
        if (!inRow)
            return giveUp();
        const Bytes ref = tag.attr("r");
        const Bytes type = tag.attr("t");
        const Bytes style = tag.attr("s");
        // Values with references are left to the XML reader, which resolves them.
        if (ref.contains('&') || type.contains('&'))
            return giveUp();
        int col = nextCol;
        if (!ref.isEmpty()) {
            if (ref.size() > 16)
                return giveUp();
            char16_t refText[16];
            for (qsizetype i = 0; i < ref.size(); ++i)
                refText[i] = char16_t(uchar(ref[i]));
            col = columnOf(QStringView(refText, ref.size()));
        }
        if (col < 0 || col < table.openCells())
            return giveUp(); // damaged, or a cell written over an earlier one
        bool dateStyle = false;
        if (!style.isEmpty()) {
            const qint64 st = digitsValue(style, 9);
            if (st < 0)
                return giveUp();
            dateStyle = dates.isDate(int(st));
        }
        // The cell's children up to its end: the last value, the inline text of every "t".
        value.resize(0);
        bool hasValue = false;
        const qsizetype inlineStart = buffer.size();
        if (tag.kind == Tag::Start) {
            for (;;) {
                if (!s.next(raw, tag) || !text(raw, nullptr))
                    return giveUp();
                if (tag.kind == Tag::End) {
                    if (eq(tag.local, "c"))
                        break;
                    continue;
                }
                if (eq(tag.local, "c") || eq(tag.local, "row"))
                    return giveUp();
                if (eq(tag.local, "v")) {
                    value.resize(0);
                    hasValue = true;
                    if (tag.kind == Tag::Start && !elementText(s, &value))
                        return giveUp();
                } else if (eq(tag.local, "t")) {
                    if (tag.kind == Tag::Start && !elementText(s, &buffer))
                        return giveUp();
                } else if (eq(tag.local, "rPh") && tag.kind == Tag::Start) {
                    if (!skipElement(s))
                        return giveUp();
                }
            }
        }
        if (!addCell(table, type, value, hasValue, inlineStart, col, dateStyle, date1904, strings))
            return giveUp(); // the XML reader words the damage
        nextCol = col + 1;
    }
    if (!s.finished() || inRow)
        return giveUp();
    if (counts)
        *counts = tally;
    return true;
}

int columnOf(QStringView ref) {
    int col = 0;
    int letters = 0;
    for (const QChar c : ref) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            col = col * 26 + (u - 'A' + 1);
        else if (u >= 'a' && u <= 'z')
            col = col * 26 + (u - 'a' + 1);
        else
            break;
        if (++letters > 3)
            return -1;
    }
    if (letters == 0 || col > kMaxColumns)
        return -1;
    return col - 1;
}

QString serialDate(const QString &number, bool date1904) {
    bool ok = false;
    const double serial = number.toDouble(&ok);
    if (!ok || serial < 1 || serial >= 2958466)
        return number;
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    QString out;
    sheet_scanner_detail::appendDate(out, base.addDays(qint64(serial)));
    return out;
}

QString plainNumber(const QString &number) {
    if (!number.contains(QLatin1Char('E')) && !number.contains(QLatin1Char('e')))
        return number;
    bool ok = false;
    const double v = number.toDouble(&ok);
    if (!ok)
        return number;
    QString s = QString::number(v, 'f', 10);
    while (s.contains(QLatin1Char('.')) && (s.endsWith(QLatin1Char('0')) || s.endsWith(QLatin1Char('.'))))
        s.chop(1);
    return s;
}

void appendWorkbookNumber(QString &out, QStringView number) {
    out.append(number);
    const qsizetype dot = number.indexOf(u'.');
    if (dot < 0 || number.size() - dot - 1 != 3)
        return;
    for (qsizetype i = dot + 1; i < number.size(); ++i)
        if (number[i] < u'0' || number[i] > u'9')
            return;
    out.append(QLatin1Char('0'));
}
} // namespace SheetScanner
