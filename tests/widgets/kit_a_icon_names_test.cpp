/*
 * Checks icon name lookup both ways, from a name to its code point and from a code point to its
 * spoken words. A regular expression reads a text into a reference, and an IconNameTable built
 * from the same text must agree with it. This is done for the installed stylesheet, which has to
 * be present on the machine, and for short texts at the edges of the entry format. A few results
 * are also written out by hand, so the reference is not the only measure.
 */
#include "widgets/style/material_icons.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <gtest/gtest.h>

// The table as the face's published file gives it, read with a regular expression: what the kit read before.
struct ReferenceIconNames {
    QHash<QString, char16_t> byName;      // a name given twice: the later one
    QHash<char16_t, QString> spokenNames; // a code point named twice: the first name, as words
};

// Takes the matches in text order, which is what decides between duplicates: insert replaces an
// earlier name, while the contains check keeps the first words of a code point.
ReferenceIconNames referenceIconNames(const QString &text) {
    ReferenceIconNames ref;
    // The comma must follow the digits directly, so "e01," and "e00001," both fail. Any quote can
    // open a name, even one that closes another: "q"z": e002, yields z.
    static const QRegularExpression re(QStringLiteral("\"([a-z0-9_]+)\":\\s*([0-9a-f]{4,5}),"));
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const uint cp = m.captured(2).toUInt(nullptr, 16);
        // Five digits can exceed a char16_t. Without this skip 1e123 would be cut to e123; 0e123
        // fits and stays.
        if (cp > 0xFFFF)
            continue;
        ref.byName.insert(m.captured(1), char16_t(cp));
        if (!ref.spokenNames.contains(char16_t(cp))) {
            QString words = m.captured(1).replace(QLatin1Char('_'), QLatin1Char(' '));
            // The pattern demands at least one character, so index 0 exists. A leading digit is
            // unchanged: 3d_rotation becomes "3d rotation".
            words[0] = words[0].toUpper();
            ref.spokenNames.insert(char16_t(cp), words);
        }
    }
    return ref;
}

void expectSameAsReference(const material_icons_detail::IconNameTable &table, const QString &text) {
    const ReferenceIconNames ref = referenceIconNames(text);
    // The loops below visit the reference's entries only, so it takes the count to reveal a name
    // that just the table has.
    EXPECT_EQ(table.size(), ref.byName.size());
    for (auto it = ref.byName.cbegin(); it != ref.byName.cend(); ++it)
        EXPECT_EQ(table.codepoint(it.key()), it.value()) << it.key().toStdString();
    for (auto it = ref.spokenNames.cbegin(); it != ref.spokenNames.cend(); ++it)
        EXPECT_EQ(table.spokenName(it.key()), it.value()) << int(it.key());
}

TEST(KitIconNames, PublishedNamesGiveTheirCodePoints) {
    struct Row { const char *name; char16_t codepoint; };
    // An expected 0 means the name is unknown. Those rows are mostly near misses: a cut or
    // lengthened name, another case, a stray blank or quote.
    const Row rows[] = {
        {"10k", 0xe951},          {"123", 0xeb8d},         {"3d_rotation", 0xe84d},
        {"arrow_back", MaterialIcons::arrowBack},          {"error", MaterialIcons::error},
        {"qr_code", MaterialIcons::qrCode},                {"qr_code_scanner", MaterialIcons::qrCodeScanner},
        {"delete", MaterialIcons::deleteIcon},             {"folder", MaterialIcons::folder},
        {"zoom_out_map", 0xe56b}, // the last entry
        {"", 0},                  {"arrow_bac", 0},        {"arrow_back_", 0},  {"Arrow_back", 0},
        {" arrow_back", 0},       {"arrow_back ", 0},      {"arrow-back", 0},   {"arrow_back\"", 0},
        {"no_such_icon", 0},      {"zoom_out_map_", 0},    {"zzzz", 0},         {"0", 0},
    };
    for (const auto &r : rows)
        EXPECT_EQ(MaterialIcons::byName(QString::fromLatin1(r.name)), r.codepoint) << r.name;
    // Kept out of the rows because fromLatin1 would read a UTF-8 é as two characters.
    EXPECT_EQ(MaterialIcons::byName(QStringLiteral("\u00e9rror")), 0);

    struct Spoken { char16_t codepoint; const char *words; };
    const Spoken spoken[] = {
        {MaterialIcons::arrowBack, "Arrow back"}, {MaterialIcons::qrCode, "Qr code"},
        {0xe951, "10k"},                          {0xe84d, "3d rotation"},
        {0xe534, "Directions railway"}, // also "directions_train": the first name in the file counts
        {0xe0ca, "Chat bubble"},        // also "messenger"
        {0, ""},                                  {0xffff, ""},
    };
    for (const auto &s : spoken)
        EXPECT_EQ(MaterialIcons::spokenName(s.codepoint), QString::fromLatin1(s.words)) << int(s.codepoint);
}

