#include "utils/documents/document_saver.h"

#include "core/console.h"
#include "plugins/i_document_opener.h"
#include "plugins/i_file_saver.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"

namespace DocumentSaver {
QCoro::Task<DocumentSaveOutcome> saveAs(QString suggestedName, QByteArray bytes, QStringList extensions, QString dialogTitle,
                                        bool openAfterSaving) {
    DocumentSaveOutcome out;
    auto saver = Plugins::get<IFileSaver>();
    if (!saver) {
        out.error = QStringLiteral("Saving files is not available on this computer.");
        co_return out;
    }
    try {
        // Built as a named value first: a braced temporary inside co_await miscompiles on GCC 12.
        FileSaveRequest request{suggestedName, std::move(bytes), extensions, dialogTitle};
        out.path = co_await saver->saveFile(std::move(request));
    } catch (const PluginError &e) {
        Console::line(QStringLiteral("DocumentSaver: the file could not be saved (%1)").arg(e.code()));
        // The saver's own words say why (a full disk, a folder that refuses): without them the
        // user cannot tell what to change before trying again.
        const QString why = e.message().trimmed();
        out.error = why.isEmpty() ? QStringLiteral("The file could not be saved.") : QStringLiteral("The file could not be saved: ") + why;
        co_return out;
    }
    if (out.path.isEmpty() || !openAfterSaving)
        co_return out;
    if (auto opener = Plugins::get<IDocumentOpener>())
        out.opened = co_await opener->openDocument(out.path);
    co_return out;
}
} // namespace DocumentSaver
