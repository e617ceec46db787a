#include "app_errors.h"

#include <QtGlobal>
#include <cstdio>

#include "core/console.h"
#include "core/secret_mask.h"

namespace app_errors_detail {
enum class Mode { None, Startup, Root };
Mode mode = Mode::None;
QtMessageHandler previous = nullptr;
bool installed = false;

bool mentionsCloudService(const QString &text) {
    return text.contains(QLatin1String("No Firebase App")) || text.contains(QLatin1String("initializeApp")) ||
           text.contains(QLatin1String("firebase"));
}

void standardReport(const QString &error) {
    if (previous)
        previous(QtCriticalMsg, QMessageLogContext(), error);
    else
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
}

// Returns true when the error was handled (and should not be reported again).
bool handle(const QString &raw) {
    // The standard report goes out past the console's own masking: a token or password inside an
    // error's text is masked before either sees it.
    const QString error = SecretMask::maskText(raw);
    if (mode == Mode::Startup) {
        if (mentionsCloudService(error)) {
            Console::line(QStringLiteral("🔥 Ignoring Firebase error: ") + error);
            return true;
        }
        standardReport(error);
        return true;
    }
    if (mode == Mode::Root) {
        standardReport(error);
        Console::line(error);
        return true;
    }
    return false;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if ((type == QtCriticalMsg || type == QtFatalMsg) && mode != Mode::None) {
        handle(message);
        return;
    }
    // Qt's own warnings quote what they were given (an address with its token, a reply): they
    // reach the standard report masked too.
    if (previous)
        previous(type, context, SecretMask::maskText(message));
}

void ensureInstalled() {
    if (installed)
        return;
    installed = true;
    previous = qInstallMessageHandler(messageHandler);
}
} // namespace app_errors_detail

void AppErrors::installStartupHandler() {
    app_errors_detail::ensureInstalled();
    app_errors_detail::mode = app_errors_detail::Mode::Startup;
}

void AppErrors::installRootHandler() {
    app_errors_detail::ensureInstalled();
    app_errors_detail::mode = app_errors_detail::Mode::Root;
}

void AppErrors::report(const QString &error) {
    if (!app_errors_detail::handle(error))
        Console::line(error);
}

void AppErrors::uninstall() {
    using namespace app_errors_detail;
    if (installed)
        qInstallMessageHandler(previous);
    installed = false;
    previous = nullptr;
    mode = Mode::None;
}
