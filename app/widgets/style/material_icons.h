#pragma once
// Icons of the Material Icons face (Debian fonts-material-design-icons-iconfont), by code point.
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <string_view>
#include <vector>

class QAbstractButton;
class QLabel;
class QWidget;

namespace MaterialIcons {
// The code points the kit uses; any other one can be passed as a number or found by name.
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t menu = 0xe5d2;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t cancel = 0xe5c9;
inline constexpr char16_t logout = 0xe9ba;
inline constexpr char16_t school = 0xe80c;
inline constexpr char16_t developerMode = 0xe1b0;
inline constexpr char16_t error = 0xe000;
inline constexpr char16_t errorOutline = 0xe001;
inline constexpr char16_t checkCircle = 0xe86c;
inline constexpr char16_t checkCircleOutline = 0xe92d;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t warning = 0xe002;
inline constexpr char16_t image = 0xe3f4;
inline constexpr char16_t brokenImage = 0xe3ad;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t qrCode = 0xef6b;
inline constexpr char16_t qrCodeScanner = 0xf206;
inline constexpr char16_t folderOpen = 0xe2c8;
inline constexpr char16_t search = 0xe8b6;
inline constexpr char16_t settings = 0xe8b8;
inline constexpr char16_t moreVert = 0xe5d4;
inline constexpr char16_t removeCircle = 0xe15c;
inline constexpr char16_t addCircle = 0xe147;
inline constexpr char16_t expandMore = 0xe5cf;
inline constexpr char16_t arrowDropDown = 0xe5c5;
inline constexpr char16_t chevronRight = 0xe5cc;
inline constexpr char16_t check = 0xe5ca;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t deleteIcon = 0xe872;
inline constexpr char16_t person = 0xe7fd;
inline constexpr char16_t menuBook = 0xea19;
inline constexpr char16_t folder = 0xe2c7; // 58055, the default glyph of menu entries

QString family();
QString glyph(char16_t codepoint);
QFont font(int pixelSize);
// The code point of an icon by its published name ("arrow_back"), 0 when unknown.
char16_t byName(const QString &name);
// The published name of an icon as words, first letter capital ("Qr code"), empty when unknown: the
// last-resort name of an icon button nobody named.
QString spokenName(char16_t codepoint);
QPixmap pixmap(char16_t codepoint, int pixelSize, const QColor &color, qreal dpr = 1.0);
QIcon icon(char16_t codepoint, const QColor &color, int pixelSize = 24);
// Shows the icon on a button in place of its text (an icon-only button keeps its accessible name
// and tooltip from the caller).
void setButtonIcon(QAbstractButton *button, char16_t codepoint, const QColor &color, int pixelSize = 24);
// A label showing one glyph at the given size and colour.
QLabel *label(char16_t codepoint, int pixelSize, const QColor &color, QWidget *parent = nullptr);
} // namespace MaterialIcons

namespace material_icons_detail {
// The published name-to-code-point list (lines of `"name": hex,`) read with a plain scan of its bytes. The
// names stay in the text they came in; a lookup is a binary search. Taken as an entry: a name of a-z, 0-9
// and _ in quotes, a colon, blanks, four or five lower-case hex digits and a comma; a code point above FFFF
// is left out. A name given twice keeps its last code point; a code point's spoken name is its first name.
class IconNameTable {
public:
    explicit IconNameTable(QByteArray text);
    char16_t codepoint(QStringView name) const; // 0 when unknown
    QString spokenName(char16_t codepoint) const; // "Qr code"; empty when unknown
    qsizetype size() const { return qsizetype(m_byName.size()); } // names, each counted once

private:
    struct Entry {
        std::uint32_t offset;
        std::uint32_t length;
        char16_t codepoint;
    };
    std::string_view nameOf(std::uint32_t index) const {
        return std::string_view(m_text.constData() + m_entries[index].offset, m_entries[index].length);
    }
    QByteArray m_text;
    std::vector<Entry> m_entries; // in the text's order
    std::vector<std::uint32_t> m_byName; // indices into m_entries by name, one per name
};
} // namespace material_icons_detail
