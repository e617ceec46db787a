#pragma once
// The global error handler. Start-up installs one that reduces errors of the absent cloud service
// to a single line; the application root replaces it after its first build with one that gives
// every error the standard report and a console line. Qt's critical and fatal messages and the
// errors the application reports itself go through it.
#include <QString>

namespace AppErrors {
void installStartupHandler();
void installRootHandler();
// Reports an error through the installed handler.
void report(const QString &error);
// Back to Qt's own handler (tests).
void uninstall();
} // namespace AppErrors
