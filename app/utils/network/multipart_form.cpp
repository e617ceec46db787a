#include "utils/network/multipart_form.h"

#include <QUuid>

QString MultipartForm::safeHeaderText(const QString &text) {
    QString safe = text;
    safe.replace(QLatin1Char('"'), QStringLiteral("%22")).replace(QLatin1Char('\r'), QStringLiteral("%0D"))
        .replace(QLatin1Char('\n'), QStringLiteral("%0A"));
    return safe;
}

MultipartForm::Encoded MultipartForm::encode(const QList<QPair<QString, QString>> &fields, const File *file) {
    const QByteArray boundary = "boundary_.oOo._" + QUuid::createUuid().toRfc4122().toBase64(QByteArray::OmitTrailingEquals);
    auto disposition = [](const QString &name) { return "form-data; name=\"" + safeHeaderText(name).toUtf8() + '"'; };
    Encoded out;
    out.contentType = "multipart/form-data; boundary=\"" + boundary + '"';
    auto opening = [&](const QByteArray &how, const QByteArray &type) {
        out.head += "--" + boundary + "\r\nContent-Disposition: " + how + "\r\n";
        if (!type.isEmpty())
            out.head += "Content-Type: " + type + "\r\n";
        out.head += "\r\n";
    };
    for (const auto &[name, value] : fields) {
        if (file && name == file->field)
            continue;
        opening(disposition(name), {});
        out.head += value.toUtf8() + "\r\n";
    }
    const QByteArray closing = "--" + boundary + "--\r\n";
    if (!file) {
        out.head += closing;
        return out;
    }
    opening(disposition(file->field) + "; filename=\"" + safeHeaderText(file->fileName).toUtf8() + '"', file->contentType);
    out.tail = "\r\n" + closing;
    return out;
}
