#include "secret_mask.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

namespace secret_mask_detail {
const QStringList &secretStems() {
    static const QStringList stems = {QStringLiteral("token"),         QStringLiteral("password"),
                                      QStringLiteral("passwd"),        QStringLiteral("secret"),
                                      QStringLiteral("authorization"), QStringLiteral("apikey"),
                                      QStringLiteral("privatekey"),    QStringLiteral("accesskey")};
    return stems;
}

// "key", "api_key", "x-key", "privateKey", "data[key]": a key word at the end of the name.
bool endsWithKeyWord(QStringView name) {
    if (name.endsWith(QLatin1Char(']'))) {
        const qsizetype open = name.lastIndexOf(QLatin1Char('['));
        if (open >= 0)
            return endsWithKeyWord(name.mid(open + 1, name.size() - open - 2));
    }
    if (name.compare(QLatin1String("key"), Qt::CaseInsensitive) == 0)
        return true;
    if (name.size() < 4)
        return false;
    const QStringView tail = name.right(3);
    const QChar before = name[name.size() - 4];
    if (tail.compare(QLatin1String("key"), Qt::CaseInsensitive) == 0 && (before == QLatin1Char('_') || before == QLatin1Char('-') || before == QLatin1Char('.')))
        return true;
    return tail == QLatin1String("Key") && before.isLower();
}

bool isJsonLiteral(const QString &value) {
    static const QRegularExpression literal(QStringLiteral(R"(^(?:-?[0-9][0-9.eE+\-]*|true|false|null)$)"));
    return literal.match(value).hasMatch();
}

// Depth of the walks below; values from outside are already bounded by the parser.
constexpr int kMaxWalkDepth = kMaxJsonDepth + 8;

// The members of the copy of an object the walks below make. The source's keys are distinct, so
// each is appended as it comes: placing it through the object's own lookup walks every key before
// it, and a value of tens of thousands of keys took seconds.
Json::object_t &startMembers(Json &out, const Json &source) {
    Json::object_t &members = out.get_ref<Json::object_t &>();
    members.reserve(source.size());
    return members;
}

Json maskWalk(const Json &v, int depth) {
    if (depth > kMaxWalkDepth)
        return Json(SecretMask::kMask);
    if (v.is_object()) {
        Json out = Json::object();
        Json::object_t &members = startMembers(out, v);
        for (auto it = v.begin(); it != v.end(); ++it)
            members.emplace_back(it.key(), SecretMask::isSecretKey(QString::fromStdString(it.key())) ? Json(SecretMask::kMask)
                                                                                                      : maskWalk(it.value(), depth + 1));
        return out;
    }
    if (v.is_array()) {
        Json out = Json::array();
        for (const auto &item : v)
            out.push_back(maskWalk(item, depth + 1));
        return out;
    }
    if (v.is_string()) {
        const QString text = QString::fromStdString(v.get_ref<const std::string &>());
        const QString masked = SecretMask::maskText(text);
        return masked == text ? v : Json(masked);
    }
    return v;
}

// The parts of a form field name: "data[0][pin]" is "data", "0", "pin".
QList<QStringView> nameParts(QStringView name) {
    QList<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == QLatin1Char('[') || name[i] == QLatin1Char(']')) {
            if (i > start)
                parts << name.mid(start, i - start);
            start = i + 1;
        }
    }
    return parts;
}

// The words of a key, lower-cased: "ParentIDNum" is parent, id, num; "medical_aid_name" is
// medical, aid, name.
QStringList keyWords(QStringView key) {
    QStringList words;
    QString word;
    auto flush = [&] {
        if (!word.isEmpty())
            words << word.toLower();
        word.clear();
    };
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key[i];
        if (!c.isLetterOrNumber()) {
            flush();
            continue;
        }
        if (c.isUpper() && !word.isEmpty()) {
            const QChar prev = key[i - 1];
            const bool nextLower = i + 1 < key.size() && key[i + 1].isLower();
            // "parentName" -> parent|Name; "IDNumber" -> ID|Number; "ID" stays whole.
            if (prev.isLower() || prev.isDigit() || (prev.isUpper() && nextLower))
                flush();
        }
        word += c;
    }
    flush();
    return words;
}

bool isCodePart(QStringView part) {
    QString l = part.toString().toLower();
    l.remove(QLatin1Char('_')).remove(QLatin1Char('-'));
    return l == QLatin1String("code") || l == QLatin1String("pin") || l.contains(QLatin1String("otp")) ||
           l.contains(QLatin1String("pincode")) || l.contains(QLatin1String("verificationcode")) ||
           l.contains(QLatin1String("passcode"));
}

