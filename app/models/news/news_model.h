#pragma once
// One news article of a school, its editorial status and its attachment lists, read leniently
// from replies and written in the form the feed caches it.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

// Declared order matters: the status legend lists the values in this order.
enum class NewsStatus { Editor, Done };

namespace NewsStatusText {
QString name(NewsStatus status);            // "Editor", "Done"
std::optional<NewsStatus> parse(const QString &text); // exact names only
QString toString(NewsStatus status);        // "NewsStatus.Editor"
} // namespace NewsStatusText

struct NewsModel {
    QString id;
    QString message;
    QString title;
    QDateTime date;           // the article's end date (the editor writes its expiry date here)
    QDateTime expiresOn;      // "expire_date": decides whether the article is still shown
    QDateTime publishingDate;
    QString image;            // comma-joined attachment entries, on the active host
    QString category;         // the category id as text
    QString schoolSid;        // "SID", else "SchoolID"
    QString media;            // attachment list as the editor sent it on creation
    std::optional<NewsStatus> status;
    std::optional<QStringList> images;
    std::optional<QStringList> pdfs;
    std::optional<QStringList> voiceNotes;
    std::optional<QStringList> youtubeUrls;
    std::optional<QStringList> videos;

    static const RecordFields<NewsModel> &fields();
    // Throws RecordError on a value of the wrong kind (a status other than "Editor"/"Done", a
    // date that does not read, a title that is not text), after two console lines naming it.
    static NewsModel fromJson(const Json &j);
    // "id", "message", "title", "date", "expire_date", "image", "category", "SchoolID",
    // "publishingDate", "status", "media": the lists and "SID" are not written.
    Json toJson() const;
    // Every field absent: no article (the editor then creates one).
    bool isEmpty() const;

    bool operator==(const NewsModel &o) const = default;
};

// A JSON array text of articles; throws on text that is not such an array or on any bad article.
QList<NewsModel> newsModelFromJson(const QString &text);
