#pragma once
// Opening a saved document (PDF, spreadsheet, CSV, picture) with the desktop's default application.
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class IDocumentOpener {
public:
    static constexpr const char *kPluginName = "DocumentOpener";
    virtual ~IDocumentOpener() = default;
    // False when the file does not exist, is not a document kind, or nothing could open it.
    virtual QCoro::Task<bool> openDocument(QString filePath) = 0;
    // The suffixes (lower case, without the dot) that are opened; anything else could be a program.
    static QStringList documentSuffixes() {
        return {QStringLiteral("pdf"), QStringLiteral("xlsx"), QStringLiteral("csv"), QStringLiteral("txt"),
                QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")};
    }
};
