/*
 * Reads and writes news articles through one field table, plus the status names that table needs.
 * Reading checks the kinds of the dates first, then runs the table; a failure in either step is
 * logged with the article's id and passed on to the caller. A list text is parsed here and its
 * array handed to readList.
 */
#include "news_model.h"

#include "core/console.h"
#include "core/secret_mask.h"
#include "models/record_fields.h"
#include "utils/type_util.h"

namespace news_model_detail {
void readStatus(const Json &v, NewsModel &m) {
    // A value that is not text ends up in the same error as an unknown name: 1 and "done" both
    // throw.
    const auto s = v.is_string() ? NewsStatusText::parse(v.get<QString>()) : std::nullopt;
    if (!s)
        throw RecordError("NewsModel: \"status\" is not a news status: " + dumpJsonText(v).toStdString());
    m.status = s;
}
Json writeStatus(const NewsModel &m) { return m.status ? Json(NewsStatusText::name(*m.status)) : Json(); }

// Dates must be texts; a text that does not read fails the article.
void checkDateKinds(const Json &j) {
    // Null passes, while a number or an object is refused before the table reads any field.
    for (const char *key : {"date", "expire_date", "publishingDate"}) {
        const Json &v = TypeUtil::field(j, key);
        if (!v.is_null() && !v.is_string())
            throw RecordError(std::string("NewsModel: \"") + key + "\" is not a date text");
    }
}
} // namespace news_model_detail

QString NewsStatusText::name(NewsStatus status) {
    // Whatever is not Editor is named "Done", so a further enumerator needs its own branch here
    // and in parse().
    return status == NewsStatus::Editor ? QStringLiteral("Editor") : QStringLiteral("Done");
}

std::optional<NewsStatus> NewsStatusText::parse(const QString &text) {
    if (text == QLatin1String("Editor"))
        return NewsStatus::Editor;
    if (text == QLatin1String("Done"))
        return NewsStatus::Done;
    return std::nullopt;
}

QString NewsStatusText::toString(NewsStatus status) { return QStringLiteral("NewsStatus.") + name(status); }

const RecordFields<NewsModel> &NewsModel::fields() {
    using namespace news_model_detail;
    // "status" uses a function pair because its text has to become an enumerator and may be
    // refused. The five attachment lists are read but not written, so an article that has them
    // does not compare equal after a trip through toJson and fromJson.
    static const RecordFields<NewsModel> table("NewsModel", NotAMap::Throw, {
        {"id", &NewsModel::id, As::Text},
        {"message", &NewsModel::message, As::StrictText},
        {"title", &NewsModel::title, As::StrictText},
        {"date", &NewsModel::date, As::StrictDateTime},
        {"expire_date", &NewsModel::expiresOn, As::StrictDateTime},
        {"image", &NewsModel::image, As::Url},
        {"category", &NewsModel::category, As::Text},
        {"SchoolID", &NewsModel::schoolSid, As::Text, {.prefer = "SID"}},
        {"publishingDate", &NewsModel::publishingDate, As::StrictDateTime},
        {"status", &readStatus, &writeStatus},
        {"media", &NewsModel::media, As::Text},
        {"images", &NewsModel::images, As::TextList, {.written = false}},
        {"pdfs", &NewsModel::pdfs, As::TextList, {.written = false}},
        {"voiceNotes", &NewsModel::voiceNotes, As::TextList, {.written = false}},
        {"youtubeUrls", &NewsModel::youtubeUrls, As::TextList, {.written = false}},
        {"videos", &NewsModel::videos, As::TextList, {.written = false}},
    });
    return table;
}

NewsModel NewsModel::fromJson(const Json &j) {
    try {
        news_model_detail::checkDateKinds(j);
        return fields().read(j);
    } catch (const std::exception &e) {
        // Names the article so the school can find and fix it.
        const QString id = j.is_object() ? TypeUtil::textOrNull(TypeUtil::field(j, "id")) : QString();
        // The id suffix appears only when an id could be read; input that is not an object has
        // none to look up.
        Console::line(QStringLiteral("Error parsing NewsModel: ") + QString::fromUtf8(e.what()) +
                      (id.isNull() ? QString() : QStringLiteral(" (article id ") + id + QLatin1Char(')')));
        // Masking works on the parsed JSON, so it has to come before the text is cut to 2000
        // characters.
        Console::line(QStringLiteral("JSON data: ") + dumpJsonText(SecretMask::maskForLog(j)).left(2000));
        // Rethrows the same exception object, so callers can still catch RecordError by its type.
        throw;
    }
}

Json NewsModel::toJson() const { return fields().write(*this); }

// Qt treats a null and an empty QString as equal, so empty texts still count as absent. An
// attachment list that is set but has no entries does not: the article is then not empty.
bool NewsModel::isEmpty() const { return *this == NewsModel{}; }

QList<NewsModel> newsModelFromJson(const QString &text) {
    const Json list = parseJson(text.toUtf8());
    // A single article object is refused as well; it has to stand inside an array.
    if (!list.is_array())
        throw RecordError("newsModelFromJson: not a list");
    return readList<NewsModel>(list, QStringLiteral("newsModelFromJson"), OnBadItem::Fail);
}
