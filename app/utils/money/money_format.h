#pragma once
// The one way amounts are shown: "R" and the amount in the en_US conventions ("," between
// thousands, "." before decimals). Pages differ in a blank after the R, grouping, decimals and
// where a minus goes; they pick those here instead of formatting money by hand.
//
//   MoneyFormat{}.format(m)                                   "R 1,234.50"
//   MoneyFormat{.space = false, .grouping = false}.format(m)  "R1234.50"
//   MoneyFormat{.grouping = false}.format(m)                  "R 1234.50"
//   MoneyFormat{}.format(-m)                                  "-R 20.00"
//   MoneyFormat{.sign = MoneyFormat::Sign::AfterSymbol}       "R -150.50"
#include <QString>

#include "utils/money/money.h"

struct MoneyFormat {
    enum class Sign { BeforeSymbol, AfterSymbol };

    QString symbol = QStringLiteral("R");
    bool space = true;     // a blank between the symbol and the amount
    bool grouping = true;  // "," between thousands
    int decimals = 2;      // 0 or 2; fewer decimals round halves away from zero
    Sign sign = Sign::BeforeSymbol;

    QString format(Money amount) const;
    // The amount alone, without the symbol ("1,234.50", "-20.00").
    QString number(Money amount) const;
};