bool isPersonalPart(QStringView part) {
    static const QSet<QString> personalWords = {
        QStringLiteral("surname"),   QStringLiteral("surnames"),  QStringLiteral("firstname"), QStringLiteral("lastname"),
        QStringLiteral("fullname"),  QStringLiteral("username"),  QStringLiteral("email"),     QStringLiteral("emails"),
        QStringLiteral("mail"),      QStringLiteral("cell"),      QStringLiteral("cellnr"),    QStringLiteral("cellno"),
        QStringLiteral("cellphone"), QStringLiteral("phone"),     QStringLiteral("phones"),    QStringLiteral("telephone"),
        QStringLiteral("tel"),       QStringLiteral("telnr"),     QStringLiteral("mobile"),    QStringLiteral("msisdn"),
        QStringLiteral("whatsapp"),  QStringLiteral("fax"),       QStringLiteral("passport"),  QStringLiteral("idnum"),
        QStringLiteral("idnumber"),  QStringLiteral("idnums"),    QStringLiteral("idno"),      QStringLiteral("idnr"),
        QStringLiteral("address"),   QStringLiteral("addresses"), QStringLiteral("street"),    QStringLiteral("suburb"),
        QStringLiteral("postal"),    QStringLiteral("physical"),  QStringLiteral("postcode"),  QStringLiteral("dob"),
        QStringLiteral("birth"),     QStringLiteral("birthday"),  QStringLiteral("birthdate"), QStringLiteral("medical"),
        QStringLiteral("allergy"),   QStringLiteral("allergies"), QStringLiteral("medication"), QStringLiteral("medications"),
        QStringLiteral("diagnosis"), QStringLiteral("illness"),   QStringLiteral("chronic"),   QStringLiteral("disability"),
        QStringLiteral("gender"),    QStringLiteral("geslag"),    QStringLiteral("embedding"), QStringLiteral("embeddings")};
    // Words before "name" that make it the name of a thing, not of a person.
    static const QSet<QString> thingWords = {
        QStringLiteral("file"),     QStringLiteral("folder"),   QStringLiteral("room"),     QStringLiteral("event"),
        QStringLiteral("activity"), QStringLiteral("act"),      QStringLiteral("type"),     QStringLiteral("types"),
        QStringLiteral("subject"),  QStringLiteral("class"),    QStringLiteral("klas"),     QStringLiteral("school"),
        QStringLiteral("channel"),  QStringLiteral("route"),    QStringLiteral("organization"), QStringLiteral("organisation"),
        QStringLiteral("org"),      QStringLiteral("product"),  QStringLiteral("item"),     QStringLiteral("category"),
        QStringLiteral("host"),     QStringLiteral("action"),   QStringLiteral("bank"),     QStringLiteral("account"),
        QStringLiteral("template"), QStringLiteral("group"),    QStringLiteral("team"),     QStringLiteral("venue"),
        QStringLiteral("facility"), QStringLiteral("sport"),    QStringLiteral("attachment"), QStringLiteral("document"),
        QStringLiteral("package"),  QStringLiteral("course"),   QStringLiteral("field"),    QStringLiteral("column"),
        QStringLiteral("sheet"),    QStringLiteral("table"),    QStringLiteral("form"),     QStringLiteral("menu"),
        QStringLiteral("role"),     QStringLiteral("tag"),      QStringLiteral("label"),    QStringLiteral("device"),
        QStringLiteral("module"),   QStringLiteral("report"),   QStringLiteral("location"), QStringLiteral("place"),
        QStringLiteral("plan"),     QStringLiteral("fee"),      QStringLiteral("grade"),    QStringLiteral("house"),
        QStringLiteral("award"),    QStringLiteral("election"), QStringLiteral("poll"),     QStringLiteral("option"),
        QStringLiteral("section"),  QStringLiteral("task"),     QStringLiteral("icon"),     QStringLiteral("image"),
        QStringLiteral("path"),     QStringLiteral("key")};
    const QStringList words = keyWords(part);
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &w = words[i];
        if (personalWords.contains(w))
            return true;
        // An ID number: "IDNumber", "idNum", "id_number", "LearnerIDNums".
        if (w == QLatin1String("id") && i + 1 < words.size() &&
            QStringList{QStringLiteral("number"), QStringLiteral("numbers"), QStringLiteral("num"), QStringLiteral("nums"),
                        QStringLiteral("no"), QStringLiteral("nr")}
                .contains(words[i + 1]))
            return true;
    }
    if (words.isEmpty())
        return false;
    const QString &last = words.last();
    if (last != QLatin1String("name") && last != QLatin1String("names") && last != QLatin1String("naam"))
        return false;
    return words.size() == 1 || !thingWords.contains(words[words.size() - 2]);
}

