#include "teachers_model.h"

#include <stdexcept>

#include "utils/type_util.h"

#include "core/console.h"

namespace teachers_model_detail {

QString textOf(const Json &v) { return TypeUtil::textOrNull(v); }

const Json &at(const Json &j, const char *key) { return TypeUtil::field(j, key); }

// A whole number parsed from the value's text; 0 when missing or not a whole number.
int wholeFromText(const Json &v) {
    bool ok = false;
    const int n = textOf(v).toInt(&ok);
    return ok ? n : 0;
}

// A JSON text or none; anything else is a type error.
QString strictText(const Json &v, const char *key) {
    if (v.is_null())
        return QString();
    if (!v.is_string())
        throw std::runtime_error(std::string("type error: ") + key + " is not a text");
    return textOf(v);
}

Json textJson(const QString &s) { return s.isNull() ? Json() : Json(s); }
QString shown(const QString &s) { return s.isNull() ? QStringLiteral("null") : s; }

} // namespace teachers_model_detail

QString TeachersModel::composeFullName(const QString &title, const QString &name, const QString &surname) {
    QStringList parts;
    if (!title.isEmpty())
        parts << title.trimmed();
    if (!name.isEmpty())
        parts << name.trimmed();
    if (!surname.isEmpty())
        parts << surname;
    const QString joined = parts.join(QLatin1Char(' '));
    return joined.isNull() ? QStringLiteral("") : joined;
}

TeachersModel TeachersModel::fromJson(const Json &j) {
    using namespace teachers_model_detail;
    Console::line(QStringLiteral("DEBUG: Raw Teacher JSON in fromJson:"));
    Console::line(dumpJsonText(j));
    TeachersModel m;
    m.id = textOf(at(j, "ID"));
    m.title = textOf(at(j, "Title"));
    m.name = textOf(at(j, "Name"));
    m.surname = textOf(at(j, "Surname"));
    m.email = textOf(at(j, "Email"));
    m.afkorting = textOf(at(j, "Afkorting"));
    m.regKlas = textOf(at(j, "RegKlas"));
    m.status = textOf(at(j, "Status"));
    m.uid = textOf(at(j, "UID"));
    m.sid = textOf(at(j, "SID"));
    m.isNewsPublisher = wholeFromText(at(j, "is_news_publisher"));
    m.isNewsWriter = wholeFromText(at(j, "is_news_writer"));
    m.isNewsEditor = wholeFromText(at(j, "is_news_editor"));
    const Json &pdp = at(j, "pdp");
    m.pdp = (pdp.is_boolean() && pdp.get<bool>()) || (pdp.is_number_integer() && pdp.get<qint64>() == 1)
            || (pdp.is_string() && pdp.get_ref<const std::string &>() == "1");
    m.pdpExpiry = strictText(at(j, "pdpExpiry"), "pdpExpiry");
    m.department = strictText(at(j, "Department"), "Department");
    const Json &books = at(j, "BooksAllocated");
    if (!books.is_null() && !books.is_number_integer())
        throw std::runtime_error("type error: BooksAllocated is not a whole number");
    m.booksAllocated = books.is_null() ? 0 : int(books.get<qint64>());
    const Json &bus = at(j, "BusAdmin");
    m.busAdmin = (bus.is_string() && bus.get_ref<const std::string &>() == "1") ? 1 : 0;
    m.fullName = composeFullName(m.title, m.name, m.surname);
    Console::line(QStringLiteral("DEBUG: Constructed Teacher Model:"));
    Console::line(QStringLiteral("Title: ") + shown(m.title));
    Console::line(QStringLiteral("Name: ") + shown(m.name));
    Console::line(QStringLiteral("Surname: ") + shown(m.surname));
    Console::line(QStringLiteral("FullName: ") + shown(m.fullName));
    return m;
}

Json TeachersModel::toJson() const {
    using namespace teachers_model_detail;
    Json j = Json::object();
    j["ID"] = textJson(id);
    j["Title"] = textJson(title);
    j["Name"] = textJson(name);
    j["Surname"] = textJson(surname);
    j["Email"] = textJson(email);
    j["Afkorting"] = textJson(afkorting);
    j["RegKlas"] = textJson(regKlas);
    j["Status"] = textJson(status);
    j["UID"] = textJson(uid);
    j["SID"] = textJson(sid);
    j["FullName"] = textJson(fullName);
    j["is_news_publisher"] = isNewsPublisher;
    j["is_news_writer"] = isNewsWriter;
    j["is_news_editor"] = isNewsEditor;
    j["pdp"] = pdp;
    j["pdpExpiry"] = textJson(pdpExpiry);
    j["Department"] = textJson(department);
    j["BooksAllocated"] = booksAllocated;
    j["BusAdmin"] = busAdmin == 1 ? "1" : "0";
    return j;
}
