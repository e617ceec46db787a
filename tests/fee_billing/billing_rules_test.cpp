// The billing pages' rules without a window: statement presets on fixed days, the single
// invoice's VAT preview and line items, parent ids, and the wording of a generation's outcome.
#include "billing_world.h"

#include "utils/fee_billing/billing_rules.h"

namespace billing_rules_test_detail {
// The default of 14:30 lies well away from midnight, so an expected "00:00" proves that a preset
// cuts off the time of day instead of carrying it over from the given moment.
QDateTime at(int y, int m, int d, int h = 14, int min = 30) { return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime); }
QString day(const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }
// The amount is parsed and the result dereferenced without a check, so the text handed in must be
// one Money can read. A null name stays a null QString, which is how a structure without a name is
// made.
FeeStructure structure(qint64 id, const char *name, const char *amount) {
    FeeStructure s;
    s.feeStructureId = id;
    s.name = name ? QString::fromLatin1(name) : QString();
    s.amount = *Money::parseText(QString::fromLatin1(amount));
    return s;
}
} // namespace billing_rules_test_detail

using billing_rules_test_detail::at;
using billing_rules_test_detail::day;

TEST(BillingRulesTest, StatementPresetsAcrossYearEndsMonthEndsAndLeapYears) {
    struct Case {
        QDateTime now;
        const char *key, *start, *end; // end "now" is the moment itself
    };
    // A closed period ends at midnight at the start of its last day, a running one at the given
    // moment. The month-end rows matter because 31 February does not exist: from 31 March the
    // previous month must still be February, ending on the 29th in 2024 and on the 28th in 2025.
    const Case cases[] = {
        {at(2025, 1, 15), "previous_month", "2024-12-01 00:00", "2024-12-31 00:00"},
        {at(2025, 1, 1, 0, 5), "previous_month", "2024-12-01 00:00", "2024-12-31 00:00"},
        {at(2024, 3, 31), "previous_month", "2024-02-01 00:00", "2024-02-29 00:00"},
        {at(2025, 3, 31), "previous_month", "2025-02-01 00:00", "2025-02-28 00:00"},
        {at(2025, 5, 31), "previous_month", "2025-04-01 00:00", "2025-04-30 00:00"},
        {at(2025, 5, 10), "current_quarter", "2025-04-01 00:00", "now"},
        {at(2025, 12, 31), "current_quarter", "2025-10-01 00:00", "now"},
        {at(2025, 1, 2), "current_quarter", "2025-01-01 00:00", "now"},
        {at(2025, 9, 30), "current_quarter", "2025-07-01 00:00", "now"},
        {at(2024, 2, 29), "current_month", "2024-02-01 00:00", "now"},
        {at(2025, 12, 31, 23, 59), "year_to_date", "2025-01-01 00:00", "now"},
        {at(2024, 2, 29), "previous_year", "2023-01-01 00:00", "2023-12-31 00:00"},
        {at(2025, 1, 1), "previous_year", "2024-01-01 00:00", "2024-12-31 00:00"},
    };
    for (const Case &c : cases) {
        // The result is optional, so the ASSERT has to come before the dereferences below; an
        // unknown key then stops the test with its name.
        const auto p = BillingRules::presetPeriod(QString::fromLatin1(c.key), c.now);
        ASSERT_TRUE(p) << c.key;
        EXPECT_EQ(day(p->start), QString::fromLatin1(c.start)) << c.key << " " << day(c.now).toStdString();
        // "now" resolves to each row's own moment, so a running period must hand back hour and
        // minute unchanged: year_to_date on 31 December ends at 23:59, not at midnight.
        const QString end = QString::fromLatin1(c.end) == QLatin1String("now") ? day(c.now) : QString::fromLatin1(c.end);
        EXPECT_EQ(day(p->end), end) << c.key << " " << day(c.now).toStdString();
    }
    // "custom" names no fixed range, so there is no period at all rather than some default one.
    EXPECT_FALSE(BillingRules::presetPeriod(QStringLiteral("custom"), at(2025, 1, 1)));
    EXPECT_EQ(BillingRules::apiDate(at(2025, 3, 5, 23, 59)), QStringLiteral("2025-03-05"));
    // One day after 31 December is 1 January, so thirty days after it is 30 January of the next
    // year.
    EXPECT_EQ(BillingRules::dateAfter(at(2025, 12, 31), 30), QStringLiteral("2026-01-30"));
}

