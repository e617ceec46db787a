// Exact amounts: reading replies' numbers and texts to the cent, sums without drift, the wire
// text, percentages without binary-float artefacts and the shared display forms.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>

#include "core/json.h"
#include "utils/money/money.h"
#include "utils/money/money_format.h"

namespace money_test_detail {
// One input with the result it must give. The same field checks two readers: where cents is empty,
// parse must return nothing while read must return zero.
struct ReadCase {
    Json value;
    std::optional<qint64> cents; // none: nothing readable
};
} // namespace money_test_detail

using money_test_detail::ReadCase;

// A lone comma is judged by the digits after it: one or two make it a decimal comma, so "1,5" and
// "1,50" both give 150 cents, three make a group, and four, as in "1,5000", are refused. Halves
// move away from zero on both sides, so " -42.125 " gives -4213 and not -4212.
TEST(Money, ReadsNumbersAndTextsToTheCentRoundingHalvesAwayFromZero) {
    const ReadCase cases[] = {
        {Json(150), 15000},
        {Json(-5), -500},
        {Json(99.5), 9950},
        {Json(12.34), 1234},
        {Json(0.1), 10},
        {Json(1.005), 101},   // its shortest form, not the binary value below it
        {Json(-1.005), -101},
        {Json(2.675), 268},
        {Json(0.004), 0},
        {Json(-0.005), -1},
        {Json("1500"), 150000},
        {Json("1,500.00"), 150000},
        {Json("R 1,500.00"), 150000},
        {Json("R1500"), 150000},
        {Json("r 12.50"), 1250},
        {Json("-R 20.00"), -2000},   // the pages' own forms of a negative amount
        {Json("R -150.50"), -15050},
        {Json("+5"), 500},
        {Json("1 500.00"), 150000},
        {Json("R\u00a01\u00a0500.00"), 150000},
        {Json("12,345,678.9"), 1234567890},
        {Json("R 1 250,50"), 125050}, // a decimal comma after groups of blanks
        {Json("1500,5"), 150050},
        {Json("1,5"), 150},
        {Json("1,50"), 150},
        {Json("1,500"), 150000},     // three digits after a comma are a group
        {Json(" -42.125 "), -4213},
        {Json("0042"), 4200},
        {Json(".5"), 50},
        {Json("5."), 500},
        {Json("abc"), std::nullopt},
        {Json("-"), std::nullopt},
        {Json("1.2.3"), std::nullopt},
        {Json("5-3"), std::nullopt},
        {Json("12-3"), std::nullopt},
        {Json("5-"), std::nullopt},
        {Json("--5"), std::nullopt},
        {Json("-R -5"), std::nullopt},
        {Json("1e20"), std::nullopt}, // not 120
        {Json("1E3"), std::nullopt},
        {Json("0x10"), std::nullopt},
        {Json("R"), std::nullopt},
        {Json("."), std::nullopt},
        {Json("1.234,50"), std::nullopt}, // points between groups: refused, not 1.23
        {Json("1,500,50"), std::nullopt},
        {Json("1,50,000"), std::nullopt},
        {Json("12,34,567"), std::nullopt},
        {Json("1,5000"), std::nullopt},
        {Json("1 50"), std::nullopt},
        {Json("1  500"), std::nullopt},
        {Json("1,500 000"), std::nullopt},
        {Json("1,500,5"), std::nullopt},
        {Json("15%"), std::nullopt},
        {Json("1500 ZAR"), std::nullopt},
        {Json("5 R"), std::nullopt},
        {Json("TBC"), std::nullopt},
        {Json("\u0661\u0662"), std::nullopt}, // digits of another script
        {Json("inf"), std::nullopt},
        {Json(""), std::nullopt},
        {Json(nullptr), std::nullopt},
        {Json(true), std::nullopt},
        {Json::array({1}), std::nullopt},
        {Json::object({{"amount", 1}}), std::nullopt},
    };
    for (const ReadCase &c : cases) {
        const std::optional<Money> m = Money::parse(c.value);
        // Past this check both optionals agree, so testing m alone is enough before c.cents is
        // dereferenced.
        ASSERT_EQ(m.has_value(), c.cents.has_value()) << c.value.dump();
        if (m) {
            EXPECT_EQ(m->cents(), *c.cents) << c.value.dump();
        }
        // read folds "nothing readable" into zero: "TBC" and 0.004 both come back as 0 cents, so a
        // caller that must tell a missing amount from a zero one needs parse.
        EXPECT_EQ(Money::read(c.value).cents(), c.cents.value_or(0)) << c.value.dump();
    }
}

