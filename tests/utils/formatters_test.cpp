#include <gtest/gtest.h>

#include "core/console.h"
#include "test_util.h"
#include "core/settings.h"
#include "utils/compliance_config.h"
#include "utils/formatters.h"
#include "utils/urls.h"

namespace formatters_test {
using namespace Formatters;

TEST(FormattersTest, DatesAndTimes) {
    const QDate day(2024, 3, 5);
    const std::pair<QTime, const char *> times[] = {
        {QTime(0, 5), "12:05 AM"}, {QTime(12, 0), "12:00 PM"}, {QTime(13, 7), "01:07 PM"}, {QTime(9, 3), "09:03 AM"}};
    for (const auto &[t, text] : times)
        EXPECT_EQ(formatTime(QDateTime(day, t)), text);
    EXPECT_EQ(formatDateTime(QDateTime(day, QTime(9, 3))), "March 5 - 09:03");
    EXPECT_EQ(formatDateV2(QDateTime(day, QTime(9, 3))), "March 5, 2024");
    EXPECT_EQ(formatTimeOfDay24(QTime(7, 4)), "07:04");
    EXPECT_EQ(formatTimeOfDay(QTime(19, 4)), "7:04 PM");
    EXPECT_EQ(convertDateTimeTo24HourTimeString(QDateTime(day, QTime(21, 4, 9))), "21:04:09");
    // A date or time that is not set (an empty or unreadable reply field) shows as nothing.
    for (const QString &text : {formatTime(QDateTime()), formatDateTime(QDateTime()), formatDateV2(QDateTime()),
                                formatDateV2_NoYear(QDateTime()), formatTimeOfDay(QTime()), formatTimeOfDay24(QTime()),
                                convertDateTimeTo24HourTimeString(QDateTime())})
        EXPECT_EQ(text, QString());
}

// A time the backend sends with "Z" or an offset is read as UTC: shown in the device's time.
TEST(FormattersTest, UtcTimesAreShownInLocalTime) {
    const testutil::LocalZone zone("Africa/Johannesburg"); // UTC+2 all year
    const QDateTime utc(QDate(2026, 3, 9), QTime(22, 30, 15), Qt::UTC);
    EXPECT_EQ(formatDateV2(utc), "March 10, 2026");
    EXPECT_EQ(formatDateV2_NoYear(utc), "March 10");
    EXPECT_EQ(formatDateTime(utc), "March 10 - 00:30");
    EXPECT_EQ(formatTime(utc), "12:30 AM");
    EXPECT_EQ(convertDateTimeTo24HourTimeString(utc), "00:30:15");
    EXPECT_EQ(convertDateTimeToTimeOfDay(utc), QTime(0, 30));
    // A local time is shown as it is.
    EXPECT_EQ(formatDateTime(QDateTime(QDate(2026, 3, 9), QTime(22, 30))), "March 9 - 22:30");
}

// Shown dates follow the application's language (the default locale the app applies): its month
// names and its order. Times of day keep their English form, which a permission slip sends.
TEST(FormattersTest, DatesFollowTheChosenLanguage) {
    struct Case {
        const char *language;
        QDate day;
        const char *full, *noYear, *withTime;
    } cases[] = {
        {"en", QDate(2027, 1, 1), "January 1, 2027", "January 1", "January 1 - 09:03"},
        {"en", QDate(2027, 2, 28), "February 28, 2027", "February 28", "February 28 - 09:03"},
        {"en", QDate(2026, 12, 31), "December 31, 2026", "December 31", "December 31 - 09:03"},
        {"af", QDate(2027, 1, 1), "1 Januarie 2027", "1 Januarie", "1 Januarie - 09:03"},
        {"af", QDate(2027, 2, 28), "28 Februarie 2027", "28 Februarie", "28 Februarie - 09:03"},
        {"af", QDate(2026, 12, 31), "31 Desember 2026", "31 Desember", "31 Desember - 09:03"},
        {"zu", QDate(2027, 1, 1), "Januwari 1, 2027", "Januwari 1", "Januwari 1 - 09:03"},
        {"zu", QDate(2027, 2, 28), "Februwari 28, 2027", "Februwari 28", "Februwari 28 - 09:03"},
        {"zu", QDate(2026, 12, 31), "Disemba 31, 2026", "Disemba 31", "Disemba 31 - 09:03"},
    };
    const QLocale before;
    for (const Case &c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.language)));
        const QDateTime at(c.day, QTime(9, 3));
        EXPECT_EQ(formatDateV2(at), QString::fromUtf8(c.full)) << c.language;
        EXPECT_EQ(formatDateV2_NoYear(at), QString::fromUtf8(c.noYear)) << c.language;
        EXPECT_EQ(formatDateTime(at), QString::fromUtf8(c.withTime)) << c.language;
        EXPECT_EQ(formatTimeOfDay(QTime(19, 4)), "7:04 PM") << c.language;
        EXPECT_EQ(formatTime(at), "09:03 AM") << c.language;
    }
    QLocale::setDefault(before);
}