TEST(KitIconNames, TheWholePublishedTableReadsAsItDidWithARegularExpression) {
    QFile f(QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QByteArray bytes = f.readAll();
    const material_icons_detail::IconNameTable table(bytes);
    // Guards against an empty agreement: if nothing were read, table and reference would both be
    // empty and match.
    EXPECT_GT(table.size(), 2000);
    expectSameAsReference(table, QString::fromUtf8(bytes));
    // The kit's own table is the same file.
    const ReferenceIconNames ref = referenceIconNames(QString::fromUtf8(bytes));
    for (auto it = ref.byName.cbegin(); it != ref.byName.cend(); ++it)
        ASSERT_EQ(MaterialIcons::byName(it.key()), it.value()) << it.key().toStdString();
}

TEST(KitIconNames, EntriesAreTakenAsTheyWereAndNothingElse) {
    struct Row { const char *what; const char *text; };
    // No expected values here: the reference decides what each text holds.
    const Row rows[] = {
        {"blanks of every kind", "\"a\":e001,\n\"b\": \te002,\n\"c\":\n\v\f\r e003,"},
        {"five digits, within and beyond FFFF", "\"a\": 0e123,\"b\": 1e123,\"c\": fffff,"},
        {"too few or too many digits", "\"a\": e01,\"b\": e00001,\"c\": e0001,"},
        {"upper case, no comma, no colon", "\"a\": E001,\"b\": e002 ,\"c\" : e003,\"d\": e004"},
        {"names out of order", "\"z\": e001,\"m\": e002,\"a_1\": e003,\"a\": e004,"},
        {"a name given twice, a code point named twice", "\"b\": e001,\"a\": e002,\"b\": e003,\"c\": e002,"},
        {"names of other characters", "\"A\": e001,\"a-b\": e002,\"a b\": e003,\"\": e004,\"\xc3\xa9\": e005,\"ok\": e006,"},
        {"an entry right after a quote that holds none", "\"x\"\"y\": e001, \"q\"z\": e002,\"\"w\": e003,"},
        {"an entry inside a comment or string", "// \"c\": e001, \"d\": e002,x"},
        {"the published form", "$m: map-merge((\n\t\"10k\": e951,\n\t\"zoom_out_map\": e56b,\n), $m);"},
        {"cut short", "\"a\": e001,\"b\": e00"},
        {"empty", ""},
    };
    for (const auto &r : rows) {
        // Failures are reported from inside expectSameAsReference, so the trace tells which row
        // they belong to.
        SCOPED_TRACE(r.what);
        const QByteArray text(r.text);
        expectSameAsReference(material_icons_detail::IconNameTable(text), QString::fromUtf8(text));
    }
    // Two of them spelled out.
    const material_icons_detail::IconNameTable twice(QByteArray("\"b\": e001,\"a\": e002,\"b\": e003,\"c\": e002,"));
    EXPECT_EQ(twice.size(), 3);
    EXPECT_EQ(twice.codepoint(u"b"), 0xe003);
    EXPECT_EQ(twice.spokenName(0xe002), QStringLiteral("A"));
    // b now leads to e003, yet e001 keeps the words from its own entry.
    EXPECT_EQ(twice.spokenName(0xe001), QStringLiteral("B"));
    const material_icons_detail::IconNameTable digits(QByteArray("\"a\": 0e123,\"b\": 1e123,\"c\": e01,"));
    EXPECT_EQ(digits.size(), 1);
    EXPECT_EQ(digits.codepoint(u"a"), 0xe123);
    // Gives 0 and not e123: the value beyond FFFF is dropped whole.
    EXPECT_EQ(digits.codepoint(u"b"), 0);
}
