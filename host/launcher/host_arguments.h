#pragma once
// The command line as the module receives it: every argument after the program name, in order,
// decoded as UTF-8. An argument that is not valid UTF-8 becomes an empty text in its place.
#include <QByteArrayView>
#include <QStringList>

QString decodeHostArgument(QByteArrayView raw);
QStringList hostArguments(int argc, const char *const *argv);
