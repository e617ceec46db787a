#pragma once
// A PDF form the school keeps on the active host ("/api_web/<folder>/<school>/<name>.pdf"), or the
// filled copy stored for its name. The user types the form's texts and signs its signature
// fields on their own pages; each return rewrites the document (texts in Times Roman 12,
// signatures greyscale and centred in their fields) and the viewer shows the result. Submit
// checks the fields whose names end in "_required" and keeps the filled copy in FormDataStorage.
// Changes that could not be written into the document are said, and Submit keeps nothing until
// a pass has written them.
// View-only screens show the document with an optional download of the host's copy.
#include <QByteArray>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "utils/gateway/sent_for.h"
#include "views/media/signature_screen.h"
#include "views/media/text_input_screen.h"

class IPdfDocumentWriter;
class KPdfPage;
class LoadFailedView;
class QProgressBar;
class QToolButton;

class PdfScreen : public QWidget {
    Q_OBJECT
public:
    PdfScreen(QString fileName, QString folder, bool viewOnly, bool allowDownload, QWidget *parent = nullptr);

    // A form larger than this is not read (a host that keeps sending would fill the memory).
    static constexpr qint64 kMaxFormBytes = qint64(50) * 1024 * 1024;

    // A field is required exactly when its name ends with "_required".
    static bool isRequiredField(const QString &name);
    // The image decoded, turned greyscale and encoded again as PNG; none when it cannot be decoded.
    static std::optional<QByteArray> convertToBlack(const QByteArray &image);
    // The form's address on the active host; empty when the school or the name cannot be a path
    // segment (nothing is fetched then).
    QString pdfAddress() const;

    // One pass: loads the form when there is none yet, then writes the text values and the
    // signatures into it and shows the result.
    QCoro::Task<> loadAndModifyPdf();
    QCoro::Task<std::optional<QByteArray>> loadPdfFromInternet();
    // The toolbar's actions.
    QCoro::Task<> updateFormValues();
    QCoro::Task<> editSignatures();
    QCoro::Task<> submitForm();
    QCoro::Task<> downloadPdf();

    std::optional<QByteArray> pdfBytes() const { return m_bytes; }
    const FormFieldValues &textValues() const { return m_textValues; }
    QStringList signatureFields() const { return m_signatureFields; }
    QStringList requiredTextFields() const { return m_requiredTextFields; }
    QStringList requiredSignatureFields() const { return m_requiredSignatureFields; }
    std::shared_ptr<SignatureList> signatures() const { return m_signatures; }
    bool isFormComplete() const;
    bool textsComplete() const; // every required text given (not blanks alone)
    KPdfPage *viewer() const { return m_viewer; }
    int passCount() const { return m_passes; } // passes of loadAndModifyPdf ended so far

Q_SIGNALS:
    void passFinished(); // after each pass of loadAndModifyPdf, whatever its outcome

private:
    // One pass's work, done on a worker from copies of the screen's state: the original's fields
    // filled from the text values, with the signatures drawn, and a copy of it for the viewer; the
    // text values and field lists as the form completes them (kept even when the pass fails
    // part-way); the reason when the document cannot be changed.
    struct Pass {
        QByteArray saved, shown;
        FormFieldValues textValues;
        QStringList signatureFields, requiredTextFields, requiredSignatureFields;
        QString error;
        bool isPdf = false; // the original opened as a PDF (without a writer: it starts as one)
    };
    static void modify(IPdfDocumentWriter &writer, const QByteArray &original, const SignatureList &signatures, Pass &pass);
    static Pass modified(std::shared_ptr<IPdfDocumentWriter> writer, QByteArray original, SignatureList signatures, Pass state);
    void showBytes();

    QString m_fileName;
    QString m_folder;
    bool m_viewOnly;
    SentFor m_openedFor = SentFor::now(); // the session and school the form was opened for
    std::optional<QByteArray> m_original; // as downloaded or stored; every pass starts from it
    std::optional<QByteArray> m_bytes;    // as filled in, kept on submit
    QByteArray m_shown;                   // the same with the fields drawn into the pages
    FormFieldValues m_textValues;
    QStringList m_signatureFields;
    std::shared_ptr<SignatureList> m_signatures = std::make_shared<SignatureList>();
    QStringList m_requiredTextFields;
    QStringList m_requiredSignatureFields;
    KPdfPage *m_viewer = nullptr;
    QProgressBar *m_progress = nullptr;
    LoadFailedView *m_failed = nullptr; // the form could not be fetched: said so, with Retry
    QToolButton *m_signaturesAction = nullptr;
    QToolButton *m_textsAction = nullptr;
    int m_passes = 0;
    int m_passStarted = 0; // the newest pass started; an older one's result is dropped
    int m_passesAtWork = 0; // passes whose document is still being written on a worker
    bool m_readable = false; // the document is a PDF: there is a form to show and submit
    bool m_submitWaiting = false; // a Submit waits for those passes
    bool m_behind = false; // the newest pass failed: the document lacks the latest texts or signatures
};