TEST(BillingRulesTest, VatPreviewInCentsRoundsHalfCentsAwayFromZero) {
    struct Case {
        QStringList amounts;
        bool vat;
        const char *subtotal, *vatShown, *total;
    };
    // The VAT is 15 percent: 1500.00 gives 225.00. Each of the three figures can be missing on its
    // own: 80000000000000 and its VAT of 12000000000000 both fit, but their sum of 92 trillion
    // does not. The running sum is held to the limit at each step, so the order of the amounts
    // counts: 50, -50, 50 trillion passes, while -50, -50, 90 fails although it would end at -10.
    const Case cases[] = {
        {{"1000", "500"}, true, "R 1500.00", "R 225.00", "R 1725.00"},
        {{"1000", "500"}, false, "R 1500.00", "R 0.00", "R 1500.00"},
        {{"0.10"}, true, "R 0.10", "R 0.02", "R 0.12"},         // 0.015
        {{"1.70"}, true, "R 1.70", "R 0.26", "R 1.96"},         // 0.255
        {{"33.33"}, true, "R 33.33", "R 5.00", "R 38.33"},      // 4.9995
        {{"0.1", "0.2"}, true, "R 0.30", "R 0.05", "R 0.35"},   // 0.045, no binary drift
        {{"-1.70"}, true, "R -1.70", "R -0.26", "R -1.96"},
        // Past what an amount holds (2^53 cents): no figure built on such a sum, "-" here.
        {{"50000000000000", "50000000000000"}, true, "-", "-", "-"},
        {{"50000000000000", "50000000000000"}, false, "-", "-", "-"},
        {{"-50000000000000", "-50000000000000", "90000000000000"}, true, "-", "-", "-"}, // the first two already past
        {{"80000000000000"}, true, "R 80000000000000.00", "R 12000000000000.00", "-"},  // the VAT on top is past
        {{"80000000000000"}, false, "R 80000000000000.00", "R 0.00", "R 80000000000000.00"},
        {{"50000000000000", "-50000000000000", "50000000000000"}, true, "R 50000000000000.00", "R 7500000000000.00",
         "R 57500000000000.00"},
    };
    // A missing figure is shown as "-", which keeps it apart from a real "R 0.00".
    const auto shown = [](const std::optional<Money> &m) { return m ? BillingRules::plainRand(*m) : QStringLiteral("-"); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amounts.join(",").toStdString() + (c.vat ? " with VAT" : ""));
        QList<Money> amounts;
        for (const QString &a : c.amounts)
            amounts << *Money::parseText(a);
        const auto p = BillingRules::invoicePreview(amounts, c.vat);
        EXPECT_EQ(shown(p.subtotal), QString::fromLatin1(c.subtotal));
        EXPECT_EQ(shown(p.vat), QString::fromLatin1(c.vatShown));
        EXPECT_EQ(shown(p.total), QString::fromLatin1(c.total));
    }
}

TEST(BillingRulesTest, LineItemsSendUnitPricesAsDecimalTexts) {
    using billing_rules_test_detail::structure;
    const Json items = BillingRules::lineItems({structure(7, "Tuition", "1500"), structure(3, nullptr, "99.5"), structure(4, "Trip", "12.34")});
    // The comparison is exact on JSON types: ids, quantity and price are texts, and a number in
    // their place would fail. A whole amount keeps one decimal ("1500.0"), a missing name becomes
    // an empty description, and the items stay in the order given (7, 3, 4).
    const Json expected = Json::array({
        Json{{"fee_structure_id", "7"}, {"description", "Tuition"}, {"quantity", "1"}, {"unit_price", "1500.0"}},
        Json{{"fee_structure_id", "3"}, {"description", ""}, {"quantity", "1"}, {"unit_price", "99.5"}},
        Json{{"fee_structure_id", "4"}, {"description", "Trip"}, {"quantity", "1"}, {"unit_price", "12.34"}},
    });
    EXPECT_EQ(items, expected);
}