// The limit itself, 9007199254740992 cents, is a valid amount on both sides of zero; one cent
// further throws. Up to that size a double can still hold each whole number of cents exactly.
TEST(Money, AmountsBeyondTwoToTheFiftyThreeCentsFailInsteadOfWrapping) {
    const qint64 max = Money::kMaxCents;
    EXPECT_EQ(Money::fromCents(max).cents(), max);
    EXPECT_EQ(Money::parse(Json("90071992547409.92"))->cents(), max);
    // The integers are whole rand, so the check has to cover the step to cents: 90071992547410
    // becomes 9007199254741000, which is 8 cents over the limit. The unsigned value would turn
    // into -1 if it were forced into a signed 64-bit integer.
    for (const Json &v : {Json("90071992547409.93"), Json("99999999999999999999999"), Json(1e20), Json(-1e300),
                          Json(std::uint64_t(18446744073709551615ULL)), Json(std::int64_t(90071992547410))}) {
        EXPECT_THROW(Money::parse(v), MoneyRangeError) << v.dump();
        // The zero fallback of read covers unreadable values, not amounts that are too large;
        // those must not pass as zero.
        EXPECT_THROW(Money::read(v), MoneyRangeError) << v.dump();
    }
    // Both operands are in range here, so it is the result of the arithmetic that has to be
    // checked.
    EXPECT_THROW(Money::fromCents(max) + Money::fromCents(1), MoneyRangeError);
    EXPECT_THROW(Money::fromCents(-max) - Money::fromCents(1), MoneyRangeError);
    EXPECT_THROW(Money::fromCents(max + 1), MoneyRangeError);
}

// A real is read straight from the characters of its shortest form; the text of that form must
// read to the same cents (or fail the same way) for halves, tiny and huge values and many others.
TEST(Money, RealsReadAsTheirShortestText) {
    // Gives the expected cents by the slower route through text. to_chars without a precision
    // writes the shortest digits that read back to the same double, and the fixed format avoids an
    // exponent, which is refused in an amount's text.
    const auto viaText = [](double v) -> std::optional<qint64> {
        // Fixed notation can be long: 5e-324 takes 326 characters, "0." and 324 decimals.
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        const std::optional<Money> m = Money::parseText(QString::fromLatin1(buf, int(r.ptr - buf)));
        return m ? std::optional<qint64>(m->cents()) : std::nullopt;
    };
    // The chosen values sit on and beside the rounding and range edges: 0.0049999 gives 0 cents
    // and 0.005 gives 1. double(Money::kMaxCents) is taken as rand here, a hundred times the
    // limit, so it takes the throwing path.
    QList<double> values = {0.0,  -0.0, 0.005, -0.005, 0.015, 0.0049999, 0.0051, 1e-7, -1e-7, 5e-324, 1e-300, 0.995, 0.9949, 1.125,
                            -1.125, 123456.785, 1000.07, 999999.995, 90071992547409.92, -90071992547409.92, 90071992547409.93,
                            9007199254740.995, 9007199254740991.0, double(Money::kMaxCents), 4.5e15, -4.5e15};
    // A fixed seed gives the same draws on each run, so a failing value can be reproduced.
    std::mt19937_64 random(46);
    for (int i = 0; i < 20000; ++i) {
        // Cents and mills over every scale, and raw bit patterns' reals within range.
        const double scale = std::pow(10.0, double(random() % 17) - 3.0);
        // The draw is a whole number of thousandths from -1000.000 to 1000.000, scaled by 10^-3 up
        // to 10^13. With scale 1, a draw of 1000005 becomes 0.005, exactly the half cent where
        // rounding matters; the largest scales go beyond the limit.
        values << double(qint64(random() % 2000001) - 1000000) / 1000.0 * scale;
        double raw;
        const quint64 bits = random();
        std::memcpy(&raw, &bits, sizeof raw);
        // NaN and the infinities have no digits to compare. The bound is the cents limit applied
        // to rand, so amounts that are out of range still get through and test the error.
        if (std::isfinite(raw) && std::fabs(raw) <= double(Money::kMaxCents))
            values << raw;
    }
    for (const double v : values) {
        std::optional<qint64> expected;
        bool expectedThrow = false;
        // A range error is an expected outcome here, not a failure: it is noted so that the direct
        // reading can be required to throw as well.
        try {
            expected = viaText(v);
        } catch (const MoneyRangeError &) {
            expectedThrow = true;
        }
        if (expectedThrow) {
            EXPECT_THROW(Money::parse(Json(v)), MoneyRangeError) << v;
            continue;
        }
        const std::optional<Money> got = Money::parse(Json(v));
        ASSERT_TRUE(got.has_value()) << v;
        ASSERT_EQ(got->cents(), *expected) << v;
    }
}

// The JSON real an amount is written as reads back to the same cents below 2^46 rand.
TEST(Money, JsonRealsKeepEveryCentBelowTwoToTheFortySixRand) {
    // Below 2^46 neighbouring doubles are at most 1/128 apart, less than a cent, so two different
    // amounts cannot share one real. From 2^46 on the step is 1/64, about 0.0156, and they can.
    const qint64 bound = (qint64(1) << 46) * 100;
    QList<qint64> cents = {1, -1, 5, 99, 1234, bound - 1, -(bound - 1), bound - 99, bound / 3, 9007199254174099 / 2};
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i)
        cents << qint64(random() % quint64(bound)) * (i % 2 ? 1 : -1);
    for (const qint64 c : cents) {
        const Money m = Money::fromCents(c);
        ASSERT_EQ(Money::parse(m.toJson()), m) << c;
    }
}