Json logWalk(const Json &v, int depth) {
    if (depth > kMaxWalkDepth)
        return Json(SecretMask::kMask);
    if (v.is_object()) {
        Json out = Json::object();
        Json::object_t &members = startMembers(out, v);
        for (auto it = v.begin(); it != v.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            const Json &value = it.value();
            const bool empty = value.is_null() || (value.is_string() && value.get_ref<const std::string &>().empty());
            if (SecretMask::isSecretKey(key))
                members.emplace_back(it.key(), Json(SecretMask::kMask));
            else if (!empty && SecretMask::isHiddenInLog(key))
                members.emplace_back(it.key(), Json(SecretMask::kMask));
            else
                members.emplace_back(it.key(), logWalk(value, depth + 1));
        }
        return out;
    }
    if (v.is_array()) {
        Json out = Json::array();
        for (const auto &item : v)
            out.push_back(logWalk(item, depth + 1));
        return out;
    }
    return maskWalk(v, depth);
}

Json dropWalk(const Json &v, int depth) {
    if (depth > kMaxWalkDepth)
        return Json();
    if (v.is_object()) {
        Json out = Json::object();
        Json::object_t &members = startMembers(out, v);
        for (auto it = v.begin(); it != v.end(); ++it)
            if (!SecretMask::isSecretKey(QString::fromStdString(it.key())))
                members.emplace_back(it.key(), dropWalk(it.value(), depth + 1));
        return out;
    }
    if (v.is_array()) {
        Json out = Json::array();
        for (const auto &item : v)
            out.push_back(dropWalk(item, depth + 1));
        return out;
    }
    return v;
}

// Whether a word of the token alphabet after "Bearer"/"Basic" is a credential rather than a
// word of prose. Prose is letters with no capital after a small letter, or a number, perhaps
// joined by "." or "-" ("info", "Information", "INFO", "well-known", "e.g.", "2027"). A token
// or base64 value shows a digit among letters, a capital inside ("dXNlcjpwYXNz", "eyJhbGciOi"),
// one of "_~+/=", or is longer than any word. A token the end of a shortened text cuts off is
// masked once what is left of it shows such a character.
bool isCredentialWord(QStringView word) {
    constexpr qsizetype kLongerThanWords = 24;
    if (word.size() >= kLongerThanWords)
        return true;
    bool letters = false, digits = false, lower = false;
    for (const QChar c : word) {
        if (c == QLatin1Char('.') || c == QLatin1Char('-')) {
            lower = false;
        } else if (c.isDigit()) {
            digits = true;
        } else if (c.isLower()) {
            letters = lower = true;
        } else if (c.isUpper()) {
            if (lower)
                return true;
            letters = true;
        } else {
            return true; // "_", "~", "+", "/", "="
        }
    }
    return letters && digits;
}

// The values of secret names ("token=x", "\"password\":\"x\"") and "Bearer x" schemes, masked.
QString maskNamed(const QString &text) {
    // A secret-looking name, a separator (":" or "=", quoted or not, also inside escaped JSON),
    // then the value: quoted text, or a bare word with an optional "Bearer"/"Basic" scheme.
    static const QRegularExpression named(
        QStringLiteral(R"((?<![A-Za-z0-9])([A-Za-z0-9_.\-\[\]]*(?:token|password|passwd|secret|authori[sz]ation|api[_\-]?key|private[_\-]?key|access[_\-]?key|merchant[_\-]?id)[A-Za-z0-9_.\-\[\]]*|key)((?:\\?["'])?\s*[:=]\s*))"
                       // A quoted value that the end of the text cuts off (a shortened text) runs to the end.
                       R"((\\"(?:[^\\]|\\[^"])*?(?:\\"|\\?\z)|"(?:[^"\\]|\\.)*(?:"|\\?\z)|'[^']*(?:'|\z)|(?:(?:Bearer|Basic|Token)\s+)?[^\s&,;}\]"'<>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // "Bearer"/"Basic" and the word after it, of the token and base64 alphabet.
    static const QRegularExpression bearer(QStringLiteral(R"(\b(Bearer|Basic)\s+([A-Za-z0-9._~+/=\-]+))"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (text.isEmpty())
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    auto it = named.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString value = m.captured(3);
        // A quoted name is JSON: its value is quoted or a plain literal, else this is prose
        // that merely quotes a name ("store \"secret_x\": opened").
        const QString sep = m.captured(2);
        if ((sep.startsWith(QLatin1Char('"')) || sep.startsWith(QLatin1String("\\\""))) && !value.startsWith(QLatin1Char('"')) &&
            !value.startsWith(QLatin1Char('\\')) && !isJsonLiteral(value))
            continue;
        QString masked = QString::fromLatin1(SecretMask::kMask);
        if (value.startsWith(QLatin1String("\\\"")))
            masked = QStringLiteral("\\\"") + masked + QStringLiteral("\\\"");
        else if (value.startsWith(QLatin1Char('"')))
            masked = QLatin1Char('"') + masked + QLatin1Char('"');
        else if (value.startsWith(QLatin1Char('\'')))
            masked = QLatin1Char('\'') + masked + QLatin1Char('\'');
        out += QStringView(text).mid(last, m.capturedStart(3) - last);
        out += masked;
        last = m.capturedEnd(3);
    }
    out += QStringView(text).mid(last);
    // The word after "Bearer"/"Basic" is masked only when it looks like a credential: prose such
    // as "Basic info" or "Bearer bonds" stays as it is.
    QString scanned;
    scanned.reserve(out.size());
    last = 0;
    auto schemes = bearer.globalMatch(out);
    while (schemes.hasNext()) {
        const QRegularExpressionMatch m = schemes.next();
        if (!isCredentialWord(m.capturedView(2)))
            continue;
        scanned += QStringView(out).mid(last, m.capturedStart(0) - last);
        scanned += m.capturedView(1);
        scanned += QStringLiteral(" ***");
        last = m.capturedEnd(0);
    }
    scanned += QStringView(out).mid(last);
    return scanned;
}

// The text as the words maskText looks for are found in it, one byte a character: a letter
// case-folded as the expressions compare letters (ASCII lower-cased; the Kelvin sign and the long
// s, which fold to "k" and "s", as those), any other character outside ASCII a blank, which no
// word holds. One pass over the text, where folding it whole and searching it once a word took
// most of masking a line that names nothing secret.
std::string foldedLetters(QStringView text) {
    std::string out(size_t(text.size()), ' ');
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c >= 0x80)
            c = QChar::toCaseFolded(c);
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (c < 0x80)
            out[size_t(i)] = char(c);
    }
    return out;
}
} // namespace secret_mask_detail

