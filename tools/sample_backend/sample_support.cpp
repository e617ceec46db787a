#include "sample_support.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <string_view>

#include "stand_in_backend.h"
#include "utils/money/money.h"

namespace sample_support_detail {
// The day set at start; invalid for the clock's.
QDate &setDay() {
    static QDate day;
    return day;
}
bool openOn(QDate day);
} // namespace sample_support_detail

namespace SampleSupport {
QString DocumentKeys::issue(const QString &document) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto it = m_issued.begin(); it != m_issued.end();)
        it = it->until <= now ? m_issued.erase(it) : std::next(it);
    quint32 bits[4];
    QRandomGenerator::system()->generate(std::begin(bits), std::end(bits));
    const QString key = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bits), sizeof bits).toHex());
    m_issued.insert(key, Issued{document, now.addSecs(m_lifetimeSecs)});
    return key;
}
bool DocumentKeys::opens(const QString &key, const QString &document) const {
    const auto it = m_issued.constFind(key);
    return it != m_issued.cend() && it->document == document && QDateTime::currentDateTimeUtc() < it->until;
}

QString sessionUserOf(const StandInRequest &request, const SessionUser &userOfToken) {
    const QString token = request.field(QStringLiteral("token")).trimmed();
    return token.isEmpty() || !userOfToken ? QString() : userOfToken(token).trimmed();
}
bool holdsAnyRole(const RoleHeld &held, const QString &uid, const QString &sid, std::initializer_list<const char *> roleIds) {
    if (uid.trimmed().isEmpty() || !held)
        return false;
    for (const char *role : roleIds)
        if (held(uid, sid, QString::fromLatin1(role)))
            return true;
    return false;
}

bool inFeeOffice(const RoleHeld &held, const QString &uid, const QString &sid) { return holdsAnyRole(held, uid, sid, {"1", kFinanceOfficer}); }

