/*
 * Supplies the note pages with media addresses, filtered and sorted notes, badge colours and the
 * text forms of a note. Addresses are built from the school selected at the moment of the call, so
 * one kept across a change of school still names the old school. Rich text is passed through the
 * NewsRichText operations, while the plain description has its own, simpler unescaping.
 * Attachments come from the note's separate lists, with its comma-separated media text filling in
 * for a missing list.
 */
#include "utils/notes/note_rules.h"

#include <QTextDocument>
#include <algorithm>

#include "controllers/channels/channel_controller.h"
#include "core/di.h"
#include "utils/formatters.h"
#include "utils/media/attachment_slots.h"
#include "utils/news/news_rich_text.h"
#include "utils/urls.h"

QStringList NoteRules::categories() {
    return {QStringLiteral("Homework"), QStringLiteral("Class Test"), QStringLiteral("General"), QStringLiteral("Exam")};
}

QString NoteRules::schoolId() {
    auto *c = Di::tryFind<ChannelController>();
    const QString id = c ? c->selectedChannel.get().ChannelID : QString();
    return id.isEmpty() ? QStringLiteral("0") : id;
}

QString NoteRules::mediaUrl(const QString &folder, const QString &name) {
    return URLS::keyMedia() + QLatin1Char('/') + schoolId() + QLatin1Char('/') + folder + QLatin1Char('/') + URLS::encodeSegment(name);
}

NoteRules::Addresses NoteRules::fileAddresses(const QString &name) {
    return {mediaUrl(QStringLiteral("Notes"), name), mediaUrl(QStringLiteral("News"), name)};
}

NoteRules::Addresses NoteRules::voiceAddresses(const QString &name) {
    return {mediaUrl(QStringLiteral("VoiceNotes"), name), mediaUrl(QStringLiteral("Notes"), name)};
}

QList<LearnerNotesModel> NoteRules::filterAndSort(const QList<LearnerNotesModel> &notes, const QString &category,
                                                  bool newestFirst, bool generalKeepsUncategorised) {
    QList<LearnerNotesModel> out;
    const QString wanted = category.toLower();
    for (const LearnerNotesModel &n : notes) {
        const QString cat = n.category.toLower();
        // "All" is matched exactly, while the other names ignore case: "all" would look for a
        // category of that name.
        bool keep = category == QLatin1String("All") || cat == wanted;
        if (!keep && generalKeepsUncategorised && wanted == QLatin1String("general") && n.category.isEmpty())
            keep = true;
        if (keep)
            out << n;
    }
    // Notes with equal due dates keep their incoming order in both directions; switching the
    // direction does not reverse them among themselves.
    std::stable_sort(out.begin(), out.end(), [newestFirst](const LearnerNotesModel &a, const LearnerNotesModel &b) {
        return newestFirst ? a.dueDate > b.dueDate : a.dueDate < b.dueDate;
    });
    return out;
}

QColor NoteRules::categoryColor(const QString &category) {
    const QString c = category.toLower();
    if (c == QLatin1String("homework")) return QColor(0x1E, 0x88, 0xE5);
    if (c == QLatin1String("class test")) return QColor(0xE5, 0x39, 0x35);
    if (c == QLatin1String("exam")) return QColor(0xF5, 0x7C, 0x00);
    if (c == QLatin1String("general")) return QColor(0x43, 0xA0, 0x47);
    return QColor(0x75, 0x75, 0x75);
}

QString NoteRules::encodeDocument(const QTextDocument &doc) { return NewsRichText::encodeStored(NewsRichText::documentToOperations(doc)); }

// The added line break means an empty document gives "\n" and not empty text.
QString NoteRules::plainText(const QTextDocument &doc) { return doc.toPlainText() + QLatin1Char('\n'); }

QString NoteRules::unescapeDescription(const QString &stored) {
    QString s = stored;
    // Must come before the pairs are dropped: a, two backslashes, "nb" gives "a", break, "b",
    // whereas dropping the pair first would leave "anb".
    s.replace(QStringLiteral("\\\\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\\\\"), QString());
    return s;
}

QString NoteRules::learnerIds(const QList<LearnersModal> &learners) {
    QString out;
    for (const LearnersModal &l : learners)
        out += QLatin1Char(',') + l.id + QLatin1Char(',');
    return out;
}

// With max 10 and keep 7, a name of 10 stays whole and one of 11 is cut to 7 plus the dots, so a
// shortened name is no longer than max.
QString NoteRules::cutName(const QString &name, int max, int keep) {
    return name.size() > max ? Formatters::leftWhole(name, keep) + QStringLiteral("...") : name;
}

// Trimming serves only the test; a kept entry retains its own spaces. A missing list gives an
// empty one.
QStringList NoteRules::nonBlank(const std::optional<QStringList> &list) {
    QStringList out;
    if (list)
        for (const QString &e : *list)
            if (!e.trimmed().isEmpty())
                out << e;
    return out;
}

QList<QStringList> NoteRules::mediaLists(const LearnerNotesModel &note) {
    using Kind = AttachmentSlots::Kind;
    // `kinds` and `lists` are matched by index and set the order of the result, so a new kind
    // needs an entry in both and a higher loop limit.
    const Kind kinds[] = {Kind::Picture, Kind::Pdf, Kind::VoiceNote, Kind::VideoLink, Kind::TeacherVideo};
    const std::optional<QStringList> *lists[] = {&note.images, &note.pdfs, &note.voiceNotes, &note.youtubeUrls, &note.videos};
    QList<QStringList> out;
    for (int k = 0; k < 5; ++k) {
        // A list that was sent but is empty still counts, and the media text is then not
        // consulted. Without a list, media "0, a.pdf," yields only "a.pdf", and only for the kind
        // that kindOf gives it.
        if (*lists[k]) {
            out << **lists[k];
            continue;
        }
        QStringList fromMedia;
        for (const QString &piece : note.media.split(QLatin1Char(','))) {
            const QString entry = piece.trimmed();
            if (!entry.isEmpty() && entry != QLatin1String("0") && AttachmentSlots::kindOf(entry) == kinds[k])
                fromMedia << entry;
        }
        out << fromMedia;
    }
    return out;
}
