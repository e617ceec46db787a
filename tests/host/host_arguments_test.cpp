/*
 * Checks that host arguments decode from raw bytes as strict UTF-8, first one at a time through a
 * table, then as a whole argv list.
 */
#include <gtest/gtest.h>

#include "host_arguments.h"

namespace host_arguments_test {
struct Case {
    const char *label;
    QByteArray raw;
    // Empty both for empty input and for rejected bytes; QString's == treats null and empty alike.
    QString expected;
};
} // namespace host_arguments_test

TEST(HostArguments, DecodesStrictUtf8AndEmptiesInvalidArguments) {
    using host_arguments_test::Case;
    // One bad byte empties the whole argument: "ab\xFF" gives "", not "ab".
    const Case cases[] = {
        {"ascii", "--school=12", QStringLiteral("--school=12")},
        {"empty", "", QString()},
        {"two-byte", "Zo\xC3\xAB", QStringLiteral("Zo\u00EB")},
        {"four-byte", "\xF0\x9F\x8E\x93", QString::fromUcs4(U"\U0001F393")},
        {"leading BOM kept", "\xEF\xBB\xBFx", QStringLiteral("\uFEFFx")},
        {"stray byte", "ab\xFF", QString()},
        {"truncated sequence", "ab\xC3", QString()},
        {"encoded surrogate", "\xED\xA0\x80", QString()},
        {"overlong slash", "\xC0\xAF", QString()},
    };
    for (const auto &c : cases) {
        const QString got = decodeHostArgument(c.raw);
        EXPECT_EQ(got, c.expected) << c.label;
        EXPECT_EQ(got.isEmpty(), c.expected.isEmpty()) << c.label;
    }
}

TEST(HostArguments, DropsProgramNameAndKeepsPlaceOfInvalidOnes) {
    const char *argv[] = {"/opt/quorvale/Quorvale", "first", "bad\xFF", "", "-platform", "l\xC3\xA4st"};
    const QStringList args = hostArguments(6, argv);
    // Six entries give five: the invalid one becomes "" in place, so later arguments keep their
    // positions.
    EXPECT_EQ(args, (QStringList{"first", "", "", "-platform", QStringLiteral("l\u00E4st")}));
    // The count sets the end, not the array: 1 covers just the program name.
    EXPECT_TRUE(hostArguments(1, argv).isEmpty());
}
