#include "sample_pdf_forms.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "sample_support.h"
#include "stand_in_backend.h"

namespace sample_pdf_forms_detail {
// A plain file name: no folder, no dot files.
bool safeName(const QString &name) {
    // No slash can match, and the sole dot is that of ".pdf", so a name stays inside its folder.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9 _-]*\\.pdf$"));
    return re.match(name).hasMatch();
}
using SampleSupport::pdfReply;
StandInReply notFound() {
    StandInReply r;
    r.status = 404;
    r.body = "<html><body>Not Found</body></html>";
    r.contentType = "text/html";
    return r;
}
} // namespace sample_pdf_forms_detail

void SamplePdfForms::keep(const StandInRequest &request) {
    if (request.action != QLatin1String("addPdfsToMember"))
        return;
    const QString name = request.field(QStringLiteral("name")) + QStringLiteral(".pdf");
    const QByteArray bytes = QByteArray::fromBase64(request.field(QStringLiteral("pdfData")).toLatin1());
    // Text that does not decode to a PDF header is dropped silently; a second upload of the same
    // name replaces the first.
    if (sample_pdf_forms_detail::safeName(name) && bytes.startsWith("%PDF"))
        m_signed.insert(request.field(QStringLiteral("SID")).trimmed() + QLatin1Char('/') + name, bytes);
}

QString SamplePdfForms::keyedName(const QString &sid, const QString &name) {
    QString stem = name.trimmed();
    if (stem.endsWith(QLatin1String(".pdf")))
        stem.chop(4);
    // "Indemnity_18" and "Indemnity_18.pdf" at school 501 both get a key for
    // "501/Indemnity_18.pdf".
    return stem + QLatin1Char('-') + m_keys.issue(sid.trimmed() + QLatin1Char('/') + stem + QStringLiteral(".pdf")) +
           QStringLiteral(".pdf");
}

std::optional<StandInReply> SamplePdfForms::answer(const StandInRequest &request) const {
    using namespace sample_pdf_forms_detail;
    // An empty result passes the request on to the next handler, while a 404 ends it here.
    if (request.method != QLatin1String("GET") || !request.path.startsWith(QLatin1String("/api_web/assets/pdfs")))
        return std::nullopt;
    // api_web / assets / pdfs or pdfs_signed / school / name (the signed folder's address has "//").
    const QStringList parts = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() != 5 || (parts[2] != QLatin1String("pdfs") && parts[2] != QLatin1String("pdfs_signed")))
        return std::nullopt;
    const QString name = parts[4];
    if (!safeName(name))
        return notFound();
    QString file = name;
    if (parts[2] == QLatin1String("pdfs_signed")) {
        // "<stored name>-<key>.pdf", the key given for that copy at this school.
        static const QRegularExpression keyed(QStringLiteral("^(.+)-([0-9a-f]{32})\\.pdf$"));
        // The key holds no hyphen, so "a-b-<key>.pdf" splits at the last one and gives "a-b".
        const QRegularExpressionMatch m = keyed.match(name);
        file = m.captured(1) + QStringLiteral(".pdf");
        const QString copy = parts[3] + QLatin1Char('/') + file;
        if (!m.hasMatch() || !m_keys.opens(m.captured(2), copy))
            return notFound();
        if (m_signed.contains(copy))
            return pdfReply(m_signed.value(copy));
    }
    // Fixture files are looked up without the school, so schools share them.
    QFile f(QDir(m_dir).filePath(QStringLiteral("media/") + parts[2] + QLatin1Char('/') + file));
    if (!f.open(QIODevice::ReadOnly))
        return notFound();
    return pdfReply(f.readAll());
}
