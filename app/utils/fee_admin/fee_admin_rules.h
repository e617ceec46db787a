#pragma once
// Input rules of the fee administration pages: what a field keeps while typing, what a save
// accepts, and the colour and file-name conversions the pages share. No widgets here.
#include <QString>
#include <QtGlobal>
#include <optional>

#include "core/json.h"
#include "utils/money/money.h"

namespace FeeAdminRules {
// VAT number while typing: decimal digits only, at most ten. `before` is the field's text before
// the edit: a key typed into a full ten-character number changes nothing (cut to ten, the number
// lost its last digit instead and still passed as ten digits); any other edit past ten digits, such
// as a paste over a selection or into a shorter number, is cut to its first ten.
QString vatNumberFilter(const QString &text, const QString &before = QString());
// A VAT-registered school's VAT number must hold exactly ten digits (blanks and other characters
// ignored); an empty number, or any number while not registered, is accepted.
bool vatNumberAcceptable(bool vatRegistered, const QString &text);
// VAT rate while typing: the longest leading part made of digits, then optionally a point and at
// most two digits ("15.555" gives "15.55", "1a" gives "1", "abc" gives "").
QString vatRateFilter(const QString &text);
// A rate or amount typed as a plain decimal ("15", "15.5", "1500.00"): digits, optionally a point
// and one or two digits. None for anything else ("1 500", "15,5", "abc", "") or beyond Money's range.
std::optional<Money> plainAmount(const QString &text);
// A whole or decimal number typed into a percentage field ("10", "12.5"); none otherwise.
bool isPlainNumber(const QString &text);
// A plain number (as isPlainNumber) no greater than 100, as a percentage or a rate must be.
bool isPercentage(const QString &text);
// The shortest decimal text of a number with ".0" after a whole number (15 gives "15.0").
QString shortestDecimal(double value);

// A stored category colour ("#RRGGBB") as 0xAARRGGBB: every "#" removed, "FF" put in front and
// the rest read in base 16, whose lowest 32 bits give the colour; absent or unreadable is blue 2196F3.
quint32 readCategoryColor(const QString &text);
// "#" and the six upper-case hex digits of the colour's red, green and blue (alpha dropped).
QString writeCategoryColor(quint32 argb);
constexpr quint32 kDefaultCategoryColor = 0xFF2196F3;

// A safe base name for a file made from a reference the backend sent: letters, digits, "-" and "_"
// kept, every other character a "_", leading dots and separators gone, at most 80 characters;
// the fallback when nothing is left.
QString safeBaseName(const QString &reference, const QString &fallback = QStringLiteral("certificate"));
} // namespace FeeAdminRules
