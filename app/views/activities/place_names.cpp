/*
 * One pattern decides whether the text is a code, a second which of its words lose their capitals.
 */
#include "views/activities/place_names.h"

#include <QRegularExpression>
#include <QStringList>

QString PlaceNames::shown(const QString &place) {
    // At least one capital is required, so "12" comes back untouched.
    static const QRegularExpression code(QStringLiteral("^[A-Z0-9_ ]*[A-Z][A-Z0-9_ ]*$"));
    const QString trimmed = place.trimmed();
    if (!code.match(trimmed).hasMatch())
        return place;
    static const QRegularExpression apart(QStringLiteral("[_ ]+"));
    // "ROOM_2B" gives "Room 2B".
    static const QRegularExpression letters(QStringLiteral("^[A-Z]{3,}$"));
    QStringList words = trimmed.split(apart, Qt::SkipEmptyParts);
    for (QString &w : words)
        if (letters.match(w).hasMatch())
            w = w.left(1) + w.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}
