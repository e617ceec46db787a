#pragma once
// One note a teacher wrote for a learner (homework, a test, an exam or a general note) with its
// rich-text content, due date, the personalised note added afterwards and its attachments.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

struct LearnerNotesModel {
    QString id;                                     // null when missing
    QString title = QStringLiteral("");
    QString description = QStringLiteral("");
    QString notes = QStringLiteral("");             // the personalised note
    QDateTime dueDate;                              // the current time when the text is not a date
    bool dueDateRead = false;                       // false: dueDate is that stand-in (for sorting only)
    QString status = QStringLiteral("");
    QString category = QStringLiteral("");
    QString LID;
    QString TID;
    QString SID;
    QString descriptionJSON = QStringLiteral("");   // the rich-text document as JSON text
    QString media = QStringLiteral("");
    QString notesAuthor;
    QString TFullName = QStringLiteral("");
    std::optional<QStringList> images;              // unset unless the reply sends a list
    std::optional<QStringList> pdfs;
    std::optional<QStringList> voiceNotes;
    std::optional<QStringList> youtubeUrls;
    std::optional<QStringList> videos;
    QString learnerName;
    QString learnerFullName;

    static const RecordFields<LearnerNotesModel> &fields();
    // Never fails on a map: a due date that is missing or not a date reads as the current time,
    // with dueDateRead false.
    static LearnerNotesModel fromJson(const Json &j);
    // "id", "title", "description", "notes", "dueDate" (ISO text), "status", "category", "LID",
    // "TID", "SID", "descriptionJSON", "media"; the lists, author and names are not written.
    Json toJson() const;

    bool operator==(const LearnerNotesModel &o) const = default;
};
