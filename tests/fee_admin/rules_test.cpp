// The input rules of the fee administration pages, as tables.
#include <gtest/gtest.h>

#include "utils/fee_admin/fee_admin_rules.h"

// Rows of input and expected result are run straight through the FeeAdminRules functions, with no
// page or backend involved. The filters return the text to keep, while the checks only accept or
// refuse what they are given. The loops use EXPECT and print the input, so one failing row neither
// stops nor hides the others.
TEST(FeeAdminRules, VatNumberKeepsTenDigitsAndChecksTheCount) {
    struct Case {
        const char *typed, *kept;
    } filters[] = {{"4123456789", "4123456789"}, {"41 2345 6789", "4123456789"}, {"VAT4123456789123", "4123456789"}, {"abc", ""}};
    for (const Case &c : filters)
        EXPECT_EQ(FeeAdminRules::vatNumberFilter(c.typed), c.kept) << c.typed;
    // An edit of a number already there: a key typed into a full one changes nothing; a longer
    // text that is no such insertion (a paste over a selection) is cut to its first ten digits.
    struct Edit {
        // The previous text decides the outcome: 41234567891 after nine digits is cut to ten,
        // while a 9 typed into an unspaced full number is dropped. With blanks in the previous
        // text the cut applies instead: 41234596789 becomes 4123459678.
        const char *before, *typed, *kept;
    } edits[] = {{"4123456789", "41923456789", "4123456789"}, {"4123456789", "41234567890", "4123456789"},
                 {"4123456789", "04123456789", "4123456789"}, {"4123456789", "4123456789123", "4123456789"},
                 {"4123456789", "99988877766", "9998887776"}, {"412345678", "4123456789", "4123456789"},
                 {"412345678", "41234567891", "4123456789"},  {"412 345 6789", "412 3459 6789", "4123459678"}};
    for (const Edit &e : edits)
        EXPECT_EQ(FeeAdminRules::vatNumberFilter(e.typed, e.before), e.kept) << e.before << " -> " << e.typed;
    // Blanks do not count towards the ten digits, and an unregistered school's number is not
    // checked, so "12" passes there.
    struct Check {
        bool registered;
        const char *number;
        bool ok;
    } checks[] = {{true, "4123456789", true}, {true, "412 345 6789", true}, {true, "412345678", false},
                  {true, "", true},          {false, "12", true},            {true, "41234567890", false}};
    for (const Check &c : checks)
        EXPECT_EQ(FeeAdminRules::vatNumberAcceptable(c.registered, c.number), c.ok) << c.number;
}

TEST(FeeAdminRules, RatesAndAmountsArePlainDecimals) {
    struct Case {
        // Extra decimals are cut, not rounded: 15.555 gives 15.55. The trailing point in "15."
        // stays, so that decimals can still be typed after it.
        const char *typed, *kept;
    } rates[] = {{"15.555", "15.55"}, {"1a", "1"}, {"abc", ""}, {"15,5", "15"}, {"15.", "15."}, {"14.75", "14.75"}};
    for (const Case &c : rates)
        EXPECT_EQ(FeeAdminRules::vatRateFilter(c.typed), c.kept) << c.typed;
    struct Amount {
        const char *text;
        // -1 cannot be mistaken for a real amount, since negative text is refused. The last row
        // would need about 1e20 cents, beyond what qint64 holds.
        qint64 cents; // -1: refused
    } amounts[] = {{"1500", 150000}, {"1500.00", 150000}, {"0.5", 50}, {"1 500", -1}, {"15,5", -1},
                   {"abc", -1},      {"", -1},            {"-5", -1},  {"1.234", -1}, {"999999999999999999", -1}};
    for (const Amount &a : amounts) {
        const auto m = FeeAdminRules::plainAmount(a.text);
        EXPECT_EQ(m ? m->cents() : -1, a.cents) << a.text;
    }
    // Both ends of the range, 0 and 100, are accepted.
    struct Percent {
        const char *text;
        bool ok;
    } percents[] = {{"0", true}, {"12.5", true}, {"100", true}, {"100.5", false}, {"150", false}, {"-5", false}, {"abc", false}};
    for (const Percent &p : percents)
        EXPECT_EQ(FeeAdminRules::isPercentage(p.text), p.ok) << p.text;
    // A whole number still gets one decimal.
    EXPECT_EQ(FeeAdminRules::shortestDecimal(15), "15.0");
    EXPECT_EQ(FeeAdminRules::shortestDecimal(14.75), "14.75");
}

TEST(FeeAdminRules, CategoryColoursAndSafeNames) {
    struct Colour {
        const char *text;
        // Six digits get an opaque FF alpha, eight carry their own alpha first, and unreadable
        // text falls back to 0xFF2196F3.
        quint32 argb;
    } colours[] = {{"#4CAF50", 0xFF4CAF50}, {"4caf50", 0xFF4CAF50}, {"#80FF9800", 0x80FF9800},
                   {"#ZZZZZZ", 0xFF2196F3}, {"", 0xFF2196F3}};
    for (const Colour &c : colours)
        EXPECT_EQ(FeeAdminRules::readCategoryColor(c.text), c.argb) << c.text;
    EXPECT_EQ(FeeAdminRules::readCategoryColor(QString()), 0xFF2196F3u);
    // The alpha 40 is dropped on writing, so transparency does not survive a write and read.
    EXPECT_EQ(FeeAdminRules::writeCategoryColor(0x40e91e63), "#E91E63");

    // Separators and blanks inside a name become underscores, but leading dots and slashes vanish.
    // Nothing remains of "..", so the fallback name is used.
    struct Name {
        const char *reference, *base;
    } names[] = {{"EXM-2025-0007", "EXM-2025-0007"}, {"../../etc/passwd", "etc_passwd"}, {"..", "certificate"},
                 {"a/b\\c d", "a_b_c_d"}, {"", "certificate"}};
    for (const Name &n : names)
        EXPECT_EQ(FeeAdminRules::safeBaseName(n.reference), n.base) << n.reference;
}
