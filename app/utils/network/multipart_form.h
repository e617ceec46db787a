#pragma once
// A multipart/form-data body as bytes: the fields, then at most one file. Made by hand rather than
// by Qt's multipart class so that it can go out as a body Qt cannot rewind (once_body.h).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace MultipartForm {
struct File {
    QString field;
    QString fileName;
    QByteArray contentType = "application/octet-stream";
};

struct Encoded {
    QByteArray contentType;
    QByteArray head; // the fields, then the file part's headers (or the closing line when no file)
    QByteArray tail; // what follows the file's bytes (empty when no file)
};

// `fields` in their order; a field named as the file's is left out (the file takes its place).
Encoded encode(const QList<QPair<QString, QString>> &fields, const File *file = nullptr);

// A name or file name for a part's header: quotes and line breaks cannot end it early.
QString safeHeaderText(const QString &text);
} // namespace MultipartForm