bool belongsTo(const RoleHeld &held, const QString &uid, const QString &sid) {
    return holdsAnyRole(held, uid, sid, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"});
}

Json ok(Json data, const QString &desc) {
    Json out{{"success", true}, {"code", 200}};
    if (!desc.isEmpty())
        out["desc"] = desc;
    out["data"] = std::move(data);
    return out;
}
Json okWithMessage(Json data, const QString &message) {
    return Json{{"success", true}, {"code", 200}, {"data", std::move(data)}, {"message", message}};
}
Json refused(const QString &desc) { return Json{{"success", false}, {"code", 400}, {"desc", desc}, {"data", Json::array()}}; }
Json refusedWithMessage(const QString &desc) {
    return Json{{"success", false}, {"code", 400}, {"desc", desc}, {"message", desc}, {"data", Json::array()}};
}

QString text(const Json &v) { return v.is_string() ? jsonString(v) : (v.is_null() ? QString() : QString::fromStdString(v.dump())); }
bool textIs(const Json &item, const char *key, const QByteArray &want) {
    if (!item.is_object())
        return false;
    const auto f = item.find(key);
    if (f == item.end() || f->is_null())
        return want.isEmpty();
    const std::string_view wanted(want.constData(), size_t(want.size()));
    return f->is_string() ? f->get_ref<const std::string &>() == wanted : f->dump() == wanted;
}
Money money(const Json &v) {
    try {
        return Money::read(v);
    } catch (const MoneyRangeError &) {
        return Money();
    }
}
Money amountOf(const Json &row, const char *key) { return money(row.value(key, Json())); }
Json storedLike(const Json &stored, const Json &value) {
    const bool flagText = value.is_string() && (value == "1" || value == "0" || value == "true" || value == "false");
    if (value.is_boolean() && (stored == "1" || stored == "0"))
        return Json(value.get<bool>() ? "1" : "0"); // a flag the form saved as text
    if (stored.is_boolean()) {
        if (value.is_number())
            return Json(value.get<double>() != 0);
        if (flagText)
            return Json(value == "1" || value == "true");
    }
    if (stored.is_number()) {
        if (value.is_boolean())
            return Json(value.get<bool>() ? 1 : 0);
        if (flagText && stored.is_number_integer())
            return Json(value == "1" || value == "true" ? 1 : 0);
        if (value.is_string()) {
            bool number = false;
            const QString t = QString::fromStdString(value.get<std::string>()).trimmed();
            if (stored.is_number_integer()) {
                const qint64 n = t.toLongLong(&number);
                if (number)
                    return Json(n);
            } else {
                const double x = t.toDouble(&number);
                if (number)
                    return Json(x);
            }
        }
    }
    return value;
}

bool broughtIn(const Json &payment) {
    const QString status = text(payment.value("status", Json()));
    return status != QLatin1String("reversed") && status != QLatin1String("pending");
}
QString storedWithSlashes(const QString &text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('\''))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QDate today() {
    const QDate set = sample_support_detail::setDay();
    return set.isValid() ? set : QDate::currentDate();
}
void setToday(QDate day) { sample_support_detail::setDay() = day; }
QDateTime currentDateTime() { return QDateTime(today(), QTime::currentTime()); }
QString now() { return currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QString invoiceNumber(const QString &prefix, qint64 id) { return prefix + QStringLiteral("%1").arg(id, 4, 10, QLatin1Char('0')); }

QString paymentReference(qint64 id) { return invoiceNumber(QStringLiteral("PAY-"), id); }

void dateFromToday(Json &seed, QDate today) {
    static const QRegularExpression day(QStringLiteral("^today(?:([+-])(\\d{1,5}))?( \\d{2}:\\d{2}(?::\\d{2})?)?$"));
    if (seed.is_object() || seed.is_array()) {
        for (Json &v : seed)
            dateFromToday(v, today);
        return;
    }
    if (!seed.is_string())
        return;
    QString t = jsonString(seed);
    if (const QRegularExpressionMatch m = day.match(t); m.hasMatch()) {
        const int n = m.captured(2).toInt();
        t = today.addDays(m.captured(1) == QLatin1String("-") ? -n : n).toString(Qt::ISODate) + m.captured(3);
    } else if (t.contains(QLatin1String("{year}")) || t.contains(QLatin1String("school_year}"))) {
        t.replace(QLatin1String("{year}"), QString::number(today.year()));
        t.replace(QLatin1String("{school_year}"), QString::number(schoolYear(today)));
        t.replace(QLatin1String("{next_school_year}"), QString::number(schoolYear(today) + 1));
    } else {
        return;
    }
    seed = t;
}

bool isSchoolDay(QDate day) { return day.isValid() && day.dayOfWeek() <= 5 && sample_support_detail::openOn(day); }

bool isMatchSaturday(QDate day) { return day.isValid() && day.dayOfWeek() == 6 && sample_support_detail::openOn(day); }

QDate matchSaturday(QDate day) {
    day = day.addDays((6 - day.dayOfWeek() + 7) % 7);
    while (!isMatchSaturday(day))
        day = day.addDays(7);
    return day;
}

QDate seededSchoolDay(QDate today, int n) {
    const auto next = [](QDate day) {
        do
            day = day.addDays(1);
        while (!isSchoolDay(day));
        return day;
    };
    const bool open = isSchoolDay(today);
    const QDate first = open ? today : next(today);
    QDate from = open ? today : next(first);
    if (n < 0)
        from = schoolDaysBefore(from, -n);
    for (; n > 0; --n)
        from = next(from);
    return std::max(from, first);
}
} // namespace SampleSupport

namespace sample_support_detail {
// Whether the schools' calendar leaves a day open, whatever its weekday: in one of the year's four
// terms (the breaks between them and the year-end break are closed) and no public holiday.
bool openOn(QDate day) {
    const int y = day.year();
    bool inTerm = false;
    for (int term = 1; term <= 4 && !inTerm; ++term)
        inTerm = day >= SampleSupport::termStart(y, term) && day <= SampleSupport::termEnd(y, term);
    if (!inTerm)
        return false;
    // Easter Sunday (the Gregorian computus): Good Friday and Family Day lie around it.
    const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4, f = (b + 8) / 25, g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30, i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const QDate easter(y, (h + l - 7 * m + 114) / 31, (h + l - 7 * m + 114) % 31 + 1);
    if (day == easter.addDays(-2) || day == easter.addDays(1))
        return false;
    static const int fixed[][2] = {{1, 1}, {3, 21}, {4, 27}, {5, 1}, {6, 16}, {8, 9}, {9, 24}, {12, 16}, {12, 25}, {12, 26}};
    for (const auto &md : fixed) {
        const QDate holiday(y, md[0], md[1]);
        if (day == holiday || (holiday.dayOfWeek() == 7 && day == holiday.addDays(1)))
            return false;
    }
    return true;
}
} // namespace sample_support_detail

namespace SampleSupport {
int schoolYear(QDate today) { return schoolDaysBefore(today, 0).year(); }

QDate termStart(int year, int term) {
    static const int starts[][2] = {{1, 15}, {4, 8}, {7, 14}, {10, 13}};
    return term >= 1 && term <= 4 ? QDate(year, starts[term - 1][0], starts[term - 1][1]) : QDate();
}

QDate termEnd(int year, int term) {
    static const int ends[][2] = {{3, 27}, {6, 26}, {10, 2}, {12, 9}};
    return term >= 1 && term <= 4 ? QDate(year, ends[term - 1][0], ends[term - 1][1]) : QDate();
}

int termUnderWay(QDate today) {
    const int year = schoolYear(today);
    int term = 4;
    while (term > 1 && termStart(year, term) > today)
        --term;
    return term;
}

QDate termWeekDay(int year, int term, int week, int weekday) {
    const QDate first = termStart(year, term);
    if (!first.isValid())
        return QDate();
    const QDate day = first.addDays(1 - first.dayOfWeek() + 7 * (week - 1) + (weekday - 1));
    const QDate open = schoolDaysBefore(std::min(day, termEnd(year, term)), 0);
    return open >= first ? open : schoolDayFrom(first);
}

int termsEnded(int year, QDate today) {
    int n = 0;
    while (n < 4 && termEnd(year, n + 1) <= today)
        ++n;
    return n;
}

int firstRecordedYear(QDate today) { return today.year() - 3; }

QDate schoolDaysBefore(QDate day, int n) {
    while (!isSchoolDay(day))
        day = day.addDays(-1);
    for (; n > 0; --n)
        do
            day = day.addDays(-1);
        while (!isSchoolDay(day));
    return day;
}

QDate schoolDayFrom(QDate day) {
    return isSchoolDay(day) ? day : schoolDaysAfter(day, 1);
}

QDate schoolDaysAfter(QDate day, int n) {
    for (; n > 0; --n)
        do
            day = day.addDays(1);
        while (!isSchoolDay(day));
    return day;
}

std::optional<Json> readSeed(const QString &path, QString *error, const char *listKey) {
    QFile f(path);
    if (!f.exists())
        return Json();
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read %1").arg(path);
        return std::nullopt;
    }
    std::optional<Json> seed = tryParseJson(f.readAll());
    if (!seed || !seed->is_object() || (listKey && !seed->value(listKey, Json()).is_array())) {
        *error = QStringLiteral("Not valid JSON: %1").arg(path);
        return std::nullopt;
    }
    return seed;
}

QByteArray onePagePdf(const QByteArray &content, const char *mediaBox) {
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        QByteArray("<< /Type /Page /Parent 2 0 R /MediaBox [") + mediaBox +
            "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) +
           "\n%%EOF\n";
    return out;
}

StandInReply pdfReply(const QByteArray &bytes) {
    StandInReply r;
    r.body = bytes;
    r.contentType = "application/pdf";
    return r;
}

StandInReply notFound(const char *body) {
    StandInReply r;
    r.status = 404;
    r.body = body;
    r.contentType = "text/plain";
    return r;
}

StandInReply picture(const QByteArray &bytes) {
    StandInReply r;
    r.body = bytes;
    if (bytes.startsWith("\xFF\xD8\xFF"))
        r.contentType = "image/jpeg";
    else if (bytes.startsWith("\x89PNG"))
        r.contentType = "image/png";
    else if (bytes.startsWith("GIF8"))
        r.contentType = "image/gif";
    else if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        r.contentType = "image/webp";
    else
        r.contentType = "application/octet-stream";
    return r;
}
} // namespace SampleSupport

