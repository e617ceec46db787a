#pragma once
// Small shared formatters and helpers: dates and times, colours as ARGB, currency symbols,
// default pictures on the backend, the desktop forms of web-only operations.
#include <QDateTime>
#include <QString>
#include <QTime>
#include <optional>

namespace Formatters {
QString formatDateV2(const QDateTime &date);        // "March 5, 2024"; in the app's language when Afrikaans ("5 Maart 2024") or isiZulu ("Mashi 5, 2024")
QString formatDateV2_NoYear(const QDateTime &date); // "March 5"; "5 Maart", "Mashi 5"
QString formatDateTime(const QDateTime &date);      // "March 5 - 09:03"
QString formatTime(const QDateTime &date);          // "09:03 AM", "12:05 AM", "01:07 PM"
QString formatTimeOfDay(const QTime &time);         // "9:03 AM"
QString formatTimeOfDay24(const QTime &time);       // "09:03"
QString convertDateTimeTo24HourTimeString(const QDateTime &date); // "09:03:07"
QDateTime timeToDateTime(const QTime &time);        // today at that hour and minute
QTime convertDateTimeToTimeOfDay(const QDateTime &date);

// "#RRGGBB", "RRGGBB" or "#AARRGGBB" to ARGB; nothing for a text that is not hexadecimal.
std::optional<quint32> hexToColor(const QString &text);
quint32 withAlphaValue(quint32 argb, double opacity);
constexpr quint32 kGreyMore = 0xFFE0E0E0;
constexpr quint32 kRed06 = 0x4DA51A10;

QString kCurrencySymbol(const QString &countryCode);
QString removeLastChar(const QString &text);
// At most the first `n` UTF-16 units of `text` (a length limit), cut where a letter as a reader
// sees it ends: an emoji (two units), a letter with its accent written apart or a flag is kept
// whole or left out, since half of one is shown as a broken sign or sent as "?".
QString leftWhole(const QString &text, qsizetype n);
// How many letters a reader sees in `text`, as a character counter says it: an emoji, a letter
// with its accent written apart or a flag counts once.
qsizetype letterCount(const QString &text);
// At most the first `n` letters of `text` as letterCount counts them (a limit in letters).
QString leftLetters(const QString &text, qsizetype n);
// The first letter of `text` as a reader sees it (an initial), empty for an empty text.
QString firstLetter(const QString &text);
// Whether `text` has nothing to see: empty, or blanks and invisible marks alone (a zero-width space
// or a word joiner pasted from a web page, a byte-order mark, a soft hyphen, a direction mark). A
// text with any visible character is not blank, whatever marks it also holds.
bool nothingToSee(const QString &text);
// A tool tip (widget or item role) that shows `text` as written: Qt reads a tool tip that looks like
// markup as rich text. Unchanged when it would read as plain text anyway, else escaped (line breaks kept).
QString plainToolTip(const QString &text);
QString getRandomNumTag();
QString folderImageUrl(int n);
QString userImageUrl(bool random, bool absoluteURL = true);

void openInNewTab();
void printPage();
} // namespace Formatters
