#include "utils/documents/csv_codec.h"

#include <QStringDecoder>
#include <algorithm>

namespace Csv {
namespace csv_codec_detail {
// Whether text that starts with no blank reads as a formula.
bool readsAsFormula(QStringView value) {
    if (value.isEmpty())
        return false;
    const QChar c = value[0];
    if (c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('@') || c == QLatin1Char('\t') ||
        c == QLatin1Char('\r'))
        return true;
    if (c != QLatin1Char('-') || value.size() == 1)
        return false;
    if (!value[1].isDigit())
        return true;
    bool number = false;
    static_cast<void>(value.toDouble(&number));
    // A negative amount written with group and decimal marks ("-1,250.00", "-1 250,00")
    // is a number too, not a formula; any other sign after the digits still is one.
    if (!number)
        number = std::all_of(value.cbegin() + 1, value.cend(), [](QChar ch) {
            return ch.isDigit() || ch == QLatin1Char(',') || ch == QLatin1Char('.') || ch == QLatin1Char(' ') ||
                   ch == QChar(0x00A0);
        });
    return !number;
}
} // namespace csv_codec_detail

QString guardFormula(const QString &value) {
    if (csv_codec_detail::readsAsFormula(value))
        return QLatin1Char('\'') + value;
    // Spreadsheets that trim blanks on import (a choice in some, the default in others) read
    // "  =1+1" as the formula it starts with once trimmed.
    qsizetype blanks = 0;
    while (blanks < value.size() && value[blanks].isSpace())
        ++blanks;
    if (blanks > 0 && csv_codec_detail::readsAsFormula(QStringView(value).mid(blanks)))
        return QLatin1Char('\'') + value;
    return value;
}

QString field(const QString &value, QChar separator) {
    bool quote = false;
    for (QChar c : value)
        if (c == separator || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            quote = true;
            break;
        }
    if (!quote)
        return value;
    QString out = value;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QByteArray encode(const QList<QStringList> &rows, const CsvOptions &options) {
    QString text;
    for (int r = 0; r < rows.size(); ++r) {
        if (r > 0)
            text += options.lineEnd;
        for (int c = 0; c < rows[r].size(); ++c) {
            if (c > 0)
                text += options.separator;
            text += field(options.formulaGuard ? guardFormula(rows[r][c]) : rows[r][c], options.separator);
        }
    }
    if (options.finalLineEnd && !rows.isEmpty())
        text += options.lineEnd;
    // A last row of one empty cell would be an empty last line, which reads as no row at all:
    // it is written as an empty quoted field instead.
    else if (!rows.isEmpty() && rows.last().size() == 1 && rows.last().first().isEmpty())
        text += QStringLiteral("\"\"");
    QByteArray out = options.byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    return out + text.toUtf8();
}

CsvReadResult decode(const QByteArray &bytes, QChar separator) {
    CsvReadResult result;
    QByteArray raw = bytes;
    if (raw.startsWith("\xEF\xBB\xBF"))
        raw.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(raw);
    if (utf8.hasError()) {
        result.error = QStringLiteral("The file is not UTF-8 text. Save it as \"CSV UTF-8\" and try again.");
        return result;
    }
    QStringList row;
    QString cur;
    bool inQuotes = false, fieldStarted = false, quotedField = false;
    const int n = text.size();
    auto endField = [&] {
        row << cur;
        cur.clear();
        fieldStarted = quotedField = false;
    };
    auto endRow = [&] {
        endField();
        result.rows << row;
        row.clear();
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    cur += QLatin1Char('"');
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                cur += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && !fieldStarted) {
            inQuotes = quotedField = fieldStarted = true;
        } else if (c == separator) {
            endField();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            endRow();
        } else {
            // A stray quote inside an unquoted field is kept as written.
            cur += c;
            fieldStarted = true;
        }
    }
    if (inQuotes) {
        result.rows.clear();
        result.error = QStringLiteral("The file ends inside a quoted field.");
        return result;
    }
    if (fieldStarted || !cur.isEmpty() || !row.isEmpty())
        endRow();
    return result;
}
} // namespace Csv