QByteArray SampleSupport::portraitPng(int seed) {
    constexpr int kSide = 96;
    const auto crc32 = [](const QByteArray &bytes) {
        quint32 c = 0xFFFFFFFFu;
        for (const char ch : bytes) {
            c ^= quint8(ch);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    const auto be32 = [](quint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (24 - 8 * i)) & 0xFF);
        return b;
    };
    const auto chunk = [&](const char *type, const QByteArray &data) {
        const QByteArray typed = QByteArray(type) + data;
        return be32(quint32(data.size())) + typed + be32(crc32(typed));
    };
    static const int palette[][3] = {{52, 101, 164}, {78, 154, 6}, {196, 94, 0}, {117, 80, 123}, {0, 128, 128}, {164, 0, 60}};
    const int *bg = palette[qAbs(seed) % 6];
    QByteArray rows;
    for (int y = 0; y < kSide; ++y) {
        rows.append(char(0)); // no filter
        for (int x = 0; x < kSide; ++x) {
            const double hx = x - 48.0, hy = y - 38.0, sx = (x - 48.0) / 34.0, sy = (y - 100.0) / 36.0;
            const bool person = hx * hx + hy * hy <= 18.0 * 18.0 || sx * sx + sy * sy <= 1.0;
            for (int c = 0; c < 3; ++c)
                rows.append(char(person ? 235 : bg[c]));
        }
    }
    const QByteArray compressed = qCompress(rows).mid(4); // qCompress puts the length in front of the zlib stream
    QByteArray header = be32(kSide) + be32(kSide);
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0)); // 8-bit RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed) + chunk("IEND", {});
}
