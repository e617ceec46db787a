#pragma once
// Reading the text cells of an imported table as amounts and dates, the way bank statements and
// accounting exports write them.
//
//   amount: "1250.00", "1,250.00", "R 1 250,00", "1.250,00", "(150.00)" (negative), "-150", "150-",
//           "1250" (whole rand); one mark before three digits groups thousands after one to three
//           digits ("1,250", "12.345") and marks decimals otherwise ("0.125", "1234.567"); an empty
//           cell or "-" is no amount; anything else is unreadable.
//   date:   "yyyy-MM-dd", "yyyy/MM/dd", "dd/MM/yyyy", "dd-MM-yyyy", "dd.MM.yyyy", "yyyyMMdd",
//           "dd MMM yyyy" (English months), with or without a time after it, and spreadsheet
//           serial day numbers (1900 date system).
#include <QDate>
#include <QString>
#include <optional>

#include "utils/money/money.h"

struct CellAmount {
    enum class Kind { Empty, Amount, Unreadable };
    Kind kind = Kind::Empty;
    Money amount;
    bool ok() const { return kind == Kind::Amount; }
};

namespace TableValues {
CellAmount amount(QStringView cell);
// An invalid date when the cell holds none of the forms above.
QDate date(QStringView cell);
// The date as "yyyy-MM-dd" (what QDate::toString gives for that format, without parsing it).
QString isoText(const QDate &date);
} // namespace TableValues
