#include "secret_mask.h"

#include <QList>
#include <QRegularExpression>
#include <algorithm>
#include <iterator>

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

Json maskWalk(const Json &v, int depth) {
    if (depth > kMaxWalkDepth)
        return Json(SecretMask::kMask);
    if (v.is_object()) {
        Json out = Json::object();
        for (auto it = v.begin(); it != v.end(); ++it)
            out[it.key()] = SecretMask::isSecretKey(QString::fromStdString(it.key())) ? Json(SecretMask::kMask)
                                                                                     : maskWalk(it.value(), depth + 1);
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

bool isCodePart(QStringView part) {
    QString l = part.toString().toLower();
    l.remove(QLatin1Char('_')).remove(QLatin1Char('-'));
    return l == QLatin1String("code") || l == QLatin1String("pin") || l.contains(QLatin1String("otp")) ||
           l.contains(QLatin1String("pincode")) || l.contains(QLatin1String("verificationcode")) ||
           l.contains(QLatin1String("passcode"));
}

Json dropWalk(const Json &v, int depth) {
    if (depth > kMaxWalkDepth)
        return Json();
    if (v.is_object()) {
        Json out = Json::object();
        for (auto it = v.begin(); it != v.end(); ++it)
            if (!SecretMask::isSecretKey(QString::fromStdString(it.key())))
                out[it.key()] = dropWalk(it.value(), depth + 1);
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
    using secret_mask_detail::isJsonLiteral;
    // Most lines name nothing secret: they are let through without running (or, for the first
    // line, compiling) the expressions below. Every match of them holds one of these words, compared
    // case-folded as the expressions compare case-insensitively.
    static const QLatin1StringView kWords[] = {QLatin1StringView("key"),     QLatin1StringView("token"),
                                               QLatin1StringView("passw"),   QLatin1StringView("secret"),
                                               QLatin1StringView("authori"), QLatin1StringView("merchant"),
                                               QLatin1StringView("bearer"),  QLatin1StringView("basic")};
    const QString folded = text.toCaseFolded();
    if (std::none_of(std::begin(kWords), std::end(kWords), [&folded](QLatin1StringView w) { return folded.contains(w); }))
        return text;
    // A secret-looking name, a separator (":" or "=", quoted or not, also inside escaped JSON),
    // then the value: quoted text, or a bare word with an optional "Bearer"/"Basic" scheme.
    static const QRegularExpression named(
        QStringLiteral(R"((?<![A-Za-z0-9])([A-Za-z0-9_.\-\[\]]*(?:token|password|passwd|secret|authori[sz]ation|api[_\-]?key|private[_\-]?key|access[_\-]?key|merchant[_\-]?id)[A-Za-z0-9_.\-\[\]]*|key)((?:\\?["'])?\s*[:=]\s*))"
                       // A quoted value that the end of the text cuts off (a shortened text) runs to the end.
                       R"((\\"(?:[^\\]|\\[^"])*?(?:\\"|\\?\z)|"(?:[^"\\]|\\.)*(?:"|\\?\z)|'[^']*(?:'|\z)|(?:(?:Bearer|Basic|Token)\s+)?[^\s&,;}\]"'<>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bearer(
        QStringLiteral(R"(\b(Bearer|Basic)\s+(?:[A-Za-z0-9._~+/=\-]{4,}|[A-Za-z0-9._~+/=\-]+\z))"),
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
        QString masked = QString::fromLatin1(kMask);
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
    out.replace(bearer, QStringLiteral("\\1 ***"));
    return out;
}

Json SecretMask::maskValues(const Json &value) { return secret_mask_detail::maskWalk(value, 0); }

Json SecretMask::withoutSecrets(const Json &value) { return secret_mask_detail::dropWalk(value, 0); }

bool SecretMask::isOneTimeCodeKey(QStringView name) {
    const auto parts = secret_mask_detail::nameParts(name);
    return std::any_of(parts.begin(), parts.end(), secret_mask_detail::isCodePart);
}
