#pragma once
// An exemption certificate as the backend sends it (an HTML text) turned into a PDF file in the
// school's own folder under the app's documents folder (references are the school's own, so two
// schools may both have "EXM-2025-0001"), named from the certificate's reference reduced to a
// safe base name (from the exemption's id when the reference leaves nothing, so one learner's
// file is not written over by another's).
// The HTML is drawn as a document only: no scripts run and nothing is fetched (remote, local file
// or resource); only images embedded as data: addresses are drawn.
#include <QString>
#include <qcoro/qcorotask.h>

struct CertificateFile {
    QString path;  // the written file; empty on failure
    QString error; // why it failed, for the user
};

namespace ExemptionCertificate {
// Certificates larger than this are refused rather than laid out.
constexpr qsizetype kMaxHtmlChars = 2 * 1024 * 1024;
// The school's certificate folder in the app's documents folder (created on first use); without
// an argument, the selected school's.
QString documentsFolder(const QString &school);
QString documentsFolder();
// Writes the PDF into the folder; never outside it.
CertificateFile write(const QString &html, const QString &reference, qint64 exemptionId, const QString &folder = documentsFolder());
// Hands the file to the system's PDF viewer; false when nothing could show it.
QCoro::Task<bool> open(QString path);
} // namespace ExemptionCertificate
