/*
 * Turns code points of the icon face into text, fonts, pixmaps, icons and labels, and finds them
 * by published name. Name lookups share one table, read from the package's file when byName or
 * spokenName is first called and kept for the run. Its constructor scans the text once and sorts
 * an index; after that, codepoint searches by name while spokenName walks the entries in file
 * order. Drawing runs from icon through pixmap to font, which has the faces registered before it
 * asks for the family.
 */
#include "widgets/style/material_icons.h"

#include "widgets/style/app_style.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QVarLengthArray>

#include <algorithm>

namespace material_icons_detail {
// The name-to-code-point map published with the Debian package of the face.
const char *const kCodepointsFile = "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss";

// Plain ASCII ranges keep the scan independent of the locale and of whether char is signed.
inline bool isNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }
inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// Capital A to F count as no digit, so they end a code and the entry is dropped for want of its
// comma.
inline int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Entries hold offsets into m_text rather than pointers, so the text must stay unchanged for as
// long as the table lives. For `"add": e145,` at offset 0 the name ends at 4, the digits run from
// 7 to 10 and the comma is at 11, which stores offset 1, length 3 and code 0xe145.
IconNameTable::IconNameTable(QByteArray text) : m_text(std::move(text)) {
    const char *s = m_text.constData();
    const qsizetype n = m_text.size();
    m_entries.reserve(std::size_t(n / 24)); // a published line is about 22 bytes
    // Every entry starts at a quote; where one does not hold an entry, the next quote may.
    for (qsizetype q = m_text.indexOf('"'); q >= 0; q = m_text.indexOf('"', q + 1)) {
        qsizetype i = q + 1;
        while (i < n && isNameChar(s[i]))
            ++i;
        const qsizetype nameEnd = i;
        // The length test stands before the two reads so that they stay inside the text. After a
        // mismatch the search resumes at the next quote, which may be this name's closing one.
        if (nameEnd == q + 1 || nameEnd + 1 >= n || s[nameEnd] != '"' || s[nameEnd + 1] != ':')
            continue;
        for (i = nameEnd + 2; i < n && isBlank(s[i]);)
            ++i;
        uint code = 0;
        int digits = 0;
        for (; i < n && hexDigit(s[i]) >= 0; ++i, ++digits) {
            // Only five digits enter the value, so a long run of them cannot overflow it; the
            // count goes on, and the check below rejects the run.
            if (digits < 5)
                code = code * 16 + uint(hexDigit(s[i]));
        }
        if (digits < 4 || digits > 5 || i >= n || s[i] != ',')
            continue;
        // A five-digit code such as 1f600 does not fit a char16_t. Its entry is still stepped over
        // as a whole.
        if (code <= 0xFFFF)
            m_entries.push_back({std::uint32_t(q + 1), std::uint32_t(nameEnd - q - 1), char16_t(code)});
        q = i; // the next entry starts after this one's comma
    }

    std::vector<std::uint32_t> order(m_entries.size());
    for (std::uint32_t k = 0; k < order.size(); ++k)
        order[k] = k;
    const auto byName = [this](std::uint32_t a, std::uint32_t b) { return nameOf(a) < nameOf(b); };
    // The sort has to be stable: equal names keep their text order, and the loop below relies on
    // the later one coming last.
    if (!std::is_sorted(order.begin(), order.end(), byName)) // the published file is in name order
        std::stable_sort(order.begin(), order.end(), byName);
    m_byName.reserve(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        // With one name at entries 3 and 7, index 3 is skipped and 7 kept. Both remain in
        // m_entries, where spokenName can still find them.
        if (k + 1 < order.size() && nameOf(order[k]) == nameOf(order[k + 1]))
            continue; // a name given again: the later one counts
        m_byName.push_back(order[k]);
    }
}

