#include "views/accounting/help/accounting_help_text.h"

#include <QFile>

#include "utils/type_util.h"

namespace AccountingHelpText {
const Json &guide() {
    static const Json g = [] {
        QFile f(QStringLiteral(":/assets/text/accounting_help.json"));
        if (!f.open(QIODevice::ReadOnly))
            return Json::object();
        const std::optional<Json> parsed = tryParseJson(f.readAll());
        return parsed && parsed->is_object() ? *parsed : Json::object();
    }();
    return g;
}

const Json &sections() {
    static const Json none = Json::array();
    const auto it = guide().find("sections");
    return it != guide().end() && it->is_array() ? *it : none;
}

QString contextual(const char *section) {
    const auto it = guide().find("contextual");
    if (it == guide().end() || !it->is_object())
        return {};
    return TypeUtil::textForm(TypeUtil::field(*it, section));
}
} // namespace AccountingHelpText