TEST(BillingRulesTest, ParentIdsTypedOrListed) {
    // The variant holds either the id or the message to show, and comparing variants also checks
    // which of the two came back. Blank input gets its own message; the twenty-digit number is
    // past what qint64 holds and is refused as invalid instead of wrapping round.
    const std::pair<const char *, std::variant<qint64, QString>> typed[] = {
        {" 42 ", qint64(42)},
        {"", QStringLiteral("Please enter a Parent ID")},
        {"   ", QStringLiteral("Please enter a Parent ID")},
        {"0", QStringLiteral("Please enter a valid Parent ID")},
        {"-5", QStringLiteral("Please enter a valid Parent ID")},
        {"4.2", QStringLiteral("Please enter a valid Parent ID")},
        {"abc", QStringLiteral("Please enter a valid Parent ID")},
        {"99999999999999999999", QStringLiteral("Please enter a valid Parent ID")},
    };
    for (const auto &[text, expected] : typed)
        EXPECT_EQ(BillingRules::parentIdOf(QString::fromLatin1(text)), expected) << text;

    // Here 0 means that no parent is known and no message is given. Of several ids the first one
    // counts, so "12, 15" gives 12, and a plain JSON number is taken as well as text.
    const std::pair<Json, qint64> listed[] = {
        {Json("12, 15"), 12}, {Json(" 15"), 15}, {Json(""), 0}, {Json(), 0}, {Json(31), 31}, {Json("x"), 0},
    };
    for (const auto &[ids, expected] : listed)
        EXPECT_EQ(BillingRules::firstParentId(ids), expected) << ids.dump();
}

TEST(BillingRulesTest, GenerationOutcomeIsWordedFromTheCounts) {
    struct Case {
        Json reply;
        const char *message;
        bool isError;
    };
    // Counts may come as numbers or as text, and a missing one counts as 0. Whether the outcome is
    // an error depends on the generated count alone: 3 generated with 2 failed is still no error,
    // 0 generated is one even without failures.
    const Case cases[] = {
        {Json{{"generated_count", 5}, {"failed_count", 0}}, "Invoices generated successfully!", false},
        {Json{{"generated_count", "5"}}, "Invoices generated successfully!", false},
        {Json{{"generated_count", 3}, {"failed_count", "2"}}, "3 invoice(s) generated, 2 learner(s) failed", false},
        {Json{{"generated_count", 0}, {"failed_count", 4}}, "No invoices were generated: 4 learner(s) failed", true},
        {Json{{"generated_count", 0}, {"failed_count", 0}}, "No invoices were generated", true},
        {Json::object(), "No invoices were generated", true},
    };
    for (const Case &c : cases) {
        const auto o = BillingRules::generationOutcome(c.reply);
        EXPECT_EQ(o.message, QString::fromLatin1(c.message)) << c.reply.dump();
        EXPECT_EQ(o.isError, c.isError) << c.reply.dump();
    }
}

TEST(BillingRulesTest, AmountsAndDatesAsShown) {
    // Absent is 0; what does not read or cannot be held is none (shown as 0 it passed for nothing owed).
    const std::pair<Json, const char *> amounts[] = {
        {Json(1234567.5), "1,234,567.50"}, {Json(999), "999.00"}, {Json(-1234), "-1,234.00"},
        {Json("R 1,500.00"), "1,500.00"}, {Json(), "0.00"}, {Json(0.125), "0.13"}, {Json("-0.005"), "-0.01"},
        {Json("90071992547409.91"), "90,071,992,547,409.91"}, {Json("n/a"), nullptr}, {Json(""), nullptr},
        {Json(true), nullptr}, {Json::array({5}), nullptr}, {Json(1e300), nullptr}, {Json(-1e17), nullptr},
        {Json(std::uint64_t(1) << 63), nullptr}, {Json("99999999999999999999"), nullptr},
    };
    // A nullptr marks a value that must give no amount. Half cents go away from zero (0.125 to
    // 0.13, -0.005 to -0.01), and 90071992547409.91, one cent below 2^53 cents, still fits. JSON
    // null counts as absent and gives 0.00, while an empty text is unreadable and gives none.
    for (const auto &[v, shown] : amounts) {
        const std::optional<Money> m = BillingRules::amountOf(v);
        if (!shown) {
            EXPECT_FALSE(m.has_value()) << v.dump();
            continue;
        }
        ASSERT_TRUE(m.has_value()) << v.dump();
        EXPECT_EQ(BillingRules::formatAmount(*m), QString::fromLatin1(shown)) << v.dump();
    }
    EXPECT_EQ(BillingRules::formatDate(QStringLiteral("2026-03-05")), QStringLiteral("05 Mar 2026"));
    EXPECT_EQ(BillingRules::formatDate(QStringLiteral("2025-03-05 10:00:00")), QStringLiteral("05 Mar 2025"));
    // Text that is no date comes back unchanged, so the reader sees what was stored instead of a
    // blank.
    EXPECT_EQ(BillingRules::formatDate(QStringLiteral("next Friday")), QStringLiteral("next Friday"));
    EXPECT_EQ(BillingRules::frequencyLabel(QStringLiteral("term")), QStringLiteral("Per Term"));
    EXPECT_EQ(BillingRules::frequencyLabel(QString()), QStringLiteral("One-time"));
}