TEST(FormattersTest, ColoursAndTexts) {
    EXPECT_EQ(hexToColor("#336699"), 0xFF336699u);
    EXPECT_EQ(hexToColor("336699"), 0xFF336699u);
    EXPECT_EQ(hexToColor("#80336699"), 0x80336699u);
    EXPECT_FALSE(hexToColor("#zzzzzz"));
    EXPECT_EQ(withAlphaValue(0xFFA51A10, 0.3), kRed06);
    const std::pair<const char *, const char *> symbols[] = {{"na", "N$"}, {"ZA", "R"}, {"gb", "£"}, {"XX", "R"}, {"", "R"}};
    for (const auto &[code, sym] : symbols)
        EXPECT_EQ(kCurrencySymbol(code), QString::fromUtf8(sym)) << code;
    EXPECT_EQ(removeLastChar("a"), "");
    EXPECT_EQ(removeLastChar(""), "");
    EXPECT_EQ(removeLastChar(QStringLiteral("Hi \U0001F600")), "Hi "); // an emoji goes whole
    const qint64 tag = getRandomNumTag().toLongLong();
    EXPECT_TRUE(tag >= 0 && tag <= 99999999);
}

// A length limit keeps whole letters: an emoji (two units), a letter with its accent written
// apart or a flag (two emoji) is kept whole or left out; a text within the limit is unchanged.
TEST(FormattersTest, LeftWholeNeverKeepsHalfALetter) {
    const QString thumb = QStringLiteral("\U0001F44D");
    const QString zoeApart = QStringLiteral("Zoe\u0308");            // e and its diaeresis, two units
    const QString flag = QStringLiteral("\U0001F1FF\U0001F1E6");     // one flag, four units
    const struct {
        QString text;
        qsizetype n;
        QString kept;
    } cases[] = {
        {"ab" + thumb, 3, "ab"},       {"ab" + thumb, 4, "ab" + thumb}, {"ab" + thumb + "c", 4, "ab" + thumb},
        {thumb, 1, ""},                {"abc", 2, "ab"},                {"abc", 9, "abc"},
        {"abc", 0, ""},                {QStringLiteral("Zo\u00eb"), 3, QStringLiteral("Zo\u00eb")},
        {zoeApart, 3, "Zo"},           {zoeApart, 4, zoeApart},         {zoeApart + "y", 4, zoeApart},
        {"a" + flag, 3, "a"},          {"a" + flag, 5, "a" + flag},     {"abc", -1, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(leftWhole(c.text, c.n), c.kept) << c.text.toStdString() << " " << c.n;
        EXPECT_FALSE(leftWhole(c.text, c.n).toUtf8().contains('?'));
    }
    // An initial is the first letter whole.
    const std::pair<QString, QString> initials[] = {
        {"Thandi", "T"}, {thumb + "Sam", thumb}, {zoeApart.mid(2), QStringLiteral("e\u0308")}, {flag + "x", flag}, {"", ""}};
    for (const auto &[name, initial] : initials)
        EXPECT_EQ(firstLetter(name), initial) << name.toStdString();
    // Counting and limiting in letters: each of these is one, whatever its units.
    const struct {
        QString text;
        qsizetype letters;
        qsizetype n;
        QString first;
    } counted[] = {
        {"", 0, 3, ""},
        {"abc", 3, 2, "ab"},
        {thumb + thumb + "c", 3, 2, thumb + thumb},
        {zoeApart + "y", 4, 3, zoeApart},
        {flag + flag, 2, 1, flag},
        {flag, 1, 5, flag},
        {"abc", 3, 0, ""},
    };
    for (const auto &c : counted) {
        EXPECT_EQ(letterCount(c.text), c.letters) << c.text.toStdString();
        EXPECT_EQ(leftLetters(c.text, c.n), c.first) << c.text.toStdString() << " " << c.n;
    }
}

TEST(FormattersTest, DefaultPictures) {
    Settings::setOverride("primary_host", "https://h.example");
    URLS::resetForTests();
    const std::pair<int, const char *> cases[] = {{6, "f1"}, {7, "f2"}, {-1, "f6"}, {0, "f1"}};
    for (const auto &[n, f] : cases)
        EXPECT_EQ(folderImageUrl(n), QString("https://h.example/api_web/assets/images/default/folders/") + f + ".png");
    EXPECT_EQ(userImageUrl(false), "https://h.example/api_web/assets/images/default/users/1.PNG");
    EXPECT_EQ(userImageUrl(false, false), "/default/users/1.PNG");
    Settings::clearOverrides();
}

// Only a whole web address counts as one: text that merely begins with "http" is a stored path.
TEST(FormattersTest, WebAddressesNeedAnHttpSchemeAndAHost) {
    const std::pair<const char *, bool> cases[] = {
        {"https://h.example/logo.png", true}, {"http://127.0.0.1:8080/a.png", true}, {"HTTPS://H.example/a.png", true},
        {"https://h.example/a b.png", true},  {"httpfoo.png", false},             {"http:/x", false},
        {"https:evil", false},                {"http://", false},                 {"/logos/a.png", false},
        {"ftp://h.example/a.png", false},     {"javascript:alert(1)", false},     {"", false},
    };
    for (const auto &[text, web] : cases)
        EXPECT_EQ(URLS::isWebAddress(QString::fromUtf8(text)), web) << text;
}

TEST(FormattersTest, ContentFilterAndDesktopForms) {
    using ComplianceConfig::isEducationalContent;
    EXPECT_FALSE(isEducationalContent("science horror night", "x"));
    EXPECT_TRUE(isEducationalContent("Volcano science", "someone"));
    EXPECT_TRUE(isEducationalContent("Episode 4", "NASA channel"));
    EXPECT_FALSE(isEducationalContent("Episode 4", "someone"));
    Console::Capture cap;
    printPage();
    openInNewTab();
    EXPECT_EQ(cap.lines(), (QStringList{"Printing is only available on web",
                                        "Opening content in new tab is only supported on web platform"}));
}
} // namespace formatters_test
