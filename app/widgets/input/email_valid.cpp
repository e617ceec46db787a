#include "widgets/input/email_valid.h"

#include <QRegularExpression>

bool emailValid(const QString &text) {
    // "+-/" inside the first bracket is a range: comma, hyphen, point and slash are accepted too.
    // A domain label may hold hyphens ("st-marys"), though not at its start or end.
    static const QRegularExpression re(
        QStringLiteral("^[a-zA-Z0-9.a-zA-Z0-9.!#$%&'*+-/=?^_`{|}~]+@[a-zA-Z0-9]+(?:-+[a-zA-Z0-9]+)*\\.[a-zA-Z]+"));
    return re.match(text).hasMatch();
}
