#pragma once
// "Save as" for documents the program makes (PDF, spreadsheet, CSV): the host's file saver asks
// where, then the saved file is opened with the desktop's default application.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

struct DocumentSaveOutcome {
    QString path;   // where the file was written; empty when cancelled or failed
    QString error;  // why it failed, for the user; empty otherwise
    bool opened = false;
    bool saved() const { return !path.isEmpty(); }
    bool cancelled() const { return path.isEmpty() && error.isEmpty(); }
};

namespace DocumentSaver {
QCoro::Task<DocumentSaveOutcome> saveAs(QString suggestedName, QByteArray bytes, QStringList extensions, QString dialogTitle,
                                        bool openAfterSaving = true);
}
