#pragma once
// An accounting-package export read for import: its columns, a mapping of columns to the
// system's fields, the family accounts the mapped rows describe (matched to the school's family
// accounts by account code), the invoice and payment totals of the mapped amount columns, and
// the requests that create or update those families.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "core/json.h"
#include "utils/money/money.h"
#include "utils/tables/table_reader.h"

struct AccountImportField {
    QString key;   // "family_code"
    QString label; // "Account Code (Sage)"
};

struct ImportFamily {
    QString code;
    QString name;
    QString email;
    QString phone;
    QString address;
    int firstRow = 0;          // the file row it was first read from, from 1
    bool matched = false;      // an existing family account has this code
    QString familyId;          // that account's id
    Json existing;             // that account's row of the family list
};

struct AccountImportPreview {
    QList<ImportFamily> families;
    int matched = 0;
    int unmatched = 0;
    Money invoiceTotal;
    Money paymentTotal;
    int invoiceRows = 0;
    int paymentRows = 0;
    QStringList problems; // "Row 4: the invoice amount "abc" could not be read.", in row order
};

struct AccountImportFile {
    QString fileName;
    QStringList columns;          // the header row's headings
    QList<QStringList> rows;      // the data rows (blank rows left out), each with its file row
    QList<int> rowNumbers;        // the file row of each data row, from 1
    QString error;
    bool ok() const { return error.isEmpty(); }
};

namespace AccountImport {
// "-- Select Field --" then the eleven fields in order.
const QString &noField();
const QList<AccountImportField> &fields();
QString fieldLabel(const QString &key);
// The import types in order: "invoices", "payments", "accounts", "full", and their labels.
const QList<std::pair<QString, QString>> &importTypes();

// The first non-blank row is the header.
AccountImportFile read(const TableReadResult &table, const QString &fileName);
AccountImportFile readFile(const QString &path);
// A first mapping by the headings' names (column index to field key); each field once.
QMap<int, QString> guessMapping(const QStringList &columns);
// Families, matches and totals for this mapping and import type. `existing`: the school's family
// accounts (rows of "fees_getFamilyAccounts").
AccountImportPreview preview(const AccountImportFile &file, const QMap<int, QString> &mapping, const QString &importType,
                             const Json &existing);
// The map sent to save one family: the existing account's stored values (so nothing is blanked),
// then the file's non-empty name, e-mail, phone and address; "family_id" for an existing family.
Json saveMap(const ImportFamily &family);
} // namespace AccountImport
