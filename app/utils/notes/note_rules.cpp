#include "utils/notes/note_rules.h"

#include <QTextDocument>
#include <algorithm>

#include "controllers/channels/channel_controller.h"
#include "core/di.h"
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
        bool keep = category == QLatin1String("All") || cat == wanted;
        if (!keep && generalKeepsUncategorised && wanted == QLatin1String("general") && n.category.isEmpty())
            keep = true;
        if (keep)
            out << n;
    }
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

QString NoteRules::encodeStored(const Json &operations) {
    const QString json = NewsRichText::encodeOperations(operations);
    QString out;
    out.reserve(json.size() + 16);
    for (qsizetype i = 0; i < json.size(); ++i) {
        const QChar c = json[i];
        if (c == QLatin1Char('\\') && i + 1 < json.size()) {
            const QChar next = json[i + 1];
            ++i;
            if (next == QLatin1Char('\\'))
                out += QStringLiteral("\\u005c");
            else if (next == QLatin1Char('"'))
                out += QStringLiteral("\\u0022");
            else if (next == QLatin1Char('n'))
                out += QStringLiteral("\\\\n");
            else
                out += c, out += next;
        } else if (c == QLatin1Char('&')) {
            out += QStringLiteral("\\u0026");
        } else if (c == QLatin1Char('\'')) {
            out += QStringLiteral("\\u0027");
        } else {
            out += c;
        }
    }
    return out;
}

QString NoteRules::encodeDocument(const QTextDocument &doc) { return encodeStored(NewsRichText::documentToOperations(doc)); }

QString NoteRules::plainText(const QTextDocument &doc) { return doc.toPlainText() + QLatin1Char('\n'); }

QString NoteRules::unescapeDescription(const QString &stored) {
    QString s = stored;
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

QString NoteRules::cutName(const QString &name, int max, int keep) {
    return name.size() > max ? name.left(keep) + QStringLiteral("...") : name;
}

QStringList NoteRules::nonBlank(const std::optional<QStringList> &list) {
    QStringList out;
    if (list)
        for (const QString &e : *list)
            if (!e.trimmed().isEmpty())
                out << e;
    return out;
}