char16_t IconNameTable::codepoint(QStringView name) const {
    QVarLengthArray<char, 64> key(name.size());
    for (qsizetype k = 0; k < name.size(); ++k) {
        const char16_t c = name[k].unicode();
        // The table's names are ASCII, so such a name cannot match. Without this test U+0161 would
        // be cut to 0x61 and pass for an "a".
        if (c > 0x7f)
            return 0;
        key[k] = char(c);
    }
    const std::string_view wanted(key.constData(), std::size_t(key.size()));
    const auto it = std::lower_bound(m_byName.begin(), m_byName.end(), wanted,
                                     [this](std::uint32_t index, std::string_view w) { return nameOf(index) < w; });
    // lower_bound gives the first name not less than the wanted one, which may be a different name
    // or the end, hence both checks. An empty name yields 0, as entries have at least one
    // character.
    return it != m_byName.end() && nameOf(*it) == wanted ? m_entries[*it].codepoint : char16_t(0);
}

// A linear walk, since the index is by name; the first entry with the code point decides.
// "qr_code" becomes "qr code", then "Qr code".
QString IconNameTable::spokenName(char16_t codepoint) const {
    for (std::uint32_t k = 0; k < m_entries.size(); ++k) {
        if (m_entries[k].codepoint != codepoint)
            continue;
        QString words = QString::fromLatin1(nameOf(k).data(), qsizetype(nameOf(k).size()));
        words.replace(QLatin1Char('_'), QLatin1Char(' '));
        words[0] = words[0].toUpper();
        return words;
    }
    return {};
}

const IconNameTable &table() {
    // An unreadable file gives an empty table that is kept for the run: lookups then find nothing,
    // and the file is not tried again.
    static const IconNameTable names([] {
        QFile f(QString::fromLatin1(kCodepointsFile));
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        QByteArray text = f.readAll();
        if (text.contains('\r')) // read as text: a carriage return is dropped
            text.removeIf([](char c) { return c == '\r'; });
        return text;
    }());
    return names;
}
} // namespace material_icons_detail

namespace MaterialIcons {
QString family() { return QStringLiteral("Material Icons"); }

QString spokenName(char16_t codepoint) { return material_icons_detail::table().spokenName(codepoint); }

QString glyph(char16_t codepoint) { return QString(QChar(codepoint)); }

QFont font(int pixelSize) {
    AppFonts::ensureLoaded();
    QFont f(family());
    f.setPixelSize(std::max(1, pixelSize));
    // Without merging, a glyph the face lacks is not borrowed from another font, which could draw
    // an unrelated symbol.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

char16_t byName(const QString &name) { return material_icons_detail::table().codepoint(name); }

void setButtonIcon(QAbstractButton *button, char16_t codepoint, const QColor &color, int pixelSize) {
    button->setText(QString());
    button->setIcon(icon(codepoint, color, pixelSize));
    // Matches the size the icon was drawn at; otherwise the style's default icon size would apply.
    button->setIconSize(QSize(pixelSize, pixelSize));
    button->setCursor(Qt::PointingHandCursor);
}

QPixmap pixmap(char16_t codepoint, int pixelSize, const QColor &color, qreal dpr) {
    // The pixmap is sized in device pixels and drawn in logical ones: 24 at a ratio of 2 gives 48
    // x 48 pixels, while the rectangle below stays 24 x 24. The ratio must be set before the
    // painter opens.
    QPixmap pm(QSize(pixelSize, pixelSize) * dpr);
    pm.setDevicePixelRatio(dpr);
    // A new pixmap's content is undefined, so it is cleared before the glyph goes on.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font(pixelSize));
    p.setPen(color);
    p.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, glyph(codepoint));
    return pm;
}

// Holds the glyph at single and double density, so a high-density screen gets 48 real pixels for a
// size of 24 instead of an enlarged 24.
QIcon icon(char16_t codepoint, const QColor &color, int pixelSize) {
    QIcon ic;
    ic.addPixmap(pixmap(codepoint, pixelSize, color, 1.0));
    ic.addPixmap(pixmap(codepoint, pixelSize, color, 2.0));
    return ic;
}

QLabel *label(char16_t codepoint, int pixelSize, const QColor &color, QWidget *parent) {
    auto *l = new QLabel(glyph(codepoint), parent);
    l->setFont(font(pixelSize));
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(pixelSize, pixelSize);
    QPalette p = l->palette();
    // QLabel writes its text in WindowText, so the glyph takes its colour from there.
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}
} // namespace MaterialIcons