// Each round adds 10 and 20 cents, so 1000 rounds make exactly 30000 cents. Adding the doubles
// would drift, as 0.1 + 0.2 is already 0.30000000000000004.
TEST(Money, SumsStayExact) {
    Money sum;
    const Money a = *Money::parse(Json(0.1));
    const Money b = *Money::parse(Json(0.2));
    for (int i = 0; i < 1000; ++i)
        sum += a + b;
    EXPECT_EQ(sum, Money::fromRand(300));
    EXPECT_EQ(sum.wireText(), "300.0");
    // A difference may go below zero; it is not clamped.
    EXPECT_EQ((Money::fromCents(1000) - Money::fromCents(1050)).cents(), -50);
    EXPECT_LT(Money::fromCents(-1), Money());
    EXPECT_GT(Money::fromCents(1), Money());
    EXPECT_EQ(-Money::fromCents(7), Money::fromCents(-7));
}

// Trailing zeros go until one decimal is left: 9950 gives "99.5" and 15000 keeps "150.0". For -5
// the whole part is 0, which has no sign of its own, so the minus must come from the amount
// itself.
TEST(Money, WireTextIsTheShortestDecimalWithOneDecimalDigit) {
    const std::pair<qint64, const char *> cases[] = {
        {15000, "150.0"}, {9950, "99.5"}, {1234, "12.34"}, {0, "0.0"}, {5, "0.05"}, {50, "0.5"},
        {-2000, "-20.0"}, {-5, "-0.05"}, {150000, "1500.0"}, {Money::kMaxCents, "90071992547409.92"},
    };
    for (const auto &[cents, text] : cases)
        EXPECT_EQ(Money::fromCents(cents).wireText(), QString::fromLatin1(text)) << cents;
    // The JSON real of an amount prints as the same decimal.
    EXPECT_EQ(Json(Money::fromCents(1234).toJson()).dump(), "12.34");
    // The ".0" shows that the value is stored as a real; an integer would print as 150.
    EXPECT_EQ(Json(Money::fromCents(15000).toJson()).dump(), "150.0");
}

TEST(Money, PercentagesAreExactDecimalsOfTheRatesDigits) {
    struct Case {
        qint64 cents;
        Json rate;
        const char *exact;
        qint64 roundedCents;
    };
    const Case cases[] = {
        {33300, Json(2.5), "8.325", 833},
        {33300, Json("2.5"), "8.325", 833},
        {10000, Json(15), "15.0", 1500},
        {-33300, Json(2.5), "-8.325", -833},
        {1000, Json("0.1"), "0.01", 1},
        {1, Json(50), "0.005", 1},
        {12345, Json("15%"), "18.5175", 1852},
        {0, Json(15), "0.0", 0},
    };
    for (const Case &c : cases) {
        const auto p = Money::fromCents(c.cents).percent(c.rate);
        ASSERT_TRUE(p.has_value()) << c.rate.dump();
        EXPECT_EQ(p->wireText(), QString::fromLatin1(c.exact)) << c.cents << " " << c.rate.dump();
        EXPECT_EQ(p->rounded().cents(), c.roundedCents) << c.cents << " " << c.rate.dump();
    }
    // An unreadable rate gives no result instead of zero, which is what a real percentage of a
    // zero amount gives.
    EXPECT_FALSE(Money::fromCents(100).percent(Json("n/a")).has_value());
    EXPECT_FALSE(Money::fromCents(100).percent(Json(nullptr)).has_value());
}

// Options left out keep their defaults: a blank after the symbol, grouping, two decimals and the
// minus in front of the symbol. With no decimals the amount is rounded, so 1234.50 shows as 1,235,
// and -0.49 shows as "R 0" without a minus.
TEST(Money, DisplayFormsOfThePages) {
    using Sign = MoneyFormat::Sign;
    struct Case {
        MoneyFormat format;
        qint64 cents;
        const char *shown;
    };
    const Case cases[] = {
        {MoneyFormat{}, 123450, "R 1,234.50"},
        {MoneyFormat{.space = false, .grouping = false}, 123450, "R1234.50"},
        {MoneyFormat{.grouping = false}, 123450, "R 1234.50"},
        {MoneyFormat{}, -2000, "-R 20.00"},
        {MoneyFormat{.sign = Sign::AfterSymbol}, -15050, "R -150.50"},
        {MoneyFormat{}, 123456789012, "R 1,234,567,890.12"},
        {MoneyFormat{}, 0, "R 0.00"},
        {MoneyFormat{}, 5, "R 0.05"},
        {MoneyFormat{.decimals = 0}, 123450, "R 1,235"},
        {MoneyFormat{.decimals = 0}, -49, "R 0"},
        {MoneyFormat{.space = false}, 99999, "R999.99"},
        {MoneyFormat{.space = false}, -100000, "-R1,000.00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.format.format(Money::fromCents(c.cents)), QString::fromLatin1(c.shown)) << c.shown;
    // number gives the same digits without the symbol, so the minus stands directly before them.
    EXPECT_EQ(MoneyFormat{}.number(Money::fromCents(-123450)), "-1,234.50");
}
