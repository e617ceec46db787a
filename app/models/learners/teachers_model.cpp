/*
 * Reads and writes staff records through one shared field table, and adds two steps on reading:
 * the full name is rebuilt from its parts, and diagnostic lines go to the console. The raw JSON
 * passes through SecretMask before it is printed, and the name parts are printed only as null,
 * empty or asterisks. Writing uses the table alone.
 */
#include "teachers_model.h"

#include "core/console.h"
#include "core/secret_mask.h"
#include "models/record_fields.h"

QString TeachersModel::composeFullName(const QString &title, const QString &name, const QString &surname) {
    // Collecting only the filled parts keeps a missing one from leaving a stray space: no title,
    // the name "Ann " and the surname "Nel" give "Ann Nel".
    QStringList parts;
    if (!title.isEmpty())
        parts << title.trimmed();
    if (!name.isEmpty())
        parts << name.trimmed();
    if (!surname.isEmpty())
        parts << surname;
    const QString joined = parts.join(QLatin1Char(' '));
    // With no parts the join can be a null QString, which in this record means "none"; the result
    // is made a non-null empty text instead.
    return joined.isNull() ? QStringLiteral("") : joined;
}

const RecordFields<TeachersModel> &TeachersModel::fields() {
    using M = TeachersModel;
    static const RecordFields<M> table("TeachersModel", NotAMap::ReadAsEmpty, {
        {"ID", &M::id, As::Text},
        {"Title", &M::title, As::Text},
        {"Name", &M::name, As::Text},
        {"Surname", &M::surname, As::Text},
        {"Email", &M::email, As::Text},
        {"Afkorting", &M::afkorting, As::Text},
        {"RegKlas", &M::regKlas, As::Text},
        {"Status", &M::status, As::Text},
        {"UID", &M::uid, As::Text},
        {"SID", &M::sid, As::Text},
        {"FullName", &M::fullName, As::Text}, // replaced by the composed name
        {"is_news_publisher", &M::isNewsPublisher, As::Int},
        {"is_news_writer", &M::isNewsWriter, As::Int},
        {"is_news_editor", &M::isNewsEditor, As::Int},
        {"pdp", &M::pdp, As::One},
        {"pdpExpiry", &M::pdpExpiry, As::StrictText},
        {"Department", &M::department, As::StrictText},
        {"BooksAllocated", &M::booksAllocated, As::StrictInt},
        {"BusAdmin", &M::busAdmin, As::OneText},
    });
    return table;
}

TeachersModel TeachersModel::fromJson(const Json &j) {
    Console::line(QStringLiteral("DEBUG: Raw Teacher JSON in fromJson:"));
    Console::line(dumpJsonText(SecretMask::maskForLog(j)));
    TeachersModel m = fields().read(j);
    // Needs title, name and surname already filled, so it follows the table read.
    m.fullName = composeFullName(m.title, m.name, m.surname);
    // Whether each part is there, not the teacher's name itself.
    auto shown = [](const QString &s) { return s.isNull() ? QStringLiteral("null") : s.isEmpty() ? s : QStringLiteral("***"); };
    Console::line(QStringLiteral("DEBUG: Constructed Teacher Model:"));
    Console::line(QStringLiteral("Title: ") + shown(m.title));
    Console::line(QStringLiteral("Name: ") + shown(m.name));
    Console::line(QStringLiteral("Surname: ") + shown(m.surname));
    Console::line(QStringLiteral("FullName: ") + shown(m.fullName));
    return m;
}

Json TeachersModel::toJson() const { return fields().write(*this); }
