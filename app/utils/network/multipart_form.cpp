/*
 * Builds the bytes that surround an upload. Without a file, head is the complete body; with one,
 * the body is whole only as head, the file's bytes, then tail, all using the boundary named in
 * contentType.
 */
#include "utils/network/multipart_form.h"

#include <QUuid>

QString MultipartForm::safeHeaderText(const QString &text) {
    QString safe = text;
    safe.replace(QLatin1Char('"'), QStringLiteral("%22")).replace(QLatin1Char('\r'), QStringLiteral("%0D"))
        .replace(QLatin1Char('\n'), QStringLiteral("%0A"));
    return safe;
}

MultipartForm::Encoded MultipartForm::encode(const QList<QPair<QString, QString>> &fields, const File *file) {
    // The 16 bytes of a new UUID become 22 Base64 characters. These may include "/" or "+", which
    // is why the content type quotes the boundary.
    const QByteArray boundary = "boundary_.oOo._" + QUuid::createUuid().toRfc4122().toBase64(QByteArray::OmitTrailingEquals);
    Encoded out;
    out.contentType = "multipart/form-data; boundary=\"" + boundary + '"';
    // Every part goes straight onto the body, made room for once: a form is sent with every call.
    qsizetype size = 0;
    // The 64 covers a field's 49 bytes of fixed text, with some to spare.
    for (const auto &[name, value] : fields)
        size += boundary.size() + name.size() + value.size() + 64; // more for text beyond ASCII
    out.head.reserve(size + boundary.size() + 8);
    QByteArray &head = out.head;
    // Leaves the header line open after the quoted name, so that the file part can add its
    // filename to the same line.
    auto opening = [&](const QString &name) {
        head.append("--").append(boundary).append("\r\nContent-Disposition: form-data; name=\"").append(safeHeaderText(name).toUtf8());
        head.append('"');
    };
    for (const auto &[name, value] : fields) {
        if (file && name == file->field)
            continue;
        opening(name);
        head.append("\r\n\r\n").append(value.toUtf8()).append("\r\n");
    }
    const QByteArray closing = "--" + boundary + "--\r\n";
    if (!file) {
        head.append(closing);
        return out;
    }
    opening(file->field);
    head.append("; filename=\"").append(safeHeaderText(file->fileName).toUtf8()).append("\"\r\n");
    if (!file->contentType.isEmpty())
        head.append("Content-Type: ").append(file->contentType).append("\r\n");
    head.append("\r\n");
    // This first line break belongs to the delimiter, not to the file's content.
    out.tail = "\r\n" + closing;
    return out;
}
