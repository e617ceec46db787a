/*
 * Lays out certificate HTML in a text document, renders it to PDF bytes and saves them in a folder
 * that by default belongs to the selected school. write checks the text, the folder and the file
 * name before any layout, and every return fills either the path or the error, never both. open is
 * a separate step that takes a written path to the viewer plugin. Nothing is kept between calls,
 * so the folder and base name alone decide which file is replaced.
 */
#include "views/fee_admin/exemption_certificate.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextDocument>
#include <QUrl>

#include "plugins/i_pdf_viewer.h"
#include "plugins/plugins.h"
#include "utils/fee_admin/fee_admin_rules.h"
#include "utils/gateway/sent_for.h"
#include "widgets/documents/k_pdf_document.h"

namespace exemption_certificate_detail {
// A document that loads nothing from outside: images only from data: addresses.
class InertDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl &name) override {
        if (type != QTextDocument::ImageResource || name.scheme() != QLatin1String("data"))
            return QVariant();
        const QString address = name.toString(QUrl::FullyEncoded);
        const qsizetype comma = address.indexOf(QLatin1Char(','));
        // Only base64 data is decoded: "data:image/png;base64,AAAA" is split at its first comma,
        // while a percent-encoded image without the ";base64" ending is left undrawn.
        if (comma < 0 || !address.left(comma).endsWith(QLatin1String(";base64")))
            return QVariant();
        QImage image;
        if (!image.loadFromData(QByteArray::fromBase64(address.mid(comma + 1).toLatin1())))
            return QVariant();
        return image;
    }
};
} // namespace exemption_certificate_detail

QString ExemptionCertificate::documentsFolder(const QString &school) {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/documents/school-") +
           FeeAdminRules::safeBaseName(school, QStringLiteral("none"));
}

// The school is read at the moment of the call, also when this serves as write's default folder,
// so a caller that has waited in between gets the school selected by then.
QString ExemptionCertificate::documentsFolder() { return documentsFolder(SentFor::now().school); }

CertificateFile ExemptionCertificate::write(const QString &html, const QString &reference, qint64 exemptionId, const QString &folder) {
    if (html.trimmed().isEmpty())
        return {QString(), QStringLiteral("The certificate is empty")};
    if (html.size() > kMaxHtmlChars)
        return {QString(), QStringLiteral("The certificate is too large to show")};
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return {QString(), QStringLiteral("The documents folder cannot be created")};
    const QString base = FeeAdminRules::safeBaseName(reference, QStringLiteral("certificate-%1").arg(exemptionId));
    const QString path = dir.absoluteFilePath(base + QStringLiteral(".pdf"));
    // A base name with a separator would move the file elsewhere: "a/b" gives a parent one level
    // below the folder, which does not match it and is refused.
    if (QFileInfo(path).absolutePath() != QFileInfo(dir.absolutePath()).absoluteFilePath())
        return {QString(), QStringLiteral("The certificate's name is not usable")};

    exemption_certificate_detail::InertDocument doc;
    doc.setHtml(html);
    PdfSetup setup;
    setup.title = reference.isEmpty() ? QStringLiteral("Exemption certificate") : QStringLiteral("Exemption certificate ") + reference;
    const QByteArray pdf = KPdfDocument::fromTextDocument(doc, setup);
    if (pdf.isEmpty())
        return {QString(), QStringLiteral("The certificate could not be written")};
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, which is reached once all bytes are written,
    // so a failed write leaves an earlier certificate of the same name intact.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
        return {QString(), QStringLiteral("The certificate could not be saved: ") + file.errorString()};
    return {path, QString()};
}

QCoro::Task<bool> ExemptionCertificate::open(QString path) {
    auto viewer = Plugins::get<IPdfViewer>();
    if (!viewer)
        co_return false;
    const bool shown = co_await viewer->openDocument(path);
    co_return shown;
}