bool SecretMask::isSecretKey(QStringView name) {
    QString folded = name.toString().toLower();
    folded.remove(QLatin1Char('_')).remove(QLatin1Char('-'));
    for (const QString &stem : secret_mask_detail::secretStems())
        if (folded.contains(stem))
            return true;
    return secret_mask_detail::endsWithKeyWord(name);
}

QString SecretMask::maskText(const QString &text) {
    // Most lines name nothing secret: they are let through without running (or, for the first
    // line, compiling) the expressions below. Every match of them holds one of these words, compared
    // case-folded as the expressions compare case-insensitively.
    static constexpr std::string_view kWords[] = {"key", "token", "passw", "secret", "authori", "merchant", "bearer", "basic"};
    const std::string folded = secret_mask_detail::foldedLetters(text);
    const std::string_view f = folded;
    const auto has = [f](std::string_view w) { return f.find(w) != std::string_view::npos; };
    const bool named = std::any_of(std::begin(kWords), std::end(kWords), has);
    // A signed address (its signature or credential in the query) or one with a password before
    // its host opens what it names to anyone who reads the line.
    const bool signedAddress = has("sig") || has("credential") || has("jwt") || has("auth=");
    const bool userInfo = has("://") && has("@");
    if (!named && !signedAddress && !userInfo)
        return text;
    QString out = named ? secret_mask_detail::maskNamed(text) : text;
    if (signedAddress) {
        static const QRegularExpression query(
            QStringLiteral(R"(([?&;](?:[A-Za-z0-9_.\-]*(?:signature|credential)|sig|jwt|auth)=)[^\s&#"'<>\\]+)"),
            QRegularExpression::CaseInsensitiveOption);
        out.replace(query, QStringLiteral("\\1***"));
    }
    if (userInfo) {
        static const QRegularExpression password(QStringLiteral(R"(\b([A-Za-z][A-Za-z0-9+.\-]*://[^\s/?#@:]*:)[^\s/?#@]+(?=@))"));
        out.replace(password, QStringLiteral("\\1***"));
    }
    return out;
}

Json SecretMask::maskValues(const Json &value) { return secret_mask_detail::maskWalk(value, 0); }

Json SecretMask::withoutSecrets(const Json &value) { return secret_mask_detail::dropWalk(value, 0); }

bool SecretMask::isOneTimeCodeKey(QStringView name) {
    const auto parts = secret_mask_detail::nameParts(name);
    return std::any_of(parts.begin(), parts.end(), secret_mask_detail::isCodePart);
}

bool SecretMask::isPersonalKey(QStringView name) {
    const auto parts = secret_mask_detail::nameParts(name);
    return std::any_of(parts.begin(), parts.end(), secret_mask_detail::isPersonalPart);
}

bool SecretMask::isHiddenInLog(QStringView name) { return isSecretKey(name) || isOneTimeCodeKey(name) || isPersonalKey(name); }

Json SecretMask::maskForLog(const Json &value) { return secret_mask_detail::logWalk(value, 0); }
