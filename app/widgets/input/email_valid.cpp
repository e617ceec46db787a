#include "widgets/input/email_valid.h"

#include <QRegularExpression>

bool emailValid(const QString &text) {
    // "+-/" inside the first bracket is a range: comma, hyphen, point and slash are accepted too.
    static const QRegularExpression re(
        QStringLiteral("^[a-zA-Z0-9.a-zA-Z0-9.!#$%&'*+-/=?^_`{|}~]+@[a-zA-Z0-9]+\\.[a-zA-Z]+"));
    return re.match(text).hasMatch();
}
