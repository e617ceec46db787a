#include "attendance_service.h"

#include <QStringList>
#include <algorithm>
#include <stdexcept>

#include "core/console.h"
#include "utils/gateway/reply_text.h"
#include "utils/http_service.h"
#include "utils/off_thread_reader.h"
#include "utils/type_util.h"

namespace attendance_service_detail {
// The records of a reply, or why they could not be read; run on the worker for a long history.
struct Read {
    QList<AttendanceRecord> records;
    std::optional<std::string> error;
    bool notJson = false; // records sent as text that does not decode
};
Read readRecords(const Json &value) {
    // Records sent as text that does not decode are records that could not be read, not none.
    if (value.is_string() && !tryParseJson(value.get<QString>().toUtf8()))
        return {{}, std::string("the records sent could not be read"), true};
    try {
        return {AttendanceHistory::read(value), std::nullopt};
    } catch (const std::exception &e) {
        return {{}, std::string(e.what())};
    }
}
// A history sent as text this long is decoded on the worker too, as a long list is read there.
constexpr size_t kLongTextBytes = 32 * 1024;
// Not a coroutine: the reply is moved to the worker, never copied here.
QCoro::Task<Read> read(Json value) {
    if (!value.is_string() || value.get_ref<const Json::string_t &>().size() < kLongTextBytes)
        return OffThreadReader::read(std::move(value), &readRecords);
    QFuture<Read> reading = QtConcurrent::run(OffThreadReader::pool(), [v = std::move(value)] { return readRecords(v); });
    return OffThreadReader::detail::finish(std::move(reading));
}

// "1000 (rollcall 875, activities 125)": the count, then each source's in the order first met.
// Past a few sources the rest are counted together, so a reply naming a new source in every
// record makes neither a long line nor a long search.
constexpr qsizetype kSourcesNamed = 4;
QString bySource(const QList<AttendanceRecord> &records) {
    QList<QPair<QString, int>> sources;
    int others = 0;
    for (const AttendanceRecord &a : records) {
        auto it = std::find_if(sources.begin(), sources.end(), [&a](const auto &s) { return s.first == a.sourceTable; });
        if (it != sources.end())
            ++it->second;
        else if (sources.size() < kSourcesNamed)
            sources.append({a.sourceTable, 1});
        else
            ++others;
    }
    QStringList parts;
    for (const auto &[source, count] : std::as_const(sources))
        parts << (source.isEmpty() ? QStringLiteral("no source") : source) + QLatin1Char(' ') + QString::number(count);
    if (others > 0)
        parts << QStringLiteral("others ") + QString::number(others);
    const QString total = QString::number(records.size());
    return parts.isEmpty() ? total : total + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}
} // namespace attendance_service_detail

// "getLearnerRollCall"
QCoro::Task<AttendanceService::Load> AttendanceService::fetchLearnerAttendance(qint64 learnerId, QString schoolId) {
    Load load;
    const QString lid = QString::number(learnerId);
    Console::line(QStringLiteral("📅 Loading attendance for learner ") + lid + QStringLiteral(" at school ") + schoolId);
    Json params{{"LID", lid}, {"SID", schoolId.isNull() ? QString() : schoolId}};
    try {
        GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getLearnerRollCall"));
        // The backend's words only; the gateway's failure text (its address, time-outs) is for the console.
        if (!r.delivered())
            throw std::runtime_error("the request failed");
        if (r.refused()) {
            const QString said = ReplyText::backendText(r);
            throw std::runtime_error(said.isEmpty() ? std::string("the school refused the request") : said.toStdString());
        }
        // A map that held no records ({"error": ...} at status 200) is no answer, not a learner without any.
        if (r.valueMissing)
            throw std::runtime_error("the records sent could not be read");
        Console::line(QStringLiteral("📅 Attendance reply shape: ") + TypeUtil::typeName(r.value));
        // A long history (as a list or as text) is built into records on the worker, not on the
        // window's thread.
        attendance_service_detail::Read read = co_await attendance_service_detail::read(std::move(r.value));
        if (read.notJson)
            Console::line(QStringLiteral("Error parsing attendance response: the text is not JSON"));
        if (read.error)
            throw std::runtime_error(*read.error);
        load.records = std::move(read.records);
        load.ok = true;
        // One line for the whole history, with how many records each source gave: a line per
        // record held the window's thread for thousands of lines. Whether the learner was there,
        // and why not, stays out of the console.
        Console::line(QStringLiteral("📅 Attendance records: ") + attendance_service_detail::bySource(load.records));
    } catch (const std::exception &e) {
        load.ok = false;
        load.records.clear();
        load.error = QStringLiteral("Failed to load attendance data: ") + QString::fromUtf8(e.what());
    }
    co_return load;
}
